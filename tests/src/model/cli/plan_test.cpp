// The plan commands on real stores, standard output and error apart, and bulk-change
// plan files: reading, writing, evaluating, applying and generating.
#include "src/model/cli/plan.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "src/model/project_store/container.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace cp = olvet::model::cli::plan;
namespace plan = olvet::model::plan;
using olvet::model::workspace::Workspace;
using plan::AllPlans;
using plan::PlanEntry;
using plan_test::Issue;
using plan_test::issue;
using plan_test::locals;
using plan_test::Project;
using plan_test::Status;

// What one command call left behind. For a callable that returns void, status keeps its
// default-constructed value and says nothing about the command.
struct Printed {
  std::string out;
  std::string err;
  base::Status status;
};

// Runs a command with both output streams captured, so tests can tell what went to standard output
// from what went to standard error. GoogleTest allows one capture per stream at a time, so calls
// to this must not be nested.
template <class F>
Printed printed(F&& run) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  base::Status status;
  // The branch is chosen at compile time because assigning the result of a void callable would not
  // compile. Lambdas that store their result in an outer variable, or call a command without
  // returning it, take the first path.
  if constexpr (std::is_void_v<decltype(run())>) {
    run();
  } else {
    status = run();
  }
  // Braced initialisers are evaluated left to right, which matches the field order of Printed.
  // Both captures have to be ended here, or the next call could not start its own.
  Printed p{testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr(), status};
  return p;
}

// Appends a named plan, which also becomes the active one, and writes its entries straight into
// the store. This bypasses the checks of the add command, so entries may be done issues or may
// also sit in another plan. A failed ASSERT only leaves this helper; the calling test goes on.
void make_active(const fs::path& root, const std::string& name, const std::vector<PlanEntry>& entries) {
  AllPlans plans = AllPlans::load(root);
  ASSERT_TRUE(plans.add_named_plan(name).ok());
  plans.named_plans.back().plan.entries = entries;
  ASSERT_TRUE(plans.save(root).ok());
}

