// The linked projects on real folders: resolved, known by URL, unresolved; the projects
// that link back and the ones they link to, each once, never the open project; a failed
// or refused clone with its one line; and the execution projects made of them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/model/linked_projects.hpp"
#include "src/model/linked_projects/linked_projects_backlinks.hpp"
#include "src/ui/app/utils.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace lp = olvet::model::linked_projects;
namespace utils = olvet::ui::app::utils;
using olvet::ui::app::state::LinkedProjectEntry;
using ui_project_test::ProjectTest;

class LinkedTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    init_store();
  }
  static void link(const fs::path& from, const std::vector<std::tuple<std::string, std::string, fs::path>>& locals,
                   const std::vector<std::pair<std::string, std::string>>& remotes = {}) {
    lp::LinkedProjectRegistry registry;
    lp::LocalResolutionMap map;
    for (const auto& [key, label, path] : locals) {
      lp::LinkedProject p;
      p.key = key;
      p.label = label;
      registry.projects.push_back(p);
      map.paths.push_back(lp::LocalPath{key, path});
    }
    for (const auto& [key, url] : remotes) {
      lp::LinkedProject p;
      p.key = key;
      p.label = key;
      if (!url.empty()) p.repo = url;
      registry.projects.push_back(p);
    }
    ASSERT_TRUE(registry.save(from).ok());
    ASSERT_TRUE(map.save(from).ok());
  }
  static std::vector<std::string> keys(const std::vector<LinkedProjectEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.key + (e.available ? "" : "!") + ":" + std::to_string(e.issues.size()));
    return out;
  }
};

TEST_F(LinkedTest, RegisteredProjectsResolveByFolderByUrlOrNotAtAll) {
  EXPECT_TRUE(utils::load_all_linked_entries(repo).empty());
  const fs::path a = tmp / "a";
  make_project(a, 2);
  testing::internal::CaptureStderr();
  link(repo, {{"a", "Project A", a / ".olvet" / ".." }, {"gone", "Gone", tmp / "missing"}},
       {{"nourl", ""}, {"bad", "-upload-pack=touch " + (tmp / "ran").string()}, {"helper", "ext::sh -c touch% /tmp/x"},
        {"nothere", (tmp / "none.git").string()}});
  const auto entries = utils::load_all_linked_entries(repo);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(keys(entries), (std::vector<std::string>{"a:2", "gone!:0", "nourl!:0", "bad!:0", "helper!:0",
                                                     "nothere!:0"}));
  EXPECT_EQ(entries[0].label, "Project A");
  EXPECT_TRUE(entries[0].root);
  EXPECT_FALSE(entries[1].root);
  EXPECT_EQ(entries[3].remote_url, "-upload-pack=touch " + (tmp / "ran").string());
  for (const char* key : {"bad", "helper", "nothere"}) {
    EXPECT_NE(err.find(std::string("Remote clone failed for ") + key + ": "), std::string::npos) << err;
  }
  EXPECT_EQ(err.find("Remote clone failed for gone"), std::string::npos);
  EXPECT_FALSE(fs::exists(tmp / "ran"));
  // The resolved project now knows that this one links to it.
  const auto back = lp::linked_projects_backlinks::LinkedFromRegistry::load(a).origins;
  ASSERT_EQ(back.size(), 1u);

  // The dashboard loads the same list on its pool when it opens.
  open_headless({}, {false, false, true});
  EXPECT_TRUE(app().linked_projects.peek().empty());
  testing::internal::CaptureStderr();
  headless->run_jobs();
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(keys(app().linked_projects.peek()), keys(entries));

  const auto projects = utils::execution_linked_projects(entries);
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].key, "a");
  EXPECT_EQ(projects[0].issues.size(), 2u);
}

TEST_F(LinkedTest, BacklinksAddEachProjectOnceAndNeverTheOpenOne) {
  // A and B link to the open project L; A also links to B and to L.
  const fs::path a = tmp / "a";
  const fs::path b = tmp / "b";
  make_project(a, 1);
  make_project(b, 3);
  link(a, {{"b", "B from A", b}, {"l", "L from A", repo}});
  namespace bl = lp::linked_projects_backlinks;
  bl::LinkedFromRegistry from;
  from.origins = {bl::LinkedFromOrigin{a, "a", "A"}, bl::LinkedFromOrigin{b, "b", "B"},
                  bl::LinkedFromOrigin{tmp / "vanished", "v", "V"}, bl::LinkedFromOrigin{repo, "self", "Self"}};
  ASSERT_TRUE(from.save(repo).ok());
  const auto entries = utils::load_all_linked_entries(repo);
  EXPECT_EQ(keys(entries), (std::vector<std::string>{"a:1", "b:3"}));
  EXPECT_EQ(entries[1].label, "B from A");

  // A registered key is not appended again, but what its origin links to still is.
  link(repo, {{"a", "Registered A", a}});
  from.origins = {bl::LinkedFromOrigin{a, "a", "A"}};
  ASSERT_TRUE(from.save(repo).ok());
  EXPECT_EQ(keys(utils::load_all_linked_entries(repo)), (std::vector<std::string>{"a:1", "b:3"}));
}

TEST(ExecutionLinkedProjectsTest, OnlyAvailableEntriesInOrder) {
  std::vector<LinkedProjectEntry> entries(3);
  entries[0].key = "x";
  entries[0].available = true;
  entries[0].root = fs::path("/x");
  entries[1].key = "y";
  entries[2].key = "z";
  entries[2].available = true;
  entries[2].issues.resize(2);
  const auto projects = utils::execution_linked_projects(entries);
  ASSERT_EQ(projects.size(), 2u);
  EXPECT_EQ(projects[0].key, "x");
  EXPECT_EQ(projects[0].root, fs::path("/x"));
  EXPECT_EQ(projects[1].issues.size(), 2u);
}

}  // namespace
