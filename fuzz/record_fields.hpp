// What the dashboard's fuzz targets share: the input split into record fields, read one
// after another as texts, optional texts, lists and small numbers.

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_input {

// The fields in order, separated by byte 0x1e; a list's items by 0x1f; a missing field is empty.
struct Fields {
  std::vector<std::string_view> all;
  std::size_t next = 0;

  explicit Fields(std::string_view bytes) {
    for (std::size_t at = 0;;) {
      const std::size_t end = bytes.find('\x1e', at);
      all.push_back(bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
      if (end == std::string_view::npos) break;
      at = end + 1;
    }
  }

  std::string text() { return next < all.size() ? std::string(all[next++]) : std::string(); }
  std::optional<std::string> optional() {  // a field starting with 0x01 means absent
    std::string t = text();
    if (!t.empty() && t[0] == '\x01') return std::nullopt;
    return t;
  }
  std::vector<std::string> list() {
    std::vector<std::string> out;
    const std::string t = text();
    if (t.empty()) return out;
    for (std::size_t at = 0;;) {
      const std::size_t end = t.find('\x1f', at);
      out.push_back(t.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return out;
  }
  unsigned small() {
    const std::string t = text();
    return t.empty() ? 0u : static_cast<unsigned char>(t[0]);
  }
};

}  // namespace fuzz_input
