#pragma once
// Classifies repository paths by their text alone: source files of the mapped languages, and
// tests. Only slashes separate components.

#include <optional>
#include <string>
#include <string_view>

namespace olvet::model::lang {

// The extension of the path's name, ASCII-lower-cased; nothing when the name has no dot but
// its first character. A name ending in a dot has the empty extension.
std::optional<std::string> extension(std::string_view path);

bool is_source_file(std::string_view path);

bool is_test_file(std::string_view path);

}  // namespace olvet::model::lang
