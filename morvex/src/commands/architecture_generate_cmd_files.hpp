#pragma once
// What the bundle's source files share beyond the public names: one bounded read of a
// bundle file that tells a missing file from other failures, and the extractor version.

#include <cstdint>
#include <filesystem>
#include <string>

namespace morvex::commands::architecture_generate_cmd {

struct BundleRead {
  enum State : std::uint8_t { Read, Missing, Failed };
  State state = Read;
  std::string text;  // the bytes, or the system's text of the failure
};

// Never blocks: a FIFO or device is "not a regular file".
BundleRead read_bundle_file(const std::filesystem::path& path);

// The source-analysis capability manifest's version.
const std::string& extractor_version();

}  // namespace morvex::commands::architecture_generate_cmd
