// The lifecycle tools through the tool server on real projects with a bare `origin`: a
// start with its guidance, a resolve and a done that lands on origin's main, refusals as
// results, hand-offs, a hotfix of enumerated dirty files, and a decline that tears a
// worktree down.
#include "base/src/atomic_file.hpp"
#include "src/mcp/mcp_fixture.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "tests/src/model/gates_fixture.hpp"

namespace {

using mcp_test::Answer;
using mcp_test::Json;
using mcp_test::Server;
using gates_test::Issue;
using gates_test::Status;
namespace fs = std::filesystem;
namespace registry = olvet::mcp::registry;

// Compared with `rfind(kOwnership, 0) == 0`, which can match only at position 0: the guidance must
// open with these words, while the text after them is checked separately or left free.
constexpr std::string_view kOwnership = "You now own this issue end to end \u2014 its scope";

// Without a description the issue gets `kScope`, which lets it start; the fixture's "plain text"
// issue is the one the tools refuse. The resolution is cleared so that every issue begins
// unresolved.
Issue backlog(const std::string& id, std::string description = gates_test::kScope) {
  Issue i = gates_test::issue(id, Status::Backlog);
  i.description = std::move(description);
  i.resolution.clear();
  return i;
}

// Declaration order matters here: `home` redirects the environment before the repository and the
// server are built, and destruction runs the other way, so the server goes before the folders it
// works in.
struct LifecycleToolsTest : ::testing::Test {
  mcp_test::Home home;
  gates_test::Repo repo{{backlog("ISS-01"), backlog("ISS-02"), backlog("ISS-03", "plain text")}};
  Server server{repo.root};

