#pragma once
// Branch facts of the integration code: the integration branch, the checked-out
// branch and what a revision resolves to. Each runs git directly (no lock, no time
// limit, none of the runner's environment) and maps every failure to a neutral answer.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "src/model/git_remote/store.hpp"

namespace olvet::model::git_remote::integration {

// `git rev-parse --verify --quiet revision`, trimmed; nothing when git cannot run,
// fails or prints only white space.
std::optional<std::string> rev_parse(const std::filesystem::path& repo, std::string_view revision);

// `git symbolic-ref --short HEAD`, trimmed; nothing on a detached HEAD or a failure.
std::optional<std::string> current_branch(const std::filesystem::path& repo);

// "main" when refs/heads/main verifies, else "master" when refs/heads/master does,
// else "main".
std::string integration_branch_or_default(const std::filesystem::path& repo);

// The branch and refs/olvet/store in one atomic push to origin, bounded by `limit`;
// `NoRemote` without an origin, running nothing.
base::Result<store::StoreSyncOutcome> publish_main_and_store_with_timeout(const std::filesystem::path& repo,
                                                                          std::string_view branch,
                                                                          std::chrono::milliseconds limit);

// The auto-publisher's step: the store ref alone when origin's branch already holds the
// local one, else the branch and the store ref together.
base::Result<store::StoreSyncOutcome> publish_main_and_store_background(const std::filesystem::path& repo,
                                                                        std::string_view branch);

}  // namespace olvet::model::git_remote::integration
