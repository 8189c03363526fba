#pragma once
// Where a descriptive text of the code map came from: written by a person in the
// project's own files, proposed by the tool, or computed from the index or the source.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/enum_words.hpp"

namespace morvex::provenance {

enum class Provenance : std::uint8_t { Authored, Proposed, Computed };

// Authored when the purpose, trimmed, equals the trimmed description that the root's
// Cargo.toml, pyproject.toml, package.json, CMakeLists.txt or README declares; an empty
// text, on either side, matches nothing. Proposed otherwise. Never fails: a manifest
// that cannot be read has no description.
Provenance project_purpose(const std::filesystem::path& root, std::string_view purpose);

// Authored when the description, trimmed, equals the trimmed documentation comment of the
// file that `relative` names below the root, or the documentation sentence of its dominant
// symbol (else of the symbol its stem names). Proposed otherwise, and for a file that
// cannot be read as text: a FIFO or a device is refused, not waited on.
Provenance file_description(const std::filesystem::path& root, std::string_view relative,
                            std::string_view description);

// What `file_description` compares a description with, read once for several texts.
struct FileDocs {
  bool readable = false;
  std::optional<std::string> file_doc;    // the file's own documentation comment
  std::optional<std::string> symbol_doc;  // its dominant symbol's, else its stem symbol's
};
FileDocs file_docs(const std::filesystem::path& root, std::string_view relative);
Provenance file_description(const FileDocs& docs, std::string_view description);

}  // namespace morvex::provenance

namespace base::enum_words {
template <>
struct EnumWords<morvex::provenance::Provenance> {
  static constexpr std::string_view name = "Provenance";
  static constexpr std::array<std::string_view, 3> words = {"authored", "proposed", "computed"};
};
}  // namespace base::enum_words
