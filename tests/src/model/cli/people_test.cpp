// The people commands on a real store: adding people, choosing and showing the person of
// this machine; a refusal is returned, never printed here.
#include "src/model/cli/people.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "src/model/current_person.hpp"
#include "tests/src/model/cli/loaded_fixture.hpp"

namespace {

namespace cli_people = olvet::model::cli::people;
namespace current_person = olvet::model::current_person;
using olvet::model::model_types::Person;
using olvet::model::service_people::NewPerson;
using olvet::model::workspace::Workspace;
using Opt = std::optional<std::string>;

// Runs the people commands on a project on disk and compares the returned status, the printed text
// and the resulting state. Adding people changes the workspace and its store; choosing one changes
// a separate file under the project root, which whoami reads again on each call. The cases of a
// test share one project and run in order, so later ones rely on what earlier ones left behind.
Workspace load(const plan_test::Project& p) { return cli_test::loaded(p.root); }

TEST(CliPeople, AddChecksSavesAndPrintsOnlySuccess) {
  plan_test::Project project;
  Workspace ws = load(project);
  struct Case {
    NewPerson input;
    Opt error;  // none: added
    std::string out;
  };
  // Ids are trimmed and lowercased before the duplicate check, so "ANN" collides with the 'ann'
  // that " Ann " created one case earlier. The accented letter is refused, so letters here means
  // the ASCII ones.
  const Case cases[] = {
      {{" Ann ", " Ann Lee ", {}, {}, {}}, {}, "Added person 'ann'\n"},
      {{"ANN", "Another", {}, {}, {}}, "Person 'ann' already exists", ""},
      {{"bad id!", "X", {}, {}, {}}, "Person user_id may only contain letters, digits, hyphens, or underscores", ""},
      {{"caf\u00e9", "X", {}, {}, {}}, "Person user_id may only contain letters, digits, hyphens, or underscores", ""},
      {{"cid", " \t ", {}, {}, {}}, "Person name must not be empty", ""},
      {{"  ", "Nobody", {}, {}, {}}, "Person user_id must not be empty", ""},
      {{"Bob_2", "Bob", " b.png ", " Lead ", " Writes things "}, {}, "Added person 'bob_2'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.user_id);
    std::ostringstream out;
    auto s = cli_people::cli_people_add(ws, c.input, out);
    EXPECT_EQ(s.ok(), !c.error);
    if (c.error) {
      EXPECT_EQ(s.message(), *c.error);
    }
    EXPECT_EQ(out.str(), c.out);
  }
  // Just the two accepted inputs remain, with the blanks around the optional fields trimmed as
  // well. The second comparison uses a fresh load to show that they were saved.
  const std::vector<Person> want = {{"ann", "Ann Lee", {}, {}, {}}, {"bob_2", "Bob", "b.png", "Lead", "Writes things"}};
  EXPECT_EQ(ws.people, want);
  EXPECT_EQ(load(project).people, want);
}

TEST(CliPeople, UseAndWhoami) {
  plan_test::Project project;
  {
    Workspace ws = load(project);
    // Set directly on the workspace, which allows the blank name of 'cid' that the add command
    // refuses.
    ws.people = {{"ann", "Ann Lee", {}, {}, {}}, {"bob", "bob", {}, {}, {}}, {"cid", "  ", {}, {}, {}}};
    ASSERT_TRUE(ws.save().ok());
  }
  // One const workspace serves all cases: the choice is not part of it, so it need not be loaded
  // again after a change.
  const Workspace ws = load(project);
  const auto file = project.root / current_person::kCurrentPersonFile;

  // Nobody has been chosen yet, so there is no id to show and the hint is printed.
  std::ostringstream none;
  cli_people::cli_people_whoami(ws, none);
  EXPECT_EQ(none.str(), "No current person set. Use `olvet people use <user_id>`.\n");

  struct Case {
    std::string id;
    Opt error;  // none: chosen
    std::string out;
    std::string whoami;  // afterwards
  };
  // The refusals of 'dora' and of the empty id come after Ann was chosen and must leave her in
  // place. For 'bob' the name equals the id and for 'cid' it is blank; in both cases the id is
  // printed once, without parentheses.
  const Case cases[] = {
      {" ANN ", {}, "Current person set to 'ann' (machine-local)\n", "Current person: Ann Lee (ann)\n"},
      {"dora", "Person 'dora' not found \u2014 register with `olvet people add` first", "",
       "Current person: Ann Lee (ann)\n"},
      {"", "Person user_id must not be empty", "", "Current person: Ann Lee (ann)\n"},
      {"bob", {}, "Current person set to 'bob' (machine-local)\n", "Current person: bob\n"},
      {"Cid", {}, "Current person set to 'cid' (machine-local)\n", "Current person: cid\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::ostringstream out;
    auto s = cli_people::cli_people_use(ws, c.id, out);
    EXPECT_EQ(s.ok(), !c.error);
    if (c.error) {
      EXPECT_EQ(s.message(), *c.error);
    }
    EXPECT_EQ(out.str(), c.out);
    std::ostringstream who;
    cli_people::cli_people_whoami(ws, who);
    EXPECT_EQ(who.str(), c.whoami);
  }

  // A stored id nobody has any more, and a file that cannot be read.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(file, "user_id = \"gone\"\n").ok());
  // The id is still shown, marked as unregistered, since no person in the workspace matches it.
  std::ostringstream gone;
  cli_people::cli_people_whoami(ws, gone);
  EXPECT_EQ(gone.str(), "Current person: gone (unregistered)\n");
  // The unclosed bracket makes the file unparsable; whoami then prints the same hint as when
  // nobody was chosen.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(file, "user_id = [\n").ok());
  std::ostringstream broken;
  cli_people::cli_people_whoami(ws, broken);
  EXPECT_EQ(broken.str(), "No current person set. Use `olvet people use <user_id>`.\n");
}

}  // namespace
