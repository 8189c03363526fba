// The readers of the name and description a project declares in its root files.

#include <algorithm>

#include "base/src/unicode.hpp"
#include "morvex/src/generator.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::generator {

namespace {

using base::unicode::trim_start_view;
using base::unicode::trim_view;

// The delimiter of a TOML multi-line string.
constexpr std::string_view kTripleQuote = R"(""")";

// The UTF-8 text of `root`/`name` when it is a regular file that reads.
std::optional<std::string> read_text(const std::filesystem::path& root, std::string_view name) {
  auto text = read_source(root / std::string(name));
  if (!text) return std::nullopt;
  return std::move(*text);
}

// One filled field is enough to count as metadata; the parsers end here so that none means nothing
// was declared.
std::optional<ProjectMetadata> unless_empty(ProjectMetadata m) {
  if (m.name.empty() && m.description.empty()) return std::nullopt;
  return m;
}

// `parse` must return an optional, since a file that does not read gives none just as a parse
// without result does. The return type is spelled out because the two return statements would
// otherwise deduce different types.
template <class Parse>
auto read_and_parse(const std::filesystem::path& root, std::string_view name, Parse parse)
    -> decltype(parse(std::string_view())) {
  const auto text = read_text(root, name);
  if (!text) return std::nullopt;
  return parse(*text);
}

// Whether `text` at `at` holds "project" in any letter case, then "(".
bool project_call_at(std::string_view text, std::size_t at) {
  constexpr std::string_view kWord = "project";
  // The length test comes first and keeps the index in range. The parenthesis must follow the word
  // directly.
  if (at + kWord.size() >= text.size() || text[at + kWord.size()] != '(') return false;
  return base::unicode::ascii_iequals(text.substr(at, kWord.size()), kWord);
}

