#pragma once
// The IEEE 754 totalOrder relation on 32-bit floats, so that ranked lists holding NaN or
// signed zeros still sort reproducibly.

#include <cstdint>

namespace base::total_order {

// A key whose unsigned order is the float's total order
// (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN).
std::uint32_t total_order_key(float f);

// Whether `a` comes strictly before `b` in the total order.
bool total_order_less(float a, float b);

}  // namespace base::total_order
