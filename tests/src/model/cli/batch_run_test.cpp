// Whole batch runs on real stores: standard output, standard error, the returned
// message and the store afterwards, for every case.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "base/src/process.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/new_issue_labels.hpp"
#include "src/model/project_store/container.hpp"
#include "tests/base/src/child_test.hpp"
#include "tests/src/model/cli/batch_fixture.hpp"

namespace {

using namespace batch_test;
namespace batch = olvet::model::cli::batch;

// Inside the raw string each \n stays a backslash and an n, which the TOML parser turns into a
// line break, so the description reaches the validator as four labelled lines. This is a whole
// `description = ...` line for pasting into a file. It hides batch_test::kContract, which the
// tests below name in full when they fill entry.description directly.
const std::string kContract =
    R"(description = "Concrete change: add it\nMain surface: src/x.cpp\nProof of done: a test\nOut of scope: the rest")";

// A `new` command with the contract and the extra lines.
std::string new_cmd(const std::string& title, const std::string& extra = "") {
  // `extra` follows directly after the contract, so its lines join the same [[command]] table. It
  // has to end in a newline, or the next command's header would run on from its last value. The
  // title is pasted unescaped and so must hold no quote or backslash.
  return "[[command]]\nop = \"new\"\ntitle = \"" + title + "\"\n" + kContract + "\n" + extra;
}

// These are the expected summary lines of the issues the store starts with, where "-" marks an
// empty field. They are kept apart so that a case can swap one of them: a batch that makes another
// issue Active spells out ISS-01 as Backlog and still reuses kIss02 and kRest.
const std::string kIss01 = "ISS-01 Active 'Active one' l=- f=- k=- d=- dec=DEC-02,DEC-09 o=- doc=issues-active.md\n";
const std::string kIss02 = "ISS-02 Backlog 'Second' l=- f=- k=- d=- dec=DEC-01,DEC-03 o=- doc=issues-active.md\n";
const std::string kRest =
    "ISS-03 Done 'Finished' l=- f=- k=- d=- dec=- o=- doc=issues-active.md\n"
    "ISS-04 Declined 'Dropped' l=- f=- k=- d=- dec=- o=- doc=issues-active.md\n";
// Four issues, ISS-01 to ISS-04, which is why the first new issue without a category is expected
// as ISS-05 throughout the table.
const std::string kBase = kIss01 + kIss02 + kRest;
// This closes the message for an unknown op. Op names are matched exactly, without trimming or
// folding case, so both 'New' and ' edit' end up with it.
const std::string kValid = "valid ops: new, edit, set, plan_clear, plan_set, plan_add, plan_remove";
// Starts with a space because it follows the quoted title, and has no newline at the end because "
// key=..." may still come after it.
const std::string kNewFields =
    " status=BACKLOG document=issues-active.md labels=- files=- links=- depends_on=- decisions=- owner=-";

// `err` takes the [FAIL] lines of validation and the notes, while failures during apply appear in
// `out` among the [OK] lines. `error` is the message cli_batch returns. An empty `store` is also
// expected after a failed apply, since a batch with one failing command must save nothing.
struct Case {
  const char* name;
  std::string toml;
  bool dry_run;
  std::string out;
  std::string err;
  std::string error;  // empty: success; ending in "*": a prefix
  std::string store;  // the summary afterwards; empty: every byte of the store as before
};

// Validation runs in two passes. The first checks ops, titles, descriptions, statuses, owners,
// labels and keys, and gives each new issue its id; the second resolves ids and refs. One failure
// in the first pass stops the second: the case with 'New', a blank title and ' edit' reports 3 of
// 4, leaving out the edit of 'nope', which the second pass would refuse. When no command fails the
// first pass, the failures of the second are listed together.
TEST(BatchRunLongTest, Cases) {
  // Because ids are given out before refs are resolved, "@base" may stand before the command that
  // declares it. Apply, however, runs in file order. An edit of ISS-05 placed before the `new`
  // that creates it passes validation, then fails with "Issue ISS-05 not found"; the `new` after
  // it still prints [OK], yet the store must keep its old bytes because one command failed.
  const Case cases[] = {
      {"empty", "version = 1\n", false, "Batch is empty \u2014 nothing to do.\n", "", "", ""},
      {"empty dry run", "version = 1\ncommand = []\n", true, "Batch is empty \u2014 nothing to do.\n", "", "", ""},
      {"version 2 before emptiness", "version = 2\n", false, "", "",
       "Unsupported batch version 2; only version 1 is supported", ""},
      {"unknown ops and an invalid new: no finalisation",
       "version = 1\n[[command]]\nop = \"New\"\n[[command]]\nop = \"new\"\ntitle = \"  \"\n"
       "[[command]]\nop = \" edit\"\n[[command]]\nop = \"edit\"\nid = \"nope\"\n",
       false, "",
       "[FAIL] command[0]: command[0]: unknown op 'New'; " + kValid +
           "\n[FAIL] command[1]: command[1] op=new: missing required field 'title'\n"
           "[FAIL] command[2]: command[2]: unknown op ' edit'; " + kValid + "\n",
       "Batch rejected: 3 of 4 command(s) failed validation", ""},
      {"finalisation failures once prevalidation passed",
       "version = 1\n[[command]]\nop = \"edit\"\nid = \"nope\"\n[[command]]\nop = \"set\"\nid = \"ISS-09\"\n"
       "status = \"active\"\n[[command]]\nop = \"plan_set\"\n",
       false, "",
       "[FAIL] command[0]: command[0] op=edit: malformed id 'nope'\n"
       "[FAIL] command[1]: command[1] op=set: issue 'ISS-09' not found\n"
       "[FAIL] command[2]: command[2] op=plan_set: provide 'refs' or 'id' with at least one plan ref\n",
       "Batch rejected: 3 of 3 command(s) failed validation", ""},
      {"a symbolic ref before its declaration",
       "version = 1\n[[command]]\nop = \"plan_add\"\nrefs = \"@base\"\n" + new_cmd("Base work", "key = \"base\"\n"),
       false,
       "[OK]   plan_add  1 entries\n[OK]   new      \u2192 ISS-05 title=\"Base work\"" + kNewFields +
           " key=base\nBatch applied: 2 command(s) committed.\n",
       "", "",
       kBase + "ISS-05 Backlog 'Base work' l=- f=- k=- d=- dec=- o=- doc=issues-active.md\nplan=local/ISS-05\n"},
      {"a duplicate batch key",
       "version = 1\n" + new_cmd("A", "key = \"k\"\n") + new_cmd("B", "key = \" k \"\n"), false, "",
       "[FAIL] command[1]: command[1] op=new 'B': duplicate batch key 'k' already maps to ISS-05\n",
       "Batch rejected: 1 of 2 command(s) failed validation", ""},
      {"a key given twice in a table", "version = 1\n[[command]]\nop = \"new\"\nop = \"edit\"\n", false, "", "",
       "Invalid batch TOML: *", ""},
      {"the dry run of one new", "version = 1\n" + new_cmd("Minimal"), true,
       "Dry run: 1 command(s) validated, no changes written.\n[DRY]  command[0] op=new \u2192 ISS-05 "
       "title=\"Minimal\"" + kNewFields + "\n",
       "", "", ""},
      {"the real run of one new", "version = 1\n" + new_cmd("Minimal"), false,
       "[OK]   new      \u2192 ISS-05 title=\"Minimal\"" + kNewFields + "\nBatch applied: 1 command(s) committed.\n",
       "", "", kBase + "ISS-05 Backlog 'Minimal' l=- f=- k=- d=- dec=- o=- doc=issues-active.md\nplan=-\n"},
      {"an edit of an issue a later new creates fails in apply",
       "version = 1\n[[command]]\nop = \"edit\"\nid = \"ISS-05\"\ntitle = \"Renamed\"\n" + new_cmd("Later"), false,
       "[FAIL] edit     ISS-05: Issue ISS-05 not found\n[OK]   new      \u2192 ISS-05 title=\"Later\"" + kNewFields +
           "\n",
       "", "1 command(s) failed during apply", ""},
      {"a set of an issue an earlier new creates",
       "version = 1\n" + new_cmd("Early") + "[[command]]\nop = \"set\"\nid = \"ISS-05\"\nstatus = \" Active \"\n",
       false,
       "[OK]   new      \u2192 ISS-05 title=\"Early\"" + kNewFields +
           "\n[OK]   set      ISS-05 \u2192  Active \nBatch applied: 2 command(s) committed.\n",
       "", "",
       "ISS-01 Backlog 'Active one' l=- f=- k=- d=- dec=DEC-02,DEC-09 o=- doc=issues-active.md\n" + kIss02 + kRest +
           "ISS-05 Active 'Early' l=- f=- k=- d=- dec=- o=- doc=issues-active.md\nplan=-\n"},
      {"set done", "version = 1\n[[command]]\nop = \"set\"\nid = \"ISS-01\"\nstatus = \"DONE\"\n", false, "",
       "[FAIL] command[0]: command[0] op=set: use 'olvet land ISS-01' to mark an issue done\n",
       "Batch rejected: 1 of 1 command(s) failed validation", ""},
      {"edit done and a misspelt status",
       "version = 1\n[[command]]\nop = \"edit\"\nid = \"ISS-02\"\nstatus = \"done\"\n"
       "[[command]]\nop = \"set\"\nid = \"ISS-02\"\nstatus = \"declined\"\n",
       false, "",
       "[FAIL] command[0]: command[0] op=edit: use op=land (or 'olvet land') to mark done\n"
       "[FAIL] command[1]: command[1] op=set: Invalid status 'declined': expected active, backlog, or done\n",
       "Batch rejected: 2 of 2 command(s) failed validation", ""},
      {"an edit with no fields",
       "version = 1\n[[command]]\nop = \"edit\"\nid = \"ISS-02\"\nowner = \"alice\"\nrefs = \"ISS-01\"\n", false, "",
       "[FAIL] command[0]: command[0] op=edit 'ISS-02': no fields to update; provide at least one field\n",
       "Batch rejected: 1 of 1 command(s) failed validation", ""},
      {"an edit with labels and decisions",
       "version = 1\n[[command]]\nop = \"edit\"\nid = \"ISS-02\"\nlabels = \"\"\ndecisions = \"DEC-03, DEC-01\"\n"
       "links = \"ISS-02,web:ISS-7\"\n[[command]]\nop = \"edit\"\nid = \"ISS-01\"\nfiles = \"a.cpp, b.cpp\"\n",
       false,
       "[OK]   edit     ISS-02 decisions=DEC-03,DEC-01\n[OK]   edit     ISS-01\n"
       "Batch applied: 2 command(s) committed.\n",
       "", "",
       "ISS-01 Active 'Active one' l=- f=a.cpp,b.cpp k=- d=- dec=DEC-02,DEC-09 o=- doc=issues-active.md\n"
       "ISS-02 Backlog 'Second' l=- f=- k=ISS-02,web:ISS-7 d=- dec=DEC-03,DEC-01 o=- doc=issues-active.md\n" +
           kRest + "plan=-\n"},
      {"edit reference failures",
       "version = 1\n[[command]]\nop = \"edit\"\nid = \"ISS-02\"\ndecisions = \"DEC-02\"\n"
       "[[command]]\nop = \"edit\"\nid = \"ISS-02\"\nlinks = \"@ghost\"\n"
       "[[command]]\nop = \"edit\"\nid = \"ISS-02\"\ndepends_on = \"other:ISS-1\"\n"
       "[[command]]\nop = \"edit\"\nid = \" ISS-02\"\ntitle = \"x\"\n",
       false, "",
       "[FAIL] command[0]: command[0] op=edit 'ISS-02': Invalid decision ref 'DEC-02': superseded decisions cannot "
       "be referenced\n"
       "[FAIL] command[1]: command[1] links: unknown symbolic ref '@ghost'\n"
       "[FAIL] command[2]: command[2] op=edit 'ISS-02': Invalid depends_on ref 'other:ISS-1': linked project "
       "'other' is not registered\n"
       "[FAIL] command[3]: command[3] op=edit: issue ' ISS-02' not found\n",
       "Batch rejected: 4 of 4 command(s) failed validation", ""},
      {"an edit the service refuses in apply",
       "version = 1\n[[command]]\nop = \"edit\"\nid = \"ISS-02\"\nfile = \"../out.md\"\n", false,
       "[FAIL] edit     ISS-02: Illegal document target '../out.md': parent-directory segments are not allowed\n", "",
       "1 command(s) failed during apply", ""},
      {"plan_add then plan_remove of one ref",
       "version = 1\n[[command]]\nop = \"plan_add\"\nid = \" ISS-02 \"\n"
       "[[command]]\nop = \"plan_remove\"\nrefs = \"local/ISS-02\"\n",
       false, "[OK]   plan_add  1 entries\n[OK]   plan_remove 1 entries\nBatch applied: 2 command(s) committed.\n", "",
       "", kBase + "plan=-\n"},
      {"a done ref refused", "version = 1\n[[command]]\nop = \"plan_set\"\nrefs = \"ISS-04, ISS-03\"\n", false, "",
       "[FAIL] command[0]: command[0] op=plan_set: cannot add local/ISS-03 to plan: done issues do not belong in the "
       "live sequence\n",
       "Batch rejected: 1 of 1 command(s) failed validation", ""},
      {"a declined ref accepted, refs de-duplicated",
       "version = 1\n[[command]]\nop = \"plan_set\"\nrefs = \"ISS-04, local/ISS-04,,\"\n"
       "[[command]]\nop = \"plan_clear\"\n[[command]]\nop = \"plan_add\"\nrefs = \"ISS-04,ISS-01\"\n",
       true,
       "Dry run: 3 command(s) validated, no changes written.\n[DRY]  command[0] op=plan_set refs=local/ISS-04\n"
       "[DRY]  command[1] op=plan_clear\n[DRY]  command[2] op=plan_add refs=local/ISS-04,local/ISS-01\n",
       "", "", ""},
      {"plan refs refused",
       "version = 1\n[[command]]\nop = \"plan_add\"\nrefs = \"web/ISS-1\"\n"
       "[[command]]\nop = \"plan_add\"\nrefs = \"a.b/ISS-1\"\n[[command]]\nop = \"plan_add\"\nrefs = \"local/\"\n"
       "[[command]]\nop = \"plan_add\"\nrefs = \" , \"\nid = \"ISS-01\"\n"
       "[[command]]\nop = \"plan_add\"\nrefs = \"local/x1\"\n[[command]]\nop = \"plan_add\"\nrefs = \"ISS-77\"\n",
       false, "",
       "[FAIL] command[0]: command[0] op=plan_add: cannot add web/ISS-1 to plan: plan ownership is local\n"
       "[FAIL] command[1]: command[1] op=plan_add: invalid plan ref 'a.b/ISS-1': project key is malformed\n"
       "[FAIL] command[2]: command[2] op=plan_add: invalid plan ref 'local/'\n"
       "[FAIL] command[3]: command[3] op=plan_add: 'refs' must not be empty\n"
       "[FAIL] command[4]: command[4] op=plan_add: invalid plan ref 'local/x1': issue id is malformed\n"
       "[FAIL] command[5]: command[5] op=plan_add: cannot add local/ISS-77 to plan: local issue not found\n",
       "Batch rejected: 6 of 6 command(s) failed validation", ""},
      {"stripped labels",
       "version = 1\n" + new_cmd("Labelled", "labels = \"fix, bogus,, ux, Fix\"\ncategory = \"bug fix\"\n"), false,
       "[OK]   new      \u2192 BUGF-01 title=\"Labelled\" status=BACKLOG document=issues-active.md labels=fix,ux "
       "files=- links=- depends_on=- decisions=- owner=-\nBatch applied: 1 command(s) committed.\n",
       "Note: command[0] op=new 'Labelled': unknown label(s) stripped: bogus, Fix\n", "",
       "BUGF-01 Backlog 'Labelled' l=fix,ux f=- k=- d=- dec=- o=- doc=issues-active.md\n" + kBase + "plan=-\n"},
      {"six labels", "version = 1\n" + new_cmd("Many", "labels = \"a,b,c,d,e,f\"\n"), false, "",
       "[FAIL] command[0]: command[0] op=new 'Many': too many labels: 6 given, max is 5\n",
       "Batch rejected: 1 of 1 command(s) failed validation", ""},
      {"owners, lists and an active new issue",
       "version = 1\n" +
           new_cmd(" Owned ", "owner = \" alice \"\nstatus = \"Active\"\nfile = \"notes\"\ndepends_on = \"NONE\"\n"
                              "decisions = \"DEC-01\"\nlinks = \"@self, ISS-02\"\nkey = \"self\"\nfiles = \"x.cpp\"\n"),
       false,
       "[OK]   new      \u2192 ISS-05 title=\"Owned\" status=ACTIVE document=notes.md labels=- files=x.cpp "
       "links=ISS-05,ISS-02 depends_on=- decisions=DEC-01 owner=alice key=self\n"
       "Batch applied: 1 command(s) committed.\n",
       "", "",
       "ISS-01 Backlog 'Active one' l=- f=- k=- d=- dec=DEC-02,DEC-09 o=- doc=issues-active.md\n" + kIss02 + kRest +
           "ISS-05 Active 'Owned' l=- f=x.cpp k=ISS-05,ISS-02 d=- dec=DEC-01 o=alice doc=notes.md\nplan=-\n"},
      {"owner refused and blank owner",
       "version = 1\n" + new_cmd("Owned", "owner = \"Alice\"\n") + new_cmd("Nobody", "owner = \"  \"\n"), true, "",
       "[FAIL] command[0]: command[0] op=new 'Owned': Person 'Alice' not found \u2014 register with `olvet people "
       "add` first\n",
       "Batch rejected: 1 of 2 command(s) failed validation", ""},
      {"new reference and key failures",
       "version = 1\n" + new_cmd("K1", "key = \"@k\"\n") + new_cmd("K2", "key = \"two words\"\n") +
           new_cmd("K3", "depends_on = \"none, ISS-01\"\n") + new_cmd("K4", "status = \"declined\"\n") +
           "[[command]]\nop = \"new\"\ntitle = \"No text\"\n",
       false, "",
       "[FAIL] command[0]: command[0] op=new 'K1': batch key must be declared without the @ prefix\n"
       "[FAIL] command[1]: command[1] op=new 'K2': invalid batch key 'two words'; use letters, digits, hyphens, or "
       "underscores\n"
       "[FAIL] command[3]: command[3] op=new: Invalid status 'declined': expected active, backlog, or done\n"
       "[FAIL] command[4]: command[4] op=new 'No text': 'description' is required for batch new commands\n",
       "Batch rejected: 4 of 5 command(s) failed validation", ""},
      {"a new ref refused in finalisation", "version = 1\n" + new_cmd("K3", "depends_on = \"none, ISS-01\"\n"), false,
       "", "[FAIL] command[0]: command[0] op=new 'K3': Invalid depends_on ref 'none'\n",
       "Batch rejected: 1 of 1 command(s) failed validation", ""},
      {"a Scope Contract missing two fields",
       "version = 1\n[[command]]\nop = \"new\"\ntitle = \"Short\"\n"
       "description = \"Concrete change: x\\nMain surface: y\"\n",
       false, "",
       "[FAIL] command[0]: command[0] op=new 'Short': incomplete Scope Contract. Missing fields:\n"
       "  - Proof of done\n  - Out of scope\n",
       "Batch rejected: 1 of 1 command(s) failed validation", ""},
  };
  // The body builds its own Store for each case, so the changes one batch saves cannot reach the
  // next.
  for (const Case& c : cases) {
    // The assertions below are shared by the whole table, so the case name is what tells one
    // failure from another.
    SCOPED_TRACE(c.name);
    Store s;
    Workspace ws = s.load();
    // Taken after load, so anything loading itself might write is not blamed on the batch, and
    // before batch.toml is written. The comparison below therefore holds only as long as bytes()
    // does not cover that file.
    const auto before = s.bytes();
    s.write("batch.toml", c.toml);
    const Printed p = printed([&] { return batch::cli_batch(ws, s.root / "batch.toml", c.dry_run); });
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, c.err);
    // A trailing "*" is cut off and the rest compared as a prefix. "Invalid batch TOML: *" thus
    // checks "Invalid batch TOML: " and leaves the parser's own wording open; a failure prints the
    // full message.
    if (c.error.ends_with('*')) {
      EXPECT_TRUE(p.error.starts_with(c.error.substr(0, c.error.size() - 1))) << p.error;
    } else {
      EXPECT_EQ(p.error, c.error);
    }
    // Where nothing may be saved, comparing bytes is stricter than comparing summaries: it would
    // also catch a rewrite that leaves the same issues and plan behind.
    if (c.store.empty()) {
      EXPECT_EQ(s.bytes(), before);
    } else {
      EXPECT_EQ(summary(s.root), c.store);
    }
  }
}

