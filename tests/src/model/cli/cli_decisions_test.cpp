// The decision sub-commands on real stores, standard output and error apart.
#include "src/model/cli/cli_decisions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "src/model/service_decisions.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/cli/printed.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace {

namespace cd = olvet::model::cli::cli_decisions;
namespace sd = olvet::model::service_decisions;
using olvet::model::cli::ReportedFailure;
using olvet::model::model_types::Decision;
using olvet::model::model_types::DecisionStatus;
using olvet::model::workspace::Workspace;

using cli_test::Printed;
using cli_test::printed;

// Builds a decision whose seven sections all read "None.", the text the store writes for an empty
// section, so saving and loading does not alter them. The fixed time keeps printed output
// predictable.
Decision decision(std::string id, std::string title, DecisionStatus status, std::vector<std::string> tags = {}) {
  Decision d;
  d.id = std::move(id);
  d.title = std::move(title);
  d.status = status;
  d.tags = std::move(tags);
  d.recorded_at = "2026-02-03T04:05:06Z";
  // Walks over pointers to the members so that the assignment hits the fields of d itself and not
  // copies.
  for (std::string* s : {&d.decision, &d.problem, &d.scope, &d.rule, &d.consequences, &d.alternatives_rejected,
                         &d.operational_impact}) {
    *s = "None.";
  }
  return d;
}

// A store holding the decisions, written below the Workspace's save.
struct DecisionProject : plan_test::Project {
  // Loads the workspace first, since the save needs the baseline of that load, then puts the given
  // decisions in place and writes them through the store layer. Checks here are EXPECT because
  // ASSERT contains a return that a constructor does not allow.
  explicit DecisionProject(const std::vector<Decision>& decisions) {
    auto ws = Workspace::load(root);
    EXPECT_TRUE(ws.ok()) << ws.message();
    ws->decisions = decisions;
    auto saved = olvet::model::workspace::workspace_store::save_to_store_with_optional_plans(root, ws->baseline,
                                                                                          ws->data(), nullptr);
    EXPECT_TRUE(saved.ok()) << saved.message();
  }
  // Reads a new Workspace from disk on each call. A failed load is recorded and an empty workspace
  // returned, because ASSERT cannot be used in a function that returns a value.
  Workspace load() const {
    auto ws = Workspace::load(root);
    EXPECT_TRUE(ws.ok()) << ws.message();
    return ws.ok() ? std::move(*ws) : Workspace{};
  }
  // Goes through a new load, so tests see what a command saved and not what it left in its own
  // workspace.
  std::vector<Decision> stored() const { return load().decisions; }
};

// One decision for each status. DEC-3 already points to DEC-2 as its successor, DEC-2 has no tags,
// and its title starts with a non-ASCII capital for the case-blind search.
std::vector<Decision> three() {
  Decision superseded = decision("DEC-3", "Old store", DecisionStatus::Superseded, {"store"});
  superseded.superseded_by = "DEC-2";
  return {decision("DEC-1", "Shard the store", DecisionStatus::Proposed, {"store", "git"}),
          decision("DEC-2", "Über Gate", DecisionStatus::Accepted), superseded};
}

