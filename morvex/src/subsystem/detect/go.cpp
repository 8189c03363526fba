// Subsystems from the package directories of a Go module with several packages, or of a
// repository of several Go modules.

#include <algorithm>
#include <map>
#include <system_error>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/lang_go.hpp"
#include "morvex/src/path_utils.hpp"
#include "morvex/src/subsystem/detect.hpp"
#include "morvex/src/walk.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::subsystem::detect {

namespace fs = std::filesystem;

namespace {

// "cmd/tool/main.go" gives "cmd/tool" and "main.go" gives an empty view, which stands for the root
// directory. The view borrows from the path passed in.
std::string_view dir_part(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

bool is_skipped_dir_name(const std::string& name) {
  return name == ".git" || name == "target" || name == "vendor" || name == "node_modules";
}

}  // namespace

// The root module is recorded as an empty string, and others by their directory: "api/go.mod"
// loses the 7 characters of "/go.mod" and gives "api". The order is that of the records, and
// duplicates are left for the caller to remove.
std::vector<std::string> go_module_dirs_from_files(const std::vector<index::FileEntry>& files) {
  std::vector<std::string> out;
  for (const index::FileEntry& f : files) {
    if (f.path == "go.mod") {
      out.emplace_back();
    } else if (f.path.ends_with("/go.mod")) {
      out.push_back(f.path.substr(0, f.path.size() - 7));
    }
  }
  return out;
}

// Appends to the list and leaves what is already there, so the modules on disk join those taken
// from the records.
void discover_go_module_dirs_inner(const fs::path& root, const fs::path& dir, std::vector<std::string>& list) {
  walk::walk_tree(
      dir,
      [&](const walk::WalkEntry& entry) {
        const std::string name = entry.path.filename().string();
        if (name == "go.mod") {
          // A module's manifest (a file or not) is recorded, never walked into.
          const fs::path rel = entry.path.parent_path().lexically_relative(root);
          // The root comes out as "." from lexically_relative and is stored as an empty string,
          // the same form go_module_dirs_from_files uses. Without that, the root module would
          // survive the caller's removal of duplicates under two spellings.
          const std::string text = rel == "." ? std::string() : normalize_path(rel.string());
          list.push_back(text);
          return true;
        }
        return !entry.is_directory || is_skipped_dir_name(name);
      },
      [](const walk::WalkEntry&) {});
}

namespace {

// The package clause of the root directory's first production file ("cobra").
std::optional<std::string> root_package_name(const fs::path& root, const std::vector<const index::FileEntry*>& group) {
  for (const index::FileEntry* f : group) {
    // Test files are passed over because Go lets them declare an external package, such as
    // "cobra_test".
    if (f->path.ends_with("_test.go") || !path_utils::names_a_file_inside(f->path)) continue;
    base::Result<std::string> text = base::atomic_file::read_regular_file(root / f->path);
    if (!text || !base::unicode::is_valid_utf8(*text)) continue;
    for (std::string_view line : tarnwick::lines::split_lines(*text)) {
      line = base::unicode::trim_view(line);
      if (!line.starts_with("package ")) continue;
      const std::string_view name = base::unicode::trim_view(line.substr(8));
      // Cuts off what follows the name, so "cobra // import" gives "cobra". With nothing to cut,
      // end is npos and substr keeps the whole name.
      const std::size_t end = name.find_first_of(" \t/");
      if (!name.empty() && name != "main") return std::string(name.substr(0, end));
      // Leaves only this file; the next one in the group is still tried.
      break;
    }
  }
  return std::nullopt;
}

}  // namespace

// Returns the first package doc found, with production files tried before tests. Files that are
// unreadable or not valid UTF-8 are passed over, and nullopt means no file had a doc.
std::optional<std::string> go_package_purpose(const fs::path& root, const std::vector<const index::FileEntry*>& group) {
  std::vector<std::string_view> paths;
  for (const index::FileEntry* f : group) paths.push_back(f->path);
  std::stable_sort(paths.begin(), paths.end(), [](std::string_view a, std::string_view b) {
    const bool ta = a.ends_with("_test.go");
    const bool tb = b.ends_with("_test.go");
    // When just one of the two is a test, the other goes first, so "z.go" comes before
    // "a_test.go"; otherwise the paths decide.
    return ta != tb ? tb : a < b;
  });
  for (const std::string_view path : paths) {
    if (!path_utils::names_a_file_inside(path)) continue;
    base::Result<std::string> text = base::atomic_file::read_regular_file(root / std::string(path));
    if (!text || !base::unicode::is_valid_utf8(*text)) continue;
    if (std::optional<std::string> doc = lang_go::extract_doc(*text)) return doc;
  }
  return std::nullopt;
}

std::optional<index::SubsystemIndex> go_subsystem_for_package(const fs::path& root, std::string_view dir,
                                                              const std::vector<const index::FileEntry*>& group) {
  if (group.empty()) return std::nullopt;
  index::SubsystemIndex out;
  for (const index::FileEntry* f : group) {
    out.files.push_back(f->path);
    if (f->hotspot) out.hotspot_files.push_back(f->path);
  }
  std::sort(out.files.begin(), out.files.end());
  const std::size_t slash = dir.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? dir : dir.substr(slash + 1);
  // Only the root directory has an empty last segment, so only there are the files read for a
  // name, with "root" as the last resort. The name must be set before the purpose, which falls
  // back to it.
  out.name = last.empty() ? root_package_name(root, group).value_or("root") : std::string(last);
  out.purpose = go_package_purpose(root, group).value_or(out.name);
  return out;
}

std::vector<index::SubsystemIndex> go_package_subsystems(const fs::path& root,
                                                         const std::vector<index::FileEntry>& files) {
  std::error_code ec;
  // A go.work on disk or among the records settles the question, and the module search below is
  // then skipped. An error from the disk check counts as absent.
  bool applies = fs::exists(root / "go.work", ec) || std::any_of(files.begin(), files.end(),
                                    [](const index::FileEntry& f) { return f.path == "go.work"; });
  // The keys are views into the paths in `files` and the groups hold pointers to its records, so
  // both depend on that vector staying unchanged. The map's order also puts the subsystems in
  // directory order.
  std::map<std::string_view, std::vector<const index::FileEntry*>> groups;
  for (const index::FileEntry& f : files) {
    if (f.path.ends_with(".go")) groups[dir_part(f.path)].push_back(&f);
  }
  const auto production = [](const std::vector<const index::FileEntry*>& group) {
    return std::any_of(group.begin(), group.end(), [](const index::FileEntry* f) {
      return f->file_kind == tarnwick::file_context::FileContextKind::Production;
    });
  };
  if (!applies) {
    std::vector<std::string> modules = go_module_dirs_from_files(files);
    discover_go_module_dirs_inner(root, root, modules);
    // The records and the disk walk often report the same module, so duplicates must go before
    // modules are counted.
    std::sort(modules.begin(), modules.end());
    modules.erase(std::unique(modules.begin(), modules.end()), modules.end());
    // The root doesn't count here: {"", "api"} gives 1 and fails, {"api", "web"} gives 2 and
    // passes.
    applies = std::count_if(modules.begin(), modules.end(), [](const std::string& m) { return !m.empty(); }) >= 2;
    // A module at the root is its packages too, once it has two of production code.
    const bool at_root = std::find(modules.begin(), modules.end(), std::string()) != modules.end();
    applies = applies || (at_root && std::count_if(groups.begin(), groups.end(), [&](const auto& g) {
                                               return production(g.second);
                                             }) >= 2);
  }
  if (!applies) return {};
  std::vector<index::SubsystemIndex> out;
  for (const auto& [dir, group] : groups) {
    // A directory of nothing but tests or other non-production files gets no subsystem, even in a
    // repository that qualifies.
    if (!production(group)) continue;
    if (std::optional<index::SubsystemIndex> s = go_subsystem_for_package(root, dir, group)) out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace morvex::subsystem::detect
