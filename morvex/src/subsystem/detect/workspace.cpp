// Subsystems from the packages of a JavaScript or TypeScript workspace and from the
// Python projects of a repository that holds several.

#include <algorithm>
#include <map>

#include "base/src/atomic_file.hpp"
#include <nlohmann/json.hpp>

#include "base/src/json.hpp"
#include "base/src/toml/toml_value.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/path_utils.hpp"
#include "morvex/src/subsystem/detect.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/taxonomy/yaml.hpp"

namespace morvex::subsystem::detect {

namespace fs = std::filesystem;
namespace toml = base::toml::toml_value;
namespace yaml = tarnwick::taxonomy::yaml;

namespace {

std::optional<std::string> read_text(const fs::path& path) {
  base::Result<std::string> text = base::atomic_file::read_regular_file(path);
  if (!text || !base::unicode::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

std::string_view last_segment(std::string_view dir) {
  const std::size_t slash = dir.rfind('/');
  return slash == std::string_view::npos ? dir : dir.substr(slash + 1);
}

std::string_view parent_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// One member directory's subsystem: every record below it, when one of them is
// production code; a nested member keeps its own files.
std::optional<index::SubsystemIndex> member_subsystem(std::string_view dir, std::string name, std::string purpose,
                                                      const std::vector<std::string>& all_members,
                                                      const std::vector<index::FileEntry>& files) {
  const std::string prefix = std::string(dir) + "/";
  index::SubsystemIndex out;
  bool production = false;
  for (const index::FileEntry& f : files) {
    if (!f.path.starts_with(prefix)) continue;
    const bool nested = std::any_of(all_members.begin(), all_members.end(), [&](const std::string& other) {
      return other.size() > dir.size() && other.starts_with(prefix) && f.path.starts_with(other + "/");
    });
    if (nested) continue;
    out.files.push_back(f.path);
    if (f.hotspot) out.hotspot_files.push_back(f.path);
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
    if (last_segment(f.path) != file_name) continue;
    const std::string_view dir = parent_of(f.path);
    if (!dir.empty() && path_utils::names_a_file_inside(dir)) out.emplace_back(dir);
  }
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
      for (std::size_t i = 0; top.kind == yaml::Kind::Mapping && i + 1 < top.children.size(); i += 2) {
        const yaml::Node& key = doc->nodes[top.children[i]];
        const yaml::Node& value = doc->nodes[top.children[i + 1]];
        if (key.text != "packages" || value.kind != yaml::Kind::Sequence) continue;
        for (const std::uint32_t entry : value.children) {
          if (doc->nodes[entry].kind == yaml::Kind::Scalar) out.push_back(doc->nodes[entry].text);
        }
      }
    }
    if (!out.empty()) return out;
  }
  const auto text = read_text(root / "package.json");
  if (!text) return out;
  auto doc = base::json::parse(*text);
  if (!doc.ok() || !doc->is_object()) return out;
  const auto it = doc->find("workspaces");
  if (it == doc->end()) return out;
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

// One "/"-separated glob segment against a name: "*" any run, "?" one character.
bool segment_matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!part.empty() && part != ".") out.push_back(part);
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

// A workspace glob against a directory: "*" within a segment, "**" across any number.
bool glob_matches(const std::vector<std::string_view>& pattern, std::size_t p, const std::vector<std::string_view>& dir,
                  std::size_t d) {
  if (p == pattern.size()) return d == dir.size();
  if (pattern[p] == "**") {
    for (std::size_t k = d; k <= dir.size(); ++k) {
      if (glob_matches(pattern, p + 1, dir, k)) return true;
    }
    return false;
  }
  return d < dir.size() && segment_matches(pattern[p], dir[d]) && glob_matches(pattern, p + 1, dir, d + 1);
}

}  // namespace

bool workspace_glob_matches(std::string_view pattern, std::string_view dir) {
  return glob_matches(segments(pattern), 0, segments(dir), 0);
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
    std::string name(last_segment(dir));
    std::string purpose = name;
    if (const auto text = read_text(root / dir / "package.json")) {
      if (auto doc = base::json::parse(*text); doc.ok() && doc->is_object()) {
        if (const auto n = doc->find("name"); n != doc->end() && n->is_string() && !n->get<std::string>().empty()) {
          name = n->get<std::string>();
        }
        if (const auto d = doc->find("description"); d != doc->end() && d->is_string() && !d->get<std::string>().empty()) {
          purpose = d->get<std::string>();
        }
      }
    }
    if (auto s = member_subsystem(dir, std::move(name), std::move(purpose), members, files)) out.push_back(std::move(*s));
  }
  return out;
}

std::vector<index::SubsystemIndex> python_project_subsystems(const fs::path& root,
                                                             const std::vector<index::FileEntry>& files) {
  // A project is a folder whose pyproject.toml names one ([project] or [tool.poetry])
  // or whose setup.cfg has [metadata] name; a repository of one is no monorepo.
  struct Project {
    std::string dir;
    std::string name;
    std::string purpose;
  };
  std::map<std::string, Project> projects;
  for (const std::string& dir : manifest_dirs(files, "pyproject.toml")) {
    const auto text = read_text(root / dir / "pyproject.toml");
    if (!text) continue;
    auto doc = toml::parse_document(*text);
    if (!doc) continue;
    const toml::Table* table = nullptr;
    if (const toml::Value* project = doc->find("project")) table = project->table();
    if (table == nullptr) {
      if (const toml::Value* tool = doc->find("tool"); tool != nullptr && tool->table() != nullptr) {
        if (const toml::Value* poetry = tool->table()->find("poetry")) table = poetry->table();
      }
    }
    const toml::Value* name = table != nullptr ? table->find("name") : nullptr;
    if (name == nullptr || name->string() == nullptr || name->string()->empty()) continue;
    const toml::Value* description = table->find("description");
    projects[dir] = Project{dir, *name->string(),
                            description != nullptr && description->string() != nullptr && !description->string()->empty()
                                ? *description->string()
                                : std::string(last_segment(dir))};
  }
  for (const std::string& dir : manifest_dirs(files, "setup.cfg")) {
    if (projects.contains(dir)) continue;
    const auto text = read_text(root / dir / "setup.cfg");
    if (!text) continue;
    std::string section, name, description;
    for (std::string_view line : tarnwick::lines::split_lines(*text)) {
      line = base::unicode::trim_view(line);
      if (line.starts_with('[')) {
        section = std::string(line);
        continue;
      }
      if (section != "[metadata]") continue;
      const std::size_t eq = line.find('=');
      if (eq == std::string_view::npos) continue;
      const std::string_view key = base::unicode::trim_view(line.substr(0, eq));
      const std::string_view value = base::unicode::trim_view(line.substr(eq + 1));
      if (key == "name") name = std::string(value);
      if (key == "description") description = std::string(value);
    }
    if (name.empty()) continue;
    projects[dir] = Project{dir, name, description.empty() ? std::string(last_segment(dir)) : description};
  }
  if (projects.size() < 2) return {};
  std::vector<std::string> dirs;
  for (const auto& [dir, p] : projects) dirs.push_back(dir);
  std::vector<index::SubsystemIndex> out;
  for (auto& [dir, p] : projects) {
    if (auto s = member_subsystem(dir, std::move(p.name), std::move(p.purpose), dirs, files)) out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace morvex::subsystem::detect
