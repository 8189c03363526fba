#pragma once
// The product's tool-server modes; for now the resident owner's configuration and its
// retirement.

#include <filesystem>

#include "base/src/result.hpp"
#include "toolhost/src/sidecar.hpp"

namespace olvet::mcp {

// The resident owner configuration for the canonical workspace root of `path`: its
// files in `.olvet/cache` under that root.
toolhost::sidecar::SidecarConfig sidecar_config(const std::filesystem::path& path);

// Shuts the resident owner of the workspace down: true when a running owner went, false
// when none is registered or nothing accepts its connection. An owner that took the
// shutdown (or whose answer did not come in time) is pinged for about 2 s until it is
// gone; one still answering then is a failure, as is an endpoint file that cannot be
// read or parsed or names an address off the loopback interface.
base::Result<bool> retire_resident_owner(const std::filesystem::path& path);

}  // namespace olvet::mcp
