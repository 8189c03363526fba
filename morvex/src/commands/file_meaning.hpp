#pragma once
// File meaning: how many production files carry a description a person wrote, and the
// remedy text that tells how to give a file such a description in its language.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/src/json/codec.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::file_meaning {

// The hint for a file by its file name's extension (the text after the last "." of the
// last component; none for a name without ".", one whose only "." leads, or an extension
// that is not UTF-8), compared case-sensitively.
std::string_view authored_input(std::string_view path);

// Key `file_meaning` of the chapters document.
struct FileMeaningCoverage {
  std::uint64_t authored = 0;  // production files whose description is authored
  std::uint64_t total = 0;     // production files
  std::uint64_t proposed = 0;  // total - authored

  static FileMeaningCoverage from_index(const std::vector<index::FileEntry>& files);
  friend bool operator==(const FileMeaningCoverage&, const FileMeaningCoverage&) = default;
};

}  // namespace morvex::commands::file_meaning

namespace base::json::codec {
template <>
struct RecordSpec<morvex::commands::file_meaning::FileMeaningCoverage> {
  static const StructDesc& desc();
};
}  // namespace base::json::codec
