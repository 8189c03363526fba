/*
 * Chooses file extensions by walking a repository for marker files such as go.mod or Cargo.toml
 * and uniting the lists those markers select. The exclusion rules steer the walk, but some folders
 * can be judged only by asking git. Such folders are entered and noted, and markers seen from then
 * on are held back until one git query after the walk settles which of them count. The result
 * comes from an ordered set, which makes it sorted and free of duplicates.
 */
#include "morvex/src/config/detect.hpp"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string_view>

#include "base/src/unicode.hpp"
#include "morvex/src/config/exclusion.hpp"

namespace morvex::config::detect {

namespace {

namespace fs = std::filesystem;

std::string lossy_name(const fs::path& name) { return walk::lossy_utf8(name.native()); }

using Exts = std::initializer_list<const char*>;

const Exts kGo = {"go", "mod", "sum", "md", "yaml", "json", "html"};
const Exts kRust = {"rs", "toml", "md", "json", "yaml", "html", "css"};
const Exts kNode = {"js", "jsx", "ts", "tsx", "json", "html", "css", "md", "yaml"};
const Exts kSwift = {"swift", "md", "json", "yaml"};
const Exts kPython = {"py", "toml", "md", "yaml", "json"};
const Exts kNative = {"c", "cc", "cpp", "cxx", "h", "hh", "hpp", "hxx", "md", "txt", "json", "yaml"};

// Folds only ASCII letters of `name`; the suffix is compared as given and must already be lower
// case. "App.SLN" therefore matches ".sln".
bool ends_with_ascii_lower(std::string_view name, std::string_view lower_suffix) {
  if (name.size() < lower_suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - lower_suffix.size());
  return std::equal(tail.begin(), tail.end(), lower_suffix.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

// The extensions that a marker file in `dir` selects; null when the name is no marker.
const Exts* marker_exts(const std::string& name, const fs::path& dir) {
  if (name == "go.mod") return &kGo;
  if (name == "Cargo.toml") return &kRust;
  if (name == "package.json") return &kNode;
  // The manifest alone is not enough here: without Swift sources beside it the file selects
  // nothing.
  if (name == "Package.swift") return has_swift_sources(dir) ? &kSwift : nullptr;
  if (name == "pyproject.toml" || name == "requirements.txt") return &kPython;
  if (name == "CMakeLists.txt" || name == "Makefile") return &kNative;
  if (ends_with_ascii_lower(name, ".sln") || ends_with_ascii_lower(name, ".vcxproj")) return &kNative;
  return nullptr;
}

}  // namespace

// Judges by the name alone, with no exception for package-like names, unlike exclusion::judge_dir,
// which the detection walk below uses.
bool is_excluded(const WalkEntry& entry, const std::vector<std::string>& excluded_dirs) {
  if (entry.depth == 0 || !entry.is_directory) return false;
  const std::string name = lossy_name(entry.path.filename());
  if (!name.empty() && name.front() == '.') return true;
  return std::find(excluded_dirs.begin(), excluded_dirs.end(), name) != excluded_dirs.end();
}

bool has_swift_sources(const fs::path& dir) {
  std::error_code ec;
  // An error while testing for "Sources" counts as absent, and the directory listing then decides.
  if (fs::exists(dir / "Sources", ec)) return true;
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    const std::string lower = base::unicode::to_lower(lossy_name(it->path().filename()));
    // The name is already lower case, so the manifest is left out however it is capitalised;
    // otherwise Package.swift would prove itself to be a source.
    if (lower.ends_with(".swift") && lower != "package.swift") return true;
  }
  return false;
}

void add_marker_exts(const std::string& name, const fs::path& dir, std::set<std::string>& found) {
  if (const Exts* exts = marker_exts(name, dir)) {
    for (const char* ext : *exts) found.insert(ext);
  }
}

std::optional<std::vector<std::string>> auto_detect_extensions(const fs::path& root,
                                                               const std::vector<std::string>& excluded_dirs) {
  std::set<std::string> found;
  std::vector<std::string> unless_ignored;  // folders entered unless git ignores them
  // Markers below such a folder count once git has been asked.
  std::vector<std::pair<std::string, std::set<std::string>>> deferred;
  // Cuts the root's text off by length, then any slashes: root "/r" and "/r/a/build" give
  // "a/build". This form is used both for the git query and for lies_below, so the two can be
  // compared.
  const auto relative_of = [&](const fs::path& p) {
    const std::string_view text = p.native();
    std::string_view rest = text.substr(std::min(text.size(), root.native().size()));
    while (rest.starts_with('/')) rest.remove_prefix(1);
    return std::string(rest);
  };
  walk::walk_tree(
      root,
      [&](const WalkEntry& entry) {
        // Returning true prunes an entry. The root itself and anything that is not a directory are
        // never pruned here.
        if (entry.depth == 0 || !entry.is_directory) return false;
        const std::string relative = relative_of(entry.path);
        switch (exclusion::judge_dir(root, relative, lossy_name(entry.path.filename()), excluded_dirs)) {
          case exclusion::Verdict::Enter: return false;
          case exclusion::Verdict::EnterUnlessIgnored: unless_ignored.push_back(relative); return false;
          case exclusion::Verdict::Skip: return true;
        }
        return true;
      },
      [&](const WalkEntry& entry) {
        if (!entry.is_regular_file) return;
        const fs::path& file = entry.path;
        const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
        // As long as no doubtful folder has been entered, no marker can lie below one, so it
        // counts at once. After the first such folder every marker is deferred, even one outside
        // it, and lies_below sorts them out later.
        if (unless_ignored.empty()) {
          add_marker_exts(lossy_name(file.filename()), dir, found);
          return;
        }
        std::set<std::string> exts;
        add_marker_exts(lossy_name(file.filename()), dir, exts);
        if (!exts.empty()) deferred.emplace_back(relative_of(file), std::move(exts));
      });
  const std::unordered_set<std::string> ignored = exclusion::ignored_by_git(root, unless_ignored);
  for (auto& [file, exts] : deferred) {
    // With "a/build" ignored, a marker at "a/build/go.mod" is dropped while one at "a/go.mod"
    // still adds its extensions.
    if (!exclusion::lies_below(file, ignored)) found.insert(exts.begin(), exts.end());
  }
  if (found.empty()) return std::nullopt;
  return std::vector<std::string>(found.begin(), found.end());
}

}  // namespace morvex::config::detect
