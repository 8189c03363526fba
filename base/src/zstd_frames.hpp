#pragma once
// Bytes packed as zstd frames and unpacked with a bound on what they may grow to.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace base::zstd_frames {

struct PackOptions {
  int level = 3;
  // A checksum of the content in the frame, which unpacking then verifies: for bytes
  // kept on disk, where damage must read as damage.
  bool checksum = false;
};

// One frame.
Result<std::string> pack(std::string_view bytes, const PackOptions& options = {});
// The whole content of one or more frames, with or without a content size; more than
// `max_bytes` of output, a damaged or cut frame and a wrong checksum are errors.
Result<std::string> unpack(std::string_view bytes, std::size_t max_bytes);

}  // namespace base::zstd_frames
