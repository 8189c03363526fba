/*
 * Ranks the indexed symbols against a short query and prints the best few with the reason each one
 * matched. Name, path and documentation tokens are gathered per symbol, each query token is
 * weighted by how many symbols hold it, and a symbol's score is the weighted share it holds plus a
 * small quality bonus. The hits are then sorted, cut at a threshold, thinned to one per file
 * description and printed. Much of the working data is pointers and views into earlier containers,
 * so those must not be changed or moved once the later steps have begun.
 */
#include "morvex/src/commands/find_cmd.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include <fmt/format.h>

#include "base/src/enum_words.hpp"
#include "base/src/total_order.hpp"
#include "morvex/src/commands/where_cmd.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/provenance.hpp"

namespace morvex::commands::find_cmd {

namespace {

namespace fs = std::filesystem;
using base::total_order::total_order_less;
using retrieval::DocEvidence;
using retrieval::TokenSet;

constexpr std::string_view kNoStrongMatch = "No strong match - concept not found in this codebase.\n";
// Compared with the final score, quality bonus included: a match of 0.32 with quality 0.8 scores
// 0.36 and passes.
constexpr float kThreshold = 0.34f;
constexpr std::size_t kShown = 8;

void print(const std::string& text) {
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string label(provenance::Provenance p) { return fmt::format("[{}]", base::enum_words::word(p)); }

TokenSet token_set(std::string_view text) {
  TokenSet set;
  retrieval::add_norm_tokens(set, text);
  return set;
}

// Provenance of texts for a file, its documentation read once per call.
struct ProvenanceMemo {
  // Held by reference, so the path must outlive the memo.
  const fs::path& root;
  std::unordered_map<std::string, provenance::FileDocs> docs;
  provenance::Provenance operator()(const std::string& file, std::string_view text) {
    auto it = docs.find(file);
    // Reads the file's documentation on the first request only; later texts of the same file are
    // judged against the stored copy.
    if (it == docs.end()) it = docs.emplace(file, provenance::file_docs(root, file)).first;
    return provenance::file_description(it->second, text);
  }
};

}  // namespace

std::unordered_map<std::string_view, std::string_view> description_map(const std::vector<index::FileEntry>& files) {
  std::unordered_map<std::string_view, std::string_view> out;
  for (const index::FileEntry& f : files) out[f.path] = f.description;
  return out;
}

std::unordered_map<std::string_view, TokenSet> path_token_map(const std::vector<index::FileEntry>& files) {
  std::unordered_map<std::string_view, TokenSet> out;
  for (const index::FileEntry& f : files) out[f.path] = token_set(f.path);
  return out;
}

bool hit_before(const FindHit& a, const FindHit& b) {
  // Each float is compared in both directions instead of with ==, which keeps the ordering
  // consistent for the sort even with a NaN. With scores equal at 0.5, quality 0.9 comes before
  // 0.4, and only a tie there reaches the file, line and name.
  if (total_order_less(b.score, a.score)) return true;
  if (total_order_less(a.score, b.score)) return false;
  if (total_order_less(b.quality, a.quality)) return true;
  if (total_order_less(a.quality, b.quality)) return false;
  if (a.symbol->file != b.symbol->file) return a.symbol->file < b.symbol->file;
  if (a.symbol->start_line != b.symbol->start_line) return a.symbol->start_line < b.symbol->start_line;
  return a.symbol->name < b.symbol->name;
}

base::Status find_cmd(const fs::path& root, std::string_view query) {
  const fs::path dir = index::index_dir(root);
  if (!index::files::has_project(dir)) {
    return base::error("No index found - run morvex generate first");
  }
  // None of these reads has an error path here; if no symbols come back, the search ends with the
  // no-match line.
  const auto symbols = index::files::or_empty(index::files::read_symbols(dir));
  const auto files = index::files::or_empty(index::files::read_file_entries(dir));
  const auto quality = where_cmd::quality_map(index::files::or_empty(index::files::read_quality(dir)));
  const auto descriptions = description_map(files);
  const auto path_tokens = path_token_map(files);

  // The position k in this list also indexes the columns of held and the entries of weights, so
  // the order must stay fixed from here on.
  const std::vector<std::string> query_tokens = retrieval::sorted_tokens(retrieval::query_tokens(query));
  if (query_tokens.empty()) {
    print(std::string(kNoStrongMatch));
    return base::ok();
  }

  // The evidence of each symbol's doc comment, and of each described file once (symbols
  // far outnumber files); a later symbol with the same stable id replaces the list.
  std::vector<std::optional<DocEvidence>> own;
  // The reserve is required, not just faster: evidence stores pointers to these elements, and a
  // reallocation during the loop would leave them dangling.
  own.reserve(symbols.size());
  std::unordered_map<std::string_view, std::optional<DocEvidence>> of_file;
  std::unordered_map<std::string_view, std::vector<const DocEvidence*>> evidence;
  for (const index::SymbolEntry& s : symbols) {
    own.push_back(s.doc_comment ? retrieval::doc_evidence(s.name, *s.doc_comment) : std::nullopt);
    std::vector<const DocEvidence*> list;
    if (own.back()) list.push_back(&*own.back());
    if (const auto d = descriptions.find(s.file); d != descriptions.end()) {
      // Computes the description's evidence once, at the first symbol of the file. The pointers
      // taken to it stay valid as the map grows, because an unordered_map does not move its
      // elements when it rehashes.
      auto [it, fresh] = of_file.try_emplace(d->first);
      if (fresh) it->second = retrieval::doc_evidence(std::nullopt, d->second);
      if (it->second) list.push_back(&*it->second);
    }
    evidence[s.stable_id] = std::move(list);
  }

  // Per symbol: its name tokens, its evidence and its file's path tokens.
  struct Sources {
    std::vector<std::string> name;  // a few tokens: a list is cheaper than a set here
    const std::vector<const DocEvidence*>* evidence = nullptr;
    const TokenSet* path = nullptr;
  };
  std::vector<Sources> sources;
  sources.reserve(symbols.size());
  for (const index::SymbolEntry& s : symbols) {
    Sources src{retrieval::norm_tokens(s.name), nullptr, nullptr};
    // Points into evidence and path_tokens, both complete by now, so nothing may be inserted or
    // replaced in them later.
    if (const auto e = evidence.find(s.stable_id); e != evidence.end()) src.evidence = &e->second;
    if (const auto p = path_tokens.find(s.file); p != path_tokens.end()) src.path = &p->second;
    sources.push_back(std::move(src));
  }
  // Looks in the name, then the path, then the evidence, and stops at the first find, so a token
  // present in several places counts once.
  auto holds = [](const Sources& src, const std::string& t) {
    if (std::find(src.name.begin(), src.name.end(), t) != src.name.end()) return true;
    if (src.path != nullptr && src.path->contains(t)) return true;
    if (src.evidence == nullptr) return false;
    return std::any_of(src.evidence->begin(), src.evidence->end(),
                       [&](const DocEvidence* e) { return e->tokens.contains(t); });
  };

  // held[i * T + k]: whether symbol i holds query token k anywhere, asked once.
  const std::size_t token_count = query_tokens.size();
  // One flat table with a row per symbol: with 2 query tokens, symbol 3 uses cells 6 and 7.
  std::vector<char> held(symbols.size() * token_count);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    for (std::size_t k = 0; k < token_count; ++k) held[i * token_count + k] = holds(sources[i], query_tokens[k]);
  }
  retrieval::WeightedTokens weights;
  float total = 0.0f;
  for (std::size_t k = 0; k < token_count; ++k) {
    // The number of symbols that hold this token, which token_weight receives along with the
    // number of all symbols.
    std::size_t df = 0;
    for (std::size_t i = 0; i < symbols.size(); ++i) df += held[i * token_count + k] ? 1 : 0;
    weights.emplace_back(query_tokens[k], retrieval::token_weight(symbols.size(), df));
    total += weights.back().second;
  }

