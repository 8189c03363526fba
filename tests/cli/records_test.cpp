// The record commands of a project through the built program, on a repository with a bare
// origin: decisions, versions and milestones, the charter, and linked projects. Stored
// values are read back through the library where no command shows them whole.
#include <algorithm>

#include "src/model/project_store/container.hpp"
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;
namespace container = olvet::model::project_store::container;

// Gives the record tests two helpers: one reads the store back through the library, the other
// makes a repository that has none. Each test walks its records through lists of commands run in
// order, and a case can rely on what earlier ones left behind, so moving or removing one can
// change the ids and messages expected after it.
class CliRecordsLongTest : public CliTest {
 protected:
  // Loads the repository afresh on each call, so a value read after a command shows what that
  // command stored. A result kept from an earlier call does not follow later changes.
  olvet::model::project_store::types::ProjectStore stored() {
    auto store = container::load(repo);
    // EXPECT_ is needed because a failing ASSERT_ returns without a value, which does not compile
    // in a function that returns one. A failed load is recorded as a test failure and the caller
    // goes on with an empty store.
    EXPECT_TRUE(store.ok()) << store.message();
    return store.ok() ? *store : olvet::model::project_store::types::ProjectStore{};
  }

  // A git repository without a project store.
  fs::path storeless() {
    const fs::path dir = tmp / "storeless";
    // `git init` creates the missing directory itself, so the command runs from tmp, which already
    // exists.
    git(tmp, {"init", "-q", "-b", "main", dir.string()});
    return dir;
  }
};

