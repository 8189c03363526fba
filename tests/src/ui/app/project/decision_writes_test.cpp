// The decision registry's writes on a real repository with a bare origin: each success
// stores only the decisions it changed, makes one store commit that reaches origin and
// shows one toast; each refusal is its error toast with the store byte for byte as it
// was; a refused commit leaves the records written and the registry's signals alone; the
// ADR export writes one file per decision and no commit.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/decision_view/writes.hpp"
#include "tests/src/ui/app/project/project_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace dv = olvet::ui::app::decision_view;
using olvet::model::model_types::Decision;
using olvet::model::model_types::DecisionStatus;
using olvet::ui::Signal;
using ui_project_test::ProjectTest;

constexpr const char* kUi = "chore(olvet): commit UI store mutation";

class DecisionWritesTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    init_store();
    open_headless();
  }

  const Signal<std::uint64_t>& revision() const { return opened->local_revision; }
  std::string origin_tip() { return git(origin, {"rev-parse", "refs/olvet/store"}); }
  std::vector<Decision> stored() {
    auto ws = olvet::model::workspace::Workspace::load(repo);
    EXPECT_TRUE(ws.ok()) << ws.message();
    return ws.ok() ? ws->decisions : std::vector<Decision>{};
  }
  std::optional<Decision> shown(const std::string& id) const {
    for (const Decision& d : app().decisions.peek()) {
      if (d.id == id) return d;
    }
    return std::nullopt;
  }
  // Each success: one more UI commit, in origin too, and the toast as the last one.
  void expect_committed(std::size_t commits_before, const std::string& toast) {
    EXPECT_EQ(store_log(repo).size(), commits_before + 1) << toast;
    EXPECT_EQ(store_log(repo).front(), kUi);
    EXPECT_EQ(origin_tip(), store_tip(repo));
    ASSERT_FALSE(toast_texts().empty());
    EXPECT_EQ(toast_texts().back(), toast);
  }
  // Creates a decision through the form as the editor does; its id.
  std::string create(const std::string& title) {
    auto form = Signal<dv::DecisionForm>::make(dv::DecisionForm::blank());
    form.update([&](dv::DecisionForm& f) {
      f.title = title;
      f.decision = "Keep one store ref.";
    });
    auto creating = Signal<bool>::make(true);
    int created = 0;
    dv::create_decision(app(), revision(), form, creating, [&] { ++created; });
    finish_saves();
    EXPECT_EQ(created, 1) << (toast_texts().empty() ? "" : toast_texts().back());
    EXPECT_FALSE(creating.peek());
    return app().decisions.peek().empty() ? std::string() : app().decisions.peek().back().id;
  }
};

