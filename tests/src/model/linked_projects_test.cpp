/*
 * Exercises the registry of linked projects and the local key-to-path map, two TOML files under
 * `.olvet`, against real files in a temporary folder. The fixture writes raw text for the load
 * tests and reads whole files back for the save tests, so both the stored layout and the parsed
 * values are compared. A lenient load turns unusable input into an empty value, while a checked
 * load returns an error. The resolve test joins the two stores, and the last test covers saves
 * that fail or that meet a link at the target path.
 */
#include "src/model/linked_projects.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/src/atomic_file.hpp"
#include "base/src/temp_dir.hpp"

namespace olvet::model::linked_projects {
namespace {

namespace fs = std::filesystem;

class LinkedProjects : public ::testing::Test {
 protected:
  fs::path at(const std::string& rel) const { return dir_.path / rel; }
  // The assertion sits in a void helper, so a failed write is recorded and leaves only this
  // helper; the calling test carries on.
  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories(at(rel).parent_path());
    ASSERT_TRUE(base::atomic_file::write_file_atomic(at(rel), text).ok());
  }
  // A file that cannot be read yields a marker text, so a comparison fails with readable output
  // instead of dereferencing an empty result.
  std::string read(const std::string& rel) const {
    auto text = base::atomic_file::read_file(at(rel));
    return text ? *text : std::string("<missing>");
  }
  fs::path root() const { return dir_.path; }

