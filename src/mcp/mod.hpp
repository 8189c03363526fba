#pragma once
// The product's tool-server modes; for now the resident owner's configuration.

#include <filesystem>

#include "toolhost/src/sidecar.hpp"

namespace olvet::mcp {

// The resident owner configuration for the canonical workspace root of `path`: its
// files in `.olvet/cache` under that root.
toolhost::sidecar::SidecarConfig sidecar_config(const std::filesystem::path& path);

}  // namespace olvet::mcp
