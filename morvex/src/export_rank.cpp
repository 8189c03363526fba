/*
 * Chooses the few export names that stand for a file. Pinned names are taken first, the remaining
 * exports pass through filters, and the survivors are scored by how rare their words are within
 * that same group. When the filters leave too few names to compare, the exports are used in their
 * given order instead. Nothing is kept between calls, so equal input gives equal output.
 */
#include "morvex/src/export_rank.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "base/src/unicode.hpp"
#include "tarnwick/src/swum/splitter.hpp"

namespace morvex::export_rank {

namespace {

constexpr std::size_t kSlots = 4;
constexpr std::size_t kMaxPinned = 2;

constexpr std::array<std::string_view, 16> kGeneric = {"new",  "get",   "set",   "err",    "ok",     "init",
                                                       "drop", "from",  "into",  "build",  "error",  "create",
                                                       "as_ref", "as_mut", "default", "warning"};

bool is_generic(std::string_view lower) {
  return std::find(kGeneric.begin(), kGeneric.end(), lower) != kGeneric.end();
}

// Only the first code point is decoded, so a name starting with a non-ASCII letter is judged
// properly too.
bool starts_lowercase(std::string_view name) {
  if (name.empty()) return false;
  std::size_t pos = 0;
  return base::unicode::is_lowercase(base::unicode::decode_utf8(name, pos));
}

// At most one ending is removed: "loader" becomes "load", and a stem without such an ending comes
// back unchanged.
std::string_view stem_without_ending(std::string_view stem) {
  for (const std::string_view ending : {"er", "or", "ing"}) {
    if (stem.ends_with(ending)) return stem.substr(0, stem.size() - ending.size());
  }
  return stem;
}

}  // namespace

std::vector<std::string> rank_by_rarity(const std::vector<std::string>& candidates) {
  std::vector<std::vector<std::string>> words;
  std::map<std::string, std::size_t> document_count;
  for (const std::string& c : candidates) {
    words.push_back(tarnwick::swum::splitter::split_identifier(c));
    // The set counts a word once per candidate even when the name repeats it, so no count can
    // exceed the number of candidates.
    for (const std::string& w : std::set<std::string>(words.back().begin(), words.back().end())) ++document_count[w];
  }
  const double n = static_cast<double>(candidates.size());
  std::vector<std::pair<double, const std::string*>> scored;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    double score = 0.0;
    // A word found in every candidate adds 0. With three candidates, a word in two of them adds
    // 1/3 and a word in one adds 2/3. The sum is not averaged, so extra rare words raise a name.
    for (const std::string& w : words[i]) score += (n - static_cast<double>(document_count[w])) / n;
    scored.emplace_back(score, &candidates[i]);
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
    if (a.first > b.first) return true;
    if (a.first < b.first) return false;
    return *a.second < *b.second;
  });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < scored.size() && i < kSlots; ++i) out.push_back(*scored[i].second);
  return out;
}

std::vector<std::string> filter_and_rank_exports_pinned(const std::vector<std::string>& exports, std::string_view stem,
                                                        const std::vector<std::string>& pinned_candidates) {
  const std::string lower_stem = base::unicode::to_lower(stem);
  // This is a view into lower_stem, which must stay alive and unchanged while it is used.
  const std::string_view short_stem = stem_without_ending(lower_stem);
  std::vector<std::string> pinned;
  for (const std::string& p : pinned_candidates) {
    if (pinned.size() == kMaxPinned) break;
    if (std::find(exports.begin(), exports.end(), p) != exports.end()) pinned.push_back(p);
  }
  const auto is_pinned = [&](const std::string& name) {
    return std::find(pinned.begin(), pinned.end(), name) != pinned.end();
  };
  // At most two names are pinned, so this lies between 2 and 4 and cannot wrap.
  const std::size_t remaining = kSlots - pinned.size();
  std::vector<std::string> candidates;
  for (const std::string& name : exports) {
    if (is_pinned(name) || name.size() < 4) continue;
    const std::string lower = base::unicode::to_lower(name);
    if (is_generic(lower)) continue;
    // In loader.py both `loader` and `load` are dropped, while a capitalised `Loader` stays.
    if (starts_lowercase(name) && (lower == lower_stem || lower == short_stem)) continue;
    candidates.push_back(name);
  }
  std::vector<std::string> out = pinned;
  if (candidates.size() < 2) {
    const std::size_t cap = pinned.empty() ? 4 : 3;
    std::size_t taken = 0;
    for (const std::string& name : exports) {
      if (taken == cap) break;
      if (is_pinned(name)) continue;
      out.push_back(name);
      ++taken;
    }
    return out;
  }
  std::vector<std::string> ranked = rank_by_rarity(candidates);
  if (ranked.size() > remaining) ranked.resize(remaining);
  for (std::string& name : ranked) out.push_back(std::move(name));
  return out;
}

}  // namespace morvex::export_rank
