#pragma once
// What the code map reads from an HTML page without parsing the markup: the mapped
// files its script tags load, its link tags point to and its inline module scripts
// import.

#include <optional>
#include <string>
#include <string_view>

#include "morvex/src/deps/adapter.hpp"

namespace morvex::lang_html {

// The page's known references in text order (a target may repeat).
deps::adapter::Imports extract_imports(std::string_view content, std::string_view file_path,
                                       const deps::adapter::KnownFiles& known);

// Appends the known file named by `attribute` of every `tag` on the line; the line's
// ASCII lower-case copy is searched and the value read from the line as written.
void extract_all_tag_attrs(std::string_view lower_line, std::string_view line, std::string_view tag,
                           std::string_view attribute, std::string_view page_dir,
                           const deps::adapter::KnownFiles& known, deps::adapter::Imports& results);

// The known file a reference names from the page directory: never another site or
// inline data; "/" starts at the repository root, "." and ".." components resolved.
std::optional<std::string> resolve_html_ref(std::string_view reference, std::string_view page_dir,
                                            const deps::adapter::KnownFiles& known);

}  // namespace morvex::lang_html