  // The answer, once the push it queued has reached origin: the next call's ownership
  // check fetches the store ref that push updates.
  Json value(const std::string& tool, Json args) const {
    const Answer a = server.call(tool, std::move(args));
    EXPECT_TRUE(a.value) << tool << ": " << a.message;
    // Both refs are read again on each turn. Running into the deadline is not itself a failure:
    // the answer is still returned, and a later check has to notice the missing push.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (a.value && a.value->contains("publish") && repo.origin_ref("refs/olvet/store") != local_store() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A failed call is recorded without stopping the test and yields an empty object, so the
    // caller's next `at()` throws, which gtest reports as a failure too.
    return a.value.value_or(Json::object());
  }
  std::string local_store() const { return git_test::git(repo.root, {"rev-parse", "refs/olvet/store"}); }
  // For calls that must end as a JSON-RPC error. -32602 is the protocol's "invalid params" code; a
  // refusal that comes back as a result with `blocked` set belongs in `value` instead.
  std::string error(const std::string& tool, Json args) const {
    const Answer a = server.call(tool, std::move(args));
    EXPECT_FALSE(a.value) << tool << " succeeded";
    EXPECT_EQ(a.code, -32602);
    return a.message;
  }
  // Built from the root `find_repo_root` reports and not from `repo.root`, because the landing
  // notice is compared with this path character by character.
  fs::path worktree(const std::string& id) const {
    return olvet::model::git_remote::runtime::find_repo_root(repo.root).value() / ".olvet/worktrees" / id;
  }
};

TEST_F(LifecycleToolsTest, StartResolveAndDoneLandOnOriginsMain) {
  const Json started = value("olvet_start", Json{{"id", "ISS-01"}});
  EXPECT_EQ(started.at("status"), "STARTED");
  EXPECT_EQ(started.at("blocked"), false);
  ASSERT_TRUE(started.contains("worktree"));
  const std::string wt = started.at("worktree");
  EXPECT_TRUE(fs::is_directory(wt));
  const std::string guidance = started.at("guidance");
  EXPECT_EQ(guidance.rfind(kOwnership, 0), 0u) << guidance;
  // One search covers the scope lines, the boundary sentence and the `cd` hint, so their order and
  // the blank lines between them are fixed as well. The path goes through the same quoting helper
  // as the tool's text.
  EXPECT_NE(guidance.find("\n\nOut of scope: the rest\nProof of done: its test passes\nStay inside this boundary; "
                          "verification must drive the surface named in proof-of-done.\n\nWork from this issue's "
                          "worktree: `cd " +
                          registry::shell_quote_path(wt) + "` before building or testing."),
            std::string::npos)
      << guidance;
  EXPECT_EQ(guidance.find("acceptance=review_needed"), std::string::npos);
  EXPECT_TRUE(started.at("governing_decisions").is_array());
  EXPECT_TRUE(started.contains("publish"));

  // The test only writes this file and never commits it. Finding it in `HEAD` at the end therefore
  // shows that the tools committed the worktree's content.
  fs::create_directories(fs::path(wt) / "src");
  ASSERT_TRUE(base::atomic_file::write_file_atomic(fs::path(wt) / "src/lib.rs", "pub fn parse() {}\n").ok());
  const Json resolved = value("olvet_resolve", Json{{"id", "ISS-01"},
                                                    {"what_changed", "added the parser"},
                                                    {"why", "it was missing"},
                                                    {"verification", "cargo test: ok, exit 0"},
                                                    {"handoff", "nothing left"}});
  EXPECT_EQ(resolved.at("tier_invalidated"), false);

  // Landing takes two calls: the first done only moves the issue to PENDING_VERIFICATION and keeps
  // the worktree, and the second lands it and removes the worktree.
  const Json pending = value("olvet_done", Json{{"id", "ISS-01"}});
  EXPECT_EQ(pending.at("status"), "PENDING_VERIFICATION");
  EXPECT_FALSE(pending.contains("guidance")) << "the worktree is still there";
  const Json landed = value("olvet_done", Json{{"id", "ISS-01"}});
  ASSERT_EQ(landed.at("status"), "LANDED") << landed.dump();
  EXPECT_FALSE(landed.contains("governing_decisions"));
  EXPECT_EQ(landed.at("guidance"), "Worktree removed: " + worktree("ISS-01").string() +
                                       " no longer exists. If your shell's working directory was inside it, you are "
                                       "now silently at the repository root \u2014 no command will error to tell you. "
                                       "Before building or testing for the next issue, `cd` to that issue's own "
                                       "worktree path, which `olvet_start` returns. A build run from the repository "
                                       "root compiles the default branch and can pass without touching your changes.");
  EXPECT_FALSE(fs::exists(wt));
  // The landing must move both sides: origin's main and the head of the local root end on the same
  // commit.
  EXPECT_EQ(repo.origin_ref("refs/heads/main"), repo.head(repo.root));
  EXPECT_EQ(git_test::git(repo.root, {"show", "HEAD:src/lib.rs"}), "pub fn parse() {}");
  EXPECT_EQ(repo.stored("ISS-01")->status, Status::Done);
}

TEST_F(LifecycleToolsTest, RefusalsAreResultsAndGateErrorsPassVerbatim) {
  for (const char* tool : {"olvet_start", "olvet_set_active"}) {
    // Going through `value` is part of the check, since it fails on a JSON-RPC error: the refusal
    // must arrive as an ordinary result.
    const Json blocked = value(tool, Json{{"id", "ISS-03"}});
    EXPECT_EQ(blocked.at("status"), "BLOCKED") << tool;
    EXPECT_EQ(blocked.at("blocked"), true);
    EXPECT_FALSE(blocked.contains("guidance")) << tool;
    EXPECT_TRUE(blocked.at("governing_decisions").is_array()) << tool;
  }
  for (const char* tool : {"olvet_start", "olvet_set_active", "olvet_stop", "olvet_done"}) {
    // Ids are not trimmed. " ISS-01" with its leading space is looked up as sent and quoted
    // unchanged in the message, although ISS-01 exists.
    EXPECT_EQ(error(tool, Json{{"id", " ISS-01"}}), "issue ' ISS-01' not found") << tool;
    EXPECT_EQ(error(tool, Json::object()).rfind("missing required field 'id'", 0), 0u) << tool;
  }
  const Json active = value("olvet_set_active", Json{{"id", "ISS-02"}});
  EXPECT_EQ(active.at("status"), "ACTIVE");
  EXPECT_EQ(active.at("guidance").get<std::string>().rfind(kOwnership, 0), 0u);
  // ISS-02 has the same description as ISS-01, yet activating it gives the ownership text without
  // the scope lines that a start adds.
  EXPECT_EQ(active.at("guidance").get<std::string>().find("Out of scope:"), std::string::npos);

  // A done without a worktree takes the shared-tree road and never carries the notice.
  const Json direct = value("olvet_done", Json{{"id", "ISS-02"}});
  EXPECT_FALSE(direct.contains("guidance")) << direct.dump();
  EXPECT_FALSE(direct.contains("governing_decisions"));
}

TEST_F(LifecycleToolsTest, StopAndHandOffMoveOwnership) {
  value("olvet_start", Json{{"id", "ISS-01"}});
  // The start made ann the owner, so handing the issue to ann changes nothing and is answered as
  // NOOP, not as an error.
  const Json noop = value("olvet_handoff", Json{{"id", "ISS-01"}, {"to", "ann"}});
  EXPECT_EQ(noop.at("status"), "NOOP");
  EXPECT_TRUE(noop.at("governing_decisions").is_array());
  // An unknown person is an error, unlike the refusal further down, which is a result with
  // `blocked` set.
  EXPECT_EQ(error("olvet_handoff", Json{{"id", "ISS-01"}, {"to", "zed"}}),
            "person 'zed' is not registered; register them before handing off");
  EXPECT_EQ(error("olvet_handoff", Json::object()).rfind("missing required field 'id'", 0), 0u);
  const Json handed = value("olvet_handoff", Json{{"id", "ISS-01"}, {"to", "bob"}});
  EXPECT_EQ(handed.at("status"), "HANDED_OFF");
  EXPECT_EQ(handed.at("previous_owner"), "ann");
  EXPECT_EQ(handed.at("owner"), "bob");
  // The issue is bob's by now, and the same server may no longer hand it on, not even back to ann.
  const Json refused = value("olvet_handoff", Json{{"id", "ISS-01"}, {"to", "ann"}});
  EXPECT_EQ(refused.at("status"), "BLOCKED");
  EXPECT_EQ(refused.at("blocked"), true);
  EXPECT_TRUE(refused.at("governing_decisions").is_array());

  // A second issue is used because ISS-01 now belongs to bob. Nothing is written in its worktree
  // before the stop.
  value("olvet_start", Json{{"id", "ISS-02"}});
  const Json stopped = value("olvet_stop", Json{{"id", "ISS-02"}});
  EXPECT_EQ(stopped.at("status"), "FINISHED");
  EXPECT_EQ(stopped.at("worktree_removed"), true);
  EXPECT_FALSE(stopped.contains("guidance"));
  EXPECT_TRUE(stopped.at("governing_decisions").is_array());
  EXPECT_FALSE(fs::exists(worktree("ISS-02")));
}

TEST_F(LifecycleToolsTest, AHotfixLandsExactlyTheEnumeratedFiles) {
  const Json contract{{"title", "Fix the typo"},
                      {"what_changed", " fixed a.txt "},
                      {"why", "typo"},
                      {"verification", "cat a.txt: b, exit 0"},
                      {"handoff", "none"}};
  ASSERT_TRUE(base::atomic_file::write_file_atomic(repo.root / "a.txt", "b\n").ok());
  Json empty = contract;
  empty["files"] = Json::array();
  // This refusal must leave a.txt alone, as the accepted call below lands the same edit.
  const std::string refused = error("olvet_hotfix", empty);
  EXPECT_EQ(refused.find("missing required field"), std::string::npos) << "an empty list reaches the gate: " << refused;

  Json args = contract;
  args["files"] = Json::array({"a.txt"});
  // Both values have the wrong type, and the hotfix must land all the same.
  args["impact"] = 7;
  args["impact_facts"] = "not a list";
  const Json landed = value("olvet_hotfix", args);
  EXPECT_EQ(landed.at("status"), "LANDED") << landed.dump();
  EXPECT_EQ(landed.at("files"), Json::array({"a.txt"}));
  for (const char* key : {"blocked", "guidance", "governing_decisions"}) EXPECT_FALSE(landed.contains(key)) << key;
  // `value` waits for the store ref only, so origin's main must already hold the commit when the
  // answer arrives.
  EXPECT_EQ(repo.origin_ref("refs/heads/main"), landed.at("commit").get<std::string>());
  const auto filed = repo.stored(landed.at("id"));
  ASSERT_TRUE(filed);
  EXPECT_EQ(filed->status, Status::Done);
  // The index counts from zero: "a.txt" at 0 passes and the number 3 at 1 is named.
  EXPECT_EQ(error("olvet_hotfix", Json{{"title", "x"}, {"what_changed", "x"}, {"why", "x"}, {"verification", "x"},
                                       {"handoff", "x"}, {"files", Json::array({"a.txt", 3})}}),
            "field 'files[1]' must be a string, not number; send it as text in quotes");
}

TEST_F(LifecycleToolsTest, ADeclineTearsTheWorktreeDown) {
  value("olvet_start", Json{{"id", "ISS-01"}});
  // Checked first, so that its absence at the end proves a removal.
  ASSERT_TRUE(fs::exists(worktree("ISS-01")));
  const Json declined = value("olvet_decline", Json{{"id", "ISS-01"}, {"reason", "  not needed "}});
  // Comparing the whole object rules out extra members. `target` and `publish` are copied from the
  // answer itself, so only their presence is tested. The reason keeps its outer spaces.
  EXPECT_EQ(declined, (Json{{"id", "ISS-01"},
                            {"reason", "  not needed "},
                            {"status", "declined"},
                            {"worktree_removed", true},
                            {"target", declined.at("target")},
                            {"publish", declined.at("publish")}}));
  EXPECT_FALSE(fs::exists(worktree("ISS-01")));
  EXPECT_EQ(repo.stored("ISS-01")->status, Status::Declined);
}

}  // namespace
