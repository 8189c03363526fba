/*
 * Supplies the pieces the server modes share: the hub's service descriptor, the defect text of the
 * store owners and the sidecar configuration. The stdio server and the owner process both build
 * that configuration from a path, so both must arrive at the same root and cache folder. Its
 * health hook reads the same defect text that `owner_health` gives other callers.
 */
#include "src/mcp/mod.hpp"

#include "src/model/git_remote/runtime.hpp"
#include "src/model/store_owner.hpp"

namespace olvet::mcp {

toolhost::service::Service hub_service() {
  toolhost::service::Service s;
  s.name = std::string(kHub.name);
  s.default_port = kHub.default_port;
  s.description = "Olvet MCP hub (loopback HTTP)";
  return s;
}

std::optional<std::string> owner_health() {
  if (auto defect = model::store_owner::resident_defect()) return defect->detail();
  return std::nullopt;
}

toolhost::sidecar::SidecarConfig sidecar_config(const std::filesystem::path& path) {
  namespace runtime = model::git_remote::runtime;
  const auto repo = runtime::find_repo_root(path);
  // Outside a repository the path itself is made canonical, so a plain folder still gets a
  // configuration.
  const std::filesystem::path root = runtime::canonical_workspace_root(repo.ok() ? *repo : path);
  auto config = toolhost::sidecar::SidecarConfig::make("olvet", root, root / ".olvet" / "cache")
                    .with_owner_args({"--path", root.string(), "mcp-owner"})
                    .with_idle_timeout_env("OLVET_OWNER_IDLE_TIMEOUT_MS")
                    .with_drain([root] {
                      // Waits behind every queued write; its outcome does not matter. Then the
                      // pushes that calls reported as queued finish before the process ends.
                      (void)model::store_owner::mutate(root, [] { return base::ok(); });
                      (void)model::git_remote::store::wait_for_background_pushes(
                          model::git_remote::store::store_push_timeout());
                    })
                    .with_health([] {
                      // A defect gives Unhealthy with its text as the detail; without one the
                      // state is Ready and the detail stays empty.
                      auto defect = owner_health();
                      return toolhost::sidecar::OwnerHealth{
                          defect ? toolhost::sidecar::OwnerHealthState::Unhealthy
                                 : toolhost::sidecar::OwnerHealthState::Ready,
                          std::move(defect)};
                    });
  config.version = "0.8.0";
  config.watch_path = root / ".olvet";
  return config;
}

}  // namespace olvet::mcp
