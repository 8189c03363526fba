#pragma once
// Shared libraries a rare path needs, opened at their first use instead of linked, so
// that a process which never takes the path never loads them. None is opened once the
// process has begun to exit, and the exit waits for an opening under way: a library
// half loaded while the exit's handlers and the leak check walk the loaded libraries
// would be read before the loader has mapped and relocated it.

#include <string_view>

#include "base/src/result.hpp"

namespace base::late_library {

// The library's handle, never closed (its functions serve to the process's end). Fails
// with the loader's reason and `remedy` (what to install), or, once the process has
// begun to exit, as refused.
Result<void*> open(const char* name, std::string_view remedy);

// The function `symbol` of an opened library, or nothing.
void* function(void* handle, const char* symbol);

}  // namespace base::late_library
