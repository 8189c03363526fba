#include "morvex/src/config/detect.hpp"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string_view>

#include "base/src/unicode.hpp"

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

// The extensions that a marker file selects; null when the name is no marker.
const Exts* marker_exts(const std::string& name, const fs::path& file) {
  if (name == "go.mod") return &kGo;
  if (name == "Cargo.toml") return &kRust;
  if (name == "package.json") return &kNode;
  if (name == "Package.swift") {
    const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return has_swift_sources(parent) ? &kSwift : nullptr;
  }
  if (name == "pyproject.toml" || name == "requirements.txt") return &kPython;
  if (name == "CMakeLists.txt" || name == "Makefile") return &kNative;
  const std::string lower = base::unicode::ascii_lower(name);
  if (lower.ends_with(".sln") || lower.ends_with(".vcxproj")) return &kNative;
  return nullptr;
}

}  // namespace

bool is_excluded(const WalkEntry& entry, const std::vector<std::string>& excluded_dirs) {
  if (entry.depth == 0 || !entry.is_directory) return false;
  const std::string name = lossy_name(entry.path.filename());
  if (!name.empty() && name.front() == '.') return true;
  return std::find(excluded_dirs.begin(), excluded_dirs.end(), name) != excluded_dirs.end();
}

bool has_swift_sources(const fs::path& dir) {
  std::error_code ec;
  if (fs::exists(dir / "Sources", ec)) return true;
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    const std::string lower = base::unicode::to_lower(lossy_name(it->path().filename()));
    if (lower.ends_with(".swift") && lower != "package.swift") return true;
  }
  return false;
}

std::optional<std::vector<std::string>> auto_detect_extensions(const fs::path& root,
                                                               const std::vector<std::string>& excluded_dirs) {
  std::set<std::string> found;
  walk::walk_tree(
      root, [&](const WalkEntry& entry) { return is_excluded(entry, excluded_dirs); },
      [&](const WalkEntry& entry) {
        if (!entry.is_regular_file) return;
        const std::string name = lossy_name(entry.path.filename());
        if (const Exts* exts = marker_exts(name, entry.path)) {
          for (const char* ext : *exts) found.insert(ext);
        }
      });
  if (found.empty()) return std::nullopt;
  return std::vector<std::string>(found.begin(), found.end());
}

}  // namespace morvex::config::detect
