// Publishing after each change made through the tool server: the commit on the store
// ref, the push to a bare `origin` in the background, the publish state in the result,
// and the resident owner's startup store sync.
#include <fmt/format.h>

#include "src/mcp/mcp_fixture.hpp"

namespace {

using mcp_test::Answer;
using mcp_test::Json;
using mcp_test::new_args;
using mcp_test::Project;
using mcp_test::Server;
namespace fs = std::filesystem;
namespace store = olvet::model::git_remote::store;

// Ends with the pushes this process started, so that none outlives its folders.
struct Pushes {
  // The result is dropped, so a wait that ends without success does not fail the test.
  ~Pushes() { (void)store::wait_for_background_pushes(std::chrono::seconds(60)); }
};

// Two changes take the two ways out: filing an issue answers with "pushed", editing one with
// "queued", and the edit's commit reaches origin later.
TEST(McpPublish, AChangeIsCommittedAndPushedToOriginInTheBackground) {
  Pushes pushes;
  Project project;
  Server server(project.root());
  const Answer read = server.call("olvet_list");
  ASSERT_TRUE(read.value) << read.message;
  // A reading tool changes nothing, so its result has no `publish` member.
  EXPECT_FALSE(read.value->contains("publish"));

  // Filing an issue pushes before it answers: the id it names is the one origin holds.
  const Answer a = server.call("olvet_new", new_args("Published", "new:\"P\""));
  ASSERT_TRUE(a.value) << a.message;
  EXPECT_EQ(a.value->at("publish"), (Json{{"store_ref", "refs/olvet/store"}, {"state", "pushed"}}));
  EXPECT_EQ(project.origin_store_subject(), "chore(olvet): mcp olvet_new mutation");
  // Taken before the edit, whose background push moves origin's tip; it marks the state from which
  // the next subject has to differ.
  const std::string filed = project.origin->tip();

  const Answer edited = server.call("olvet_edit", Json{{"id", a.value->at("id")}, {"title", "Published again"}});
  ASSERT_TRUE(edited.value) << edited.message;
  EXPECT_EQ(edited.value->at("publish"),
            (Json{{"store_ref", "refs/olvet/store"},
                  {"state", "queued"},
                  {"detail", "recorded locally; publishing to the remote in the background"}}));
  // Read from the local ref straight after the call, without waiting: the commit is made before
  // the answer, and only the push is left for later.
  EXPECT_EQ(git_test::git(project.root(), {"log", "-1", "--format=%s", "refs/olvet/store"}),
            "chore(olvet): mcp olvet_edit mutation");
  EXPECT_EQ(project.origin_store_subject(filed), "chore(olvet): mcp olvet_edit mutation");
  // Equal subjects could belong to different commits, so the tips themselves are compared too.
  EXPECT_EQ(project.origin->tip(), project.clone->tip());
}

TEST(McpPublish, ARefusedCommitIsReportedAndTheCallStillSucceeds) {
  Pushes pushes;
  Project project;
  Server server(project.root());
  // This puts a store with a history of its own into both clone and origin, for the unrelated one
  // to clash with.
  ASSERT_TRUE(server.call("olvet_new", new_args("First", "new:\"P\"")).value);
  ASSERT_FALSE(project.origin_store_subject().empty());
  // Origin's store now holds an unrelated history, as fetched here: this clone's store
  // cannot be joined with it.
  const std::string empty_tree = git_test::git(project.root(), {"hash-object", "-t", "tree", "-w", "/dev/null"});
  // commit-tree without a parent makes a root commit, so it shares no ancestor with this clone's
  // store.
  const std::string unrelated = git_test::git(project.root(), {"commit-tree", empty_tree, "-m", "other project"});
  // Forced, because the new commit does not descend from the one it replaces, and git refuses such
  // a push otherwise. The plus sign in the fetch below does the same for the tracking ref.
  git_test::git(project.root(), {"push", "-q", "-f", "origin", unrelated + ":refs/olvet/store"});
  git_test::git(project.root(), {"fetch", "-q", "origin", "+refs/olvet/store:refs/olvet/remotes/origin/store"});

  // Plan "P" exists since the first call, so it is named without the `new:` form.
  const Answer a = server.call("olvet_new", new_args("Second", "P"));
  ASSERT_TRUE(a.value) << a.message;
  const Json& publish = a.value->at("publish");
  // The failure is told inside a successful result: "failed" brings a reason and a recovery text,
  // while `detail` belongs to "queued".
  EXPECT_EQ(publish.at("state"), "failed");
  EXPECT_EQ(publish.at("reason"), store::unrelated_refusal_text());
  EXPECT_EQ(publish.at("recovery"), std::string(olvet::mcp::kPublishRecovery));
  EXPECT_FALSE(publish.contains("detail"));
  // The record is in the working store all the same.
  const Answer shown = server.call("olvet_show", Json{{"id", a.value->at("id")}});
  ASSERT_TRUE(shown.value) << shown.message;
}

TEST(McpPublish, WithoutOriginNothingIsPushed) {
  Project project(false);
  Server server(project.root());
  const Answer a = server.call("olvet_new", new_args("Local", "new:\"P\""));
  ASSERT_TRUE(a.value) << a.message;
  EXPECT_EQ(a.value->at("publish"), (Json{{"store_ref", "refs/olvet/store"}, {"state", "no_remote"}}));
  // The commit on the local store ref is made even when there is nowhere to push it.
  EXPECT_EQ(project.clone->tip().empty(), false);
}

TEST(McpPublish, ThePublishObjectOfEachOutcome) {
  using Outcome = store::StoreSyncOutcome;
  struct Case {
    // Holds either an outcome or an error. The last row is an error and has to come out as state
    // "failed", with the recovery text added.
    base::Result<Outcome> outcome;
    Json publish;
  };
  const Json ref{{"store_ref", "refs/olvet/store"}};
  // Starts from a copy of `ref`, so each expected object carries the store ref next to the members
  // of its own state.
  auto with = [&](Json extra) {
    Json out = ref;
    out.update(extra);
    return out;
  };
  const Case cases[] = {
      {Outcome{Outcome::NoRemote{}}, with({{"state", "no_remote"}})},
      {Outcome{Outcome::UpToDate{}}, with({{"state", "up_to_date"}})},
      {Outcome{Outcome::Pushed{}}, with({{"state", "pushed"}})},
      {Outcome{Outcome::Pulled{}}, with({{"state", "pulled"}})},
      {Outcome{Outcome::Deferred{"offline"}}, with({{"state", "deferred"}, {"reason", "offline"}})},
      {Outcome{Outcome::Conflict{{"a.toml", "b.toml"}}}, with({{"state", "conflict"}, {"paths", {"a.toml", "b.toml"}}})},
      {base::error("disk full"),
       with({{"state", "failed"}, {"reason", "disk full"}, {"recovery", std::string(olvet::mcp::kPublishRecovery)}})},
  };
  for (const Case& c : cases) {
    // The old `publish` value shows that it is replaced and not kept, and `id` that the other
    // members stay.
    Json result{{"id", "A-1"}, {"publish", "old"}};
    olvet::mcp::attach_store_sync_result(result, c.outcome);
    EXPECT_EQ(result, (Json{{"id", "A-1"}, {"publish", c.publish}}));
  }
  // An array has no room for a named member, so it is wrapped: [1] becomes an object with the
  // array under `value` and the outcome under `publish`.
  Json list = Json::array({1});
  olvet::mcp::attach_store_sync_result(list, Outcome{Outcome::NoRemote{}});
  EXPECT_EQ(list, (Json{{"publish", with({{"state", "no_remote"}})}, {"value", {1}}}));
}

TEST(McpStartupStoreSync, PendingUntilTheThreadHasFinishedThenShownByStatus) {
  Pushes pushes;
  Project project;
  Server server(project.root());
  const Answer before = server.call("olvet_status");
  ASSERT_TRUE(before.value) << before.message;
  // No sync was started for this root yet, and the status then leaves the member out.
  EXPECT_FALSE(before.value->contains("mcp_startup_store_sync"));

  // Started with the `.olvet` folder but looked up by the project's root: both have to lead to the
  // same entry.
  std::thread sync = olvet::mcp::spawn_startup_store_sync(project.root() / ".olvet");
  const auto pending = olvet::mcp::mcp_startup_store_sync_for(project.root());
  // Joined before the first ASSERT, since a return from the test with the thread still joinable
  // would end the process.
  sync.join();
  // Recorded before the thread starts, so never missed.
  ASSERT_TRUE(pending);
  // The thread may finish before the lookup above, so the exact pending object is compared only
  // when it was caught.
  const bool finished_already = pending->at("state") != "pending";
  if (!finished_already) {
    EXPECT_EQ(*pending, (Json{{"store_ref", "refs/olvet/store"}, {"state", "pending"}, {"reconcile", "not_run"}}));
  }
  const auto done = olvet::mcp::mcp_startup_store_sync_for(project.root());
  ASSERT_TRUE(done);
  // Which final state is reached is left open; what must not remain is "pending" or "not_run", or
  // turn up as "error".
  EXPECT_NE(done->at("state"), "pending");
  EXPECT_NE(done->at("state"), "error") << *done;
  EXPECT_NE(done->at("reconcile"), "not_run");
  EXPECT_NE(done->at("reconcile"), "error") << *done;
  const Answer after = server.call("olvet_status");
  ASSERT_TRUE(after.value) << after.message;
  EXPECT_EQ(after.value->at("mcp_startup_store_sync"), *done);

  // A sync that cannot reach origin is deferred, with git's reason; the reconcile still runs.
  Project unreachable;
  // Origin now points to a folder that does not exist, so git itself fails and its message becomes
  // the reason.
  git_test::git(unreachable.root(), {"remote", "set-url", "origin", (unreachable.home.dir.root / "gone").string()});
  olvet::mcp::spawn_startup_store_sync(unreachable.root()).join();
  const auto deferred = olvet::mcp::mcp_startup_store_sync_for(unreachable.root());
  ASSERT_TRUE(deferred);
  EXPECT_EQ(deferred->at("state"), "deferred");
  EXPECT_NE(deferred->at("reason").get<std::string>().find("does not appear to be a git repository"),
            std::string::npos)
      << *deferred;
  // Nothing was filed in this project, so it has no store ref. The value differs from "not_run",
  // which shows that the step was reached.
  EXPECT_EQ(deferred->at("reconcile"), "no_ref");
}

TEST(McpStartupStoreSync, TheReportsJsonForm) {
  olvet::mcp::StartupStoreSyncReport r;
  // A new report has neither `reason` nor `paths`; they appear in the JSON once they are filled
  // in.
  EXPECT_EQ(olvet::mcp::to_json(r), (Json{{"store_ref", "refs/olvet/store"}, {"state", "pending"}, {"reconcile", "not_run"}}));
  r.state = "conflict";
  r.reconcile = "error";
  r.reason = "merge; reconcile: bad";
  r.paths = {"x"};
  EXPECT_EQ(olvet::mcp::to_json(r), (Json{{"store_ref", "refs/olvet/store"},
                                          {"state", "conflict"},
                                          {"reconcile", "error"},
                                          {"reason", "merge; reconcile: bad"},
                                          {"paths", {"x"}}}));
}

}  // namespace
