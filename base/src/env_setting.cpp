/*
 * Reads unsigned numbers out of text and environment variables, and gives the caller's fallback
 * for a setting that is unset, malformed or zero.
 */
#include "base/src/env_setting.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

namespace base::env_setting {

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // from_chars takes no plus sign, so one is dropped here: "+5" reads as 5, while "++5" leaves
  // "+5" and fails the digit test below.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end pointer refuses "12ms",
  // and ec refuses a number above 2^64 - 1.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> unsigned_setting(std::string_view variable) {
  const char* raw = std::getenv(std::string(variable).c_str());
  if (raw == nullptr) return std::nullopt;
  return parse_unsigned(raw);
}

std::chrono::milliseconds milliseconds_setting(std::string_view variable, std::chrono::milliseconds fallback) {
  const auto ms = unsigned_setting(variable);
  if (!ms || *ms == 0) return fallback;
  // Beyond the clock's range the limit is as good as none.
  const auto most = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(*ms, most)));
}

}  // namespace base::env_setting
