#pragma once
// What the shared store ref does for issue ids: an id is chosen from what origin holds
// now, and two different issues filed under one id on two tips are told apart.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::git_remote::store_ids {

// Before an id is chosen: origin's store ref fetched once, within the store push time
// limit; a missing or older local ref and the working store follow it. An unreachable
// origin leaves everything as it was.
void catch_up_with_origin(const std::filesystem::path& path);

// The local store tip, origin's as last fetched and their merge base (none for histories
// that share nothing); nothing without both tips.
struct StoreTips {
  std::string local;
  std::string remote;
  std::optional<std::string> base;
};
base::Result<std::optional<StoreTips>> store_tips(const std::filesystem::path& root);

// The record folders below `.olvet/records/` whose ids the store hands out: issues,
// decisions and milestones.
inline constexpr std::string_view kNumberedRecordDirs[] = {"issues", "decisions", "milestones"};

// Of the conflicting paths between the local store ref and origin's tip as last
// fetched, the record files of a kind with handed-out ids that both sides added since
// their common history: two different records filed under one id, which no side of a
// resolution may join.
base::Result<std::vector<std::string>> colliding_records(const std::filesystem::path& root,
                                                         const std::vector<std::string>& conflict_paths);

// The record files the local store ref changed (added, edited or removed) since its
// common history with origin's tip as last fetched: what its next publish carries.
base::Result<std::vector<std::string>> unpublished_records(const std::filesystem::path& root);

}  // namespace olvet::model::git_remote::store_ids
