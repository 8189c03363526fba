/*
 * Replaces export and attribute macros in C and C++ source with spaces, so that a parser which
 * knows no macro definitions sees plain declarations. The text is first cut into tokens; Scan then
 * answers questions about token positions, and the public function walks the tokens once, gathers
 * the ranges to blank and writes spaces over them in a copy. Between those two ends the code works
 * in token indices, and npos means that a pattern did not match. Searches for a closing bracket
 * look at a limited number of tokens, so an unbalanced one cannot send them through the whole
 * text.
 */
#include "tarnwick/src/cpp_attribute_macros.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace tarnwick::cpp_attribute_macros {

namespace {

enum class Kind { Ident, Punct, Literal };

// Offsets are bytes of the source, the end being one past the last byte. Lines count from 0 and
// serve only for comparing neighbouring tokens; a raw string carries the line it ends on.
struct Token {
  Kind kind;
  std::size_t start;
  std::size_t end;
  std::size_t line;
};

// A byte with the top bit set counts as a letter, so a UTF-8 name stays one token.
bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c & 0x80) != 0; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

// The code tokens of the text: comments, preprocessor lines (with their continuations)
// and the insides of literals never yield an identifier.
std::vector<Token> tokens_of(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  std::size_t line = 0;
  bool line_start = true;  // only white space so far on this line
  // Stops in front of the line feed and leaves it to the main loop, which counts the line and sets
  // line_start again. A backslash before the line break carries the skip on, so the second line of
  // a `#define` is skipped too; a CR LF ending takes a step of three bytes instead of two.
  const auto skip_to_line_end = [&](bool continued) {
    while (i < s.size() && s[i] != '\n') {
      if (continued && s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\n' || s[i + 1] == '\r')) {
        i += s[i + 1] == '\r' && i + 2 < s.size() && s[i + 2] == '\n' ? 3 : 2;
        ++line;
        continue;
      }
      ++i;
    }
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
      line_start = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '#' && line_start) {
      skip_to_line_end(true);
      continue;
    }
    line_start = false;
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      skip_to_line_end(true);
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const std::size_t close = s.find("*/", i + 2);
      const std::size_t stop = close == std::string_view::npos ? s.size() : close + 2;
      // The jump passes line feeds that the main loop would have counted, and the test for a macro
      // alone on its line needs them.
      line += static_cast<std::size_t>(std::count(s.begin() + static_cast<std::ptrdiff_t>(i),
                                                  s.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
      i = stop;
      continue;
    }
    const std::size_t start = i;
    if (ident_start(c)) {
      while (i < s.size() && ident_char(s[i])) ++i;
      // A raw string: R"delim( ... )delim", with an optional encoding prefix.
      const std::string_view word = s.substr(start, i - start);
      // The length limit admits the prefixes in `LR`, `uR`, `UR` and `u8R`; a longer name ending
      // in R stays an identifier.
      if (i < s.size() && s[i] == '"' && !word.empty() && word.back() == 'R' && word.size() <= 3) {
        const std::size_t open = s.find('(', i);
        if (open != std::string_view::npos) {
          // For `R"x(a"b)x"` the closing text is `)x"`, so the quote after `a` does not end the
          // literal.
          const std::string closing = ")" + std::string(s.substr(i + 1, open - i - 1)) + "\"";
          const std::size_t close = s.find(closing, open);
          const std::size_t stop = close == std::string_view::npos ? s.size() : close + closing.size();
          line += static_cast<std::size_t>(std::count(s.begin() + static_cast<std::ptrdiff_t>(i),
                                                      s.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
          i = stop;
          out.push_back({Kind::Literal, start, i, line});
          continue;
        }
      }
      out.push_back({Kind::Ident, start, i, line});
      continue;
    }
    // Digit separators belong to the number: in `1'000` the quote would otherwise open a character
    // literal and hide the code behind it.
    if (c >= '0' && c <= '9') {
      while (i < s.size() && (ident_char(s[i]) || s[i] == '.' || s[i] == '\'')) ++i;
      out.push_back({Kind::Literal, start, i, line});
      continue;
    }
    if (c == '"' || c == '\'') {
      ++i;
      while (i < s.size() && s[i] != c && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
      // A backslash as the last byte makes the step of two run past the end, hence the clamp
      // before the position becomes a token's end.
      i = std::min(i + 1, s.size());
      out.push_back({Kind::Literal, start, i, line});
      continue;
    }
    // "::" and "&&" are one token each; every other punctuator is one character.
    if (i + 1 < s.size() && ((c == ':' && s[i + 1] == ':') || (c == '&' && s[i + 1] == '&'))) i += 2;
    else ++i;
    out.push_back({Kind::Punct, start, i, line});
  }
  return out;
}

// `const` is not in the list: a declaration beginning with it is accepted only through
// function_head, as in `const Foo* get(`.
constexpr std::array<std::string_view, 33> kDeclarationWords = {
    "void",     "bool",      "char",      "char8_t",   "char16_t", "char32_t", "wchar_t", "int",      "long",
    "short",    "unsigned",  "signed",    "float",     "double",   "auto",     "constexpr", "consteval",
    "constinit", "static",   "inline",    "virtual",   "explicit", "template", "class",   "struct",   "union",
    "enum",     "typename",  "friend",    "extern",    "operator", "typedef",  "using"};

// Borrows the text and the token list, so both must outlive it unchanged. is() and ident() take
// any index, npos included, and answer false past the end; text() and underscored() need a valid
// one.
struct Scan {
  std::string_view s;
  const std::vector<Token>& t;

  std::string_view text(std::size_t i) const { return s.substr(t[i].start, t[i].end - t[i].start); }
  bool is(std::size_t i, std::string_view what) const { return i < t.size() && text(i) == what; }
  bool ident(std::size_t i) const { return i < t.size() && t[i].kind == Kind::Ident; }

  // Accepts `LIB_API` and `V2`, but not `T` (too short), `__` (no letter) or `Foo` (lower case).
  bool macro_like(std::size_t i) const {
    if (!ident(i)) return false;
    const std::string_view w = text(i);
    if (w.size() < 2 || (w[0] >= '0' && w[0] <= '9')) return false;
    if (w == "NULL" || w == "TRUE" || w == "FALSE" || w == "EOF") return false;
    bool upper = false;
    for (const char c : w) {
      if (c >= 'A' && c <= 'Z') upper = true;
      else if (!(c == '_' || (c >= '0' && c <= '9'))) return false;
    }
    return upper;
  }
  bool underscored(std::size_t i) const { return text(i).find('_') != std::string_view::npos; }

  // The token after a macro at `i` and its parenthesised argument, if any; npos when the
  // parentheses do not close soon.
  std::size_t after_macro(std::size_t i) const {
    // For `VIS("default") Foo` with the macro at 0, the parentheses are tokens 1 and 3 and the
    // result is 4, the index of `Foo`. The result equals the token count when the macro ends the
    // text.
    if (!is(i + 1, "(")) return i + 1;
    int depth = 0;
    for (std::size_t k = i + 1; k < t.size() && k < i + 64; ++k) {
      if (is(k, ";") || is(k, "{") || is(k, "}")) return std::string_view::npos;
      if (is(k, "(")) ++depth;
      if (is(k, ")") && --depth == 0) return k + 1;
    }
    return std::string_view::npos;
  }

  // Past a balanced template argument list starting at `i` ("<"), or npos.
  std::size_t after_angles(std::size_t i) const {
    // The tokenizer yields `>>` as two tokens, so in `Map<K, Vec<V>>` the depth goes 1, 2, 1, 0
    // and the outer list closes at the last one.
    int depth = 0;
    for (std::size_t k = i; k < t.size() && k < i + 128; ++k) {
      if (is(k, ";") || is(k, "{") || is(k, "}")) return std::string_view::npos;
      if (is(k, "<")) ++depth;
      if (is(k, ">") && --depth == 0) return k + 1;
    }
    return std::string_view::npos;
  }

  // A (possibly qualified) name at `i`; the token after it, or npos.
  std::size_t after_name(std::size_t i) const {
    if (!ident(i)) return std::string_view::npos;
    std::size_t k = i + 1;
    while (is(k, "::") && ident(k + 1)) k += 2;
    return k;
  }

  // At `i`: a return type, pointers and references, and a function name followed by "(".
  bool function_head(std::size_t i) const {
    // Two names are required: `Handler* Open(` passes, while the call `run(x)` fails because "("
    // stands where the second name should begin.
    std::size_t k = i;
    if (is(k, "const")) ++k;
    k = after_name(k);
    if (k == std::string_view::npos) return false;
    if (is(k, "<")) {
      k = after_angles(k);
      if (k == std::string_view::npos) return false;
    }
    while (is(k, "*") || is(k, "&") || is(k, "&&") || is(k, "const")) ++k;
    k = after_name(k);
    return k != std::string_view::npos && is(k, "(");
  }

  // At `i`: a constructor's definition, a name and its parameters followed by an
  // initializer list, a body or `noexcept` ("typed_node(const Arg& arg) : value(arg) {}").
  bool constructor_head(std::size_t i) const {
    if (!ident(i) || !is(i + 1, "(")) return false;
    int depth = 0;
    for (std::size_t k = i + 1; k < t.size() && k < i + 128; ++k) {
      if (is(k, ";") || is(k, "{") || is(k, "}")) return false;
      if (is(k, "(")) ++depth;
      // What follows the matching parenthesis tells a definition from a call: `run(x);` goes on
      // with ";" and is refused.
      if (is(k, ")") && --depth == 0) return is(k + 1, ":") || is(k + 1, "{") || is(k + 1, "noexcept");
    }
    return false;
  }

  bool declaration_follows(std::size_t i) const {
    // A macro run can end the text, and text() below does not check its index.
    if (i >= t.size()) return false;
    if (is(i, "~")) return true;
    const std::string_view w = text(i);
    return std::find(kDeclarationWords.begin(), kDeclarationWords.end(), w) != kDeclarationWords.end() ||
           function_head(i) || constructor_head(i);
  }

  // Whether a declaration may begin at `i`: at the start, after ";", "{", "}", an
  // access specifier's ":" or a template parameter list.
  bool statement_start(std::size_t i) const {
    if (i == 0) return true;
    const std::string_view p = text(i - 1);
    if (p == ";" || p == "{" || p == "}") return true;
    // Only an access specifier's colon counts, so a word after `case X:` or in `a ? b : FOO` does
    // not begin a declaration.
    if (p == ":") return i >= 2 && (is(i - 2, "public") || is(i - 2, "private") || is(i - 2, "protected"));
    if (p != ">") return false;
    int depth = 0;
    // Walks back from ">" to its "<". In `template <typename T> LIB_API void f();` the word before
    // "<" is `template`; in `a < b > FOO` it is `a`, which is refused.
    for (std::size_t k = i; k-- > 0 && k + 128 > i;) {
      if (is(k, ";") || is(k, "{") || is(k, "}")) return false;
      if (is(k, ">")) ++depth;
      if (is(k, "<") && --depth == 0) return k > 0 && is(k - 1, "template");
    }
    return false;
  }
};

}  // namespace

std::string blank_attribute_macros(std::string_view source) {
  const std::vector<Token> tokens = tokens_of(source);
  const Scan scan{source, tokens};
  std::vector<std::pair<std::size_t, std::size_t>> blanks;  // token ranges [from, to)
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!scan.macro_like(i)) continue;
    // Between the keyword and the name of a class definition.
    if (i > 0 && (scan.is(i - 1, "class") || scan.is(i - 1, "struct") || scan.is(i - 1, "union")) &&
        !(i > 1 && scan.is(i - 2, "enum"))) {
      std::size_t j = scan.after_macro(i);
      // A further all-caps word is a macro only if an identifier follows it, so `class LIB_API FOO
      // {` keeps FOO as the class's name.
      for (int more = 0; more < 3 && j != std::string_view::npos && scan.macro_like(j) && scan.ident(j + 1); ++more) {
        j = scan.after_macro(j);
      }
      if (j == std::string_view::npos || !scan.ident(j)) continue;
      std::size_t k = scan.after_name(j);
      if (k != std::string_view::npos && scan.is(k, "<")) k = scan.after_angles(k);
      if (k != std::string_view::npos && scan.is(k, "final")) ++k;
      // Without a base clause or a body this is no definition: in `struct FOO bar;` FOO is the
      // variable's type and has to stay.
      if (k != std::string_view::npos && (scan.is(k, "{") || scan.is(k, ":"))) {
        blanks.emplace_back(i, j);
        i = j - 1;
      }
      continue;
    }
    if (!scan.statement_start(i)) continue;
    // A run of macros at the start of a declaration: the longest prefix of it after
    // which a declaration follows (the last of the run may be the return type).
    std::vector<std::size_t> run{i};
    std::size_t end = scan.after_macro(i);
    while (end != std::string_view::npos && run.size() < 4 && scan.macro_like(end)) {
      run.push_back(end);
      end = scan.after_macro(end);
    }
    if (end == std::string_view::npos) continue;
    std::size_t taken = 0;
    // In `LIB_API HRESULT open(int x);` the run holds both all-caps words. With two taken,
    // `open(int x);` is no declaration; with one taken, `HRESULT open(` is a function head, so
    // only LIB_API is blanked.
    for (std::size_t m = run.size(); m >= 1; --m) {
      const std::size_t next = m == run.size() ? end : run[m];
      if (scan.declaration_follows(next)) {
        taken = m;
        break;
      }
    }
    if (taken > 0) {
      const std::size_t to = taken == run.size() ? end : run[taken];
      blanks.emplace_back(i, to);
      // The loop's increment then lands on the first token kept.
      i = to - 1;
      continue;
    }
    // Alone on its line between declarations.
    const bool alone = end == i + 1 && scan.underscored(i) && (i == 0 || tokens[i - 1].line < tokens[i].line) &&
                       (i + 1 >= tokens.size() || tokens[i + 1].line > tokens[i].line);
    // A case that gets this far is `LIB_OBJECT` on the line above `Foo bar_;`, where neither a
    // keyword nor a "(" marks the declaration.
    if (!alone) continue;
    const bool next_ok = i + 1 >= tokens.size() || scan.ident(i + 1) || scan.is(i + 1, "~") || scan.is(i + 1, "[") ||
                         scan.is(i + 1, "}");
    // In an enumeration whose only enumerator is `ONLY_ONE`, the word stands alone between the
    // braces and is a name, not a macro.
    const bool lone_enumerator = i > 0 && scan.is(i - 1, "{") && scan.is(i + 1, "}");
    if (next_ok && !lone_enumerator) blanks.emplace_back(i, i + 1);
  }
  if (blanks.empty()) return std::string(source);
  std::string out(source);
  for (const auto& [from, to] : blanks) {
    for (std::size_t b = tokens[from].start; b < tokens[to - 1].end; ++b) {
      // One space per byte keeps the length, and so the offsets of the rest, unchanged.
      if (out[b] != '\n') out[b] = ' ';
    }
  }
  return out;
}

}  // namespace tarnwick::cpp_attribute_macros
