/*
 * Sorts a source file into one kind of module by a chain of tests in which the first hit wins.
 * classify lowers the path and tries the path rules for configuration, tests, entry points and
 * errors; then come the imports, looked up line by line in a keyword table, then weaker hints in
 * the path, and last a count of public structs and functions. The import scan relies on
 * is_import_line to pass over ordinary code and on names_module_part to reject keywords buried in
 * longer words.
 */
#include "morvex/src/stereotype.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <string>

#include "base/src/text_match.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/lang_python.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::stereotype {

namespace {

struct KeywordGroup {
  std::initializer_list<std::string_view> keywords;
  Stereotype stereotype;
};

// Tested in this order on every import line; the first keyword found decides.
const std::array<KeywordGroup, 5> kImportGroups = {{
    {{"clap", "structopt", "commander", "yargs", "click", "typer", "argparse", "cobra", "ArgumentParser"},
     Stereotype::Cli},
    {{"django.db"}, Stereotype::Persistence},
    {{"axum", "actix", "express", "fastify", "koa", "flask", "fastapi", "django", "gin", "echo", "chi", "Vapor"},
     Stereotype::WebFramework},
    {{"diesel", "sqlx", "prisma", "typeorm", "knex", "sqlalchemy", "gorm", "CoreData"}, Stereotype::Persistence},
    {{"jest", "vitest", "mocha", "pytest", "unittest", "testing", "XCTest"}, Stereotype::Test},
}};

using base::text_match::contains;
using base::text_match::contains_any;

// Non-overlapping occurrences of `needle`.
std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  // The needle must not be empty, or the search would stay at one place for ever.
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

bool is_go_import_path_char(char32_t c) {
  return c == U'-' || c == U'.' || c == U'/' || c == U'_' || base::unicode::is_alphabetic(c) ||
         base::unicode::is_numeric(c);
}

// `"path/to/pkg"`, optionally followed by a line comment: one line of a Go import block.
bool is_go_import_entry(std::string_view line) {
  if (!line.starts_with('"')) return false;
  const std::size_t close = line.find('"', 1);
  if (close == std::string_view::npos || close == 1) return false;
  const std::string_view rest = base::unicode::trim_start_view(line.substr(close + 1));
  // Only a comment may follow the quotes, so a list element such as "fmt" with a comma after it is
  // not taken for an import.
  if (!rest.empty() && !rest.starts_with("//")) return false;
  const std::string_view quoted = line.substr(1, close - 1);
  std::size_t pos = 0;
  while (pos < quoted.size()) {
    if (!is_go_import_path_char(base::unicode::decode_utf8(quoted, pos))) return false;
  }
  return true;
}

// std::isalnum is undefined for most negative values, which a plain char holding a UTF-8 byte can
// have; hence the cast.
bool is_alnum(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0; }
bool is_lower(char ch) { return ch >= 'a' && ch <= 'z'; }
bool is_upper(char ch) { return ch >= 'A' && ch <= 'Z'; }

// Whether `name` stands in the line as a whole part of a module name: set off by
// anything but a letter or digit, or by a change to a capital (ArgumentParserToolInfo),
// so that "import logging" names no "gin" and "import machine" no "chi".
bool names_module_part(std::string_view line, std::string_view name) {
  // Moves on by one after a failed occurrence, since a later one may stand alone: in "import
  // engine, gin" the first "gin" lies inside a word and the second counts.
  for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    const bool starts = at == 0 || !is_alnum(line[at - 1]) || (is_lower(line[at - 1]) && is_upper(name.front()));
    const bool ends = end == line.size() || !is_alnum(line[end]) || (is_lower(name.back()) && is_upper(line[end]));
    if (starts && ends) return true;
  }
  return false;
}

