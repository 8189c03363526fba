/*
 * Ranks the production files of the index against a task description and prints the best ones with
 * the evidence behind their scores. Symbols and descriptions are first gathered into one token
 * table per file; the query tokens are then weighted by how many of those files hold them. Seven
 * signals per file are multiplied by fixed weights and added up, and the rows are sorted by that
 * sum. The tables and rows borrow paths and entries from the loaded lists, which therefore have to
 * live until the report is printed.
 */
#include "morvex/src/commands/context_cmd.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <fmt/format.h>

#include "base/src/enum_words.hpp"
#include "base/src/total_order.hpp"
#include "morvex/src/commands/where_cmd.hpp"
#include "morvex/src/embeddings.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/provenance.hpp"

namespace morvex::commands::context_cmd {

namespace {

namespace fs = std::filesystem;
using base::total_order::total_order_less;
using retrieval::DocEvidence;
using retrieval::TokenSet;

// The lowest score that is still shown: a row at exactly this value passes, since the tests below
// ask whether the score is less than it.
constexpr float kThreshold = 0.08f;
constexpr std::size_t kShown = 8;
// The position of "doc" in kSignalNames. It must move along if the order of the signals changes,
// or the authored label would go to another signal.
constexpr std::size_t kDoc = 2;

// What one candidate file offers for matching. `names` stays unset for a file without indexed
// symbols, and its signal is then computed from a null pointer; `meaning` and `path` are filled
// for each candidate before scoring.
struct FileTables {
  std::optional<TokenSet> names;
  std::optional<TokenSet> meaning;
  std::optional<TokenSet> path;
  std::vector<DocEvidence> evidence;
};

// Cosine similarity limited to 0..1; 0 when the lengths differ, are 0, or a norm is 0.
float cosine(const std::vector<float>& a, const std::vector<float>& b) {
  // Vectors of different lengths cannot be compared and count as no similarity, not as an error.
  if (a.empty() || a.size() != b.size()) return 0.0f;
  float dot = 0.0f;
  float na = 0.0f;
  float nb = 0.0f;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  if (na == 0.0f || nb == 0.0f) return 0.0f;
  const float c = dot / (std::sqrt(na) * std::sqrt(nb));
  // Opposite directions count as unrelated, so this signal cannot lower a score. The upper limit
  // takes off rounding that could lift parallel vectors slightly above 1.
  if (c < 0.0f) return 0.0f;
  if (c > 1.0f) return 1.0f;
  return c;
}

}  // namespace

std::unordered_map<std::string_view, const index::SubsystemIndex*> subsystem_map(
    const std::vector<index::SubsystemIndex>& subsystems) {
  std::unordered_map<std::string_view, const index::SubsystemIndex*> out;
  for (const index::SubsystemIndex& s : subsystems) {
    // Keys and values both point into `subsystems`, so the caller has to keep that vector alive
    // and unchanged as long as it uses the map.
    for (const std::string& f : s.files) out[f] = &s;
  }
  return out;
}

bool row_before(const ContextRow& a, const ContextRow& b) {
  // Testing both directions leaves the path to decide only between scores that the float order
  // treats as equal, which keeps the listing repeatable.
  if (total_order_less(b.score, a.score)) return true;
  if (total_order_less(a.score, b.score)) return false;
  return a.file->path < b.file->path;
}

std::size_t dominant_signal(const std::array<float, 7>& signals) {
  std::size_t best = 0;
  float best_value = signals[0] * kSignalWeights[0];
  for (std::size_t i = 1; i < signals.size(); ++i) {
    const float contribution = signals[i] * kSignalWeights[i];
    // "Not less" lets a later signal take over on a tie. Sym 1.0 gives 0.25 and meaning 0.5 gives
    // 0.275, so meaning wins; with all signals at 0 the result is 6, the last index.
    if (!total_order_less(contribution, best_value)) {
      best = i;
      best_value = contribution;
    }
  }
  return best;
}

base::Status context_cmd(const fs::path& root, std::string_view task) {
  const fs::path dir = index::index_dir(root);
  if (!index::files::has_project(dir)) {
    return base::error("No index found \u2014 run morvex generate first");
  }
  const auto files = index::files::or_empty(index::files::read_file_entries(dir));
  const auto quality = where_cmd::quality_map(index::files::or_empty(index::files::read_quality(dir)));
  const auto subsystems = index::files::or_empty(index::files::read_subsystems(dir));
  const auto symbols = index::files::or_empty(index::files::read_symbols(dir));
  const auto subsystem_of = subsystem_map(subsystems);

  std::vector<const index::FileEntry*> candidates;
  std::unordered_map<std::string_view, FileTables> tables;
  for (const index::FileEntry& f : files) {
    // Other kinds of file get neither a row nor a table, so they also do not influence the token
    // weights.
    if (f.file_kind != tarnwick::file_context::FileContextKind::Production) continue;
    candidates.push_back(&f);
    tables.try_emplace(f.path);
  }
  // Only candidates' tables are ever looked up: other files' symbols are skipped unread.
  for (const index::SymbolEntry& s : symbols) {
    const auto found = tables.find(s.file);
    if (found == tables.end()) continue;
    FileTables& t = found->second;
    if (!t.names) t.names.emplace();
    retrieval::add_norm_tokens(*t.names, s.name);
    if (!t.meaning) t.meaning.emplace();
    if (s.doc_comment) retrieval::add_norm_tokens(*t.meaning, *s.doc_comment);
    if (s.signature) retrieval::add_norm_tokens(*t.meaning, *s.signature);
    // A doc comment is used twice: its tokens join the meaning table, and it may also become a
    // piece of evidence that carries the symbol's name as its source.
    if (s.doc_comment) {
      if (auto e = retrieval::doc_evidence(s.name, *s.doc_comment)) t.evidence.push_back(std::move(*e));
    }
  }
  for (const index::FileEntry* f : candidates) {
    FileTables& t = tables[f->path];
    // Evidence from the file description has no source. The report relies on that to tell it from
    // a symbol's docstring.
    if (auto e = retrieval::doc_evidence(std::nullopt, f->description)) t.evidence.push_back(std::move(*e));
    if (!t.meaning) t.meaning.emplace();
    retrieval::add_norm_tokens(*t.meaning, f->description);
    t.path.emplace();
    retrieval::add_norm_tokens(*t.path, f->path);
  }

  std::map<std::string, std::vector<float>> vectors = embeddings::EmbeddingStore::load(dir).into_map();
  std::optional<std::vector<float>> task_vector;
  // The task is embedded only if the index has vectors to compare with. Otherwise the emb signal
  // stays 0 for each row.
  if (!vectors.empty()) task_vector = embeddings::embed_query(std::string(task));

  const std::vector<std::string> query = retrieval::sorted_tokens(retrieval::query_tokens(task));
  if (query.empty()) return base::error("task description produced no tokens");

  // Answers yes or no per file, so a token found in several tables of one file still counts once
  // in the document frequency.
  auto holds = [](const FileTables& t, const std::string& token) {
    if ((t.names && t.names->contains(token)) || (t.meaning && t.meaning->contains(token)) ||
        (t.path && t.path->contains(token))) {
      return true;
    }
    return std::any_of(t.evidence.begin(), t.evidence.end(),
                       [&](const DocEvidence& e) { return e.tokens.contains(token); });
  };
  // Pointers into `tables` remain valid because an unordered_map does not move its elements. The
  // order matches `candidates`, and the scoring loop uses one index for both.
  std::vector<const FileTables*> candidate_tables;
  candidate_tables.reserve(candidates.size());
  for (const index::FileEntry* f : candidates) candidate_tables.push_back(&tables[f->path]);
  retrieval::WeightedTokens weights;
  float total = 0.0f;
  for (const std::string& token : query) {
    std::size_t df = 0;
    for (const FileTables* t : candidate_tables) df += holds(*t, token) ? 1 : 0;
    // The weight depends on how many candidates hold the token out of all candidates; `total` is
    // the sum of the weights, which the match functions receive next to them.
    weights.emplace_back(token, retrieval::token_weight(candidates.size(), df));
    total += weights.back().second;
  }

  std::vector<ContextRow> rows;
  rows.reserve(candidates.size());
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const index::FileEntry* f = candidates[c];
    const FileTables& t = *candidate_tables[c];
    ContextRow row;
    row.file = f;
    auto& s = row.signals;
    s[0] = retrieval::weighted_match(t.names ? &*t.names : nullptr, weights, total);
    s[1] = retrieval::weighted_match(t.meaning ? &*t.meaning : nullptr, weights, total);
    row.match = retrieval::best_doc_match(t.evidence, weights, total);
    s[2] = row.match ? row.match->score : 0.0f;
    s[3] = retrieval::weighted_match(t.path ? &*t.path : nullptr, weights, total);
    if (const auto sub = subsystem_of.find(f->path); sub != subsystem_of.end()) {
      TokenSet words;
      retrieval::add_norm_tokens(words, sub->second->name);
      retrieval::add_norm_tokens(words, sub->second->purpose);
      // All or nothing: one query token in the subsystem's name or purpose gives 1.0, and more of
      // them add nothing. A file without a subsystem keeps 0.
      s[4] = std::any_of(query.begin(), query.end(), [&](const std::string& q) { return words.contains(q); })
                 ? 1.0f
                 : 0.0f;
    }
    if (const auto q = quality.find(f->path); q != quality.end()) s[5] = q->second;
    if (task_vector) {
      if (const auto v = vectors.find(f->path); v != vectors.end()) s[6] = cosine(*task_vector, v->second);
    }
    float score = 0.0f;
    // A plain weighted sum, not an average. Sym 0.5 and meaning 0.4 alone give 0.125 + 0.22 =
    // 0.345. The weights add up to 1.94, so a score may exceed 1.
    for (std::size_t i = 0; i < s.size(); ++i) score += s[i] * kSignalWeights[i];
    row.score = score;
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), row_before);

  std::string out;
  // The rows are sorted, so the first one speaks for the rest. A quality of 1.0 with no other
  // signal gives 0.04, which is below the threshold: quality alone does not make a match.
  if (rows.empty() || total_order_less(rows.front().score, kThreshold)) {
    out = "No strong match - concept not found in this codebase.\n";
  } else {
    std::size_t shown = 0;
    while (shown < rows.size() && shown < kShown && !total_order_less(rows[shown].score, kThreshold)) ++shown;
    // The ranking is printed twice: first as a short list of paths and scores, then as one
    // explained block per file in the same order.
    for (std::size_t i = 0; i < shown; ++i) out += fmt::format("{}   score={:.2f}\n", rows[i].file->path, rows[i].score);
    out += fmt::format("\nContext for: \"{}\"\n\n", task);
    for (std::size_t i = 0; i < shown; ++i) {
      const ContextRow& row = rows[i];
      // The winner is chosen by weighted contribution, but the number printed beside it is the
      // unweighted signal.
      const std::size_t d = dominant_signal(row.signals);
      std::string dominant_label = "[computed]";
      if (d == kDoc) {
        dominant_label = "[authored]";
        // A match without a source came from the file description, so the label states the
        // provenance of that description. Docstring matches keep "[authored]", and other dominant
        // signals keep "[computed]".
        if (row.match && !row.match->source) {
          dominant_label = fmt::format(
              "[{}]", base::enum_words::word(provenance::file_description(root, row.file->path, row.file->description)));
        }
      }
      const auto& s = row.signals;
      out += fmt::format("{}   score={:.2f}   dominant={}:{:.2f} {}\n", row.file->path, row.score, kSignalNames[d], s[d],
                         dominant_label);
      out += fmt::format("  sym={:.2f} meaning={:.2f} doc={:.2f} path={:.2f} sub={:.2f} quality={:.2f} emb={:.2f}\n",
                         s[0], s[1], s[2], s[3], s[4], s[5], s[6]);
      if (row.match) {
        out += fmt::format("  matched: \"{}\" - {}\n", row.match->sentence,
                           row.match->source ? *row.match->source + " docstring" : std::string("file description"));
      }
      if (!row.file->description.empty()) out += fmt::format("  {}\n", row.file->description);
      out += "\n";
    }
  }
  (void)std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return base::ok();
}

}  // namespace morvex::commands::context_cmd
