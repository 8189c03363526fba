#pragma once
// `style`: the persisted coding-style samples, handed over to the style sampler.

#include <filesystem>
#include <optional>

#include "base/src/result.hpp"

namespace morvex::commands::style_cmd {

// `style::run` with the same arguments, its result unchanged.
base::Status style_cmd(const std::filesystem::path& root, bool to_stdout,
                       const std::optional<std::filesystem::path>& output);

}  // namespace morvex::commands::style_cmd