// The workspace points at a directory that is never created. An empty batch must still succeed
// there, and a file that cannot be read or parsed must be reported as such, which shows that both
// outcomes are reached without a usable store.
TEST(BatchRunLongTest, EmptyBatchReadsNoStoreAndReadingErrors) {
  Store s;
  s.write("empty.toml", "version = 1\n");
  // 0xE9 is an accented e in Latin-1, but in UTF-8 it opens a three-byte sequence, and the newline
  // after it is not a continuation byte. The byte sits in a TOML comment, so the encoding check
  // has to cover the whole file and not just the values.
  s.write("latin1.toml", "version = 1\n# caf\xe9\n");
  // The date-time is well-formed TOML but not a string, so a wrong type is expected to share the
  // "Invalid batch TOML: " prefix with syntax errors.
  s.write("bad.toml", "version = 1\n[[command]]\nop = \"new\"\ntitle = 1979-05-27T07:32:00Z\n");
  Workspace nowhere;
  nowhere.root = s.root / "no-such-project";
  // Dry and real runs must give the same notice and no error message when there is nothing to do.
  for (bool dry : {false, true}) {
    const Printed p = printed([&] { return batch::cli_batch(nowhere, s.root / "empty.toml", dry); });
    EXPECT_EQ(p.out, "Batch is empty \u2014 nothing to do.\n");
    EXPECT_EQ(p.error, "");
  }
  // The first two entries spell out the message with its full path; the last stops at the prefix
  // because the parser supplies the rest.
  const std::pair<const char*, std::string> failures[] = {
      {"missing.toml", "Failed to read " + (s.root / "missing.toml").string() + ": No such file or directory"},
      {"latin1.toml",
       "Failed to read " + (s.root / "latin1.toml").string() + ": stream did not contain valid UTF-8"},
      {"bad.toml", "Invalid batch TOML: "},
  };
  for (const auto& [file, message] : failures) {
    // The lambda captures this plain copy and not the structured binding `file`, which some
    // compilers refuse to capture. As a std::string it also joins the path like the other names
    // here.
    const std::string name = file;
    const Printed p = printed([&] { return batch::cli_batch(nowhere, s.root / name, false); });
    EXPECT_TRUE(p.error.starts_with(message)) << p.error;
    // A reading error comes back solely as the returned message; nothing may be printed to either
    // stream.
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
  }
}

