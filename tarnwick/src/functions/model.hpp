#pragma once
// One function, method, constructor, closure or lambda of a source file, with its
// parameters and return type.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/src/function_span.hpp"
#include "tarnwick/src/visibility.hpp"

namespace tarnwick::functions::model {

using visibility::Visibility;

enum class ParameterKind : std::uint8_t {
  Receiver = 0,    // Rust self parameters; signature renderers skip them
  Positional = 1,
  Variadic = 2,
  Defaulted = 3,
};

struct ParameterDef {
  std::optional<std::string> name;
  std::optional<std::string> type_text;
  ParameterKind kind = ParameterKind::Positional;

  friend bool operator==(const ParameterDef&, const ParameterDef&) = default;
};

enum class ReturnCategory : std::uint8_t {
  Bool = 1,
  Optional = 2,
  Fallible = 3,
  Primitive = 4,
  Named = 5,
  Tuple = 6,
  Complex = 7,
};

struct ReturnType {
  std::string text;  // trimmed
  ReturnCategory category = ReturnCategory::Complex;

  friend bool operator==(const ReturnType&, const ReturnType&) = default;
};

// Keys in byte order; flags hold "true".
using Metadata = std::map<std::string, std::string>;

struct FunctionDef {
  std::string name;
  Visibility visibility = Visibility::Private;
  std::uint64_t parameter_count = 0;
  std::uint64_t body_token_count = 0;
  std::optional<std::string> scope;  // the owner: class, impl block, namespace or receiver type
  Metadata metadata;
  std::optional<ReturnType> return_type;
  std::vector<ParameterDef> parameters;
  std::uint64_t cognitive_complexity = 0;
  std::uint64_t max_nesting_depth = 0;  // counted from 1: one `if` gives 1
  std::uint64_t branch_count = 0;
  std::vector<std::string> self_field_accesses;  // Rust only
  std::uint64_t start_byte = 0;
  std::uint64_t end_byte = 0;  // exclusive
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::uint64_t name_line = 0;
  std::uint64_t name_column = 0;

  friend bool operator==(const FunctionDef&, const FunctionDef&) = default;
};

// The scope, "::" and the name; the name alone without a scope.
inline std::string qualified_name(const FunctionDef& f) { return function_span::qualified_name(f.scope, f.name); }

}  // namespace tarnwick::functions::model
