#pragma once
// The symbols of the index ranked by how many weighted query tokens their names, their
// files' paths and their first documentation sentences share with a short query.

#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/retrieval.hpp"

namespace morvex::commands::find_cmd {

struct FindHit {
  std::optional<retrieval::DocMatch> match;
  const index::SymbolEntry* symbol = nullptr;
  float score = 0.0f;  // match score plus 0.05 x quality
  float name_score = 0.0f;
  float doc_score = 0.0f;
  float path_score = 0.0f;
  float quality = 0.0f;
};

// Path to `description` of every entry; a later entry of a path wins. Views into `files`.
std::unordered_map<std::string_view, std::string_view> description_map(const std::vector<index::FileEntry>& files);

// Path to the set of `norm_tokens` of the path itself, for every entry.
std::unordered_map<std::string_view, retrieval::TokenSet> path_token_map(const std::vector<index::FileEntry>& files);

// Whether `a` is listed before `b`: score, then quality, descending (total order of
// floats); then file, start line and name ascending.
bool hit_before(const FindHit& a, const FindHit& b);

// Prints the best symbols for `query`, or the no-strong-match line.
base::Status find_cmd(const std::filesystem::path& root, std::string_view query);

}  // namespace morvex::commands::find_cmd