  std::vector<FindHit> hits;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const Sources& src = sources[i];
    float sum = 0.0f;
    for (std::size_t k = 0; k < token_count; ++k) {
      if (held[i * token_count + k]) sum += weights[k].second;
    }
    // With weights 2.0 and 1.0 and only the first token held, the match is 2.0 / 3.0, about 0.67.
    // A zero total gives 0 instead of a division by zero.
    const float match = total > 0.0f ? sum / total : 0.0f;
    // A symbol sharing no weighted token is dropped here, so quality alone can never make a hit.
    if (match == 0.0f) continue;
    FindHit hit;
    hit.symbol = &symbols[i];
    const TokenSet name(src.name.begin(), src.name.end());
    // The separate name, path and doc scores do not enter the ranking; they serve to name the
    // strongest source in the output.
    hit.name_score = retrieval::weighted_match(&name, weights, total);
    hit.path_score = retrieval::weighted_match(src.path, weights, total);
    if (src.evidence != nullptr && !src.evidence->empty()) {
      std::vector<DocEvidence> list;
      for (const DocEvidence* e : *src.evidence) list.push_back(*e);
      hit.match = retrieval::best_doc_match(list, weights, total);
    }
    hit.doc_score = hit.match ? hit.match->score : 0.0f;
    // A file without a quality entry keeps the default 0 and gets no bonus.
    if (const auto q = quality.find(symbols[i].file); q != quality.end()) hit.quality = q->second;
    hit.score = match + 0.05f * hit.quality;
    hits.push_back(std::move(hit));
  }
  std::stable_sort(hits.begin(), hits.end(), hit_before);
  // The list is sorted, so if its first hit is under the threshold, all the others are too.
  if (hits.empty() || total_order_less(hits.front().score, kThreshold)) {
    print(std::string(kNoStrongMatch));
    return base::ok();
  }

