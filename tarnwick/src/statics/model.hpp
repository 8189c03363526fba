#pragma once
// Module-level statics, constants and variables of a file.

#include <cstdint>
#include <string>
#include <vector>

#include "tarnwick/src/types/model.hpp"
#include "tarnwick/src/visibility.hpp"

namespace tarnwick::statics::model {

using visibility::Visibility;

enum class StaticKind : std::uint8_t {
  String = 0,
  Numeric = 1,
  Collection = 2,
  Other = 3,
};

// The same six positions as a type declaration's.
using StaticSpan = types::model::TypeSpan;

struct StaticDef {
  std::string name;
  StaticSpan span;
  bool is_mutable = false;
  bool is_const = false;  // not always the negation of is_mutable: a plain Rust static is neither
  Visibility visibility = Visibility::Private;
  StaticKind kind = StaticKind::Other;

  friend bool operator==(const StaticDef&, const StaticDef&) = default;
};

// "owns-state" with a mutable static, else "owns-const-state" with a constant, else none.
std::vector<std::string> behavior_badges_from_statics(const std::vector<StaticDef>& statics);

}  // namespace tarnwick::statics::model
