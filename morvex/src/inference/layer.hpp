#pragma once
// The layer of a file (0 Config, 1 Domain, 2 Adapters, 3 Entrypoints, 4 Tests) by an
// ordered list of rules over its path and extension, and, when the path does not settle
// it, the stereotype of its text.

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvex::inference::layer {

// `local_path` is sub-project-relative ("/" separators), `path` as collected (only its
// extension counts), `source` the text.
std::uint8_t infer_layer(std::string_view local_path, std::string_view path, std::string_view source);

// The layer of a file and what its importers may still make of it.
struct Placement {
  std::uint8_t layer = 0;
  // For a file in the entry-point layer by its name alone ("app.py") or by the
  // command-line library it imports: the layer the other rules give it, where it belongs
  // once files of lower layers import it, for then it is library code.
  std::optional<std::uint8_t> library_layer;
  // Whether layer 2 (the layer itself, or the library layer) came from the stereotype
  // alone: a utility, parser or formatter by its name or text, not a web adapter by its
  // imports. Such a file is engine code the domain may build on.
  bool engine_by_stereotype = false;
};

// infer_layer with the reasons above.
Placement infer_placement(std::string_view local_path, std::string_view path, std::string_view source);

// Whether a lower-cased path with this extension is a program entry point; never under a
// test directory.
bool is_entrypoint(std::string_view lowered_path, std::string_view extension);

// The last resort by name: 1 for types, models, schemas and errors, 2 for helpers,
// parsers and the like, else 1.
std::uint8_t infer_layer_from_name(std::string_view lowered_path);

}  // namespace morvex::inference::layer