// Saving an edit on its own must not touch the stored plan, even though the workspace in memory
// holds an entry from the older file. Once a plan command is in the batch, the whole plan is
// saved: ISS-08 from the older file first, then the added ISS-01.
TEST(BatchRunLongTest, EditsAloneSaveWithoutPlansAPlanCommandWithThem) {
  namespace container = olvet::model::project_store::container;
  const std::string edit = "[[command]]\nop = \"edit\"\nid = \"ISS-01\"\ntitle = \"Renamed\"\n";
  // Each pair holds the batch and the issue ids expected in the stored plan, in order.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"version = 1\n" + edit, {}},
      {"version = 1\n" + edit + "[[command]]\nop = \"plan_add\"\nrefs = \"ISS-01\"\n", {"ISS-08", "ISS-01"}},
  };
  for (const auto& [toml, stored] : cases) {
    Store s;
    // The older plan file stands in while the stored plan is empty: only a save that
    // carries plans writes it into the store.
    s.write(".olvet/Plan.toml", "[[entries]]\nproject_key = \"local\"\nissue_id = \"ISS-08\"\n");
    // Loading has to follow the write of Plan.toml, otherwise the workspace would not hold ISS-08
    // and the second case would store ISS-01 alone.
    Workspace ws = s.load();
    s.write("batch.toml", toml);
    const Printed p = printed([&] { return batch::cli_batch(ws, s.root / "batch.toml", false); });
    EXPECT_EQ(p.error, "") << toml;
    // The container is read directly. Going through s.load() would bring in the older plan file
    // again while the stored plan is empty, so ISS-08 would show up in the first case too and hide
    // the difference under test.
    auto store = container::load(s.root);
    ASSERT_TRUE(store.ok()) << store.message();
    std::vector<std::string> ids;
    for (const auto& e : store->plan.entries) ids.push_back(e.issue_id);
    EXPECT_EQ(ids, stored) << toml;
    // The title has to be saved in both cases, so the empty plan of the first one cannot come from
    // a save that never happened.
    EXPECT_EQ(s.load().issues[0].title, "Renamed");
  }
}

