#include "morvex/src/stereotype.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>

#include "base/src/text_match.hpp"
#include "base/src/unicode.hpp"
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
  if (!rest.empty() && !rest.starts_with("//")) return false;
  const std::string_view quoted = line.substr(1, close - 1);
  std::size_t pos = 0;
  while (pos < quoted.size()) {
    if (!is_go_import_path_char(base::unicode::decode_utf8(quoted, pos))) return false;
  }
  return true;
}

std::optional<Stereotype> import_stereotype(std::string_view text) {
  for (std::string_view raw : tarnwick::lines::split_lines(text)) {
    const std::string_view line = base::unicode::trim_view(raw);
    if (!is_import_line(line)) continue;
    for (const KeywordGroup& group : kImportGroups) {
      if (contains_any(line, group.keywords)) return group.stereotype;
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
  return line.starts_with("use ") || line.starts_with("import ") || line.starts_with("from ") ||
         contains(line, "require(") || is_go_import_entry(line);
}

bool is_spec_segment_in_path(std::string_view path) {
  if (contains(path, "/spec/") || contains(path, "/specs/")) return true;
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return contains_any(last, {"_spec.", ".spec.", "-spec."}) || (last.size() > 4 && last.starts_with("spec."));
}

Stereotype classify(std::string_view local_path, std::string_view text) {
  const std::string p = base::unicode::to_lower(local_path);
  if (p.ends_with(".toml") || contains_any(p, {"config", "cargo", "settings"})) return Stereotype::Config;
  if (contains(p, "test") || is_spec_segment_in_path(p)) return Stereotype::Test;
  if (p.ends_with("main.rs") || p.ends_with("lib.rs")) return Stereotype::Entry;
  if (contains(p, "error")) return Stereotype::Error;
  if (const auto by_import = import_stereotype(text)) return *by_import;
  if (uses_regex_crate(text)) return Stereotype::Parser;
  if (contains(p, "parse")) return Stereotype::Parser;
  if (contains_any(p, {"format", "render"})) return Stereotype::Formatter;
  if (contains_any(p, {"util", "helper"})) return Stereotype::Utility;
  if (contains_any(p, {"types", "model"})) return Stereotype::Types;
  if (contains_any(p, {"service", "command"})) return Stereotype::Service;
  const std::size_t structs = count_of(text, "pub struct ");
  if (structs >= 3 && count_of(text, "pub fn ") < structs) return Stereotype::Types;
  return Stereotype::Unknown;
}

}  // namespace morvex::stereotype
