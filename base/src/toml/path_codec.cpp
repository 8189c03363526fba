/*
 * Stores a path as a string value; reading goes through the string codec, so its type errors and
 * its treatment of date-times apply here too.
 */
#include "base/src/toml/path_codec.hpp"

namespace base::toml::record_codec {

bool Codec<std::filesystem::path>::read(std::filesystem::path& out, const Value& v, ReadContext& c) {
  std::string text;
  if (!Codec<std::string>::read(text, v, c)) return false;
  out = std::filesystem::path(std::move(text));
  return true;
}

bool Codec<std::filesystem::path>::write(const std::filesystem::path& in, Value& out, KeyOrder, WriteContext&) {
  out = Value(in.native());
  return true;
}

}  // namespace base::toml::record_codec