// The child half of the two-process test: runs the batch named by the environment
// ("-": standard input, the null device here) and prints the outcome.
TEST(BatchRunChild, RunsTheBatchOfTheEnvironment) {
  // In an ordinary run of the test binary the parameters are not set, so the test skips itself
  // before reading them.
  if (!base_test::started_as_child()) GTEST_SKIP() << "only as the child of DryRunAndRealRunGiveTheSameIdsAcrossProcesses";
  const std::string root = base_test::child_parameter("OLVET_BATCH_CHILD_ROOT");
  auto ws = Workspace::load(root);
  ASSERT_TRUE(ws.ok()) << ws.message();
  const bool dry = base_test::child_parameter("OLVET_BATCH_CHILD_DRY") == "1";
  const std::string path = base_test::child_parameter("OLVET_BATCH_CHILD_PATH");
  // "-" is passed on as it is, because joined to the root it would name a file called "-" inside
  // the project. The output is not captured here: it goes to the real stdout, where the parent
  // process collects it.
  const auto status = batch::cli_batch(*ws, path == "-" ? fs::path("-") : fs::path(root) / path, dry);
  // The outcome travels as text, since the process exits with 0 whether or not the batch
  // succeeded. The parent looks for this line.
  std::printf("RESULT: %s\n", status.ok() ? "ok" : status.message().c_str());
  // _Exit does not flush stdio buffers, and stdout is usually fully buffered when it is not a
  // terminal, so without this call the RESULT line could be lost.
  std::fflush(stdout);
  // The save started the store owner's detached embedding worker, which may still be
  // loading the store while static destructors run at exit: leave without them.
  std::_Exit(0);
}