// Each row is a call that must fail: it returns the exact error, prints nothing on either stream
// and leaves the store as it was. Many rows break two rules at once, so the error that comes back
// shows which check runs first.
TEST(DecisionCommands, RefusalsChangeNothing) {
  DecisionProject p(three());
  const auto before = p.stored();
  sd::NewDecisionInput six;
  six.title = "Six";
  // One more than the limit of five. All six are known labels, so the refusal can only come from
  // their number.
  six.labels = {"store", "git", "ui", "plan", "scope", "people"};
  sd::NewDecisionInput untitled;
  untitled.title = "  ";
  sd::DecisionPatch six_tags;
  six_tags.labels = six.labels;
  sd::DecisionPatch retitle;
  retitle.title = "New";
  const std::string bad_form = "'dec-4' is not a valid decision ID (expected DEC-N)";
  struct Row {
    const char* what;
    std::function<base::Status(Workspace&)> run;
    std::string error;
  };
  // Set parses the status word before it checks the id's form, and the form before it looks the id
  // up: "dec-4" with "Maybe" complains about the status. Accept has no form check and just reports
  // "not found". The form check trims but the lookup does not, so " DEC-1 " passes the first and
  // fails the second, which shows as doubled spaces in the message. Delete wants its flag before
  // it looks anything up, and supersede checks the reason, then the old id, then the new one.
  const Row rows[] = {
      {"edit checks the form", [&](Workspace& ws) { return cd::cli_decision_edit(ws, "dec-4", retitle); }, bad_form},
      {"delete checks the form", [](Workspace& ws) { return cd::cli_decision_delete(ws, "dec-4", true); }, bad_form},
      {"set checks the form", [](Workspace& ws) { return cd::cli_decision_set_status(ws, "dec-4", "accepted"); },
       bad_form},
      {"form: other category", [](Workspace& ws) { return cd::cli_decision_set_status(ws, "ISS-4", "accepted"); },
       "'ISS-4' is not a valid decision ID (expected DEC-N)"},
      {"accept does not check the form", [](Workspace& ws) { return cd::cli_decision_accept(ws, "dec-4"); },
       "Decision dec-4 not found"},
      {"set parses the status first", [](Workspace& ws) { return cd::cli_decision_set_status(ws, "dec-4", "Maybe"); },
       "Unknown decision status 'maybe'; expected: proposed, accepted, superseded"},
      {"set of an unknown word and a missing id", [](Workspace& ws) { return cd::cli_decision_set_status(ws, "DEC-9", "done"); },
       "Unknown decision status 'done'; expected: proposed, accepted, superseded"},
      {"set of a well-formed missing id", [](Workspace& ws) { return cd::cli_decision_set_status(ws, "DEC-9", " ACCEPTED "); },
       "Decision DEC-9 not found"},
      {"the check trims, the lookup does not",
       [&](Workspace& ws) { return cd::cli_decision_edit(ws, " DEC-1 ", retitle); }, "Decision  DEC-1  not found"},
      {"delete asks for the flag before looking",
       [](Workspace& ws) { return cd::cli_decision_delete(ws, "DEC-99", false); },
       "Pass --confirm to permanently delete [DEC-99]. This cannot be undone."},
      {"delete of a missing id", [](Workspace& ws) { return cd::cli_decision_delete(ws, "DEC-99", true); },
       "Decision DEC-99 not found"},
      {"accept of a superseded decision", [](Workspace& ws) { return cd::cli_decision_accept(ws, "DEC-3"); },
       "Decision DEC-3 is superseded and cannot be accepted"},
      {"supersede without a reason, before any lookup",
       [](Workspace& ws) { return cd::cli_decision_supersede(ws, "DEC-98", "DEC-99", " \t "); },
       "supersession requires a recorded reason (why the old decision is replaced) — DEC-12/DECI-01"},
      {"supersede: the old id first",
       [](Workspace& ws) { return cd::cli_decision_supersede(ws, "DEC-98", "DEC-99", "why"); },
       "Decision DEC-98 not found"},
      {"supersede: then the new id",
       [](Workspace& ws) { return cd::cli_decision_supersede(ws, "DEC-1", "DEC-99", "why"); },
       "Decision DEC-99 not found"},
      {"new with six tags", [&](Workspace& ws) { return cd::cli_decision_new(ws, six); },
       "too many decision labels: 6 given, max is 5"},
      {"new without a title", [&](Workspace& ws) { return cd::cli_decision_new(ws, untitled); },
       "Decision title must not be empty"},
      {"edit with six tags", [&](Workspace& ws) { return cd::cli_decision_edit(ws, "DEC-1", six_tags); },
       "too many decision labels: 6 given, max is 5"},
      {"edit of a missing id", [&](Workspace& ws) { return cd::cli_decision_edit(ws, "DEC-7", retitle); },
       "Decision DEC-7 not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Loaded anew for each row, so a change made in memory before a refusal cannot influence the
    // rows that follow.
    Workspace ws = p.load();
    const auto got = printed([&] { return row.run(ws); });
    EXPECT_EQ(got.error, row.error);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "");
    // Compares complete decisions read back from disk, which would reveal a partial save too.
    EXPECT_EQ(p.stored(), before);
  }
}

