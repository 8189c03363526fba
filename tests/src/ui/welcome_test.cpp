/*
 * Runs the first-run screen and the store error screen without a window and reads the rendered
 * nodes. The first-run screen queues its project check as a job, so a test mounts it, sees the
 * spinner heading, lets `run_jobs` deliver the answer and then looks at the heading, the `ready`
 * count or the set-up screen's props. The folders are real git repositories and temporary
 * directories, which lets the check find, fetch or miss a store on disk. The error screen has no
 * job and is rendered from its props alone.
 */
#include "src/ui/welcome.hpp"

#include <gtest/gtest.h>

#include "src/model/project_store/container.hpp"
#include "src/ui/kit/headless.hpp"
#include "src/ui/setup.hpp"
#include "tests/src/model/git_remote/store_sharing_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace welcome = olvet::ui::welcome;
using olvet::ui::Cx;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;
using sharing_test::Clone;
using sharing_test::Origin;

// A failed ASSERT here ends just this helper, so the calling test would go on without a store.
void add_store(const fs::path& root) {
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(), root).ok());
}

// The first-run screen for a folder, counting its on_ready calls.
struct FirstRun {
  fs::path folder;
  int ready = 0;
  // Declared last, so it is destroyed first, while the folder and the counter its callbacks use
  // still exist.
  std::unique_ptr<HeadlessRuntime> rt;

  // The render function and on_ready both capture `this`, so a FirstRun has to stay where it was
  // built for as long as the runtime lives.
  explicit FirstRun(fs::path f) : folder(std::move(f)) {
    rt = std::make_unique<HeadlessRuntime>([this](Cx& cx) {
      welcome::FirstRunScreenProps props{folder, [this] { ++ready; }};
      return cx.component("FirstRunScreen", "", props, &welcome::FirstRunScreen);
    });
  }
  // Looks for the h1 in the first card, as a direct child or one level deeper. The texts in
  // brackets turn a missing card or heading into a readable mismatch instead of a null access.
  std::string heading() {
    const Node* h1 = nullptr;
    std::vector<const Node*> all;
    for (const Node* n : rt->find_all_class("welcome-card")) all.push_back(n);
    if (all.empty()) return "(no card)";
    for (const Node& c : all[0]->children) {
      if (c.kind == Node::Kind::Element && c.tag == "h1") h1 = &c;
      for (const Node& cc : c.children) {
        if (cc.kind == Node::Kind::Element && cc.tag == "h1") h1 = &cc;
      }
    }
    return h1 == nullptr ? "(no heading)" : h1->inner_text();
  }
  void click(std::string_view text) {
    const Node* n = rt->find_text(text);
    ASSERT_NE(n, nullptr) << text;
    rt->fire(*n, "click");
  }
};

TEST(FirstRunTest, AFolderWithAStoreIsReadyWithoutAnyOtherPanel) {
  git_test::GitRepo repo;
  add_store(repo.root);
  fs::create_directories(repo.root / "sub");
  // The second folder holds no store of its own, so the check has to find the one in the folder
  // above it.
  for (const fs::path& folder : {repo.root, repo.root / "sub"}) {
    FirstRun f(folder);
    EXPECT_EQ(f.heading(), "Opening your project");
    EXPECT_EQ(f.rt->find_class("welcome-spinner")->inner_text(), "⟳…");
    EXPECT_EQ(f.rt->run_jobs(), 1u);
    EXPECT_EQ(f.ready, 1);
    // The screen does not change when it is ready: leaving it is up to whoever gets on_ready. No
    // second check is queued either.
    EXPECT_EQ(f.heading(), "Opening your project");
    EXPECT_EQ(f.rt->pending_jobs(), 0u);
  }
}

TEST(FirstRunTest, AReachableRemoteStoreIsCheckedOutAndAnUnreachableOneIsToldWithARetry) {
  const sharing_test::PushLimit push_limit;
  morvex_test::EnvGuard limit("OLVET_GIT_NETWORK_TIMEOUT_MS", "5000");
  Origin origin;
  Clone a(origin);
  add_store(a.root);
  ASSERT_EQ(sharing_test::commit(a), "Pushed");
  // This clone has no store in its folder until the check fetches the one that `a` pushed, which
  // is why store.meta is looked for afterwards.
  Clone b(origin);
  {
    FirstRun f(b.root);
    f.rt->run_jobs();
    EXPECT_EQ(f.ready, 1);
    EXPECT_TRUE(fs::exists(b.root / ".olvet" / "store.meta"));
  }

  Clone lost;
  // The remote is a local path that does not exist, so the fetch fails without any network.
  git_test::git(lost.root, {"remote", "add", "origin", (lost.root / "missing").string()});
  FirstRun f(lost.root);
  f.rt->run_jobs();
  EXPECT_EQ(f.ready, 0);
  EXPECT_EQ(f.heading(), "Couldn't reach this project's store");
  EXPECT_TRUE(f.rt->find_class("welcome-error")->inner_text().starts_with("Canonical store ref refs/olvet/store"))
      << f.rt->find_class("welcome-error")->inner_text();
  EXPECT_EQ(f.rt->find_class("welcome-path")->inner_text(), olvet::ui::setup::resolved_display(lost.root));
  EXPECT_EQ(f.rt->find_class("welcome-hint")->inner_text(),
            "Nothing was written. For recovery details, run `olvet doctor` from this repository.");
  // The hint promises that nothing was written, and this holds the failed check to it.
  EXPECT_FALSE(fs::exists(lost.root / ".olvet"));
  f.click("Retry");
  // Retry goes back to the spinner at once, but the new answer comes only with the next run_jobs.
  EXPECT_EQ(f.heading(), "Opening your project");
  f.rt->run_jobs();
  EXPECT_EQ(f.heading(), "Couldn't reach this project's store");
  f.click("Set up as a new project anyway");
  const auto* props = f.rt->props_of<olvet::ui::setup::ProjectSetupScreenProps>("ProjectSetupScreen");
  ASSERT_NE(props, nullptr);
  // Set-up reached past an unreachable store has to force a new one. From the plain welcome screen
  // the same flag is false.
  EXPECT_TRUE(props->force_new_store);
  EXPECT_EQ(props->folder, lost.root);
  EXPECT_NE(f.rt->find_class("setup-screen"), nullptr);
}

