/*
 * Computes SHA-256 through OpenSSL's EVP calls and writes bytes as hexadecimal text. A `Hasher`
 * owns one context: the constructor starts it, `update` feeds it, and `finish` takes the digest
 * and starts it again, so one object can hash several texts in turn. A failing OpenSSL call
 * surfaces as `std::bad_alloc`.
 */
#include "base/src/sha256.hpp"

#include <new>

#include <openssl/evp.h>

namespace base::sha256 {

namespace {

EVP_MD_CTX* ctx_of(void* p) { return static_cast<EVP_MD_CTX*>(p); }

// OpenSSL fails these calls only when it cannot allocate.
void check(int ok) {
  if (ok != 1) throw std::bad_alloc();
}

}  // namespace

Hasher::Hasher() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr) throw std::bad_alloc();
  check(EVP_DigestInit_ex(ctx_of(ctx_), EVP_sha256(), nullptr));
}

Hasher::~Hasher() { EVP_MD_CTX_free(ctx_of(ctx_)); }

void Hasher::update(std::string_view bytes) { check(EVP_DigestUpdate(ctx_of(ctx_), bytes.data(), bytes.size())); }

Digest Hasher::finish() {
  Digest out{};
  unsigned int len = 0;
  check(EVP_DigestFinal_ex(ctx_of(ctx_), out.data(), &len));
  // A finalised context takes no more data until it is initialised again.
  check(EVP_DigestInit_ex(ctx_of(ctx_), EVP_sha256(), nullptr));
  return out;
}

Digest digest(std::string_view bytes) {
  Hasher h;
  h.update(bytes);
  return h.finish();
}

void append_hex(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::uint8_t b : bytes) {
    // The high half goes first: 0xA3 becomes `a3`.
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
}

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  append_hex(out, bytes);
  return out;
}

std::string hex_digest(std::string_view bytes) { return hex(digest(bytes)); }

}  // namespace base::sha256
