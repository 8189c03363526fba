#pragma once
// One toast: a short notice that an action succeeded or failed, with the id the
// dashboard state's counter gave it; and the container that draws the current toasts,
// oldest first, each dismissed by a click on it.

#include <cstdint>
#include <string>
#include <vector>

#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::toast {

struct Toast {
  std::string message;
  std::uint64_t id = 0;
  bool is_error = false;

  friend bool operator==(const Toast&, const Toast&) = default;
};

struct ToastContainerProps {
  std::vector<Toast> toasts;
  // Called with the id of the toast clicked.
  Callback<std::uint64_t> on_dismiss;

  friend bool operator==(const ToastContainerProps&, const ToastContainerProps&) = default;
};

// div.toast-container holding one div "toast toast-success" or "toast toast-error" per
// toast, its message as text.
Node ToastContainer(Cx& cx, const ToastContainerProps& props);

}  // namespace olvet::ui::toast
