#pragma once
// What the code map reads from Go text without parsing it: the mapped files of the
// local packages a file imports, and its package description.

#include <optional>
#include <string>
#include <string_view>

#include "morvex/src/deps/adapter.hpp"

namespace morvex::lang_go {

// Every known file directly in an imported package directory of the module (test
// files only for a test importer), ascending; nothing without a module path.
deps::adapter::Imports extract_imports(std::string_view content, const std::optional<std::string>& module_path,
                                       const deps::adapter::KnownFiles& known);

// The repository directory of the module's package named by the first double-quoted
// import path in the text ("" for the module root), or none.
std::optional<std::string> quoted_local_dir(std::string_view text, std::string_view module_path);

// The collapsed line-comment group right above the package clause, unless it reads as
// an item's doc; none otherwise.
std::optional<std::string> extract_doc(std::string_view content);

}  // namespace morvex::lang_go
