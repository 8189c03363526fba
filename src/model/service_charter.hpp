#pragma once
// The project charter for display: read from the store metadata alone and rendered as
// Markdown. Setting it is a store update of its own.

#include <filesystem>
#include <optional>
#include <string>

#include "base/src/result.hpp"
#include "src/model/project_store/types.hpp"

namespace olvet::model::service_charter {

// No charter when none was ever recorded; a metadata failure comes back unchanged.
base::Result<std::optional<project_store::types::Charter>> load_charter(const std::filesystem::path& root);
// Optional lines appear only when their text is not of zero length.
std::string render_charter(const project_store::types::Charter& charter);

}  // namespace olvet::model::service_charter
