// Deleting, shelving, declining and superseding issues on real stores in real git
// repositories: the delete prompt's answers, the messages in check order, and the
// worktree, branch and ownership clean-up for the acting person and for others.
#include "src/model/cli/retire.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "src/model/current_person.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/ownership.hpp"
#include "src/model/ownership_transition.hpp"
#include "src/model/workspace/workspace_store.hpp"
#include "tests/src/model/git_remote/origin_fixture.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace retire = olvet::model::cli::retire;
namespace cw = olvet::model::git_remote::claims_worktree;
namespace own = olvet::model::ownership;
using olvet::model::model_types::Person;
using olvet::model::workspace::Workspace;
using plan_test::Issue;
using plan_test::Status;
using Opt = std::optional<std::string>;

Issue issue(std::string id, std::vector<std::string> labels = {}, Opt owner = {}, Status status = Status::Active) {
  Issue i = plan_test::issue(std::move(id), status, {}, std::move(labels));
  // Every timestamp a load would fill is there, so no load of the tests writes.
  i.recorded_at = "2026-01-01T00:00:00Z";
  if (status == Status::Active) i.started_at = "2026-01-01T00:00:00Z";
  if (status == Status::Done || status == Status::Declined) i.closed_at = "2026-01-02T00:00:00Z";
  i.owner_id = owner;
  i.ownership_epoch = owner ? 1 : 0;
  return i;
}

void write_file(const fs::path& path, const std::string& text) {
  ASSERT_TRUE(base::atomic_file::write_file_atomic(path, text).ok()) << path;
}

// A repository on `main` with a store of the issues and the people ann and bob.
struct Repo : plan_test::Project {
  explicit Repo(const std::vector<Issue>& issues) : plan_test::Project(issues) {
    auto ws = Workspace::load(root);
    if (!ws.ok()) {
      ADD_FAILURE() << ws.message();
      return;
    }
    ws->people = {Person{"ann", "Ann", {}, {}, {}}, Person{"bob", "Bob", {}, {}, {}}};
    auto saved = olvet::model::workspace::workspace_store::save_to_store_with_optional_plans(root, ws->baseline,
                                                                                          ws->data(), nullptr);
    EXPECT_TRUE(saved.ok()) << saved.message();
  }
  // Loaded without filling timestamps: a retired issue's closing time is filled by a later
  // load in the background (whose save would race with ours) and is not looked at.
  Workspace load() const {
    auto ws = Workspace::load(root);
    EXPECT_TRUE(ws.ok()) << ws.message();
    return ws.ok() ? std::move(*ws) : Workspace{};
  }
  std::vector<Issue> stored() const { return load().issues; }
  std::optional<Issue> stored(const std::string& id) const {
    for (auto& i : stored()) {
      if (i.id == id) return i;
    }
    return std::nullopt;
  }
  void use(const std::string& id) const {
    ASSERT_TRUE(olvet::model::current_person::set_current_person(load(), id).ok()) << id;
  }
  bool branch_exists(const std::string& id) const {
    return git_test::git_outcome(root, {"rev-parse", "--verify", "--quiet", "refs/heads/olvet/" + id}).success();
  }
  bool entry_at(const fs::path& p) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
  }
};

// ---- delete ---------------------------------------------------------------------------

