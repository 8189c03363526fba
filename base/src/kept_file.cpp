#include "base/src/kept_file.hpp"

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/binary_form.hpp"
#include "base/src/zstd_frames.hpp"

namespace base::kept_file {

Status write(const std::filesystem::path& path, const Format& format, std::string_view key, std::string_view payload) {
  if (payload.size() > format.max_payload) {
    return base::error(fmt::format("{} bytes exceed the limit of {}", payload.size(), format.max_payload));
  }
  base::Result<std::string> packed = zstd_frames::pack(payload, {format.level, true});
  if (!packed) return packed.error();
  binary_form::Writer head;
  head.raw(format.magic.data(), format.magic.size());
  head.text(key);
  std::string& bytes = head.bytes();
  bytes += *packed;
  atomic_file::AtomicWriteOptions options;
  options.flush = false;
  return atomic_file::replace_file_atomic(path, bytes, options);
}

std::optional<std::string> read(const std::filesystem::path& path, const Format& format, std::string_view key) {
  // The frame of the largest payload is barely larger than the payload.
  const std::uint64_t max_file = format.magic.size() + key.size() + 16 + format.max_payload + format.max_payload / 64 + 4096;
  base::Result<std::string> bytes = atomic_file::read_regular_file(path, max_file);
  if (!bytes) return std::nullopt;
  binary_form::Reader in(*bytes);
  std::string magic(format.magic.size(), '\0');
  std::string_view written_key;
  if (!in.raw(magic.data(), magic.size()) || magic != format.magic || !in.text(written_key) || written_key != key) {
    return std::nullopt;
  }
  const std::string_view frame = std::string_view(*bytes).substr(bytes->size() - in.remaining());
  base::Result<std::string> payload = zstd_frames::unpack(frame, format.max_payload);
  if (!payload) return std::nullopt;
  return std::move(*payload);
}

}  // namespace base::kept_file
