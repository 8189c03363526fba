// The maintenance tool on real stores: inventory counts, lint, preflight, the doctor's
// statuses, the three takeover shapes, the sweep of unowned worktrees and branches and the
// store ref's conflicts.
#include <chrono>
#include <map>

#include "base/src/atomic_file.hpp"
#include "src/mcp/family_fixture.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/git_remote/origin_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

using family_test::Family;
using family_test::Json;
using olvet::model::workspace::Workspace;
namespace fs = std::filesystem;
using git_test::git;

TEST(McpAdmin, InventoryLintAndPreflight) {
  Family f;
  EXPECT_EQ(f.value("olvet_admin", {{"op", "inventory"}}),
            (Json{{"depends_on", Json::array()}, {"files", Json::array()}, {"labels", Json::array()},
                  {"links", Json::array()}}));
  ASSERT_TRUE(olvet::model::plan::AllPlans::new_plan(f.root(), "Home").ok());
  const std::string a = f.new_issue("Alpha", "Home");
  const std::string b = f.new_issue("Beta", "Home");
  // Issues are set here through the workspace, which lists them in creation order: index 0 is
  // Alpha and index 1 is Beta.
  auto ws = Workspace::load(f.root());
  ASSERT_TRUE(ws.ok());
  // Store, store and STORE across two issues must fold into one entry, so 2 + 1 uses give store
  // with count 3. The file paths below differ only in case and must stay two entries with count 1
  // each.
  ws->issues.at(0).labels = {"Store", "store"};
  ws->issues.at(0).files = {"src/A.cpp"};
  ws->issues.at(1).labels = {"STORE"};
  ws->issues.at(1).files = {"src/a.cpp"};
  ws->issues.at(1).depends_on = {a};
  ASSERT_TRUE(ws->save().ok());
  const Json inventory = f.value("olvet_admin", {{"op", "inventory"}});
  EXPECT_EQ(inventory.at("labels"), Json::parse(R"([{"count":3,"value":"store"}])"));
  EXPECT_EQ(inventory.at("files").dump(),
            R"([{"count":1,"value":"src/A.cpp"},{"count":1,"value":"src/a.cpp"}])");
  EXPECT_EQ(inventory.at("depends_on"), Json::parse(R"([{"count":1,"value":")" + a + R"("}])"));

  // A strict value sent as text does not count as true, so the result reports false; only the real
  // boolean further down turns it on. The checks tie ok, count and findings to each other instead
  // of to a fixed number, so they hold whatever the lint finds in this store.
  const Json lint = f.value("olvet_admin", {{"op", "lint"}, {"strict", "yes"}, {"fix", true}});
  EXPECT_EQ(lint.at("strict"), false);
  EXPECT_EQ(lint.at("ok"), lint.at("count") == 0);
  EXPECT_EQ(lint.at("count"), lint.at("findings").size());
  EXPECT_EQ(f.value("olvet_admin", {{"op", "lint"}, {"strict", true}}).at("strict"), true);

  // The op key was sent as well, yet the message says none: the key that selects the operation is
  // left out of the received keys.
  EXPECT_EQ(f.error("olvet_admin", {{"op", "preflight"}}), "missing required field 'id' (received keys: none)");
  EXPECT_EQ(f.error("olvet_admin", {{"op", "preflight"}, {"id", " "}}), "field 'id' must not be empty");
  EXPECT_EQ(f.error("olvet_admin", {{"op", "preflight"}, {"id", "ISS-99"}}), "issue ISS-99 not found");
  const Json card = f.value("olvet_admin", {{"op", "preflight"}, {"id", b}});
  EXPECT_EQ(card.at("id"), b);
  EXPECT_TRUE(card.contains("vessik_report_present"));
  EXPECT_TRUE(card.contains("readiness"));
}

