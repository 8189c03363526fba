/*
 * Reads the project charter from the store metadata and turns it into a Markdown block. The two
 * steps are separate, so a caller has to deal with an absent charter before rendering.
 */
#include "src/model/service_charter.hpp"

#include <fmt/format.h>

#include "src/model/project_store/container.hpp"

namespace olvet::model::service_charter {

base::Result<std::optional<project_store::types::Charter>> load_charter(const std::filesystem::path& root) {
  auto meta = project_store::container::load_meta(root);
  if (!meta) return meta.error();
  return meta->charter;
}

std::string render_charter(const project_store::types::Charter& charter) {
  // The purpose line is written even when its text is empty.
  std::string out = fmt::format("## Project Charter\n\n**Purpose:** {}\n", charter.purpose);
  if (!charter.audience.empty()) out += fmt::format("**For:** {}\n", charter.audience);
  if (!charter.success.empty()) out += fmt::format("**Success:** {}\n", charter.success);
  if (!charter.non_goals.empty()) out += fmt::format("**Non-goals:** {}\n", charter.non_goals);
  return out;
}

}  // namespace olvet::model::service_charter
