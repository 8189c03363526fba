/*
 * Makes unsigned keys by flipping all bits of negative floats, else the sign bit: -0 gives
 * 0x7fffffff, +0 0x80000000.
 */
#include "base/src/total_order.hpp"

#include <bit>

namespace base::total_order {

std::uint32_t total_order_key(float f) {
  const auto bits = std::bit_cast<std::uint32_t>(f);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

bool total_order_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

}  // namespace base::total_order
