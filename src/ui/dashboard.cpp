#include "src/ui/dashboard.hpp"

#include "src/main_dispatch/entry.hpp"

namespace olvet::ui {

RequestedDashboard REQUESTED_DASHBOARD;

bool RequestedDashboard::set(const std::filesystem::path& path) {
  int expected = 0;
  if (!state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return false;
  root = path;
  state.store(2, std::memory_order_release);
  return true;
}

std::optional<std::filesystem::path> RequestedDashboard::get() const {
  if (state.load(std::memory_order_acquire) != 2) return std::nullopt;
  return root;
}

void launch_dashboard(const std::filesystem::path&) {
  main_dispatch::entry::print_err(kDashboardUnavailable);
  main_dispatch::entry::end_process(2);
}

}  // namespace olvet::ui
