// The dashboard program: `olvet dash` and `olvet` without a command replace themselves with
// it for the folder they were run in.

#include <csignal>
#include <string_view>

#include "src/main_dispatch/entry.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/host/host.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  namespace entry = olvet::main_dispatch::entry;
  if (argc != 2) {
    entry::print_err("olvet-dashboard: started by `olvet dash` with the folder to open; run `olvet dash`\n");
    entry::end_process(2);
  }
  olvet::ui::launch_dashboard(argv[1], olvet::ui::host::desktop_shell());
  entry::end_process(0);
}
