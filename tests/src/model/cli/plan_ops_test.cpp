// The resolver, derived order, ready front, next item and views of work plans: in-memory
// resolvers for the rules, real stores for what reads projects.
#include "src/model/cli/plan_ops.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "base/src/atomic_file.hpp"

#include "src/model/git_remote/remote.hpp"
#include "src/model/linked_projects.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace ops = olvet::model::cli::plan_ops;
namespace plan = olvet::model::plan;
using ops::IssueResolver;
using plan::PlanEntry;
using plan::PlanExecutionState;
using plan_test::Issue;
using plan_test::issue;
using plan_test::locals;
using plan_test::Project;
using plan_test::Status;

// Checks how the entries of work plans are judged, ordered, chosen and shown. An IssueResolver
// holds issues by project key and derives an execution state for each from its status, its
// resolution and its dependencies; the ready front, the next item and the views build on that.
// Tests of single rules fill a resolver or an issue map in memory. The others write projects to
// disk and pass a root path, so plans and links must be saved before the call. Published and link
// set up linked projects that are read from a cache clone.
std::vector<std::string> ids_of(const std::vector<PlanEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.project_key == "local" ? e.issue_id : e.project_key + "/" + e.issue_id);
  return out;
}

// Everything goes under the key "local", where bare dependency ids of these issues are looked up;
// issues of other projects are inserted afterwards by the test.
IssueResolver resolver_of(const std::vector<Issue>& issues) {
  IssueResolver r;
  for (const auto& i : issues) r.insert("local", i);
  return r;
}

// Takes the issue by value and returns the changed copy, so it can be used inside the nested case
// lists.
Issue recorded(Issue i, std::string at) {
  i.recorded_at = std::move(at);
  return i;
}

TEST(PlanResolver, ResolvesStatesBlockersAndDoneness) {
  // Done but replaced by another issue: it counts as landed, yet its done flag must be false.
  Issue superseded = issue("S", Status::Done);
  superseded.superseded_by = "X";
  // A has four dependencies. D is done and web:Q is done in its own project, so the declined R and
  // the unknown Z are left as blockers, in the order they were listed.
  IssueResolver r = resolver_of({issue("A", Status::Active, {"D", "R", "web:Q", "Z"}), issue("D", Status::Done),
                                 issue("R", Status::Declined), issue("O"), issue("BLANK", Status::Backlog, {}, {}, "  "),
                                 issue("READY", Status::Active, {"D"}, {"mid"}, "done by x"), superseded,
                                 issue("W", Status::Active, {"ISS-3"})});
  // Inserted after A, which depends on it: states are worked out when resolve is called, not at
  // insertion.
  r.insert("web", issue("Q", Status::Done));
  // Exists under "web" alone, so that W's bare ISS-3 must stay blocked although an issue with that
  // id is done elsewhere.
  r.insert("web", issue("ISS-3", Status::Done));
  struct Case {
    const char* key;
    const char* id;
    PlanExecutionState state;
    std::vector<std::string> blocked_by;
    bool done;
  };
  // A declined issue is landed but not done. BLANK has a resolution of blanks, which counts as
  // none and leaves it Open, while the written one of READY makes it Ready.
  const Case cases[] = {
      {"local", "A", PlanExecutionState::Blocked, {"R", "Z"}, false},
      {"local", "D", PlanExecutionState::Landed, {}, true},
      {"local", "R", PlanExecutionState::Landed, {}, false},
      {"local", "O", PlanExecutionState::Open, {}, false},
      {"local", "BLANK", PlanExecutionState::Open, {}, false},
      {"local", "READY", PlanExecutionState::Ready, {}, false},
      {"local", "S", PlanExecutionState::Landed, {}, false},
      {"local", "W", PlanExecutionState::Blocked, {"ISS-3"}, false},  // bare refs stay in the resolving project
  };
  for (const auto& c : cases) {
    auto item = r.resolve(c.key, c.id);
    ASSERT_TRUE(item) << c.id;
    EXPECT_EQ(item->execution_state, c.state) << c.id;
    EXPECT_EQ(item->blocked_by, c.blocked_by) << c.id;
    EXPECT_EQ(item->done, c.done) << c.id;
  }
  // Lookup is exact in case for key and id, unlike plan entry validation, which takes "LOCAL" too.
  EXPECT_EQ(r.resolve("LOCAL", "A"), std::nullopt);
  EXPECT_EQ(r.resolve("local", "a"), std::nullopt);
  EXPECT_EQ(r.status("web", "Q"), Status::Done);
  // The eight issues inserted as "local"; the two of "web" are not in this map.
  EXPECT_EQ(r.local_issue_map().size(), 8u);
  EXPECT_EQ(r.resolve("local", "READY")->labels, (std::vector<std::string>{"mid"}));
}

