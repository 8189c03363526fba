#pragma once
// User-level installation beside the `HostInstall` methods: the pieces that the
// product's removal and its per-project clean-up call directly.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/json.hpp"
#include "base/src/result.hpp"
#include "toolhost/src/adapters/host_model.hpp"

namespace toolhost::adapters {

// Removes the servers' own entries from an `mcpServers` object; whether any went.
bool remove_owned_claude_servers(base::json::Json& mcp_servers, const std::vector<HostServer>& servers);

// Takes the servers out of the named project entries of Claude Code's user file. An
// action only when it ended early (the file missing or not JSON); nothing when the
// caller decides from the file's bytes. The error is a failed write.
base::Result<std::optional<AdapterAction>> remove_claude_project_config(const std::vector<HostServer>& servers,
                                                                        const std::filesystem::path& claude_config,
                                                                        const std::vector<std::string>& keys);

}  // namespace toolhost::adapters
