#pragma once
// C and C++ files described by substring rules over the lower-cased path and the text,
// tuned for Win32 and MFC desktop programs: the file's role, behaviour and surface tags,
// one-line description and layer.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/types.hpp"

namespace morvex::cpp_inference {

using BehaviorSet = std::set<types::BehaviorTag>;
using SurfaceSet = std::set<types::SurfaceTag>;

struct CppFileMetadata {
  std::vector<types::BehaviorTag> behavior_tags;  // distinct, ascending
  std::vector<types::SurfaceTag> surface_tags;    // distinct, ascending
  std::string description;
  types::FileRole role = types::FileRole::Utility;

  friend bool operator==(const CppFileMetadata&, const CppFileMetadata&) = default;
};

// None unless the path has a C or C++ extension. `local_path` is sub-project-relative;
// `paired_symbol` the principal symbol of a source file's header, which names the file
// before its own types.
std::optional<CppFileMetadata> infer_metadata(std::string_view local_path, std::string_view path,
                                              std::string_view source, const std::optional<std::string>& paired_symbol);

// The layer of a C or C++ file from its lower-cased local path; none for other files.
std::optional<std::uint8_t> infer_layer(std::string_view lowered_path, std::string_view path);

// The words of an identifier, each with an ASCII lower-case first letter raised, joined
// with spaces ("dir_stat_doc" gives "Dir Stat Doc"); a name without words unchanged.
std::string display_name(std::string_view name);

// Whether one of the names stands between two slashes in the path, or starts it
// followed by a slash.
bool contains_any_path_segment(std::string_view path, std::initializer_list<std::string_view> segments);

}  // namespace morvex::cpp_inference