TEST(PlanResolver, PlanEntryChecks) {
  IssueResolver r = resolver_of({issue("ISS-1"), issue("ISS-2", Status::Done), issue("ISS-3", Status::Declined)});
  struct Case {
    const char* key;
    const char* id;
    bool allow_done;
    std::string message;  // empty: accepted
  };
  const std::string own = "plan ownership is local; express linked blockers with canonical cross-project depends_on refs instead";
  // allow_done lifts the refusal for done and for retired issues, but not the one for an unknown
  // id. " local" with its leading blank is not trimmed: it is treated as another project, and the
  // message keeps the blank.
  const Case cases[] = {
      {"local", "ISS-1", false, ""},
      {"LOCAL", "ISS-2", false, "Cannot add LOCAL/ISS-2 to plan: done issues do not belong in the live sequence"},
      {"LOCAL", "ISS-2", true, ""},
      {"local", "ISS-3", false, "Cannot add local/ISS-3 to plan: retired issues do not belong in the live sequence"},
      {"local", "ISS-3", true, ""},
      {"local", "ISS-9", true, "Cannot add local/ISS-9 to plan: local issue not found"},
      {" local", "ISS-1", false, "Cannot add  local/ISS-1 to plan: " + own},
      {"web", "ISS-1", false, "Cannot add web/ISS-1 to plan: " + own},
      {"we b", "ISS-1", false, "Invalid plan ref 'we b/ISS-1': project key is malformed"},
      {"", "ISS-1", false, "Invalid plan ref '/ISS-1': project key is malformed"},
      {"local", "not an id", false, "Invalid plan ref 'local/not an id': issue id is malformed"},
  };
  for (const auto& c : cases) {
    const auto s = ops::validate_plan_entry(r, c.key, c.id, c.allow_done);
    // Acceptance is compared as an empty string, so one check covers both outcomes.
    EXPECT_EQ(s.ok() ? std::string() : s.message(), c.message) << c.key << "/" << c.id;
  }
}

TEST(PlanResolver, BuildsFromTheOwnProjectAndALinkedCheckout) {
  // Both projects have an ISS-1, so the link resolves properly only if the project key is kept;
  // looked up locally, the issue would depend on itself.
  Project own({issue("ISS-1", Status::Active, {"web:ISS-1"})});
  Project web({issue("ISS-1", Status::Done), issue("ISS-2")}, "web");
  namespace lp = olvet::model::linked_projects;
  lp::LinkedProjectRegistry registry;
  ASSERT_TRUE(registry.add_project({"web", "Web", std::nullopt, std::nullopt, std::nullopt}).ok());
  // Has an address but no cache clone, and the next one has neither address nor path. Both are
  // left out of the snapshots without failing the build.
  ASSERT_TRUE(registry.add_project({"gone", "Gone", std::nullopt, std::string("https://example.invalid/gone.git"),
                                    std::nullopt}).ok());
  ASSERT_TRUE(registry.add_project({"nowhere", "Nowhere", std::nullopt, std::nullopt, std::nullopt}).ok());
  ASSERT_TRUE(registry.save(own.root).ok());
  lp::LocalResolutionMap map;
  map.set_path("web", web.root / "sub");  // found from a folder inside the checkout
  fs::create_directories(web.root / "sub");
  ASSERT_TRUE(map.save(own.root).ok());

  const IssueResolver r = ops::build_resolver(own.root);
  // The project itself and `web`.
  EXPECT_EQ(r.snapshots.size(), 2u);
  EXPECT_EQ(r.status("web", "ISS-2"), Status::Active);
  // Open and not Blocked, which shows that web:ISS-1 was found and is done.
  EXPECT_EQ(r.resolve("local", "ISS-1")->execution_state, PlanExecutionState::Open);
  EXPECT_EQ(r.resolve("gone", "ISS-1"), std::nullopt);

  // From a folder inside the project, the links are the project's.
  fs::create_directories(own.root / "src" / "deep");
  const IssueResolver inside = ops::build_resolver(own.root / "src" / "deep");
  EXPECT_EQ(inside.snapshots.size(), 2u);
  EXPECT_EQ(inside.status("web", "ISS-2"), Status::Active);

  // Without a store there is not even a "local" snapshot; the result is empty and no error is
  // raised.
  git_test::GitRepo no_store;
  EXPECT_TRUE(ops::build_resolver(no_store.root).snapshots.empty());
}

// A project in its own repository, its store committed with the tree and pushed to a
// local bare repository, the way a remote-only linked project is published.
struct Published {
  Project project;
  morvex_test::TempRepo bare;
  std::string url;