// Follows two decisions through their life: refused commands first, then creation, edits, status
// changes and deletion. The refused commands use up no id, so the first decision created after
// five of them is still DEC-01.
TEST_F(CliRecordsLongTest, DecisionsTakeTheirSectionsAsGivenAndRefuseBeforeLoading) {
  init_store();
  const fs::path file = tmp / "problem.md";
  // Ends in two line feeds and has one inside the text. The stored section must lose both at the
  // end and keep the inner one.
  write(file, "The problem,\nwith a trailing line feed.\n\n");
  const std::string missing = (tmp / "missing.md").string();
  // In the third case the note is doubled before the scope on the command line, yet the error
  // names the scope: doubled sections are reported in a fixed order, not as typed. The last two
  // cases succeed despite the name of the list, and create the decisions that the rest of the test
  // works on.
  const std::vector<Case> refused = {
      {"a section given twice", {"decision", "new", "T", "--problem", "p", "--problem-file", file.string()}, "", 1, "",
       "Error: Provide --problem or --problem-file, not both\n", false},
      {"a hyphenated section named as typed",
       {"decision", "new", "T", "--alternatives-rejected", "a", "--alternatives-rejected-file", file.string()}, "", 1, "",
       "Error: Provide --alternatives-rejected or --alternatives-rejected-file, not both\n", false},
      {"the first of two in the fixed order",
       {"decision", "new", "T", "--supporting-note", "n", "--supporting-note-file", file.string(), "--scope", "s",
        "--scope-file", file.string()},
       "", 1, "", "Error: Provide --scope or --scope-file, not both\n", false},
      {"an unreadable file", {"decision", "new", "T", "--problem-file", missing}, "", 1, "",
       "Error: Failed to read problem file " + missing + ": No such file or directory\n", false},
      {"an unknown status", {"decision", "new", "T", "--status", "maybe"}, "", 1, "",
       "Error: Unknown decision status 'maybe'; expected: proposed, accepted, superseded\n", false},
      {"no section at all", {"decision", "new", "Bare"}, "", 0, "Created decision [DEC-01]\n", "", true},
      {"sections, files and tags",
       {"decision", "new", "Full", "--decision", "d", "--problem-file", file.string(), "--tags", " store , ,git ,  ui,",
        "--issues", "ISS-07, ISS-08"},
       "", 0, "Created decision [DEC-02]\n", "", true},
  };
  for (const Case& c : refused) expect_case(c);
  {
    const auto decisions = stored().decisions.entries;
    // Stops the test if a creation is missing, since entries[1] below would otherwise reach past
    // the end.
    ASSERT_EQ(decisions.size(), 2U);
    EXPECT_EQ(decisions[1].problem, "The problem,\nwith a trailing line feed.");
    // The argument " store , ,git ,  ui," splits at its commas into five pieces. Blanks around
    // each are trimmed and the two pieces left empty are dropped, which leaves store, git and ui
    // in the order typed.
    EXPECT_EQ(decisions[1].tags, (std::vector<std::string>{"store", "git", "ui"}));
    EXPECT_EQ(decisions[1].related_issues, (std::vector<std::string>{"ISS-07", "ISS-08"}));
  }

  // An option that is left out means no change, so an edit of the title alone must not touch the
  // tags.
  const std::vector<Case> changes = {
      {"a new title keeps the tags", {"decision", "edit", "DEC-02", "--title", "Renamed"}, "", 0, "Updated [DEC-02]\n",
       "", true},
  };
  for (const Case& c : changes) expect_case(c);
  EXPECT_EQ(stored().decisions.entries[1].tags, (std::vector<std::string>{"store", "git", "ui"}));
  // An empty value is not the same as a missing option: --tags "" replaces the list with an empty
  // one.
  expect_case({"empty tags clear them", {"decision", "edit", "DEC-02", "--tags", ""}, "", 0, "Updated [DEC-02]\n", "",
               true});
  EXPECT_EQ(stored().decisions.entries[1].tags, std::vector<std::string>{});
  EXPECT_EQ(stored().decisions.entries[1].title, "Renamed");

  // An unknown id in show and adr is a plain message on the error stream with exit status 0,
  // without the "Error:" prefix, whereas a delete without --confirm exits with 1. The deletion
  // reports the title given by the earlier edit, and the list then holds only DEC-01, back at
  // PROPOSED because the set came after the accept.
  const std::vector<Case> rest = {
      {"show of an unknown id", {"decision", "show", "DEC-09"}, "", 0, "", "Decision DEC-09 not found\n", false},
      {"adr of an unknown id", {"decision", "adr", "DEC-09"}, "", 0, "", "Decision DEC-09 not found\n", false},
      {"accept", {"decision", "accept", "DEC-01"}, "", 0, "Accepted [DEC-01]\n", "", true},
      {"set a status", {"decision", "set", "DEC-01", "proposed"}, "", 0, "Decision [DEC-01] status → PROPOSED\n", "",
       true},
      {"delete without --confirm",
       {"decision", "delete", "DEC-02"},
       "",
       1,
       "",
       "Error: Pass --confirm to permanently delete [DEC-02]. This cannot be undone.\n",
       false},
      {"delete with --confirm", {"decision", "delete", "DEC-02", "--confirm"}, "", 0, "Deleted [DEC-02] Renamed\n", "",
       true},
      {"list", {"decision", "list"}, "", 0, "[DEC-01] PROPOSED     Bare\n", "", false},
  };
  for (const Case& c : rest) expect_case(c);

  // A project that cannot be loaded ends even a read-only sub-command with 1.
  const RunResult unloaded = olvet({"decision", "list"}, "", storeless());
  EXPECT_EQ(unloaded.status, 1);
  expect_text(unloaded.err, "Error: No canonical store found at *");
  EXPECT_EQ(unloaded.out, "");
}

