/*
 * Works out which mapped files start a program, from their own facts and from the package
 * manifests in the map. mark drives it: it gathers the map's paths, has manifest_entries resolve
 * what the manifests among them name, and tests each source file with defines_main on its cached
 * facts. Script and Cargo entries count only when they resolve to a path in that set, and Python
 * targets are resolved as imports against the same set. Either finding sets the stereotype, but
 * only a defined main moves a file to layer 3, once the walk over the layers has ended.
 */
#include "morvex/src/generator/entry_points.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "base/src/json.hpp"
#include "base/src/toml/toml_value.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/file_classify.hpp"
#include "morvex/src/lang_cpp/includes.hpp"
#include "morvex/src/lang_python.hpp"
#include "morvex/src/path_utils.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::generator::entry_points {

namespace fs = std::filesystem;
namespace toml = base::toml::toml_value;

namespace {

// A failed read becomes none, so the caller passes over that manifest and goes on with the next.
std::optional<std::string> read_text(const fs::path& path) {
  base::Result<std::string> text = read_source(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Lines are trimmed before the comparison, so an indented line counts as well.
bool has_line_starting(std::string_view source, std::string_view lead) {
  for (const std::string_view line : tarnwick::lines::split_lines(source)) {
    if (base::unicode::trim_view(line).starts_with(lead)) return true;
  }
  return false;
}

// An empty `dir` stands for the root. No slash is put in front then, since "/" before the relative
// path would make it absolute.
std::string joined(std::string_view dir, std::string_view relative) {
  return lang_cpp::includes::normalize_rel_path(dir.empty() ? std::string(relative)
                                                            : std::string(dir) + "/" + std::string(relative));
}

// The source a package.json entry names: the file itself, else the TypeScript or
// JavaScript source that a build's output folder stands for.
void add_script_entry(std::string_view dir, std::string_view written, const std::set<std::string>& paths,
                      std::set<std::string>& out) {
  // The path as written wins when it is mapped, so a checked-in script is never swapped for a
  // source with a similar name.
  const std::string exact = joined(dir, written);
  if (paths.contains(exact)) {
    out.insert(exact);
    return;
  }
  // With dir "web" and "dist/cli.js" written, the inner path becomes "src/cli.js", its stem
  // "src/cli", and the first candidate "web/src/cli.ts". Only the first matching output folder is
  // replaced, and a path under none of them keeps its folders.
  std::string inner = lang_cpp::includes::normalize_rel_path(std::string(written));
  for (std::string_view built : {"dist/", "lib/", "build/", "out/"}) {
    if (inner.starts_with(built)) {
      inner = "src/" + inner.substr(built.size());
      break;
    }
  }
  // A last dot that is followed by a slash belongs to a folder name, not to an extension:
  // "src/v1.2/cli" stays whole, while "src/cli.js" loses ".js".
  const std::size_t dot = inner.rfind('.');
  const std::string stem = dot == std::string::npos || inner.find('/', dot) != std::string::npos ? inner : inner.substr(0, dot);
  // The order decides when several sources share the stem: the first mapped one is taken and the
  // rest are not tried.
  for (std::string_view ext : {"ts", "tsx", "mts", "js", "mjs", "cjs"}) {
    const std::string candidate = joined(dir, stem + "." + std::string(ext));
    if (paths.contains(candidate)) {
      out.insert(candidate);
      return;
    }
  }
}

// Where a Python project's modules are found, for its manifest's entries.
struct PythonModules {
  deps::adapter::KnownFiles known;
  std::vector<lang_python::ImportRoot> roots;
};

// "package.module:function" (or without the function) as the file that holds it, as an
// import beside the manifest `manifest` finds it.
void add_python_entry(std::string_view manifest, std::string_view target, const PythonModules& modules,
                      std::set<std::string>& out) {
  // Without a colon, find gives npos and the whole target is the module. The cut at a blank or
  // bracket drops an extras mark: "tool.cli [fast]" leaves "tool.cli".
  std::string module(base::unicode::trim_view(target.substr(0, target.find(':'))));
  if (const std::size_t space = module.find_first_of(" \t["); space != std::string::npos) module.resize(space);
  if (module.empty()) return;
  if (auto file = lang_python::module_path(module, manifest, modules.roots, modules.known)) out.insert(std::move(*file));
}

// Follows nested tables key by key. A missing key or a value that is not a table gives null, which
// scripts_of accepts as an empty table.
const toml::Table* table_at(const toml::Table* table, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    if (table == nullptr) return nullptr;
    const toml::Value* v = table->find(key);
    table = v != nullptr ? v->table() : nullptr;
  }
  return table;
}

void scripts_of(const toml::Table* table, std::string_view manifest, const PythonModules& modules,
                std::set<std::string>& out) {
  if (table == nullptr) return;
  // Values that are not plain strings are passed over; the keys are only command names and play no
  // part.
  for (const toml::Entry& entry : table->entries) {
    if (const std::string* target = entry.value.string()) add_python_entry(manifest, *target, modules, out);
  }
}

}  // namespace

// A `main` inside a scope, such as a method of a class, does not count. Go needs its package line
// too, and Swift is judged by the text alone. Any other extension, headers included, gives false
// whatever the facts hold.
bool defines_main(std::string_view path, std::string_view source, const tarnwick::facts::Facts& facts) {
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  const bool has_main = std::any_of(facts.functions.begin(), facts.functions.end(),
                                    [](const auto& f) { return f.name == "main" && !f.scope; });
  if (ext == "c" || ext == "cc" || ext == "cpp" || ext == "cxx" || ext == "rs") return has_main;
  if (ext == "go") return has_main && has_line_starting(source, "package main");
  if (ext == "swift") return has_line_starting(source, "@main");
  return false;
}

std::set<std::string> manifest_entries(const fs::path& root, const std::set<std::string>& paths) {
  std::set<std::string> out;
  std::optional<PythonModules> python;  // made for the first Python manifest
  // Import roots are worked out at most once per call, and not at all for a map without Python
  // manifests. The optional is filled once and then left alone, so the returned reference stays
  // good for the whole loop.
  const auto python_modules = [&]() -> const PythonModules& {
    if (!python) {
      const std::vector<std::string_view> all(paths.begin(), paths.end());
      python.emplace();
      // `known` has to be filled before the next line, which passes it on to import_roots.
      python->known = deps::adapter::KnownFiles(all);
      python->roots = lang_python::import_roots(root, all, python->known);
    }
    return *python;
  };
  for (const std::string& manifest : paths) {
    if (!path_utils::names_a_file_inside(manifest)) continue;
    const std::size_t slash = manifest.rfind('/');
    // Both views point into the set's own string, which outlives the loop body.
    // "tools/web/package.json" splits into "tools/web" and "package.json"; a manifest at the root
    // has an empty dir.
    const std::string_view dir = slash == std::string::npos ? std::string_view() : std::string_view(manifest).substr(0, slash);
    const std::string_view name = slash == std::string::npos ? std::string_view(manifest)
                                                             : std::string_view(manifest).substr(slash + 1);
    if (name != "package.json" && name != "pyproject.toml" && name != "setup.cfg" && name != "Cargo.toml") continue;
    const auto text = read_text(root / manifest);
    if (!text) continue;
    if (name == "package.json") {
      auto doc = base::json::parse(*text);
      if (!doc.ok() || !doc->is_object()) continue;
      if (const auto main = doc->find("main"); main != doc->end() && main->is_string()) {
        add_script_entry(dir, main->get<std::string>(), paths, out);
      }
      // `bin` is either one path or an object from command name to path; each string value in the
      // object is an entry of its own.
      if (const auto bin = doc->find("bin"); bin != doc->end()) {
        if (bin->is_string()) add_script_entry(dir, bin->get<std::string>(), paths, out);
        if (bin->is_object()) {
          for (const auto& [key, value] : bin->items()) {
            if (value.is_string()) add_script_entry(dir, value.get<std::string>(), paths, out);
          }
        }
      }
    } else if (name == "pyproject.toml" || name == "Cargo.toml") {
      auto doc = toml::parse_document(*text);
      if (!doc) continue;
      if (name == "pyproject.toml") {
        // The three tables are read one after another into the same set, so a target named in two
        // of them appears once.
        scripts_of(table_at(&*doc, {"project", "scripts"}), manifest, python_modules(), out);
        scripts_of(table_at(&*doc, {"project", "gui-scripts"}), manifest, python_modules(), out);
        scripts_of(table_at(&*doc, {"tool", "poetry", "scripts"}), manifest, python_modules(), out);
        continue;
      }
      // Only Cargo.toml gets here, because the pyproject.toml branch continues above. A `bin`
      // table without a string `path` adds nothing.
      const toml::Value* bins = doc->find("bin");
      const toml::Array* list = bins != nullptr ? bins->array() : nullptr;
      for (std::size_t i = 0; list != nullptr && i < list->size(); ++i) {
        const toml::Table* bin = (*list)[i].table();
        const toml::Value* at = bin != nullptr ? bin->find("path") : nullptr;
        if (at != nullptr && at->string() != nullptr) {
          const std::string path = joined(dir, *at->string());
          if (paths.contains(path)) out.insert(path);
        }
      }
    } else {
      // setup.cfg: the `name = module:function` lines of [options.entry_points].
      for (const auto& [key, value] : ini_section(*text, "options.entry_points")) {
        // The colon test drops group headers: `console_scripts =` comes back with an empty value,
        // while `tool = pkg.cli:main` below it holds a target.
        if (value.find(':') != std::string::npos) add_python_entry(manifest, value, python_modules(), out);
      }
    }
  }
  return out;
}

// All paths are gathered before any entry moves, so manifests and the files they name may lie in
// different layers.
void mark(const fs::path& root, types::MorvexFile& map, const FactsCache& cache) {
  std::set<std::string> paths;
  for (const types::Layer& layer : map.layers) {
    for (const types::FileEntry& e : layer.entries) paths.insert(e.path);
  }
  const std::set<std::string> declared = manifest_entries(root, paths);
  std::vector<types::FileEntry> programs;  // engine-layer files holding a program's main
  for (types::Layer& layer : map.layers) {
    for (auto it = layer.entries.begin(); it != layer.entries.end();) {
      types::FileEntry& e = *it;
      const bool source = file_classify::classify(e.path) == file_classify::FileCategory::Source;
      bool program = false;
      if (source && path_utils::names_a_file_inside(e.path)) {
        // A file without cached facts cannot be seen as a program, but a manifest may still
        // declare it an entry.
        const CachedFileFacts* facts = cache.find(root / e.path);
        program = facts != nullptr && defines_main(e.path, facts->source, facts->facts);
      }
      // A stereotype that already starts with "ENTRY" is left as it is. Otherwise it is replaced,
      // and only a closing "INTERFACE" survives, as "ENTRY INTERFACE".
      if (source && (program || declared.contains(e.path)) && !(e.stereotype && e.stereotype->starts_with("ENTRY"))) {
        const bool interface = e.stereotype && e.stereotype->ends_with("INTERFACE");
        e.stereotype = interface ? "ENTRY INTERFACE" : "ENTRY";
      }
      // A program is what the App / Entrypoints layer holds.
      if (program && (layer.number == 1 || layer.number == 2)) {
        // The entry is moved out before erase destroys its slot. erase returns the next position,
        // so the iterator advances only in the other branch. Adding to layer 3 waits until the
        // loops are done, as inserting a layer here would invalidate the iteration.
        programs.push_back(std::move(e));
        it = layer.entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (programs.empty()) return;
  // Taking out programs may have emptied a layer, and such layers are dropped before the insert
  // position is sought.
  std::erase_if(map.layers, [](const types::Layer& l) { return l.entries.empty(); });
  // Relies on the layers standing in ascending number: the first one numbered 3 or more is either
  // layer 3 itself or the place to insert it before.
  auto at = std::find_if(map.layers.begin(), map.layers.end(), [](const types::Layer& l) { return l.number >= 3; });
  if (at == map.layers.end() || at->number != 3) {
    at = map.layers.insert(at, types::Layer{3, std::string(types::kLayerNames[3]), {}});
  }
  for (types::FileEntry& e : programs) at->entries.push_back(std::move(e));
  // The moved entries were appended at the end, so the layer is put back into path order.
  std::stable_sort(at->entries.begin(), at->entries.end(),
                   [](const types::FileEntry& a, const types::FileEntry& b) { return a.path < b.path; });
}

}  // namespace morvex::generator::entry_points
