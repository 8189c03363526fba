#pragma once
// Numeric settings from the environment.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace base::env_setting {

// The whole text an optional '+' and decimal digits, without overflow; nothing for
// anything else (a sign '-', white space, an empty text).
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// An unsigned 64-bit setting from the environment, read by parse_unsigned; nothing
// when unset.
std::optional<std::uint64_t> unsigned_setting(std::string_view variable);

// A non-zero `unsigned_setting` in milliseconds, else the fallback.
std::chrono::milliseconds milliseconds_setting(std::string_view variable, std::chrono::milliseconds fallback);

}  // namespace base::env_setting
