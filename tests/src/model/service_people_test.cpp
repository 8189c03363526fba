// The people of a project: new members, listing, owner labels and assignment, the acting
// person of this machine (with the real `git config user.name`), and the field merge rules.
#include "src/model/service_people.hpp"

#include <gtest/gtest.h>

#include "src/model/current_person.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/service/service_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace people = olvet::model::service_people;
namespace current_person = olvet::model::current_person;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Person;
using olvet::model::ownership::OwnershipTransitionKind;
using Opt = std::optional<std::string>;
using Fixture = service_test::WorkspaceFixture;
using service_test::person;

// The title is built from i.id because the id parameter has already been moved from by then.
// Leaving out the owner gives an unowned issue.
Issue issue(std::string id, Opt owner = {}) {
  Issue i;
  i.id = std::move(id);
  i.title = "Title of " + i.id;
  i.owner_id = std::move(owner);
  return i;
}

// Runs the body with the working directory set, and `git` seeing only that repository's config.
struct InDirectory {
  // Member initialisers run before the constructor body, so this holds the old directory by the
  // time the body changes it. The working directory belongs to the whole process and would
  // otherwise stay changed for the tests that follow.
  fs::path saved = fs::current_path();
  // An empty global file and no system file keep a user.name set on the developer's machine from
  // answering in the cases that expect none.
  morvex_test::EnvGuard global{"GIT_CONFIG_GLOBAL", "/dev/null"};
  morvex_test::EnvGuard system{"GIT_CONFIG_NOSYSTEM", "1"};
  explicit InDirectory(const fs::path& dir) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(saved); }
};

TEST(ServicePeople, BuildPersonChecksAndTrims) {
  struct Case {
    people::NewPerson input;
    base::Result<Person> want;
  };
  // The id is trimmed and lower-cased before the duplicate check, so "Dana" clashes with the
  // stored "dana". Blank optional fields compare equal to ones left out. The id is checked before
  // the name: "bad!" with an empty name reports the id. Letters means ASCII letters, as "élan"
  // shows.
  const Case cases[] = {
      {{"  Alice_01 ", " Alice ", " a.png ", "  ", "\t"}, person("alice_01", "Alice", "a.png")},
      {{"bob-2", "Bob", {}, " Lead ", " Writes things "}, person("bob-2", "Bob", {}, "Lead", "Writes things")},
      {{"   ", "Name"}, base::error("Person user_id must not be empty")},
      {{"al ice", "Name"}, base::error("Person user_id may only contain letters, digits, hyphens, or underscores")},
      {{"élan", "Name"}, base::error("Person user_id may only contain letters, digits, hyphens, or underscores")},
      {{"bad!", ""}, base::error("Person user_id may only contain letters, digits, hyphens, or underscores")},
      {{"carol", "  "}, base::error("Person name must not be empty")},
      {{"Dana", "Dana"}, base::error("Person 'dana' already exists")},
  };
  Fixture f;
  f.ws.people = {person("dana", "Dana")};
  for (const auto& c : cases) {
    EXPECT_EQ(people::build_person(f.ws, c.input), c.want) << c.input.user_id;
  }
  EXPECT_EQ(f.ws.people.size(), 1u) << "building adds nobody";
}

TEST(ServicePeople, SummaryAndOwnerLabels) {
  Fixture f;
  EXPECT_EQ(people::people_summary(f.ws), "No people registered. Use `olvet people add <user_id> \"<name>\"`");
  // Three shapes of entry: every field filled, an empty image that must print no parentheses, and
  // a blank name that is printed as it stands. Role and description each get their own indented
  // line, and a missing one leaves no gap.
  f.ws.people = {person("ann", "Ann Lee", "ann.png", "Lead", "Writes the parser"), person("bo", "bo", ""),
                 person("cy", " ", {}, {}, "Tests")};
  EXPECT_EQ(people::people_summary(f.ws),
            "  ann — Ann Lee (ann.png)\n      Lead\n      Writes the parser\n"
            "  bo — bo\n"
            "  cy —  \n      Tests\n");

  // The owner is trimmed before the lookup, but case counts, so "ANN" does not find "ann". A name
  // that equals the id or is blank gives the bare id rather than "bo (bo)". A blank owner counts
  // as no owner and has no label.
  const std::pair<Opt, Opt> labels[] = {
      {{}, {}},
      {"  ", {}},
      {" ann ", "Ann Lee (ann)"},
      {"bo", "bo"},
      {"cy", "cy"},
      {"zed", "zed (unregistered)"},
      {"ANN", "ANN (unregistered)"},
  };
  for (const auto& [owner, label] : labels) EXPECT_EQ(people::owner_display_label(f.ws.people, owner), label);
}