  // Members are initialised in the order they are declared, so `bare` already has its folder when
  // the address is built from it. The bare repository starts on main, the branch that publish
  // pushes to.
  Published(const std::vector<Issue>& issues, const std::string& key)
      : project(issues, key), url("file://" + bare.root.string()) {
    git_test::git(bare.root, {"init", "-q", "--bare", "-b", "main"});
    publish();
  }
  // Can be called again after the project's issues change, to move the published state on. It
  // pushes to the address directly, so no remote has to be configured.
  void publish() {
    git_test::git(project.root, {"add", "-f", "-A"});
    git_test::git(project.root, {"commit", "-q", "-m", "store"});
    git_test::git(project.root, {"push", "-q", url, "main"});
  }
  // The cache clone that `own` reads the project from, made with git as the fetch does.
  fs::path clone_into(const fs::path& own) const {
    // The folder is derived from the owner's root and the address, so the address registered later
    // must be this same string or the clone is not found.
    const fs::path cache = olvet::model::git_remote::remote::cache_dir(own, url);
    fs::create_directories(cache.parent_path());
    git_test::git(own, {"clone", "-q", "--depth", "1", url, cache.string()});
    return cache;
  }
};

namespace lp = olvet::model::linked_projects;

// Writes the registry and the path map that build_resolver reads from `own`. A failing ASSERT
// leaves this helper but not the calling test, which then runs on.
void link(const fs::path& own, const std::vector<lp::LinkedProject>& projects,
          const std::vector<std::pair<std::string, fs::path>>& paths = {}) {
  lp::LinkedProjectRegistry registry;
  for (const auto& p : projects) ASSERT_TRUE(registry.add_project(p).ok()) << p.key;
  ASSERT_TRUE(registry.save(own).ok());
  lp::LocalResolutionMap map;
  for (const auto& [key, path] : paths) map.set_path(key, path);
  ASSERT_TRUE(map.save(own).ok());
}

// The key doubles as the display name, and the address is the one optional field that is filled
// in.
lp::LinkedProject remote_project(std::string key, std::string url) {
  return {key, key, std::nullopt, std::move(url), std::nullopt};
}

TEST(PlanRemoteOnlyLongTest, IsReadFromItsCacheCloneOnly) {
  // The title tells which version was read: "Cached title" is in the clone, "Newer title" is
  // published afterwards.
  Issue ready = issue("ISS-2", Status::Active, {}, {}, "resolved");
  ready.title = "Cached title";
  Published web({issue("ISS-1", Status::Done), ready, issue("ISS-3", Status::Active, {"ISS-2"})}, "web");
  // The local ISS-2 is done while web's ISS-2 is not, so a lookup that dropped the project key
  // would wrongly unblock ISS-3 and ISS-5.
  Project own({issue("ISS-1", Status::Active, {"web:ISS-1"}), issue("ISS-2", Status::Done),
               issue("ISS-3", Status::Active, {"web:ISS-2"}), issue("ISS-4", Status::Active, {"web:ISS-9"}),
               issue("ISS-5", Status::Active, {"web:ISS-2"}, {"urgent"}, "resolved")});
  // Must come before the second publish, or the clone would already hold the newer state.
  web.clone_into(own.root);
  // The registered checkout is gone, so the registry's address is used.
  link(own.root, {remote_project("web", web.url)}, {{"web", own.root / "moved-away"}});
  // Upstream moves on after the clone; only a fetch would see it.
  ready.title = "Newer title";
  // ISS-1 is active again upstream. Had the resolver fetched, the local ISS-1 would turn from Open
  // to Blocked below.
  web.project.put({ready, issue("ISS-1")});
  web.publish();

  testing::internal::CaptureStderr();
  const IssueResolver r = ops::build_resolver(own.root);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(r.snapshots.size(), 2u);
  struct Case {
    const char* key;
    const char* id;
    PlanExecutionState state;
    std::vector<std::string> blocked_by;
  };
  const Case cases[] = {
      {"local", "ISS-1", PlanExecutionState::Open, {}},  // web:ISS-1 is Done in the cache
      {"local", "ISS-3", PlanExecutionState::Blocked, {"web:ISS-2"}},
      {"local", "ISS-4", PlanExecutionState::Blocked, {"web:ISS-9"}},  // unknown to the clone
      {"web", "ISS-1", PlanExecutionState::Landed, {}},
      {"web", "ISS-2", PlanExecutionState::Ready, {}},
      {"web", "ISS-3", PlanExecutionState::Blocked, {"ISS-2"}},  // (web, ISS-2), not the Done local one
  };
  for (const auto& c : cases) {
    const auto item = r.resolve(c.key, c.id);
    ASSERT_TRUE(item) << c.key << "/" << c.id;
    EXPECT_EQ(item->execution_state, c.state) << c.key << "/" << c.id;
    EXPECT_EQ(item->blocked_by, c.blocked_by) << c.key << "/" << c.id;
  }
  EXPECT_EQ(r.resolve("web", "ISS-2")->title, "Cached title");

  // The order never pulls in another project's issue; the next item may come from it.
  EXPECT_EQ(ops::derived_plan_order(own.root, locals({"ISS-3", "ISS-1"})), locals({"ISS-3", "ISS-1"}));
  EXPECT_EQ(ops::plan_entries_text(own.root, locals({"ISS-3"})),
            "1. [ACTIVE][BLOCKED] local/ISS-3 — Title ISS-3 blocked by web:ISS-2\n");
  // ISS-5 and ISS-3 both wait for web:ISS-2, so the last entry is chosen although ISS-5 is urgent.
  const auto front = ops::ready_front(locals({"ISS-5", "ISS-3", "ISS-1"}), r, r.local_issue_map());
  ASSERT_TRUE(front);
  EXPECT_EQ(front->entry, (PlanEntry{"local", "ISS-1"}));

  plan::AllPlans plans = plan::AllPlans::load(own.root);
  // The single entry is urgent but blocked. plan_next therefore follows its dependency to
  // web/ISS-2, which is in no plan; the item is credited to the plan of the urgent entry, so
  // cross_plan stays false.
  plans.default_plan.entries = locals({"ISS-5"});
  ASSERT_TRUE(plans.save(own.root).ok());
  const auto next = ops::plan_next(own.root);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->project_key, "web");
  EXPECT_EQ(next->issue_id, "ISS-2");
  EXPECT_EQ(next->title, "Cached title");
  EXPECT_EQ(next->urgent_via, "ISS-5");
  EXPECT_EQ(next->source_plan, "Backlog");
  EXPECT_FALSE(next->cross_plan);

  // An issue of another project may be offered as the next item and is still refused as a plan
  // entry.
  const auto refused = ops::validate_plan_entry(own.root, "web", "ISS-2", false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(),
            "Cannot add web/ISS-2 to plan: plan ownership is local; express linked blockers with canonical "
            "cross-project depends_on refs instead");
}

