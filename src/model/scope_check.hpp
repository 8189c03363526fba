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
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/enum_words.hpp"

namespace tarnwick::functions::model {
struct FunctionDef;
}
namespace tarnwick::types::model {
struct TypeDef;
}
namespace tarnwick::statics::model {
struct StaticDef;
}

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

// ----- measuring a change ------------------------------------------------------------
//
// The git children here are read-only probes (`runtime::bounded_probe`: the local time
// limit, LANG=C, no prompt, no fsmonitor). A stored revision is passed after
// `--end-of-options` and a path under `--literal-pathspecs`, so neither can become an
// option or a pattern; a probe that fails or times out gives no answer. Paths come from
// the NUL-separated listings, in git's order, as git's bytes.

// The project's work style from the store metadata; balanced when unset or unreadable.
WorkStyle current_work_style(const std::filesystem::path& root);

// `git -C root args...`: its standard output (invalid UTF-8 replaced) when it exited 0.
std::optional<std::string> git_stdout(const std::filesystem::path& root, const std::vector<std::string>& args);

// The content of `path` at `revision` (`git show revision:path`), or nothing.
std::optional<std::string> git_file_at(const std::filesystem::path& root, std::string_view revision,
                                       std::string_view path);

// The commit from which the change is measured: the merge-base of HEAD with the
// integration branch when HEAD is not on that branch and the recorded base is an
// ancestor of the merge-base; else the recorded base.
std::string effective_scope_base(const std::filesystem::path& root, std::string_view recorded_base);

// The measured files of the change from the base to the target (to the working tree,
// untracked files included, without one): source files that are not test files, and
// Rust files only when their change is not confined to `#[cfg(test)]` items.
std::vector<std::string> changed_source_files(const std::filesystem::path& root, std::string_view base,
                                              std::optional<std::string_view> target);

// 1-based inclusive (first, last) lines of the items of a Rust text that carry
// `#[cfg(test)]`, in order.
using TestRange = std::pair<std::uint64_t, std::uint64_t>;
std::vector<TestRange> cfg_test_ranges(std::string_view text);

// Walks a zero-context diff of one file: true when it changes at least one line and every
// added line lies in a new range and every removed line in an old range.
bool diff_confined_to_ranges(std::string_view diff, const std::vector<TestRange>& old_ranges,
                             const std::vector<TestRange>& new_ranges);

// The measured path list filter of one listed path, before the Rust rule.
bool is_measured_path(std::string_view path);

// The committed change from the effective base to HEAD.
ScopeCheckResult check_scope_with(const std::filesystem::path& root, std::string_view recorded_base,
                                  const ScopeLimits& limits);
// The change from the effective base to a tree or revision.
ScopeCheckResult check_scope_tree_with(const std::filesystem::path& root, std::string_view recorded_base,
                                       std::string_view tree, const ScopeLimits& limits);
// The change from the effective base to the working tree, untracked files included.
ScopeCheckResult check_scope_working_tree_with(const std::filesystem::path& root, std::string_view recorded_base,
                                               const ScopeLimits& limits);

// ----- advisories of a change ---------------------------------------------------------
//
// Measurements that feed advisories, never refusals. They take the base as given (no
// effective base) and, like the check, never fail: no answer gives fewer findings.

struct UndocumentedSymbol {
  std::string path;  // a measured file as git lists it
  std::string name;
  friend bool operator==(const UndocumentedSymbol&, const UndocumentedSymbol&) = default;
  friend auto operator<=>(const UndocumentedSymbol&, const UndocumentedSymbol&) = default;
};

// Public functions, types and statics without a doc comment whose name the file at the
// base had no public symbol of; by path, then name. Without a target, to the working tree.
std::vector<UndocumentedSymbol> new_undocumented_public_symbols(const std::filesystem::path& root,
                                                                std::string_view base,
                                                                std::optional<std::string_view> target);

// Changed source files (test files included) outside the declared files whose change is
// white space only; sorted, without repeats.
std::vector<std::string> whitespace_only_paths_outside_files_at(const std::filesystem::path& root,
                                                                std::string_view base, std::string_view target,
                                                                const std::vector<std::string>& declared_files);

// `git diff -w --quiet` of the path exited 0.
bool file_change_is_whitespace_only(const std::filesystem::path& root, std::string_view base,
                                    std::string_view target, std::string_view path);

// Subsystems declared in morvex.toml whose measured files changed and whose chapter page
// docs/architecture/<name>.md exists; sorted.
std::vector<std::string> stale_chapter_subsystems_at(const std::filesystem::path& root, std::string_view base,
                                                     std::optional<std::string_view> target);

// The names of the public functions, types and statics, sorted, without repeats.
std::vector<std::string> public_symbol_set(const std::vector<tarnwick::functions::model::FunctionDef>& functions,
                                           const std::vector<tarnwick::types::model::TypeDef>& types,
                                           const std::vector<tarnwick::statics::model::StaticDef>& statics);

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