// Normalising trims the text and prefixes "local/" when there is no slash. It does not validate:
// an empty ref becomes "local/", and rejecting it is left to the commands, as the add steps in the
// next test show.
TEST(PlanCommands, NormalisesRefs) {
  const std::pair<const char*, const char*> cases[] = {
      {"ISS-7", "local/ISS-7"}, {"  ISS-7 ", "local/ISS-7"}, {"", "local/"}, {" web/ISS-1", "web/ISS-1"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(cp::normalize_plan_ref(in), out);
}

// The steps share one store and build on each other, so their order matters. The Backlog goes from
// [ISS-7] to [ISS-1, ISS-7] with the anchored add, to [ISS-7, ISS-1] with the move, and back to
// [ISS-7] with the last remove; rejected steps leave it as it was.
TEST(PlanCommands, AddMoveRemoveAndTheirLines) {
  Project p({issue("ISS-1"), issue("ISS-2"), issue("ISS-7"), issue("ISS-8", Status::Done)});
  // One command with its expected standard output and its expected error text. An empty error
  // means the status must be ok, which is why removing an absent entry counts as a success that
  // prints a line.
  struct Step {
    std::function<base::Status()> run;
    std::string out;
    std::string error;
  };
  // The lambdas in steps capture this path by reference, so it has to outlive them.
  const fs::path root = p.root;
  const Step steps[] = {
      {[&] { return cp::cli_plan_add(root, " ISS-7 "); }, "Added local/ISS-7 to plan 'Backlog'.\n", ""},
      {[&] { return cp::cli_plan_add(root, "ISS-7"); }, "Added local/ISS-7 to plan 'Backlog'.\n", ""},
      {[&] { return cp::cli_plan_add(root, ""); }, "",
       "Invalid plan ref '': expected issue_id or project_key/issue_id"},
      {[&] { return cp::cli_plan_add(root, "ISS-8"); }, "",
       "Cannot add local/ISS-8 to plan: done issues do not belong in the live sequence"},
      {[&] { return cp::cli_plan_add(root, "other/ISS-7"); }, "",
       "Cannot add other/ISS-7 to plan: plan ownership is local; express linked blockers with canonical "
       "cross-project depends_on refs instead"},
      {[&] { return cp::cli_plan_add_at(root, "ISS-1", "ISS-7", false); },
       "Added local/ISS-1 before ISS-7 in plan 'Backlog'.\n", ""},
      {[&] { return cp::cli_plan_add_at(root, "ISS-1", "ISS-404", true); },
       "local/ISS-1 is already in plan 'Backlog'; left in place (use plan move to reorder).\n", ""},
      {[&] { return cp::cli_plan_add_at(root, "ISS-2", "ISS-404", true); }, "",
       "Anchor local/ISS-404 is not in the plan."},
      {[&] { return cp::cli_plan_add_at(root, "ISS-2", "/", true); }, "",
       "Invalid anchor ref '/': expected issue_id or project_key/issue_id"},
      {[&] { return cp::cli_plan_move(root, "ISS-1", "ISS-7", true); }, "Moved local/ISS-1 after ISS-7 in plan 'Backlog'.\n",
       ""},
      {[&] { return cp::cli_plan_move(root, "other/ISS-7", "ISS-1", true); }, "", "other/ISS-7 is not in the plan."},
      {[&] { return cp::cli_plan_remove(root, "ISS-404"); }, "Entry local/ISS-404 not found in plan.\n", ""},
      {[&] { return cp::cli_plan_remove(root, "ISS-1"); }, "Removed local/ISS-1 from plan 'Backlog'.\n", ""},
  };
  // The run member returns a Status, so printed stores it. The expected output is streamed on a
  // mismatch to identify the step; rejected steps have none, so there the differing error text has
  // to do it.
  for (const auto& step : steps) {
    const auto got = printed(step.run);
    EXPECT_EQ(got.out, step.out);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status.ok() ? std::string() : got.status.message(), step.error) << step.out;
  }
  // ISS-7 was added twice but is stored once, because a repeated add prints the same line without
  // duplicating the entry.
  EXPECT_EQ(AllPlans::load(root).default_plan.entries, locals({"ISS-7"}));

  // Adding an issue queued in another plan moves it into the active one.
  make_active(root, "Sprint", {});
  // Sprint is active now and ISS-7 is still in the Backlog from the steps above. An issue belongs
  // to one plan at a time, so this plain add also has to take it out of the Backlog.
  ASSERT_TRUE(cp::plan_add_entry(root, "ISS-7", std::nullopt).ok());
  const AllPlans now = AllPlans::load(root);
  EXPECT_TRUE(now.default_plan.entries.empty());
  EXPECT_EQ(now.named_plans[0].plan.entries, locals({"ISS-7"}));
  // With an anchor and the entry already there: nothing saved, not even the move out of others.
  AllPlans again = AllPlans::load(root);
  // Puts ISS-7 back into the Backlog behind the command's back, so that it sits in both plans.
  // Only then can the next call show whether it touches the other plans.
  again.default_plan.add("local", "ISS-7");
  ASSERT_TRUE(again.save(root).ok());
  // The anchor ISS-1 is not in Sprint, yet the call succeeds: an entry that is already present is
  // detected before the anchor is looked up. The same rule explains the ISS-404 anchor step above
  // that reports "left in place".
  auto kept = cp::plan_add_entry(root, "ISS-7", cp::PlanAnchor{"ISS-1", true});
  ASSERT_TRUE(kept.ok());
  EXPECT_FALSE(kept->changed);
  EXPECT_EQ(AllPlans::load(root).default_plan.entries, locals({"ISS-7"}));
}

// Set replaces the entries of the active plan as a whole, either completely or not at all. The
// calls run on one store, so what each one replaces decides whether the rename warning is due.
TEST(PlanCommands, ClearAndSet) {
  Project p({issue("ISS-1"), issue("ISS-2"), issue("ISS-3", Status::Done)});
  const fs::path root = p.root;
  std::optional<olvet::model::cli::ReportedFailure> failure;
  // The clear command returns an optional failure, not a Status, so the lambda stores it outside
  // and returns void.
  auto cleared = printed([&] { failure = cp::cli_plan_clear(root); });
  EXPECT_EQ(cleared.out, "Plan 'Backlog' cleared.\n");
  EXPECT_EQ(failure, std::nullopt);

  // All ids are checked before anything is written, and every bad one is listed with its reason.
  // Here "a/b/" is malformed and ISS-9 does not exist, giving 2 of 3.
  auto rejected = printed([&] { return cp::cli_plan_set(root, {"ISS-1", "a/b/", "ISS-9"}); });
  EXPECT_EQ(rejected.status.message(),
            "plan set rejected 2 of 3 id(s); plan unchanged:\n  'a/b/': Invalid plan ref 'a/b/': issue id is "
            "malformed\n  'ISS-9': Cannot add local/ISS-9 to plan: local issue not found");
  rejected = printed([&] { return cp::cli_plan_set(root, {"ISS-1", "/x", "ISS-2"}); });
  EXPECT_EQ(rejected.status.message(),
            "plan set rejected 1 of 3 id(s); plan unchanged:\n  '/x': expected issue_id or project_key/issue_id");
  // ISS-1 was valid in both rejected calls and still was not stored, which shows that there is no
  // partial replacement.
  EXPECT_TRUE(AllPlans::load(root).default_plan.entries.empty());

  // The repeated ISS-1 collapses to one entry at its first position. ISS-3 is done and accepted
  // here, although the add command refuses done issues.
  auto set = printed([&] { return cp::cli_plan_set(root, {"ISS-1", "ISS-1", "ISS-3"}); });
  EXPECT_EQ(set.out, "Plan 'Backlog' replaced.\n");
  EXPECT_EQ(set.err, "") << "never a warning for Backlog";
  EXPECT_EQ(AllPlans::load(root).default_plan.entries, locals({"ISS-1", "ISS-3"})) << "done issues are accepted";
  // The old set {ISS-1, ISS-3} and the new set {ISS-2} share nothing, which would earn a warning
  // for a named plan. The Backlog is exempt.
  set = printed([&] { return cp::cli_plan_set(root, {"ISS-2"}); });
  EXPECT_EQ(set.err, "");

  // Sprint starts with ISS-1 while ISS-2 is still in the Backlog, so the next set both swaps the
  // whole id set of a named plan and has to pull an issue out of another plan.
  make_active(root, "Sprint", locals({"ISS-1"}));
  set = printed([&] { return cp::cli_plan_set(root, {"ISS-2"}); });
  EXPECT_EQ(set.out, "Plan 'Sprint' replaced.\n");
  EXPECT_EQ(set.err,
            "Warning: plan 'Sprint' now holds an entirely different id set; its name may no longer describe its "
            "contents. Relabel with: olvet plan rename <new-name>\n");
  const AllPlans now = AllPlans::load(root);
  EXPECT_EQ(now.named_plans[0].plan.entries, locals({"ISS-2"}));
  EXPECT_TRUE(now.default_plan.entries.empty()) << "moved out of the other plans";
  // The old set {ISS-2} and the new set {ISS-2, ISS-1} overlap in one id, and one shared id is
  // enough to suppress the warning.
  set = printed([&] { return cp::cli_plan_set(root, {"ISS-2", "ISS-1"}); });
  EXPECT_EQ(set.err, "");
  // An empty list is a valid replacement and leaves the plan empty.
  set = printed([&] { return cp::cli_plan_set(root, {}); });
  EXPECT_TRUE(AllPlans::load(root).named_plans[0].plan.entries.empty());
}

// The repository has no project store, so clearing fails on load. The command prints the failure
// itself and returns the message without the printed prefix; a caller that printed it again would
// report it twice.
TEST(PlanCommands, ClearReportsAFailedSaveItself) {
  git_test::GitRepo no_store;
  std::optional<olvet::model::cli::ReportedFailure> failure;
  const auto got = printed([&] { failure = cp::cli_plan_clear(no_store.root); });
  EXPECT_EQ(got.out, "");
  ASSERT_TRUE(failure);
  EXPECT_EQ(got.err, "Failed to clear plan: " + failure->message + "\n");
  EXPECT_TRUE(failure->message.starts_with("Failed to load project store: ")) << failure->message;
}

// One store is taken from no named plans through complete, archived and mixed plans. The expected
// output shows READY for ISS-2, which is created with a fifth argument, and OPEN for ISS-3, which
// is not; next accepts both.
TEST(PlanCommands, ListNewShowAndNext) {
  Project p({issue("ISS-1", Status::Done), issue("ISS-2", Status::Active, {}, {}, "written"), issue("ISS-3")});
  const fs::path root = p.root;
  EXPECT_EQ(printed([&] { cp::cli_plan_list_plans(root, false); }).out, "* Backlog (0 items)\n");
  // With no named plans at all, show reports that there is no active plan even though the list
  // marks the Backlog with a star. The last part of this test shows the contrasting case.
  EXPECT_EQ(printed([&] { cp::cli_plan_show(root); }).out,
            "No active plan. Use `olvet plan new-plan <name>` to create one.\n");
  EXPECT_EQ(printed([&] { cp::cli_plan_next(root); }).out, "Plan is empty.\n");

  auto created = printed([&] { return cp::cli_plan_new_plan(root, "Done Work"); });
  // The id is not known in advance, so it is read back from the store to build the expected line.
  const std::string id = AllPlans::load(root).named_plans.at(0).id;
  EXPECT_EQ(created.out, "Created plan 'Done Work' (id: " + id + ") and switched to it.\n");
  // Plan names are compared without regard to case, and the message repeats the name as it was
  // typed.
  EXPECT_EQ(printed([&] { return cp::cli_plan_new_plan(root, "done work"); }).status.message(),
            "A plan named 'done work' already exists.");
  ASSERT_TRUE(cp::cli_plan_add(root, "ISS-2").ok());
  EXPECT_EQ(printed([&] { cp::cli_plan_show(root); }).out,
            "Active plan: Done Work\n1. [ACTIVE][READY] local/ISS-2 — Title ISS-2\n");
  EXPECT_EQ(printed([&] { cp::cli_plan_next(root); }).out,
            "Next plan item:\n  ref:    local/ISS-2\n  title:  Title ISS-2\n  status: ACTIVE\n  queue:  READY\n"
            "  tier:   (none)\n  plan:   Done Work\n");

  // An active plan whose entries are all done loses its marker (in display only).
  AllPlans plans = AllPlans::load(root);
  plans.named_plans[0].plan.entries = locals({"ISS-1"});
  ASSERT_TRUE(plans.add_named_plan("Old").ok());
  plans.named_plans[1].archived = true;
  plans.named_plans[1].plan.entries = locals({"ISS-1"});
  ASSERT_TRUE(plans.add_named_plan("Mixed").ok());
  plans.named_plans[2].plan.entries = locals({"ISS-1", "ISS-3"});
  // Adding a plan makes it the active one, so after the three additions Done Work has to be made
  // active again by hand.
  plans.active_plan_id = plans.named_plans[0].id;
  ASSERT_TRUE(plans.save(root).ok());
  // Done Work holds only the done ISS-1, so it is complete and the star falls back to the Backlog.
  // Mixed also holds the live ISS-3 and is therefore not complete. Old is archived and shows up
  // only when the flag is true, in its stored position.
  EXPECT_EQ(printed([&] { cp::cli_plan_list_plans(root, false); }).out,
            "* Backlog (0 items)\n  Done Work (1 items) ✓ complete\n  Mixed (2 items)\n");
  EXPECT_EQ(printed([&] { cp::cli_plan_list_plans(root, true); }).out,
            "* Backlog (0 items)\n  Done Work (1 items) ✓ complete\n  Old (1 items) ✓ complete [archived]\n"
            "  Mixed (2 items)\n");
  EXPECT_EQ(AllPlans::load(root).active_plan_id, plans.named_plans[0].id) << "not saved";
  // ISS-3 is live in Mixed but is not offered: an ordinary issue in another named plan is not
  // pulled in, unlike the urgent one in the test of the notes.
  EXPECT_EQ(printed([&] { cp::cli_plan_next(root); }).out, "No ready plan item (all items are done or blocked).\n");

  ASSERT_TRUE(AllPlans::switch_to(root, "Mixed").ok());
  // Replaces the entries of Mixed, dropping the live ISS-3, so that the active plan has only done
  // work and next must fall back to the Backlog filled just below.
  ASSERT_TRUE(cp::plan_set_active(root, {"ISS-1"}).ok());
  AllPlans fb = AllPlans::load(root);
  fb.default_plan.entries = locals({"ISS-3"});
  ASSERT_TRUE(fb.save(root).ok());
  EXPECT_EQ(printed([&] { cp::cli_plan_next(root); }).out,
            "Next plan item:\n  note:   active plan has no ready item — next is from Backlog\n  ref:    local/ISS-3\n"
            "  title:  Title ISS-3\n  status: ACTIVE\n  queue:  OPEN\n  tier:   (none)\n  plan:   Backlog\n");

  // Only archived named plans: the Backlog is shown because a named plan exists.
  AllPlans archived = AllPlans::load(root);
  for (auto& named : archived.named_plans) named.archived = true;
  ASSERT_TRUE(archived.save(root).ok());
  EXPECT_EQ(printed([&] { cp::cli_plan_show(root); }).out,
            "Active plan: Backlog\n1. [ACTIVE][OPEN] local/ISS-3 — Title ISS-3\n");
}

// U is urgent but blocked by B, which has no label of its own. The two calls check which item next
// picks and which note explains the choice.
TEST(PlanCommands, NextNotes) {
  Project p({issue("U", Status::Active, {"B"}, {"urgent"}), issue("B", Status::Active, {}, {}, "r"),
             issue("V", Status::Active, {}, {"urgent"})});
  const fs::path root = p.root;
  make_active(root, "Sprint", locals({"U"}));
  // B is not an entry of Sprint; it is chosen because it unblocks U, and the plan line names the
  // plan in which U is queued. The tier line stays at none because it shows B's own label, not the
  // pressure from U.
  EXPECT_EQ(printed([&] { cp::cli_plan_next(root); }).out,
            "Next plan item:\n  note:   raised by urgent pressure — unblocks urgent U (DEC-90)\n  ref:    local/B\n"
            "  title:  Title B\n  status: ACTIVE\n  queue:  READY\n  tier:   (none)\n  plan:   Sprint\n");
  // Creating Hot makes it active, so the test switches back to Sprint. V is urgent and unblocked,
  // and it wins from the inactive plan over B, which was only raised by U.
  make_active(root, "Hot", locals({"V"}));
  ASSERT_TRUE(AllPlans::switch_to(root, "Sprint").ok());
  EXPECT_EQ(printed([&] { cp::cli_plan_next(root); }).out,
            "Next plan item:\n  note:   urgent interrupt — pulled across plans from 'Hot' (DEC-90)\n  ref:    local/V\n"
            "  title:  Title V\n  status: ACTIVE\n  queue:  OPEN\n  tier:   urgent\n  plan:   Hot\n");
}

// Populate puts matching live issues in front of the existing entries of the active plan. With the
// label filter, A, B and C match whatever the case of the label, D is left out as done and E stays
// behind them. C precedes A because A depends on it.
TEST(PlanCommands, Populate) {
  Project p({issue("A", Status::Active, {"C"}, {"Urgent"}), issue("B", Status::Backlog, {}, {"urgent", "x"}),
             issue("C", Status::Active, {}, {"urgent"}), issue("D", Status::Done, {}, {"urgent"}), issue("E")});
  const fs::path root = p.root;
  make_active(root, "Sprint", locals({"E"}));
  AllPlans other = AllPlans::load(root);
  other.default_plan.entries = locals({"C"});
  ASSERT_TRUE(other.save(root).ok());
  // The second run starts from the already populated plan and must give the same count and order,
  // so entries found again are repositioned and not duplicated. The filter text has blank parts
  // around its commas, which are ignored.
  for (int run = 0; run < 2; ++run) {
    const auto got = printed([&] { return cp::cli_plan_populate(root, std::string(" , urgent ,")); });
    EXPECT_EQ(got.out, "Plan 'Sprint' prepended with 3 live issue(s) in dependency-safe order.\n");
    const AllPlans now = AllPlans::load(root);
    EXPECT_EQ(now.named_plans[0].plan.entries, locals({"B", "C", "A", "E"}));
    EXPECT_TRUE(now.default_plan.entries.empty());
  }
  // Without a filter the four live issues A, B, C and E count; D is done.
  auto all = cp::plan_populate(root, std::nullopt);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->second, 4u);
  git_test::GitRepo no_store;
  EXPECT_FALSE(cp::plan_populate(no_store.root, std::nullopt).ok());
}

