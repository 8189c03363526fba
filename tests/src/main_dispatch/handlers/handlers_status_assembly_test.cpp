// The status report's store sync table and urgent review as pure functions, and the whole
// assembly over real projects.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/main_dispatch/handlers/handlers_status_rules.hpp"
#include "src/model/adapters/product.hpp"
#include "src/model/adapters/repo_enable.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/workspace.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/git_remote/store_sharing_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace hs = olvet::main_dispatch::handlers::handlers_status;
using hs::PublishLine;
using hs::StoreSyncReport;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using olvet::model::publish_state::StoreCurrency;

// A fixed clock, from which the ages in the store sync table are counted. The rules take the time
// as an argument, so the results do not depend on when the test runs.
const base::datetime::DateTime kNow = *base::datetime::parse_rfc3339("2026-03-01T12:00:00Z");

// The push time comes before the two flags here, unlike in PublishLine itself, so that most rows
// can leave the flags out.
PublishLine store_line(std::uint32_t ahead, std::optional<std::string> pushed, bool remote_unknown = false,
                       bool watermark = false) {
  return PublishLine{"store", ahead, remote_unknown, watermark, std::move(pushed)};
}

// Builds an expected row from the fields that vary; those not passed keep their defaults.
StoreSyncReport sync(std::string state, std::string action, bool remote_unknown, std::uint32_t ahead,
                     std::optional<std::string> pushed, std::string attention, std::optional<std::uint64_t> stale,
                     std::string currency) {
  StoreSyncReport r;
  r.state = std::move(state);
  r.system_action = std::move(action);
  r.remote_unknown = remote_unknown;
  r.ahead_by = ahead;
  r.last_pushed_at = std::move(pushed);
  r.attention = std::move(attention);
  r.minutes_stale = stale;
  r.currency = std::move(currency);
  return r;
}

