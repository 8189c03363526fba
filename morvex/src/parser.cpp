/*
 * Turns the text of a map into its document in one forward pass with a single line cursor. The
 * preamble is searched for a title and a purpose, then legend lines are gathered up to the first
 * layer heading, and each numbered layer heading hands the cursor to the entry parser, which
 * leaves it on the next line to look at. The helpers each judge one line and return nothing when
 * it has another form, which is how unknown lines drop out.
 */
#include "morvex/src/parser.hpp"

#include <string>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/parse_entries.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::parser {

namespace {

using base::unicode::trim_start_view;
using base::unicode::trim_view;

std::optional<std::string> title_name(std::string_view line) {
  if (line.empty() || !line.starts_with('#')) return std::nullopt;
  const std::string_view rest = trim_start_view(line.substr(1));
  // The longer marker is tried first because it contains the shorter one: in the reverse order "#
  // foo -- morvex" would give "foo -" instead of "foo".
  for (const std::string_view marker : {std::string_view("-- morvex"), std::string_view("- morvex")}) {
    const std::size_t at = rest.find(marker);
    if (at == std::string_view::npos) continue;
    const std::string_view candidate = trim_view(rest.substr(0, at));
    if (!candidate.empty()) return std::string(candidate);
  }
  // A title without the marker counts too, but a second "#" means a deeper heading, so "## Legend"
  // names no project.
  if (!rest.empty() && !rest.starts_with('#')) return std::string(rest);
  return std::nullopt;
}

std::optional<std::string> purpose_of(std::string_view line) {
  const std::string_view t = trim_view(line);
  for (const std::string_view label : {std::string_view("**Purpose:**"), std::string_view("Purpose:")}) {
    if (!t.starts_with(label)) continue;
    const std::string_view rest = trim_view(t.substr(label.size()));
    // An empty purpose is no match, so a later line can still supply one.
    if (!rest.empty()) return std::string(rest);
  }
  return std::nullopt;
}

// An empty tag passes here; `legend_line` refuses it beforehand through `close == 0`.
bool is_tag(std::string_view tag) {
  for (const char c : tag) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<types::LegendEntry> legend_line(std::string_view line) {
  const std::string_view t = trim_view(line);
  std::string_view tag;
  std::string_view rest;
  if (t.starts_with("`[")) {
    const std::string_view after = t.substr(2);
    const std::size_t close = after.find("]`");
    if (close == std::string_view::npos || close == 0) return std::nullopt;
    tag = after.substr(0, close);
    rest = after.substr(close + 2);
  } else if (t.starts_with('[')) {
    const std::string_view after = t.substr(1);
    const std::size_t close = after.find(']');
    if (close == std::string_view::npos || close == 0) return std::nullopt;
    tag = after.substr(0, close);
    rest = after.substr(close + 1);
  } else {
    return std::nullopt;
  }
  // Bracketed prose such as "[see below]" is dropped here, since a tag may hold no space.
  if (!is_tag(tag)) return std::nullopt;
  return types::LegendEntry{std::string(tag), std::string(trim_view(rest))};
}

// The number and name of a layer heading; none for a line that is no heading.
std::optional<std::pair<std::uint8_t, std::string>> layer_heading(std::string_view line) {
  if (!line.starts_with("## Layer")) return std::nullopt;
  std::string_view rest = trim_start_view(line.substr(8));
  std::size_t digits = 0;
  unsigned value = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    value = value * 10 + static_cast<unsigned>(rest[digits] - '0');
    // Checked after each digit, so the value can neither overflow nor lose bits in the cast to
    // eight bits below: 256 gives no heading.
    if (value > 255) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  rest = trim_start_view(rest.substr(digits));
  std::string name;
  // "## Layer 2 -- Core" gives 2 and "Core"; without a dash after the number the name stays empty.
  if (rest.starts_with("--")) {
    name = std::string(trim_view(rest.substr(2)));
  } else if (rest.starts_with('-')) {
    name = std::string(trim_view(rest.substr(1)));
  }
  return std::pair{static_cast<std::uint8_t>(value), std::move(name)};
}

}  // namespace

std::variant<types::MorvexFile, error::MorvexError> parse(std::string_view text) {
  const std::vector<std::string_view> lines = tarnwick::lines::split_lines(text);
  types::MorvexFile map;
  bool named = false;
  bool purposed = false;
  std::size_t pos = 0;
  for (; pos < lines.size(); ++pos) {
    const std::string_view line = lines[pos];
    if (!named) {
      if (auto name = title_name(line)) {
        map.project_name = std::move(*name);
        named = true;
      }
    }
    if (!purposed) {
      if (auto purpose = purpose_of(line)) {
        map.purpose = std::move(*purpose);
        purposed = true;
      }
    }
    // Leaves the cursor on the heading for the loops below; a title further down is not seen.
    if (line.starts_with("## Legend") || line.starts_with("## Layer")) break;
  }
  if (!named) return error::MorvexError{error::Parse{1, std::string(kMissingTitle)}};

  for (; pos < lines.size() && !lines[pos].starts_with("## Layer"); ++pos) {
    if (auto entry = legend_line(lines[pos])) map.legend.push_back(std::move(*entry));
  }

  while (pos < lines.size()) {
    auto heading = layer_heading(lines[pos]);
    // Stepping past the heading first gives the entry parser its expected start and guarantees
    // progress. After a layer heading without a valid number, lines are skipped up to the next
    // valid one.
    ++pos;
    if (!heading) continue;
    types::Layer layer;
    layer.number = heading->first;
    layer.name = std::move(heading->second);
    layer.entries = parse_entries::parse_layer_entries(lines, pos);
    map.layers.push_back(std::move(layer));
  }
  return map;
}

base::Result<std::string> read_map_file(const std::filesystem::path& path) {
  auto bytes = base::atomic_file::read_regular_file(path);
  if (!bytes) return base::error(bytes.message());
  if (!base::unicode::is_valid_utf8(*bytes)) {
    return base::error(fmt::format("Failed to read {}: stream did not contain valid UTF-8", path.string()));
  }
  return std::move(*bytes);
}

}  // namespace morvex::parser
