#pragma once
// Base64 with the standard alphabet and padding. The decoder is strict: only the 64
// characters, no white space, a length that is a multiple of four, "=" only as the one
// or two last characters, and unused bits of the last group zero. OpenSSL's decoder
// accepts white space and loose endings, so two different texts could name one image.

#include <optional>
#include <string>
#include <string_view>

namespace base::base64 {

std::string encode(std::string_view bytes);

// The decoded bytes, or nothing when the text is not canonical Base64.
std::optional<std::string> decode(std::string_view text);

}  // namespace base::base64