TEST(StatusStoreSync, EveryRowOfTheTable) {
  // These times straddle the limit of 10 minutes passed to store_sync_report below: 11:51 is 9
  // minutes before noon and stays under it, 11:50 is exactly 10 and reaches it. The half second in
  // the third makes 9 minutes 59.5 seconds, which must not round up to 10.
  const std::string m9 = "2026-03-01T11:51:00Z";     // 9 minutes before now
  const std::string m10 = "2026-03-01T11:50:00Z";    // 10 minutes
  const std::string m9s59 = "2026-03-01T11:50:00.5Z";  // 9 minutes and 59.5 seconds
  // One row of the table: the inputs, the report wanted, and a name that identifies the row when
  // it fails.
  struct Case {
    const char* name;
    std::optional<PublishLine> line;
    // Without a remote the state is "no_remote", the ahead count is reported as 0, the push time
    // is dropped and remote_unknown is true, whatever the line says. The line still decides the
    // attention: three ahead with a push 10 minutes old gives "not_syncing" with 10 minutes stale.
    bool remote;
    // Passed in apart from the line. It decides the state only when the line is in step with a
    // remote; when the line is ahead, the state is "retry_publish" under both Synced and
    // Unverified.
    StoreCurrency currency;
    StoreSyncReport want;
  };
  // Staleness is a matter of the last push time. From 2026-02-27 12:00 to now is two days, so 2 x
  // 1440 = 2880 minutes. With no push time, one that does not parse or one in the future, no age
  // can be given: the attention stays "unsynced" and the minutes stay empty. Blanks around a time
  // are tolerated for parsing but kept in the reported text. A watermark in step turns the
  // attention to "synced" even though the line is ahead.
  const std::vector<Case> cases = {
      {"no line, remote", std::nullopt, true, StoreCurrency::Synced,
       sync("unknown", "observe", true, 0, {}, "synced", {}, "verified")},
      {"no line, remote, behind", std::nullopt, true, StoreCurrency::Behind,
       sync("unknown", "observe", true, 0, {}, "behind", {}, "behind")},
      {"no line, remote, unverified", std::nullopt, true, StoreCurrency::Unverified,
       sync("unknown", "observe", true, 0, {}, "unverified", {}, "unverified")},
      {"no line, no remote", std::nullopt, false, StoreCurrency::Local,
       sync("no_remote", "none", true, 0, {}, "synced", {}, "local_only")},
      {"line in step, no remote", store_line(0, m10, false), false, StoreCurrency::Local,
       sync("no_remote", "none", true, 0, {}, "synced", {}, "local_only")},
      {"line not tracked, no remote", store_line(0, std::nullopt, true), false, StoreCurrency::Local,
       sync("no_remote", "none", true, 0, {}, "synced", {}, "local_only")},
      {"ahead, no remote, 9 minutes", store_line(3, m9, true), false, StoreCurrency::Local,
       sync("no_remote", "none", true, 0, {}, "unsynced", {}, "local_only")},
      {"ahead, no remote, 10 minutes", store_line(3, m10, true), false, StoreCurrency::Local,
       sync("no_remote", "none", true, 0, {}, "not_syncing", 10, "local_only")},
      {"ahead, no remote, watermark in step", store_line(3, m10, true, true), false, StoreCurrency::Local,
       sync("no_remote", "none", true, 0, {}, "synced", {}, "local_only")},
      {"ahead, remote, 9 minutes", store_line(3, m9), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, m9, "unsynced", {}, "verified")},
      {"ahead, remote, 9 minutes 59", store_line(3, m9s59), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, m9s59, "unsynced", {}, "verified")},
      {"ahead, remote, 10 minutes", store_line(3, m10), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, m10, "not_syncing", 10, "verified")},
      {"ahead, remote, 2 days", store_line(1, "2026-02-27T12:00:00Z", true), true, StoreCurrency::Unverified,
       sync("retry_publish", "background_retry", true, 1, "2026-02-27T12:00:00Z", "not_syncing", 2880,
            "unverified")},
      {"ahead, remote, watermark in step", store_line(3, m10, false, true), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, m10, "synced", {}, "verified")},
      {"ahead, remote, never pushed", store_line(3, std::nullopt), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, {}, "unsynced", {}, "verified")},
      {"ahead, remote, unparsable push time", store_line(3, "yesterday"), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, "yesterday", "unsynced", {}, "verified")},
      {"ahead, remote, push time with blanks", store_line(3, " " + m10 + "\n"), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, " " + m10 + "\n", "not_syncing", 10, "verified")},
      {"ahead, remote, push in the future", store_line(3, "2026-03-01T13:00:00Z"), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, "2026-03-01T13:00:00Z", "unsynced", {}, "verified")},
      {"in step, remote, local", store_line(0, m10), true, StoreCurrency::Local,
       sync("synced", "none", false, 0, m10, "synced", {}, "local_only")},
      {"in step, remote, verified", store_line(0, m10), true, StoreCurrency::Synced,
       sync("synced", "none", false, 0, m10, "synced", {}, "verified")},
      {"in step, remote, behind", store_line(0, m10), true, StoreCurrency::Behind,
       sync("behind", "observe", false, 0, m10, "behind", {}, "behind")},
      {"in step, remote, unverified", store_line(0, std::nullopt, true), true, StoreCurrency::Unverified,
       sync("unverified", "observe", true, 0, {}, "unverified", {}, "unverified")},
  };
  for (const auto& c : cases) {
    const auto got = hs::store_sync_report(c.line, c.remote, c.currency, 10, kNow);
    // State and attention are printed because they are the two fields that usually tell which
    // branch was taken.
    EXPECT_EQ(got, c.want) << c.name << ": state " << got.state << ", attention " << got.attention;
    EXPECT_EQ(got.store_ref, "refs/olvet/store") << c.name;
  }
}

// The defaults describe an active urgent issue with no time and no dependencies, so a call names
// just what makes its issue different.
Issue urgent(std::string id, std::optional<std::string> recorded_at = std::nullopt, Status status = Status::Active,
             std::vector<std::string> labels = {"urgent"}, std::vector<std::string> depends_on = {}) {
  Issue i;
  i.id = std::move(id);
  i.status = status;
  i.recorded_at = std::move(recorded_at);
  i.labels = std::move(labels);
  i.depends_on = std::move(depends_on);
  return i;
}

// Issues are built from the highest id down, all with the same time, so a review that kept the
// input order would fail. The two-digit padding makes text order equal number order: "ISS-02"
// sorts before "ISS-10", as "ISS-2" would not.
std::vector<Issue> ready_urgent(int count) {
  std::vector<Issue> out;
  for (int n = count; n >= 1; --n) out.push_back(urgent(fmt::format("ISS-{:02}", n), "2026-01-01T00:00:00Z"));
  return out;
}

