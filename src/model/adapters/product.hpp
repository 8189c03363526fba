#pragma once
// The product's configuration of the agent-host installer: its two tool hubs ("olvet"
// and the code-mapping program's "morvex") as HTTP registrations with their bearer
// headers, approved tools and superseded older forms; the instruction block, hook and
// permission patterns of a repository; the user-level paths and tokens; and the
// readiness the status report shows.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/adapters/user_enable.hpp"
#include "toolhost/src/adapters/host_model.hpp"
#include "toolhost/src/http.hpp"

namespace olvet::model::adapters {

inline constexpr toolhost::http::Hub kProductHub{"olvet", 7977};
inline constexpr toolhost::http::Hub kCodeMapHub{"morvex", 7978};

// The single paragraph of the repository's instruction block.
extern const std::string_view kManagedMarkdownBody;
inline constexpr std::string_view kManagedBegin = "<!-- olvet:begin -->";
inline constexpr std::string_view kManagedEnd = "<!-- olvet:end -->";

// The product hub's registration: the pinned URL for a root, else the default URL;
// "Authorization: Bearer {token}" with a token; "olvet_candidates" approved; the
// default URL without headers and the stdio `{command} mcp` (and `mcp --hub`) superseded.
toolhost::adapters::HostServer olvet_server(const std::string& command, const std::optional<std::string>& token,
                                            const std::optional<std::filesystem::path>& root);
// The code-map hub's, likewise, with "morvex_generate" and `{command} mcp`.
toolhost::adapters::HostServer morvex_server(const std::string& command, const std::optional<std::string>& token,
                                             const std::optional<std::filesystem::path>& root);

// The complete installer: both servers for Codex at repository level, the instruction
// block (backed up before its first change), the Claude Code hook "olvet agent-guard"
// before every Bash call and the permission patterns.
toolhost::adapters::HostInstall host_install(const std::string& olvet_command, const std::string& morvex_command,
                                             const std::optional<std::string>& olvet_token,
                                             const std::optional<std::string>& morvex_token,
                                             const std::optional<std::filesystem::path>& root);

// The user files, the managed commands, both hubs' tokens (a missing token file is
// created) and the backup root; the first failure's message.
base::Result<UserAdapterPaths> default_user_adapter_paths();

// Per host, which registration takes effect for the repository and what to do next.
// A missing token file is created; a token that cannot be had counts as absent.
std::vector<toolhost::adapters::HostReadinessReport> host_readiness(const std::filesystem::path& root);

// Both hubs in both user files, with the rollback of register_user_adapters.
base::Result<UserAdapterReport> enable_user_adapters_at(const UserAdapterPaths& paths);
// Every registration the product ever wrote, out of both user files and every Claude
// Code per-project entry.
base::Result<UserAdapterReport> remove_user_adapters();

}  // namespace olvet::model::adapters