// The steps share one store and run in order, each starting from what the previous ones saved.
// DEC-3 is accepted and set back, DEC-1 is superseded and then edited, and DEC-2 goes last because
// the supersede step needs it. Moving a step changes what the later checks find.
TEST(DecisionCommands, ChangesPrintTheirLinesAndSave) {
  DecisionProject p(three());
  struct Step {
    const char* what;
    std::function<base::Status(Workspace&)> run;
    std::string out;
    std::function<void(const std::vector<Decision>&)> check;
  };
  // Returns a reference, so a missing id needs an object that outlives the call: the static empty
  // decision. The failure is recorded without stopping, and the caller's comparisons then run
  // against that empty one.
  auto find = [](const std::vector<Decision>& ds, const std::string& id) -> const Decision& {
    for (const Decision& d : ds) {
      if (d.id == id) return d;
    }
    static const Decision none;
    ADD_FAILURE() << id << " missing";
    return none;
  };
  // The patch sets a title and files but no labels. The title must be stored trimmed, and the
  // unset labels must leave the tags alone.
  sd::DecisionPatch retitle;
  retitle.title = " Shard every store ";
  retitle.related_files = std::vector<std::string>{"src/store.cpp"};
  // Accepting twice is fine and prints the same line again. Setting a status is more lenient than
  // accept: DEC-3 is superseded, which accept refuses, yet set turns it to accepted.
  const Step steps[] = {
      {"accept", [](Workspace& ws) { return cd::cli_decision_accept(ws, "DEC-1"); }, "Accepted [DEC-1]\n",
       [&](const auto& ds) { EXPECT_EQ(find(ds, "DEC-1").status, DecisionStatus::Accepted); }},
      {"accept again", [](Workspace& ws) { return cd::cli_decision_accept(ws, "DEC-1"); }, "Accepted [DEC-1]\n",
       [&](const auto& ds) { EXPECT_EQ(find(ds, "DEC-1").status, DecisionStatus::Accepted); }},
      {"set a superseded one accepted, links kept",
       [](Workspace& ws) { return cd::cli_decision_set_status(ws, "DEC-3", " Accepted"); },
       "Decision [DEC-3] status → ACCEPTED\n",
       [&](const auto& ds) {
         EXPECT_EQ(find(ds, "DEC-3").status, DecisionStatus::Accepted);
         // Setting the status touches nothing but the status, so the link to the successor stays
         // even though the decision now counts as accepted.
         EXPECT_EQ(find(ds, "DEC-3").superseded_by, "DEC-2");
       }},
      {"set back to proposed", [](Workspace& ws) { return cd::cli_decision_set_status(ws, "DEC-3", "proposed"); },
       "Decision [DEC-3] status → PROPOSED\n",
       [&](const auto& ds) { EXPECT_EQ(find(ds, "DEC-3").status, DecisionStatus::Proposed); }},
      {"supersede records the trimmed reason on both",
       [](Workspace& ws) { return cd::cli_decision_supersede(ws, "DEC-1", "DEC-2", "  shards moved  "); },
       "Superseded [DEC-1] → [DEC-2]\n",
       [&](const auto& ds) {
         // Superseding writes to both decisions: the old one gets the new status, the link forward
         // and a note, the new one the link back and its own note. The reason "  shards moved  "
         // is trimmed in both notes.
         const Decision& old = find(ds, "DEC-1");
         const Decision& now = find(ds, "DEC-2");
         EXPECT_EQ(old.status, DecisionStatus::Superseded);
         EXPECT_EQ(old.superseded_by, "DEC-2");
         EXPECT_EQ(old.supporting_note, "**Supersession:** Superseded by DEC-2: shards moved");
         EXPECT_EQ(now.supersedes, "DEC-1");
         EXPECT_EQ(now.supporting_note, "**Supersession:** Supersedes DEC-1: shards moved");
         // DEC-3 names DEC-2 as its successor as well, but it is no part of this call and must get
         // no note.
         EXPECT_EQ(find(ds, "DEC-3").supporting_note, "");
       }},
      {"edit", [&](Workspace& ws) { return cd::cli_decision_edit(ws, "DEC-1", retitle); }, "Updated [DEC-1]\n",
       [&](const auto& ds) {
         EXPECT_EQ(find(ds, "DEC-1").title, "Shard every store");
         EXPECT_EQ(find(ds, "DEC-1").related_files, std::vector<std::string>{"src/store.cpp"});
         EXPECT_EQ(find(ds, "DEC-1").tags, (std::vector<std::string>{"store", "git"})) << "tags not replaced";
       }},
      {"delete leaves references alone", [](Workspace& ws) { return cd::cli_decision_delete(ws, "DEC-2", true); },
       "Deleted [DEC-2] Über Gate\n",
       [&](const auto& ds) {
         EXPECT_EQ(ds.size(), 2u);
         // Deleting does not clean up links: DEC-1 still names the deleted DEC-2 as its successor.
         EXPECT_EQ(find(ds, "DEC-1").superseded_by, "DEC-2");
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The command gets a newly loaded workspace and the check reads the store again, so a command
    // that changed memory without saving would fail here.
    Workspace ws = p.load();
    const auto got = printed([&] { return step.run(ws); });
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.out, step.out);
    EXPECT_EQ(got.err, "");
    step.check(p.stored());
  }
}

// Unknown labels do not fail the command. They are dropped, the rest is saved, and a note goes to
// standard error so that standard output keeps only the result line.
TEST(DecisionCommands, NewAndEditNoteStrippedLabels) {
  DecisionProject p(three());
  // The dropped labels are listed in the order given, followed by the valid ones. "Store" is among
  // the dropped since labels are matched with their case, and only "store" is known.
  const std::string note =
      "Note: unknown decision label(s) stripped: Store, frontend. Valid: "
      "agent-surface, durability, git, land-gate, people, plan, product, safety, scope, store, tooling, ui, workflow\n";
  sd::NewDecisionInput input;
  input.title = " Cache the map ";
  input.labels = {"Store", "git", "frontend"};
  input.related_issues = {"ISS-1"};
  Workspace ws = p.load();
  auto got = printed([&] { return cd::cli_decision_new(ws, input); });
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.err, note);
  const auto stored = p.stored();
  ASSERT_EQ(stored.size(), 4u);
  // The new id is not predicted: the new decision is whichever one is not among the first three.
  // The list is held in a local because the reference taken below points into it.
  const auto made_at = std::find_if(stored.begin(), stored.end(), [](const Decision& d) {
    return d.id != "DEC-1" && d.id != "DEC-2" && d.id != "DEC-3";
  });
  ASSERT_NE(made_at, stored.end());
  const Decision& made = *made_at;
  EXPECT_EQ(got.out, "Created decision [" + made.id + "]\n");
  // A search backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(made.id.rfind("DEC-", 0), 0u);
  EXPECT_EQ(made.title, "Cache the map");
  EXPECT_EQ(made.tags, std::vector<std::string>{"git"});
  EXPECT_EQ(made.related_issues, std::vector<std::string>{"ISS-1"});

  // No note without unknown labels, also for an edit that replaces the tags.
  sd::DecisionPatch tags;
  tags.labels = std::vector<std::string>{"ui"};
  // Reloaded so that the edit starts from the store as the new decision left it.
  ws = p.load();
  got = printed([&] { return cd::cli_decision_edit(ws, "DEC-2", tags); });
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.out, "Updated [DEC-2]\n");
  // Both labels are unknown, so nothing remains after stripping. The edit still counts as a
  // replacement of the tags.
  tags.labels = std::vector<std::string>{"Store", "frontend"};
  ws = p.load();
  got = printed([&] { return cd::cli_decision_edit(ws, "DEC-2", tags); });
  EXPECT_EQ(got.err, note);
  EXPECT_EQ(got.out, "Updated [DEC-2]\n");
  for (const Decision& d : p.stored()) {
    if (d.id == "DEC-2") {
      // The previous edit had stored "ui". It must be gone, since an entirely stripped list
      // empties the tags and does not keep the old ones.
      EXPECT_TRUE(d.tags.empty());
    }
  }
}

