#pragma once
// The project settings that govern the scope check: how large a change the project
// accepts, and how strictly the limits are applied. Both are optional store keys; an
// absent work style means balanced, an absent enforcement means require.

#include <array>
#include <string_view>

#include "base/src/enum_words.hpp"

namespace olvet::model::scope_check {

enum class WorkStyle { Tight, Balanced, Generous };

enum class ScopeEnforcement { Require, Warn, Off };

}  // namespace olvet::model::scope_check

namespace base::enum_words {

template <>
struct EnumWords<olvet::model::scope_check::WorkStyle> {
  static constexpr std::string_view name = "WorkStyle";
  static constexpr std::array<std::string_view, 3> words = {"tight", "balanced", "generous"};
};
template <>
struct EnumWords<olvet::model::scope_check::ScopeEnforcement> {
  static constexpr std::string_view name = "ScopeEnforcement";
  static constexpr std::array<std::string_view, 3> words = {"require", "warn", "off"};
};

}  // namespace base::enum_words
