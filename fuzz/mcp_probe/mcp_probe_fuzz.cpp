// Arbitrary bytes as a hub's reply: the status and body split, the reported build
// identity of the body, and the 12-byte short form of that identity.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/src/unicode.hpp"
#include "src/mcp/probe.hpp"

namespace probe = olvet::mcp::probe;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto reply = probe::parse_reply(bytes, "127.0.0.1:7977");
  std::string body(bytes);
  if (reply.ok()) {
    // The body is valid text and never longer than the lossy decoding of the reply.
    if (!base::unicode::is_valid_utf8(reply->body)) std::abort();
    if (reply->body.size() > base::unicode::to_valid_utf8(bytes).size()) std::abort();
    body = reply->body;
  } else if (reply.message() != "127.0.0.1:7977 answered, but not with HTTP") {
    std::abort();
  }
  for (const std::string_view text : {std::string_view(body), bytes}) {
    const auto identity = probe::reported_identity(text);
    if (identity && identity->empty()) std::abort();
    const std::string cut = probe::short_identity(identity.value_or(std::string(text)));
    const std::string whole = identity.value_or(std::string(text));
    // A prefix of at most 12 bytes; of valid text (as every identity is), cut only where
    // a character begins, and never empty.
    if (cut.size() > 12 || whole.compare(0, cut.size(), cut) != 0) std::abort();
    if (base::unicode::is_valid_utf8(whole) && cut.size() < whole.size() &&
        (cut.empty() || (static_cast<unsigned char>(whole[cut.size()]) & 0xC0) == 0x80)) {
      std::abort();
    }
  }
  return 0;
}