TEST(ServicePeople, SetIssueOwner) {
  struct Case {
    Opt current;  // this machine's current person
    Opt owner;
    std::string issue_id;
    std::string error;  // empty: assigned
    Opt want_owner;
    std::string want_actor;
  };
  const std::string not_found = " not found — register with `olvet people add` first";
  // The actor is this machine's current person, else the new owner, else "unattributed". An absent
  // owner clears the assignment, while a blank one is looked up as the id '' and refused. The
  // person is checked before the issue: "zed" with ISS-77 reports the person although both are
  // missing.
  const Case cases[] = {
      {{}, " ann ", "ISS-01", "", "ann", "ann"},
      {"bo", "ann", "ISS-01", "", "ann", "bo"},
      {"bo", {}, "ISS-02", "", {}, "bo"},
      {{}, {}, "ISS-02", "", {}, "unattributed"},
      {{}, "zed", "ISS-01", "Person 'zed'" + not_found, {}, ""},
      {{}, "   ", "ISS-01", "Person ''" + not_found, {}, ""},
      {{}, "zed", "ISS-77", "Person 'zed'" + not_found, {}, ""},
      {{}, "ann", "ISS-77", "Issue 'ISS-77' not found", {}, ""},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.ws.people = {person("ann", "Ann"), person("bo", "Bo")};
    // ISS-02 starts with an owner so that the clearing cases have one to remove.
    f.ws.issues = {issue("ISS-01"), issue("ISS-02", "bo")};
    if (c.current) f.use(*c.current);
    // A full copy, so a refused call is shown to leave both issues as they were and not just the
    // one named.
    const auto before = f.ws.issues;
    const auto set = people::set_issue_owner(f.ws, c.issue_id, c.owner);
    if (!c.error.empty()) {
      EXPECT_EQ(set.message(), c.error);
      EXPECT_EQ(f.ws.issues, before);
      continue;
    }
    ASSERT_TRUE(set.ok()) << set.message();
    const Issue& changed = c.issue_id == "ISS-01" ? f.ws.issues[0] : f.ws.issues[1];
    EXPECT_EQ(changed.owner_id, c.want_owner);
    // One call adds one history entry. The assertion must stop the test here, since the next lines
    // index the first entry.
    ASSERT_EQ(changed.ownership_history.size(), 1u);
    EXPECT_EQ(changed.ownership_history[0].actor_id, c.want_actor);
    // The kind follows from the new owner alone: a first assignment of the unowned ISS-01 is
    // recorded as a Handoff too.
    EXPECT_EQ(changed.ownership_history[0].kind,
              c.want_owner ? OwnershipTransitionKind::Handoff : OwnershipTransitionKind::Stop);
  }
}