// ----- bulk-change plan files -------------------------------------------------------------

TEST(BulkPlanFile, ReaderRules) {
  struct Case {
    const char* text;
    std::string error_part;  // empty: reads
  };
  // The reader checks structure and types but not meaning: version 2 reads here and is refused
  // only by apply. The version must be an integer from 0 to 4294967295, so 4294967296 is one too
  // many, and neither "1" nor 1.0 is converted.
  const Case cases[] = {
      {"version = 1\naction = []\n", ""},
      {"version = 2\naction = []\n", ""},
      {"action = []\n", "missing field `version`"},
      {"version = 1\n", "missing field `action`"},
      {"version = 1\n[[action]]\nto = \"x\"\n", "missing field `type`"},
      {"version = -1\naction = []\n", "version"},
      {"version = 4294967296\naction = []\n", "version"},
      {"version = \"1\"\naction = []\n", "version"},
      {"version = 1.0\naction = []\n", "version"},
      {"version = 1\naction = 3\n", "action"},
      {"version = 1\naction = [3]\n", "struct PlanAction"},
      {"version = 1\n[[action]]\ntype = \"move\"\nmatch = 3\n", "struct PlanMatch"},
      {"version = 1\n[[action]]\ntype = \"move\"\nto = 2026-01-01T00:00:00Z\n", "to"},
      {"version = 1\n[[action]]\ntype = \"move\"\n[action.match]\nids = [1]\n", "ids"},
      {"version = 1\n[[action]\n", "x"},
  };
  for (const auto& c : cases) {
    const auto got = cp::read_plan_text(c.text);
    if (c.error_part.empty()) {
      EXPECT_TRUE(got.ok()) << c.text << got.message();
    } else {
      ASSERT_FALSE(got.ok()) << c.text;
      // The text "x" marks the case of broken TOML syntax, where only the failure counts and the
      // wording is not compared.
      if (c.error_part != "x") {
        EXPECT_NE(got.message().find(c.error_part), std::string::npos) << got.message();
      }
    }
  }
  // Unknown keys are skipped at both levels, so the misspelt labels_al reads without an error and
  // leaves labels_all empty.
  const auto full = cp::read_plan_text(
      "version = 1\npriority = 3\n[[action]]\ntype = \"move\"\nto = \"notes\"\nwhy = 1\n[action.match]\n"
      "labels_al = [\"x\"]\nids = [\"ISS-1\"]\n[[action]]\ntype = \"keep-doc\"\n[[action]]\ntype = \"move\"\n"
      "[action.match]\n");
  ASSERT_TRUE(full.ok()) << full.message();
  ASSERT_EQ(full->action.size(), 3u);
  EXPECT_EQ(full->action[0].match->ids, (std::vector<std::string>{"ISS-1"}));
  EXPECT_TRUE(full->action[0].match->labels_all.empty());
  EXPECT_EQ(full->action[1].to, std::nullopt);
  EXPECT_EQ(full->action[1].match, std::nullopt);
  // An empty match table is kept apart from a missing one. The difference matters: an empty match
  // selects all issues, a missing one selects none.
  EXPECT_EQ(full->action[2].match, olvet::model::cli::plan::eval::PlanMatch{});
  // Arrays are accepted in place of tables and fill the fields in order: type, to, match for an
  // action, and ids, doc first for a match. Shorter arrays leave the remaining fields unset.
  const auto positional = cp::read_plan_text("version = 1\naction = [[\"move\", \"a.md\", [[\"ISS-1\"], \"d.md\"]], [\"keep-doc\"]]\n");
  ASSERT_TRUE(positional.ok()) << positional.message();
  EXPECT_EQ(positional->action[0].match->doc, "d.md");
  EXPECT_EQ(positional->action[1].type, "keep-doc");
}

