#pragma once
// Bytes from the operating system's random source, for tokens and run identities.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/src/result.hpp"

namespace base::random {

// Fills the bytes from getrandom(2), or /dev/urandom where that call does not exist.
// The error is the system's text.
Status fill(std::span<std::uint8_t> out);

// `count` random bytes as 2 × count lower-case hexadecimal digits.
Result<std::string> hex(std::size_t count);

}  // namespace base::random