  std::vector<std::pair<const FindHit*, std::string_view>> selected;
  std::unordered_set<std::string_view> seen_descriptions;
  for (const FindHit& hit : hits) {
    if (selected.size() == kShown) break;
    if (total_order_less(hit.score, kThreshold)) continue;
    const auto d = descriptions.find(hit.symbol->file);
    const std::string_view description = d == descriptions.end() ? std::string_view{} : d->second;
    // Keeps only the best-ranked hit for each non-empty description, so three symbols of one
    // described file take one place. Hits without a description are not merged.
    if (!description.empty() && !seen_descriptions.insert(description).second) continue;
    selected.emplace_back(&hit, description);
  }

  ProvenanceMemo provenance_of{root, {}};
  std::string out;
  // The bare locations come first as a compact list; the numbered details follow in the same
  // order.
  for (const auto& [hit, description] : selected) {
    out += fmt::format("{}:{}   score={:.2f}\n", hit->symbol->file, hit->symbol->start_line, hit->score);
  }
  out += "\n";
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const FindHit& hit = *selected[i].first;
    const std::string_view description = selected[i].second;
    // Path must beat doc strictly, but the name wins a tie: name 0.6, path 0.6 and doc 0.4 choose
    // path here and then "sym" below.
    std::string_view dominant = total_order_less(hit.doc_score, hit.path_score) ? "path" : "doc";
    float value = dominant == "path" ? hit.path_score : hit.doc_score;
    if (!total_order_less(hit.name_score, value)) {
      dominant = "sym";
      value = hit.name_score;
    }
    std::string dominant_label = "[computed]";
    if (dominant == "doc") {
      // A match without a source came from the file description, whose provenance has to be looked
      // up; one with a source came from a symbol's own doc comment and is tagged authored.
      dominant_label = hit.match && !hit.match->source ? label(provenance_of(hit.symbol->file, hit.match->sentence))
                                                       : "[authored]";
    }
    const std::string description_part =
        description.empty() ? std::string()
                            : fmt::format("   {} {}", label(provenance_of(hit.symbol->file, description)), description);
    out += fmt::format("{}. {} [computed] [score={:.2f}]   {}:{}   dominant={}:{:.2f} {}{}\n", i + 1, hit.symbol->name,
                       hit.score, hit.symbol->file, hit.symbol->start_line, dominant, value, dominant_label,
                       description_part);
    // Shown whenever some documentation matched, even if the name or path was the dominant source.
    if (hit.match) {
      out += fmt::format("   matched: \"{}\" - {}\n", hit.match->sentence,
                         hit.match->source ? *hit.match->source + " docstring" : std::string("file description"));
    }
  }
  print(out);
  return base::ok();
}

}  // namespace morvex::commands::find_cmd