TEST(BulkPlanFile, WriterLayoutAndRoundTrip) {
  olvet::model::cli::Plan empty{1, {}};
  // The empty list is written out because the reader requires the action field; without it the
  // text could not be read back.
  EXPECT_EQ(cp::write_plan_text(empty).value_or(""), "version = 1\naction = []\n");
  olvet::model::cli::plan::eval::PlanMatch m;
  m.doc = "notes";
  m.statuses = {"done"};
  olvet::model::cli::Plan plan{1, {{"archive-doc", std::string("archive/notes.md"), m}, {"keep-doc", std::nullopt, std::nullopt}}};
  const auto text = cp::write_plan_text(plan);
  ASSERT_TRUE(text.ok());
  // Unset optional fields such as text, and the whole match of the second action, are omitted,
  // while empty lists are written as []. Both forms read back to an equal plan.
  EXPECT_EQ(*text,
            "version = 1\n\n[[action]]\ntype = \"archive-doc\"\nto = \"archive/notes.md\"\n\n[action.match]\n"
            "ids = []\ndoc = \"notes\"\nstatuses = [\"done\"]\nlabels_all = []\nlabels_any = []\n\n[[action]]\n"
            "type = \"keep-doc\"\n");
  EXPECT_EQ(cp::read_plan_text(*text).value_or(olvet::model::cli::Plan{}), plan);
  EXPECT_EQ(olvet::model::cli::PlanKind::from_str(" ARCHIVE ").value_or(olvet::model::cli::PlanKind{}).value, olvet::model::cli::PlanKind::Archive);
  EXPECT_EQ(olvet::model::cli::PlanKind::from_str("Rebalance").value_or(olvet::model::cli::PlanKind{}).value, olvet::model::cli::PlanKind::Rebalance);
  // The kind is trimmed and lowercased before it is compared, and the error shows that cleaned
  // form.
  EXPECT_EQ(olvet::model::cli::PlanKind::from_str(" Rebalance-Docs ").message(), "Unsupported plan kind: rebalance-docs");
}

