/*
 * Finds the comment that describes a source file and reduces it to one sentence.
 * extract_doc_comment_for_file() picks a reader by extension; the Rust reader gathers inner doc
 * lines and falls back to the first "///" block, which must also pass doc_filter. Swift tries that
 * block before the JavaScript reader. The readers here strip the markers and leave joining and
 * cutting to collapse().
 */
#include "morvex/src/doc_extractor.hpp"

#include <algorithm>
#include <initializer_list>

#include "base/src/unicode.hpp"
#include "morvex/src/doc_filter.hpp"
#include "morvex/src/lang_cpp.hpp"
#include "morvex/src/lang_go.hpp"
#include "morvex/src/lang_js.hpp"
#include "morvex/src/lang_python.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::doc_extractor {

namespace {

// Joining with spaces makes a full stop at a line's end count as ". " too: "Reads maps." and
// "Writes them." give "Reads maps.". A dot without a space, as in "1.2", does not cut. "Maps, e.g.
// trees" becomes "Maps, e.g.", which doc_filter recognises as truncated.
template <class Line>
std::string collapse(const std::vector<Line>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = base::unicode::trim_view(lines[i]);
    if (line.starts_with('#')) {
      // For a line of nothing but "#" the search gives npos, which min turns into the whole
      // length.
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

namespace {

std::string_view trimmed(std::string_view line) { return base::unicode::trim_view(line); }

}  // namespace

std::optional<std::string> extract_first_item_doc(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::string_view raw : tarnwick::lines::split_lines(text)) {
    const std::string_view line = trimmed(raw);
    if (!line.starts_with("///")) {
      // Other lines are passed over before the first block and end it afterwards; a later block is
      // not tried, even when the filter rejects this one.
      if (!lines.empty()) break;
      continue;
    }
    if (line.starts_with("////")) continue;  // a ruler
    const std::string_view doc = trimmed(line.substr(3));
    // These end the text only once there is some: a first line "# Title" followed by "body text"
    // is kept and collapses to "Title body text.".
    if (!lines.empty() && (doc.empty() || doc.starts_with('#') || doc.starts_with("```"))) break;
    if (doc.empty()) continue;
    lines.push_back(doc);
  }
  if (lines.empty()) return std::nullopt;
  std::string sentence = collapse_doc_lines(lines);
  if (doc_filter::looks_like_item_doc(sentence)) return std::nullopt;
  return sentence;
}

std::optional<std::string> extract_doc_comment(std::string_view text) {
  std::vector<std::string_view> inner;
  // Inside an inner doc block ("/*!" to "*/"), whose lines are doc lines like "//!".
  bool in_block = false;
  for (std::string_view raw : tarnwick::lines::split_lines(text)) {
    std::string_view line = trimmed(raw);
    if (!in_block) {
      if (line.starts_with("/*!")) {
        in_block = true;
        line = trimmed(line.substr(3));
      } else if (line.empty()) {
        continue;
      } else if (line.starts_with("//!")) {
        inner.push_back(trimmed(line.substr(3)));
        continue;
      } else if (line.starts_with("//")) {
        continue;
      } else {
        break;
      }
    }
    const std::size_t close = line.find("*/");
    std::string_view body = close == std::string_view::npos ? line : trimmed(line.substr(0, close));
    // A leading "*" of a decorated block line is no part of the text.
    if (body.starts_with('*')) body = trimmed(body.substr(1));
    if (!body.empty()) inner.push_back(body);
    if (close != std::string_view::npos) in_block = false;
  }
  if (!inner.empty()) return collapse_doc_lines(inner);
  return extract_first_item_doc(text);
}

std::optional<std::string> extract_doc_comment_for_file(std::string_view path, std::string_view text) {
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  auto is = [&](std::initializer_list<std::string_view> exts) {
    return std::find(exts.begin(), exts.end(), ext) != exts.end();
  };
  if (ext == "rs") return extract_doc_comment(text);
  if (is({"ts", "js", "tsx", "jsx", "mjs"})) return lang_js::extract_doc(text);
  if (ext == "py") return lang_python::extract_doc(text);
  if (ext == "go") return lang_go::extract_doc(text);
  if (is({"c", "h", "cc", "hh", "cpp", "cxx", "hpp", "hxx"})) return lang_cpp::extract_doc(text);
  if (ext == "swift") {
    if (auto doc = extract_first_item_doc(text)) return doc;
    return lang_js::extract_doc(text);
  }
  return std::nullopt;
}

}  // namespace morvex::doc_extractor
