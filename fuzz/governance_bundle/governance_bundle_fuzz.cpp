// Arbitrary bytes as a bundle's manifest.json and as its architecture.json. A read is
// all or nothing; architecture data that reads renders over an empty workspace, every
// Markdown page begins with the banner, and the writer's refusals judge the pages
// without writing anything.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/src/unicode.hpp"
#include "src/model/architecture_export.hpp"
#include "src/model/workspace.hpp"

namespace {

namespace ae = olvet::model::architecture_export;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto manifest = ae::parse_bundle_manifest(bytes);
  if (manifest.ok()) (void)ae::validate_bundle_manifest(*manifest);
  if (!manifest.ok() && manifest.message().empty()) std::abort();
  auto architecture = ae::parse_architecture(bytes);
  if (!architecture.ok()) {
    if (architecture.message().empty()) std::abort();
    return 0;
  }
  static const olvet::model::workspace::Workspace empty;
  (void)ae::subsystem_by_file(architecture->subsystems);
  const auto overlay = ae::render_from_parts(*architecture, empty, {}, {}, "../architecture");
  if (overlay.pages.size() < 3 || overlay.enrichment.subsystems.size() != architecture->subsystems.size()) std::abort();
  for (const auto& [name, content] : overlay.pages) {
    if (name.ends_with(".md") && !content.starts_with(olvet::model::workspace::kGeneratedExportHeader)) std::abort();
  }
  if (!base::unicode::is_valid_utf8(overlay.pages.back().second)) std::abort();
  (void)ae::refuse_unsafe_pages(overlay);
  return 0;
}