TEST_F(DecisionWritesTest, CreateSaveAcceptAndSupersedeEachStoreCommitAndToastOnce) {
  // Create: the service's first id, the form refilled from the stored decision.
  std::size_t commits = store_log(repo).size();
  auto form = Signal<dv::DecisionForm>::make(dv::DecisionForm::blank());
  form.update([](dv::DecisionForm& f) {
    f.title = "  Use zstd: level 3 for Store ";
    f.tags = "store, , ui";
    f.supporting_note = "  kept  ";
  });
  auto creating = Signal<bool>::make(true);
  int after = 0;
  dv::create_decision(app(), revision(), form, creating, [&] { ++after; });
  finish_saves();
  ASSERT_EQ(after, 1) << toast_texts().back();
  expect_committed(commits, "ok:Created [DEC-01]");
  EXPECT_FALSE(creating.peek());
  EXPECT_EQ(form.peek().title, "Use zstd: level 3 for Store");
  EXPECT_EQ(form.peek().tags, "store, ui");
  EXPECT_EQ(form.peek().status, "proposed");
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0], *shown("DEC-01"));
  EXPECT_EQ(stored()[0].supporting_note, "kept");
  EXPECT_EQ(stored()[0].problem, "None.");
  EXPECT_EQ(revision().peek(), 1u);
  EXPECT_FALSE(app().reload_hold.peek());

  // Save: texts as the service normalises them, the status parsed, the lists split.
  commits = store_log(repo).size();
  form.update([](dv::DecisionForm& f) {
    f.title = "Renamed ";
    f.status = " Accepted ";
    f.related_issues = "ISS-1, , ISS-2 ";
    f.problem = "  Drift  ";
  });
  dv::save_decision(app(), revision(), form, shown("DEC-01"), [&] { ++after; });
  finish_saves();
  EXPECT_EQ(after, 2);
  expect_committed(commits, "ok:Updated [DEC-01]");
  const Decision saved = stored()[0];
  EXPECT_EQ(saved.title, "Renamed");
  EXPECT_EQ(saved.status, DecisionStatus::Accepted);
  EXPECT_EQ(saved.related_issues, (std::vector<std::string>{"ISS-1", "ISS-2"}));
  EXPECT_EQ(saved.problem, "Drift");
  EXPECT_EQ(saved, *shown("DEC-01"));

  // Accepting an accepted decision is a success that changes no byte: the store makes
  // no empty commit.
  const std::string tip = store_tip(repo);
  dv::quick_accept_decision(app(), revision(), *shown("DEC-01")); finish_saves();
  EXPECT_EQ(toast_texts().back(), "ok:Accepted [DEC-01]");
  EXPECT_EQ(store_tip(repo), tip);
  EXPECT_EQ(revision().peek(), 3u);

  // Supersede: only the two decisions are written; both notes gain the line once.
  ASSERT_EQ(create("Newer rule"), "DEC-02");
  ASSERT_EQ(create("Bystander"), "DEC-03");
  const std::string bystander = read(repo / ".olvet" / "records" / "decisions" / "DEC-03.rec");
  commits = store_log(repo).size();
  auto newer_form = Signal<dv::DecisionForm>::make(dv::DecisionForm::from_decision(*shown("DEC-02")));
  newer_form.update([](dv::DecisionForm& f) {
    f.supersede_target = "  DEC-01 ";
    f.supersede_reason = " One store ref is enough ";
  });
  dv::supersede_existing_decision(app(), revision(), *shown("DEC-02"), newer_form); finish_saves();
  expect_committed(commits, "ok:Superseded [DEC-01] with [DEC-02]");
  EXPECT_EQ(newer_form.peek().supersede_target, "");
  EXPECT_EQ(newer_form.peek().supersede_reason, "");
  EXPECT_EQ(git(repo, {"diff", "--name-only", "refs/olvet/store~1", "refs/olvet/store"}),
            ".olvet/records/decisions/DEC-01.rec\n.olvet/records/decisions/DEC-02.rec");
  EXPECT_EQ(read(repo / ".olvet" / "records" / "decisions" / "DEC-03.rec"), bystander);
  const Decision older = *shown("DEC-01");
  const Decision newer = *shown("DEC-02");
  EXPECT_EQ(older.status, DecisionStatus::Superseded);
  EXPECT_EQ(older.superseded_by, "DEC-02");
  EXPECT_EQ(newer.supersedes, "DEC-01");
  EXPECT_EQ(older.supporting_note, "kept\n\n**Supersession:** Superseded by DEC-02: One store ref is enough");
  EXPECT_EQ(newer.supporting_note, "**Supersession:** Supersedes DEC-01: One store ref is enough");
  EXPECT_EQ(stored(), app().decisions.peek());
}

