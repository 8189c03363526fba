#pragma once
// What the code map reads from JavaScript and TypeScript text without parsing it: the
// mapped files that a file's import, export-from, require and dynamic-import
// specifiers name (resolved like a TypeScript project, workspace packages included),
// and the first sentence of its leading documentation block.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/deps/adapter.hpp"

namespace morvex::lang_js {

// One (target, Import) per resolved specifier, in line order.
deps::adapter::Imports extract_imports(std::string_view content, std::string_view file_path,
                                       const deps::adapter::KnownFiles& known);
// The same with the package roots of the known files computed once by the caller.
deps::adapter::Imports extract_imports(std::string_view content, std::string_view file_path,
                                       const deps::adapter::KnownFiles& known,
                                       const std::vector<std::string>& package_roots);

// The collapsed first sentence of a leading /** block, or none.
std::optional<std::string> extract_doc(std::string_view content);
// The block's cleaned lines as one sentence, or none when they hold no text.
std::optional<std::string> collapse_cleaned_doc(const std::vector<std::string>& lines);

}  // namespace morvex::lang_js