TEST(StatusUrgentReview, CountsOrderAndGuidance) {
  // The expected guidance for up to 15 ready issues, with the count filled in.
  const auto few = [](std::size_t n) {
    return fmt::format(
        "Review urgent work first: {} urgent issue(s) ready. `plan next` recommends urgent interrupts ahead of "
        "ordinary work (DEC-90).",
        n);
  };
  const std::vector<std::string> first5 = {"ISS-01", "ISS-02", "ISS-03", "ISS-04", "ISS-05"};

  // Fifteen is the last count that gets the plain guidance and sixteen the first that gets the
  // workflow text, so the two calls pin both sides of the limit. The count covers all ready issues
  // while the top list stops at five.
  auto r = hs::urgent_review(ready_urgent(15));
  EXPECT_EQ(r.ready_count, 15u);
  EXPECT_EQ(r.top_ready, first5) << "equal times keep id order";
  EXPECT_EQ(r.guidance, few(15));

  r = hs::urgent_review(ready_urgent(16));
  EXPECT_EQ(r.ready_count, 16u);
  EXPECT_EQ(r.guidance,
            "16 urgent issues are ready — too many to eyeball. Use the charter→lens→candidate workflow "
            "(olvet_candidates) to sequence the most critical urgent work first, then plan next.");

  r = hs::urgent_review(ready_urgent(7));
  // Comparing the whole report also pins the blocked count, the second value, at 0.
  EXPECT_EQ(r, (hs::UrgentReviewReport{7, 0, first5, few(7)}));

  // Shelved, finished and not-quite-urgent issues take no part.
  r = hs::urgent_review({urgent("A-1", {}, Status::Active, {"urgent", "shelved"}), urgent("A-2", {}, Status::Done),
                         urgent("A-3", {}, Status::Declined), urgent("A-4", {}, Status::Active, {"Urgent"}),
                         urgent("A-5", {}, Status::Active, {"urgent "})});
  // Labels are matched exactly, so "Urgent" and "urgent " with a trailing blank do not count. With
  // nothing ready and nothing blocked there is no guidance at all, rather than an empty text.
  EXPECT_EQ(r, (hs::UrgentReviewReport{0, 0, {}, std::nullopt}));

  // Time order before id order; no time first; Backlog takes part.
  r = hs::urgent_review({urgent("B-2", "2026-01-02T00:00:00Z"), urgent("B-1", "2026-01-02T00:00:00Z"),
                         urgent("B-9", "2026-01-01T00:00:00Z", Status::Backlog), urgent("B-5")});
  // B-5 has no time and leads. B-9 follows with the earlier date despite its higher id, and B-1
  // and B-2 share a time, so their ids decide, against the order they were passed in.
  EXPECT_EQ(r.top_ready, (std::vector<std::string>{"B-5", "B-9", "B-1", "B-2"}));

  // Blocked by an open, unknown or other project's dependency; a Done one resolves.
  const std::vector<Issue> blocked_set = {
      urgent("C-1", {}, Status::Done, {}),
      urgent("C-2", {}, Status::Active, {}),
      urgent("C-3", {}, Status::Active, {"urgent"}, {"C-2"}),
      urgent("C-4", {}, Status::Active, {"urgent"}, {"C-9"}),
      urgent("C-5", {}, Status::Active, {"urgent"}, {"web:C-1"}),
  };
  // C-1 and C-2 have no labels and serve only as dependency targets. C-3 waits on C-2, which is
  // still active; C-4 names C-9, which is not in the list; C-5 names "web:C-1", which the local
  // C-1 does not satisfy although it is Done. That makes three blocked and none ready, and only
  // then does the guidance speak of blocked work.
  r = hs::urgent_review(blocked_set);
  EXPECT_EQ(r, (hs::UrgentReviewReport{
                   0, 3, {}, "3 urgent issue(s) are blocked; `plan next` surfaces their ready blockers as urgent-derived work (URGE-03)."}));
  auto with_ready = blocked_set;
  // Its dependency C-1 is Done, so this one is ready. A single ready issue is enough to switch the
  // guidance to the ready text, while the blocked count stays at 3.
  with_ready.push_back(urgent("C-6", {}, Status::Backlog, {"urgent"}, {"C-1"}));
  r = hs::urgent_review(with_ready);
  EXPECT_EQ(r, (hs::UrgentReviewReport{1, 3, {"C-6"}, few(1)}));
}

}  // namespace

// ----- the whole assembly over real projects ----------------------------------------------