TEST(CliDelete, PromptAnswers) {
  struct Case {
    std::string input;
    bool deletes;
  };
  const Case cases[] = {
      {"y\n", true},
      {"Y\n", true},
      {"yes\n", true},
      {"  YeS \t\n", true},
      {"yes\r\n", true},
      {"yes", true},  // the last line of the input needs no line end
      {"y\nno\n", true},
      {"\n", false},
      {"", false},  // end of input
      {"   \n", false},
      {"n\n", false},
      {"no\n", false},
      {"ye\n", false},
      {"yess\n", false},
      {"y es\n", false},
      {"yes please\n", false},
      {"\xff\n", false},
      {"y\xff\n", false},
      {"\xc3\n", false},
      {std::string(100000, ' ') + "yes\n", false},  // too long to be an answer
      {"\nyes\n", false},
  };
  // One issue per case, each asked about once.
  std::vector<Issue> issues;
  for (std::size_t i = 0; i < std::size(cases); ++i) issues.push_back(issue(fmt::format("ISS-{:02}", i + 1)));
  Repo repo(issues);
  Workspace ws = repo.load();
  auto ids = [](const std::vector<Issue>& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(i.id);
    return out;
  };
  std::vector<Issue> kept;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(testing::PrintToString(c.input.substr(0, 20)));
    const std::string id = issues[i].id;
    std::istringstream in(c.input);
    std::ostringstream out;
    auto s = retire::cli_delete(ws, id, false, in, out);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(out.str(), fmt::format("Delete [{0}] Title {0} permanently? [y/N] ", id) +
                             (c.deletes ? fmt::format("Deleted [{0}] Title {0}\n", id) : "Deletion cancelled.\n"));
    if (!c.deletes) kept.push_back(issues[i]);
    auto want = kept;
    want.insert(want.end(), issues.begin() + static_cast<std::ptrdiff_t>(i) + 1, issues.end());
    EXPECT_EQ(ids(ws.issues), ids(want));
  }
  EXPECT_EQ(ids(repo.stored()), ids(kept));
}

TEST(CliDelete, ForceUnknownIdsAndBrokenStreams) {
  Repo repo({issue("ISS-01", {}, {}, Status::Done), issue("ISS-02")});
  Workspace ws = repo.load();
  const auto before = repo.stored();

  struct Case {
    std::string id;
    bool force;
    bool null_in;
    bool null_out;
    Opt error_start;  // none: success
    std::string out;
  };
  const Case cases[] = {
      {"ISS-99", false, false, false, "Issue ISS-99 not found", ""},
      {" ISS-01", true, false, false, "Issue  ISS-01 not found", ""},  // ids are compared exactly
      {"iss-01", false, false, false, "Issue iss-01 not found", ""},
      {"ISS-01", false, true, false, "Failed to read confirmation: ",
       "Delete [ISS-01] Title ISS-01 permanently? [y/N] "},
      {"ISS-01", false, false, true, "Failed to flush stdout: ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::istringstream text("yes\n");
    std::istream null_in(nullptr);
    std::ostringstream text_out;
    std::ostream null_out(nullptr);
    std::istream& in = c.null_in ? null_in : text;
    std::ostream& out = c.null_out ? null_out : static_cast<std::ostream&>(text_out);
    auto s = retire::cli_delete(ws, c.id, c.force, in, out);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().starts_with(*c.error_start)) << s.message();
    EXPECT_EQ(text_out.str(), c.out);
    EXPECT_EQ(static_cast<std::streamoff>(text.tellg()), 0) << "nothing was read";
    EXPECT_EQ(ws.issues.size(), 2u);
    EXPECT_EQ(repo.stored(), before);
  }

  // Forced: no prompt, nothing read, and a Done issue goes like any other.
  std::istringstream in("n\n");
  std::ostringstream out;
  ASSERT_TRUE(retire::cli_delete(ws, "ISS-01", true, in, out).ok());
  EXPECT_EQ(out.str(), "Deleted [ISS-01] Title ISS-01\n");
  EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), 0);
  EXPECT_FALSE(repo.stored("ISS-01").has_value());
  EXPECT_TRUE(repo.stored("ISS-02").has_value());
}

// ---- shelve, decline, supersede: checks -------------------------------------------------