// Each dependency of the local issue names a project in a different condition: readable, never
// cloned, a plain folder, a clone without a store, a damaged store, and neither path nor address.
TEST(PlanRemoteOnlyLongTest, UnreadableProjectsAreLeftOutSilently) {
  Published web({issue("ISS-1", Status::Done)}, "web");
  Published damaged({issue("ISS-1", Status::Done)}, "damaged");
  git_test::GitRepo no_store;
  morvex_test::TempRepo no_store_bare;
  git_test::git(no_store_bare.root, {"init", "-q", "--bare", "-b", "main"});
  const std::string no_store_url = "file://" + no_store_bare.root.string();
  git_test::git(no_store.root, {"push", "-q", no_store_url, "main"});
  Project own({issue("ISS-1", Status::Active, {"web:ISS-1", "nocache:ISS-1", "plain:ISS-1", "empty:ISS-1",
                                               "damaged:ISS-1", "nowhere:ISS-1"})});

  web.clone_into(own.root);
  const fs::path broken = damaged.clone_into(own.root);
  // Overwrites the store files inside the clone and leaves its git data alone, so it is still a
  // proper clone and the failure comes from reading the store.
  for (const auto& entry : fs::recursive_directory_iterator(broken / ".olvet")) {
    if (entry.is_regular_file()) {
      ASSERT_TRUE(base::atomic_file::write_file_atomic(entry.path(), "not a store\n").ok());
    }
  }
  // Published and registered below, but clone_into is not called for it, so its cache folder does
  // not exist.
  Published never_cloned({issue("ISS-1", Status::Done)}, "nocache");
  const std::string plain_url = "https://example.invalid/acme/plain.git";
  // Puts a folder exactly where the cache clone for this address would be, without any git data in
  // it.
  own.write(".olvet/cache/" + olvet::model::git_remote::remote::repo_url_to_slug(plain_url) + "/README.md",
            "a folder, not a clone\n");
  const fs::path empty_cache = olvet::model::git_remote::remote::cache_dir(own.root, no_store_url);
  fs::create_directories(empty_cache.parent_path());
  git_test::git(own.root, {"clone", "-q", no_store_url, empty_cache.string()});
  // The readable project is registered last, so the failures before it must not end the build
  // early.
  link(own.root,
       {remote_project("nocache", never_cloned.url), remote_project("plain", plain_url),
        remote_project("empty", no_store_url), remote_project("damaged", damaged.url),
        {"nowhere", "Nowhere", std::nullopt, std::nullopt, std::nullopt}, remote_project("web", web.url)});

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const IssueResolver r = ops::build_resolver(own.root);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::vector<std::string> keys;
  for (const auto& [key, issues] : r.snapshots) keys.push_back(key);
  // Sorted first, so the check does not depend on the order in which the snapshots are stored.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"local", "web"}));
  const auto item = r.resolve("local", "ISS-1");
  ASSERT_TRUE(item);
  // Every dependency except the readable, done web:ISS-1 stays as a blocker, in the order of
  // depends_on.
  EXPECT_EQ(item->blocked_by,
            (std::vector<std::string>{"nocache:ISS-1", "plain:ISS-1", "empty:ISS-1", "damaged:ISS-1", "nowhere:ISS-1"}));
  EXPECT_EQ(item->execution_state, PlanExecutionState::Blocked);
  EXPECT_FALSE(fs::exists(olvet::model::git_remote::remote::cache_dir(own.root, never_cloned.url)))
      << "a missing cache clone is not fetched";
}

