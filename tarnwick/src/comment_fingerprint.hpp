#pragma once
// Fingerprints of linked doc comments: a hash of their normalised words and how much
// they say.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/doc_comment.hpp"

namespace tarnwick::comment_fingerprint {

struct CommentFingerprint {
  std::string symbol;        // the comment's symbol name
  std::string comment_hash;  // FNV-1a 64 of the normalised words, 16 lower-case hex digits
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;  // both the comment's line
  float richness = 0;          // words / 50, at most 1
  bool documents_public = false;

  friend bool operator==(const CommentFingerprint&, const CommentFingerprint&) = default;
};

struct CommentFingerprintResult {
  std::vector<CommentFingerprint> fingerprints;

  friend bool operator==(const CommentFingerprintResult&, const CommentFingerprintResult&) = default;
};

// The lower-cased alphanumeric words of the text, at least two bytes long and no stop
// word, in text order.
std::vector<std::string> normalize_comment(std::string_view text);

// One fingerprint per comment that names a symbol, in comment order; `documents_public`
// is left false for the caller to set.
std::vector<CommentFingerprint> fingerprint_from_links(const std::vector<doc_comment::LinkedDocComment>& links);

}  // namespace tarnwick::comment_fingerprint