TEST_F(DecisionWritesTest, EveryRefusalIsItsToastWithTheStoreByteForByteAsItWas) {
  ASSERT_EQ(create("First"), "DEC-01");
  ASSERT_EQ(create("Second"), "DEC-02");
  auto form = Signal<dv::DecisionForm>::make(dv::DecisionForm::from_decision(*shown("DEC-02")));
  form.update([](dv::DecisionForm& f) {
    f.supersede_target = "DEC-01";
    f.supersede_reason = "replaced";
  });
  dv::supersede_existing_decision(app(), revision(), *shown("DEC-02"), form); finish_saves();
  ASSERT_EQ(toast_texts().back(), "ok:Superseded [DEC-01] with [DEC-02]");

  const auto files = working_store_files();
  const std::string tip = store_tip(repo);
  const auto decisions = app().decisions.peek();
  const std::uint64_t generation = revision().peek();
  auto creating = Signal<bool>::make(true);
  const auto with = [&](const std::function<void(dv::DecisionForm&)>& change) {
    form.set(dv::DecisionForm::from_decision(*shown("DEC-02")));
    form.update(change);
  };
  struct Case {
    const char* name;
    std::function<void()> write;
    std::string toast;
  } cases[] = {
      {"save without a selection", [&] { with([](auto&) {}); dv::save_decision(app(), revision(), form, std::nullopt, {}); finish_saves(); },
       "error:Select a decision before saving."},
      {"save a status word that is none", [&] {
         with([](auto& f) { f.status = " Maybe "; });
         dv::save_decision(app(), revision(), form, shown("DEC-02"), {}); finish_saves();
       }, "error:Unknown decision status 'maybe'; expected: proposed, accepted, superseded"},
      {"create a status word that is none", [&] {
         with([](auto& f) { f.status = "maybe"; });
         dv::create_decision(app(), revision(), form, creating, {}); finish_saves();
       }, "error:Unknown decision status 'maybe'; expected: proposed, accepted, superseded"},
      {"save six tags", [&] {
         with([](auto& f) { f.tags = "a, b, c, d, e, f"; });
         dv::save_decision(app(), revision(), form, shown("DEC-02"), {}); finish_saves();
       }, "error:too many decision labels: 6 given, max is 5"},
      {"create six tags", [&] {
         with([](auto& f) { f.tags = "a, b, c, d, e, f"; });
         dv::create_decision(app(), revision(), form, creating, {}); finish_saves();
       }, "error:too many decision labels: 6 given, max is 5"},
      {"create without a title", [&] {
         with([](auto& f) { f.title = "   "; });
         dv::create_decision(app(), revision(), form, creating, {}); finish_saves();
       }, "error:Decision title must not be empty"},
      {"supersede with a blank older id", [&] {
         with([](auto& f) { f.supersede_target = " \t "; f.supersede_reason = "why"; });
         dv::supersede_existing_decision(app(), revision(), *shown("DEC-02"), form); finish_saves();
       }, "error:Enter the older decision ID to supersede."},
      {"supersede with a blank reason", [&] {
         with([](auto& f) { f.supersede_target = "DEC-01"; f.supersede_reason = "  "; });
         dv::supersede_existing_decision(app(), revision(), *shown("DEC-02"), form); finish_saves();
       }, "error:Enter a reason for the supersession (why the older decision is replaced)."},
      {"supersede an unknown decision", [&] {
         with([](auto& f) { f.supersede_target = "DEC-77"; f.supersede_reason = "why"; });
         dv::supersede_existing_decision(app(), revision(), *shown("DEC-02"), form); finish_saves();
       }, "error:Decision DEC-77 not found"},
      {"accept a superseded decision", [&] { dv::quick_accept_decision(app(), revision(), *shown("DEC-01")); finish_saves(); },
       "error:Decision DEC-01 is superseded and cannot be accepted"},
      {"accept a decision no longer shown", [&] {
         Decision gone;
         gone.id = "DEC-99";
         dv::quick_accept_decision(app(), revision(), gone); finish_saves();
       }, "error:Decision DEC-99 not found"},
  };
  for (const Case& c : cases) {
    const std::size_t toasts = toast_texts().size();
    c.write();
    ASSERT_EQ(toast_texts().size(), toasts + 1) << c.name;
    EXPECT_EQ(toast_texts().back(), c.toast) << c.name;
    EXPECT_EQ(working_store_files(), files) << c.name;
    EXPECT_EQ(store_tip(repo), tip) << c.name;
    EXPECT_EQ(app().decisions.peek(), decisions) << c.name;
    EXPECT_EQ(revision().peek(), generation) << c.name;
    EXPECT_TRUE(creating.peek()) << c.name;
  }
}

TEST_F(DecisionWritesTest, ARefusedCommitLeavesTheRecordWrittenAndTheSignalsAsTheyWere) {
  ASSERT_EQ(create("First"), "DEC-01");
  const auto decisions = app().decisions.peek();
  const std::uint64_t generation = revision().peek();
  const std::size_t commits = store_log(repo).size();
  const std::string record = read(repo / ".olvet" / "records" / "decisions" / "DEC-01.rec");
  // The local store ref names no object: the commit cannot read it.
  write(repo / ".git" / "refs" / "olvet" / "store", std::string(40, 'f') + "\n");
  auto form = Signal<dv::DecisionForm>::make(dv::DecisionForm::from_decision(decisions[0]));
  form.update([](dv::DecisionForm& f) { f.title = "Retitled"; });
  int after = 0;
  dv::save_decision(app(), revision(), form, decisions[0], [&] { ++after; });
  finish_saves();
  ASSERT_FALSE(toast_texts().empty());
  EXPECT_TRUE(toast_texts().back().starts_with("error:Store commit failed: ")) << toast_texts().back();
  EXPECT_EQ(after, 0);
  EXPECT_EQ(app().decisions.peek(), decisions);
  EXPECT_EQ(revision().peek(), generation);
  EXPECT_EQ(form.peek().title, "Retitled");
  EXPECT_NE(read(repo / ".olvet" / "records" / "decisions" / "DEC-01.rec"), record);
  write(repo / ".git" / "refs" / "olvet" / "store", origin_tip() + "\n");
  EXPECT_EQ(store_log(repo).size(), commits);
}