TEST(DecisionCommands, List) {
  {
    DecisionProject empty(std::vector<Decision>{});
    const Workspace ws = empty.load();
    EXPECT_EQ(printed([&] { cd::cli_decision_list(ws, std::nullopt, std::nullopt); }).out, "No decision records.\n");
    // An empty store gets its own message even when filters are given. The other message, about
    // the filter, is kept for stores that do hold decisions.
    EXPECT_EQ(printed([&] { cd::cli_decision_list(ws, "store", "x"); }).out, "No decision records.\n");
  }
  auto decisions = three();
  // Places an accented capital word in a section, so that the search for "états" can succeed only
  // by looking beyond the title and by folding case outside ASCII.
  decisions[1].problem = "Gates keep ÉTATS";
  DecisionProject p(decisions);
  const Workspace ws = p.load();
  // The status is padded so that titles line up: "PROPOSED" takes five spaces and "SUPERSEDED"
  // three, thirteen characters in both cases. The tags follow in brackets, and a decision without
  // tags has no brackets.
  const std::string all =
      "[DEC-1] PROPOSED     Shard the store  [store, git]\n"
      "[DEC-2] ACCEPTED     Über Gate\n"
      "[DEC-3] SUPERSEDED   Old store  [store]\n";
  using O = std::optional<std::string>;
  struct Row {
    O label, text;
    std::string out;
  };
  // The label filter needs an exact tag, so "Store" finds nothing. The text filter ignores case
  // and looks at the id, title, tags and problem, as "dec-3", "ÜBER", "GIT" and "états" show. With
  // both given a decision must pass both: "git" with "shard" finds DEC-1, "git" with "über" finds
  // none. An empty text filters nothing out.
  const Row rows[] = {
      {std::nullopt, std::nullopt, all},
      {"store", std::nullopt,
       "[DEC-1] PROPOSED     Shard the store  [store, git]\n[DEC-3] SUPERSEDED   Old store  [store]\n"},
      {"Store", std::nullopt, "No decision records match the filter.\n"},
      {"git", "shard", "[DEC-1] PROPOSED     Shard the store  [store, git]\n"},
      {"git", "über", "No decision records match the filter.\n"},
      {std::nullopt, "ÜBER", "[DEC-2] ACCEPTED     Über Gate\n"},
      {std::nullopt, "états", "[DEC-2] ACCEPTED     Über Gate\n"},
      {std::nullopt, "dec-3", "[DEC-3] SUPERSEDED   Old store  [store]\n"},
      {std::nullopt, "GIT", "[DEC-1] PROPOSED     Shard the store  [store, git]\n"},
      {std::nullopt, "", all},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label.value_or("-") + " " + row.text.value_or("-"));
    const auto got = printed([&] { cd::cli_decision_list(ws, row.label, row.text); });
    EXPECT_EQ(got.out, row.out);
    EXPECT_EQ(got.err, "");
  }
}