TEST(CliRetire, MessagesInCheckOrderChangeNothing) {
  Repo repo({issue("ISS-01", {"shelved"}), issue("ISS-02"), issue("ISS-03", {"Shelved", "shelved "})});
  Workspace ws = repo.load();
  const auto before = repo.stored();
  using Run = std::function<base::Status(Workspace&)>;
  auto shelve = [](std::string id, std::string reason) -> Run {
    return [=](Workspace& w) { return retire::cli_shelve(w, id, reason); };
  };
  auto decline = [&repo](std::string id, std::string reason) -> Run {
    return [=, &repo](Workspace& w) -> base::Status {
      auto r = retire::cli_decline(w, repo.root, id, reason);
      return r.ok() ? base::ok() : base::Status(r.error());
    };
  };
  auto supersede = [&repo](std::string id, std::string by, std::string reason) -> Run {
    return [=, &repo](Workspace& w) -> base::Status {
      auto r = retire::cli_supersede(w, repo.root, id, by, reason);
      return r.ok() ? base::ok() : base::Status(r.error());
    };
  };
  const std::pair<Run, std::string> cases[] = {
      {shelve("ISS-99", "r"), "Issue ISS-99 not found"},
      {shelve("ISS-01 ", "r"), "Issue ISS-01  not found"},
      {shelve("ISS-02", " \t "), "shelving an issue requires a non-empty reason"},
      {shelve("ISS-01", ""), "shelving an issue requires a non-empty reason"},
      {shelve("ISS-02", "parked"),
       "shelve requires the 'shelved' label on ISS-02 \u2014 add it (olvet edit ISS-02 --labels shelved) or use "
       "decline to retire a non-shelved issue"},
      {shelve("ISS-03", "parked"),
       "shelve requires the 'shelved' label on ISS-03 \u2014 add it (olvet edit ISS-03 --labels shelved) or use "
       "decline to retire a non-shelved issue"},
      {decline("ISS-99", ""), "Issue ISS-99 not found"},
      {decline("ISS-02", "  "), "declining an issue requires a non-empty reason"},
      {supersede("ISS-99", "nothing", ""), "Issue ISS-99 not found"},
      {supersede("ISS-02", " ISS-77 ", ""), "Replacement issue ISS-77 not found"},
      {supersede("ISS-02", "iss-01", "r"), "Replacement issue iss-01 not found"},
      {supersede("ISS-02", "  ", "r"), "Replacement issue  not found"},
      {supersede("ISS-02", " ISS-02\t", ""), "an issue cannot supersede itself"},
      {supersede("ISS-02", "ISS-01", " "), "superseding an issue requires a non-empty reason"},
  };
  for (const auto& [run, message] : cases) {
    SCOPED_TRACE(message);
    auto s = run(ws);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), message);
    EXPECT_EQ(ws.issues, before) << "a refused retirement leaves the issue as it was";
    EXPECT_EQ(repo.stored(), before);
  }
}

TEST(CliRetire, ShelveDeclineAndSupersedeStoreTheRetirement) {
  Repo repo({issue("ISS-01", {"shelved"}), issue("ISS-02"), issue("ISS-03"), issue("ISS-04", {}, {}, Status::Done)});
  Workspace ws = repo.load();
  fs::create_directories(repo.root / "sub" / "dir");
  ASSERT_TRUE(retire::cli_shelve(ws, "ISS-01", "  parked for now ").ok());
  auto declined = retire::cli_decline(ws, repo.root, "ISS-02", " not needed\n");
  ASSERT_TRUE(declined.ok()) << declined.message();
  EXPECT_FALSE(*declined);
  // The replacement's own status is not looked at.
  auto superseded = retire::cli_supersede(ws, repo.root / "sub" / "dir", "ISS-03", " ISS-04 ", " folded in ");
  ASSERT_TRUE(superseded.ok()) << superseded.message();
  EXPECT_FALSE(*superseded);

  struct Want {
    const char* id;
    const char* reason;
    Opt superseded_by;
  };
  for (const Want& w : {Want{"ISS-01", "parked for now", {}}, Want{"ISS-02", "not needed", {}},
                        Want{"ISS-03", "folded in", "ISS-04"}}) {
    const auto stored = repo.stored(w.id);
    ASSERT_TRUE(stored) << w.id;
    EXPECT_EQ(stored->status, Status::Declined) << w.id;
    EXPECT_EQ(stored->retire_reason, w.reason) << w.id;
    EXPECT_EQ(stored->superseded_by, w.superseded_by) << w.id;
  }
  EXPECT_EQ(repo.stored("ISS-04")->status, Status::Done);
}