std::size_t find_project_call(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (project_call_at(line, at)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

// Expects a trimmed line, since the closing quote must be its last character. `name = "demo"`
// leaves `= "demo"` after the key and gives demo. A longer key such as `name-x` fails the test for
// the equals sign.
std::optional<std::string> toml_string_value(std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return std::nullopt;
  std::string_view rest = trim_start_view(line.substr(key.size()));
  if (!rest.starts_with('=')) return std::nullopt;
  const std::string_view value = trim_start_view(rest.substr(1));
  // A lone quote character would otherwise pass as both the opening and the closing one.
  if (value.size() < 2) return std::nullopt;
  const char quote = value.front();
  if ((quote != '"' && quote != '\'') || value.back() != quote) return std::nullopt;
  return std::string(value.substr(1, value.size() - 2));
}

// Works line by line without parsing JSON, and the first line that starts with the key and holds a
// usable string wins, at whatever depth. `"name": "demo",` loses its comma and quotes and gives
// demo.
std::optional<std::string> json_string_field(std::string_view content, std::string_view key) {
  const std::string needle = "\"" + std::string(key) + "\"";
  for (const std::string_view raw : tarnwick::lines::split_lines(content)) {
    const std::string_view line = trim_view(raw);
    if (!line.starts_with(needle)) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = trim_view(line.substr(colon + 1));
    while (value.ends_with(',')) value.remove_suffix(1);
    // Fewer than three characters means an empty string at best; the search then goes on with
    // later lines.
    if (value.size() < 3 || value.front() != '"' || value.back() != '"') continue;
    const std::string_view inner = value.substr(1, value.size() - 2);
    if (inner == "null") continue;
    return std::string(inner);
  }
  return std::nullopt;
}

// Walks the lines with two states: inside the [package] table, and inside a multi-line
// description. `collected` holds views into `text`, joined into an owned string when the closing
// quotes are met.
std::optional<ProjectMetadata> parse_cargo_metadata(std::string_view text) {
  ProjectMetadata out;
  bool in_package = false;
  bool collecting = false;
  std::vector<std::string_view> collected;
  for (const std::string_view raw : tarnwick::lines::split_lines(text)) {
    const std::string_view line = trim_view(raw);
    // Tested before the table headers, so a description line that starts with a bracket does not
    // end the package table.
    if (collecting) {
      if (line.find(kTripleQuote) != std::string_view::npos) {
        collecting = false;
        out.description.clear();
        for (const std::string_view part : collected) {
          // The lines are joined with single blanks: "Maps code" and "and docs" become "Maps code
          // and docs". Blank lines were never collected.
          if (!out.description.empty()) out.description += ' ';
          out.description += part;
        }
      } else if (!line.empty()) {
        collected.push_back(line);
      }
      continue;
    }
    if (line.starts_with('[')) {
      // Only the exact header counts, so a subtable such as [package.metadata] ends the section as
      // well.
      in_package = line == "[package]";
      continue;
    }
    if (!in_package) continue;
    // The triple-quoted form is tried before the plain one below, because toml_string_value would
    // accept `"""x"""` and leave two quotes on each side of x.
    if (auto name = toml_string_value(line, "name")) {
      out.name = std::move(*name);
    } else if (const std::size_t open = line.find(kTripleQuote);
               line.starts_with("description") && open != std::string_view::npos) {
      // Opened and closed on one line, the description is the text between the quotes.
      const std::string_view after = line.substr(open + kTripleQuote.size());
      if (const std::size_t close = after.find(kTripleQuote); close != std::string_view::npos) {
        out.description = std::string(after.substr(0, close));
      } else {
        collecting = true;
        collected.clear();
      }
    } else if (auto description = toml_string_value(line, "description")) {
      out.description = std::move(*description);
    }
  }
  return unless_empty(std::move(out));
}

std::optional<ProjectMetadata> read_cargo_metadata(const std::filesystem::path& root) {
  return read_and_parse(root, "Cargo.toml", parse_cargo_metadata);
}

// Collects the arguments of the first project call into one string, across lines, and then reads
// the name and description from it. `project(demo` followed by `DESCRIPTION "Maps code")` is
// gathered as `demo DESCRIPTION "Maps code") `, which gives demo and Maps code.
std::optional<ProjectMetadata> parse_cmake_metadata(std::string_view text) {
  std::string call;
  bool found = false;
  bool open = false;
  int depth = 0;
  // Adds `part` and one blank to the call, following its parentheses.
  const auto add = [&](std::string_view part) {
    for (const char c : part) {
      if (!open) break;
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        // The parenthesis that brings the depth back to zero closes the call; nested ones only
        // lower the count.
        if (depth == 1) {
          open = false;
        } else {
          --depth;
        }
      }
    }
    call.append(part);
    // The blank keeps the last word of one line apart from the first word of the next.
    call += ' ';
  };
  for (const std::string_view raw : tarnwick::lines::split_lines(text)) {
    // Without a `#`, find gives npos and substr keeps the whole line.
    const std::string_view line = trim_view(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    if (!found) {
      const std::size_t at = find_project_call(line);
      if (at == std::string_view::npos) continue;
      found = true;
      open = true;
      // Starts at one because the call's own opening parenthesis is cut off before add sees the
      // text.
      depth = 1;
      add(line.substr(at + std::string_view("project(").size()));
    } else if (open) {
      add(line);
    }
    if (found && !open) break;
  }
  if (!found) return std::nullopt;

  ProjectMetadata out;
  const std::string_view body = call;
  if (const auto words = base::unicode::split_white_space(body); !words.empty()) {
    // The closing parenthesis is gathered with the call, so `project(demo)` has "demo)" as its
    // first word.
    std::string_view word = words.front();
    while (word.ends_with(')')) word.remove_suffix(1);
    constexpr std::string_view kKeywords[] = {"VERSION", "LANGUAGES", "DESCRIPTION", "HOMEPAGE_URL"};
    // A call that begins with one of these keywords has no name in front, and the name stays
    // empty.
    if (std::find(std::begin(kKeywords), std::end(kKeywords), word) == std::end(kKeywords)) out.name = word;
  }
  constexpr std::string_view kDescription = "DESCRIPTION";
  if (const std::size_t key = body.find(kDescription); key != std::string_view::npos) {
    const std::string_view after = trim_start_view(body.substr(key + kDescription.size()));
    // Only a quoted text directly after the keyword is taken, up to the next quote.
    if (after.starts_with('"')) {
      const std::string_view quoted = after.substr(1);
      out.description = std::string(quoted.substr(0, quoted.find('"')));
    }
  }
  return unless_empty(std::move(out));
}

std::optional<ProjectMetadata> read_cmake_metadata(const std::filesystem::path& root) {
  return read_and_parse(root, "CMakeLists.txt", parse_cmake_metadata);
}

// Reads the [project] table alone and stops at the next header, so a `name` under a tool's table
// cannot replace the project's.
std::optional<ProjectMetadata> parse_pyproject_metadata(std::string_view text) {
  ProjectMetadata out;
  bool in_project = false;
  for (const std::string_view raw : tarnwick::lines::split_lines(text)) {
    const std::string_view line = trim_view(raw);
    if (line.starts_with('[')) {
      if (line == "[project]") {
        in_project = true;
      } else if (in_project) {
        break;
      }
      continue;
    }
    if (!in_project) continue;
    if (auto name = toml_string_value(line, "name")) {
      out.name = std::move(*name);
    } else if (auto description = toml_string_value(line, "description")) {
      out.description = std::move(*description);
    }
  }
  return unless_empty(std::move(out));
}

std::optional<ProjectMetadata> read_pyproject_metadata(const std::filesystem::path& root) {
  return read_and_parse(root, "pyproject.toml", parse_pyproject_metadata);
}

// Gives the section's pairs in file order, repeated keys included. Lines before the first header
// belong to no section.
std::vector<std::pair<std::string, std::string>> ini_section(std::string_view text, std::string_view section) {
  std::vector<std::pair<std::string, std::string>> out;
  bool inside = false;
  for (const std::string_view raw : tarnwick::lines::split_lines(text)) {
    const std::string_view line = trim_view(raw);
    if (line.empty() || line.starts_with('#') || line.starts_with(';')) continue;
    if (line.starts_with('[')) {
      // The two extra characters are the brackets: "options.entry_points" has 20 characters, so
      // its header must have 22. The length test rules out longer names that start alike.
      inside = line.size() == section.size() + 2 && line.substr(1, section.size()) == section && line.back() == ']';
      continue;
    }
    if (!inside) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      // The raw line is asked, since trimming removed the indentation. An indented line without an
      // equals sign continues a value and is returned with an empty key; an unindented one is
      // dropped.
      if (raw.starts_with(' ') || raw.starts_with('\t')) out.emplace_back(std::string(), std::string(line));
      continue;
    }
    out.emplace_back(std::string(trim_view(line.substr(0, eq))), std::string(trim_view(line.substr(eq + 1))));
  }
  return out;
}

std::optional<ProjectMetadata> parse_setup_cfg_metadata(std::string_view text) {
  ProjectMetadata out;
  // The pairs belong to the temporary vector, so their values can be moved out. With a repeated
  // key the last value stays.
  for (auto& [key, value] : ini_section(text, "metadata")) {
    if (key == "name") out.name = std::move(value);
    if (key == "description") out.description = std::move(value);
  }
  return unless_empty(std::move(out));
}

std::optional<ProjectMetadata> read_setup_cfg_metadata(const std::filesystem::path& root) {
  return read_and_parse(root, "setup.cfg", parse_setup_cfg_metadata);
}

std::optional<ProjectMetadata> parse_package_json_metadata(std::string_view text) {
  // A missing field becomes an empty string, so either one alone still gives metadata.
  return unless_empty({json_string_field(text, "name").value_or(""), json_string_field(text, "description").value_or("")});
}

std::optional<ProjectMetadata> read_package_json_metadata(const std::filesystem::path& root) {
  return read_and_parse(root, "package.json", parse_package_json_metadata);
}

// Returns the first line that reads like a sentence. "# Demo" shrinks to "Demo", which is under 20
// bytes, so the search moves on to the text below the title.
std::optional<std::string> parse_readme_description(std::string_view text) {
  for (const std::string_view raw : tarnwick::lines::split_lines(text)) {
    std::string_view line = trim_view(raw);
    if (line.find_first_not_of("-*=") == std::string_view::npos) continue;  // empty, a rule or an underline
    if (line.starts_with('<') || line.starts_with("![")) continue;
    while (line.starts_with('#')) line.remove_prefix(1);
    line = trim_view(line);
    // Tested after the heading marks are gone, so a heading that consists of a link is passed over
    // too.
    if (line.starts_with('[') || line.starts_with("- [") || line.starts_with("* [")) continue;
    if (line.find("badge") != std::string_view::npos || line.find(kBadgeHost) != std::string_view::npos) continue;
    if (line.size() < 20 || line.starts_with('>')) continue;
    return std::string(line);
  }
  return std::nullopt;
}

std::optional<std::string> read_readme_description(const std::filesystem::path& root) {
  for (const std::string_view name : {"README.md", "README.rst", "README.txt", "README"}) {
    // The first README that reads decides, even when no line in it qualifies; the later names are
    // not tried then.
    if (const auto text = read_text(root, name)) return parse_readme_description(*text);
  }
  return std::nullopt;
}

}  // namespace morvex::generator
