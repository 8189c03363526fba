#pragma once
// The class a C or C++ source file implements, as its neighbouring header declares it.

#include <filesystem>
#include <optional>
#include <string>

namespace morvex::generator_cpp {

// For a .c, .cc, .cpp or .cxx file, the primary symbol of the first header beside it
// named like it (.hpp, .hh, .hxx, .h in that order); none for other files, when no such
// header exists, or when the first one found is not a readable regular file of UTF-8.
std::optional<std::string> paired_symbol(const std::filesystem::path& path);

}  // namespace morvex::generator_cpp
