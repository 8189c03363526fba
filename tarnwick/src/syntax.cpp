#include "tarnwick/src/syntax.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <optional>

#include "base/src/unicode.hpp"

namespace tarnwick::syntax {

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// Line `n` (1-based) of the text: lines end at line feeds, a carriage return before
// the feed is dropped, and a final line feed does not start another line.
std::optional<std::string_view> nth_line(std::string_view text, std::uint64_t n) {
  if (n == 0) return std::nullopt;
  std::size_t pos = 0;
  for (std::uint64_t i = 1; i < n; ++i) {
    const std::size_t feed = text.find('\n', pos);
    if (feed == std::string_view::npos) return std::nullopt;
    pos = feed + 1;
  }
  if (pos >= text.size()) return std::nullopt;
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The text of the lines before line `n`, or the whole text when line `n` does not
// exist. Line breaks are kept; the rules that read it only look for substrings that
// cannot span a line.
std::string_view text_above(std::string_view text, std::uint64_t n) {
  std::size_t pos = 0;
  for (std::uint64_t i = 1; i < n; ++i) {
    const std::size_t feed = text.find('\n', pos);
    if (feed == std::string_view::npos) return text;
    pos = feed + 1;
  }
  if (pos >= text.size()) return text;
  return text.substr(0, pos);
}

bool all_digits_or_underscores(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '_'; });
}

bool is_ident_start(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || base::unicode::is_alphabetic(c);
}

bool is_ident_char(char32_t c) { return is_ident_start(c) || base::unicode::is_numeric(c); }

// Whether the text after `prefix` begins with an identifier-start character.
bool prefix_then_ident(std::string_view t, std::string_view prefix) {
  if (!starts_with(t, prefix) || t.size() == prefix.size()) return false;
  std::size_t pos = prefix.size();
  return is_ident_start(base::unicode::decode_utf8(t, pos));
}

bool all_ident_chars(std::string_view t) {
  std::size_t pos = 0;
  while (pos < t.size()) {
    if (!is_ident_char(base::unicode::decode_utf8(t, pos))) return false;
  }
  return true;
}

std::size_t count(std::string_view s, char c) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), c)); }

bool is_c_string(std::string_view t) {
  return starts_with(t, "c\"") || starts_with(t, "c'") || starts_with(t, "cr\"") || starts_with(t, "cr#\"");
}

bool is_half_open_range(std::string_view t) {
  if (!ends_with(t, "..")) return false;
  std::string_view start = base::unicode::trim_view(t.substr(0, t.size() - 2));
  for (std::string_view suffix : {"u128", "i128", "usize", "isize", "u64", "i64", "f64", "u32", "i32", "f32", "u16",
                                  "i16", "u8", "i8"}) {
    if (ends_with(start, suffix)) {
      start.remove_suffix(suffix.size());
      break;
    }
  }
  return all_digits_or_underscores(start);
}

bool is_suffixed_number(std::string_view t) {
  for (std::string_view suffix : {"u8", "u16", "u32", "u64", "u128", "usize", "i8", "i16", "i32", "i64", "i128",
                                  "isize", "f32", "f64"}) {
    if (t.size() > suffix.size() && ends_with(t, suffix) && all_digits_or_underscores(t.substr(0, t.size() - suffix.size()))) {
      return true;
    }
  }
  return false;
}

bool unclosed_inner_attribute_above(std::string_view source, std::uint64_t line) {
  const std::string_view above = text_above(source, line);
  const std::size_t at = above.rfind("#![");
  if (at == std::string_view::npos) return false;
  const std::string_view rest = above.substr(at);
  return count(rest, '(') > count(rest, ')');
}

bool is_raw_borrow(std::string_view t, std::optional<std::string_view> line) {
  if (starts_with(t, "raw const") || starts_with(t, "raw mut")) return true;
  return t == "raw" && line && (contains(*line, "&raw const") || contains(*line, "&raw mut"));
}

void append_span(TSNode node, std::string_view source, std::vector<SyntaxErrorSpan>& spans) {
  const uint32_t start = ts_node_start_byte(node);
  const uint32_t end = ts_node_end_byte(node);
  std::string text;
  if (start <= end && end <= source.size()) {
    const std::string_view raw = source.substr(start, end - start);
    if (base::unicode::is_valid_utf8(raw)) text = raw;
  }
  const TSPoint from = ts_node_start_point(node);
  const TSPoint to = ts_node_end_point(node);
  spans.push_back(SyntaxErrorSpan{std::move(text), std::uint64_t{from.row} + 1, std::uint64_t{from.column} + 1,
                                  std::uint64_t{to.row} + 1, std::uint64_t{to.column} + 1, ts_node_is_missing(node)});
}

}  // namespace

