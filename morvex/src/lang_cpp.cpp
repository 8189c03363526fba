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
  // Comment blocks are read in turn from the top: a copyright or licence notice is
  // passed over, and the first other block describes the file (or nothing, when it reads
  // like an item's documentation). A "//" run is cut into paragraphs at its empty lines.
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = trim_view(lines[i]);
    if (line.empty() || line.starts_with("#pragma once") || line.starts_with("#ifndef") ||
        line.starts_with("#define")) {
      ++i;
      continue;
    }
    if (line.starts_with("/*")) {
      const bool doc_block = line.starts_with("/**");
      const std::size_t first = i;
      std::size_t last = i;
      while (last < lines.size() && lines[last].find("*/") == std::string_view::npos) ++last;
      // The block's paragraphs, split at its empty lines: a licence paragraph is passed
      // over, the first other one describes the file.
      std::vector<std::vector<std::string>> paragraphs(1);
      for (std::size_t k = i; k <= last && k < lines.size(); ++k) {
        std::string_view text = trim_view(lines[k]);
        if (k == i) {
          while (text.starts_with("/*")) text = text.substr(2);
          while (text.starts_with('*') || text.starts_with('!')) text.remove_prefix(1);
        }
        if (const std::size_t close = text.find("*/"); close != std::string_view::npos) text = text.substr(0, close);
        text = without_leading_stars(text);
        if (text.empty()) {
          if (!paragraphs.back().empty()) paragraphs.emplace_back();
          continue;
        }
        paragraphs.back().emplace_back(text);
      }
      i = last + 1;
      const auto own = std::find_if(paragraphs.begin(), paragraphs.end(), [](const std::vector<std::string>& p) {
        std::string whole;
        for (const std::string& line : p) whole += line + "\n";
        return !p.empty() && !doc_filter::is_licence_notice(whole);
      });
      if (own == paragraphs.end()) continue;
      // A documentation block is read whole; another block by its paragraph.
      if (doc_block && own == paragraphs.begin()) return block_doc(lines, first);
      return accepted(*own);
    }
    if (!line.starts_with("//")) break;
    std::vector<std::string> paragraph;
    std::string whole;
    std::size_t k = i;
    for (; k < lines.size(); ++k) {
      const std::string_view l = trim_view(lines[k]);
      if (!l.starts_with("//")) break;
      const std::string_view rest = trim_view(l.substr(l.starts_with("///") ? 3 : 2));
      // A "///" line keeps an empty line; a plain empty "//" line ends the paragraph.
      if (rest.empty() && !l.starts_with("///")) break;
      paragraph.emplace_back(rest);
      whole += std::string(rest) + "\n";
    }
    // A documentation block right after the lines decides alone.
    if (k < lines.size() && trim_view(lines[k]).starts_with("/**")) {
      i = k;
      continue;
    }
    if (!doc_filter::is_licence_notice(whole)) return accepted(paragraph);
    // The notice's paragraph is passed over; so is an empty line ending it.
    i = k < lines.size() && trim_view(lines[k]) == "//" ? k + 1 : k;
  }
  return std::nullopt;
}

std::set<std::string> collect_matches(const base::regex::Regex& pattern, std::string_view content) {
  std::set<std::string> out;
  for (const base::regex::Match& m : base::regex::find_all(pattern, content)) {
    if (m.has(1)) out.emplace(m.text(content, 1));
  }
  return out;
}

std::optional<std::string> primary_symbol(std::string_view content, std::string_view file_path) {
  // A definition's name, past export macros (`class FMT_API file`) and an owner
  // (`struct Block::Iter`); forward declarations name nothing the file is about.
  static const std::optional<base::regex::Regex> type_re = tarnwick::language::patterns::compile(
      R"((?m)^\s*(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:[A-Z][A-Z0-9_]*(?:\s*\([^()\n]*\))?\s+)*)"
      R"((?:[A-Za-z_]\w*::)*([A-Za-z_]\w*)(?=\s*(?:final\b|\{|:(?!:)|<|$)))");
  static const std::optional<base::regex::Regex> namespace_re =
      tarnwick::language::patterns::compile(R"((?m)^\s*namespace\s+([A-Za-z_]\w*))");
  if (type_re) {
    const std::set<std::string> types = collect_matches(*type_re, content);
    // The type named like the file, letter case and "_" or "-" aside, is what it is about.
    const auto folded = [](std::string_view text) {
      std::string out;
      for (const char c : text) {
        if (c != '_' && c != '-') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      }
      return out;
    };
    const std::string stem = folded(tarnwick::semantic_language::stem_of(file_path));
    for (const std::string& name : types) {
      if (!stem.empty() && folded(name) == stem && !is_control_word(name)) return name;
    }
    if (auto name = first_non_control(types)) return name;
  }
  if (namespace_re) {
    if (auto name = first_non_control(collect_matches(*namespace_re, content))) return name;
  }
  // The library's scan of file-scope function names is this one: the first match of
  // the function pattern on each trimmed line at depth 0 that neither begins with
  // "static " or "#" nor holds "::", framework handlers left out, in a source file
  // only on lines that open a body. It finds the first match without trying every
  // start, which costs quadratic time on a long line.
  return first_non_control(tarnwick::language::cpp::collect_function_exports(content, is_header_path(file_path)));
}

}  // namespace morvex::lang_cpp