TEST(PlanOrder, DerivedOrderEdgeCases) {
  struct Case {
    const char* name;
    std::vector<Issue> issues;
    std::vector<PlanEntry> plan;
    std::vector<std::string> order;
  };
  std::vector<PlanEntry> with_foreign = locals({"A", "B"});
  // Put at the front, so that its expected place at the end shows it was moved there.
  with_foreign.insert(with_foreign.begin(), {"other", "ISS-2"});
  // Open local dependencies are pulled in before the issue that needs them; done, declined and
  // foreign ones are not. In the cycle the walk from A reaches B first and ignores the way back,
  // giving B, A. Recorded issues come before unrecorded ones, by time, but a dependency wins over
  // time: B from June stays before A from January. The unknown X keeps its place while no issue
  // has a time and goes to the end once one has.
  const Case cases[] = {
      {"pulls in an open dependency", {issue("A", Status::Active, {"B"}), issue("B")}, locals({"A"}), {"B", "A"}},
      {"done dependency", {issue("A", Status::Active, {"B"}), issue("B", Status::Done)}, locals({"A"}), {"A"}},
      {"declined dependency", {issue("A", Status::Active, {"B"}), issue("B", Status::Declined)}, locals({"A"}), {"A"}},
      {"other project", {issue("A", Status::Active, {"other:B"}), issue("B")}, locals({"A"}), {"A"}},
      {"local prefix", {issue("A", Status::Active, {"local:B"}), issue("B")}, locals({"A"}), {"B", "A"}},
      {"cycle", {issue("A", Status::Active, {"B"}), issue("B", Status::Active, {"A"})}, locals({"A", "B"}), {"B", "A"}},
      {"order of blockers", {issue("A", Status::Active, {"B", "C"}), issue("B"), issue("C")}, locals({"A"}),
       {"B", "C", "A"}},
      {"only A recorded", {recorded(issue("A"), "2024-01-01"), issue("B")}, locals({"B", "A"}), {"A", "B"}},
      {"recorded times",
       {recorded(issue("A"), "2024-03-01"), recorded(issue("B"), "2024-01-01"), recorded(issue("C"), "2024-02-01")},
       locals({"A", "B", "C"}),
       {"B", "C", "A"}},
      {"missing in place", {issue("A"), issue("C")}, locals({"A", "X", "C"}), {"A", "X", "C"}},
      {"missing at the end with times", {recorded(issue("A"), "2024-01-01"), issue("C")}, locals({"A", "X", "C"}),
       {"A", "C", "X"}},
      {"foreign last", {issue("A"), issue("B")}, with_foreign, {"A", "B", "other/ISS-2"}},
      {"recorded dependency first", {recorded(issue("A", Status::Active, {"B"}), "2024-01-01"), recorded(issue("B"), "2024-06-01")},
       locals({"A"}), {"B", "A"}},
      {"self dependency", {issue("A", Status::Active, {"A"})}, locals({"A"}), {"A"}},
  };
  for (const auto& c : cases) {
    const auto map = ops::issue_map_of(c.issues);
    EXPECT_EQ(ids_of(ops::derived_plan_order_with_issues(map, c.plan)), c.order) << c.name;
  }
  // Without a store there is nothing to order by, so the plan comes back unchanged.
  git_test::GitRepo no_store;
  EXPECT_EQ(ops::derived_plan_order(no_store.root, locals({"B", "A"})), locals({"B", "A"}));
}

