#pragma once
// The project's top-level view from its index (header, subsystems with their
// authorship, entry points, flat-repository note, documentation health), after a notice
// when the index is stale; and what it shares with the architecture and documentation
// builders: the names of the subsystems that morvex.toml declares.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace morvex::commands::summary_cmd {

using SubsystemNames = std::set<std::string, std::less<>>;

// The keys of the top-level `subsystem` table of `root`/morvex.toml (only that file), in
// name order; empty when the file is missing, unreadable, not valid TOML or has no such
// table. Never fails.
SubsystemNames declared_subsystem_names(const std::filesystem::path& root);

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

// Seconds since 1970-01-01 of an index's `generated_at`: "YYYY-MM-DDTHH:MM:SSZ" with
// integer fields in range (month 1-12, day 1-31, hour up to 23, minute and second up
// to 59); none for anything else, a fraction of a second included.
std::optional<std::int64_t> parse_generated_at(std::string_view text);

// The count `git rev-list --count` printed: UTF-8, trimmed, an unsigned 32-bit decimal.
std::optional<std::uint32_t> parse_commit_count(std::string_view output);

// The limit of the one git run that counts the commits since the index.
inline constexpr std::chrono::milliseconds kGitLimit = std::chrono::seconds(30);

// "[INDEX: {} commits stale — morvex generate recommended]" and a line feed, when the
// index's commit is more than 20 commits behind HEAD or its time more than 7 days old;
// empty when either cannot be known.
std::string stale_notice(const std::filesystem::path& root, std::string_view commit, std::string_view generated_at,
                         std::int64_t now_unix_seconds);

// Prints the L0 summary of the root's index.
base::Status summary(const std::filesystem::path& root);

}  // namespace morvex::commands::summary_cmd