namespace {

namespace fs = std::filesystem;
using olvet::model::durability_state::DurabilityState;
using olvet::model::publisher::PublishHealth;
using olvet::model::workspace::Workspace;

// The agent hosts' user files and the hubs' token files, which the readiness check
// reads and creates, live in a temporary home.
struct UserFilesSandbox {
  // Must stay the first member: members are initialised in order and the guards below build their
  // values from its path. Destruction runs in reverse, so the guards go before the folder does.
  base_test::TempDir dir;
  base_test::EnvGuard home{"HOME", (dir.path / "home").c_str()};
  base_test::EnvGuard config{"XDG_CONFIG_HOME", (dir.path / "config").c_str()};
  base_test::EnvGuard codex{"CODEX_HOME", nullptr};
};

// Loads the project afresh from disk on each call, so a second report sees what the test changed
// in between. EXPECT is used because gtest's ASSERT macros return without a value and cannot stand
// in a function that returns a report.
hs::StatusReport report_of(const fs::path& root) {
  auto ws = Workspace::load_with_recorded_timestamps(root);
  EXPECT_TRUE(ws.ok()) << ws.message();
  return hs::status_report_with_workspace(root, std::move(*ws));
}

TEST(StatusAssemblyLongTest, ProjectWithABareOrigin) {
  UserFilesSandbox sandbox;
  sharing_test::PushLimit limit;
  sharing_test::Origin origin;
  sharing_test::Clone a(origin);
  // Pushing with -u sets the upstream of main, which the code branch checks below expect as
  // "origin/main".
  git_test::git(a.root, {"push", "-q", "-u", "origin", "main"});
  // The store is first written to the folder and then committed to its ref; the equal tips checked
  // next show that it also reached origin. Without that premise the "synced" results further down
  // would prove nothing.
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(3), a.root).ok());
  ASSERT_TRUE(olvet::model::git_remote::store::commit_store_mutation(a.root, "store").ok());
  ASSERT_EQ(origin.tip(), a.tip());
  // A bare folder with an issue's name is enough to be reported as a leaked worktree.
  fs::create_directories(a.root / ".olvet/worktrees/ISS-03");  // nobody owns ISS-03

  auto report = report_of(a.root);
  // The report gives the resolved path. The temporary folder may be reached through a symbolic
  // link, so comparing with the raw path could fail on some systems.
  EXPECT_EQ(report.root, fs::canonical(a.root).string());
  EXPECT_TRUE(report.store_ok);
  EXPECT_TRUE(report.quarantined_records.empty());
  EXPECT_EQ(report.owner.state, "running");
  EXPECT_EQ(report.active_plan, "Backlog");
  EXPECT_EQ(report.durability.state, DurabilityState::BackedUp);
  EXPECT_TRUE(report.durability.on);
  EXPECT_EQ(report.durability.remote, "origin");
  EXPECT_EQ(report.durability.summary,
            olvet::model::durability_state::consequence(DurabilityState::BackedUp, "origin"));
  // Stops the test here if the count is wrong, since the checks after it index both entries: the
  // code branch first, the store second.
  ASSERT_EQ(report.publish.size(), 2u);
  EXPECT_EQ(report.publish[0].label, "main");
  EXPECT_EQ(report.publish[0].ahead_by, 0u);
  EXPECT_FALSE(report.publish[0].remote_unknown);
  EXPECT_EQ(report.publish[1].label, "store");
  EXPECT_EQ(report.publish[1].ahead_by, 0u);
  EXPECT_TRUE(report.publish[1].watermark_matches_tip);
  EXPECT_TRUE(report.publish[1].last_pushed_at.has_value());
  EXPECT_EQ(report.leaked_worktrees, (std::vector<std::string>{"ISS-03"}));
  EXPECT_EQ(report.publish_health, olvet::model::publisher::publish_health(a.root));
  // In step with origin, as the status's own fetch of origin's store ref just saw.
  EXPECT_EQ(report.store_sync.state, "synced");
  EXPECT_EQ(report.store_sync.system_action, "none");
  EXPECT_EQ(report.store_sync.attention, "synced");
  EXPECT_EQ(report.store_sync.currency, "verified");
  EXPECT_FALSE(report.store_sync.fetch_error);
  // The sync report repeats the push time of the store's publish line, so the two parts of the
  // status cannot disagree.
  EXPECT_EQ(report.store_sync.last_pushed_at, report.publish[1].last_pushed_at);
  EXPECT_EQ(report.code_branch.branch, "main");
  EXPECT_EQ(report.code_branch.upstream, "origin/main");
  EXPECT_TRUE(report.code_branch.clean);
  // Neither host has anything registered yet; the check made both hubs' token files.
  ASSERT_EQ(report.host_readiness.size(), 2u);
  EXPECT_EQ(report.host_readiness[0].host, "Claude Code");
  EXPECT_EQ(report.host_readiness[1].host, "Codex");
  for (const auto& host : report.host_readiness) {
    EXPECT_EQ(host.effective_source, "none") << host.host;
    EXPECT_FALSE(host.configured) << host.host;
  }
  // Finding the token files under the sandbox shows that the check followed XDG_CONFIG_HOME and
  // not the real user's folder.
  EXPECT_TRUE(fs::is_regular_file(sandbox.dir.path / "config" / "olvet" / "serve-token"));
  EXPECT_TRUE(fs::is_regular_file(sandbox.dir.path / "config" / "morvex" / "serve-token"));
  // The first Active issue is the focus; nothing was started, so the alert stands.
  ASSERT_TRUE(report.focus);
  EXPECT_EQ(report.focus->id, "ISS-01");
  // The leaked folder belongs to ISS-03, so the focus ISS-01 has no worktree, and that unstarted
  // focus is what raises the alert.
  EXPECT_EQ(report.focus->worktree, hs::WorktreeState{hs::WorktreeState::None{}});
  ASSERT_TRUE(report.lifecycle_alert);
  EXPECT_EQ(report.lifecycle_alert->state, "unstarted_focus");

  // A remote store tip that shares no history with ours: the escalated health says the two
  // were started apart and how to join them, never that a change merges them.
  // Origin is out of reach, so the status's fetch keeps the tip and says it did not get through.
  const std::string other = git_test::git(a.root, {"commit-tree", "HEAD^{tree}", "-m", "elsewhere"});
  // The commit was made without a parent, so it has no ancestor in common with the local store.
  // Writing it straight into the tracking ref imitates an earlier fetch from a store that was
  // started elsewhere.
  git_test::git(a.root, {"update-ref", "refs/olvet/remotes/origin/store", other});
  // The address has to break before the next report. That report fetches by itself, and a fetch
  // that got through could replace the ref just written.
  git_test::git(a.root, {"remote", "set-url", "origin", (a.root.parent_path() / "gone.git").string()});
  report = report_of(a.root);
  EXPECT_TRUE(report.store_sync.fetch_error);
  // The failed fetch does not wipe the time of the last one: the report carries both the error and
  // an earlier fetch time.
  EXPECT_TRUE(report.store_sync.last_fetched_at);
  EXPECT_EQ(report.publish_health,
            (PublishHealth{PublishHealth::Deferred{0, true, olvet::model::git_remote::store::started_apart_text()}}));
}

