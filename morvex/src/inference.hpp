#pragma once
// Where a file's one-line description comes from: an ordered chain from what its authors
// wrote (the file's documentation, its main symbol's) through sentences built from its
// badges, exports and imports, down to a sentence from its name. Every file gets one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/cpp_inference.hpp"
#include "tarnwick/src/taxonomy/badges.hpp"

namespace morvex::inference {

// The description of a file. `local_path` is sub-project-relative, `path` as collected;
// `exports` the raw exported names, `paired_symbol` a C or C++ source's header symbol.
std::string infer_what(std::string_view local_path, std::string_view path, std::string_view source,
                       const std::vector<std::string>* exports, const tarnwick::taxonomy::SemanticBadges* badges,
                       std::uint8_t layer, const std::optional<std::string>& paired_symbol);

// Whether the file's own or its main or file-named symbol's documentation gives a sentence.
bool description_is_authored(std::string_view path, std::string_view source);

// That sentence: the file's own documentation, else its main or file-named symbol's.
std::optional<std::string> authored_description(std::string_view path, std::string_view source);

// What a C or C++ source's header says of the class the source implements: its name and
// its description (authored, or the class's documentation).
struct PairedDoc {
  std::optional<std::string> symbol;
  std::optional<std::string> text;
  bool authored = false;
};

struct Description {
  std::string text;
  bool authored = false;
};

// `infer_what` and `description_is_authored` of one file at once, each documentation
// source consulted once; `cpp` is the file's `cpp_inference::infer_metadata` (none for a
// file that is not C or C++), which the caller has at hand. A C or C++ source without
// documentation of its own takes what its header (`paired`) says before any sentence
// made from names.
Description describe_file(std::string_view local_path, std::string_view path, std::string_view source,
                          const std::vector<std::string>* exports, const tarnwick::taxonomy::SemanticBadges* badges,
                          std::uint8_t layer, const std::optional<cpp_inference::CppFileMetadata>& cpp,
                          const PairedDoc* paired = nullptr);

// Whether the text holds nothing but "//" and "/* */" comments and white space.
bool is_placeholder(std::string_view source);

}  // namespace morvex::inference
