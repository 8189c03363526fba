/*
 * Ranks the indexed documents against a free-text query and prints the best of them. search_cmd
 * reads the entries, tokenize_query cuts the query into distinct words, and rank scores each entry
 * by how often it holds those words, how rare they are and how long the document is. The results
 * point into the entry list, which therefore has to stay alive and unchanged until they are
 * printed.
 */
#include "morvex/src/commands/search_cmd.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/total_order.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/retrieval.hpp"
#include "tarnwick/src/swum/splitter.hpp"

namespace morvex::commands::search_cmd {

namespace {

namespace fs = std::filesystem;

bool has_letter(std::string_view word) {
  std::size_t pos = 0;
  // The loop ends because decode_utf8 moves pos past the character it reads.
  while (pos < word.size()) {
    if (base::unicode::is_alphabetic(base::unicode::decode_utf8(word, pos))) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> tokenize_query(std::string_view query) {
  std::vector<std::string> out;
  // Repeated words are dropped because rank adds a score for each token it is given, so a word
  // typed twice would weigh double.
  std::unordered_set<std::string> seen;
  std::size_t pos = 0;
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    // Separators in a row leave nothing between them. In "foo, bar" the comma flushes bytes 0 to 3
    // and sets start to 4; the space at 4 then finds end equal to start and adds nothing.
    if (end <= start) return;
    for (std::string& word : tarnwick::swum::splitter::split_identifier(query.substr(start, end - start))) {
      if (word.size() >= 2 && has_letter(word) && seen.insert(word).second) out.push_back(std::move(word));
    }
  };
  while (pos < query.size()) {
    const std::size_t at = pos;
    const char32_t c = base::unicode::decode_utf8(query, pos);
    if (c != U'_' && !retrieval::is_letter_or_digit(c)) {
      flush(at);
      start = pos;
    }
  }
  // The last run has no separator after it and would be lost without this call.
  flush(query.size());
  return out;
}

std::vector<Ranked> rank(const std::vector<index::DocConceptEntry>& entries, const std::vector<std::string>& tokens) {
  std::vector<Ranked> out;
  if (entries.empty() || tokens.empty()) return out;
  const float n = static_cast<float>(entries.size());
  std::uint64_t total_length = 0;
  for (const index::DocConceptEntry& e : entries) total_length += e.length;
  // The floor of 1 keeps the division by avgdl below defined when all recorded lengths are zero.
  const float avgdl = std::max(static_cast<float>(total_length) / n, 1.0f);
  std::vector<float> idf;
  idf.reserve(tokens.size());
  for (const std::string& t : tokens) {
    std::size_t df_count = 0;
    for (const index::DocConceptEntry& e : entries) df_count += e.term_freq.contains(t) ? 1 : 0;
    const float df = static_cast<float>(df_count);
    // Rare words weigh more: among 10 entries a word held by 2 gets ln(8.5 / 2.5 + 1), about 1.48.
    // The added 1 keeps the weight above zero even for a word that every entry holds, about 0.05
    // here.
    idf.push_back(std::log((n - df + 0.5f) / (df + 0.5f) + 1.0f));
  }
  for (const index::DocConceptEntry& e : entries) {
    if (e.term_freq.empty()) continue;
    const float dl = static_cast<float>(e.length == 0 ? 1 : e.length);
    // Long documents are damped: norm is 1.5 at average length and 2.625 at twice that.
    const float norm = 1.5f * (0.25f + 0.75f * dl / avgdl);
    Ranked r{{}, &e, 0.0f};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const auto it = e.term_freq.find(tokens[i]);
      if (it == e.term_freq.end() || it->second == 0) continue;
      const float tf = static_cast<float>(it->second);
      r.matched.push_back(tokens[i]);
      // Repeats count for less and less, since the factor stays below 2.5. One occurrence at
      // average length gives 2.5 / (1 + 1.5) = 1, so it adds exactly the word's idf.
      r.score += tf * 2.5f * idf[i] / (tf + norm);
    }
    if (r.score > 0.0001f) out.push_back(std::move(r));
  }
  std::stable_sort(out.begin(), out.end(), [](const Ranked& a, const Ranked& b) {
    // Both directions are tested so that only equal scores fall through to the path comparison.
    if (base::total_order::total_order_less(b.score, a.score)) return true;
    if (base::total_order::total_order_less(a.score, b.score)) return false;
    return a.entry->path < b.entry->path;
  });
  return out;
}

base::Status search_cmd(const fs::path& root, std::string_view query) {
  const fs::path dir = index::index_dir(root);
  if (!index::files::has_project(dir)) {
    return base::error("No index found - run morvex generate first");
  }
  const index::DocConceptIndex docs = index::files::or_empty(index::files::read_doc_concepts(dir));
  std::string out;
  if (docs.entries.empty()) {
    out = "No documents indexed - no prose/markdown files found by morvex generate\n";
  } else {
    std::vector<Ranked> ranked = rank(docs.entries, tokenize_query(query));
    if (ranked.size() > 10) ranked.resize(10);
    if (ranked.empty()) out = "No matching documents\n";
    for (std::size_t i = 0; i < ranked.size(); ++i) {
      const index::DocConceptEntry& e = *ranked[i].entry;
      out += fmt::format("{}. {} [score={:.2f}]{}\n   matched: {}\n", i + 1, e.path, ranked[i].score,
                         e.headings.empty() ? std::string() : "   sections: " + fmt::format("{}", fmt::join(e.headings, " / ")),
                         fmt::join(ranked[i].matched, ", "));
    }
  }
  (void)std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return base::ok();
}

}  // namespace morvex::commands::search_cmd