// The Host Readiness entries of the JSON form as the registrations come and go.
TEST(StatusAssembly, HostReadinessForNoneUserRepositoryAndBoth) {
  UserFilesSandbox sandbox;
  git_test::GitRepo repo;
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(1), repo.root).ok());
  namespace ad = olvet::model::adapters;
  // Reduces each host to one line, "host: result source user-state/repository-state", taken from
  // the JSON form, so the key names are tested along with the values. The lambda builds a new
  // report at each call, which lets one project pass through all four registration stages.
  auto hosts = [&] {
    const auto json = hs::to_json(report_of(repo.root));
    std::vector<std::string> out;
    for (const auto& h : json.at("host_readiness")) {
      out.push_back(h.at("host").get<std::string>() + ": " + h.at("result").get<std::string>() + " " +
                    h.at("effective_source").get<std::string>() + " " + h.at("user_registration").at("state").get<std::string>() +
                    "/" + h.at("repository_adapter").at("state").get<std::string>());
    }
    return out;
  };
  EXPECT_EQ(hosts(), (std::vector<std::string>{"Claude Code: setup_required none absent/absent",
                                                "Codex: setup_required none absent/absent"}));
  // The paths are worked out from the environment, so the sandbox must already be in place;
  // otherwise the next call would register adapters in the real user's files.
  auto paths = ad::default_user_adapter_paths();
  ASSERT_TRUE(paths.ok()) << paths.message();
  ASSERT_TRUE(ad::enable_user_adapters_at(*paths).ok());
  EXPECT_EQ(hosts(), (std::vector<std::string>{"Claude Code: configured_globally user current/absent",
                                                "Codex: configured_globally user current/absent"}));
  // The user registration is still there, so this step gives "both" and not "repository".
  ASSERT_TRUE(ad::enable_repo_adapters(repo.root).ok());
  EXPECT_EQ(hosts(), (std::vector<std::string>{"Claude Code: configured_both both current/current",
                                                "Codex: configured_both both current/current"}));
  ASSERT_TRUE(ad::remove_user_adapters().ok());
  // After removal the user state of Claude Code reads "drifted" and not "absent", unlike that of
  // Codex. Neither counts as a source any more, so both hosts fall back to the repository adapter.
  EXPECT_EQ(hosts(), (std::vector<std::string>{"Claude Code: configured_repository repository drifted/current",
                                                "Codex: configured_repository repository absent/current"}));
}

