/*
 * Checks how projects are linked and unlinked, how a path is traced to its main checkout, and how
 * the projects known on this machine are listed, using real git repositories and files on disk. A
 * local link involves three files: a registry and a local path map in the linking project, and a
 * back-link file in the linked one. Tests read these back through their loaders, or as raw text
 * where a file must stay unchanged. The known-project tests point OLVET_DATA_DIR at a temporary
 * folder, so the library they read is their own.
 */
#include "src/model/service_linked_projects.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/linked_projects/linked_projects_backlinks.hpp"
#include "src/model/project_store/container.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/src/model/file_size_limit.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace olvet::model::service_linked_projects {
namespace {

namespace fs = std::filesystem;
namespace container = project_store::container;
namespace types = project_store::types;
namespace lp = linked_projects;
using lp::linked_projects_backlinks::LinkedFromOrigin;
using lp::linked_projects_backlinks::LinkedFromRegistry;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;

// A git repository holding a store; its project id.
struct Project : git_test::GitRepo {
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow. The id is kept so that tests can compare it with what a link recorded.
  explicit Project(const char* key) {
    types::ProjectStore s = types::ProjectStore::create(key, key);
    EXPECT_TRUE(container::save_raw(s, root).ok());
    id = s.project.project_id;
  }
  std::string id;
};

// Loads the back-link file afresh and keeps only the folder of each origin, in stored order.
std::vector<fs::path> origins_of(const fs::path& root) {
  std::vector<fs::path> out;
  for (const LinkedFromOrigin& o : LinkedFromRegistry::load(root).origins) out.push_back(o.ws_path);
  return out;
}

std::string text_of(const fs::path& path) { return git_test::file_text(path); }

TEST(LinkedProjectRoots, CanonicalRepoRoot) {
  git_test::GitRepo repo;
  TempRepo plain, worktrees;
  repo.mkdir("sub/deeper");
  // The worktree lies in another temporary folder, so walking up from it would not reach the main
  // checkout; the answer has to come from git's own worktree data.
  const fs::path worktree = worktrees.root / "wt";
  git_test::git(repo.root, {"worktree", "add", "-q", "-b", "side", worktree.string()});
  struct Case {
    fs::path path;
    fs::path root;
  };
  // A linked worktree leads to the main checkout, even from a folder in it that does not exist.
  // Outside a repository the path comes back as given, whether it exists or not.
  for (const Case& c : std::vector<Case>{{repo.root, repo.root},
                                         {repo.root / "sub/deeper", repo.root},
                                         {worktree, repo.root},
                                         {worktree / "missing", repo.root},
                                         {plain.root, plain.root},
                                         {plain.root / "x/", plain.root / "x/"}}) {
    EXPECT_TRUE(project_registry::paths_equal(canonical_repo_root(c.path), c.root))
        << c.path << " gave " << canonical_repo_root(c.path);
  }
}

TEST(LinkedProjectServices, LinkThroughALinkedWorktreeRecordsTheMainCheckout) {
  Project origin("origin"), web("web");
  TempRepo worktrees;
  const fs::path web_worktree = worktrees.root / "web-wt";
  git_test::git(web.root, {"worktree", "add", "-q", "-b", "side", web_worktree.string()});
  const fs::path origin_worktree = worktrees.root / "origin-wt";
  git_test::git(origin.root, {"worktree", "add", "-q", "-b", "side", origin_worktree.string()});

  // Both ends given through their linked worktrees: the files land in the main checkouts.
  ASSERT_TRUE(link_local_project(origin_worktree / "sub", {"web", "Web", web_worktree, std::nullopt, std::nullopt}).ok());
  // Read from the main checkout, although the call was given a folder "sub" in the worktree that
  // the test does not create.
  const auto registry = lp::LinkedProjectRegistry::load(origin.root);
  ASSERT_EQ(registry.projects.size(), 1u);
  // The caller passes no project id; the one recorded must equal the id in web's own store.
  EXPECT_EQ(registry.projects[0].project_id, web.id);
  const auto map = lp::LocalResolutionMap::load(origin.root);
  ASSERT_EQ(map.paths.size(), 1u);
  EXPECT_TRUE(project_registry::paths_equal(map.paths[0].path, web.root)) << map.paths[0].path;
  EXPECT_FALSE(fs::exists(origin_worktree / ".olvet/linked-projects.toml"));
  const auto origins = origins_of(web.root);
  ASSERT_EQ(origins.size(), 1u);
  EXPECT_TRUE(project_registry::paths_equal(origins[0], origin.root)) << origins[0];

  // Reading through the worktree must reach the same registry and map, so the link shows up as
  // resolved there too.
  const auto states = load_linked_project_states(origin_worktree);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].key, "web");
  ASSERT_TRUE(std::holds_alternative<lp::LinkedProjectState::Resolved>(states[0].state));

  // Relinking through the worktree too records the main checkout.
  lp::LocalResolutionMap elsewhere;
  // The map is first pointed at a wrong folder, so the check after relinking passes only if the
  // path was really rewritten.
  elsewhere.set_path("web", "/elsewhere");
  ASSERT_TRUE(elsewhere.save(origin.root).ok());
  ASSERT_TRUE(relink_local_project(origin_worktree, "web", web_worktree).ok());
  EXPECT_TRUE(project_registry::paths_equal(lp::LocalResolutionMap::load(origin.root).paths.at(0).path, web.root));

  ASSERT_TRUE(link_remote_project(origin_worktree, "api", "API", "git@example.com:api.git").ok());
  // The remote link is added after web, hence index 1, and its address is kept in the registry.
  EXPECT_EQ(lp::LinkedProjectRegistry::load(origin.root).projects.at(1).repo, "git@example.com:api.git");
}

