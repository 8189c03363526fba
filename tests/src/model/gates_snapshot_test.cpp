// The lifecycle snapshot over a real store and repository, and the JSON of both records.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "src/model/gates.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace fs = std::filesystem;
namespace g = olvet::model::gates;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;

namespace {

// Sets closed_at for Done issues only, so the stored times agree with the status.
Issue issue(std::string id, Status status) {
  Issue i;
  i.id = std::move(id);
  i.title = "T";
  i.status = status;
  i.recorded_at = "2026-01-01T00:00:00Z";
  i.started_at = i.recorded_at;
  if (status == Status::Done) i.closed_at = i.recorded_at;
  return i;
}

// Dumping the whole object lets the cases check absent keys too, such as next_recovery when no
// step is due.
std::string dumped(const g::LifecycleSnapshot& s) {
  base::json::Json j;
  to_json(j, s);
  return j.dump();
}

}  // namespace

// A plain directory at the issue's worktree path is enough for "present"; no git worktree is
// registered here.
TEST(LifecycleSnapshot, StatusWorktreeAndNextStep) {
  plan_test::Project project({issue("ISS-01", Status::Active), issue("ISS-02", Status::Done)});
  const fs::path worktree = project.root / ".olvet/worktrees/ISS-01";
  fs::create_directories(worktree);
  fs::create_directories(project.root / ".olvet/worktrees/../..");
  // The cases fix the priority of the recovery step. A dirty tree comes first, even when the
  // landing is also blocked. Otherwise an existing worktree gives its own step, as ISS-01 shows
  // with both flags false. With no worktree, blocked leads to the olvet_show step, and neither
  // flag set means no key. An issue that is not in the store, like ISS-09, gives "unknown" rather
  // than an error.
  struct Case {
    const char* id;
    bool blocked, dirty;
    // One expected text uses the raw string delimiter x because it contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    std::string json;
  } cases[] = {
      {"ISS-02", false, false, R"({"issue_status":"DONE","worktree":"absent"})"},
      {"ISS-02", true, false,
       R"({"issue_status":"DONE","next_recovery":"olvet_show ISS-02; fix reasons; olvet start ISS-02 if a worktree is needed","worktree":"absent"})"},
      {"ISS-02", true, true,
       R"({"issue_status":"DONE","next_recovery":"resolve dirty tracked files (commit/stash), then olvet_done ISS-02","worktree":"absent"})"},
      {"ISS-01", true, true,
       R"({"issue_status":"ACTIVE","next_recovery":"resolve dirty tracked files (commit/stash), then olvet_done ISS-01","worktree":"present","worktree_path":")" +
           worktree.string() + "\"}"},
      {"ISS-01", false, false,
       R"x({"issue_status":"ACTIVE","next_recovery":"address olvet_done reasons, then olvet_done ISS-01 (worktree still at path)","worktree":"present","worktree_path":")x" +
           worktree.string() + "\"}"},
      {"ISS-09", false, false, R"({"issue_status":"unknown","worktree":"absent"})"},
      // An id that names no worktree is never joined to the path, though "../.." exists.
      {"../..", true, false,
       R"({"issue_status":"unknown","next_recovery":"olvet_show ../..; fix reasons; olvet start ../.. if a worktree is needed","worktree":"absent"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dumped(g::lifecycle_snapshot(project.root, c.id, c.blocked, c.dirty)), c.json) << c.id;
  }

  // Outside any repository and project: absent, unknown, and no step unless blocked or dirty.
  morvex_test::TempRepo outside;
  EXPECT_EQ(dumped(g::lifecycle_snapshot(outside.root, "ISS-01", false, false)),
            R"({"issue_status":"unknown","worktree":"absent"})");
}

TEST(ScopeViewJson, AlwaysEveryKeyInOrder) {
  base::json::Json j;
  // The verdict text comes from the second argument. An empty result still writes its zero counts
  // and empty arrays, so readers need not handle missing keys.
  to_json(j, g::scope_view(olvet::model::scope_check::ScopeCheckResult{}, "PASS"));
  EXPECT_EQ(j.dump(), R"({"file_count":0,"files":[],"subsystem_count":0,"subsystems":[],"verdict":"PASS"})");
  olvet::model::scope_check::ScopeCheckResult result{olvet::model::scope_check::ScopeVerdict::Block, 2, 1,
                                                     {"src/a/x.rs", "src/a/y.rs"}, {"a"}};
  // j still holds the first view, so the exact dump also shows that nothing of it remains after
  // the second call.
  to_json(j, g::scope_view(result, "BLOCK"));
  EXPECT_EQ(j.dump(),
            R"({"file_count":2,"files":["src/a/x.rs","src/a/y.rs"],"subsystem_count":1,"subsystems":["a"],"verdict":"BLOCK"})");
}
