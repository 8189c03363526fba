#pragma once
// The coding-style samples of the index as a conventions template for an agent.

#include <filesystem>
#include <optional>
#include <string>

#include "base/src/result.hpp"

namespace morvex::style {

// The template followed by the samples of `style.json`, by language and category.
base::Result<std::string> build_style_doc(const std::filesystem::path& root);

// Builds the document and delivers it: to the file and/or standard output when asked,
// else to the clipboard with standard output as the fallback; reports on standard error.
base::Status run(const std::filesystem::path& root, bool to_stdout, const std::optional<std::filesystem::path>& output);

}  // namespace morvex::style
