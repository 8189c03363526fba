#pragma once
// The project charter for display: read from the store metadata alone and rendered as
// Markdown. Setting it is a store update of its own.

#include <filesystem>
#include <optional>
#include <string>

#include "base/src/result.hpp"
#include "src/model/project_store/types.hpp"

namespace olvet::model::service_charter {

// The four texts of a charter to set or edit, in this order; an absent one is not given.
struct CharterInput {
  std::optional<std::string> purpose;
  std::optional<std::string> audience;
  std::optional<std::string> success;
  std::optional<std::string> non_goals;
  friend bool operator==(const CharterInput&, const CharterInput&) = default;
};

// No charter when none was ever recorded; a metadata failure comes back unchanged.
base::Result<std::optional<project_store::types::Charter>> load_charter(const std::filesystem::path& root);
// Optional lines appear only when their text is not of zero length.
std::string render_charter(const project_store::types::Charter& charter);

}  // namespace olvet::model::service_charter
