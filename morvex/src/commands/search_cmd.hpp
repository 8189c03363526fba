#pragma once
// The prose and Markdown documents of the index ranked against a query by BM25.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::search_cmd {

struct Ranked {
  std::vector<std::string> matched;  // the query tokens the document holds, in query order
  const index::DocConceptEntry* entry = nullptr;
  float score = 0.0f;
};

// Prints the ten best documents for `query`.
base::Status search_cmd(const std::filesystem::path& root, std::string_view query);

// The distinct lower-case words of the query's letter, digit and underscore runs (split
// by `split_identifier`) that are at least 2 bytes long and hold a letter, in order.
std::vector<std::string> tokenize_query(std::string_view query);

// The entries scoring above 0.0001, best first, equal scores in path order.
std::vector<Ranked> rank(const std::vector<index::DocConceptEntry>& entries, const std::vector<std::string>& tokens);

}  // namespace morvex::commands::search_cmd