// A dependency chain far deeper than a thread's stack could recurse.
TEST(PlanOrderLongTest, LongChainsWalkWithoutRecursion) {
  constexpr int kDepth = 200000;
  std::vector<Issue> issues;
  issues.reserve(kDepth);
  // Each issue depends on the next, so the last one, ISS-199999, is the only one without a
  // dependency.
  for (int i = 0; i < kDepth; ++i) {
    issues.push_back(issue("ISS-" + std::to_string(i), Status::Active,
                           i + 1 < kDepth ? std::vector<std::string>{"ISS-" + std::to_string(i + 1)}
                                          : std::vector<std::string>{}));
  }
  const auto map = ops::issue_map_of(issues);
  // The plan names ISS-0 alone; the other 199999 issues are pulled in, deepest first.
  const auto order = ops::derived_plan_order_with_issues(map, locals({"ISS-0"}));
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(order.front().issue_id, "ISS-" + std::to_string(kDepth - 1));
  EXPECT_EQ(order.back().issue_id, "ISS-0");
  // One recorded time brings times into the ordering. By time alone ISS-0 would now come first,
  // but it must still follow its whole chain.
  issues[0].recorded_at = "2024-01-01";
  const auto recorded_order = ops::derived_plan_order_with_issues(ops::issue_map_of(issues), locals({"ISS-0"}));
  ASSERT_EQ(recorded_order.size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(recorded_order.back().issue_id, "ISS-0");

  IssueResolver r = resolver_of(issues);
  const auto blocked = r.resolve("local", "ISS-0");
  ASSERT_TRUE(blocked);
  // Holds the starting issue, so the search does not visit it again. The blocker it finds is the
  // end of the chain, since everything before it is itself blocked.
  std::unordered_set<std::string> visited{"ISS-0"};
  const auto blocker = ops::find_ready_urgent_blocker(r, *blocked, visited);
  ASSERT_TRUE(blocker);
  EXPECT_EQ(blocker->entry.issue_id, "ISS-" + std::to_string(kDepth - 1));
}

TEST(PlanOrder, TierRanksAndTheReadyFront) {
  // Without a known tier label the rank is 3, between mid (2) and later (4). Of several labels the
  // lowest rank wins, so later with mid gives 2; "Urgent" is not recognised because case counts.
  const std::pair<std::vector<std::string>, int> ranks[] = {
      {{}, 3}, {{"Urgent"}, 3}, {{"later", "mid"}, 2}, {{"later"}, 4}, {{"urgent", "later"}, 0}, {{"important"}, 1}};
  for (const auto& [labels, rank] : ranks) EXPECT_EQ(ops::tier_rank(labels), rank);

  const std::vector<Issue> issues = {issue("A", Status::Active, {}, {}, "r"), issue("B", Status::Active, {}, {"urgent"}, "r"),
                                     issue("C", Status::Active, {}, {"urgent"}),
                                     issue("D", Status::Active, {"Z"}, {"urgent"}),
                                     issue("E", Status::Active, {}, {"urgent", "shelved"})};
  const IssueResolver r = resolver_of(issues);
  const auto map = r.local_issue_map();
  // A stands first in the plan, but its rank 3 loses to the rank 0 of B.
  auto front = ops::ready_front(locals({"A", "B", "C"}), r, map);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->entry.issue_id, "B");
  EXPECT_EQ(front->rank, 0);
  // D is blocked by the unknown Z and E is shelved, so their urgent label does not help and A is
  // taken. With an unknown id in place of A, nothing is left to choose.
  front = ops::ready_front(locals({"A", "D", "E"}), r, map);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->entry.issue_id, "A");
  EXPECT_FALSE(ops::ready_front(locals({"D", "E", "NOPE"}), r, map));
}

// Next item over real stores: each case writes its issues and plans, then asks.
using Named = std::vector<std::pair<std::string, std::vector<PlanEntry>>>;  // the first named plan is active

// The inputs come first, then the expected item. The constructor gives the last two expectations
// defaults, so most cases can leave them out.
struct NextCase {
  NextCase(const char* n, std::vector<Issue> i, std::vector<PlanEntry> b, Named p, bool archived, bool backlog,
           std::optional<std::string> id, std::string source, bool cross, bool fallback = false,
           std::optional<std::string> via = std::nullopt)
      : name(n), issues(std::move(i)), backlog(std::move(b)), named(std::move(p)), archived_active(archived),
        backlog_active(backlog), issue_id(std::move(id)), source_plan(std::move(source)), cross_plan(cross),
        from_fallback(fallback), urgent_via(std::move(via)) {}
  const char* name;
  std::vector<Issue> issues;
  // Entries of the default plan, which results name as "Backlog".
  std::vector<PlanEntry> backlog;
  Named named;
  // Archives the first named plan while it stays selected as the active one.
  bool archived_active;
  // Clears the active plan id, which makes the default plan the active one.
  bool backlog_active;
  // None means that no next item is expected; the remaining expectations are then not compared.
  std::optional<std::string> issue_id;
  std::string source_plan;
  bool cross_plan;
  bool from_fallback;
  std::optional<std::string> urgent_via;
};

