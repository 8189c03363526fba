#pragma once
// A YAML document read into a small tree of scalars, sequences and mappings, with the
// limits a file from someone else's repository needs: aliases are followed without
// copying, but their expansion and the nesting they reach are bounded.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

namespace tarnwick::taxonomy::yaml {

enum class Kind : std::uint8_t { Scalar, Sequence, Mapping };

struct Node {
  Kind kind = Kind::Scalar;
  std::string text;        // a scalar's value
  bool plain = false;      // a scalar written without quotes or a block indicator
  std::uint64_t line = 0;  // 1-based line where the node starts
  // A sequence's entries, or a mapping's keys and values alternating, as indexes into
  // the document's nodes. An alias shares the node it names.
  std::vector<std::uint32_t> children;
};

struct Document {
  std::vector<Node> nodes;
  std::uint32_t root = 0;
};

// Deeper nesting of sequences and mappings (aliases included) refuses the document.
inline constexpr std::size_t kMaxDepth = 128;
// More nodes produced by following aliases refuses it: ample for hand-written files,
// far below what a few hundred bytes of nested aliases would expand to.
inline constexpr std::uint64_t kMaxAliasNodes = 100'000;

// Reads a stream holding exactly one document. Refused: a syntax error, no document or
// a second one, a key repeated in a mapping, an alias to an unknown or unfinished node,
// and the limits above. Tags are ignored; a scalar keeps its text.
base::Result<Document> read_document(std::string_view text);

}  // namespace tarnwick::taxonomy::yaml
