#pragma once
// The class a C or C++ source file implements, as its neighbouring header declares it.

#include <filesystem>
#include <optional>
#include <string>

#include "base/src/file_stamp.hpp"

namespace morvex::generator_cpp {

// For a .c, .cc, .cpp or .cxx file, the primary symbol of the first header beside it
// named like it (.hpp, .hh, .hxx, .h in that order); none for other files, when no such
// header exists, or when the first one found is not a readable regular file of UTF-8.
std::optional<std::string> paired_symbol(const std::filesystem::path& path);

// The header a source paired with and its primary symbol, while the header's stamp stands
// for the text they were read from.
struct PairedHeader {
  std::string header;
  base::file_stamp::FileStamp stamp;
  std::optional<std::string> symbol;
};

// The same, taking the symbol from `before` when the header found is its header with its
// stamp, without reading it; `now` receives what a later call may take.
std::optional<std::string> paired_symbol(const std::filesystem::path& path, const PairedHeader* before,
                                         std::optional<PairedHeader>& now);

}  // namespace morvex::generator_cpp
