#pragma once
// What tells this program's build apart from any other, for data a build keeps for itself
// between runs: another build (changed code, another compiler) must never take it as its
// own.

#include <string>

namespace base::build_identity {

// "build-id:" and the hexadecimal GNU build id the linker wrote into the running
// executable; without one, "file:" and the executable's device, inode, size and
// modification time; empty when neither can be told, and then nothing kept under it may
// be trusted. Computed once per process.
const std::string& this_program();

}  // namespace base::build_identity
