// The packages that the manifests at the root declare as dependencies.

#include <algorithm>
#include <limits>

#include "base/src/json/reader.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/config/load.hpp"

namespace morvex::commands::chapters_cmd {

namespace {

namespace toml_value = base::toml::toml_value;
namespace reader = base::json::reader;

// The lines of a text: cut at line feeds, a carriage return before one dropped, no
// line after a final line feed.
std::vector<std::string_view> manifest_lines(std::string_view text) {
  // The lines are views into `text`, which must outlive them. Blank lines are kept, so an index
  // here plus one is the line number in the manifest: "a\r\n\nb\n" gives "a", "" and "b".
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    // Without a line feed `lf` is npos, and `substr` then takes the whole rest.
    std::string_view line = text.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  }
  return out;
}

// The index of the first line from `from` on that holds `needle`.
std::optional<std::size_t> first_line_holding(const std::vector<std::string_view>& lines, std::string_view needle,
                                              std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(needle) != std::string_view::npos) return i;
  }
  return std::nullopt;
}

// Any parse failure becomes nullopt, and each caller decides what that means: the Cargo scan goes
// on without a table, the pyproject scan returns an empty list.
std::optional<toml_value::Table> parse_toml(std::string_view text, std::string_view file) {
  auto doc = config::load::parse_toml_file(text, file);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

// What package.json's top-level `dependencies` holds: its keys and where the key stands.
struct PackageJsonDependencies {
  // Stays false when the key is absent or its last value is not an object.
  bool is_object = false;
  std::size_t key_offset = 0;
  // In the order written, repeats included; the caller sorts them and drops duplicates.
  std::vector<std::string> names;
};

// Callback for `reader::read`, with `context` pointing at a `PackageJsonDependencies`. It walks
// the top-level members to the end even after a match, since a later `dependencies` would replace
// it. Returning false fails the whole read.
bool read_package_json(void* context, reader::Value& root) {
  auto& out = *static_cast<PackageJsonDependencies*>(context);
  reader::Object top;
  if (!reader::begin_object(root, top)) return false;
  std::string_view key;
  std::size_t key_offset = 0;
  reader::Value value;
  for (;;) {
    const reader::Step step = reader::next_field(top, key, key_offset, value);
    if (step == reader::Step::End) return true;
    if (step == reader::Step::Fail) return false;
    if (key != "dependencies") {
      // Each value is skipped or walked through before the next field is asked for.
      if (!reader::skip(value)) return false;
      continue;
    }
    // A repeated key: the last one counts, as in a parsed object.
    out = {};
    reader::Type type{};
    if (!reader::type(value, type)) return false;
    // The record was already cleared, so a later `"dependencies": 3` also discards the names of an
    // earlier object.
    if (type != reader::Type::Object) {
      if (!reader::skip(value)) return false;
      continue;
    }
    out.is_object = true;
    out.key_offset = key_offset;
    reader::Object deps;
    if (!reader::begin_object(value, deps)) return false;
    std::string_view name;
    std::size_t name_offset = 0;
    reader::Value member;
    for (;;) {
      const reader::Step s = reader::next_field(deps, name, name_offset, member);
      if (s == reader::Step::End) break;
      // Only the key matters; the version value is passed over unread.
      if (s == reader::Step::Fail || !reader::skip(member)) return false;
      out.names.emplace_back(name);
    }
  }
}

bool is_requirement_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

// `line_index` counts from 0 and the stored anchor from 1, with the same start and end line. An
// empty name adds nothing, so the scanners can pass on what they cut without testing it.
void push_external_dependency(ExternalDependencies& list, std::string_view name, std::string_view file,
                              std::uint64_t line_index, std::string_view digest) {
  if (name.empty()) return;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // The comparison comes before the addition, so a huge index stays at the maximum instead of
  // wrapping to 0.
  const auto line = static_cast<std::uint32_t>(line_index >= kMax ? kMax : line_index + 1);
  types::ArchitectureExternalDependency d;
  d.name = std::string(name);
  d.source = {std::string(file), line, line, std::string(digest)};
  d.provenance = "computed";
  list.push_back(std::move(d));
}

// Takes names from the lines, which gives each its line number, and uses the parsed document only
// to leave out dependencies that have a `path`.
ExternalDependencies cargo_toml_dependencies(std::string_view text, std::string_view digest) {
  ExternalDependencies out;
  // A text that does not parse still has its lines scanned; only the path test is lost.
  const std::optional<toml_value::Table> doc = parse_toml(text, "Cargo.toml");
  // Points into `doc`, which must therefore live until the loop ends. Null means that the path
  // test is skipped.
  const toml_value::Table* table = nullptr;
  if (doc) {
    if (const toml_value::Value* deps = doc->find("dependencies")) table = deps->table();
  }
  bool inside = false;
  const std::vector<std::string_view> lines = manifest_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = base::unicode::trim_view(lines[i]);
    if (trimmed.empty()) continue;
    if (trimmed.front() == '[') {
      // Any other header, such as `[dev-dependencies]`, ends the section.
      inside = trimmed == "[dependencies]";
      continue;
    }
    if (!inside || trimmed.front() == '#') continue;
    // The first equals sign ends the key, so `serde = { version = "1" }` gives "serde".
    const std::size_t eq = lines[i].find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = base::unicode::trim_view(lines[i].substr(0, eq));
    while (!name.empty() && name.front() == '"') name.remove_prefix(1);
    while (!name.empty() && name.back() == '"') name.remove_suffix(1);
    if (table != nullptr) {
      // The lookup needs the name without its quotes, which is why they are stripped first. An
      // entry like `util = { path = "../util" }` is dropped here.
      const toml_value::Value* value = table->find(name);
      if (value != nullptr && value->is_table() && value->table()->find("path") != nullptr) continue;
    }
    push_external_dependency(out, name, "Cargo.toml", i, digest);
  }
  return out;
}

