#pragma once
// The markers a C or C++ file's path and text carry: operating-system integration, a
// model, and its surface and behaviour tags.

#include <string_view>

#include "morvex/src/cpp_inference.hpp"

namespace morvex::cpp_inference::classify {

// The path contains "finder", or the text calls a file-system or change-notification API.
bool is_os_integration(std::string_view lowered_path, std::string_view source);

// The path contains "item" or "options", or the text declares an Item or standard container.
bool is_model(std::string_view lowered_path, std::string_view source);

namespace surfaces {

// Adds every surface tag whose row holds.
void collect_surface_tags(std::string_view lowered_path, std::string_view source, SurfaceSet& out);

// Adds every behaviour tag whose row holds; `surfaces` are the file's surface tags.
void collect_behavior_tags(std::string_view lowered_path, std::string_view source, types::FileRole role,
                           BehaviorSet& out, const SurfaceSet& surfaces);

}  // namespace surfaces

}  // namespace morvex::cpp_inference::classify