// A repository with a bare origin whose store holds ISS-01 and ISS-02, published.
struct Published {
  // Members are built in this order and destroyed in reverse, so the repository and the push limit
  // are in place before the server starts and are still there when it goes away.
  mcp_test::Home home;
  git_test::OriginFixture repo;
  // 30000 milliseconds equal the 30 seconds the constructor passes directly, so pushes made by the
  // tool and by the fixture work under the same limit.
  base_test::EnvGuard push_limit{"OLVET_STORE_PUSH_TIMEOUT_MS", "30000"};
  // Optional because it may only start once the constructor has saved and published the store it
  // is to serve.
  std::optional<mcp_test::Server> server;

  Published() {
    // The store is first written to the working tree and then committed to the store ref; the
    // second step depends on the first. EXPECT is used because ASSERT returns from the function,
    // which a constructor does not allow, so a failure here is recorded and the test carries on.
    EXPECT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(2), repo.root).ok());
    const auto done = olvet::model::git_remote::store::commit_store_mutation_inner_with_timeout(
        repo.root, "store change", false, std::chrono::seconds(30));
    EXPECT_TRUE(done.ok()) << done.message();
    server.emplace(repo.root);
  }
  // Runs the doctor and returns its result without the target key, so that callers can compare the
  // rest as a whole.
  Json doctor(bool fix) const {
    const auto a = server->call("olvet_admin", Json{{"op", "doctor"}, {"fix", fix}});
    EXPECT_TRUE(a.value) << a.message;
    // A failed call has already been recorded by the EXPECT above; the empty object keeps the
    // lines below from reading a missing value.
    Json out = a.value.value_or(Json::object());
    out.erase("target");
    EXPECT_FALSE(out.contains("publish"));  // the admin tool's results carry no publish state
    return out;
  }
};

