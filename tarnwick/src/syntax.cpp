#include "tarnwick/src/syntax.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <optional>

#include "base/src/unicode.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/tree_walk.hpp"

namespace tarnwick::syntax {

namespace {

bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// Lines of a text: they end at line feeds, a carriage return before the feed is
// dropped, and a final line feed does not start another line. Built once per file so
// that each error span costs no rescan of the text.
struct SourceLines {
  std::string_view text;
  std::vector<std::size_t> starts;  // byte offset of each line
  // Parenthesis balance ('(' minus ')') from the text start to each line start, and to
  // each "#![" (only filled for Rust).
  std::vector<std::int64_t> balance_at_line;
  std::vector<std::size_t> inner_attrs;
  std::vector<std::int64_t> balance_at_inner_attr;
  std::int64_t total_balance = 0;
  std::size_t first_unsafe_extern = std::string_view::npos;

  SourceLines(std::string_view source, bool rust) : text(source) {
    for (std::size_t pos = 0; pos < text.size();) {
      starts.push_back(pos);
      const std::size_t feed = text.find('\n', pos);
      if (feed == std::string_view::npos) break;
      pos = feed + 1;
    }
    if (!rust) return;
    first_unsafe_extern = text.find("unsafe extern");
    std::int64_t balance = 0;
    std::size_t next_line = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (next_line < starts.size() && starts[next_line] == i) {
        balance_at_line.push_back(balance);
        ++next_line;
      }
      const char c = text[i];
      if (c == '(') {
        ++balance;
      } else if (c == ')') {
        --balance;
      } else if (c == '#' && text.substr(i, 3) == "#![") {
        inner_attrs.push_back(i);
        balance_at_inner_attr.push_back(balance);
      }
    }
    total_balance = balance;
  }

  bool has_line(std::uint64_t n) const { return n >= 1 && n <= starts.size(); }

  // Line `n` (1-based), when the text has it.
  std::optional<std::string_view> line(std::uint64_t n) const {
    if (!has_line(n)) return std::nullopt;
    const std::size_t begin = starts[n - 1];
    const std::size_t end = n < starts.size() ? starts[n] - 1 : text.find('\n', begin);
    std::string_view l = text.substr(begin, (end == std::string_view::npos ? text.size() : end) - begin);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  }

  // Where the lines above line `n` end: the start of line `n`, or the text's end when
  // there is no such line.
  std::size_t above_end(std::uint64_t n) const { return has_line(n) ? starts[n - 1] : text.size(); }

  // The last inner attribute above line `n` holds more '(' than ')' up to there.
  bool unclosed_inner_attribute_above(std::uint64_t n) const {
    const std::size_t end = above_end(n);
    const auto it = std::lower_bound(inner_attrs.begin(), inner_attrs.end(), end);
    if (it == inner_attrs.begin()) return false;
    const std::size_t k = static_cast<std::size_t>(it - inner_attrs.begin()) - 1;
    const std::int64_t at_end = has_line(n) ? balance_at_line[n - 1] : total_balance;
    return at_end - balance_at_inner_attr[k] > 0;
  }

  bool unsafe_extern_above(std::uint64_t n) const {
    return first_unsafe_extern != std::string_view::npos && first_unsafe_extern < above_end(n);
  }
};

bool all_digits_or_underscores(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '_'; });
}

bool is_ident_start(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || base::unicode::is_alphabetic(c);
}

bool is_ident_char(char32_t c) { return is_ident_start(c) || base::unicode::is_numeric(c); }

// Whether the text after `prefix` begins with an identifier-start character.
bool prefix_then_ident(std::string_view t, std::string_view prefix) {
  if (!t.starts_with(prefix) || t.size() == prefix.size()) return false;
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
  return t.starts_with("c\"") || t.starts_with("c'") || t.starts_with("cr\"") || t.starts_with("cr#\"");
}

bool is_half_open_range(std::string_view t) {
  if (!t.ends_with("..")) return false;
  std::string_view start = base::unicode::trim_view(t.substr(0, t.size() - 2));
  for (std::string_view suffix : {"u128", "i128", "usize", "isize", "u64", "i64", "f64", "u32", "i32", "f32", "u16",
                                  "i16", "u8", "i8"}) {
    if (start.ends_with(suffix)) {
      start.remove_suffix(suffix.size());
      break;
    }
  }
  return all_digits_or_underscores(start);
}

