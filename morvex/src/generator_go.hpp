#pragma once
// What a Go file's map entry shows beyond the general rules: its exported interfaces,
// its build constraint, goroutines and channels.

#include <string_view>

#include "morvex/src/types.hpp"

namespace morvex::generator_go {

// Marks an entry whose text declares an exported interface "INTERFACE" (after its
// stereotype), appends " [build: {expr}]" to its description for a build constraint,
// and adds spawns-worker for `go func(` and sync-primitives for `make(chan`.
void annotate_entry(types::FileEntry& entry, std::string_view text);

}  // namespace morvex::generator_go
