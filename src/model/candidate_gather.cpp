/*
 * Collects the live issues worth doing next for a lens and puts them in order. gather_candidates
 * drives the run: it loads the workspace, asks the issue search for scores, keeps live issues that
 * were found or carry an anchor label, sets aside the blocked ones, and passes the rest to
 * rerank_candidates. Ranking mixes the search score with how well the weighted field tokens cover
 * the lens words. Word rarity is measured over the gathered candidates themselves, so the terms of
 * each must be filled in before ranking, and adding or dropping one candidate can shift the scores
 * of others.
 */
#include "src/model/candidate_gather.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/total_order.hpp"
#include "src/model/issue_search.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::candidate_gather {

using model_types::Issue;
using model_types::Status;

namespace {

// Entries must be lower case, because they are compared with the output of tokenize. The array
// size has to follow the list: a larger number would pad it with empty views, a smaller one does
// not compile.
constexpr std::array<std::string_view, 47> kStopWords = {
    "about", "after", "again", "all",   "and",   "any",    "are",   "back",  "but",   "can",   "for",   "from",
    "has",   "have",  "into",  "its",   "let",   "not",    "only",  "our",   "out",   "over",  "per",   "see",
    "set",   "should", "still", "than", "that",  "the",    "their", "then",  "there", "this",  "too",   "use",
    "using", "via",   "was",   "well",  "when",  "where",  "with",  "work",  "would", "you",   "your"};

bool is_live(Status s) { return s == Status::Active || s == Status::Backlog; }

// The match is exact, so a label written "Safety" is no anchor.
bool is_anchor(const std::string& label) { return label == "safety" || label == "breaking"; }

// Swapping the arguments turns the ascending order into a descending one.
bool score_greater(float a, float b) { return base::total_order::total_order_less(b, a); }

// The fallback note and the cache note are independent, so both can appear; the cache state holds
// one alternative at a time and adds at most one.
std::vector<std::string> search_notes(const issue_search::SearchIssueSet& set) {
  using State = issue_search::SearchCacheState;
  std::vector<std::string> notes;
  if (set.fallback_reason) {
    notes.push_back(fmt::format("semantic issue search fell back to simple keyword matching: {}", *set.fallback_reason));
  }
  if (const auto* o = std::get_if<State::OwnerEmbedding>(&set.cache_state.value)) {
    notes.push_back(fmt::format(
        "semantic issue embeddings are catching up on the resident owner ({}/{} cached, {} missing); concept recall "
        "is partial until it drains",
        o->cached, o->total, o->missing));
  } else if (const auto* n = std::get_if<State::NoOwner>(&set.cache_state.value)) {
    notes.push_back(fmt::format(
        "semantic issue embeddings are missing {} of {} ({} cached) and no resident owner is running; concept recall "
        "is partial until an Olvet session (MCP or desktop) embeds them",
        n->missing, n->total, n->cached));
  }
  return notes;
}

}  // namespace

std::set<std::string> tokenize(std::string_view text) {
  std::set<std::string> out;
  std::string run;
  // The loop runs one step past the end, where c is 0, so that a run reaching the end of the text
  // is stored too. Bytes outside ASCII also end a run: "café 12" gives "caf" and "12".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const auto c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      run.push_back(static_cast<char>(c));
    } else if (c >= 'A' && c <= 'Z') {
      run.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (!run.empty()) {
      out.insert(std::move(run));
      // A moved-from string has no guaranteed content, and an insert that meets a duplicate may
      // leave it unmoved, so it is emptied before the next run.
      run.clear();
    }
  }
  return out;
}

std::set<std::string> significant_terms(std::string_view lens) {
  std::set<std::string> out;
  for (auto& t : tokenize(lens)) {
    if (t.size() < 3) continue;
    if (std::find(kStopWords.begin(), kStopWords.end(), t) != kStopWords.end()) continue;
    out.insert(t);
  }
  return out;
}

void add_weighted_terms(std::map<std::string, float>& terms, std::string_view text, float weight) {
  for (auto& t : tokenize(text)) {
    // try_emplace leaves the token unmoved when it is already a key. Taking the maximum makes the
    // order of calls irrelevant: "cache" in the title (1.0) and the description (0.35) ends at
    // 1.0.
    auto [slot, inserted] = terms.try_emplace(std::move(t), weight);
    if (!inserted) slot->second = std::max(slot->second, weight);
  }
}

std::map<std::string, float> issue_terms(const Issue& issue) {
  std::map<std::string, float> terms;
  add_weighted_terms(terms, issue.id, 1.0f);
  add_weighted_terms(terms, issue.title, 1.0f);
  add_weighted_terms(terms, issue.description, 0.35f);
  for (const auto& l : issue.labels) add_weighted_terms(terms, l, 1.0f);
  // A path is split like other text, so "src/cache.cpp" adds "src", "cache" and "cpp", each at
  // 0.8.
  for (const auto& f : issue.files) add_weighted_terms(terms, f, 0.8f);
  for (const auto& d : issue.decision_refs) add_weighted_terms(terms, d, 0.25f);
  add_weighted_terms(terms, issue.source_file, 0.5f);
  return terms;
}

