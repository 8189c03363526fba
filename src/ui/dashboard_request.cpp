// The part of the dashboard's launch the command line itself runs: the requested root and
// the start of the dashboard's own program. Kept apart from the rest of src/ui so that
// `olvet` links none of the dashboard and loads none of the libraries only it needs.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "src/main_dispatch/entry.hpp"
#include "src/ui/dashboard.hpp"

namespace olvet::ui {

namespace fs = std::filesystem;
namespace entry = main_dispatch::entry;

RequestedDashboard REQUESTED_DASHBOARD;

bool RequestedDashboard::set(const fs::path& path) {
  int expected = 0;
  if (!state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return false;
  root = path;
  state.store(2, std::memory_order_release);
  return true;
}

std::optional<fs::path> RequestedDashboard::get() const {
  if (state.load(std::memory_order_acquire) != 2) return std::nullopt;
  return root;
}

fs::path dashboard_program() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (ec ? fs::path() : self.parent_path()) / kDashboardProgram;
}

void exec_dashboard(const fs::path& folder) {
  const fs::path program = dashboard_program();
  std::fflush(stdout);
  std::fflush(stderr);
  const std::string program_text = program.string();
  const std::string folder_text = folder.string();
  char* const argv[] = {const_cast<char*>(program_text.c_str()), const_cast<char*>(folder_text.c_str()), nullptr};
  ::execv(program_text.c_str(), argv);
  const int error = errno;
  entry::print_err("olvet: cannot open the dashboard window: cannot start " + program_text + ": " +
                   std::strerror(error) + "; build or install " + std::string(kDashboardProgram) +
                   " beside olvet\n");
  entry::end_process(1);
}

}  // namespace olvet::ui
