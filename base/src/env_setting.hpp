#pragma once
// Numeric settings from the environment.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace base::env_setting {

// An unsigned 64-bit setting from the environment: the whole value an optional '+'
// and decimal digits, without overflow; nothing when unset or anything else.
std::optional<std::uint64_t> unsigned_setting(std::string_view variable);

// A non-zero `unsigned_setting` in milliseconds, else the fallback.
std::chrono::milliseconds milliseconds_setting(std::string_view variable, std::chrono::milliseconds fallback);

}  // namespace base::env_setting