// Each test starts with origin linking web by folder and api by address only, while web's
// back-link file names both origin and other. An unlink therefore has something to remove and
// something that must survive. The helpers reload from disk on each call, so they show what was
// saved.
class Unlinking : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(link_local_project(origin_.root, {"web", "Web", web_.root, std::nullopt, std::nullopt}).ok());
    ASSERT_TRUE(link_remote_project(origin_.root, "api", "API", "git@example.com:api.git").ok());
    // Another project linking web as well: its back-link must stay.
    auto backlinks = LinkedFromRegistry::load(web_.root);
    // Written straight into web's file; the project named here holds no link of its own.
    backlinks.origins.push_back({other_.root, "other", "other"});
    ASSERT_TRUE(backlinks.save(web_.root).ok());
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& p : lp::LinkedProjectRegistry::load(origin_.root).projects) out.push_back(p.key);
    return out;
  }
  // Only links with a folder on this machine appear in this map, so api is not listed.
  std::vector<std::string> local_keys() const {
    std::vector<std::string> out;
    for (const auto& p : lp::LocalResolutionMap::load(origin_.root).paths) out.push_back(p.key);
    return out;
  }
  fs::path registry_file() const { return origin_.root / lp::kRegistryFile; }
  fs::path map_file() const { return origin_.root / lp::kLocalMapFile; }
  fs::path backlink_file() const { return web_.root / lp::linked_projects_backlinks::kLinkedFromFile; }

  Project origin_{"origin"};
  Project web_{"web"};
  Project other_{"other"};
};

TEST_F(Unlinking, ALocalLinkDropsItsBacklinkOnly) {
  ASSERT_EQ(origins_of(web_.root).size(), 2u);
  // The path is a subfolder that was not created, yet the files at the repository root are the
  // ones changed.
  ASSERT_TRUE(unlink_project(origin_.root / "sub", "web").ok());
  EXPECT_EQ(keys(), (std::vector<std::string>{"api"}));
  EXPECT_TRUE(local_keys().empty());
  const auto left = origins_of(web_.root);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], other_.root);
}

TEST_F(Unlinking, KeysMatchByteForByte) {
  const std::string registry = text_of(registry_file());
  const std::string map = text_of(map_file());
  const std::string backlinks = text_of(backlink_file());
  // Near misses by case, trailing space and prefix. Each must be refused, and the raw texts
  // compared below show that none of the three files changed.
  for (const char* key : {"WEB", "Web", "web ", "ap"}) {
    EXPECT_EQ(unlink_project(origin_.root, key).message(), fmt::format("No linked project with key '{}' found", key));
  }
  EXPECT_EQ(text_of(registry_file()), registry);
  EXPECT_EQ(text_of(map_file()), map);
  EXPECT_EQ(text_of(backlink_file()), backlinks);
}