// Three child processes share one store, and their order matters. Run 0 is dry and must leave the
// ids free, so that run 1, the real one, gives out the same ISS-05 and FIX-01. A dry run after the
// real one would find both taken. Run 2 reads standard input.
TEST(BatchRunLongTest, DryRunAndRealRunGiveTheSameIdsAcrossProcesses) {
  Store s;
  // "@a" must become ISS-05, the id of the first command. The category "fix" gives the second
  // issue its own prefix with its own count, so it becomes FIX-01 and not ISS-06.
  s.write("batch.toml", "version = 1\n" + new_cmd("First", "key = \"a\"\n") +
                            new_cmd("Second", "depends_on = \"@a\"\ncategory = \"fix\"\n"));
  std::string outs[3];
  for (int run = 0; run < 3; ++run) {
    // The child is picked by its suite and test name as a string, so renaming BatchRunChild or its
    // test means changing this line as well.
    auto child = base_test::child_test("BatchRunChild.RunsTheBatchOfTheEnvironment");
    child.set_env("OLVET_BATCH_CHILD_ROOT", s.root.string())
        .set_env("OLVET_BATCH_CHILD_DRY", run == 0 ? "1" : "0")
        .set_env("OLVET_BATCH_CHILD_PATH", run == 2 ? "-" : "batch.toml");
    const auto outcome = base::process::run(child);
    // The outcome is a variant, and get_if yields null for any alternative other than Finished.
    // The assertion below ends the test before `done` is dereferenced.
    const auto* done = std::get_if<base::process::Finished>(&outcome);
    ASSERT_NE(done, nullptr);
    // This checks that the child reached its _Exit(0), not that the batch went through. Run 2
    // passes here although its batch is refused; a failed ASSERT in the child returns early and
    // ends in a failing exit code.
    ASSERT_TRUE(done->success()) << done->out << done->err;
    outs[run] = done->out;
  }
  EXPECT_NE(outs[0].find("RESULT: ok\n"), std::string::npos) << outs[0];
  EXPECT_NE(outs[1].find("RESULT: ok\n"), std::string::npos) << outs[1];
  // The null device gives an empty document, which is valid TOML but lacks the version. That is an
  // error and not the "Batch is empty" notice, which needs a version first.
  EXPECT_NE(outs[2].find("RESULT: Invalid batch TOML: missing field `version`"), std::string::npos) << outs[2];
  EXPECT_NE(outs[0].find("[DRY]  command[0] op=new \u2192 ISS-05 title=\"First\""), std::string::npos) << outs[0];
  EXPECT_NE(outs[0].find("[DRY]  command[1] op=new \u2192 FIX-01 title=\"Second\""), std::string::npos) << outs[0];
  EXPECT_NE(outs[0].find("depends_on=ISS-05"), std::string::npos) << outs[0];
  EXPECT_NE(outs[1].find("[OK]   new      \u2192 ISS-05 title=\"First\""), std::string::npos) << outs[1];
  EXPECT_NE(outs[1].find("[OK]   new      \u2192 FIX-01 title=\"Second\""), std::string::npos) << outs[1];
  // The store is read after all three runs, so it must show what run 1 saved, with the symbolic
  // ref stored as the real id.
  EXPECT_NE(summary(s.root).find("FIX-01 Backlog 'Second' l=- f=- k=- d=ISS-05"), std::string::npos);
}

}  // namespace

