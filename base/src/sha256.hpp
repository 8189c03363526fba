#pragma once
// SHA-256 digests, fed in pieces, and the lower-case hexadecimal text of digest bytes.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base::sha256 {

using Digest = std::array<std::uint8_t, 32>;

class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void update(std::string_view bytes);
  // The digest of everything given; the hasher then starts again.
  Digest finish();

 private:
  void* ctx_;
};

Digest digest(std::string_view bytes);

// Appends each byte as two lower-case hexadecimal digits, in byte order.
void append_hex(std::string& out, std::span<const std::uint8_t> bytes);
std::string hex(std::span<const std::uint8_t> bytes);

// The 64-digit text of the digest of `bytes`.
std::string hex_digest(std::string_view bytes);

}  // namespace base::sha256
