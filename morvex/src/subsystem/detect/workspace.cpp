// Subsystems from the packages of a JavaScript or TypeScript workspace, from the Python
// projects of a repository that holds several, and from the packages of one Python project.

#include <algorithm>
#include <map>
#include <set>

#include "base/src/atomic_file.hpp"
#include <nlohmann/json.hpp>

#include "base/src/json.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/config/morvex_toml.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/lang_python.hpp"
#include "morvex/src/path_utils.hpp"
#include "morvex/src/subsystem/detect.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/taxonomy/yaml.hpp"

namespace morvex::subsystem::detect {

namespace fs = std::filesystem;
namespace yaml = tarnwick::taxonomy::yaml;

namespace {

// The reason for a failed read is dropped; callers only need to know that there is no text.
std::optional<std::string> read_text(const fs::path& path) {
  base::Result<std::string> text = generator::read_source(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string_view last_segment(std::string_view dir) {
  const std::size_t slash = dir.rfind('/');
  return slash == std::string_view::npos ? dir : dir.substr(slash + 1);
}

// "a/b" gives "a" and "a" gives an empty view. Each step is shorter than the last, which is what
// ends the climbing loops in python_package_subsystems.
std::string_view parent_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// One member directory's subsystem: every record below it, when one of them is
// production code; a nested member keeps its own files.
std::optional<index::SubsystemIndex> member_subsystem(std::string_view dir, std::string name, std::string purpose,
                                                      const std::vector<std::string>& all_members,
                                                      const std::vector<index::FileEntry>& files) {
  // The closing slash keeps "packages/app" from claiming the files of "packages/app-utils".
  const std::string prefix = std::string(dir) + "/";
  index::SubsystemIndex out;
  bool production = false;
  for (const index::FileEntry& f : files) {
    if (!f.path.starts_with(prefix)) continue;
    // With members "packages/a" and "packages/a/sub", "packages/a/sub/x.ts" is left to the inner
    // one, while "packages/a/x.ts" stays with the outer one.
    const bool nested = std::any_of(all_members.begin(), all_members.end(), [&](const std::string& other) {
      return other.size() > dir.size() && other.starts_with(prefix) && f.path.starts_with(other + "/");
    });
    if (nested) continue;
    out.files.push_back(f.path);
    if (f.hotspot) out.hotspot_files.push_back(f.path);
    // Reached only for files this member keeps, so production code in a nested member does not
    // qualify the outer one.
    production = production || f.file_kind == tarnwick::file_context::FileContextKind::Production;
  }
  if (!production) return std::nullopt;
  std::sort(out.files.begin(), out.files.end());
  out.name = std::move(name);
  out.purpose = std::move(purpose);
  return out;
}

// The directories of the records with this file name, below the root (never the root).
std::vector<std::string> manifest_dirs(const std::vector<index::FileEntry>& files, std::string_view file_name) {
  std::vector<std::string> out;
  for (const index::FileEntry& f : files) {
    // The whole last segment must match, so "old-package.json" is not taken for "package.json".
    if (last_segment(f.path) != file_name) continue;
    const std::string_view dir = parent_of(f.path);
    if (!dir.empty() && path_utils::names_a_file_inside(dir)) out.emplace_back(dir);
  }
  // Callers get each directory once and in sorted order, and the order of their results rests on
  // this.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The workspace patterns of the root: `packages` in pnpm-workspace.yaml, else
// `workspaces` in package.json (an array, or an object's `packages` array).
std::vector<std::string> js_workspace_patterns(const fs::path& root) {
  std::vector<std::string> out;
  if (const auto text = read_text(root / "pnpm-workspace.yaml")) {
    if (auto doc = yaml::read_document(*text); doc.ok() && !doc->nodes.empty()) {
      const yaml::Node& top = doc->nodes[doc->root];
      // A mapping's children alternate between key and value, hence the step of 2 and the check
      // that i + 1 is in range. Children are indexes into doc->nodes, not nodes themselves. A top
      // node of another kind ends the loop at once.
      for (std::size_t i = 0; top.kind == yaml::Kind::Mapping && i + 1 < top.children.size(); i += 2) {
        const yaml::Node& key = doc->nodes[top.children[i]];
        const yaml::Node& value = doc->nodes[top.children[i + 1]];
        if (key.text != "packages" || value.kind != yaml::Kind::Sequence) continue;
        for (const std::uint32_t entry : value.children) {
          if (doc->nodes[entry].kind == yaml::Kind::Scalar) out.push_back(doc->nodes[entry].text);
        }
      }
    }
    // A pnpm file that yields no pattern does not settle the matter; package.json is tried next.
    if (!out.empty()) return out;
  }
  const auto text = read_text(root / "package.json");
  if (!text) return out;
  auto doc = base::json::parse(*text);
  if (!doc.ok() || !doc->is_object()) return out;
  const auto it = doc->find("workspaces");
  if (it == doc->end()) return out;
  // Points into doc, which stays alive to the end of the function, so the list can be narrowed to
  // its `packages` without copying.
  const base::json::Json* list = &*it;
  if (list->is_object()) {
    const auto packages = list->find("packages");
    if (packages == list->end()) return out;
    list = &*packages;
  }
  if (!list->is_array()) return out;
  for (const auto& v : *list) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

// Empty and "." segments are dropped, so "./packages//a/" and "packages/a" give the same two
// parts. ".." is kept as it stands.
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> out;
  // The loop has no condition: it returns once the part after the last slash has been handled.
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!part.empty() && part != ".") out.emplace_back(part);
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

}  // namespace

// Pattern and directory are split by the same rule, so a leading "./" or a closing slash in a
// pattern makes no difference to the match.
bool workspace_glob_matches(std::string_view pattern, std::string_view dir) {
  return config::morvex_toml::seg_match(segments(pattern), segments(dir));
}

std::vector<index::SubsystemIndex> js_workspace_subsystems(const fs::path& root,
                                                           const std::vector<index::FileEntry>& files) {
  const std::vector<std::string> patterns = js_workspace_patterns(root);
  if (patterns.empty()) return {};
  std::vector<std::string> members;
  for (const std::string& dir : manifest_dirs(files, "package.json")) {
    bool in = false;
    for (const std::string& pattern : patterns) {
      if (pattern.starts_with('!')) {
        if (workspace_glob_matches(std::string_view(pattern).substr(1), dir)) in = false;
      } else if (workspace_glob_matches(pattern, dir)) {
        in = true;
      }
    }
    if (in) members.push_back(dir);
  }
  std::vector<index::SubsystemIndex> out;
  for (const std::string& dir : members) {
    const auto meta = generator::read_package_json_metadata(root / dir);
    // Name and purpose fall back separately, so a package with a name but no description keeps its
    // name and takes the last directory segment as its purpose.
    std::string name = meta && !meta->name.empty() ? meta->name : std::string(last_segment(dir));
    std::string purpose = meta && !meta->description.empty() ? meta->description : std::string(last_segment(dir));
    // The full member list goes along so that files of nested members can be left out.
    if (auto s = member_subsystem(dir, std::move(name), std::move(purpose), members, files)) out.push_back(std::move(*s));
  }
  return out;
}

std::vector<index::SubsystemIndex> python_project_subsystems(const fs::path& root,
                                                             const std::vector<index::FileEntry>& files) {
  // A project is a folder whose pyproject.toml names one in [project], or whose
  // setup.cfg names it in [metadata]; a repository of one is no monorepo.
  struct Project {
    std::string dir;
    std::string name;
    std::string purpose;
  };
  std::map<std::string, Project> projects;
  // The order matters: pyproject.toml is read first and wins in a folder holding both. If it gives
  // no name, nothing is stored and setup.cfg can still name the project.
  for (const std::string_view manifest : {"pyproject.toml", "setup.cfg"}) {
    for (const std::string& dir : manifest_dirs(files, manifest)) {
      if (projects.contains(dir)) continue;
      const auto meta = manifest == "pyproject.toml" ? generator::read_pyproject_metadata(root / dir)
                                                     : generator::read_setup_cfg_metadata(root / dir);
      if (!meta || meta->name.empty()) continue;
      projects[dir] = Project{dir, meta->name, meta->description.empty() ? std::string(last_segment(dir)) : meta->description};
    }
  }
  // Counts named projects before their files are looked at, so the result can still hold fewer
  // than two once those without production code drop out.
  if (projects.size() < 2) return {};
  std::vector<std::string> dirs;
  for (const auto& [dir, p] : projects) dirs.push_back(dir);
  std::vector<index::SubsystemIndex> out;
  // Taken by non-const reference so that name and purpose can be moved out of the map; the keys
  // stay whole.
  for (auto& [dir, p] : projects) {
    if (auto s = member_subsystem(dir, std::move(p.name), std::move(p.purpose), dirs, files)) out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace morvex::subsystem::detect

namespace morvex::subsystem::detect {

std::vector<index::SubsystemIndex> python_package_subsystems(const fs::path& root,
                                                             const std::vector<index::FileEntry>& files) {
  // One Python project at the root whose code stands in two or more packages.
  const bool project = std::any_of(files.begin(), files.end(), [](const index::FileEntry& f) {
    return f.path == "pyproject.toml" || f.path == "setup.cfg" || f.path == "setup.py";
  });
  if (!project) return {};
  std::set<std::string> packages;  // folders holding an __init__.py
  for (const index::FileEntry& f : files) {
    // Only an __init__.py classed as production makes its folder a package here.
    if (last_segment(f.path) == "__init__.py" && f.file_kind == tarnwick::file_context::FileContextKind::Production) {
      const std::string_view dir = parent_of(f.path);
      // An __init__.py at the root has an empty parent and makes no package.
      if (!dir.empty() && path_utils::names_a_file_inside(dir)) packages.emplace(dir);
    }
  }
  // A record belongs to the nearest package holding it.
  const auto package_of = [&](std::string_view path) -> std::optional<std::string> {
    // Climbs from the file's own folder: with only "src/app" a package, "src/app/data/x.json"
    // tries "src/app/data", then returns "src/app".
    for (std::string_view dir = parent_of(path); !dir.empty(); dir = parent_of(dir)) {
      if (packages.contains(std::string(dir))) return std::string(dir);
    }
    return std::nullopt;
  };
  std::map<std::string, index::SubsystemIndex> by_package;
  // Kept apart from by_package, which takes in records of every kind; only packages with a
  // production .py file directly theirs count towards the two and are reported.
  std::set<std::string> with_code;
  for (const index::FileEntry& f : files) {
    const auto package = package_of(f.path);
    if (!package) continue;
    index::SubsystemIndex& s = by_package[*package];
    s.files.push_back(f.path);
    if (f.hotspot) s.hotspot_files.push_back(f.path);
    if (f.file_kind == tarnwick::file_context::FileContextKind::Production && f.path.ends_with(".py")) {
      with_code.insert(*package);
    }
  }
  if (with_code.size() < 2) return {};
  std::vector<index::SubsystemIndex> out;
  for (auto& [dir, s] : by_package) {
    if (!with_code.contains(dir)) continue;
    // Its dotted name from the outermost package holding it ("_pytest.config").
    std::string top = dir;
    while (!parent_of(top).empty() && packages.contains(std::string(parent_of(top)))) top = std::string(parent_of(top));
    const std::string_view base = parent_of(top);
    // For "src/_pytest/config", top is "src/_pytest" and base is "src", so 4 characters are
    // dropped, leaving "_pytest/config", which then becomes "_pytest.config". With an empty base
    // there is no slash to skip, so nothing is dropped.
    std::string name = dir.substr(base.empty() ? 0 : base.size() + 1);
    std::replace(name.begin(), name.end(), '/', '.');
    std::sort(s.files.begin(), s.files.end());
    s.name = name;
    const auto text = read_text(root / (dir + "/__init__.py"));
    const auto doc = text ? lang_python::extract_doc(*text) : std::nullopt;
    // An unreadable __init__.py, a missing doc and an empty doc all fall back to the dotted name.
    s.purpose = doc && !doc->empty() ? *doc : name;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace morvex::subsystem::detect