namespace {

// Calls the steps of op_new directly, in the order a batch uses them: prevalidate reserves the id
// and key in the context, finalize resolves refs and builds the result, apply changes the real
// workspace. Comparing `ws` with `ctx.workspace` in between shows which step touches which.
TEST(BatchNew, PrevalidationChangesOnlyTheContextAndApplyKeepsOneActive) {
  Workspace ws;
  // The process id keeps test processes running at the same time apart. The test itself does not
  // create the directory.
  ws.root = fs::temp_directory_path() / ("olvet-batch-new-" + std::to_string(::getpid()));
  ws.issues = {issue("ISS-01", Status::Active, "One"), issue("ISS-02", Status::Backlog, "Two")};
  ws.people = {olvet::model::model_types::Person{"alice", "Alice", {}, {}, {}}};
  // The context takes a copy of the workspace, so the checks below can tell the two apart. The
  // label registry and the key map start out empty.
  batch::BatchValidationContext ctx{ws, {}, {}};
  batch::BatchCommandEntry entry;
  entry.op = "new";
  entry.title = "Fresh";
  entry.description = batch_test::kContract;
  entry.status = "active";
  entry.key = "k";
  entry.owner = "alice";
  // The issue links to itself through its own key. That can work because prevalidate records the
  // key before finalize resolves refs.
  entry.links = "@k";

  // The highest existing number is 02, so the new id is ISS-03. The new issue is Active, which
  // demotes ISS-01 in the context, because a workspace keeps one Active issue.
  auto pre = batch::op_new::prevalidate(ctx, 0, entry);
  ASSERT_TRUE(pre.ok()) << pre.message();
  const std::string id = pre->issue.id;
  EXPECT_EQ(id, "ISS-03");
  ASSERT_EQ(ctx.workspace.issues.size(), 3U);
  EXPECT_EQ(ctx.workspace.issues[0].status, Status::Backlog) << "demoted in the copy";
  EXPECT_EQ(ctx.workspace.issues[2].id, id);
  EXPECT_EQ(ctx.keys, (batch::KeyMap{{"k", id}}));
  EXPECT_EQ(ws.issues[0].status, Status::Active) << "the real workspace is untouched";

  // A second declaration of the key leaves the context as it was.
  const auto issues_before = ctx.workspace.issues;
  // Only the title changes, so the key is still "k", which already belongs to ISS-03. The refusal
  // has to come before the issue is added or another one demoted, as the two comparisons below
  // check.
  entry.title = "Again";
  auto again = batch::op_new::prevalidate(ctx, 1, entry);
  EXPECT_EQ(again.message(), "command[1] op=new 'Again': duplicate batch key 'k' already maps to " + id);
  EXPECT_EQ(ctx.workspace.issues, issues_before);
  EXPECT_EQ(ctx.keys.size(), 1U);

  // For a `new` command, finalize needs the result of its prevalidate. A null pointer must give an
  // error message and not be dereferenced.
  EXPECT_EQ(batch::op_new::finalize(ctx, 2, entry, nullptr).message(),
            "command[2] op=new: internal validation state mismatch");
  // `&*pre` points into the result held by `pre`, which therefore has to outlive this call.
  auto done = batch::op_new::finalize(ctx, 0, entry, &*pre);
  ASSERT_TRUE(done.ok()) << done.message();
  const auto& created = std::get<batch::validated::New>(*done);
  EXPECT_EQ(created.issue.links, (std::vector<std::string>{id}));
  EXPECT_EQ(created.issue.owner_id, "alice");
  // Finalize has already set the owner on the issue, so this length is the baseline for the two
  // checks that follow.
  const auto history = created.issue.ownership_history.size();
  Issue twice = created.issue;
  // Apply is handed both the finished issue and its metadata, so setting the owner again must not
  // add a second entry to the ownership history.
  batch::op_new::apply_issue_metadata(twice, created.metadata);
  EXPECT_EQ(twice.ownership_history.size(), history) << "the same owner again changes nothing";

  // The first step given `ws` itself. It has to demote ISS-01 again here, because the earlier
  // demotion took place in the context's copy.
  const auto result = batch::op_new::apply(ws, created.issue, created.metadata, created.key);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.line, "[OK]   new      \u2192 ISS-03 title=\"Fresh\" status=ACTIVE document=issues-active.md "
                         "labels=- files=- links=ISS-03 depends_on=- decisions=- owner=alice key=k");
  EXPECT_EQ(ws.issues[0].status, Status::Backlog) << "one Active issue, as validation showed";
  EXPECT_EQ(ws.issues.back().ownership_history.size(), history);
  // Applying the same issue twice stands for an id that was taken in the meantime. It must come
  // back as a failed result, without replacing the existing ISS-03 or adding a fourth issue.
  const auto clash = batch::op_new::apply(ws, created.issue, created.metadata, created.key);
  EXPECT_EQ(clash, (batch::BatchResult{"[FAIL] new     : issue id ISS-03 already exists", false}));
  EXPECT_EQ(ws.issues.size(), 3U);
}

}  // namespace