TEST(CliRetire, OutsideAGitRepositoryTheRetirementIsSaved) {
  morvex_test::TempRepo dir;
  namespace types = olvet::model::project_store::types;
  types::ProjectStore s = types::ProjectStore::create("demo", "Demo");
  s.documents = types::DocumentRegistry::default_value();
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(s, dir.root).ok());
  auto ws = Workspace::load(dir.root);
  ASSERT_TRUE(ws.ok()) << ws.message();
  ws->issues.push_back(issue("ISS-01", {}, "ann"));
  ASSERT_TRUE(ws->save().ok());
  auto declined = retire::cli_decline(*ws, dir.root, "ISS-01", "gone");
  ASSERT_TRUE(declined.ok()) << declined.message();
  EXPECT_FALSE(*declined);
  const auto stored = Workspace::load(dir.root).value().issues.at(0);
  EXPECT_EQ(stored.status, Status::Declined);
  EXPECT_EQ(stored.owner_id, "ann") << "no acting person is looked for without a repository";
}

// ---- the worktree, branch and ownership clean-up ---------------------------------------

enum class Tree { None, Clean, Untracked, Modified, Committed, DanglingLink, BranchOnly };

TEST(CliRetireWorktreeLongTest, CleanUpByOwnerAndWorktree) {
  struct Case {
    const char* name;
    Opt owner;
    Tree tree;
    bool supersede;
    // Expected
    Opt error_start;  // "{}" stands for the issue id
    bool removed;     // the flag
    bool retired;     // in the store
    Opt owner_after;
    bool worktree_after;
    bool branch_after;
  };
  const Case cases[] = {
      {"unowned, no worktree", {}, Tree::None, false, {}, false, true, {}, false, false},
      {"unowned, merged branch only", {}, Tree::BranchOnly, false, {}, false, true, {}, false, true},
      {"unowned, clean worktree", {}, Tree::Clean, false, {}, true, true, {}, false, false},
      {"own, clean worktree", "ann", Tree::Clean, false, {}, true, true, {}, false, false},
      {"own, clean worktree, superseded", "ann", Tree::Clean, true, {}, true, true, {}, false, false},
      {"own, no worktree, merged branch", "ann", Tree::BranchOnly, false, {}, false, true, {}, false, false},
      {"own, committed work not merged", "ann", Tree::Committed, false, {}, true, true, {}, false, true},
      {"own, dangling link", "ann", Tree::DanglingLink, false, {}, true, true, {}, false, false},
      {"unowned, dangling link", {}, Tree::DanglingLink, false, {}, true, true, {}, false, false},
      {"own, untracked work", "ann", Tree::Untracked, false,
       "refusing to delete the {} worktree: git reports it still holds 1 file(s) of work (fresh.txt)", false, false,
       "ann", true, true},
      {"own, modified work", "ann", Tree::Modified, true,
       "refusing to delete the {} worktree: git reports it still holds 1 file(s) of work (a.txt)", false, false,
       "ann", true, true},
      {"unowned, untracked work", {}, Tree::Untracked, false,
       "refusing to delete the {} worktree: git reports it still holds", false, false, {}, true, true},
      {"another's, clean worktree", "bob", Tree::Clean, false, {}, false, true, "bob", true, true},
      {"another's, untracked work", "bob", Tree::Untracked, true, {}, false, true, "bob", true, true},
      {"unregistered owner", "carol", Tree::Clean, false, {}, false, true, "carol", true, true},
  };
  // One issue per case, and ISS-99 to supersede them with.
  std::vector<Issue> issues;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    issues.push_back(issue(fmt::format("ISS-{:02}", i + 1), {}, cases[i].owner));
  }
  issues.push_back(issue("ISS-99"));
  Repo repo(issues);
  repo.use("ann");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string id = issues[i].id;
    const fs::path wt = cw::worktree_path(repo.root, id);
    switch (c.tree) {
      case Tree::None:
        break;
      case Tree::BranchOnly:
        git_test::git(repo.root, {"branch", "olvet/" + id});
        break;
      case Tree::DanglingLink:
        git_test::git(repo.root, {"branch", "olvet/" + id});
        fs::create_directories(wt.parent_path());
        fs::create_symlink(repo.root / "gone", wt);
        break;
      default: {
        auto made = cw::create_worktree(repo.root, id);
        ASSERT_TRUE(made.ok()) << made.message();
        if (c.tree == Tree::Untracked) write_file(wt / "fresh.txt", "new\n");
        if (c.tree == Tree::Modified) write_file(wt / "a.txt", "changed\n");
        if (c.tree == Tree::Committed) git_test::OriginFixture::commit_file(wt, "b.txt", "b\n", "work");
      }
    }
    const auto before = repo.stored(id).value();
    Workspace ws = repo.load();
    auto got = c.supersede ? retire::cli_supersede(ws, repo.root, id, "ISS-99", "replaced")
                           : retire::cli_decline(ws, repo.root, id, "not needed");
    if (c.error_start) {
      ASSERT_FALSE(got.ok());
      EXPECT_TRUE(got.message().starts_with(fmt::format(fmt::runtime(*c.error_start), id))) << got.message();
      EXPECT_NE(got.message().find(wt.string()), std::string::npos) << got.message();
      EXPECT_EQ(repo.stored(id), before) << "the retirement never reaches the store";
      EXPECT_EQ(ws.issues.at(i), before) << "nor stays in memory";
    } else {
      ASSERT_TRUE(got.ok()) << got.message();
      EXPECT_EQ(*got, c.removed);
    }
    const auto after = repo.stored(id).value();
    EXPECT_EQ(after.status == Status::Declined, c.retired);
    EXPECT_EQ(after.owner_id, c.owner_after);
    EXPECT_EQ(repo.entry_at(wt), c.worktree_after);
    EXPECT_EQ(repo.branch_exists(id), c.branch_after);
    if (c.owner && !c.owner_after) {
      // Released by the acting person: one stop entry on top of the history.
      ASSERT_EQ(after.ownership_history.size(), before.ownership_history.size() + 1);
      const auto& audit = after.ownership_history.back();
      EXPECT_EQ(audit.kind, own::OwnershipTransitionKind::Stop);
      EXPECT_EQ(audit.actor_id, "ann");
      EXPECT_EQ(audit.previous_owner_id, "ann");
      EXPECT_EQ(audit.owner_id, std::nullopt);
      EXPECT_EQ(after.ownership_epoch, before.ownership_epoch + 1);
    } else {
      EXPECT_EQ(after.ownership_history, before.ownership_history);
      EXPECT_EQ(after.ownership_epoch, before.ownership_epoch);
    }
    if (c.supersede && c.retired) {
      EXPECT_EQ(after.superseded_by, "ISS-99");
    }
  }
  EXPECT_EQ(git_test::file_text(repo.root / "a.txt"), "a\n") << "the primary checkout is untouched";
}

