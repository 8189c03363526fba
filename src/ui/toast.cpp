/*
 * Draws the given toasts in their order as clickable boxes in one container, each keyed by its id,
 * which a click hands to the dismiss callback.
 */
#include "src/ui/toast.hpp"

namespace olvet::ui::toast {

Node ToastContainer(Cx&, const ToastContainerProps& props) {
  Node box = h("div").cls("toast-container");
  for (const Toast& t : props.toasts) {
    box.child(h("div")
                  .cls("toast")
                  .cls(t.is_error ? "toast-error" : "toast-success")
                  .key(std::to_string(t.id))
                  .text_child(t.message)
                  .on("click", [dismiss = props.on_dismiss, id = t.id](const Event&) { dismiss(id); }));
  }
  return box;
}

}  // namespace olvet::ui::toast
