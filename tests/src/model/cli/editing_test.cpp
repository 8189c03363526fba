// `cli_edit` on real stores, its reference checks and the JSON form of its outcome.
#include "src/model/cli/editing.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tests/src/model/cli/batch_fixture.hpp"

namespace {

using namespace batch_test;
namespace editing = olvet::model::cli::editing;
using olvet::model::cli::EditArgs;
using List = std::vector<std::string>;

// The warnings expected when a new decision list leaves out an accepted decision that ISS-02
// already links to. Each dropped decision gets its own message.
const std::string kDrop01 =
    "edit drops decision link DEC-01, which is still accepted. --decisions replaces the whole list; restate DEC-01 "
    "in --decisions if the link should remain.";
const std::string kDrop03 =
    "edit drops decision link DEC-03, which is still accepted. --decisions replaces the whole list; restate DEC-03 "
    "in --decisions if the link should remain.";

// ISS-05 is a routine issue carrying shape facts; ISS-02 is owned by alice.
struct EditStore : Store {
  // Adds to the base store what the cases need: a routine issue, an owned issue and two text files
  // addressed by relative name.
  EditStore() {
    Issue routine = issue("ISS-05", Status::Backlog, "Routine");
    routine.labels = {"routine"};
    routine.files = {"a.cpp"};
    routine.extra_fields = {{"olvet:shape:execution", "mechanical"}, {"olvet:shape:scope", "closed"},
                            {"olvet:shape:acceptance", "decisive"}, {"olvet:shape:risk", "ordinary"}};
    // Takes the stored issue and changes only its owner, so the decision links that the warning
    // cases rely on are kept.
    Issue owned = load().issues[1];
    owned.owner_id = "alice";
    put({owned, routine});
    write("title.txt", "From a file");
    // In Latin-1 the last byte is "é", but in UTF-8 it opens a multi-byte sequence that never
    // follows, so the file must be refused.
    write("latin1.txt", "caf\xe9");
  }
};

struct Case {
  const char* name;
  const char* id;
  // An option left unset keeps the field, while one set to an empty string clears it, as the rows
  // for decisions and owner show.
  EditArgs args;
  std::string error;  // empty: success
  std::string err;
  List warnings;
  // True only for the row that changes the routine issue's description; that edit also removes its
  // "routine" label, while a new title leaves both alone.
  bool tier_invalidated;
  // "<id> <field>=<value>" to check afterwards on success, e.g. "ISS-01 title=New".
  std::vector<std::string> after;
};

// Reads one field as text for the `after` checks. A missing owner or empty label list reads "-",
// and only the first label is compared. An unknown field name gives "?", so a mistyped check fails
// instead of passing.
std::string field_of(const Issue& i, const std::string& field) {
  if (field == "title") return i.title;
  if (field == "description") return i.description;
  if (field == "status") return std::string(olvet::model::model_types::status_word(i.status));
  if (field == "owner") return i.owner_id.value_or("-");
  if (field == "labels") return i.labels.empty() ? "-" : i.labels[0];
  if (field == "doc") return i.source_file;
  if (field == "resolution") return i.resolution;
  return "?";
}

TEST(CliEditLongTest, Cases) {
  const std::string missing = "/no/such/file.txt";
  // Several rows pin down which rule wins. Giving both title options is an error even though the
  // file does not exist, so the conflict is found before any reading. Making ISS-02 active moves
  // ISS-01 back to the backlog. List options are split at commas and trimmed, so "ISS-02,
  // web:ISS-9" holds two references. Designated initialisers must follow the declaration order in
  // `EditArgs`.
  const Case cases[] = {
      {"no option", "ISS-01", {}, "edit requires explicit field options; markdown editor mode has been removed", "",
       {}, false, {}},
      {"title twice, before the file is read", "ISS-01", {.title = "x", .title_file = missing},
       "Use either --title or --title-file, not both (got /no/such/file.txt)", "", {}, false, {}},
      {"a missing file", "ISS-01", {.description_file = missing},
       "Failed to read description from /no/such/file.txt: No such file or directory", "", {}, false, {}},
      {"a file that is not UTF-8", "ISS-01", {.resolution_file = "latin1.txt"},
       "Failed to read resolution from latin1.txt: stream did not contain valid UTF-8", "", {}, false, {}},
      {"title from a file", "ISS-01", {.title_file = "title.txt"}, "", "", {}, false, {"ISS-01 title=From a file"}},
      {"a literal backslash-n is kept and warned about", "ISS-01", {.description = "one\\ntwo"}, "",
       "Warning: --description contains literal '\\n' (backslash-n). If you intended newlines, use "
       "--description-file to pass text from a file instead.\n",
       {}, false, {"ISS-01 description=one\\ntwo"}},
      {"done in capitals", "ISS-01", {.status = " DONE "},
       "Use `olvet land ISS-01` to mark an issue done once it is accepted into the main branch", "", {}, false, {}},
      {"an unknown status word", "ISS-01", {.status = "later"},
       "Invalid status 'later': expected active, backlog, or done", "", {}, false, {}},
      {"a link to itself and a registered project", "ISS-02", {.status = "active", .links = "ISS-02, web:ISS-9"}, "",
       "", {}, false, {"ISS-02 status=Active", "ISS-01 status=Backlog"}},
      {"a link to no issue", "ISS-02", {.links = "ISS-42"}, "Invalid links ref 'ISS-42': local issue not found", "", {},
       false, {}},
      {"a malformed link", "ISS-02", {.links = "ISS-01,not an id"}, "Invalid links ref 'not an id'", "", {}, false,
       {}},
      {"an unregistered project", "ISS-02", {.depends_on = "other:ISS-1"},
       "Invalid depends_on ref 'other:ISS-1': linked project 'other' is not registered", "", {}, false, {}},
      {"a malformed cross-project ref", "ISS-02", {.depends_on = "web:x"},
       "Invalid cross-project ref 'web:x': issue id 'x' is malformed", "", {}, false, {}},
      {"a superseded decision", "ISS-02", {.decisions = "DEC-02"},
       "Invalid decision ref 'DEC-02': superseded decisions cannot be referenced", "", {}, false, {}},
      {"a decision category in lower case", "ISS-02", {.decisions = "dec-01"}, "Invalid decision ref 'dec-01'", "",
       {}, false, {}},
      {"another category", "ISS-02", {.decisions = "ISS-01"}, "Invalid decision ref 'ISS-01'", "", {}, false, {}},
      {"a decision that does not exist", "ISS-02", {.decisions = "DEC-77"},
       "Invalid decision ref 'DEC-77': decision not found", "", {}, false, {}},
      {"keeping the second decision warns about the first", "ISS-02", {.decisions = "DEC-03"}, "", "", {kDrop01},
       false, {}},
      {"clearing the decisions warns about both", "ISS-02", {.decisions = ""}, "", "", {kDrop01, kDrop03}, false, {}},
      {"superseded and missing decisions dropped silently", "ISS-01", {.decisions = "DEC-01"}, "", "", {}, false, {}},
      {"a routine issue's description", "ISS-05", {.description = "Changed"}, "", "", {}, true,
       {"ISS-05 labels=-"}},
      {"a routine issue's title", "ISS-05", {.title = "Renamed"}, "", "", {}, false, {"ISS-05 labels=routine"}},
      {"labels and a document", "ISS-03", {.labels = "fix", .file = "archive\\old"}, "", "", {}, false,
       {"ISS-03 labels=fix", "ISS-03 doc=archive/old.md"}},
      {"an id that no issue has", "ISS-42", {.title = "x", .links = "ISS-01"}, "Issue ISS-42 not found", "", {}, false,
       {}},
      {"a malformed id", "nope", {.title = "x"}, "Malformed issue id 'nope'", "", {}, false, {}},
      {"a title the service refuses", "ISS-01", {.title = "  "}, "Issue title cannot be empty", "", {}, false, {}},
      {"an empty owner clears it", "ISS-02", {.owner = ""}, "", "", {}, false, {"ISS-02 owner=-"}},
      {"an owner on no issue", "ISS-42", {.owner = ""}, "Issue ISS-42 not found", "", {}, false, {}},
      {"an unregistered owner", "ISS-01", {.owner = "bob"},
       "Person 'bob' not found \u2014 register with `olvet people add` first", "", {}, false, {}},
      {"a registered owner", "ISS-01", {.owner = " alice "}, "", "", {}, false, {"ISS-01 owner=alice"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, so no edit carries over into the next row.
    EditStore s;
    const fs::path cwd = fs::current_path();
    // The working directory belongs to the whole process. It is put back straight after the edit
    // and before any assertion, since a failing ASSERT would leave the test with the folder still
    // changed.
    fs::current_path(s.root);  // the relative file options
    Workspace ws = s.load();
    // Taken after loading, so that only writes made by the edit itself can show up as a
    // difference.
    const auto before = s.bytes();
    // A placeholder error; it stays in place if the callback never runs, and the ASSERT on
    // `outcome` then fails.
    base::Result<editing::EditOutcome> outcome = base::error("not run");
    const Printed p = printed([&] {
      outcome = editing::cli_edit(ws, c.id, c.args);
      // Drops the value and passes on only the status, which is what ends up in `p.error`; the
      // full outcome stays in the outer variable.
      return outcome.ok() ? base::ok() : base::Status(outcome.error());
    });
    fs::current_path(cwd);
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(p.err, c.err);
    EXPECT_EQ(p.out, "");
    if (!c.error.empty()) {
      // A refused edit must leave the store byte for byte as it was. There is no outcome to
      // inspect, so the remaining checks are skipped.
      EXPECT_EQ(s.bytes(), before);
      continue;
    }
    ASSERT_TRUE(outcome.ok());
    // Compares the id, the warnings in their order and the tier flag in one step.
    EXPECT_EQ(*outcome, (editing::EditOutcome{c.id, c.warnings, c.tier_invalidated}));
    // Reloads from disk instead of looking at `ws`, which proves that the change was saved.
    const Workspace after = s.load();
    for (const std::string& check : c.after) {
      // Splits at the first space and then at the first '=', so values may contain spaces: "ISS-01
      // title=From a file" gives the id "ISS-01", the field "title" and the rest "title=From a
      // file".
      const std::string id = check.substr(0, check.find(' '));
      const std::string rest = check.substr(check.find(' ') + 1);
      const std::string field = rest.substr(0, rest.find('='));
      const auto found = std::find_if(after.issues.begin(), after.issues.end(), [&](const Issue& i) { return i.id == id; });
      // Must stop the test here, because the next line dereferences the iterator.
      ASSERT_NE(found, after.issues.end()) << check;
      EXPECT_EQ(field + "=" + field_of(*found, field), rest);
    }
  }
}

// An empty warning list is left out of the JSON altogether, while the tier flag is written even
// when false.
TEST(CliEdit, OutcomeJson) {
  const std::pair<editing::EditOutcome, const char*> cases[] = {
      {{"ISS-01", {}, false}, R"({"id":"ISS-01","tier_invalidated":false})"},
      {{"ISS-05", {"one", "two"}, true}, R"({"id":"ISS-05","warnings":["one","two"],"tier_invalidated":true})"},
  };
  for (const auto& [outcome, json] : cases) {
    // The ordered variant keeps insertion order. The default json type sorts its keys, which would
    // hide the order in which `to_json` writes them.
    nlohmann::ordered_json out;
    editing::to_json(out, outcome);
    EXPECT_EQ(out.dump(), json);
  }
}

TEST(ReferenceChecks, EveryRegisteredProjectCountsAndEmptyListsPass) {
  Store s;
  Workspace ws = s.load();
  // A second project with a local path that does not exist: still registered.
  olvet::model::linked_projects::LinkedProjectRegistry registry = olvet::model::linked_projects::LinkedProjectRegistry::load(s.root);
  // "api" gets neither a repository nor a local path. It is saved after `ws` was loaded and must
  // still count, so the check cannot rely on what the workspace held at load time.
  ASSERT_TRUE(registry.add_project({"api", "API", {}, {}, {}}).ok());
  ASSERT_TRUE(registry.save(s.root).ok());
  // "ISS-99" passes because it is the id of the issue being checked, given as the second argument
  // below. Project keys are case-sensitive, and references are not trimmed at this level: "
  // ISS-01" is not found.
  const std::pair<List, std::string> cases[] = {
      {{}, ""},
      {{"api:ISS-1", "web:7", "ISS-01", "ISS-99"}, ""},
      {{"ISS-01", "ISS-03", "ISS-04"}, ""},
      {{":ISS-1"}, "Invalid links ref ':ISS-1'"},
      {{"Web:ISS-1"}, "Invalid links ref 'Web:ISS-1': linked project 'Web' is not registered"},
      {{" ISS-01"}, "Invalid links ref ' ISS-01': local issue not found"},
  };
  for (const auto& [refs, error] : cases) {
    const auto status = editing::validate_reference_values(ws, "ISS-99", refs, "links");
    // The first reference labels a failure; the empty list has none, so it gets "-" instead of an
    // out-of-range access.
    EXPECT_EQ(status.ok() ? std::string() : status.message(), error) << (refs.empty() ? "-" : refs[0]);
  }
  EXPECT_TRUE(editing::validate_decision_refs(ws, {}).ok());
  EXPECT_EQ(editing::validate_decision_refs(ws, {" DEC-01"}).message(),
            "Invalid decision ref ' DEC-01': decision not found");
  // An issue that does not exist has no links to lose, so the result is empty instead of an error.
  EXPECT_TRUE(editing::dropped_accepted_decision_links(ws, "ISS-42", {}).empty());
  // ISS-02 keeps both accepted decisions here, merely listed in another order, so nothing counts
  // as dropped.
  EXPECT_EQ(editing::dropped_accepted_decision_links(ws, "ISS-02", {"DEC-03", "DEC-01"}), List{});
}

}  // namespace
