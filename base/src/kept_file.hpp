#pragma once
// A file that a build of a program keeps for itself between its runs (results it may
// make again at will): a magic text, the key it was written under (the build's identity
// and whatever else a reader must match), then the payload in a zstd frame with a
// checksum. Written atomically, without a flush to disk; read back only when the magic
// and the key match and the frame is whole and sound, so that a missing, damaged, cut
// or foreign file, or one of another build, reads as no file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace base::kept_file {

struct Format {
  std::string_view magic;
  // The most the payload may unpack to; a larger one is neither written nor read.
  std::size_t max_payload = 0;
  int level = 1;
};

// The error is the system's or the packer's text, for the caller to name the file.
Status write(const std::filesystem::path& path, const Format& format, std::string_view key, std::string_view payload);

std::optional<std::string> read(const std::filesystem::path& path, const Format& format, std::string_view key);

}  // namespace base::kept_file