TEST(McpAdminDoctor, HealthyFaultsHealedPartialAndRestored) {
  {
    // The inner scope ends this fixture before Published is built, so the two never exist side by
    // side. A store ref that does not exist yet shows up as no_ref in store_drift and leaves the
    // status HEALTHY.
    Family f;  // no store ref yet
    const Json healthy = f.value("olvet_admin", {{"op", "doctor"}, {"fix", "true"}});
    EXPECT_EQ(healthy.at("status"), "HEALTHY");
    EXPECT_EQ(healthy.at("fixed"), false);
    EXPECT_EQ(healthy.at("report").at("store_drift"), "no_ref");
  }
  Published p;
  const Json in_sync = p.doctor(false);
  // Comparing the whole dump pins the key set as well as the values: without a repair there is no
  // heal and no after key. The JSON library keeps object keys sorted, which makes the text stable.
  EXPECT_EQ(in_sync.dump(),
            R"({"fixed":false,"report":{"ahead":[],"dangling_plan_refs":[],"healthy":true,"quarantined_records":[],)"
            R"("store_drift":"in_sync",)"
            R"("store_unreadable":null,"tracked_store_paths":[],"zero_byte_regressions":[]},"status":"HEALTHY"})");

  // An unpushed commit on main: FAULTS, then HEALED with the publish as the heal wrote it.
  git_test::OriginFixture::commit_file(p.repo.root, "b.txt", "b\n", "unpushed");
  const Json faults = p.doctor(false);
  EXPECT_EQ(faults.at("status"), "FAULTS");
  // The count is taken against the remote-tracking ref: one commit that origin has not received
  // gives ahead_by 1.
  EXPECT_EQ(faults.at("report").at("ahead").dump(),
            R"([{"ahead_by":1,"local_ref":"refs/heads/main","remote_ref":"refs/remotes/origin/main"}])");
  // The repair run adds two parts to the result: heal tells what was done, and after holds the
  // state found once it was done. The push brings main level with origin, so after is healthy.
  const Json healed = p.doctor(true);
  EXPECT_EQ(healed.at("status"), "HEALED");
  EXPECT_EQ(healed.at("fixed"), true);
  EXPECT_EQ(healed.at("heal").at("publish"), "Pushed");
  EXPECT_EQ(healed.at("heal").at("resnapshotted"), true);
  EXPECT_EQ(healed.at("after").at("healthy"), true);

  // A failed publish is reported in the heal's text, in its quoted form.
  git(p.repo.root, {"remote", "set-url", "origin", (p.repo.place.root / "gone.git").string()});
  git_test::OriginFixture::commit_file(p.repo.root, "c.txt", "c\n", "unpushed");
  const Json deferred = p.doctor(true);
  EXPECT_TRUE(deferred.at("heal").at("publish").get<std::string>().starts_with("Deferred(\"")) << deferred.dump();
  EXPECT_EQ(deferred.at("status"), "PARTIAL");  // main stays ahead of its remote-tracking ref
  // Origin has to be reachable again before the next repair, or the commit of c.txt would stay
  // unpushed and main being ahead would be a second reason for PARTIAL.
  git(p.repo.root, {"remote", "set-url", "origin", p.repo.origin.string()});

  // A dangling plan entry cannot be repaired: PARTIAL, listed twice.
  auto plans = olvet::model::plan::AllPlans::load(p.repo.root);
  // The store holds only ISS-01 and ISS-02, so this entry points at no issue. The report names the
  // default plan as Backlog.
  plans.default_plan.add("local", "ISS-42");
  ASSERT_TRUE(plans.save(p.repo.root).ok());
  const Json partial = p.doctor(true);
  EXPECT_EQ(partial.at("status"), "PARTIAL");
  EXPECT_EQ(partial.at("report").at("dangling_plan_refs").dump(), R"([{"issue_id":"ISS-42","plan":"Backlog"}])");
  EXPECT_EQ(partial.at("heal").at("unrecoverable_danglers"), partial.at("report").at("dangling_plan_refs"));

  // An emptied record is restored from the store's history, the empty file set aside.
  const fs::path record = workspace_test::issue_file(p.repo.root, "ISS-01");
  // Read before the file is emptied, as the text the restored record must match at the end of the
  // test.
  const std::string intact = git_test::file_text(record);
  // Only the working file loses its content. The store ref committed by the fixture still holds
  // the record, and that is what the repair can restore from.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(record, "").ok());
  const Json restored = p.doctor(true);
  EXPECT_EQ(restored.at("status"), "PARTIAL") << restored.dump();  // the dangling entry above stays
  // The fixed flag and the status are separate: something was repaired, so fixed is true, while
  // the leftover plan entry keeps the status at PARTIAL.
  EXPECT_EQ(restored.at("fixed"), true);
  // ASSERT, because the next check reads element 0.
  ASSERT_EQ(restored.at("heal").at("restored_records").size(), 1u) << restored.dump();
  EXPECT_EQ(restored.at("heal").at("restored_records").at(0).at("path"), ".olvet/records/issues/ISS-01.rec");
  EXPECT_EQ(restored.at("heal").at("refused_zero_byte_regressions"), Json::array());
  EXPECT_EQ(restored.at("after").at("zero_byte_regressions"), Json::array());
  EXPECT_EQ(git_test::file_text(record), intact);
}

TEST(McpAdminDoctor, AnUnreadableStoreIsAFault) {
  Published p;
  // Damaged store metadata must not make the doctor call fail: the problem is reported as text in
  // store_unreadable, and the list of dangling plan entries is still present, as an empty array.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(p.repo.root / ".olvet/store.meta", "garbage").ok());
  const Json faults = p.doctor(false);
  EXPECT_EQ(faults.at("status"), "FAULTS");
  EXPECT_TRUE(faults.at("report").at("store_unreadable").is_string());
  EXPECT_EQ(faults.at("report").at("dangling_plan_refs"), Json::array());
}

