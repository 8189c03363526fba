#include "base/src/toml/toml_guard.hpp"

#include <algorithm>
#include <vector>

namespace base::toml::toml_guard {

namespace {

// Skips the string whose opening quote is at text[i], counting its line breaks;
// leaves i just past it. A one-line string ends at a line break too: the
// parser stops there with an error, so nothing after it is ever built.
void skip_string(std::string_view text, std::size_t& i, std::size_t& line) {
  const char quote = text[i];
  const bool basic = quote == '"';
  const std::string_view triple = basic ? "\"\"\"" : "'''";
  const bool multi = text.substr(i, 3) == triple;
  i += multi ? 3 : 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      if (!multi) return;  // the caller counts this line break
      ++line;
      ++i;
    } else if (basic && c == '\\') {
      ++i;
      if (i < text.size()) {
        if (text[i] == '\n') {
          if (!multi) return;
          ++line;
        }
        ++i;
      }
    } else if (c == quote) {
      if (!multi) {
        ++i;
        return;
      }
      if (text.substr(i, 3) == triple) {
        i += 3;
        // Up to two more quotes still belong to the content.
        for (int extra = 0; extra < 2 && i < text.size() && text[i] == quote; ++extra) ++i;
        return;
      }
      ++i;
    } else {
      ++i;
    }
  }
}

enum class Mode {
  Key,     // reading a key, or waiting for one
  Header,  // inside a [table] or [[array of tables]] header
  Value,   // after "=", or inside an array
  Rest,    // after a header, up to the line break
};

struct Open {
  bool table;         // an inline table, else an array
  std::size_t depth;  // the depth of the container itself
};

}  // namespace

std::optional<std::size_t> first_too_deep(std::string_view text, std::size_t max_depth) {
  std::vector<Open> open;
  Mode mode = Mode::Key;
  std::size_t line = 1;
  bool line_start = true;
  std::size_t dots = 0;           // dots of the key or header being read
  std::size_t table_depth = 0;    // depth of the table the last header names
  std::size_t value_depth = 0;    // depth a value starting here would take
  bool header_array = false;      // the header is [[...]]
  std::size_t array_headers = 0;  // [[...]] headers so far

  // A header's segments may each pass through an array of tables named by an
  // earlier [[...]] header, and an array of tables adds its own level.
  const auto header_depth = [&]() {
    const std::size_t segments = dots + 1;
    return segments + std::min(segments - 1, array_headers) + (header_array ? 1 : 0);
  };
  const auto key_base = [&]() { return open.empty() ? table_depth : open.back().depth; };
  const auto end_header = [&]() {
    table_depth = header_depth();
    if (header_array) ++array_headers;
  };
  // After a closing bracket or brace: what comes next is a separator, or the
  // next element of an enclosing array.
  const auto close = [&]() {
    if (!open.empty()) open.pop_back();
    mode = Mode::Value;
    if (!open.empty() && !open.back().table) value_depth = open.back().depth + 1;
  };

  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
      if (open.empty()) {
        if (mode == Mode::Header) end_header();  // unterminated; the parser stops here
        mode = Mode::Key;
        dots = 0;
        line_start = true;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    const bool at_line_start = line_start;
    line_start = false;
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      if (mode == Mode::Value && value_depth > max_depth) return line;
      skip_string(text, i, line);
      continue;
    }
    std::size_t depth = 0;  // a new level reached at this character, if any
    switch (mode) {
      case Mode::Key:
        if (c == '[' && at_line_start && open.empty()) {
          mode = Mode::Header;
          dots = 0;
          header_array = i + 1 < text.size() && text[i + 1] == '[';
          if (header_array) ++i;
          depth = header_depth();
        } else if (c == '.') {
          ++dots;
          depth = key_base() + dots + 1;
        } else if (c == '=') {
          depth = value_depth = key_base() + dots + 1;
          mode = Mode::Value;
        } else if (c == '}') {
          close();
        }
        break;
      case Mode::Header:
        if (c == '.') {
          ++dots;
          depth = header_depth();
        } else if (c == ']') {
          end_header();
          mode = Mode::Rest;
        }
        break;
      case Mode::Value:
        if (c == '[' || c == '{') {
          depth = value_depth;
          open.push_back({c == '{', value_depth});
          if (c == '{') {
            mode = Mode::Key;
            dots = 0;
          } else {
            ++value_depth;
          }
        } else if (c == ',') {
          if (!open.empty() && open.back().table) {
            mode = Mode::Key;
            dots = 0;
          } else if (!open.empty()) {
            value_depth = open.back().depth + 1;
          }
        } else if (c == ']' || c == '}') {
          close();
        } else {
          depth = value_depth;  // a scalar
        }
        break;
      case Mode::Rest:
        break;
    }
    if (depth > max_depth) return line;
    ++i;
  }
  return std::nullopt;
}

}  // namespace base::toml::toml_guard
