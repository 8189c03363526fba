#include "morvex/src/config/toml_guard.hpp"

#include <fmt/format.h>

#include <vector>

namespace morvex::config::toml_guard {

namespace {

// Skips a string starting at text[i] (a quote), counting its line breaks;
// leaves i on the last character of the string.
void skip_string(std::string_view text, std::size_t& i, std::size_t& line) {
  const char quote = text[i];
  const bool basic = quote == '"';
  const bool multi = text.substr(i, 3) == std::string_view(quote == '"' ? "\"\"\"" : "'''");
  i += multi ? 3 : 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      if (!multi) return;  // unterminated; the parser reports it
    } else if (basic && c == '\\') {
      ++i;
      if (i < text.size() && text[i] == '\n') ++line;
    } else if (c == quote) {
      if (!multi) return;
      if (text.substr(i, 3) == std::string_view(basic ? "\"\"\"" : "'''")) {
        i += 2;
        // Up to two more quotes may end the content itself.
        while (i + 1 < text.size() && text[i + 1] == quote) ++i;
        return;
      }
    }
  }
}

}  // namespace

base::Status check_key_depth(std::string_view text, std::string_view file) {
  struct Open {
    bool table;         // an inline table, else an array
    std::size_t depth;  // key depth at which it opened
  };
  std::vector<Open> open;
  std::size_t line = 1;
  std::size_t header_depth = 0;  // segments of the current [table] header
  std::size_t depth = 0;         // segments of the key being read, header included
  bool in_key = true;
  bool line_start = true;
  bool in_header = false;
  const auto too_deep = [&]() {
    return base::error(fmt::format("{}:{}: keys nested more than {} levels deep; the file is not read", file, line,
                                   kMaxKeyDepth));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      skip_string(text, i, line);
      line_start = false;
      continue;
    }
    if (c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      continue;
    }
    if (c == '\n') {
      ++line;
      if (open.empty()) {
        if (in_header) header_depth = depth;
        in_header = false;
        in_key = true;
        line_start = true;
        depth = header_depth;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (line_start && open.empty() && c == '[') {
      in_header = true;
      depth = 0;
    }
    line_start = false;
    if (in_key) {
      // Dots and "=" each mark one more level; the count is a close upper
      // bound of the real nesting, which is all the check needs.
      if (c == '.' || c == '=') {
        if (++depth > kMaxKeyDepth) return too_deep();
      }
      if (c == '=') in_key = false;
      continue;
    }
    switch (c) {
      case '[': open.push_back({false, depth}); break;
      case '{':
        open.push_back({true, depth});
        in_key = true;
        break;
      case ']':
      case '}':
        if (!open.empty()) {
          depth = open.back().depth;
          open.pop_back();
        }
        break;
      case ',':
        if (!open.empty() && open.back().table) {
          depth = open.back().depth;
          in_key = true;
        }
        break;
      default: break;
    }
  }
  return base::ok();
}

}  // namespace morvex::config::toml_guard
