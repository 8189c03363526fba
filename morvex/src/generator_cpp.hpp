#pragma once
// The class a C or C++ source file implements, and what its authors wrote about it, as
// the source's header declares it.

#include <filesystem>
#include <optional>
#include <string>

#include "base/src/file_stamp.hpp"

namespace morvex::generator_cpp {

// What a source's header says of it: the header's primary symbol, and the header's
// description that its authors wrote (its own leading comment or its main symbol's
// documentation; `authored`), else the documentation of its primary symbol.
struct Pairing {
  std::optional<std::string> symbol;
  std::optional<std::string> description;
  bool authored = false;
  friend bool operator==(const Pairing&, const Pairing&) = default;
};

// The header a source paired with and what it said, while the header's stamp stands for
// the text they were read from.
struct PairedHeader {
  std::string header;
  base::file_stamp::FileStamp stamp;
  Pairing pairing;
};

// For a .c, .cc, .cpp or .cxx file below `root`, its header: the first one beside it
// named like it (.hpp, .hh, .hxx, .h in that order; for a platform's source such as
// `subprocess-posix.cc`, named like it without the platform), else one named like it in the
// `include` folder of the nearest folder upward (up to `root`) that has one, directly or
// one folder down (`include/fmt/format.h` for `src/format.cc`) when only one there is.
// None for other files, when no such header exists, or when the header found is not a
// readable regular file of UTF-8. With `before`, what the same header with the same stamp
// said is taken without reading it; `now` receives what a later call may take.
std::optional<Pairing> pairing(const std::filesystem::path& root, const std::filesystem::path& path,
                               const PairedHeader* before, std::optional<PairedHeader>& now);
std::optional<Pairing> pairing(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace morvex::generator_cpp
