#pragma once
// Named threads. Linux keeps at most 15 bytes of a thread's name, so the name the
// kernel shows is cut; the full name is kept in a process-wide table for as long as
// the thread runs.

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace base::thread_name {

// Names the calling thread (the kernel's copy cut to 15 bytes) and records the full
// name until the thread ends.
void name_current(const std::string& name);

// The full names of the running threads that named themselves, in naming order.
std::vector<std::string> running();

// Starts a thread that names itself and runs `body`; nothing when no thread could be
// started.
std::optional<std::thread> spawn(std::string name, std::function<void()> body);

}  // namespace base::thread_name
