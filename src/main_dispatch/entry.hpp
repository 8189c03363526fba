#pragma once
// The command line's thread and the ways its process ends: the runner that starts a body
// on a named thread with a large stack and turns anything escaping it into exit code 101,
// the typed request that ends a command at once, and the exit that skips static
// destructors (threads a handler started may still run).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace olvet::main_dispatch::entry {

inline constexpr std::size_t kCliStackBytes = 16 * 1024 * 1024;
inline constexpr std::string_view kCliThreadName = "olvet-cli";
inline constexpr int kFatalExitCode = 101;

// Thrown by `exit_now`: unwinds the command to the runner, which gives `code`; nothing
// after it (the store commit, the dashboard) runs.
struct ExitRequest {
  int code = 1;
};

// Ends the current command at once with the code, through the runner.
[[noreturn]] void exit_now(int code);

// Runs the body on a new thread named `name` with `stack_bytes` of stack and waits for
// it. An `ExitRequest` gives its code; any other exception prints one report on standard
// error and gives 101. A thread that cannot start prints "failed to start olvet CLI
// thread: " with the system's error and gives 101.
int run_on_thread(std::string name, std::size_t stack_bytes, std::function<int()> body);

// Flushes standard output and error, then ends the process without static destructors.
[[noreturn]] void end_process(int code);

// Writes the text whole; a failed write (a closed pipe) is ignored.
void print_out(std::string_view text);
void print_err(std::string_view text);

}  // namespace olvet::main_dispatch::entry
