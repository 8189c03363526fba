// The product's resident owner configuration for a repository.
#include "src/mcp/mod.hpp"

#include <gtest/gtest.h>

#include "tests/src/model/git_remote/git_fixture.hpp"

namespace {

// Asked from a nested folder, so `root` shows that the configuration climbs to the repository
// root; the cache, endpoint and watch paths and the `--path` argument must all use that root,
// never `sub/dir`.
TEST(McpSidecarConfig, TheProductsValuesForTheCanonicalRoot) {
  git_test::GitRepo repo;
  repo.mkdir("sub/dir");
  const auto c = olvet::mcp::sidecar_config(repo.root / "sub" / "dir");
  EXPECT_EQ(c.name, "olvet");
  EXPECT_EQ(c.version, "0.8.0");
  EXPECT_EQ(c.root, repo.root);
  EXPECT_EQ(c.cache_dir, repo.root / ".olvet" / "cache");
  EXPECT_EQ(c.endpoint_path(), repo.root / ".olvet" / "cache" / "mcp-owner.json");
  EXPECT_EQ(c.owner_args, (std::vector<std::string>{"--path", repo.root.string(), "mcp-owner"}));
  EXPECT_EQ(c.watch_path, repo.root / ".olvet");
  EXPECT_EQ(c.idle_timeout_env, "OLVET_OWNER_IDLE_TIMEOUT_MS");
  // 600000 ms is ten minutes; the response limit below is five.
  EXPECT_EQ(c.idle_timeout, std::chrono::milliseconds(600000));
  EXPECT_EQ(c.response_timeout, std::chrono::milliseconds(300000));
}

}  // namespace
