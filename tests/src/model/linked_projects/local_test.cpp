/*
 * Exercises linking one project to others on disk or by remote address. A local link touches three
 * places: the shared registry in the origin, the origin's local path map, and a backlink in the
 * target. A remote link writes to the registry alone, and relinking changes the path map while
 * leaving the registry as it was. The tests reload from disk after the calls, using temporary
 * repositories.
 */
#include "src/model/linked_projects/local.hpp"

#include <gtest/gtest.h>

#include <string>

#include "src/model/linked_projects.hpp"
#include "src/model/linked_projects/linked_projects_backlinks.hpp"
#include "src/model/project_store/container.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace fs = std::filesystem;
namespace lp = olvet::model::linked_projects;
namespace local = olvet::model::linked_projects::local;
namespace container = olvet::model::project_store::container;
namespace types = olvet::model::project_store::types;
using morvex_test::TempRepo;

namespace {

// Saves a new store in the repository and returns its project id for later comparison. EXPECT is
// used because ASSERT cannot appear in a function that returns a value.
std::string with_store(const TempRepo& repo, const char* key) {
  types::ProjectStore s = types::ProjectStore::create(key, key);
  EXPECT_TRUE(container::save_raw(s, repo.root).ok());
  return s.project.project_id;
}

std::vector<std::string> backlinks_of(const TempRepo& repo) {
  std::vector<std::string> out;
  for (const auto& e : lp::linked_projects_backlinks::LinkedFromRegistry::load(repo.root).origins) {
    out.push_back(e.ws_path.string());
  }
  return out;
}

}  // namespace

TEST(LinkingOperations, ALocalLinkRecordsIdPathAndBacklink) {
  TempRepo origin, target, bare;
  with_store(origin, "origin");
  const std::string target_id = with_store(target, "web");
  ASSERT_TRUE(local::add_linked_project(origin.root, {"web", "Web", target.root, "hint", "git@x:web.git"}).ok());
  auto registry = lp::LinkedProjectRegistry::load(origin.root);
  ASSERT_EQ(registry.projects.size(), 1u);
  // The caller never passes an id, so this one was read from the store in the target folder.
  EXPECT_EQ(registry.projects[0].project_id, target_id);
  EXPECT_EQ(registry.projects[0].portable_hint, "hint");
  auto map = lp::LocalResolutionMap::load(origin.root);
  ASSERT_EQ(map.paths.size(), 1u);
  EXPECT_EQ(map.paths[0].path, target.root);
  EXPECT_EQ(backlinks_of(target).size(), 1u);
  // A folder without a store: no id, the path still recorded.
  ASSERT_TRUE(local::add_linked_project(origin.root, {"bare", "Bare", bare.root, std::nullopt, std::nullopt}).ok());
  EXPECT_FALSE(lp::LinkedProjectRegistry::load(origin.root).projects[1].project_id);
  EXPECT_EQ(lp::LocalResolutionMap::load(origin.root).paths.size(), 2u);
  // A key already held: refused, nothing of the origin's changed.
  const std::string before = git_test::file_text(origin.root / lp::kRegistryFile);
  // The duplicate key is refused although the folder differs, and the registry text stays the
  // same.
  EXPECT_EQ(local::add_linked_project(origin.root, {"web", "Again", bare.root, std::nullopt, std::nullopt}).message(),
            "A linked project with key 'web' already exists");
  EXPECT_EQ(git_test::file_text(origin.root / lp::kRegistryFile), before);
  // A registry that does not read is refused by name, not replaced.
  origin.write(std::string(lp::kRegistryFile), "projects = 5\n");
  auto refused = local::register_remote_project(origin.root, "api", "API", "git@x:api.git");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("linked-projects.toml"), std::string::npos) << refused.message();
  EXPECT_EQ(git_test::file_text(origin.root / lp::kRegistryFile), "projects = 5\n");
}

TEST(LinkingOperations, RemoteLinksCountTowardTheLimitAndTouchNoLocalFile) {
  TempRepo origin;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(local::register_remote_project(origin.root, "k" + std::to_string(i), "K", "git@x:k.git").ok());
  }
  EXPECT_FALSE(fs::exists(origin.root / lp::kLocalMapFile));
  // Keys k0 to k9 fill the ten places, so k10 is the eleventh and is refused.
  EXPECT_EQ(local::register_remote_project(origin.root, "k10", "K", "r").message(),
            "Cannot add more than 10 linked projects");
}

TEST(LinkingOperations, RelinkMovesTheLocalPathAndWarnsOnAnotherProject) {
  TempRepo origin, first, other, bare;
  with_store(origin, "origin");
  with_store(first, "web");
  const std::string other_id = with_store(other, "api");
  ASSERT_TRUE(local::add_linked_project(origin.root, {"web", "Web", first.root, std::nullopt, std::nullopt}).ok());
  const std::string registry = git_test::file_text(origin.root / lp::kRegistryFile);
  EXPECT_EQ(local::relink_project(origin.root, "none", bare.root).message(), "No linked project with key 'none' found");
  // The capture spans both relinks. The first target has a different project id and warns; the
  // second has no store, hence no id to compare, and must add nothing to the output.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(local::relink_project(origin.root, "web", other.root).ok());
  ASSERT_TRUE(local::relink_project(origin.root, "web", bare.root).ok());
  const std::string err = testing::internal::GetCapturedStderr();
  // The expected id in the message is the one recorded when the link was made, and it is still in
  // the registry after both relinks.
  EXPECT_EQ(err, "Warning: relinking 'web' \u2014 expected project id '" +
                     lp::LinkedProjectRegistry::load(origin.root).projects[0].project_id.value_or("") +
                     "' but target has '" + other_id + "'. Proceeding with relink.\n");
  auto map = lp::LocalResolutionMap::load(origin.root);
  // Still one entry, because relinking replaces the path held for the key instead of adding a
  // second one.
  ASSERT_EQ(map.paths.size(), 1u);
  EXPECT_EQ(map.paths[0].path, bare.root);
  EXPECT_EQ(git_test::file_text(origin.root / lp::kRegistryFile), registry);
  // A remote-only link gets a local path and a backlink.
  ASSERT_TRUE(local::register_remote_project(origin.root, "api", "API", "git@x:api.git").ok());
  ASSERT_TRUE(local::relink_project(origin.root, "api", other.root).ok());
  // This folder has now been relinked to twice, as web and as api, yet lists the origin once,
  // because backlinks are kept per origin path and not per key.
  EXPECT_EQ(backlinks_of(other).size(), 1u);
}