void rerank_candidates(std::vector<RankedCandidate>& candidates, std::string_view lens) {
  if (candidates.empty()) return;
  const float n = static_cast<float>(candidates.size());
  std::vector<std::pair<std::string, float>> idf;
  for (const auto& t : significant_terms(lens)) {
    std::size_t df = 0;
    for (const auto& c : candidates) df += c.terms.contains(t) ? 1 : 0;
    // Rarer words weigh more. With 3 candidates, a word held by all gives ln(4/4) + 1 = 1, and a
    // word held by one gives ln(4/2) + 1, about 1.69. Words no candidate holds are left out, so
    // they do not lower the evidence.
    if (df > 0) idf.emplace_back(t, std::log((n + 1.0f) / (static_cast<float>(df) + 1.0f)) + 1.0f);
  }
  float den = 0.0f;
  for (const auto& [_, w] : idf) den += w;
  for (auto& c : candidates) {
    float num = 0.0f;
    for (const auto& [t, w] : idf) {
      const auto found = c.terms.find(t);
      if (found != c.terms.end()) num += found->second * w;
    }
    // With no matching lens word both sums are 0, and the test avoids 0/0. Field weights from
    // issue_terms are at most 1, which keeps the evidence between 0 and 1.
    const float evidence = den == 0.0f ? 0.0f : num / den;
    const float concept_part = c.candidate.concept_score ? 0.8f * *c.candidate.concept_score : 0.0f;
    // With a concept score of 0.9 and only the 1.69 word of the two above in the title, evidence
    // is 1.69/2.69, about 0.63, and the rank 0.72 + 0.13 = 0.85. A candidate without a concept
    // score cannot pass 0.2.
    c.candidate.rank_score = concept_part + 0.2f * evidence;
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const RankedCandidate& x, const RankedCandidate& y) {
    const Candidate& a = x.candidate;
    const Candidate& b = y.candidate;
    if (score_greater(a.rank_score, b.rank_score)) return true;
    if (score_greater(b.rank_score, a.rank_score)) return false;
    if (a.concept_score.has_value() != b.concept_score.has_value()) return a.concept_score.has_value();
    // Two scored candidates that tie here keep their incoming order through the stable sort; the
    // id decides only between unscored ones.
    if (a.concept_score) return score_greater(*a.concept_score, *b.concept_score);
    return a.id < b.id;
  });
}

base::Result<CandidateSet> gather_candidates(const std::filesystem::path& root, std::string_view lens,
                                             std::size_t top) {
  auto ws = workspace::Workspace::load(root);
  if (!ws.ok()) return ws.error();
  const std::vector<Issue>& issues = ws->issues;
  CandidateSet set;
  set.lens = std::string(lens);
  for (const auto& issue : issues) set.total_live += is_live(issue.status) ? 1 : 0;

  // The keys are views into the ids of ws->issues, so that vector must stay unchanged while the
  // map is in use. The first issue wins on a repeated id.
  std::unordered_map<std::string_view, Status> status_by_id;
  for (const auto& issue : issues) status_by_id.try_emplace(issue.id, issue.status);

  std::unordered_map<std::string, float> concept_scores;
  // Hits on issues that are not live are skipped below, so the search is asked for at least as
  // many hits as there are issues; the cut to top comes afterwards.
  const std::size_t limit = std::max<std::size_t>(std::max(top, issues.size()), 1);
  auto searched = issue_search::search_issues_with_status(root, lens, limit);
  // A failed search is no error for the caller: the anchors still give candidates, and the note
  // carries the reason.
  if (!searched.ok()) {
    set.note = fmt::format("concept search unavailable — using the safety/breaking anchor backstop only: {}",
                           searched.message());
  } else {
    set.concept_search_ran = true;
    if (top > 0) {
      for (const auto& hit : searched->hits) {
        // Counts distinct live ids, so a repeated hit takes no slot. Anchors are not limited by
        // top, and a slot lost later to a blocked issue is not refilled.
        if (concept_scores.size() >= top) break;
        const auto found = status_by_id.find(hit.id);
        if (found == status_by_id.end() || !is_live(found->second)) continue;
        concept_scores.try_emplace(hit.id, hit.score);
      }
    }
    const auto notes = search_notes(*searched);
    if (!notes.empty()) set.note = fmt::format("{}", fmt::join(notes, "; "));
  }

  const plan::StatusLookup status_of = [&](std::string_view, std::string_view id) -> std::optional<Status> {
    const auto found = status_by_id.find(id);
    if (found == status_by_id.end()) return std::nullopt;
    return found->second;
  };
  std::vector<RankedCandidate> ranked;
  for (const auto& issue : issues) {
    if (!is_live(issue.status)) continue;
    const auto score = concept_scores.find(issue.id);
    const bool by_concept = score != concept_scores.end();
    const bool by_anchor = std::any_of(issue.labels.begin(), issue.labels.end(), is_anchor);
    if (!by_concept && !by_anchor) continue;
    // Counted before the dependency check, so concept_hits includes issues that end up in
    // dropped_blocked.
    if (by_concept) ++set.concept_hits;
    if (!plan::unresolved_plan_dependencies("local", issue, status_of).empty()) {
      set.dropped_blocked.push_back(issue.id);
      continue;
    }
    RankedCandidate c;
    c.candidate.id = issue.id;
    c.candidate.title = issue.title;
    c.candidate.labels = issue.labels;
    if (by_concept) c.candidate.concept_score = score->second;
    c.candidate.by_concept = by_concept;
    c.candidate.by_anchor = by_anchor;
    c.terms = issue_terms(issue);
    ranked.push_back(std::move(c));
  }
  rerank_candidates(ranked, lens);
  set.candidates.reserve(ranked.size());
  for (auto& c : ranked) set.candidates.push_back(std::move(c.candidate));
  return set;
}

}  // namespace olvet::model::candidate_gather