TEST(McpAdmin, TakeoverShapes) {
  Family f;
  ASSERT_TRUE(olvet::model::plan::AllPlans::new_plan(f.root(), "Home").ok());
  const std::string free_issue = f.new_issue("Free", "Home");
  const std::string mine = f.new_issue("Mine", "Home");
  const std::string theirs = f.new_issue("Theirs", "Home");
  auto ws = Workspace::load(f.root());
  ASSERT_TRUE(ws.ok());
  // With two people registered and nobody chosen as the current user, the tool cannot tell who is
  // taking over, so the first takeover below is refused until olvet_people_use selects ada.
  ws->people = {{"ada", "Ada", {}, {}, {}}, {"bo", "Bo", {}, {}, {}}};
  ws->issues.at(1).owner_id = "ada";
  ws->issues.at(2).owner_id = "bo";
  // A start value other than zero shows that a takeover counts on from the stored epoch: 4 becomes
  // 5 in the result below.
  ws->issues.at(2).ownership_epoch = 4;
  ASSERT_TRUE(ws->save().ok());
  EXPECT_NE(f.error("olvet_admin", {{"op", "takeover"}, {"id", theirs}}).find("several people are registered"),
            std::string::npos);
  ASSERT_TRUE(f.value("olvet_people_use", {{"user_id", "ada"}}).is_object());

  // Taking over needs a present owner. For an issue without one the answer is an ordinary result
  // with status BLOCKED, not an error, and next names the call to use instead.
  EXPECT_EQ(f.value("olvet_admin", {{"op", "takeover"}, {"id", free_issue}}),
            (Json{{"id", free_issue}, {"next", "olvet_start " + free_issue}, {"reason", "not_owned"},
                  {"status", "BLOCKED"}, {"taken_over", false}}));
  EXPECT_EQ(f.value("olvet_admin", {{"op", "takeover"}, {"id", mine}}),
            (Json{{"id", mine}, {"next", "olvet_start " + mine + " resumes your work"}, {"owner", "ada"},
                  {"reason", "already_yours"}, {"status", "NOOP"}, {"taken_over", false}}));
  // The id is looked up as sent: the leading space is not trimmed, and the quotes in the message
  // make it visible.
  EXPECT_EQ(f.error("olvet_admin", {{"op", "takeover"}, {"id", " " + theirs}}), "issue ' " + theirs + "' not found");
  // A reason of blanks counts as no reason, so the default text checked at the end of this test
  // goes into the ownership history.
  EXPECT_EQ(f.value("olvet_admin", {{"op", "takeover"}, {"id", theirs}, {"reason", "   "}}),
            (Json{{"id", theirs},
                  {"note", "displaced work is preserved on its execution branch but can no longer complete"},
                  {"owner", "ada"},
                  {"ownership_epoch", 5},
                  {"previous_owner", "bo"},
                  {"status", "TAKEN_OVER"},
                  {"taken_over", true}}));
  // Loaded afresh from disk, so the checks prove that the takeover was saved and not only
  // reported.
  auto after = Workspace::load(f.root());
  ASSERT_TRUE(after.ok());
  const auto& taken = after->issues.at(2);
  EXPECT_EQ(taken.owner_id, "ada");
  // ASSERT, because back() on an empty history is undefined.
  ASSERT_FALSE(taken.ownership_history.empty());
  EXPECT_EQ(taken.ownership_history.back().reason, "explicit takeover via olvet_admin");
}

TEST(McpAdmin, GcSweepsWhatNobodyOwns) {
  Family f;
  // With nothing to sweep the result is CLEAN and all three lists are still present but empty.
  EXPECT_EQ(f.value("olvet_admin", {{"op", "gc"}}).dump(),
            R"({"report":{"empty":true,"kept_unmerged_branches":[],"removed_branches":[],"removed_worktrees":[]},)"
            R"("status":"CLEAN"})");
  ASSERT_TRUE(olvet::model::plan::AllPlans::new_plan(f.root(), "Home").ok());
  const std::string merged = f.new_issue("Merged", "Home");
  const std::string unmerged = f.new_issue("Unmerged", "Home");
  const std::string dirty = f.new_issue("Dirty", "Home");
  // Created at the tip of main without a commit of its own, so it counts as merged and can be
  // deleted without losing work.
  git(f.root(), {"branch", "olvet/" + merged});
  git(f.root(), {"checkout", "-q", "-b", "olvet/" + unmerged});
  git_test::OriginFixture::commit_file(f.root(), "u.txt", "u\n", "unmerged work");
  // Leaves the unmerged branch before the sweep and makes main the starting point of the worktree
  // branch created below.
  git(f.root(), {"checkout", "-q", "main"});
  const fs::path worktree = f.root() / ".olvet/worktrees" / dirty;
  git(f.root(), {"worktree", "add", "-q", "-b", "olvet/" + dirty, worktree.string()});
  // This uncommitted file is the only work in the worktree, as its branch has no commit of its
  // own. It is what must keep the sweep from removing the worktree.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(worktree / "wip.txt", "wip\n").ok());

  const Json swept = f.value("olvet_admin", {{"op", "gc"}});
  EXPECT_EQ(swept.at("status"), "CLEANED");
  EXPECT_EQ(swept.at("report").at("empty"), false);
  // The branch of the dirty worktree appears neither here nor among the kept unmerged branches:
  // while its worktree stays, it is not swept.
  EXPECT_EQ(swept.at("report").at("removed_branches"), Json::array({"olvet/" + merged}));
  EXPECT_EQ(swept.at("report").at("kept_unmerged_branches"), Json::array({"olvet/" + unmerged}));
  EXPECT_EQ(swept.at("report").at("removed_worktrees"), Json::array());
  EXPECT_TRUE(fs::exists(worktree / "wip.txt"));
}

