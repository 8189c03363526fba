/*
 * Folds bytes one by one into a 64-bit state and prints such a value as fixed-width hexadecimal.
 */
#include "base/src/fnv1a.hpp"

namespace base::fnv1a {

void Hasher::feed(std::string_view bytes) {
  std::uint64_t h = state;
  for (char c : bytes) {
    // The cast keeps a byte such as 0x80 at 128; sign-extended, it would flip the upper bits of
    // the state too.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  state = h;
}

std::uint64_t hash(std::string_view bytes) {
  Hasher h;
  h.feed(bytes);
  return h.finish();
}

std::string hex(std::uint64_t hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (std::size_t i = 16; i-- > 0;) {
    out[i] = kDigits[hash & 0xf];
    hash >>= 4;
  }
  return out;
}

}  // namespace base::fnv1a
