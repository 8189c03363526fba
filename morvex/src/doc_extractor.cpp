#include "morvex/src/doc_extractor.hpp"

#include <algorithm>

#include "base/src/unicode.hpp"

namespace morvex::doc_extractor {

namespace {

template <class Line>
std::string collapse(const std::vector<Line>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = base::unicode::trim_view(lines[i]);
    if (line.starts_with('#')) {
      line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
      line = base::unicode::trim_view(line);
    }
    if (i > 0) joined += ' ';
    joined += line;
  }
  std::string text = base::unicode::trim(joined);
  if (const std::size_t stop = text.find(". "); stop != std::string::npos) return text.substr(0, stop) + ".";
  if (text.ends_with('.')) return text;
  return text + ".";
}

}  // namespace

std::string collapse_doc_lines(const std::vector<std::string>& lines) { return collapse(lines); }
std::string collapse_doc_lines(const std::vector<std::string_view>& lines) { return collapse(lines); }

}  // namespace morvex::doc_extractor