namespace {

// Dry runs need no store: hostile values and a large file against a project in memory.
struct InMemory {
  // All instances in one process share this path, and the destructor removes it. Two alive at once
  // would overwrite each other's b.toml and delete it early, so the tests let one go before
  // building the next.
  fs::path dir = fs::temp_directory_path() / ("olvet-batch-mem-" + std::to_string(::getpid()));
  Workspace ws;
  InMemory() {
    fs::create_directories(dir);
    // The project directory is named but not created here; only its parent exists, to hold the
    // batch file.
    ws.root = dir / "project";
    ws.issues = {issue("ISS-01", Status::Active, "One"), issue("ISS-02", Status::Backlog, "Two")};
    ws.decisions = {decision("DEC-01", DecisionStatus::Accepted)};
  }
  ~InMemory() { fs::remove_all(dir); }
  Printed dry_run(const std::string& toml) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // cli_batch opens the file. Binary mode keeps the bytes exactly as given.
    std::ofstream(dir / "b.toml", std::ios::binary) << toml;
    return printed([&] { return batch::cli_batch(ws, dir / "b.toml", true); });
  }
};

// Odd values must be treated as plain data and refused with a precise message. "none" is not an
// empty list for decisions, although depends_on = "NONE" is one for a new issue. The id of `set`
// is not trimmed, so 'ISS-02 ' is not found, while the id of a plan command is.
TEST(BatchRunHostile, ValuesStayValues) {
  const std::pair<std::string, std::string> cases[] = {
      {"[[command]]\nop = \"edit\"\nid = \"ISS-02\"\ndecisions = \"none\"\n",
       "[FAIL] command[0]: command[0] op=edit 'ISS-02': Invalid decision ref 'none'\n"},
      {"[[command]]\nop = \"set\"\nid = \"ISS-02 \"\nstatus = \"active\"\n",
       "[FAIL] command[0]: command[0] op=set: issue 'ISS-02 ' not found\n"},
      {"[[command]]\nop = \"plan_add\"\nrefs = \"@\"\n", "[FAIL] command[0]: command[0] plan_add: invalid symbolic ref '@'\n"},
      {"[[command]]\nop = \"edit\"\nid = \"ISS-02\"\nlinks = \"@, ISS-01\"\n",
       "[FAIL] command[0]: command[0] links: invalid symbolic ref '@'\n"},
      {"[[command]]\nop = \"edit\"\nid = \"\"\n", "[FAIL] command[0]: command[0] op=edit: missing required field 'id'\n"},
      {"[[command]]\nop = \"set\"\nid = \"ISS-02\"\n",
       "[FAIL] command[0]: command[0] op=set: missing required field 'status'\n"},
      {"[[command]]\nop = \"plan_remove\"\nid = \"  \"\n",
       "[FAIL] command[0]: command[0] op=plan_remove: provide 'refs' or 'id' with at least one plan ref\n"},
      {"[[command]]\nop = \"new\"\ntitle = \"t\"\n" + kContract + "\nfile = \"/etc/x\"\n",
       "[FAIL] command[0]: command[0] op=new 't': Illegal document target '/etc/x': absolute paths are not allowed\n"},
  };
  for (const auto& [commands, err] : cases) {
    InMemory m;
    const Printed p = m.dry_run("version = 1\n" + commands);
    EXPECT_EQ(p.err, err) << commands;
    // Each case holds one faulty command, so this message is the same for the whole table.
    EXPECT_EQ(p.error, "Batch rejected: 1 of 1 command(s) failed validation") << commands;
    EXPECT_EQ(p.out, "");
  }
  // A field that is present but empty counts as an update and clears the list. " , " splits into
  // blank parts that are dropped, leaving no labels. The dry-run line shows decisions=- but does
  // not mention labels, so it reads the same as without them.
  InMemory m;
  const Printed cleared =
      m.dry_run("version = 1\n[[command]]\nop = \"edit\"\nid = \"ISS-02\"\nlabels = \" , \"\ndecisions = \"\"\n");
  EXPECT_EQ(cleared.out,
            "Dry run: 1 command(s) validated, no changes written.\n[DRY]  command[0] op=edit id=ISS-02 decisions=-\n");
}

