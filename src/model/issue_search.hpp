#pragma once
// Finding a project's issues by meaning: the cosine similarity of the query's sentence
// embedding and the cached issue embeddings, with a keyword match and its stated reason
// whenever the semantic ranking cannot run. A search never embeds issues; it hands the
// missing ones to the store owner's embedding worker and reports how many are cached.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/issue_search/cache.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::issue_search {

inline constexpr std::string_view kModelId = cache::kModelId;
inline constexpr std::string_view kNotCachedYet =
    "semantic embeddings are not cached yet; using simple keyword fallback while the local index warms";

struct SearchCacheState {
  struct Counts {
    std::uint64_t cached = 0;
    std::uint64_t missing = 0;
    std::uint64_t total = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
  };
  // Every issue has a current embedding, or there are no issues.
  struct Complete {
    friend bool operator==(const Complete&, const Complete&) = default;
  };
  // Some are missing and a resident owner process answers: they are being embedded.
  struct OwnerEmbedding : Counts {};
  // Some are missing and no resident owner answers.
  struct NoOwner : Counts {};
  std::variant<Complete, OwnerEmbedding, NoOwner> value;
  friend bool operator==(const SearchCacheState&, const SearchCacheState&) = default;
};

struct SearchIssueSet {
  SearchCacheState cache_state;
  std::vector<ScoredIssue> hits;  // best first
  std::optional<std::string> fallback_reason;  // set exactly when the keyword match made the hits
};

// The search; fails only when the project cannot be loaded.
base::Result<SearchIssueSet> search_issues_with_status(const std::filesystem::path& root, std::string_view query,
                                                       std::size_t limit);

// The keyword match over every issue, with `reason` as the fallback reason.
SearchIssueSet lexical_fallback(const std::vector<model_types::Issue>& issues, std::string_view query,
                                std::size_t limit, SearchCacheState state, std::string reason);

// Lower-cased runs of two or more ASCII letters and digits.
std::set<std::string> tokenize(std::string_view text);

// `OwnerEmbedding` when the repository's resident owner accepts a connection within
// 150 ms, else `NoOwner`; both with the counts given.
SearchCacheState derive_cache_state(const std::filesystem::path& root, std::uint64_t cached, std::uint64_t missing,
                                    std::uint64_t total);

// Appends one line to `.olvet/cache/issue-search-diagnostics.jsonl`; failures are ignored.
void record_search_diagnostic(const std::filesystem::path& root, std::string_view stage, std::string_view detail);

}  // namespace olvet::model::issue_search