// Builds an issue with its document name stored exactly as given, so that tests can use names
// without an extension, with other case or with backslashes.
Issue in_doc(std::string id, std::string doc, Status status = Status::Active, std::vector<std::string> labels = {}) {
  Issue i = issue(std::move(id), status, {}, std::move(labels));
  i.source_file = std::move(doc);
  return i;
}

// Builds a workspace in memory only; selecting, evaluating and generating need its issues but no
// store on disk.
Workspace workspace_of(std::vector<Issue> issues) {
  Workspace ws;
  ws.issues = std::move(issues);
  return ws;
}

TEST(BulkPlanFile, Selectors) {
  // The title is replaced so that the text search for "PARSER" can hit this issue only through its
  // file list.
  Issue files = in_doc("ISS-6", "b.md");
  files.files = {"src/Parser.cpp"};
  files.title = "Quiet";
  const Workspace ws = workspace_of({in_doc("ISS-1", "issues-active.md", Status::Active, {"ui"}),
                                     in_doc("ISS-2", "notes.md", Status::Done, {"UI", "db"}),
                                     in_doc("ISS-3", "Notes.md", Status::Declined),
                                     in_doc("ISS-4", "issues-active", Status::Backlog), files});
  using olvet::model::cli::plan::eval::PlanMatch;
  struct Case {
    const char* name;
    std::optional<PlanMatch> match;
    std::vector<std::string> selected;
  };
  // Starts from an empty match and sets one field, so each such case tests a single criterion.
  const auto m = [](auto&& set) {
    PlanMatch x;
    set(x);
    return x;
  };
  // Ids and document names are case-sensitive: "iss-3" misses ISS-3 and "notes" misses Notes.md.
  // Labels and text ignore case. A missing .md is added on both sides, and an empty doc stands for
  // issues-active.md, which is why ISS-4 is selected. The status "in progress" matches active
  // issues.
  const Case cases[] = {
      {"no match", std::nullopt, {}},
      {"empty match", PlanMatch{}, {"ISS-1", "ISS-2", "ISS-3", "ISS-4", "ISS-6"}},
      {"ids", m([](PlanMatch& x) { x.ids = {"ISS-2", "iss-3"}; }), {"ISS-2"}},
      {"empty doc", m([](PlanMatch& x) { x.doc = ""; }), {"ISS-1", "ISS-4"}},
      {"doc without extension", m([](PlanMatch& x) { x.doc = " notes "; }), {"ISS-2"}},
      {"statuses", m([](PlanMatch& x) { x.statuses = {"done", "in progress"}; }), {"ISS-1", "ISS-2", "ISS-6"}},
      {"labels_all", m([](PlanMatch& x) { x.labels_all = {"UI", "DB"}; }), {"ISS-2"}},
      {"labels_any", m([](PlanMatch& x) { x.labels_any = {"ui"}; }), {"ISS-1", "ISS-2"}},
      {"text in files", m([](PlanMatch& x) { x.text = "PARSER"; }), {"ISS-6"}},
      {"text in title", m([](PlanMatch& x) { x.text = "TITLE ISS-1"; }), {"ISS-1"}},
  };
  for (const auto& c : cases) {
    olvet::model::cli::plan::PlanAction action{"move", std::string("x"), c.match};
    std::vector<std::string> got;
    for (const auto& i : ws.issues) {
      if (olvet::model::cli::plan::eval::selects(action, i)) got.push_back(i.id);
    }
    EXPECT_EQ(got, c.selected) << c.name;
  }
}