TEST_F(Unlinking, ARemoteOnlyLinkChangesOnlyTheOwnFiles) {
  const std::string backlinks = text_of(backlink_file());
  // A link known only by address has no folder to hold a back-link, so web's file, which belongs
  // to another link, has to stay byte for byte.
  ASSERT_TRUE(unlink_project(origin_.root, "api").ok());
  EXPECT_EQ(keys(), (std::vector<std::string>{"web"}));
  EXPECT_EQ(local_keys(), (std::vector<std::string>{"web"}));
  EXPECT_EQ(text_of(backlink_file()), backlinks);
}

TEST_F(Unlinking, AGoneOrBrokenLinkedFolderStillUnlinks) {
  // The linked project's back-link file does not read: left as it is.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(backlink_file(), "origins = 7\n").ok());
  ASSERT_TRUE(unlink_project(origin_.root, "web").ok());
  // A back-link file that does not read does not fail the unlink, and its content is not
  // overwritten. The project's own files are treated more strictly in the next test.
  EXPECT_EQ(text_of(backlink_file()), "origins = 7\n");

  // The key web is free again after the unlink, so it can be linked to another folder, which is
  // then deleted.
  ASSERT_TRUE(link_local_project(origin_.root, {"web", "Web", other_.root, std::nullopt, std::nullopt}).ok());
  fs::remove_all(other_.root);
  ASSERT_TRUE(unlink_project(origin_.root, "web").ok());
  // Writing a back-link could have recreated the folder, so its absence is checked again.
  EXPECT_FALSE(fs::exists(other_.root));
  EXPECT_EQ(keys(), (std::vector<std::string>{"api"}));
  EXPECT_TRUE(local_keys().empty());
}

TEST_F(Unlinking, OwnFilesThatDoNotReadOrWriteFail) {
  // A local map that exists but does not read is refused, not replaced by an empty one.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(map_file(), "paths = 5\n").ok());
  // Taken before the call to show that the map is read before the registry is saved: a refusal
  // leaves both files as they were.
  const std::string registry = text_of(registry_file());
  auto refused = unlink_project(origin_.root, "web");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("linked-projects.local.toml"), std::string::npos) << refused.message();
  EXPECT_EQ(text_of(registry_file()), registry);
  EXPECT_EQ(text_of(map_file()), "paths = 5\n");

  // The local map cannot be written (it would grow beyond the file size limit set here):
  // the registry, saved first, keeps its change.
  lp::LocalResolutionMap map;
  // The pad entry remains when web is removed, so the new map would still hold over 8192
  // characters and cannot fit under the limit of 4096 bytes.
  map.paths = {{"web", web_.root}, {"pad", fs::path("/" + std::string(8192, 'p'))}};
  ASSERT_TRUE(map.save(origin_.root).ok());
  // The lambda confines the limit to this one call; it ends on return, before the checks below
  // run.
  const auto failed = [&] {
    const model_test::FileSizeLimit limit(4096);
    return unlink_project(origin_.root, "web");
  }();
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.message().find("linked-projects.local.toml"), std::string::npos) << failed.message();
  // Shows the order of saving: the registry has already lost web, the map whose write failed still
  // has both entries, and the back-links, which come last, are untouched.
  EXPECT_EQ(keys(), (std::vector<std::string>{"api"}));
  EXPECT_EQ(local_keys(), (std::vector<std::string>{"web", "pad"}));
  EXPECT_EQ(origins_of(web_.root).size(), 2u);
}

class KnownProjects : public ::testing::Test {
 protected:
  // The ordered JSON type keeps fields in the order they were written, so a dump can be compared
  // as a string.
  static nlohmann::ordered_json json_of(const KnownProjectState& s) {
    nlohmann::ordered_json j;
    to_json(j, s);
    return j;
  }
  TempRepo data_;
  // Takes a pointer into data_, so data_ must be declared first. Members are destroyed in reverse,
  // which ends this guard before the folder goes.
  EnvGuard data_env_{"OLVET_DATA_DIR", data_.root.c_str()};
};