TEST(McpAdmin, ResolveStoreListsAndResolvesDivergedClones) {
  Published p;
  // The side is matched with regard to case, so Newest is refused although newest is a valid
  // value.
  EXPECT_EQ(p.server->call("olvet_admin", Json{{"op", "resolve-store"}, {"side", "Newest"}}).message,
            "unknown side 'Newest' (use keep-mine, take-remote, or newest)");
  // A blank side counts as no side, which makes the call list the conflicts instead of resolving
  // them.
  Json listed = *p.server->call("olvet_admin", Json{{"op", "resolve-store"}, {"side", "  "}}).value;
  listed.erase("target");
  EXPECT_EQ(listed, (Json{{"conflicts", Json::array()}, {"count", 0}}));

  // A second clone changes ISS-01 and publishes; this one changes it too, unpublished.
  const fs::path other = p.repo.clone("other");
  // A clone fetches only branches and tags by default, so the store ref needs an explicit refspec.
  // Checking out its .olvet tree then fills both files and index, and the reset clears the index
  // again while the files stay.
  git(other, {"fetch", "-q", "origin", "+refs/olvet/store:refs/olvet/store"});
  git(other, {"checkout", "-q", "refs/olvet/store", "--", ".olvet"});
  git(other, {"reset", "-q"});
  // Changes the first issue and commits the store. With push false, origin points at a missing
  // path during the commit, so the local store ref moves on while the remote one stays behind;
  // origin is set back afterwards. The commit still reports success when its push cannot get
  // through.
  auto edit = [&](const fs::path& root, const std::string& title, bool push) {
    if (!push) git(root, {"remote", "set-url", "origin", (p.repo.place.root / "gone.git").string()});
    auto store = olvet::model::project_store::container::load(root);
    ASSERT_TRUE(store.ok()) << store.message();
    store->issues.entries.front().title = title;
    ASSERT_TRUE(olvet::model::project_store::container::save_raw(*store, root).ok());
    const auto done = olvet::model::git_remote::store::commit_store_mutation_inner_with_timeout(
        root, "edit " + title, false, std::chrono::seconds(30));
    ASSERT_TRUE(done.ok()) << done.message();
    if (!push) git(root, {"remote", "set-url", "origin", p.repo.origin.string()});
  };
  // The other clone must publish first: its edit is then on origin when this clone commits a
  // different title for the same issue, and the two store refs diverge.
  edit(other, "Theirs", true);
  edit(p.repo.root, "Mine", false);
  // Taken before the resolve moves the ref, to be compared with the first backup below.
  const std::string mine_tip = git(p.repo.root, {"rev-parse", "refs/olvet/store"});

  // Without a side the call only lists. The next call still finds the same single conflict, so
  // listing has changed nothing.
  Json conflicts = *p.server->call("olvet_admin", Json{{"op", "resolve-store"}}).value;
  EXPECT_EQ(conflicts.at("count"), 1) << conflicts.dump();
  // The blanks around the side are trimmed before matching, and the result reports the trimmed
  // form.
  const Json resolved = *p.server->call("olvet_admin", Json{{"op", "resolve-store"}, {"side", " keep-mine "}}).value;
  EXPECT_EQ(resolved.at("side"), "keep-mine");
  EXPECT_EQ(resolved.at("resolved"), true);
  EXPECT_EQ(resolved.at("conflicts").size(), 1u) << resolved.dump();
  EXPECT_EQ(resolved.at("conflicts").at(0).at("kept"), "mine");
  ASSERT_EQ(resolved.at("backups").size(), 2u);
  for (const auto& backup : resolved.at("backups")) {
    EXPECT_TRUE(backup.get<std::string>().starts_with("refs/olvet/backup/"));
    EXPECT_FALSE(git(p.repo.root, {"rev-parse", backup.get<std::string>()}).empty());
  }
  // The first backup is this clone's own tip from before the resolve, so the state that was
  // replaced can still be reached.
  EXPECT_EQ(git(p.repo.root, {"rev-parse", resolved.at("backups").at(0).get<std::string>()}), mine_tip);
}

