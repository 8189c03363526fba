/*
 * Decides which directories a walk may enter, in two stages. judge_dir settles most cases from the
 * name, the position and nearby manifests, and leaves package-like names deeper in the tree open.
 * A caller collects those, passes them to ignored_by_git in one batch after the walk, and uses
 * lies_below to drop what was found under the ignored ones.
 */
#include "morvex/src/config/exclusion.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <variant>

#include "morvex/src/index/git.hpp"

namespace morvex::config::exclusion {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPackageLike[] = {"build", "site", "docs", "docs_src", "examples"};
// The files that make a folder a package's root.
constexpr std::string_view kManifests[] = {"package.json",   "Cargo.toml", "go.mod",   "pyproject.toml",
                                            "Package.swift", "setup.py",   "setup.cfg"};

// A manifest that cannot be examined counts as missing, since the error code is not looked at.
bool is_package_root(const fs::path& dir) {
  std::error_code ec;
  return std::any_of(std::begin(kManifests), std::end(kManifests),
                     [&](std::string_view name) { return fs::is_regular_file(dir / name, ec); });
}

}  // namespace

bool is_package_like(std::string_view name) {
  return std::find(std::begin(kPackageLike), std::end(kPackageLike), name) != std::end(kPackageLike);
}

// With the default names, "build" at the top is skipped, "web/build" is skipped when web holds a
// package.json, and "src/build" with no manifest in src is left to git. The hidden-name test comes
// first and applies even if `excluded` is empty.
Verdict judge_dir(const fs::path& root, std::string_view relative, std::string_view name,
                  const std::vector<std::string>& excluded) {
  if (name.starts_with('.')) return Verdict::Skip;
  if (std::find(excluded.begin(), excluded.end(), name) == excluded.end()) return Verdict::Enter;
  if (!is_package_like(name)) return Verdict::Skip;
  const std::size_t slash = relative.rfind('/');
  if (slash == std::string_view::npos) return Verdict::Skip;
  if (is_package_root(root / std::string(relative.substr(0, slash)))) return Verdict::Skip;
  return Verdict::EnterUnlessIgnored;
}

std::unordered_set<std::string> ignored_by_git(const fs::path& root, const std::vector<std::string>& dirs) {
  std::unordered_set<std::string> out;
  if (dirs.empty()) return out;
  std::string input;
  for (const std::string& d : dirs) {
    input += d;
    input += '\0';
  }
  // With -z both input and output are NUL-separated, so a path containing a newline or quotes
  // passes through unaltered.
  const base::process::Outcome outcome =
      index::git::run(root, {"check-ignore", "--stdin", "-z"}, std::chrono::seconds(10), std::move(input));
  const auto* done = std::get_if<base::process::Finished>(&outcome);
  // Status 1 means none is ignored; anything else but 0 is a failure.
  if (done == nullptr || !done->success()) return out;
  std::string_view rest = done->out;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    std::string_view one = rest.substr(0, end);
    while (one.ends_with('/')) one.remove_suffix(1);
    if (!one.empty()) out.emplace(one);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

// Tries the path itself and then each parent: "a/build/x.json", "a/build", "a". Cutting only at
// slashes keeps "a/builder" from matching "a/build". The test for 0 comes before `at - 1`, which
// would otherwise wrap around.
bool lies_below(std::string_view relative, const std::unordered_set<std::string>& dirs) {
  if (dirs.empty()) return false;
  for (std::size_t at = relative.size();;) {
    if (dirs.contains(std::string(relative.substr(0, at)))) return true;
    if (at == 0) return false;
    at = relative.rfind('/', at - 1);
    if (at == std::string_view::npos) return false;
  }
}

}  // namespace morvex::config::exclusion
