/*
 * Plain value records for field accesses, filled by the walk in fields/extract.cpp and compared
 * member by member.
 */
#pragma once
// Field reads, writes and destructurings of a file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TSNode;

namespace tarnwick::fields::model {

// The values are written out so that reordering the enumerators does not change their numbers.
enum class FieldAccessKind : std::uint8_t {
  Read = 0,
  Write = 1,
  Destructure = 2,
};

// Bytes count from 0 with an exclusive end. from_node fills the members by position, so their
// order must match its initializer.
struct FieldAccessSpan {
  std::uint64_t start_byte = 0;
  std::uint64_t end_byte = 0;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;

  static FieldAccessSpan from_node(TSNode node);

  friend bool operator==(const FieldAccessSpan&, const FieldAccessSpan&) = default;
};

struct FieldAccess {
  std::optional<std::string> receiver;  // the expression as written; absent for patterns
  std::string field_name;
  FieldAccessSpan span;
  bool in_test_file = false;
  FieldAccessKind access = FieldAccessKind::Read;

  friend bool operator==(const FieldAccess&, const FieldAccess&) = default;
};

struct FieldAccessExtraction {
  std::vector<FieldAccess> accesses;  // walk order

  friend bool operator==(const FieldAccessExtraction&, const FieldAccessExtraction&) = default;
};

}  // namespace tarnwick::fields::model
