/*
 * Turns raw source lines into import edges without knowing the language. Each trimmed line goes
 * through three rules in turn, each giving at most one candidate path, and a candidate counts only
 * if it equals a known file's path. Nothing is resolved against the scanned file's directory.
 */
#include "morvex/src/deps/fallback.hpp"

#include <optional>
#include <string>

#include "base/src/unicode.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::deps::fallback {

namespace {

using types::DepKind;

// #include "x": the quoted text.
std::optional<std::string> include_target(std::string_view line) {
  if (!line.starts_with("#include")) return std::nullopt;
  const std::string_view rest = base::unicode::trim_view(line.substr(8));
  // A lone quote is both front and back, so the size check keeps it out. Text after the closing
  // quote, such as a trailing comment, makes the line yield nothing.
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return std::nullopt;
  return std::string(rest.substr(1, rest.size() - 2));
}

// from a.b import x / import a.b: the first word after the keyword as a .py path.
std::optional<std::string> python_target(std::string_view line) {
  std::string_view rest;
  if (line.starts_with("from ")) {
    rest = line.substr(5);
  } else if (line.starts_with("import ")) {
    rest = line.substr(7);
  } else {
    return std::nullopt;
  }
  rest = base::unicode::trim_start_view(rest);
  std::size_t end = 0;
  while (end < rest.size()) {
    std::size_t next = end;
    if (base::unicode::is_white_space(base::unicode::decode_utf8(rest, next))) break;
    end = next;
  }
  if (end == 0) return std::nullopt;
  std::string word(rest.substr(0, end));
  // "from a.b import x" gives "a.b" here, then "a/b.py".
  for (char& ch : word) {
    if (ch == '.') ch = '/';
  }
  return word + ".py";
}

// require("x") or, without one, require('x'): the quoted text.
std::optional<std::string> require_target(std::string_view line) {
  char quote = '"';
  std::size_t at = line.find("require(\"");
  if (at == std::string_view::npos) {
    quote = '\'';
    at = line.find("require('");
  }
  if (at == std::string_view::npos) return std::nullopt;
  // Both spellings of the opening are nine characters long.
  const std::size_t start = at + 9;
  const std::size_t end = line.find(quote, start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(start, end - start));
}

}  // namespace

adapter::Imports extract_imports(std::string_view content, const adapter::KnownFiles& known) {
  adapter::Imports out;
  for (const std::string_view raw : tarnwick::lines::split_lines(content)) {
    const std::string_view line = base::unicode::trim_view(raw);
    for (auto rule : {include_target, python_target, require_target}) {
      std::optional<std::string> target = rule(line);
      // An unknown target does not end the search: for `import x = require("lib/y")`, "x.py" may
      // be unknown and "lib/y" still gets its turn.
      if (target && known.contains(*target)) {
        out.emplace_back(std::move(*target), DepKind::Import);
        break;
      }
    }
  }
  return out;
}

}  // namespace morvex::deps::fallback