TEST(CliRetireWorktree, WithoutAChosenPersonAnOwnedIssueKeepsItsWorktree) {
  // Two people registered and neither chosen on this machine: nobody is the acting person.
  Repo repo({issue("ISS-01", {}, "ann"), issue("ISS-02")});
  ASSERT_TRUE(cw::create_worktree(repo.root, "ISS-01").ok());
  Workspace ws = repo.load();
  auto got = retire::cli_decline(ws, repo.root, "ISS-01", "not needed");
  ASSERT_TRUE(got.ok()) << got.message();
  EXPECT_FALSE(*got);
  const auto after = repo.stored("ISS-01").value();
  EXPECT_EQ(after.status, Status::Declined);
  EXPECT_EQ(after.owner_id, "ann");
  EXPECT_TRUE(fs::is_directory(cw::worktree_path(repo.root, "ISS-01")));
  EXPECT_TRUE(repo.branch_exists("ISS-01"));
}

TEST(CliRetireWorktree, ShelvingKeepsWorktreeBranchAndOwner) {
  Repo repo({issue("ISS-01", {"shelved"}, "ann")});
  repo.use("ann");
  ASSERT_TRUE(cw::create_worktree(repo.root, "ISS-01").ok());
  Workspace ws = repo.load();
  ASSERT_TRUE(retire::cli_shelve(ws, "ISS-01", "later").ok());
  const auto after = repo.stored("ISS-01").value();
  EXPECT_EQ(after.status, Status::Declined);
  EXPECT_EQ(after.owner_id, "ann");
  EXPECT_TRUE(fs::is_directory(cw::worktree_path(repo.root, "ISS-01")));
  EXPECT_TRUE(repo.branch_exists("ISS-01"));
}

}  // namespace