  base_test::TempDir dir_;
};

// Arguments are positional: key, label, portable hint, repo, project id. The label is built from
// the key, so "web" gets "Label web".
LinkedProject project(std::string key, std::optional<std::string> repo = std::nullopt) {
  return LinkedProject{key, "Label " + key, std::nullopt, std::move(repo), std::nullopt};
}

TEST_F(LinkedProjects, FilesAreWrittenWholeInDeclaredOrder) {
  // Nothing has been saved yet, so this load must cope with an absent file, and the save after it
  // has to make the `.olvet` folder itself.
  EXPECT_EQ(LinkedProjectRegistry::load(root()), LinkedProjectRegistry{});
  ASSERT_TRUE(LinkedProjectRegistry{}.save(root()).ok());
  // A `[[projects]]` table cannot express zero entries, so an empty list is written as an inline
  // array.
  EXPECT_EQ(read(".olvet/linked-projects.toml"), "projects = []\n");

  LinkedProjectRegistry reg{{LinkedProject{"web", "Web", "hint", "git@example.com:web.git", "project-web-1"},
                             LinkedProject{"api", "API", std::nullopt, std::nullopt, std::nullopt}}};
  ASSERT_TRUE(reg.save(root()).ok());
  // Unset optional fields are left out rather than written as empty strings, which is why "api"
  // has two lines and "web" has five. The load below can then tell unset from empty.
  EXPECT_EQ(read(".olvet/linked-projects.toml"),
            "[[projects]]\nkey = \"web\"\nlabel = \"Web\"\nportable_hint = \"hint\"\n"
            "repo = \"git@example.com:web.git\"\nproject_id = \"project-web-1\"\n\n"
            "[[projects]]\nkey = \"api\"\nlabel = \"API\"\n");
  EXPECT_EQ(LinkedProjectRegistry::load(root()), reg);

  LocalResolutionMap map;
  ASSERT_TRUE(map.save(root()).ok());
  EXPECT_EQ(read(".olvet/linked-projects.local.toml"), "paths = []\n");
  map.set_path("gone", "/nowhere");  // a key the registry does not hold is kept
  map.set_path("web", "../web checkout");
  ASSERT_TRUE(map.save(root()).ok());
  EXPECT_EQ(read(".olvet/linked-projects.local.toml"),
            "[[paths]]\nkey = \"gone\"\npath = \"/nowhere\"\n\n[[paths]]\nkey = \"web\"\npath = \"../web checkout\"\n");
  EXPECT_EQ(LocalResolutionMap::load(root()), map);
}

TEST_F(LinkedProjects, LenientAndCheckedLoads) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<LinkedProjectRegistry> reads;  // nothing: lenient load gives empty, checked load refuses
    // Only a fragment of the message, searched for anywhere in it. It stays empty, and is not
    // looked at, when `reads` holds a value.
    std::string checked_error;
  } cases[] = {
      {"inline tables, unknown keys, comments",
       "# mine\nversion = 3\nprojects = [{ key = 'a', label = 'A', extra = [1] }, { label = 'B', key = 'B' }]\n",
       LinkedProjectRegistry{{LinkedProject{"a", "A", {}, {}, {}}, LinkedProject{"B", "B", {}, {}, {}}}}, ""},
      {"no projects key", "other = 1\n", LinkedProjectRegistry{}, ""},
      {"missing label", "[[projects]]\nkey = 'a'\n", std::nullopt, "missing field `label` for key `projects[0]`"},
      {"key as number", "[[projects]]\nkey = 1\nlabel = 'A'\n", std::nullopt,
       "invalid type: integer `1`, expected a string for key `projects[0].key`"},
      {"date-time", "[[projects]]\nkey = 'a'\nlabel = 2026-01-01\n", std::nullopt,
       "invalid type: map, expected a string for key `projects[0].label`"},
      {"not TOML", "projects = [\n", std::nullopt, "TOML parse error"},
      {"duplicate key", "[[projects]]\nkey = 'a'\nkey = 'b'\nlabel = 'A'\n", std::nullopt, "TOML parse error"},
      {"not UTF-8", "[[projects]]\nkey = 'a\xff'\nlabel = 'A'\n", std::nullopt, "it is not valid UTF-8 text"},
  };
  const std::string file = (root() / ".olvet/linked-projects.toml").string();
  for (const Case& c : cases) {
    write(".olvet/linked-projects.toml", c.text);
    // A refused text must give a wholly empty registry, so entries parsed before the error may not
    // leak through.
    EXPECT_EQ(LinkedProjectRegistry::load(root()), c.reads.value_or(LinkedProjectRegistry{})) << c.name;
    auto checked = LinkedProjectRegistry::load_checked(root());
    if (c.reads) {
      ASSERT_TRUE(checked.ok()) << c.name << ": " << checked.message();
      EXPECT_EQ(*checked, *c.reads) << c.name;
    } else {
      ASSERT_FALSE(checked.ok()) << c.name;
      // `rfind` with position 0 can match only at the start, so this checks a prefix that names
      // the full path.
      EXPECT_EQ(checked.message().rfind("Failed to read " + file + ": ", 0), 0u) << checked.message();
      EXPECT_NE(checked.message().find(c.checked_error), std::string::npos) << checked.message();
      EXPECT_NE(checked.message().find("; fix the file or remove it, then run the command again"), std::string::npos);
    }
  }
  // Unknown keys and comments are gone after a save.
  write(".olvet/linked-projects.toml", "# note\n[[projects]]\nkey = 'a'\nlabel = 'A'\nextra = 1\n");
  // The registry holds only the fields it knows, so loading and saving again drops the note and
  // `extra`.
  ASSERT_TRUE(LinkedProjectRegistry::load(root()).save(root()).ok());
  EXPECT_EQ(read(".olvet/linked-projects.toml"), "[[projects]]\nkey = \"a\"\nlabel = \"A\"\n");

  // A missing file reads as empty both ways; a folder in its place is refused by the checked load.
  fs::remove(at(".olvet/linked-projects.toml"));
  EXPECT_TRUE(LinkedProjectRegistry::load_checked(root()).ok());
  fs::create_directories(at(".olvet/linked-projects.local.toml"));
  EXPECT_EQ(LocalResolutionMap::load(root()), LocalResolutionMap{});
  EXPECT_FALSE(LocalResolutionMap::load_checked(root()).ok());
  // Parsing a text directly involves no file, so the message is the bare field error without the
  // "Failed to read" prefix.
  EXPECT_EQ(LocalResolutionMap::from_toml_text("[[paths]]\nkey = 'k'\n").message(),
            "missing field `path` for key `paths[0]`");

  // A FIFO or a link to a device at the path reads as empty at once, and is refused by the checked load.
  fs::remove_all(at(".olvet/linked-projects.local.toml"));
  // mkfifo fails on an existing name, hence the removal of the folder first. Opening a FIFO that
  // has no writer blocks, and /dev/zero has no end, so a load that simply opened and read these
  // paths would hang.
  ASSERT_EQ(::mkfifo(at(".olvet/linked-projects.local.toml").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", at(".olvet/linked-projects.toml"));
  EXPECT_EQ(LocalResolutionMap::load(root()), LocalResolutionMap{});
  EXPECT_EQ(LinkedProjectRegistry::load(root()), LinkedProjectRegistry{});
  EXPECT_NE(LocalResolutionMap::load_checked(root()).message().find(": not a regular file; fix the file"),
            std::string::npos);
  EXPECT_NE(LinkedProjectRegistry::load_checked(root()).message().find(": not a regular file; fix the file"),
            std::string::npos);
}

TEST_F(LinkedProjects, AddProjectAndSetPath) {
  LinkedProjectRegistry reg;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(reg.add_project(project("k" + std::to_string(i))).ok()) << i;
  EXPECT_EQ(reg.add_project(project("new")).message(), "Cannot add more than 10 linked projects");
  // The registry is full here and "k3" is also taken. The duplicate message wins, so that check
  // comes before the limit.
  EXPECT_EQ(reg.add_project(project("k3")).message(), "A linked project with key 'k3' already exists");
  // Both refused additions leave the list as it was, with "k9" still last.
  EXPECT_EQ(reg.projects.size(), 10u);
  EXPECT_EQ(reg.projects.back().key, "k9");

  // Keys are compared by exact case, so "web" and "Web" can stand side by side.
  LinkedProjectRegistry cased;
  ASSERT_TRUE(cased.add_project(project("web")).ok());
  ASSERT_TRUE(cased.add_project(project("Web")).ok());
  EXPECT_EQ(cased.add_project(project("web")).message(), "A linked project with key 'web' already exists");

  LocalResolutionMap map{{{"a", "/1"}, {"b", "/2"}, {"a", "/3"}, {"c", "/4"}}};
  map.set_path("a", "rel/5");
  // Setting a path removes every old entry for the key and appends the new one. Both "a" entries
  // go, leaving b and c, and then a with "rel/5" is added at the end.
  EXPECT_EQ(map, (LocalResolutionMap{{{"b", "/2"}, {"c", "/4"}, {"a", "rel/5"}}}));
  // "A" is a different key from "a", so the three entries become four.
  map.set_path("A", "/6");
  EXPECT_EQ(map.paths.size(), 4u);
}

TEST_F(LinkedProjects, Resolve) {
  fs::create_directories(at("checkout"));
  fs::create_directory_symlink(at("checkout"), at("link"));
  write("file", "x");
  // Keys chosen to cover the possible outcomes once they are matched with the map below; "none"
  // and "remote" have no map entry at all.
  LinkedProjectRegistry reg{{
      LinkedProject{"here", "Here", std::nullopt, "git@h", "project-h"},
      LinkedProject{"moved", "Moved", std::nullopt, "https://example.com/m.git", std::nullopt},
      LinkedProject{"file", "File", std::nullopt, std::nullopt, "project-f"},
      LinkedProject{"none", "None", std::nullopt, std::nullopt, std::nullopt},
      LinkedProject{"remote", "Remote", std::nullopt, "ssh://r", std::nullopt},
      LinkedProject{"linked", "Linked", std::nullopt, std::nullopt, std::nullopt},
      LinkedProject{"first", "First", std::nullopt, std::nullopt, std::nullopt},
  }};
  LocalResolutionMap map{{
      {"here", at("checkout")},
      {"moved", at("gone")},
      {"file", at("file")},
      {"linked", at("link")},
      {"first", at("file")},
      {"first", at("checkout")},
      {"stray", at("checkout")},
  }};
  using S = LinkedProjectState;
  // Results follow registry order, and "stray", known only to the map, produces none. An existing
  // directory resolves, with the path kept as stored, so "linked" shows the link and not its
  // target. Otherwise a repo gives RemoteAvailable, and without one the project is Unresolved. For
  // "first" only the first map entry counts: it is a regular file, and the later valid checkout is
  // not tried.
  const std::vector<S> expected = {
      {"here", "Here", "project-h", S::Resolved{at("checkout")}},
      {"moved", "Moved", std::nullopt, S::RemoteAvailable{"https://example.com/m.git"}},
      {"file", "File", "project-f", S::Unresolved{}},
      {"none", "None", std::nullopt, S::Unresolved{}},
      {"remote", "Remote", std::nullopt, S::RemoteAvailable{"ssh://r"}},
      {"linked", "Linked", std::nullopt, S::Resolved{at("link")}},
      {"first", "First", std::nullopt, S::Unresolved{}},
  };
  EXPECT_EQ(reg.resolve(map), expected);
  EXPECT_TRUE(LinkedProjectRegistry{}.resolve(map).empty());
}

TEST_F(LinkedProjects, SavesReplaceTheFileAndNeverHalfWriteIt) {
  // A path that is not UTF-8 cannot be written: the old file stays.
  LocalResolutionMap good{{{"a", "/ok"}}};
  ASSERT_TRUE(good.save(root()).ok());
  const std::string before = read(".olvet/linked-projects.local.toml");
  // The byte 0xff cannot occur in UTF-8, which TOML text requires. The first entry is valid, so a
  // save that wrote while serializing would leave a shortened file.
  LocalResolutionMap bad{{{"a", "/ok"}, {"b", fs::path("/bad\xff name")}}};
  auto s = bad.save(root());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "Failed to serialize local map: cannot write TOML text: a string or key is not valid UTF-8");
  EXPECT_EQ(read(".olvet/linked-projects.local.toml"), before);

  // A symbolic link planted at the registry's path is replaced, not written through.
  write("elsewhere.txt", "keep me\n");
  fs::create_symlink(at("elsewhere.txt"), at(".olvet/linked-projects.toml"));
  ASSERT_TRUE(LinkedProjectRegistry{{project("a")}}.save(root()).ok());
  EXPECT_EQ(read("elsewhere.txt"), "keep me\n");
  // `is_symlink` looks at the path itself without following it, so this shows that the link gave
  // way to a regular file.
  EXPECT_FALSE(fs::is_symlink(at(".olvet/linked-projects.toml")));
  EXPECT_EQ(LinkedProjectRegistry::load(root()).projects.size(), 1u);

  // The folder cannot be made where a file stands.
  write("blocked/.olvet", "a file");
  auto blocked = LinkedProjectRegistry{}.save(at("blocked"));
  ASSERT_FALSE(blocked.ok());
  // Only the prefix is compared, because the rest of the message is the reason for the failure.
  EXPECT_EQ(blocked.message().rfind("Failed to create " + at("blocked/.olvet").string() + ": ", 0), 0u)
      << blocked.message();
}

}  // namespace
}  // namespace olvet::model::linked_projects
