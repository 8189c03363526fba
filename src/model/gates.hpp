// Lifecycle gates: what may begin, end or land an issue, and the warnings about bypassing them.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "base/src/enum_words.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::gates {

// Warnings that hotfixes are becoming a habit, in this order.
enum class HotfixNag { Consecutive, Frequency };

// Pure; over the loaded issues.
std::vector<HotfixNag> current_hotfix_nags(const std::vector<model_types::Issue>& issues);

}  // namespace olvet::model::gates

namespace base::enum_words {

template <>
struct EnumWords<olvet::model::gates::HotfixNag> {
  static constexpr std::string_view name = "HotfixNag";
  static constexpr std::array<std::string_view, 2> words{"CONSECUTIVE", "FREQUENCY"};
};

}  // namespace base::enum_words
