#include "morvex/src/lang_cpp.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "base/src/unicode.hpp"
#include "morvex/src/doc_extractor.hpp"
#include "morvex/src/doc_filter.hpp"
#include "tarnwick/src/language/cpp.hpp"
#include "tarnwick/src/language/patterns.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::lang_cpp {

namespace {

using base::unicode::trim_view;

constexpr std::array<std::string_view, 9> kControlWords = {"if",     "for",    "new",    "while", "catch",
                                                           "switch", "return", "delete", "sizeof"};

bool is_control_word(std::string_view word) {
  return std::find(kControlWords.begin(), kControlWords.end(), word) != kControlWords.end();
}

std::optional<std::string> first_non_control(const std::set<std::string>& names) {
  for (const std::string& name : names) {
    if (!is_control_word(name)) return name;
  }
  return std::nullopt;
}

std::string_view without_leading_stars(std::string_view text) {
  while (text.starts_with('*')) text.remove_prefix(1);
  return trim_view(text);
}

std::optional<std::string> accepted(const std::vector<std::string>& lines) {
  if (lines.empty()) return std::nullopt;
  std::string text = doc_extractor::collapse_doc_lines(lines);
  if (doc_filter::looks_like_item_doc(text)) return std::nullopt;
  return text;
}

// A /** block from its opening line on.
std::optional<std::string> block_doc(const std::vector<std::string_view>& lines, std::size_t first) {
  std::vector<std::string> kept;
  auto add = [&](std::string_view text) {
    if (!text.empty()) kept.emplace_back(text);
  };
  std::string_view rest = trim_view(lines[first]);
  while (rest.starts_with("/**")) rest.remove_prefix(3);
  rest = trim_view(rest);
  if (const std::size_t close = rest.find("*/"); close != std::string_view::npos) {
    add(without_leading_stars(trim_view(rest.substr(0, close))));
    return accepted(kept);
  }
  add(without_leading_stars(rest));
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    const std::string_view line = trim_view(lines[i]);
    if (const std::size_t close = line.find("*/"); close != std::string_view::npos) {
      add(without_leading_stars(trim_view(line.substr(0, close))));
      break;
    }
    add(without_leading_stars(line));
  }
  return accepted(kept);
}

}  // namespace

bool is_cpp_path(std::string_view path) {
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  return ext == "c" || ext == "h" || ext == "cc" || ext == "hh" || ext == "cpp" || ext == "cxx" || ext == "hpp" ||
         ext == "hxx";
}

bool is_header_path(std::string_view path) {
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  return ext == "h" || ext == "hh" || ext == "hpp" || ext == "hxx";
}

std::optional<std::string> extract_doc(std::string_view content) {
  const std::vector<std::string_view> lines = tarnwick::lines::split_lines(content);
  std::vector<std::string> collected;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = trim_view(lines[i]);
    if (collected.empty()) {
      if (line.empty() || line.starts_with("#pragma once") || line.starts_with("#ifndef") ||
          line.starts_with("#define")) {
        continue;
      }
    } else if (line.empty()) {
      break;
    }
    if (line.starts_with("/**")) return block_doc(lines, i);
    if (line.starts_with("///")) {
      collected.emplace_back(trim_view(line.substr(3)));
      continue;
    }
    if (line.starts_with("//")) {
      const std::string_view rest = trim_view(line.substr(2));
      if (rest.empty()) break;
      collected.emplace_back(rest);
      continue;
    }
    break;
  }
  return accepted(collected);
}

std::set<std::string> collect_matches(const base::regex::Regex& pattern, std::string_view content) {
  std::set<std::string> out;
  for (const base::regex::Match& m : base::regex::find_all(pattern, content)) {
    if (m.has(1)) out.emplace(m.text(content, 1));
  }
  return out;
}

std::optional<std::string> primary_symbol(std::string_view content, std::string_view file_path) {
  static const std::optional<base::regex::Regex> type_re = tarnwick::language::patterns::compile(
      R"((?m)^\s*(?:class|struct|enum(?:\s+class)?|namespace)\s+([A-Za-z_]\w*))");
  if (type_re) {
    if (auto name = first_non_control(collect_matches(*type_re, content))) return name;
  }
  // The library's scan of file-scope function names is this one: the first match of
  // the function pattern on each trimmed line at depth 0 that neither begins with
  // "static " or "#" nor holds "::", framework handlers left out, in a source file
  // only on lines that open a body. It finds the first match without trying every
  // start, which costs quadratic time on a long line.
  return first_non_control(tarnwick::language::cpp::collect_function_exports(content, is_header_path(file_path)));
}

}  // namespace morvex::lang_cpp
