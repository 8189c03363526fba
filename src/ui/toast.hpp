#pragma once
// One toast: a short notice that an action succeeded or failed, with the id the
// dashboard state's counter gave it.

#include <cstdint>
#include <string>

namespace olvet::ui::toast {

struct Toast {
  std::string message;
  std::uint64_t id = 0;
  bool is_error = false;

  friend bool operator==(const Toast&, const Toast&) = default;
};

}  // namespace olvet::ui::toast
