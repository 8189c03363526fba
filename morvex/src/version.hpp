#pragma once
// The version of the morvex program: the one constant that its documents, its command
// line and its tool server report.

#include <string_view>

namespace morvex::version {

inline constexpr std::string_view morvex_version = "0.6.0";

}  // namespace morvex::version