std::optional<Stereotype> import_stereotype(std::string_view text, bool with_cli) {
  for (std::string_view raw : tarnwick::lines::split_lines(text)) {
    const std::string_view line = base::unicode::trim_view(raw);
    if (!is_import_line(line)) continue;
    // Table order matters within a line: "from django.db import models" names both "django.db" and
    // "django", and Persistence is listed first. Between lines, the earlier import that matches
    // wins, whatever its group.
    for (const KeywordGroup& group : kImportGroups) {
      if (!with_cli && group.stereotype == Stereotype::Cli) continue;
      for (const std::string_view keyword : group.keywords) {
        if (names_module_part(line, keyword)) return group.stereotype;
      }
    }
  }
  return std::nullopt;
}

bool uses_regex_crate(std::string_view text) {
  for (std::string_view raw : tarnwick::lines::split_lines(text)) {
    const std::string_view line = base::unicode::trim_view(raw);
    if (line.size() > 8 && line.starts_with("use regex")) return true;
  }
  return false;
}

}  // namespace

bool is_import_line(std::string_view line) {
  // The space after "use", "import" and "from" keeps lines starting with "user" or "important"
  // from passing.
  return line.starts_with("use ") || line.starts_with("import ") || line.starts_with("from ") ||
         contains(line, "require(") || is_go_import_entry(line);
}

bool names_a_test(std::string_view p) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = p.find('/', start);
    // With no slash left this is the file name, where "test" may stand anywhere; folders need a
    // stricter form. "pytest/src/app.py" gets past both folders and gives false, "src/conftest.py"
    // gives true.
    if (slash == std::string_view::npos) return contains(p.substr(start), "test");
    const std::string_view dir = p.substr(start, slash - start);
    if (base::text_match::equals_any(dir, {"test", "tests", "testing", "__tests__", "testdata", "test-utils",
                                           "test_utils"}) ||
        dir.starts_with("test_") || dir.ends_with("_test") || dir.ends_with("_tests") || dir.ends_with("-tests") ||
        dir.ends_with("tests")) {
      return true;
    }
    start = slash + 1;
  }
}

bool is_spec_segment_in_path(std::string_view path) {
  if (contains(path, "/spec/") || contains(path, "/specs/")) return true;
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "spec" needs a separator before it or must open the name, so "myspec.py" does not count.
  return contains_any(last, {"_spec.", ".spec.", "-spec."}) || (last.size() > 4 && last.starts_with("spec."));
}

Stereotype classify(std::string_view local_path, std::string_view text, bool with_cli) {
  const std::string p = base::unicode::to_lower(local_path);
  // A docstring's example or a type-checking import is no import of the running module.
  std::string python_runtime;
  if (p.ends_with(".py")) {
    python_runtime = lang_python::runtime_text(text, true);
    // From here text is a view of python_runtime, which is declared outside this block so that it
    // outlives the later uses.
    text = python_runtime;
  }
  if (p.ends_with(".toml") || contains_any(p, {"config", "cargo", "settings"})) return Stereotype::Config;
  if (names_a_test(p) || is_spec_segment_in_path(p)) return Stereotype::Test;
  if (p.ends_with("main.rs") || p.ends_with("lib.rs")) return Stereotype::Entry;
  if (contains(p, "error")) return Stereotype::Error;
  // Imports outrank the path words below: "src/utils.rs" with "use sqlx::Pool;" is Persistence,
  // not Utility.
  if (const auto by_import = import_stereotype(text, with_cli)) return *by_import;
  if (uses_regex_crate(text)) return Stereotype::Parser;
  if (contains(p, "parse")) return Stereotype::Parser;
  if (contains_any(p, {"format", "render"})) return Stereotype::Formatter;
  if (contains_any(p, {"util", "helper"})) return Stereotype::Utility;
  if (contains_any(p, {"types", "model"})) return Stereotype::Types;
  if (contains_any(p, {"service", "command"})) return Stereotype::Service;
  const std::size_t structs = count_of(text, "pub struct ");
  // Three public structs with two public functions give Types; three with three give Unknown.
  if (structs >= 3 && count_of(text, "pub fn ") < structs) return Stereotype::Types;
  return Stereotype::Unknown;
}

}  // namespace morvex::stereotype
