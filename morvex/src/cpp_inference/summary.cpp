/*
 * Builds a file's one-line description from fixed phrases: a head chosen by role, then at most one
 * phrase for behaviour and at most one for surface, then a full stop. Each phrase table is in
 * priority order and the first usable row whose tag is present wins, so moving rows changes the
 * text.
 */
#include "morvex/src/cpp_inference/summary.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <utility>

#include "base/src/text_match.hpp"

namespace morvex::cpp_inference::summary {

namespace {

using base::text_match::contains;
using types::BehaviorTag;
using types::FileRole;
using types::SurfaceTag;

std::string head(FileRole role, std::string_view name, std::string_view lowered) {
  switch (role) {
    case FileRole::Model:
      return fmt::format("Owns {} state", name);
    case FileRole::Controller:
      return fmt::format("Coordinates {} behavior", name);
    case FileRole::Rendering:
      return fmt::format("Renders {} visuals", name);
    case FileRole::View:
      return fmt::format("Presents {} UI state", name);
    case FileRole::Dialog:
      return fmt::format("Drives {} dialog interactions", name);
    case FileRole::Config:
      return fmt::format("Configures {}", name);
    case FileRole::OsIntegration:
      return fmt::format("Bridges {} to OS-facing APIs", name);
    case FileRole::Utility:
      return fmt::format("Supports {} helpers", name);
    case FileRole::Bootstrap:
      return fmt::format("Bootstraps {}", name);
    case FileRole::BuildOnly:
      return build_only_description(lowered);
  }
  return {};
}

// A file tagged both Renders and Dispatches mentions only rendering, as that row comes first.
constexpr std::array<std::pair<BehaviorTag, std::string_view>, 3> kMiddles = {{
    {BehaviorTag::OwnsState, " and owns core state"},
    {BehaviorTag::Renders, " and handles render-path bugs"},
    {BehaviorTag::Dispatches, " and routes command flow"},
}};

// CppNtfs has to precede Filesystem: collect_surface_tags adds the two together, so the reverse
// order would never mention NTFS.
constexpr std::array<std::pair<SurfaceTag, std::string_view>, 5> kSuffixes = {{
    {SurfaceTag::CppNtfs, " across NTFS interactions"},
    {SurfaceTag::Filesystem, " across filesystem interactions"},
    {SurfaceTag::CppFrame, " in the main window path"},
    {SurfaceTag::CppDialog, " in dialog flows"},
    {SurfaceTag::CppGdi, " in paint/update flows"},
}};

}  // namespace

std::string build_only_description(std::string_view lowered_path) {
  // Anything but resource.h falls to the precompiled-header sentence, so the path must already
  // have passed is_build_only_path.
  if (lowered_path.ends_with("resource.h")) return "Build-only resource definitions for Windows UI assets.";
  return "Build-only precompiled-header support.";
}

std::string build_description(std::string_view display_name, std::string_view lowered_path, FileRole role,
                              const BehaviorSet& behaviors, const SurfaceSet& surfaces) {
  // For the name Tree with role Controller, behaviour OwnsState and surface CppFrame, the result
  // is "Coordinates Tree behavior and owns core state in the main window path."
  std::string out = head(role, display_name, lowered_path);
  for (const auto& [tag, phrase] : kMiddles) {
    // "Owns X state" says it already.
    if (tag == BehaviorTag::OwnsState && role == FileRole::Model) continue;
    if (behaviors.contains(tag)) {
      out += phrase;
      break;
    }
  }
  for (const auto& [tag, phrase] : kSuffixes) {
    if (surfaces.contains(tag)) {
      out += phrase;
      break;
    }
  }
  out += '.';
  return out;
}

}  // namespace morvex::cpp_inference::summary
