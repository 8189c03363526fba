#include "morvex/src/lang_cpp.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "base/src/unicode.hpp"
#include "morvex/src/doc_extractor.hpp"
#include "morvex/src/doc_filter.hpp"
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

long brace_balance(std::string_view line) {
  return static_cast<long>(std::count(line.begin(), line.end(), '{')) -
         static_cast<long>(std::count(line.begin(), line.end(), '}'));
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
  static const std::optional<base::regex::Regex> function_re = tarnwick::language::patterns::compile(
      R"((?:inline\s+|constexpr\s+|extern\s+|virtual\s+|friend\s+|template\s*<[^>]+>\s*)*)"
      R"((?:[A-Za-z_]\w*|[A-Za-z_]\w*::[A-Za-z_]\w*|auto|const|unsigned|signed|short|long|void|bool|char|float|double))"
      R"([^\n;{}=]*?\b([A-Za-z_]\w*)\s*\()");
  if (type_re) {
    if (auto name = first_non_control(collect_matches(*type_re, content))) return name;
  }
  if (!function_re) return std::nullopt;
  const bool header = is_header_path(file_path);
  std::set<std::string> candidates;
  long depth = 0;
  for (const std::string_view raw : tarnwick::lines::split_lines(content)) {
    const std::string_view line = trim_view(raw);
    const auto update = [&] { depth = std::max(0L, depth + brace_balance(line)); };
    if (depth > 0 || line.starts_with("static ") || line.starts_with('#')) {
      update();
      continue;
    }
    const auto m = base::regex::search(*function_re, line);
    if (!m || !m->has(1)) {
      update();
      continue;
    }
    const std::string_view name = m->text(line, 1);
    const bool framework = name.starts_with("On") || name.starts_with("PreCreate") ||
                           name.starts_with("DoDataExchange") || name.starts_with("AssertValid") ||
                           name.starts_with("Dump") || name.starts_with("WindowProc");
    if (line.find("::") == std::string_view::npos && !framework &&
        (header || line.find('{') != std::string_view::npos)) {
      candidates.emplace(name);
    }
    update();
  }
  return first_non_control(candidates);
}

}  // namespace morvex::lang_cpp