// Parses the JSON for the names, then searches the raw text for the line of each.
ExternalDependencies package_json_dependencies(std::string_view text, std::string_view digest) {
  ExternalDependencies out;
  PackageJsonDependencies deps;
  const reader::PaddedText padded(text);
  // Names gathered before a failed read are discarded with it.
  if (!reader::read(padded, "a package manifest", &read_package_json, &deps).ok() || !deps.is_object) return out;
  std::sort(deps.names.begin(), deps.names.end());
  deps.names.erase(std::unique(deps.names.begin(), deps.names.end()), deps.names.end());
  const std::vector<std::string_view> lines = manifest_lines(text);
  // A dependency's line is searched from the `dependencies` key on, so that a script
  // or another section naming the same key earlier does not claim it.
  const auto deps_line = static_cast<std::size_t>(
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(deps.key_offset), '\n'));
  for (const std::string& name : deps.names) {
    // The quotes keep "react" from matching the line of "react-dom".
    const std::string quoted = "\"" + name + "\"";
    std::optional<std::size_t> line = first_line_holding(lines, quoted, deps_line);
    if (!line) line = first_line_holding(lines, quoted);
    push_external_dependency(out, name, "package.json", line.value_or(0), digest);
  }
  return out;
}

// Reads only the `dependencies` array of the `[project]` table; a missing or differently typed
// step on the way gives an empty list.
ExternalDependencies pyproject_dependencies(std::string_view text, std::string_view digest) {
  ExternalDependencies out;
  const std::optional<toml_value::Table> doc = parse_toml(text, "pyproject.toml");
  if (!doc) return out;
  const toml_value::Value* project = doc->find("project");
  if (project == nullptr || !project->is_table()) return out;
  const toml_value::Value* deps = project->table()->find("dependencies");
  if (deps == nullptr || !deps->is_array()) return out;
  const std::vector<std::string_view> lines = manifest_lines(text);
  for (const toml_value::Value& element : *deps->array()) {
    const std::string* requirement = element.string();
    if (requirement == nullptr) continue;
    // The name ends at the first byte outside the allowed set: "requests[socks]>=2" gives
    // "requests". A requirement that starts with such a byte gives an empty name, which is not
    // added.
    const auto end = std::find_if_not(requirement->begin(), requirement->end(), is_requirement_name_byte);
    const std::string_view name(requirement->data(), static_cast<std::size_t>(end - requirement->begin()));
    push_external_dependency(out, name, "pyproject.toml", first_line_holding(lines, *requirement).value_or(0),
                             digest);
  }
  return out;
}

// Handles both forms of the directive: a `require (` block with one module per line, and a single
// `require` line.
ExternalDependencies go_mod_dependencies(std::string_view text, std::string_view digest) {
  ExternalDependencies out;
  bool inside = false;
  const std::vector<std::string_view> lines = manifest_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = base::unicode::trim_view(lines[i]);
    std::string_view taken;
    if (trimmed == "require (") {
      inside = true;
      continue;
    }
    if (inside) {
      if (trimmed == ")") {
        inside = false;
        continue;
      }
      taken = trimmed;
    } else if (trimmed.starts_with("require ")) {
      // 8 is the length of "require " with its space.
      taken = trimmed.substr(8);
    } else {
      continue;
    }
    const std::vector<std::string_view> tokens = base::unicode::split_white_space(taken);
    // A comment line inside a block names no module.
    if (tokens.empty() || tokens.front().starts_with("//")) continue;
    // Only the first token is kept, so the version and a trailing comment are ignored: `a/b v1.0.0
    // // indirect` gives "a/b".
    push_external_dependency(out, tokens.front(), "go.mod", i, digest);
  }
  return out;
}

// Runs each scanner on its manifest at the root. A manifest without content is passed over, and
// the final sort makes the table's order irrelevant to the result.
ExternalDependencies external_dependencies(const std::filesystem::path& root) {
  using Scan = ExternalDependencies (*)(std::string_view, std::string_view);
  static constexpr std::pair<std::string_view, Scan> kManifests[] = {
      {"Cargo.toml", &cargo_toml_dependencies},
      {"package.json", &package_json_dependencies},
      {"pyproject.toml", &pyproject_dependencies},
      {"go.mod", &go_mod_dependencies},
  };
  ExternalDependencies out;
  for (const auto& [file, scan] : kManifests) {
    const std::optional<ManifestContent> content = manifest_content(root, file);
    if (!content) continue;
    for (auto& d : scan(content->text, content->digest)) out.push_back(std::move(d));
  }
  return sorted_external_dependencies(std::move(out));
}

ExternalDependencies sorted_external_dependencies(ExternalDependencies out) {
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.name != b.name) return a.name < b.name;
    if (a.source.file != b.source.file) return a.source.file < b.source.file;
    return a.source.start_line < b.source.start_line;
  });
  // `unique` compares neighbours only and keeps the first, so it depends on the sort above, with
  // the line as its last key.
  out.erase(std::unique(out.begin(), out.end(),
                        [](const auto& kept, const auto& next) {
                          return kept.name == next.name && kept.source.file == next.source.file;
                        }),
            out.end());
  return out;
}

}  // namespace morvex::commands::chapters_cmd