TEST(BulkPlanFile, EvaluationMessages) {
  const Workspace ws = workspace_of({in_doc("ISS-1", "a.md"), in_doc("ISS-2", "a.md"), in_doc("ISS-3", "b.md")});
  // These plans read without error and fail in evaluation. Action types are case-sensitive, and
  // one unknown type fails the whole plan even when the action before it is valid.
  const std::pair<const char*, std::string> failures[] = {
      {"version = 1\n[[action]]\ntype = \"keep-doc\"\n", "Action keep-doc is missing `to`"},
      {"version = 1\n[[action]]\ntype = \"Move\"\nto = \"x\"\n", "Unsupported action type: Move"},
      {"version = 1\n[[action]]\ntype = \"move\"\nto = \"x\"\n[[action]]\ntype = \"zap\"\nto = \"x\"\n",
       "Unsupported action type: zap"},
  };
  for (const auto& [text, message] : failures) {
    const auto plan = cp::read_plan_text(text);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(olvet::model::cli::plan::eval::evaluate_plan(ws, *plan).message(), message);
  }
  const auto plan = cp::read_plan_text(
      "version = 1\n[[action]]\ntype = \"move\"\nto = \"notes\"\n[action.match]\nids = [\"ISS-9\", \"ISS-1\", \"ISS-9\"]\n"
      "[[action]]\ntype = \"archive-doc\"\nto = \"a.md\"\n[action.match]\ndoc = \"a\"\n"
      "[[action]]\ntype = \"move\"\nto = \"c.md\"\n");
  ASSERT_TRUE(plan.ok());
  const auto preview = olvet::model::cli::plan::eval::evaluate_plan(ws, *plan);
  ASSERT_TRUE(preview.ok());
  // Unknown ids are reported before the line of their action, once per mention, so ISS-9 gives two
  // conflicts. ISS-1 was already claimed by the first action, which gives the third. The action
  // without a match selects nothing and is still listed with 0.
  EXPECT_EQ(preview->lines, (std::vector<std::string>{"Conflict: [ISS-9] does not exist", "Conflict: [ISS-9] does not exist",
                                                      "move -> notes (1)", "archive-doc -> a.md (2)",
                                                      "Conflict: [ISS-1] matched multiple actions", "move -> c.md (0)"}));
  // The first action to claim an issue keeps it, so ISS-1 goes to notes.md and not to a.md. ISS-2
  // is listed although its target equals its present document.
  EXPECT_EQ(preview->moves, (std::vector<std::pair<std::string, std::string>>{{"ISS-1", "notes.md"}, {"ISS-2", "a.md"}}));
  EXPECT_EQ(preview->action_count, 3u);
  // Matches are counted per action, 1 + 2 + 0, so ISS-1 counts twice.
  EXPECT_EQ(preview->match_count, 3u);
  EXPECT_EQ(preview->conflict_count, 3u);
}