namespace {

TEST(CliMoveLongTest, IdsOrQueryThenSave) {
  using olvet::model::cli::query::IssueQuery;
  struct Case {
    const char* what;
    IssueQuery query;
    std::vector<std::string> ids;
    std::string target;
    std::string error;                     // empty: success
    std::size_t moved;
    std::vector<std::string> moved_ids;    // stored with the target document afterwards
  };
  const Case cases[] = {
      {"explicit ids win over the query", {.status = {Status::Done}}, {"ISS-2", "ISS-1"}, "archive", "", 2,
       {"ISS-1", "ISS-2"}},
      {"an id named twice moves once", {}, {"ISS-3", "ISS-3"}, "archive.md", "", 1, {"ISS-3"}},
      {"by query", {.status = {Status::Backlog, Status::Done}}, {}, "archive.md", "", 2, {"ISS-2", "ISS-3"}},
      {"no ids and no query moves every issue", {}, {}, "notes/later", "", 3, {"ISS-1", "ISS-2", "ISS-3"}},
      {"nothing selected still saves", {.filter = "nothing"}, {}, "archive.md", "", 0, {}},
      {"a bad target", {}, {"ISS-1"}, "../outside.md",
       "Illegal document target '../outside.md': parent-directory segments are not allowed", 0, {}},
      {"an empty target", {}, {"ISS-1"}, "  ", "Document target cannot be empty", 0, {}},
      {"an unknown id", {}, {"ISS-1", "ISS-404"}, "archive.md", "Unknown issue id(s): ISS-404", 0, {}},
      {"a malformed id", {}, {"iss-1"}, "archive.md", "Malformed issue id 'iss-1'", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Repo repo({issue("ISS-1"), issue("ISS-2", {}, {}, Status::Backlog), issue("ISS-3", {}, {}, Status::Done)});
    Workspace ws = repo.load();
    // An unsaved change shows whether the command saved.
    ws.issues[0].title = "Changed in memory";
    auto moved = retire::cli_move(ws, c.query, c.ids, c.target);
    const auto stored = repo.stored();
    ASSERT_EQ(stored.size(), 3u);
    if (!c.error.empty()) {
      ASSERT_FALSE(moved.ok());
      EXPECT_EQ(moved.message(), c.error);
      EXPECT_EQ(stored[0].title, "Title ISS-1");
      for (const auto& i : stored) EXPECT_EQ(i.source_file, "issues-active.md") << i.id;
      continue;
    }
    ASSERT_TRUE(moved.ok()) << moved.message();
    EXPECT_EQ(*moved, c.moved);
    EXPECT_EQ(stored[0].title, "Changed in memory");
    const std::string normalized = c.target.ends_with(".md") ? c.target : c.target + ".md";
    for (const auto& i : stored) {
      const bool is_moved = std::find(c.moved_ids.begin(), c.moved_ids.end(), i.id) != c.moved_ids.end();
      EXPECT_EQ(i.source_file, is_moved ? normalized : "issues-active.md") << i.id;
    }
  }
}

}  // namespace
