#pragma once
// One type declaration of a file: struct, class, enum, interface, trait or alias.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/visibility.hpp"

struct TSNode;

namespace tarnwick::types::model {

using visibility::Visibility;

enum class TypeKind : std::uint8_t {
  Struct = 0,
  Class = 1,
  Enum = 2,
  Interface = 3,
  Trait = 4,
  Protocol = 5,  // kept for consumers' tables; Swift protocols are Interface
  TypeAlias = 6,
};

// "struct", "class", "enum", "interface", "trait", "protocol", "type".
std::string_view kind_word(TypeKind kind);

struct FieldDef {
  std::optional<std::string> name;       // absent for positional fields
  std::optional<std::string> type_text;  // as written
  std::optional<std::string> wire_name;  // serde rename or Go json tag
  Visibility visibility = Visibility::Private;

  friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

struct TypeSpan {
  std::uint64_t start_byte = 0;
  std::uint64_t end_byte = 0;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::uint64_t name_line = 0;
  std::uint64_t name_column = 0;

  static TypeSpan from_node(TSNode node);

  friend bool operator==(const TypeSpan&, const TypeSpan&) = default;
};

struct TypeDef {
  std::string name;
  TypeKind kind = TypeKind::Struct;
  Visibility visibility = Visibility::Private;
  std::vector<FieldDef> fields;  // Rust and Go structs only
  std::uint64_t field_count = 0;
  std::uint64_t method_count = 0;
  TypeSpan span;

  friend bool operator==(const TypeDef&, const TypeDef&) = default;
};

}  // namespace tarnwick::types::model
