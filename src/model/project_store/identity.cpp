/*
 * Derives a project's key and id by reducing free text to lowercase ASCII letters, digits and
 * hyphens.
 */
#include "src/model/project_store/identity.hpp"

#include <fmt/format.h>

#include "base/src/unicode.hpp"

namespace olvet::model::project_store::identity {

namespace {

bool is_ascii_alnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The narrowing cast loses nothing only for ASCII, so callers test is_ascii_alnum first.
char ascii_lower(char32_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

}  // namespace

std::string normalize_project_key(std::string_view key) {
  const std::string_view text = base::unicode::trim_view(key);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = base::unicode::decode_utf8(text, pos);
    // One hyphen per code point, not per byte: "Café  Bar!" becomes "caf---bar-", then "caf---bar"
    // once trimmed.
    out.push_back(is_ascii_alnum(c) ? ascii_lower(c) : '-');
  }
  const auto first = out.find_first_not_of('-');
  if (first == std::string::npos) return std::string();
  const auto last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

std::string generate_project_id(std::string_view seed, std::string_view key) {
  std::string time_part;
  for (char ch : seed) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_ascii_alnum(c)) time_part.push_back(ascii_lower(c));
  }
  // Seed "T10:05Z" with key "My App" gives "project-my-app-t1005z"; a key that normalises to
  // nothing leaves two adjacent hyphens.
  return fmt::format("project-{}-{}", normalize_project_key(key), time_part);
}

}  // namespace olvet::model::project_store::identity