bool is_suffixed_number(std::string_view t) {
  for (std::string_view suffix : {"u8", "u16", "u32", "u64", "u128", "usize", "i8", "i16", "i32", "i64", "i128",
                                  "isize", "f32", "f64"}) {
    if (t.size() > suffix.size() && t.ends_with(suffix) && all_digits_or_underscores(t.substr(0, t.size() - suffix.size()))) {
      return true;
    }
  }
  return false;
}

bool is_raw_borrow(std::string_view t, std::optional<std::string_view> line) {
  if (t.starts_with("raw const") || t.starts_with("raw mut")) return true;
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
  // Subtrees without errors are skipped.
  tree_walk::preorder(node, [&](TSNode current) {
    if (ts_node_is_error(current) || ts_node_is_missing(current)) append_span(current, source, spans);
    return ts_node_has_error(current) ? tree_walk::Step::Descend : tree_walk::Step::Skip;
  });
}

bool is_stacked_parameter_attribute(std::string_view t) {
  return t.starts_with("#[") && t.ends_with("]") && count(t, '(') == count(t, ')');
}

namespace {

bool unsafe_extern_block(std::string_view t, const SourceLines& lines, std::uint64_t n) {
  if (t.starts_with("unsafe extern")) return true;
  const std::optional<std::string_view> error_line = lines.line(n);
  if (!error_line) return false;
  if (t.starts_with("{")) return contains(*error_line, "unsafe extern");
  // tree-sitter-rust 0.24 parses the block itself but not the `safe` qualifier of its items.
  if (t == "}" || t == "safe") return lines.unsafe_extern_above(n);
  return false;
}

bool rust_limitation(const SyntaxErrorSpan& span, const SourceLines& lines) {
  const std::string_view t = base::unicode::trim_view(span.text);
  return is_c_string(t) || is_half_open_range(t) || is_suffixed_number(t) || t.starts_with("#![") ||
         lines.unclosed_inner_attribute_above(span.start_line) || is_raw_borrow(t, lines.line(span.start_line)) ||
         is_stacked_parameter_attribute(t) || unsafe_extern_block(t, lines, span.start_line);
}

bool ts_limitation(const SyntaxErrorSpan& span, const SourceLines& lines, std::string_view path) {
  const std::string_view t = base::unicode::trim_view(span.text);
  const std::optional<std::string_view> line = lines.line(span.start_line);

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
  if (line && t == "type" && base::unicode::trim_start_view(*line).starts_with("export")) return true;
  // Character entities in JSX attribute values.
  if (line && (path.ends_with(".tsx") || path.ends_with(".jsx")) && t.starts_with("&") &&
      (contains(*line, "=\"") || contains(*line, "='"))) {
    return true;
  }
  return false;
}

}  // namespace

bool is_unsafe_extern_block(std::string_view t, std::string_view source, std::uint64_t line) {
  return unsafe_extern_block(t, SourceLines(source, true), line);
}

bool is_rust_grammar_limitation(const SyntaxErrorSpan& span, std::string_view source) {
  return rust_limitation(span, SourceLines(source, true));
}

bool is_ts_grammar_limitation(const SyntaxErrorSpan& span, std::string_view source, std::string_view path) {
  return ts_limitation(span, SourceLines(source, false), path);
}

std::vector<SyntaxErrorSpan> syntax_errors_from_root(const TSNode& root, std::string_view source,
                                                     std::string_view ext, std::string_view path) {
  using L = semantic_language::SemanticLanguage;
  const std::optional<L> language = semantic_language::from_ext(ext);
  const bool rust = language == L::Rust;
  const bool script = language && semantic_language::is_script(*language);
  const bool cpp = language == L::Cpp;
  if (!rust && !script && language != L::Python && !cpp) return {};
  std::vector<SyntaxErrorSpan> spans;
  collect_errors(root, source, spans);
  // C and C++: an error within one line is a macro or a construct the grammar does not
  // know and costs that line at most; one over several lines can hide definitions.
  if (cpp) {
    std::erase_if(spans, [](const SyntaxErrorSpan& span) { return !span.missing && span.start_line == span.end_line; });
  }
  if (spans.empty() || (!rust && !script)) return spans;
  const SourceLines lines(source, rust);
  std::erase_if(spans, [&](const SyntaxErrorSpan& span) {
    if (span.missing) return false;
    return rust ? rust_limitation(span, lines) : ts_limitation(span, lines, path);
  });
  return spans;
}

}  // namespace tarnwick::syntax