TEST(ServicePeople, LocalUserIdFromName) {
  // Each character that is not allowed becomes one hyphen and runs are not collapsed, so ". " in
  // "Dana Q. Ng" gives two. The count goes by character, not by byte: "ë" takes two bytes in UTF-8
  // but yields one hyphen. Hyphens and underscores are then stripped from both ends, and if
  // nothing is left the id is "you".
  const std::pair<const char*, const char*> cases[] = {
      {"Dana Q. Ng", "dana-q--ng"}, {"...", "you"},   {"", "you"},         {"-Ann-", "ann"},
      {"Zoë K", "zo--k"},           {"R2 D2", "r2-d2"}, {"__x__", "x"}, {"東京", "you"},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(people::local_user_id_from_name(name), id) << name;
}

TEST(ServicePeople, ResolveOwnerPersonFromRegisteredPeople) {
  struct Case {
    std::vector<Person> people;
    Opt current;
    base::Result<std::string> want;
    Opt current_after;
  };
  // A selected person wins, then a sole registered one, who is also stored as the selection. With
  // several people and no selection the call fails and stores nothing, so a later call asks again.
  const Case cases[] = {
      {{person("ann", "Ann"), person("bo", "Bo")}, "bo", std::string("bo"), "bo"},
      {{person("ann", "Ann")}, {}, std::string("ann"), "ann"},
      {{person("ann", "Ann"), person("bo", "Bo")},
       {},
       base::error("several people are registered and none is selected on this machine — choose who you are first: "
                   "`olvet people use <user_id>` (registered: ann, bo)"),
       {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.ws.people = c.people;
    if (c.current) f.use(*c.current);
    EXPECT_EQ(people::resolve_owner_person(f.ws), c.want);
    EXPECT_EQ(current_person::load_current_person(f.ws.root), c.current_after);
    EXPECT_EQ(f.ws.people, c.people) << "nobody is added while people are registered";
  }

  // A current person who is no longer registered gives way to the only registered one.
  Fixture f;
  // The person is registered while being selected and removed afterwards, which leaves the stored
  // selection naming nobody.
  f.ws.people = {person("ann", "Ann"), person("gone", "Gone")};
  f.use("gone");
  f.ws.people.pop_back();
  EXPECT_EQ(people::resolve_owner_person(f.ws), std::string("ann"));
  EXPECT_EQ(current_person::load_current_person(f.ws.root), "ann");
}

TEST(ServicePeople, ResolveOwnerPersonRegistersTheGitUserName) {
  struct Case {
    Opt git_name;  // none: no user.name configured
    Person want;
  };
  // A missing or blank git name falls back to "You". "..." has no usable characters for an id, so
  // the id becomes "you" while the name is kept as written.
  const Case cases[] = {
      {"Dana Q. Ng", person("dana-q--ng", "Dana Q. Ng")},
      {{}, person("you", "You")},
      {"  ", person("you", "You")},
      {"...", person("you", "...")},
  };
  for (const auto& c : cases) {
    git_test::GitRepo repo(std::vector<std::pair<std::string, std::string>>{});
    // Removes a name the repository may already carry, so the case without one really has none. It
    // must come before the optional set on the next line.
    git_test::git(repo.root, {"config", "--unset", "user.name"});
    if (c.git_name) git_test::git(repo.root, {"config", "user.name", *c.git_name});
    Fixture f;
    {
      // The inner scope ends before the repository object does, so the process has left that
      // directory by the time the repository goes away.
      InDirectory in(repo.root);
      EXPECT_EQ(people::default_local_identity(), (people::LocalIdentity{c.want.user_id, c.want.name}));
      EXPECT_EQ(people::resolve_owner_person(f.ws), c.want.user_id);
    }
    // Resolving has a side effect when nobody is registered: it adds the derived person to the
    // workspace and selects that person on this machine.
    EXPECT_EQ(f.ws.people, std::vector<Person>{c.want});
    EXPECT_EQ(current_person::load_current_person(f.ws.root), c.want.user_id);
  }
}

TEST(ServicePeople, MergeFieldRules) {
  struct Case {
    Opt first;
    Opt second;
    bool keep_first;
    Opt want;
    bool conflict;
  };
  // A conflict is recorded when both values are present and differ, whichever side is kept. With
  // one side absent the present value wins even against keep_first, so a merge does not lose data.
  const Case cases[] = {
      {"Ann", "Anne", true, "Ann", true},   {"Ann", "Anne", false, "Anne", true}, {"Ann", "Ann", false, "Ann", false},
      {{}, "present", true, "present", false}, {"present", {}, false, "present", false}, {{}, {}, true, {}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> conflicts;
    EXPECT_EQ(people::merge_optional_profile_field("bio", c.first, c.second, c.keep_first, conflicts), c.want);
    EXPECT_EQ(conflicts, c.conflict ? std::vector<std::string>{"bio"} : std::vector<std::string>{});
    // The required variant takes plain strings, so cases with an absent side cannot be passed to
    // it. For the rest it must agree with the optional one.
    if (c.first && c.second) {
      std::vector<std::string> required;
      EXPECT_EQ(people::merge_required_profile_field("name", *c.first, *c.second, c.keep_first, required), c.want);
      EXPECT_EQ(required, c.conflict ? std::vector<std::string>{"name"} : std::vector<std::string>{});
    }
  }
}

}  // namespace
