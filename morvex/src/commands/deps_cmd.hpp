#pragma once
// `deps`: the dependency map of the source files a rendered map lists, as pretty JSON,
// as Mermaid or as the structured listing, after an optional check for layer violations.

#include <filesystem>
#include <string_view>

#include "base/src/result.hpp"

namespace morvex::commands::deps_cmd {

// `file` is read as given (relative to the working directory), the files it lists under
// `root`. `format` is compared exactly: "json", else "mermaid" (or `mermaid`), else the
// structured listing.
base::Status deps(const std::filesystem::path& file, const std::filesystem::path& root, std::string_view format,
                  bool mermaid, bool check);

}  // namespace morvex::commands::deps_cmd
