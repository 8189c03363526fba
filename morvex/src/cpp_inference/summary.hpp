#pragma once
// The one-line description of a C or C++ file: a fixed sentence for known files, else a
// head by role, a middle by behaviour and a suffix by surface.

#include <string>
#include <string_view>

#include "morvex/src/cpp_inference.hpp"

namespace morvex::cpp_inference::summary {

std::string build_description(std::string_view display_name, std::string_view lowered_path, types::FileRole role,
                              const BehaviorSet& behaviors, const SurfaceSet& surfaces);

// The sentence of a precompiled-header or resource file.
std::string build_only_description(std::string_view lowered_path);

}  // namespace morvex::cpp_inference::summary