TEST(StatusAssembly, ProjectOutsideGitAndAStoreThatDoesNotLoad) {
  UserFilesSandbox sandbox;
  morvex_test::TempRepo place;  // a plain folder, no repository above it
  // Guards the premise: if the temporary folder lay inside some repository, the checks for a
  // project without one would test something else.
  ASSERT_FALSE(olvet::model::git_remote::runtime::find_repo_root(place.root).ok());
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(workspace_test::demo_store(2), place.root).ok());
  namespace shard = olvet::model::project_store::shard;
  // The demo store holds two issues, so this adds a further record file that cannot be parsed and
  // leaves the good ones alone.
  place.write(shard::record_path(".olvet", shard::RecordKind::Issue, "ISS-09").string(), "not a record");

  auto ws = Workspace::load(place.root);
  // One bad record does not stop the load; it is set aside and shows up in the report's quarantine
  // list.
  ASSERT_TRUE(ws.ok()) << ws.message();
  // The workspace is passed without a move because the second report below needs it again.
  auto report = hs::status_report_with_workspace(place.root, *ws);
  ASSERT_EQ(report.quarantined_records.size(), 1u);
  EXPECT_EQ(report.quarantined_records[0].kind, "issues");
  EXPECT_EQ(report.durability.state, DurabilityState::NoRepository);
  EXPECT_FALSE(report.durability.on);
  EXPECT_EQ(report.store_sync.state, "no_remote");
  EXPECT_EQ(report.code_branch, hs::CodeBranchReport{});
  ASSERT_TRUE(report.focus);
  EXPECT_EQ(report.focus->worktree, hs::WorktreeState{hs::WorktreeState::NotGitRepo{}});
  // The focus is as unstarted as in the project with an origin, but outside git no alert is raised
  // for it.
  EXPECT_FALSE(report.lifecycle_alert);

  const auto json = hs::to_json(report);
  EXPECT_EQ(json.at("durability").at("state"), "no_repository");
  // Two ways of saying "nothing" meet in the JSON: publish and host_readiness stay as empty
  // arrays, while leaked_worktrees and lifecycle_alert lose their keys. Readers of the JSON must
  // not expect the latter two to be present.
  EXPECT_EQ(json.at("publish"), nlohmann::json::array());
  EXPECT_EQ(json.at("host_readiness"), nlohmann::json::array());
  EXPECT_FALSE(fs::exists(sandbox.dir.path / "config")) << "no readiness check outside a repository";
  EXPECT_FALSE(json.contains("leaked_worktrees"));
  EXPECT_FALSE(json.contains("lifecycle_alert"));
  // The default branch report writes its flags and action but no branch or upstream key. It counts
  // as clean, so clean is true and dirty is false.
  EXPECT_EQ(json.at("code_branch"),
            nlohmann::json::parse(R"({"agent_action":"none","clean":true,"dirty":false,"diverged":false,
                                     "fast_forward_possible":false})"));
  EXPECT_EQ(json.at("store_sync").at("state"), "no_remote");
  EXPECT_TRUE(json.contains("quarantined_records"));

  // The workspace loaded, then the store stopped loading: the report has no quarantine.
  place.write(".olvet/store.meta", "garbage");
  // Confirms that the damaged file really breaks loading. The workspace in memory is still intact,
  // so the next report is made from good data over a store that can no longer be read.
  ASSERT_FALSE(olvet::model::project_store::container::load(place.root).ok());
  report = hs::status_report_with_workspace(place.root, *ws);
  // The bad ISS-09 record is still on disk and in the earlier report, so an empty list here shows
  // that the quarantine is read again from the store and not taken from the loaded workspace.
  EXPECT_TRUE(report.quarantined_records.empty());
  EXPECT_FALSE(hs::to_json(report).contains("quarantined_records"));
  // With no plan item to name, the recommendation falls back to the general command instead of
  // failing the report.
  EXPECT_EQ(report.recommended_next, "olvet plan next") << "the next plan item cannot be read either";
}

}  // namespace
