#pragma once
// A file-system path in a record: stored as a TOML string holding the path's bytes.
// The text writer refuses a path that is not valid UTF-8, as it does any string.

#include <filesystem>

#include "base/src/toml/record_codec.hpp"

namespace base::toml::record_codec {

template <>
struct Codec<std::filesystem::path> {
  static bool read(std::filesystem::path& out, const Value& v, ReadContext& c);
  static bool write(const std::filesystem::path& in, Value& out, KeyOrder, WriteContext&);
};

}  // namespace base::toml::record_codec