// Compares the complete output of show for a decision with all its optional lines and for one with
// almost none, then the adr output, then lookups that fail. Nothing is saved by the test after the
// store is set up.
TEST(DecisionCommands, ShowAndAdr) {
  auto decisions = three();
  // A reference into the vector, so the lines below edit DEC-1 in place. It stays valid because
  // the vector is not resized afterwards.
  Decision& full = decisions[0];
  full.supersedes = "DEC-0";
  full.superseded_by = "DEC-9";
  full.related_issues = {"ISS-1", "web:ISS-2"};
  full.related_files = {"src/a.cpp"};
  full.decision = "Split by kind.";
  full.problem = "One file.\nToo big.";
  full.scope = "";
  full.supporting_note = "See the bench.";
  // White space alone counts as no note, so the expected text for DEC-2 has no Supporting Note
  // heading.
  decisions[1].supporting_note = " \n ";
  // The seven main sections behave differently from the note: even when empty, each still prints
  // its heading followed by an empty line.
  for (std::string* s : {&decisions[1].decision, &decisions[1].problem, &decisions[1].scope, &decisions[1].rule,
                         &decisions[1].consequences, &decisions[1].alternatives_rejected,
                         &decisions[1].operational_impact}) {
    s->clear();
  }
  // Shown as held in memory: the store itself writes "None." for an empty section.
  DecisionProject p(std::vector<Decision>{});
  Workspace ws = p.load();
  ws.decisions = decisions;

  // Assigned inside the lambda, as the call runs while its output is being captured. An empty
  // value means success.
  std::optional<ReportedFailure> failure;
  auto got = printed([&] { failure = cd::cli_decision_show(ws, "DEC-1"); });
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_EQ(got.err, "");
  // The header lines for links, tags, issues and files appear because DEC-1 has them all. The
  // output for DEC-2 below goes straight from the recorded time to the sections.
  EXPECT_EQ(got.out,
            "[DEC-1] Shard the store\nStatus: PROPOSED\nRecorded: 2026-02-03T04:05:06Z\nSupersedes: DEC-0\n"
            "Superseded by: DEC-9\nTags: store, git\nRelated issues: ISS-1, web:ISS-2\nRelated files: src/a.cpp\n"
            "\nDecision\nSplit by kind.\n\nProblem\nOne file.\nToo big.\n\nScope\n\n\nRule\nNone.\n"
            "\nConsequences\nNone.\n\nAlternatives Rejected\nNone.\n\nOperational Impact\nNone.\n"
            "\nSupporting Note\nSee the bench.\n");

  got = printed([&] { failure = cd::cli_decision_show(ws, "DEC-2"); });
  EXPECT_EQ(got.out,
            "[DEC-2] Über Gate\nStatus: ACCEPTED\nRecorded: 2026-02-03T04:05:06Z\n\nDecision\n\n\nProblem\n\n"
            "\nScope\n\n\nRule\n\n\nConsequences\n\n\nAlternatives Rejected\n\n\nOperational Impact\n\n");

  got = printed([&] { failure = cd::cli_decision_adr(ws, "DEC-3"); });
  EXPECT_EQ(failure, std::nullopt);
  // The command must print exactly what adr_markdown returns, with nothing added, not even a final
  // line feed.
  EXPECT_EQ(got.out, sd::adr_markdown(ws.decisions[2]));
  EXPECT_EQ(got.err, "");

  // A missing decision: the line on standard error, and a failure already reported.
  struct Missing {
    const char* id;
    std::function<std::optional<ReportedFailure>()> run;
  };
  // Show matches ids exactly: another case or a trailing space is enough to miss, and the message
  // repeats the id as typed. The adr command reports a miss in the same way.
  const Missing missing[] = {
      {"dec-1", [&] { return cd::cli_decision_show(ws, "dec-1"); }},
      {"DEC-1 ", [&] { return cd::cli_decision_show(ws, "DEC-1 "); }},
      {"DEC-404", [&] { return cd::cli_decision_adr(ws, "DEC-404"); }},
  };
  for (const Missing& m : missing) {
    SCOPED_TRACE(m.id);
    got = printed([&] { failure = m.run(); });
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, std::string("Decision ") + m.id + " not found\n");
    // The failure carries the text already printed on standard error, without the line feed, and
    // its type tells the caller that the message has been shown.
    EXPECT_EQ(failure, (ReportedFailure{std::string("Decision ") + m.id + " not found"}));
  }
}

}  // namespace
