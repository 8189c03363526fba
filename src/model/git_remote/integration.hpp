#pragma once
// Branch facts of the integration code: the integration branch, the checked-out
// branch and what a revision resolves to. Each runs git directly (no lock, no time
// limit, none of the runner's environment) and maps every failure to a neutral answer.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace olvet::model::git_remote::integration {

// `git rev-parse --verify --quiet revision`, trimmed; nothing when git cannot run,
// fails or prints only white space.
std::optional<std::string> rev_parse(const std::filesystem::path& repo, std::string_view revision);

// `git symbolic-ref --short HEAD`, trimmed; nothing on a detached HEAD or a failure.
std::optional<std::string> current_branch(const std::filesystem::path& repo);

// "main" when refs/heads/main verifies, else "master" when refs/heads/master does,
// else "main".
std::string integration_branch_or_default(const std::filesystem::path& repo);

}  // namespace olvet::model::git_remote::integration