TEST(FirstRunTest, NoStoreAndNothingToFetchWelcomesAndTheSetUpScreenCancelsBackToTheCheck) {
  morvex_test::TempRepo outside;
  Clone alone;
  // Two ways of having nothing to fetch: a temporary folder and a clone with no remote added.
  for (const fs::path& folder : {outside.root, alone.root}) {
    FirstRun f(folder);
    f.rt->run_jobs();
    EXPECT_EQ(f.heading(), "Welcome to Olvet");
    EXPECT_EQ(f.rt->find_class("welcome-desc")->inner_text(),
              "No issue tracker was found here and there's no remote to sync from. Set this folder up as a new "
              "project to get started.");
    EXPECT_EQ(f.rt->find_class("welcome-hint")->inner_text(),
              "Creates the .olvet project store and tells your agent tools about this repo");
    f.click("Set up project");
    const auto* props = f.rt->props_of<olvet::ui::setup::ProjectSetupScreenProps>("ProjectSetupScreen");
    ASSERT_NE(props, nullptr);
    EXPECT_FALSE(props->force_new_store);
    // The callbacks are copied out because `cancel` takes down the set-up screen whose props hold
    // them, and both are called after that.
    const olvet::ui::Callback<> cancel = props->on_cancel;
    const olvet::ui::Callback<fs::path> open = props->on_open;
    cancel();
    f.rt->settle();
    EXPECT_EQ(f.heading(), "Opening your project");
    // Restarted before the first check answered: only the last answer counts.
    cancel();
    // The first check is still queued when the second starts. Both run after the store was added
    // and both find it, yet `ready` rises by one only, so the older answer is dropped.
    EXPECT_EQ(f.rt->pending_jobs(), 2u);
    // Set up meanwhile: the check now finds the store.
    add_store(folder);
    f.rt->run_jobs();
    EXPECT_EQ(f.ready, 1);
    // "Open project" after a set-up is on_ready too; the folder it names is not used.
    open(fs::path("/elsewhere"));
    EXPECT_EQ(f.ready, 2);
  }
}

// A job that ends without an answer must still end the spinner, here with a text of its own in the
// error panel.
TEST(FirstRunTest, ACheckWhoseWorkerDiesSaysItDidNotFinish) {
  morvex_test::TempRepo outside;
  FirstRun f(outside.root);
  EXPECT_EQ(f.rt->run_jobs_dying(), 1u);
  EXPECT_EQ(f.heading(), "Couldn't reach this project's store");
  EXPECT_EQ(f.rt->find_class("welcome-error")->inner_text(), "the project check did not finish");
  EXPECT_EQ(f.ready, 0);
}

TEST(StoreLoadErrorTest, ShowsTheStoreFolderAndTheErrorAsGivenWithARetry) {
  int retries = 0;
  // The path holds a byte that is not valid UTF-8, shown below as the replacement character
  // U+FFFD, and markup that has to appear as text.
  const fs::path folder = "/work/p\xff/<i>";
  HeadlessRuntime rt([&](Cx& cx) {
    welcome::StoreLoadErrorScreenProps props{folder, "bad <b>store</b>\nline two", [&] { ++retries; }};
    return cx.component("StoreLoadErrorScreen", "", props, &welcome::StoreLoadErrorScreen);
  });
  EXPECT_NE(rt.find_text("Couldn't open this project's store"), nullptr);
  EXPECT_EQ(rt.find_class("welcome-path")->inner_text(), "/work/p\xef\xbf\xbd/<i>/.olvet");
  EXPECT_EQ(rt.find_class("welcome-error")->inner_text(), "bad <b>store</b>\nline two");
  // The cause leads: it comes right after the heading, before the general reasons.
  const std::string html = rt.html();
  const std::size_t error = html.find("class=\"welcome-error\"");
  EXPECT_LT(html.find("</h1>"), error);
  EXPECT_LT(error, html.find("class=\"welcome-desc\""));
  // The inner text above keeps the tags of the error while the html has no b element, so they were
  // escaped and not dropped.
  EXPECT_EQ(rt.html().find("<b>"), std::string::npos);
  EXPECT_EQ(rt.find_all_class("welcome-icon")[0]->children[0].children.size(), 3u);  // the warning triangle
  rt.fire(*rt.find_text("Retry"), "click");
  EXPECT_EQ(retries, 1);
  EXPECT_NE(rt.html().find("<style>.welcome-screen{"), std::string::npos);
}

}  // namespace