// Takes one milestone from creation to closing and shows that its check depends on the issues
// linked to it. ISS-02 is never linked, so it stays out of the counts even though it is not
// landed.
TEST_F(CliRecordsLongTest, VersionsAndMilestonesReportAndGateARelease) {
  init_with_two_planned_issues();
  // The file alone is not enough: `version get` fails in the first case until set-source has named
  // it.
  write(repo / "VERSION", "1.2.3\n");
  const std::string no_config = "Error: No version config set. Use `olvet version set-source` first.\n";
  // An impact of none is recorded without a fact, while major without one is refused. The impact
  // is read without regard to case, so MINOR is reported as minor. Only ISS-01 is linked when the
  // milestone is checked, hence the count of 1 open issue.
  const std::vector<Case> cases = {
      {"no version source", {"version", "get"}, "", 1, "", no_config, false},
      {"an unknown kind", {"version", "set-source", "VERSION", "--kind", "yaml"}, "", 1, "",
       "Error: Unknown version source kind 'yaml'; expected: cargo, npm, plaintext\n", false},
      {"set the source", {"version", "set-source", "VERSION", "--kind", "plaintext"}, "", 0,
       "Version source set to VERSION (plaintext)\n", "", true},
      {"get", {"version", "get"}, "", 0, "1.2.3\n", "", false},
      {"a dry bump", {"version", "bump", "1.3.0", "--dry-run"}, "", 0, "Would update VERSION from 1.2.3 to 1.3.0\n", "",
       false},
      {"no impact, no fact", {"version", "assess", "ISS-01", "--impact", "none"}, "", 0,
       "Recorded none version impact for ISS-01\n", "", true},
      {"two facts, typed in capitals",
       {"version", "assess", "ISS-02", "--impact", "MINOR", "--fact", "adds a command", "--fact", "adds a flag"}, "", 0,
       "Recorded minor version impact for ISS-02 (2 fact(s))\n", "", true},
      {"an impact without a fact", {"version", "assess", "ISS-02", "--impact", "major"}, "", 1, "", "Error: *", false},
      {"no milestones", {"milestone", "list"}, "", 0, "No milestones.\n", "", false},
      {"a milestone", {"milestone", "new", "First release", "--target-version", "1.3.0"}, "", 0,
       "Created milestone [MS-01] First release\n", "", true},
      {"link an issue", {"milestone", "link", "ISS-01", "MS-01"}, "", 0, "Linked [ISS-01] to milestone [MS-01]\n", "",
       true},
      {"link an unknown issue", {"milestone", "link", "ISS-09", "MS-01"}, "", 1, "", "Error: Issue ISS-09 not found\n",
       false},
      {"check with an open issue", {"milestone", "check", "MS-01"}, "", 1, "",
       "Error: Milestone MS-01 (First release) has 1 open issue(s): ISS-01\n", false},
      {"close an unknown milestone", {"milestone", "close", "MS-09"}, "", 1, "", "Error: Milestone MS-09 not found\n",
       false},
  };
  for (const Case& c : cases) expect_case(c);
  // Neither the dry bump nor a milestone with the target version 1.3.0 may write the file.
  EXPECT_EQ(read(repo / "VERSION"), "1.2.3\n");

  const RunResult shown = olvet({"milestone", "show", "MS-01"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  expect_text(shown.out, "## Milestone MS-01: First release\n*");
  // The pattern above leaves the rest of the report open, so the closing line feed is checked
  // separately.
  EXPECT_TRUE(shown.out.ends_with("\n")) << shown.out;

  // Done, the issue no longer holds the release back.
  write(tmp / "resolution.md",
        "**What changed:** the change\n\n**Why:** it was needed\n\n**Verification:** a test\n\n**Handoff:** none\n");
  // Landing comes after the resolution is stored and the work is committed; the ASSERT_ ends the
  // test here if the edit is refused, before later steps fail for a less obvious reason.
  ASSERT_EQ(olvet({"edit", "ISS-01", "--resolution-file", (tmp / "resolution.md").string()}).status, 0);
  write(repo / "one.txt", "one\n");
  git(repo, {"add", "one.txt"});
  // Each -m becomes a paragraph of its own, so "Issue: ISS-01" stands alone in the last one, where
  // Git looks for trailers.
  git(repo, {"commit", "-q", "-m", "work of ISS-01", "-m", "Issue: ISS-01"});
  const RunResult landed = olvet({"land", "ISS-01"});
  ASSERT_EQ(landed.status, 0) << landed.err;
  // The same command exited with 1 before the landing, so the changed state of ISS-01 is what
  // turns the answer.
  const RunResult ready = olvet({"milestone", "check", "MS-01"});
  EXPECT_EQ(ready.status, 0) << ready.err;
  expect_text(ready.out, "Milestone [MS-01] is release-ready: all 1 issue(s) done.\n*");

  // The bump runs without --dry-run this time and rewrites VERSION, keeping its final line feed.
  // Its last field is false, as for the read-only commands: the change is in the working file, not
  // in a stored record.
  const std::vector<Case> closing = {
      {"close", {"milestone", "close", "MS-01"}, "", 0, "Closed milestone [MS-01]\n", "", true},
      {"close twice", {"milestone", "close", "MS-01"}, "", 1, "", "Error: Milestone MS-01 is already closed\n", false},
      {"bump", {"version", "bump", "1.3.0"}, "", 0, "Updated VERSION from 1.2.3 to 1.3.0\n", "", false},
  };
  for (const Case& c : closing) expect_case(c);
  EXPECT_EQ(read(repo / "VERSION"), "1.3.0\n");
}

// Checks that set works only while there is no charter and edit only once there is one. The
// refused sets must leave nothing behind, or the later valid set would fail as a second one.
TEST_F(CliRecordsLongTest, TheCharterIsSetOnceThenEditedFieldByField) {
  init_store();
  // Exactly the longest field allowed. One more character makes 1001 and is refused, while the
  // 1000 themselves are stored whole.
  const std::string a_page(1000, 'x');
  const fs::path file = tmp / "purpose.md";
  write(file, "from a file\n");
  // With both fields doubled, the error names the purpose although the audience is typed first.
  // The purpose read from the file is shown without its final line feed, and the edit that names
  // only the success keeps the other two fields.
  const std::vector<Case> cases = {
      {"no charter yet", {"charter", "show"}, "", 0, "No charter set. Create one with `olvet charter set --purpose ...`.\n",
       "", false},
      {"edit before set", {"charter", "edit", "--success", "s"}, "", 1, "",
       "Error: no charter to edit; create one with `olvet charter set`\n", false},
      {"purpose and audience both twice",
       {"charter", "set", "--audience", "a", "--audience-file", file.string(), "--purpose", "p", "--purpose-file",
        file.string()},
       "", 1, "", "Error: Provide --purpose or --purpose-file, not both\n", false},
      {"a field over a page", {"charter", "set", "--purpose", "p", "--audience", a_page + "x"}, "", 1, "",
       "Error: charter audience is too long: 1001 characters, max is 1000 (keep the charter to a page)\n", false},
      {"no purpose", {"charter", "set", "--success", "s"}, "", 1, "",
       "Error: charter purpose is required (it is the one field a charter cannot omit)\n", false},
      {"set", {"charter", "set", "--purpose-file", file.string(), "--audience", a_page}, "", 0, "Charter set.\n", "",
       true},
      {"set again", {"charter", "set", "--purpose", "again"}, "", 1, "",
       "Error: a charter already exists for this project; use `olvet charter edit` to change it\n", false},
      {"edit only the success", {"charter", "edit", "--success", "It ships"}, "", 0, "Charter updated.\n", "", true},
      {"show leaves out empty fields", {"charter", "show"}, "", 0,
       "## Project Charter\n\n**Purpose:** from a file\n**For:** " + a_page + "\n**Success:** It ships\n", "", false},
  };
  for (const Case& c : cases) expect_case(c);
  const auto charter = stored().charter;
  // The charter is optional in the store, so its presence is established before it is
  // dereferenced.
  ASSERT_TRUE(charter.has_value());
  EXPECT_EQ(charter->audience, a_page);
  // A field that was never given reads as an empty string, which is why show leaves out its line.
  EXPECT_EQ(charter->non_goals, "");
}

// Covers how a link gets its name and key, which keys are refused, and the limit on the number of
// links. The list keeps the order of linking, so the expected listings depend on the order of the
// cases.
TEST_F(CliRecordsLongTest, LinkedProjectsGetKeysFromTheirNamesAndStayWithinTen) {
  init_with_two_planned_issues();
  const fs::path folder = tmp / "My_Project";
  const fs::path other = tmp / "other";
  fs::create_directories(folder);
  fs::create_directories(other);
  write(tmp / "a-file", "not a folder\n");
  const std::string file = (tmp / "a-file").string();
  // A derived key is the last part of the path in lower case, with underscores and blanks turned
  // into hyphens: My_Project gives my-project. A typed key is kept as it is, so Up_Key stays.
  // Trailing .git endings are all removed first, so Big Name.git.git is named Big Name. The SSH
  // and HTTPS remotes both give tool, and the second is refused as a duplicate. In the first
  // relink both arguments are wrong, and the error names the key.
  const std::vector<Case> cases = {
      {"nothing linked", {"link", "--list"}, "", 0, "No linked projects registered.\n", "", false},
      {"neither path nor repo", {"link"}, "", 1, "", "Error: path is required unless --list or --repo is used\n", false},
      {"a folder", {"link", folder.string()}, "", 0,
       "Linked '" + folder.string() + "' as my-project (My_Project)\n", "", true},
      {"a GitHub SSH remote", {"link", "--repo", "git@github.com:owner/tool.git"}, "", 0,
       "Linked remote 'git@github.com:owner/tool.git' as tool (tool)\n", "", true},
      {"the same name over HTTPS", {"link", "--repo", "https://github.com/owner/tool.git"}, "", 1, "",
       "Error: A linked project with key 'tool' already exists\n", false},
      {"every trailing .git", {"link", "--repo", "https://example.com/a/b/Big Name.git.git"}, "", 0,
       "Linked remote 'https://example.com/a/b/Big Name.git.git' as big-name (Big Name)\n", "", true},
      {"a key as typed", {"link", "--repo", "https://example.com/x/y", "--key", "Up_Key"}, "", 0,
       "Linked remote 'https://example.com/x/y' as Up_Key (y)\n", "", true},
      {"a key with a dot", {"link", other.string(), "--key", "a.b"}, "", 1, "",
       "Error: invalid linked-project key 'a.b'\n", false},
      {"a key with a blank", {"link", "--repo", "https://example.com/z", "--key", "a b"}, "", 1, "",
       "Error: invalid linked-project key 'a b'\n", false},
      {"a file is no folder", {"link", file}, "", 1, "", "Error: '" + file + "' is not an existing directory\n", false},
      {"list with a path only lists",
       {"link", "--list", other.string()},
       "",
       0,
       "✓ My_Project (my-project)\n✗ tool (tool)\n✗ Big Name (big-name)\n✗ y (Up_Key)\n",
       "",
       false},
      {"relink checks the key first", {"relink", "bad key", file}, "", 1, "",
       "Error: invalid linked-project key 'bad key'\n", false},
      {"relink to a file", {"relink", "my-project", file}, "", 1, "",
       "Error: '" + file + "' is not an existing directory\n", false},
      {"relink an unknown key", {"relink", "nobody", other.string()}, "", 1, "",
       "Error: No linked project with key 'nobody' found\n", false},
      // The folder of a linked project is this machine's own: nothing to publish.
      {"relink", {"relink", "tool", other.string()}, "", 0, "Relinked 'tool' to " + other.string() + "\n", "", false},
  };
  for (const Case& c : cases) expect_case(c);
  // Only the mark of tool changes, since relinking gave that remote a folder. Its place, name and
  // key stay as they were.
  EXPECT_EQ(olvet({"link", "--list"}).out,
            "✓ My_Project (my-project)\n✓ tool (tool)\n✗ Big Name (big-name)\n✗ y (Up_Key)\n");

  // Four projects are linked by now: my-project, tool, big-name and Up_Key. The six added here, p5
  // to p10, bring the total to exactly ten.
  for (int n = 5; n <= 10; ++n) {
    const RunResult linked = olvet({"link", "--repo", "https://example.com/p" + std::to_string(n)});
    ASSERT_EQ(linked.status, 0) << linked.err;
  }
  expect_case({"an eleventh", {"link", "--repo", "https://example.com/p11"}, "", 1, "",
               "Error: Cannot add more than 10 linked projects\n", false});
  const std::string listed = olvet({"link", "--list"}).out;
  // The list prints one line for each project, so ten line feeds show that the refused eleventh
  // was not stored.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 10) << listed;
}

}  // namespace
}  // namespace cli_test
