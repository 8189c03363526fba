/*
 * Prints ranked issues for two commands: a free-text search and the gathering of candidates for a
 * lens. Both leave the ranking to the model, return 1 with a message when it fails, and otherwise
 * build the whole text before printing it in one call. Results go through print_out and the notes
 * that qualify them through print_err, which keeps the two apart for a caller that reads only the
 * results.
 */
#include <fmt/format.h>

#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/model/candidate_gather.hpp"
#include "src/model/issue_search.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
using entry::print_err;
using entry::print_out;
using State = model::issue_search::SearchCacheState;

namespace {

// Explains an empty result by the state of the embedding cache. With a complete cache the semantic
// search reports that there was nothing to search, the keyword fallback only that nothing matched.
std::string no_hit_line(const model::issue_search::SearchIssueSet& set) {
  const bool fallback = set.fallback_reason.has_value();
  if (std::holds_alternative<State::Complete>(set.cache_state.value)) {
    return fallback ? "No keyword fallback matches.\n" : "No issues to search.\n";
  }
  if (const auto* owner = std::get_if<State::OwnerEmbedding>(&set.cache_state.value)) {
    return fmt::format("{} {} of {} issues embedded ({} missing); the resident owner is embedding them now.\n",
                       fallback ? "No keyword fallback matches." : "No cached semantic matches yet.", owner->cached,
                       owner->total, owner->missing);
  }
  // What is neither Complete nor OwnerEmbedding has to be NoOwner: std::get throws for another
  // alternative, so a new cache state needs its own branch above.
  const auto& none = std::get<State::NoOwner>(set.cache_state.value);
  return fmt::format(
      "No matches. {} of {} issues embedded; no resident owner is running, so results may lag {} issue(s) until an "
      "Olvet session (MCP or desktop) embeds them.\n",
      none.cached, none.total, none.missing);
}

}  // namespace

HandlerExit run_search_issues(const fs::path& root, std::string_view query, std::uint64_t top) {
  auto found = model::issue_search::search_issues_with_status(root, query, static_cast<std::size_t>(top));
  if (!found.ok()) {
    print_err(fmt::format("search-issues: {}\n", found.message()));
    return 1;
  }
  if (found->fallback_reason) {
    print_err(fmt::format("note: semantic issue search fell back to simple keyword matching: {}\n",
                          *found->fallback_reason));
  }
  // An empty result is still an answer, hence 0. Returning here also skips the cache notes below,
  // whose counts the no-hit line gives itself when embeddings are missing.
  if (found->hits.empty()) {
    print_out(no_hit_line(*found));
    return 0;
  }
  if (const auto* owner = std::get_if<State::OwnerEmbedding>(&found->cache_state.value)) {
    print_err(fmt::format("note: {} of {} issue embeddings are missing (cached {}); the resident owner is embedding "
                          "them now — results are partial\n",
                          owner->missing, owner->total, owner->cached));
  } else if (const auto* none = std::get_if<State::NoOwner>(&found->cache_state.value)) {
    print_err(fmt::format("note: {} of {} issue embeddings are missing (cached {}) and no resident owner is running — "
                          "results may lag until an Olvet session embeds them\n",
                          none->missing, none->total, none->cached));
  }
  std::string text;
  for (const auto& hit : found->hits) {
    // Scores are fractions: 0.5 prints as " 50.0%" and 1.0 as "100.0%", so the ids after them line
    // up.
    text += fmt::format("{:>5.1f}%  {}  {}\n", static_cast<double>(hit.score) * 100.0, hit.id, hit.title);
  }
  print_out(text);
  return 0;
}

HandlerExit run_candidates(const fs::path& root, std::string_view lens, std::uint64_t top) {
  auto gathered = model::candidate_gather::gather_candidates(root, lens, static_cast<std::size_t>(top));
  if (!gathered.ok()) {
    print_err(fmt::format("candidates: {}\n", gathered.message()));
    return 1;
  }
  const auto& set = *gathered;
  if (set.note) print_err(fmt::format("note: {}\n", *set.note));
  std::string text = fmt::format("Lens: {}\nCandidates: {} of {} live issues (concept hits: {}{})\n", set.lens,
                                 set.candidates.size(), set.total_live, set.concept_hits,
                                 set.concept_search_ran ? "" : ", concept search OFF");
  for (const auto& candidate : set.candidates) {
    // Both reasons can hold at once: a concept score of 0.5 on an anchored issue gives "[concept
    // 50.0%+safety/breaking]", and an issue with neither gives "[]".
    std::vector<std::string> reasons;
    if (candidate.concept_score) {
      reasons.push_back(fmt::format("concept {:.1f}%", static_cast<double>(*candidate.concept_score) * 100.0));
    }
    if (candidate.by_anchor) reasons.emplace_back("safety/breaking");
    const std::string score = fmt::format("{:>5.1f}%", static_cast<double>(candidate.rank_score) * 100.0);
    text += fmt::format("{:>6}  {}  {}  [{}]\n", score, candidate.id, candidate.title, fmt::join(reasons, "+"));
  }
  if (!set.dropped_blocked.empty()) {
    text += fmt::format("Dropped (blocked): {}\n", fmt::join(set.dropped_blocked, ", "));
  }
  print_out(text);
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
