#pragma once
// The 64-bit FNV-1a hash, fed in pieces: the record checksums, text fingerprints
// and file fingerprints all take it over bytes that arrive in parts.

#include <cstdint>
#include <string>
#include <string_view>

namespace base::fnv1a {

struct Hasher {
  std::uint64_t state = 0xcbf29ce484222325ULL;  // the offset basis

  // Adds the bytes; feeding "ab" equals feeding "a", then "b".
  void feed(std::string_view bytes);
  std::uint64_t finish() const { return state; }
};

// The hash of the bytes in one piece.
std::uint64_t hash(std::string_view bytes);

// A hash as 16 lower-case hexadecimal digits.
std::string hex(std::uint64_t hash);

}  // namespace base::fnv1a