// Three commands a round give 3000 in all, and round i starts at command 3*i. New ids begin at
// ISS-03, so round i creates ISS-(i+3). In the last round, i = 999, plan_add is command 2997,
// `new` is command 2998 with ISS-1002, and `set` is command 2999.
TEST(BatchRunHostile, ThousandsOfCommands) {
  InMemory m;
  std::string toml = "version = 1\n";
  constexpr int kEach = 1000;
  for (int i = 0; i < kEach; ++i) {
    // Refers to the key that the very next command declares, so every round needs a forward ref to
    // be resolved.
    toml += "[[command]]\nop = \"plan_add\"\nrefs = \"@k" + std::to_string(i) + "\"\n";
    toml += new_cmd("Issue " + std::to_string(i), "key = \"k" + std::to_string(i) + "\"\n");
    toml += "[[command]]\nop = \"set\"\nid = \"ISS-02\"\nstatus = \"backlog\"\n";
  }
  const Printed p = m.dry_run(toml);
  EXPECT_EQ(p.error, "");
  // A failure prints just the first 200 characters, since the full output runs to thousands of
  // lines.
  EXPECT_TRUE(p.out.starts_with("Dry run: 3000 command(s) validated, no changes written.\n")) << p.out.substr(0, 200);
  EXPECT_NE(p.out.find("[DRY]  command[2997] op=plan_add refs=local/ISS-1002\n"), std::string::npos);
  EXPECT_NE(p.out.find("[DRY]  command[2998] op=new \u2192 ISS-1002 title=\"Issue 999\""), std::string::npos);
  EXPECT_TRUE(p.out.ends_with("[DRY]  command[2999] op=set id=ISS-02 status=BACKLOG\n"));
  EXPECT_EQ(m.ws.issues.size(), 2U) << "validation works on a copy";
}

}  // namespace

namespace {

TEST(BatchLabels, TheStoresLabelsOrTheCatalogue) {
  namespace container = olvet::model::project_store::container;
  using olvet::model::project_store::types::LabelEntry;
  using olvet::model::project_store::types::LabelRegistry;
  // The last flag marks an entry as archived: "old" is in the registry but may not be used for new
  // issues.
  const std::vector<LabelEntry> own = {{"ops", "Operations", false}, {"old", "Retired", true}};
  // A store with labels of its own gets exactly those, archived ones included; an empty list falls
  // back to the built-in catalogue.
  const std::pair<std::vector<LabelEntry>, LabelRegistry> cases[] = {
      {own, LabelRegistry{own}},
      {{}, LabelRegistry::default_value()},
  };
  for (const auto& [entries, expected] : cases) {
    plan_test::Project p;
    auto store = container::load(p.root);
    ASSERT_TRUE(store.ok()) << store.message();
    store->labels.entries = entries;
    // The registry function is given nothing but the root and reads from disk, so the entries have
    // to be saved before it is called.
    ASSERT_TRUE(container::save_raw(*store, p.root).ok());
    EXPECT_EQ(olvet::model::new_issue_labels::label_registry_for_new_issue(p.root), expected);
  }
  // A root without a store must also give the catalogue and not an error.
  EXPECT_EQ(olvet::model::new_issue_labels::label_registry_for_new_issue(fs::temp_directory_path() / "olvet-no-such-store"),
            LabelRegistry::default_value());

  // An archived entry and another letter case count as unknown.
  Workspace ws;
  ws.root = fs::temp_directory_path() / ("olvet-batch-labels-" + std::to_string(::getpid()));
  // The registry is handed over directly, so this part does not depend on a store at the root.
  batch::BatchValidationContext ctx{ws, LabelRegistry{own}, {}};
  batch::BatchCommandEntry entry;
  entry.op = "new";
  entry.title = "Labels";
  entry.description = batch_test::kContract;
  // Of the three, "ops" stays. "old" is archived and "Ops" differs in case, so both are stripped
  // and named in the note, in the order given.
  entry.labels = "ops, old, Ops";
  // The note is written during prevalidate, so capturing has to begin before that call. The index
  // 4 in the message comes from the argument and not from counting commands.
  testing::internal::CaptureStderr();
  auto pre = batch::op_new::prevalidate(ctx, 4, entry);
  // Reading the text also ends the capture. It comes before the ASSERT, which could otherwise
  // leave the test with stderr still redirected.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Note: command[4] op=new 'Labels': unknown label(s) stripped: old, Ops\n");
  ASSERT_TRUE(pre.ok()) << pre.message();
  // Unknown labels cost a note and not the command: the issue is still created with the labels
  // that remain.
  EXPECT_EQ(pre->issue.labels, (std::vector<std::string>{"ops"}));
}

}  // namespace
