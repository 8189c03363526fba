/*
 * Shortens source text in one pass over its lines, replacing bodies with a counted marker.
 * generate_skeleton chooses the method by extension: Rust and JavaScript share a brace-counting
 * loop and differ only in the test for a line that opens a body, while Python goes by indentation.
 * Both loops alternate between copying lines outside a body and counting lines inside one.
 */
#include "morvex/src/skeleton.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::skeleton {

namespace {

long brace_balance(std::string_view line) {
  return static_cast<long>(std::count(line.begin(), line.end(), '{')) -
         static_cast<long>(std::count(line.begin(), line.end(), '}'));
}

void copy(std::string& out, std::string_view line) {
  out.append(line);
  out.push_back('\n');
}

// Rust, JavaScript and TypeScript: bodies found by counting braces.
template <class StartDepth>
std::string fold_braces(std::string_view text, StartDepth start_depth) {
  std::string out;
  bool inside = false;
  long depth = 0;
  std::size_t omitted = 0;
  for (std::string_view line : tarnwick::lines::split_lines(text)) {
    if (!inside) {
      copy(out, line);
      if (const long d = start_depth(base::unicode::trim_view(line), line); d > 0) {
        inside = true;
        depth = d;
        omitted = 0;
      }
      continue;
    }
    // The line that brings depth below 1 is copied, not counted: "fn a() {", one statement and "}"
    // give the opening line, a marker for 1 line and the brace. A "} else {" leaves depth
    // unchanged and stays inside.
    depth += brace_balance(line);
    if (depth < 1) {
      if (omitted > 0) out += fmt::format("    // ... [{} lines omitted]\n", omitted);
      copy(out, line);
      inside = false;
    } else {
      ++omitted;
    }
  }
  return out;
}

std::string fold_rust(std::string_view text) {
  return fold_braces(text, [](std::string_view t, std::string_view) -> long {
    // A one-line "fn f() { 1 }" does not end in '{' and is kept whole. An impl line is no start
    // either, which lets its methods fold one by one.
    return (t.starts_with("fn ") || t.find(" fn ") != std::string_view::npos) && t.ends_with('{') ? 1 : 0;
  });
}

std::string fold_js(std::string_view text) {
  return fold_braces(text, [](std::string_view t, std::string_view line) -> long {
    if (t.starts_with("import ") || t.starts_with("export type") || t.starts_with("export interface")) return 0;
    const bool start = t.starts_with("function ") || t.starts_with("class ") ||
                       t.find("=> {") != std::string_view::npos || t.ends_with('{');
    // A line may match without leaving a brace open: "function f(" gives 0, and the body starts at
    // the later ") {".
    return start ? std::max(brace_balance(line), 0L) : 0;
  });
}

std::size_t indentation(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

std::string fold_python(std::string_view text) {
  std::string out;
  bool inside = false;
  std::size_t body_indent = 0;
  std::size_t omitted = 0;
  auto marker = [&] {
    if (omitted > 0) out += fmt::format("{}# ... [{} lines omitted]\n", std::string(body_indent + 4, ' '), omitted);
  };
  for (std::string_view line : tarnwick::lines::split_lines(text)) {
    const std::string_view t = base::unicode::trim_view(line);
    if (inside) {
      // Blank lines have no useful indentation, so they neither end the body nor enter the count.
      if (t.empty()) continue;
      if (indentation(line) > body_indent) {
        ++omitted;
        continue;
      }
      // The line that ends a body goes on to the copy below, so a def that follows directly opens
      // its own body.
      marker();
      inside = false;
    }
    copy(out, line);
    if ((t.starts_with("def ") || t.starts_with("class ")) && t.ends_with(':')) {
      inside = true;
      body_indent = indentation(line);
      omitted = 0;
    }
  }
  // A body that runs to the end of the text meets no shallower line that would write its marker.
  if (inside) marker();
  return out;
}

}  // namespace

std::string generate_skeleton(std::string_view text, std::string_view extension) {
  if (extension == "rs") return fold_rust(text);
  if (extension == "js" || extension == "ts") return fold_js(text);
  if (extension == "py") return fold_python(text);
  return std::string(text);
}

}  // namespace morvex::skeleton