// Binary mode keeps the bytes exactly as given, which the invalid text in the apply test needs.
// The temporary stream closes at the end of the statement, so the content is on disk before a
// command reads it.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Reloads the store and lists each issue as id@document, so the comparison is with what was saved
// and not with a workspace in memory.
std::vector<std::string> docs_on_disk(const fs::path& root) {
  auto ws = Workspace::load(root);
  EXPECT_TRUE(ws.ok());
  std::vector<std::string> out;
  for (const auto& i : ws->issues) out.push_back(i.id + "@" + i.source_file);
  return out;
}

TEST(BulkPlanFile, ApplyAllOrNothing) {
  Project p({in_doc("ISS-1", "issues-active.md"), in_doc("ISS-2", "issues-active.md"), in_doc("ISS-3", "workbench.md")});
  const fs::path file = p.root / "plan.toml";
  const auto before = docs_on_disk(p.root);
  // Loads the workspace afresh for each call, so every apply starts from what the previous one
  // left on disk.
  const auto apply = [&](bool dry_run) {
    return printed([&] {
      auto ws = Workspace::load_with_recorded_timestamps(p.root);
      EXPECT_TRUE(ws.ok());
      return cp::cli_apply(*ws, file.string(), dry_run);
    });
  };
  // The doc selector takes ISS-1 and ISS-2, and the last action takes ISS-2 again: 3 matches and 1
  // conflict. The keep-doc action has no match and adds a line but no count.
  write_file(file,
             "version = 1\n[[action]]\ntype = \"keep-doc\"\nto = \"workbench.md\"\n[[action]]\ntype = \"move\"\n"
             "to = \"notes\"\n[action.match]\ndoc = \"issues-active.md\"\n[[action]]\ntype = \"move\"\nto = \"x.md\"\n"
             "[action.match]\nids = [\"ISS-2\"]\n");
  // A conflict fails a dry run and a real run alike, with the same output. ISS-1 had no conflict
  // of its own and must still stay where it was.
  for (const bool dry_run : {true, false}) {
    const auto got = apply(dry_run);
    EXPECT_EQ(got.out,
              "Plan summary: 3 action(s), 3 issue match(es), 1 conflict(s)\nKeep doc workbench.md\nmove -> notes (2)\n"
              "move -> x.md (1)\nConflict: [ISS-2] matched multiple actions\n");
    EXPECT_EQ(got.status.message(), "apply failed with 1 conflict(s)");
  }
  EXPECT_EQ(docs_on_disk(p.root), before);

  write_file(file, "version = 1\n[[action]]\ntype = \"move\"\nto = \"notes\"\n[action.match]\nids = [\"ISS-1\", \"ISS-3\"]\n");
  auto dry = apply(true);
  EXPECT_EQ(dry.out, "Plan summary: 1 action(s), 2 issue match(es), 0 conflict(s)\nmove -> notes (2)\nDry run: no files changed.\n");
  EXPECT_TRUE(dry.status.ok());
  EXPECT_EQ(docs_on_disk(p.root), before);
  auto real = apply(false);
  EXPECT_TRUE(real.status.ok()) << real.status.message();
  // The target "notes" gained its extension, both selected issues moved there from different
  // documents, and ISS-2 was left alone.
  EXPECT_EQ(docs_on_disk(p.root),
            (std::vector<std::string>{"ISS-1@notes.md", "ISS-2@issues-active.md", "ISS-3@notes.md"}));

  // All of these stop before the summary is printed, so standard output stays empty. Bytes that
  // are not valid UTF-8 are reported as a read failure and not as a TOML error.
  const std::pair<std::string, std::string> failures[] = {
      {"version = 2\naction = []\n", "Unsupported plan version: 2"},
      {"version = 1\n", "Invalid plan TOML: "},
      {"\xff\xfe", "Failed to read " + file.string() + ": "},
  };
  for (const auto& [text, start] : failures) {
    write_file(file, text);
    const auto got = apply(false);
    EXPECT_EQ(got.out, "");
    EXPECT_TRUE(got.status.message().starts_with(start)) << got.status.message();
  }
  fs::remove(file);
  EXPECT_TRUE(apply(false).status.message().starts_with("Failed to read " + file.string() + ": "));
  // A plan without actions is valid: it prints its summary and succeeds.
  write_file(file, "version = 1\naction = []\n");
  const auto nothing = apply(false);
  EXPECT_EQ(nothing.out, "Plan summary: 0 action(s), 0 issue match(es), 0 conflict(s)\n");
  EXPECT_TRUE(nothing.status.ok());
}