void collect_errors(const TSNode& node, std::string_view source, std::vector<SyntaxErrorSpan>& spans) {
  // A tree without errors has nothing to visit.
  if (!ts_node_has_error(node)) return;
  // Pre-order with a cursor, so deeply nested trees cannot exhaust the stack. Subtrees
  // without errors are skipped.
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  std::size_t depth = 0;
  for (;;) {
    const TSNode current = ts_tree_cursor_current_node(&cursor);
    if (ts_node_is_error(current) || ts_node_is_missing(current)) append_span(current, source, spans);
    if (ts_node_has_error(current) && ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
      continue;
    }
    bool done = false;
    for (;;) {
      if (depth == 0) {
        done = true;
        break;
      }
      if (ts_tree_cursor_goto_next_sibling(&cursor)) break;
      ts_tree_cursor_goto_parent(&cursor);
      --depth;
    }
    if (done) break;
  }
  ts_tree_cursor_delete(&cursor);
}

bool is_stacked_parameter_attribute(std::string_view t) {
  return starts_with(t, "#[") && ends_with(t, "]") && count(t, '(') == count(t, ')');
}

bool is_unsafe_extern_block(std::string_view t, std::string_view source, std::uint64_t line) {
  if (starts_with(t, "unsafe extern")) return true;
  const std::optional<std::string_view> error_line = nth_line(source, line);
  if (!error_line) return false;
  if (starts_with(t, "{")) return contains(*error_line, "unsafe extern");
  if (t == "}") return contains(text_above(source, line), "unsafe extern");
  return false;
}

bool is_rust_grammar_limitation(const SyntaxErrorSpan& span, std::string_view source) {
  const std::string_view t = base::unicode::trim_view(span.text);
  const std::optional<std::string_view> line = nth_line(source, span.start_line);
  return is_c_string(t) || is_half_open_range(t) || is_suffixed_number(t) || starts_with(t, "#![") ||
         unclosed_inner_attribute_above(source, span.start_line) || is_raw_borrow(t, line) ||
         is_stacked_parameter_attribute(t) || is_unsafe_extern_block(t, source, span.start_line);
}

bool is_ts_grammar_limitation(const SyntaxErrorSpan& span, std::string_view source, std::string_view path) {
  const std::string_view t = base::unicode::trim_view(span.text);
  const std::optional<std::string_view> line = nth_line(source, span.start_line);

  // Variance annotations on type parameters (in T, out T, in out T).
  if (t == "in" || t == "out" || prefix_then_ident(t, "out ") || prefix_then_ident(t, "in out ") ||
      prefix_then_ident(t, "in ")) {
    return true;
  }
  if (line && !t.empty() && all_ident_chars(t)) {
    const std::string name(t);
    if (contains(*line, "out " + name) || contains(*line, "in " + name) || contains(*line, "in out " + name)) {
      return true;
    }
  }
  if (line && t == "type" && starts_with(base::unicode::trim_start_view(*line), "export")) return true;
  // Character entities in JSX attribute values.
  const std::string_view tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
  if (line && (tail == ".tsx" || tail == ".jsx") && starts_with(t, "&") &&
      (contains(*line, "=\"") || contains(*line, "='"))) {
    return true;
  }
  return false;
}

std::vector<SyntaxErrorSpan> syntax_errors_from_root(const TSNode& root, std::string_view source,
                                                     std::string_view ext, std::string_view path) {
  const bool rust = ext == "rs";
  const bool script = ext == "ts" || ext == "js" || ext == "mjs" || ext == "tsx" || ext == "jsx";
  if (!rust && !script && ext != "py") return {};
  std::vector<SyntaxErrorSpan> spans;
  collect_errors(root, source, spans);
  std::erase_if(spans, [&](const SyntaxErrorSpan& span) {
    if (span.missing) return false;
    if (rust) return is_rust_grammar_limitation(span, source);
    if (script) return is_ts_grammar_limitation(span, source, path);
    return false;
  });
  return spans;
}

}  // namespace tarnwick::syntax
