#include "src/mcp/mod.hpp"

#include "src/model/git_remote/runtime.hpp"

namespace olvet::mcp {

toolhost::sidecar::SidecarConfig sidecar_config(const std::filesystem::path& path) {
  namespace runtime = model::git_remote::runtime;
  const auto repo = runtime::find_repo_root(path);
  const std::filesystem::path root = runtime::canonical_workspace_root(repo.ok() ? *repo : path);
  auto config = toolhost::sidecar::SidecarConfig::make("olvet", root, root / ".olvet" / "cache")
                    .with_owner_args({"--path", root.string(), "mcp-owner"})
                    .with_idle_timeout_env("OLVET_OWNER_IDLE_TIMEOUT_MS");
  config.version = "0.8.0";
  config.watch_path = root / ".olvet";
  return config;
}

}  // namespace olvet::mcp