TEST(PlanNextLongTest, ChoosesByInterruptPressureAndFallback) {
  const std::string r = "resolved";
  // An urgent issue that can be worked on interrupts from any plan. If it is blocked, its
  // dependencies are searched for one to work on, and urgent_via names the urgent issue: U waits
  // for B, B for C, so C is offered. A shelved B is not offered itself but is searched through.
  // With no urgent candidate the active plan is used, then Backlog as fallback. This does not work
  // in reverse: with Backlog active, D in "Other" is not taken. An archived active plan counts as
  // Backlog being active, so from_fallback stays false.
  const NextCase cases[] = {
      {"interrupt across plans", {issue("A", Status::Active, {}, {}, r), issue("U", Status::Active, {}, {"urgent"}, r)},
       {}, {{"Sprint", locals({"A"})}, {"Other", locals({"U"})}}, false, false, "U", "Other", true},
      {"interrupt in the active plan", {issue("A", Status::Active, {}, {"important"}, r), issue("U", Status::Active, {}, {"urgent"})},
       {}, {{"Sprint", locals({"A", "U"})}}, false, false, "U", "Sprint", false},
      {"pressure", {issue("U", Status::Active, {"B"}, {"urgent"}), issue("B", Status::Active, {}, {}, r)},
       {}, {{"Sprint", locals({"U"})}}, false, false, "B", "Sprint", false, false, "U"},
      {"pressure through a blocked dependency",
       {issue("U", Status::Active, {"B"}, {"urgent"}), issue("B", Status::Active, {"C"}), issue("C")},
       {}, {{"Sprint", locals({"U"})}}, false, false, "C", "Sprint", false, false, "U"},
      {"pressure through a shelved dependency",
       {issue("U", Status::Active, {"B"}, {"urgent"}), issue("B", Status::Active, {"C"}, {"shelved"}, r), issue("C")},
       {}, {{"Sprint", locals({"U"})}}, false, false, "C", "Sprint", false, false, "U"},
      {"shelved dependency without a way through",
       {issue("U", Status::Active, {"B"}, {"urgent"}), issue("B", Status::Active, {}, {"shelved"}, r), issue("C")},
       {}, {{"Sprint", locals({"U"})}}, false, false, std::nullopt, "", false},
      {"pressure finds the blocker in another plan",
       {issue("U", Status::Active, {"B"}, {"urgent"}), issue("B")},
       locals({"B"}), {{"Sprint", locals({"U"})}}, false, false, "B", "Backlog", true, false, "U"},
      {"shelved urgent", {issue("U", Status::Active, {}, {"urgent", "shelved"}, r), issue("A")},
       {}, {{"Sprint", locals({"U", "A"})}}, false, false, "A", "Sprint", false},
      {"fallback", {issue("X", Status::Done), issue("Y", Status::Active, {"Z"}), issue("D", Status::Active, {}, {}, r)},
       locals({"D"}), {{"Sprint", locals({"X", "Y"})}}, false, false, "D", "Backlog", false, true},
      {"nothing with the default plan active", {issue("Y", Status::Active, {"Z"}), issue("D")},
       locals({"Y"}), {{"Other", locals({"D"})}}, false, true, std::nullopt, "", false},
      {"no urgent and nothing ready", {issue("Y", Status::Active, {"Z"})},
       locals({"Y"}), {}, false, true, std::nullopt, "", false},
      {"archived active plan", {issue("D"), issue("E")}, locals({"D"}), {{"Old", locals({"E"})}}, true, false, "D",
       "Backlog", false},
      {"tier beats position", {issue("A"), issue("B", Status::Active, {}, {"important"})},
       {}, {{"Sprint", locals({"A", "B"})}}, false, false, "B", "Sprint", false},
  };
  for (const auto& c : cases) {
    // A new project for each case, so plans and issues do not carry over to the next one.
    Project p(c.issues);
    plan::AllPlans plans = plan::AllPlans::load(p.root);
    plans.default_plan.entries = c.backlog;
    for (const auto& [name, entries] : c.named) {
      auto id = plans.add_named_plan(name);
      ASSERT_TRUE(id.ok());
      // add_named_plan appends the new plan, so its entries are set on the last element.
      plans.named_plans.back().plan.entries = entries;
    }
    // Set after the loop, so the first plan is active however many were added; the two flags below
    // then alter that choice.
    if (!plans.named_plans.empty()) plans.active_plan_id = plans.named_plans.front().id;
    if (c.archived_active) plans.named_plans.front().archived = true;
    if (c.backlog_active) plans.active_plan_id.reset();
    ASSERT_TRUE(plans.save(p.root).ok());
    const auto next = ops::plan_next(p.root);
    // Presence must match before any field is read; where both sides have none, the loop goes on
    // to the next case.
    ASSERT_EQ(next.has_value(), c.issue_id.has_value()) << c.name;
    if (!next) continue;
    EXPECT_EQ(next->issue_id, *c.issue_id) << c.name;
    EXPECT_EQ(next->source_plan, c.source_plan) << c.name;
    EXPECT_EQ(next->cross_plan, c.cross_plan) << c.name;
    EXPECT_EQ(next->from_fallback, c.from_fallback) << c.name;
    EXPECT_EQ(next->urgent_via, c.urgent_via) << c.name;
  }
}