TEST_F(KnownProjects, FourHealthStatesAndTheirJson) {
  Project ready("web");
  git_test::GitRepo unmanaged;
  Project broken("broken");
  ASSERT_TRUE(base::atomic_file::write_file_atomic(broken.root / ".olvet/store.meta", "not a store").ok());
  auto broken_load = container::load(broken.root);
  ASSERT_FALSE(broken_load.ok());
  // The load's own message is kept, so the expected recovery text can include it without repeating
  // its wording here.
  const std::string load_error = broken_load.message();
  ready.mkdir("sub");
  const fs::path gone = data_.root / "gone";

  struct Case {
    fs::path path;
    KnownProjectState state;
    // When empty, the exact dump is not compared; the checks on recovery and project_id still run.
    std::string json;
  };
  const std::string r = ready.root.string();
  const std::string u = unmanaged.root.string();
  const std::string b = broken.root.string();
  const std::string g = gone.string();
  // The name is the saved one: the stores were created as "web" and "broken", yet each state says
  // "Web". Paths ending in "sub" or "." are reported as the repository root.
  const std::vector<Case> cases = {
      {ready.root, {"Web", r, ready.id, "ready", 30, std::nullopt},
       R"({"name":"Web","root":")" + r + R"(","project_id":")" + ready.id + R"(","health":"ready","last_opened":30})"},
      {ready.root / "sub", {"Web", r, ready.id, "ready", 30, std::nullopt}, ""},
      {gone,
       {"Web", g, std::nullopt, "missing", 30,
        "The saved project path is missing; relink or reopen the project on this machine."},
       R"({"name":"Web","root":")" + g + R"(","project_id":null,"health":"missing","last_opened":30,)"
       R"("recovery":"The saved project path is missing; relink or reopen the project on this machine."})"},
      {unmanaged.root / ".",
       {"Web", u, std::nullopt, "unmanaged", 30, "Initialize Olvet in '" + u + "' before targeting it."},
       R"({"name":"Web","root":")" + u + R"(","project_id":null,"health":"unmanaged","last_opened":30,)"
       R"("recovery":"Initialize Olvet in ')" + u + R"(' before targeting it."})"},
      {broken.root,
       {"Web", b, std::nullopt, "unreadable", 30, "Repair this project's Olvet store: " + load_error}, ""},
  };
  for (const Case& c : cases) {
    const KnownProjectState state = known_project_state({c.path, "Web", 30});
    EXPECT_EQ(state, c.state) << c.path;
    const auto j = json_of(state);
    if (!c.json.empty()) {
      EXPECT_EQ(j.dump(), c.json);
    }
    // Two kinds of absence are written differently: recovery is left out when there is nothing to
    // repair, while project_id stays in the object and becomes null.
    EXPECT_EQ(j.contains("recovery"), state.health != "ready") << c.path;
    EXPECT_EQ(j.at("project_id").is_null(), state.health != "ready") << c.path;
  }
}

TEST_F(KnownProjects, DiscoveryListsTheLibraryNewestFirst) {
  EXPECT_TRUE(discover_known_projects().empty());  // no library file yet
  Project a("a"), b("b");
  const fs::path gone = data_.root / "gone";
  // Entries are written oldest first, 10, 20, 30, so the expected order B, Gone, A shows that the
  // list is not simply in file order. A project whose folder is missing stays in the list.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(
                  data_.root / "projects.toml",
                  fmt::format("[[projects]]\npath = \"{}\"\nname = \"A\"\nlast_opened = 10\n"
                              "[[projects]]\npath = \"{}\"\nname = \"Gone\"\nlast_opened = 20\n"
                              "[[projects]]\npath = \"{}\"\nname = \"B\"\nlast_opened = 30\n",
                              a.root.string(), gone.string(), b.root.string()))
                  .ok());
  std::vector<std::string> seen;
  for (const KnownProjectState& s : discover_known_projects()) seen.push_back(s.name + ":" + s.health);
  EXPECT_EQ(seen, (std::vector<std::string>{"B:ready", "Gone:missing", "A:ready"}));

  // With all three variables unset, discovery gives an empty list instead of failing. These guards
  // are locals, so they end before the fixture's own guard on OLVET_DATA_DIR.
  EnvGuard no_data("OLVET_DATA_DIR", nullptr);
  EnvGuard no_xdg("XDG_DATA_HOME", nullptr);
  EnvGuard no_home("HOME", nullptr);
  EXPECT_TRUE(discover_known_projects().empty());
}

}  // namespace
}  // namespace olvet::model::service_linked_projects
