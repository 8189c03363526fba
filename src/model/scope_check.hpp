#pragma once
// The scope check: how far a change spreads through the repository, counted in source
// files outside tests and in the code-map subsystems they belong to, and judged
// against the caller's limits. It never fails: trouble with git, the store metadata or
// the code map makes the measurement smaller or falls back to a default.
//
// The project settings that govern it: how large a change the project accepts, and how
// strictly the limits are applied. Both are optional store keys; an absent work style
// means balanced, an absent enforcement means require.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/enum_words.hpp"

namespace olvet::model::scope_check {

enum class WorkStyle { Tight, Balanced, Generous };

enum class ScopeEnforcement { Require, Warn, Off };

// ----- classification --------------------------------------------------------------

// Thresholds of one check: a count at or above a threshold reaches its verdict.
struct ScopeLimits {
  std::uint64_t warn_subsystems = 0;
  std::uint64_t warn_files = 0;
  std::uint64_t block_subsystems = 0;
  std::uint64_t block_files = 0;

  friend bool operator==(const ScopeLimits&, const ScopeLimits&) = default;
};

// In this order of severity.
enum class ScopeVerdict { Pass, Warn, Block };

struct ScopeCheckResult {
  ScopeVerdict verdict = ScopeVerdict::Pass;
  std::uint64_t file_count = 0;
  std::uint64_t subsystem_count = 0;
  std::vector<std::string> files;       // the measured files, in the order given
  std::vector<std::string> subsystems;  // distinct names, ascending byte order

  friend bool operator==(const ScopeCheckResult&, const ScopeCheckResult&) = default;
};

// Names each measured file by the code map of the root (read once for the call), else by
// its directories, and judges the counts against the limits.
ScopeCheckResult classify_measured_files(const std::filesystem::path& root, std::vector<std::string> files,
                                         const ScopeLimits& limits);

// The verdict of the counts: Block at either block limit, else Warn at either warn limit.
ScopeVerdict scope_verdict(std::uint64_t subsystem_count, std::uint64_t file_count, const ScopeLimits& limits);

// A subsystem name made from the path's directories: "root" for a file at the top or
// directly in a container directory (src, lib, app, pkg, crates, source, internal,
// packages, in any ASCII case, which is dropped first); else the first directory, or
// the first two joined with "-".
std::string path_prefix_subsystem(std::string_view path);

}  // namespace olvet::model::scope_check

namespace base::enum_words {

template <>
struct EnumWords<olvet::model::scope_check::WorkStyle> {
  static constexpr std::string_view name = "WorkStyle";
  static constexpr std::array<std::string_view, 3> words = {"tight", "balanced", "generous"};
};
template <>
struct EnumWords<olvet::model::scope_check::ScopeEnforcement> {
  static constexpr std::string_view name = "ScopeEnforcement";
  static constexpr std::array<std::string_view, 3> words = {"require", "warn", "off"};
};

}  // namespace base::enum_words