TEST(PlanNext, JsonForm) {
  // No tier is passed in: make derives it from the labels, and mid outranks later although it is
  // listed second.
  ops::PlanNextItem item = ops::PlanNextItem::make({"local", "ISS-1"},
                                                   {"Fix", {}, {"later", "mid"}, false, Status::Active,
                                                    PlanExecutionState::Open},
                                                   false, "Backlog", false);
  EXPECT_EQ(item.tier, "mid");
  // Keys come out in alphabetical order. urgent_via is left out when it is not set, while a
  // missing tier is written as null, as the next part shows.
  EXPECT_EQ(base::json::dump_compact(base::json::Json(item)),
            R"({"cross_plan":false,"execution_state":"Open","from_fallback":false,"issue_id":"ISS-1",)"
            R"("project_key":"local","source_plan":"Backlog","status":"Active","tier":"mid","title":"Fix"})");
  item.tier.reset();
  item.urgent_via = "ISS-9";
  const auto json = base::json::Json(item);
  EXPECT_TRUE(json.at("tier").is_null());
  EXPECT_EQ(json.at("urgent_via"), "ISS-9");
  // The three counts are entries, open and done, in that order: 3, 2 and 1.
  ops::PlanSummary summary{"Backlog", true, false, true, 3, 2, 1};
  EXPECT_EQ(base::json::dump_compact(base::json::Json(summary)),
            R"({"active":true,"archived":false,"default":true,"done":1,"entries":3,"name":"Backlog","open":2})");
}

TEST(PlanViews, TextAndJson) {
  // The written resolution makes this issue READY in the views; the others have none.
  Issue fix = issue("ISS-1", Status::Active, {}, {}, "written");
  fix.title = "Fix login";
  Project p({fix, issue("ISS-2", Status::Active, {"ISS-3"}), issue("ISS-3"), issue("ISS-4", Status::Done),
             issue("ISS-5", Status::Declined)});
  EXPECT_EQ(ops::plan_entries_text(p.root, locals({"ISS-1"})), "1. [ACTIVE][READY] local/ISS-1 — Fix login\n");
  // Four entries give five rows, because ISS-2 pulls in its open dependency ISS-3 ahead of itself.
  // The unknown ISS-9 keeps its place, and a declined issue shows the same "Done" state as a
  // finished one.
  EXPECT_EQ(ops::plan_entries_text(p.root, locals({"ISS-2", "ISS-9", "ISS-4", "ISS-5"})),
            "1. [ACTIVE][OPEN] local/ISS-3 — Title ISS-3\n"
            "2. [ACTIVE][BLOCKED] local/ISS-2 — Title ISS-2 blocked by ISS-3\n"
            "3. [?][MISSING] local/ISS-9 — (not found)\n"
            "4. [DONE][Done] local/ISS-4 — Title ISS-4\n"
            "5. [DECLINED][Done] local/ISS-5 — Title ISS-5\n");
  EXPECT_EQ(ops::plan_entries_text(p.root, {}), "Plan is empty. Add entries with: olvet plan add local/ISS-42\n");
  // This variant prints the same text to standard output instead of returning it.
  testing::internal::CaptureStdout();
  ops::show_plan_entries(p.root, locals({"ISS-1"}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1. [ACTIVE][READY] local/ISS-1 — Fix login\n");

  // The plan name is passed in and reused as the source of the next item; no plan called "Sprint"
  // is stored in this project. The unknown ISS-9 is listed as Missing with an empty title and is
  // skipped when the next item is chosen.
  const auto view = ops::build_plan_view(p.root, "Sprint", locals({"ISS-9", "ISS-1"}));
  EXPECT_EQ(base::json::dump_compact(base::json::Json(view)),
            R"({"active_plan":"Sprint","items":[)"
            R"({"blocked_by":[],"execution_state":"Missing","issue_id":"ISS-9","project_key":"local","status":"Active","title":""},)"
            R"({"blocked_by":[],"execution_state":"Ready","issue_id":"ISS-1","project_key":"local","status":"Active","title":"Fix login"}],)"
            R"("next":{"cross_plan":false,"execution_state":"Ready","from_fallback":false,"issue_id":"ISS-1",)"
            R"("project_key":"local","source_plan":"Sprint","status":"Active","tier":null,"title":"Fix login"}})");
  const auto empty = ops::build_plan_view(p.root, "Backlog", {});
  EXPECT_EQ(base::json::dump_compact(base::json::Json(empty)), R"({"active_plan":"Backlog","items":[],"next":null})");
  // The next item is chosen from the derived order, not from the entries given: ISS-2 is blocked,
  // so its dependency is offered.
  const auto pulled = ops::build_plan_view(p.root, "X", locals({"ISS-2", "ISS-4"}));
  ASSERT_TRUE(pulled.next);
  EXPECT_EQ(pulled.next->issue_id, "ISS-3") << "the pulled-in blocker";
  // The only entry is done, so the view has nothing to offer although open issues exist in the
  // project.
  EXPECT_FALSE(ops::build_plan_view(p.root, "X", locals({"ISS-4"})).next);
}

}  // namespace
