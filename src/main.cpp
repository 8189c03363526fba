#include <csignal>

#include "src/main_cli/main_cli.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/ui/dashboard.hpp"

namespace {

int g_argc = 0;
char** g_argv = nullptr;

int run_cli() {
  olvet::main_cli::Cli cli = olvet::main_cli::Cli::parse(g_argc, g_argv);
  return olvet::main_dispatch::run(std::move(cli));
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a closed pipe then fails instead of killing the process between a
  // handler's save and the store commit.
  std::signal(SIGPIPE, SIG_IGN);
  g_argc = argc;
  g_argv = argv;
  namespace entry = olvet::main_dispatch::entry;
  const int code = entry::run_on_thread(std::string(entry::kCliThreadName), entry::kCliStackBytes, run_cli);
  if (code != 0) entry::end_process(code);
  if (auto root = olvet::ui::REQUESTED_DASHBOARD.get()) olvet::ui::exec_dashboard(*root);
  entry::end_process(0);
}