TEST(McpAdmin, ResolveStoreKeepsBothIssuesFiledUnderOneId) {
  Published p;
  const fs::path other = p.repo.clone("other");
  git(other, {"fetch", "-q", "origin", "+refs/olvet/store:refs/olvet/store"});
  git(other, {"checkout", "-q", "refs/olvet/store", "--", ".olvet"});
  git(other, {"reset", "-q"});
  // Each clone files its own issue under the same new id; only the other one publishes.
  auto file = [&](const fs::path& root, const std::string& title, bool push) {
    if (!push) git(root, {"remote", "set-url", "origin", (p.repo.place.root / "gone.git").string()});
    auto store = olvet::model::project_store::container::load(root);
    ASSERT_TRUE(store.ok()) << store.message();
    auto issue = store->issues.entries.front();
    issue.issue_id = "ISS-90";
    issue.title = title;
    store->issues.entries.push_back(issue);
    ASSERT_TRUE(olvet::model::project_store::container::save_raw(*store, root).ok());
    const auto done = olvet::model::git_remote::store::commit_store_mutation_inner_with_timeout(
        root, "file " + title, false, std::chrono::seconds(30));
    ASSERT_TRUE(done.ok()) << done.message();
    if (!push) git(root, {"remote", "set-url", "origin", p.repo.origin.string()});
  };
  file(other, "Filed there", true);
  file(p.repo.root, "Filed here", false);

  // Taking the remote side must not drop the local issue: the remote one keeps ISS-90 and the
  // local one moves to ISS-91, the number after the highest id in use.
  const Json resolved = *p.server->call("olvet_admin", Json{{"op", "resolve-store"}, {"side", "take-remote"}}).value;
  EXPECT_EQ(resolved.at("renumbered"), (Json::array({Json{{"from", "ISS-90"}, {"to", "ISS-91"}}}))) << resolved.dump();
  // Read from the bare origin, so the renumbered issue must have been published and not only
  // written locally.
  const std::string listing =
      git(p.repo.origin, {"ls-tree", "--name-only", "refs/olvet/store", ".olvet/records/issues/"});
  EXPECT_NE(listing.find(".olvet/records/issues/ISS-90.rec"), std::string::npos) << listing;
  EXPECT_NE(listing.find(".olvet/records/issues/ISS-91.rec"), std::string::npos) << listing;
  auto here = olvet::model::project_store::container::load(p.repo.root);
  ASSERT_TRUE(here.ok()) << here.message();
  std::map<std::string, std::string> titles;
  // A missing id would give an empty title in the lookups below and so fail as a plain mismatch.
  for (const auto& issue : here->issues.entries) titles[issue.issue_id] = issue.title;
  EXPECT_EQ(titles["ISS-90"], "Filed there");
  EXPECT_EQ(titles["ISS-91"], "Filed here");
}

}  // namespace