// Another clone files DEC-01 while the dashboard, which has not seen it, creates its
// own: the dashboard's decision lands on origin as DEC-02, and the toast names that id.
TEST_F(DecisionWritesTest, ADecisionCreatedWhileAnotherCloneFiledOneKeepsBothUnderTheIdsTheyAreShownWith) {
  ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0);  // the store on origin
  const fs::path other = tmp / "other";
  git(tmp, {"clone", "-q", origin.string(), other.string()});
  ASSERT_EQ(olvet({"list"}, "", other).status, 0);
  ASSERT_EQ(olvet({"decision", "new", "Filed in the other clone", "--decision", "theirs", "--problem", "p"}, "", other)
                .out,
            "Created decision [DEC-01]\n");
  EXPECT_EQ(create("Made on the dashboard"), "DEC-02");
  EXPECT_EQ(toast_texts().back(), "ok:Created [DEC-02]");
  EXPECT_EQ(origin_tip(), store_tip(repo));
  ASSERT_TRUE(shown("DEC-01"));
  EXPECT_EQ(shown("DEC-01")->title, "Filed in the other clone");
  const fs::path fresh = tmp / "fresh";
  git(tmp, {"clone", "-q", origin.string(), fresh.string()});
  ASSERT_EQ(olvet({"list"}, "", fresh).status, 0);
  EXPECT_NE(olvet({"decision", "show", "DEC-02"}, "", fresh).out.find("Made on the dashboard"), std::string::npos);
  EXPECT_NE(olvet({"decision", "show", "DEC-01"}, "", fresh).out.find("Filed in the other clone"), std::string::npos);
}

TEST_F(DecisionWritesTest, TheExportWritesOneFilePerDecisionAndNoCommit) {
  const fs::path folder = repo / "docs" / "decisions";
  // No decisions: nothing written, still the toast.
  dv::export_all_decisions(app());
  EXPECT_EQ(toast_texts().back(), "ok:Exported ADR markdown to " + folder.string());
  EXPECT_FALSE(fs::exists(folder));

  ASSERT_EQ(create("Use zstd: level 3 for Store"), "DEC-01");
  ASSERT_EQ(create("one two three four five six seven eight"), "DEC-02");
  // A link committed at an export's name: replaced, its target untouched.
  fs::create_directories(folder);
  write(repo / "outside.txt", "not an ADR\n");
  fs::create_symlink(repo / "outside.txt", folder / "DEC-02-one-two-three-four-five-six.md");
  const std::string tip = store_tip(repo);
  const auto files = working_store_files();
  dv::export_all_decisions(app());
  EXPECT_EQ(toast_texts().back(), "ok:Exported ADR markdown to " + folder.string());
  const auto adr = olvet::model::service_decisions::adr_markdown;
  EXPECT_EQ(read(folder / "DEC-01-use-zstd-level-3-for-store.md"), adr(*shown("DEC-01")));
  EXPECT_FALSE(fs::is_symlink(folder / "DEC-02-one-two-three-four-five-six.md"));
  EXPECT_EQ(read(folder / "DEC-02-one-two-three-four-five-six.md"), adr(*shown("DEC-02")));
  EXPECT_EQ(read(repo / "outside.txt"), "not an ADR\n");
  EXPECT_EQ(store_tip(repo), tip);
  EXPECT_EQ(working_store_files(), files);

  // Hostile ids and titles of shared records: the service's refusal, files before kept.
  Decision escape = *shown("DEC-02");
  escape.id = "../DEC-9";
  Decision long_title = *shown("DEC-02");
  long_title.id = "DEC-10";
  long_title.title = std::string(300, 'w');
  for (const auto& [hostile, toast] : std::vector<std::pair<Decision, std::string>>{
           {escape, "error:Decision id \"../DEC-9\" holds a path separator or a NUL byte; rename the decision before "
                    "exporting its ADR"},
           {long_title, "error:Failed to write DEC-10-" + std::string(300, 'w') + ".md: File name too long"}}) {
    fs::remove(folder / "DEC-01-use-zstd-level-3-for-store.md");
    auto list = app().decisions.peek();
    list.push_back(hostile);
    app().decisions.set(list);
    dv::export_all_decisions(app());
    EXPECT_EQ(toast_texts().back(), toast);
    EXPECT_TRUE(fs::exists(folder / "DEC-01-use-zstd-level-3-for-store.md"));
    list.pop_back();
    app().decisions.set(list);
  }
  EXPECT_FALSE(fs::exists(repo / "docs" / "DEC-9-one-two-three-four-five-six.md"));
}

}  // namespace