TEST(BulkPlanFile, Generation) {
  using olvet::model::cli::PlanKind;
  const auto generate = [](const Workspace& ws, PlanKind::Value kind) {
    auto text = cp::cli_generate_plan(ws, PlanKind{kind});
    EXPECT_TRUE(text.ok());
    return text.value_or("");
  };
  EXPECT_EQ(generate(workspace_of({}), PlanKind::Archive), "version = 1\naction = []\n");
  EXPECT_EQ(generate(workspace_of({}), PlanKind::Rebalance), "version = 1\naction = []\n");

  // ISS-5 and ISS-7 share a document and give one action. Documents already under archive keep
  // their place and gain no second archive prefix. The target of ISS-6 gets a forward slash, while
  // its selector keeps the stored backslash. The active issue in mixed.md yields nothing.
  const Workspace ws = workspace_of({in_doc("ISS-1", "notes", Status::Done), in_doc("ISS-2", "issues-active.md", Status::Done),
                                     in_doc("ISS-3", "issues-active.md", Status::Declined),
                                     in_doc("ISS-4", "mixed.md", Status::Active),
                                     in_doc("ISS-5", "archive/old.md", Status::Done),
                                     in_doc("ISS-6", "archive\\x.md", Status::Done),
                                     in_doc("ISS-7", "archive/old.md", Status::Done)});
  const auto archive = cp::read_plan_text(generate(ws, PlanKind::Archive));
  ASSERT_TRUE(archive.ok());
  std::vector<std::string> summary;
  for (const auto& a : archive->action) summary.push_back(a.type + " " + a.to.value_or("-") + " " + a.match->doc.value_or("-") + " " + std::to_string(a.match->statuses.size()));
  // The number at the end is the count of statuses in the selector. Whole-document actions have 0,
  // while issues-active.md, with one done and one declined issue, gets a move restricted to one
  // status.
  EXPECT_EQ(summary, (std::vector<std::string>{"archive-doc archive/notes.md notes 0", "archive-doc archive/old.md archive/old.md 0",
                                               "archive-doc archive/x.md archive\\x.md 0",
                                               "move archive/issues-active.md issues-active.md 1"}));

  // Live issues in archive documents must move out: the declined ISS-1 to workbench.md and the
  // ISS-2 with status Backlog to roadmap.md. ARCHIVE.MD counts as an archive despite its case, but
  // Archive/b.md, x/archive.md and archive\c.md do not and are kept. Done issues produce no
  // action.
  const Workspace live = workspace_of({in_doc("ISS-1", "archive/a.md", Status::Declined), in_doc("ISS-2", "ARCHIVE.MD", Status::Backlog),
                                       in_doc("ISS-3", "Archive/b.md", Status::Active), in_doc("ISS-4", "archive/a.md", Status::Done),
                                       in_doc("ISS-5", "done-only.md", Status::Done), in_doc("ISS-6", "x/archive.md", Status::Active),
                                       in_doc("ISS-7", "archive\\c.md", Status::Active)});
  const std::string text = generate(live, PlanKind::Rebalance);
  EXPECT_EQ(text, generate(live, PlanKind::Rebalance)) << "stable";
  const auto rebalance = cp::read_plan_text(text);
  ASSERT_TRUE(rebalance.ok());
  summary.clear();
  for (const auto& a : rebalance->action) {
    // Moves select by id and keep-doc actions by document, so the summary shows whichever is set.
    // Selecting by id matters for archive/a.md, where ISS-1 must leave but the done ISS-4 stays.
    summary.push_back(a.type + " " + a.to.value_or("-") + " " + (a.match->ids.empty() ? a.match->doc.value_or("-") : a.match->ids[0]));
  }
  EXPECT_EQ(summary, (std::vector<std::string>{"keep-doc Archive/b.md Archive/b.md", "keep-doc archive\\c.md archive\\c.md",
                                               "keep-doc x/archive.md x/archive.md", "move roadmap.md ISS-2",
                                               "move workbench.md ISS-1"}));
  // The generated actions must not claim the same issue twice, because apply would refuse such a
  // plan.
  EXPECT_EQ(olvet::model::cli::plan::eval::evaluate_plan(live, *rebalance).value_or(olvet::model::cli::plan::eval::PlanPreview{}).conflict_count, 0u);
}

}  // namespace
