/*
 * Reads file entries back out of the text of a map layer. The layer parser walks the lines with a
 * cursor shared with its caller, recognizes a path line in backticked or bare form, and then
 * gathers the lines below it as description, exports and touch text. Text inside code fences is
 * passed over.
 */
#include "morvex/src/parse_entries.hpp"

#include "base/src/unicode.hpp"
#include "morvex/src/path_utils.hpp"

namespace morvex::parse_entries {

namespace {

using base::unicode::trim_view;

// The path between the first backtick and the next one that no backslash escapes, with
// the escapes of the map writer undone.
std::optional<std::string> backtick_path(std::string_view t) {
  if (!t.starts_with('`')) return std::nullopt;
  // A backslash skips two characters, so an escaped backtick does not close the path: in `a\`b`
  // the scan visits 1, 2, 4 and 5, and the text between is a\`b.
  std::size_t close = 1;
  while (close < t.size() && t[close] != '`') close += t[close] == '\\' ? 2 : 1;
  // A trailing backslash can carry the scan one past the end, hence >= and not ==. Empty backticks
  // are no path either.
  if (close >= t.size() || close == 1) return std::nullopt;
  return path_utils::map_path_from_text(t.substr(1, close - 1));
}

std::optional<std::string_view> bare_path(std::string_view t) {
  const std::size_t dot = t.find('.');
  // Cheap rejection of prose: a line whose first dot is its last character, such as "Some
  // sentence.", holds no path.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == t.size()) return std::nullopt;
  const auto words = base::unicode::split_white_space(t);
  if (words.empty()) return std::nullopt;
  const std::string_view word = words.front();
  if (word.find('.') == std::string_view::npos || word.starts_with('.')) return std::nullopt;
  return word;
}

bool ends_body(std::string_view t) {
  return t.empty() || t.starts_with('`') || t.starts_with("## ") || t.starts_with("```");
}

// The text after the first of the labels that begins `t`.
std::optional<std::string_view> after_label(std::string_view t, std::string_view arrow_label, std::string_view label) {
  // A label with nothing after it gives an empty view, which differs from nullopt, the answer for
  // a line without a label.
  if (t.starts_with(arrow_label)) return trim_view(t.substr(arrow_label.size()));
  if (t.starts_with(label)) return trim_view(t.substr(label.size()));
  return std::nullopt;
}

}  // namespace

// Empty pieces are dropped: "a, , b," gives a and b.
std::vector<std::string> parse_exports(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece =
        trim_view(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Starts at pos and leaves it on the heading that ended the layer, or at the end of the lines, so
// the caller can go on from there. The heading itself is not consumed.
std::vector<types::FileEntry> parse_layer_entries(const std::vector<std::string_view>& lines, std::size_t& pos) {
  std::vector<types::FileEntry> entries;
  bool fenced = false;
  while (pos < lines.size()) {
    const std::string_view line = lines[pos];
    const std::string_view t = trim_view(line);
    if (t.starts_with("```")) {
      fenced = !fenced;
      ++pos;
      continue;
    }
    if (fenced) {
      ++pos;
      continue;
    }
    // Tested on the untrimmed line, so an indented heading does not end the layer.
    if (line.starts_with("## Layer") || line.starts_with("# ")) break;
    std::optional<std::string> path = backtick_path(t);
    if (!path) {
      if (const auto bare = bare_path(t)) path = std::string(*bare);
    }
    ++pos;
    if (!path) continue;

    types::FileEntry entry;
    entry.path = std::move(*path);
    std::vector<std::string_view> description;
    for (; pos < lines.size(); ++pos) {
      const std::string_view body = trim_view(lines[pos]);
      // Stops without consuming the line, which the outer loop then examines as a possible path,
      // fence or heading. A bare path does not stop the body, so it needs a blank line before it
      // to start a new entry.
      if (ends_body(body)) break;
      if (auto exports = after_label(body, "→ Exports:", "Exports:")) {
        entry.exports = parse_exports(*exports);
      } else if (auto touch = after_label(body, "→ Touch:", "Touch:")) {
        entry.touch = std::string(*touch);
      } else {
        description.push_back(body);
      }
    }
    for (std::size_t i = 0; i < description.size(); ++i) {
      if (i) entry.description += ' ';
      entry.description += description[i];
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace morvex::parse_entries
