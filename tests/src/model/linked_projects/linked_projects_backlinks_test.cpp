/*
 * Checks how a project that links to another leaves a record of itself in the target, and how its
 * name is derived from its path. sync_backlink finds the target's root, loads the linked-from file
 * there, adds the origin if its path is new, saves, and then makes sure the ignore lines exist.
 * The calls hand back nothing that the tests check, so results are read from disk. The .gitignore
 * serves as a probe: whether it reappears shows how far a sync got.
 */
#include "src/model/linked_projects/linked_projects_backlinks.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "base/src/temp_dir.hpp"

namespace olvet::model::linked_projects::linked_projects_backlinks {
namespace {

namespace fs = std::filesystem;

// A trailing "issues" and then a trailing "docs" are dropped, so /src/Tracker/docs/issues gives
// tracker. Both match by exact case, so Docs is kept as a name. What remains is lower-cased beyond
// ASCII, with spaces and underscores turned into hyphens and other characters kept. With no usable
// name left, the result depends on what was dropped: /docs gives "docs", /issues gives an empty
// string, and a path that had nothing to drop gives "unknown".
TEST(ProjectName, FromWorkspaceRoot) {
  const std::pair<fs::path, std::string> cases[] = {
      {"/src/My_Project", "my-project"},
      {"/src/My Big_Project", "my-big-project"},
      {"/src/Tracker", "tracker"},
      {"/src/Tracker/docs", "tracker"},
      {"/src/Tracker/docs/", "tracker"},
      {"/src/Tracker/docs/issues", "tracker"},
      {"/src/Tracker/issues", "tracker"},
      {"/src/Tracker/issues/.", "tracker"},
      {"/src/Docs", "docs"},
      {"/src/Tracker/Docs/issues", "docs"},
      {"/docs", "docs"},
      {"/issues", ""},
      {"/docs/issues", "issues"},
      {"docs", "docs"},
      {"/", "unknown"},
      {"", "unknown"},
      {"/src/..", "unknown"},
      {"/src/bad\xff", "unknown"},
      {"/src/bad\xff/docs", "docs"},
      {"/src/bad\xff/issues", ""},
      {"/src/\xc4\xb0stanbul-\xc3\x84_\xce\xa3", "i\xcc\x87stanbul-\xc3\xa4-\xcf\x83"},
      {"/src/a\tb-c.d", "a\tb-c.d"},
  };
  for (const auto& [root, name] : cases) EXPECT_EQ(project_name_from_ws_root(root), name) << root;
}

// Gives each test a fresh origin and target, both with a git HEAD and a store file so that they
// are recognised as project roots. The origin's folder name has capitals and an underscore, so the
// expected key origin-project also exercises the name rules.
class Backlinks : public ::testing::Test {
 protected:
  void SetUp() override {
    origin_ = dir_.path / "Origin_Project";
    target_ = dir_.path / "target";
    for (const fs::path& p : {origin_, target_}) {
      fs::create_directories(p / ".git");
      std::ofstream(p / ".git" / "HEAD") << "ref: refs/heads/main\n";
      fs::create_directories(p / ".olvet");
      write(p / ".olvet/store.meta", "");
    }
  }
  static void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(base::atomic_file::write_file_atomic(p, text).ok());
  }
  // A missing file reads as a marker text, so a comparison fails with a visible value instead of
  // dereferencing an empty optional.
  static std::string read(const fs::path& p) {
    auto text = base::atomic_file::read_file(p);
    return text ? *text : std::string("<missing>");
  }
  fs::path file() const { return target_ / kLinkedFromFile; }
  fs::path ignore() const { return target_ / ".gitignore"; }
  // The exact text of one saved entry, with the derived name as both key and label. Comparisons
  // are byte for byte, so a change in the writer's layout shows up here.
  std::string entry(const fs::path& ws, const std::string& name) const {
    return "[[origins]]\nws_path = \"" + ws.string() + "\"\nkey = \"" + name + "\"\nlabel = \"" + name + "\"\n";
  }

  base_test::TempDir dir_;
  fs::path origin_;
  fs::path target_;
};

TEST_F(Backlinks, RecordsTheOriginOnceAndEnsuresTheIgnoreLines) {
  EXPECT_EQ(LinkedFromRegistry::load(target_), LinkedFromRegistry{});
  sync_backlink(origin_, target_ / "src" / "deep");  // discovers the target's root from inside it
  const fs::path canonical = fs::canonical(origin_);
  EXPECT_EQ(read(file()), entry(canonical, "origin-project"));
  EXPECT_NE(read(ignore()).find("**/.olvet/*.local.toml\n"), std::string::npos);

  // Again: nothing written, the ignore file left alone even when it has lost its lines.
  fs::remove(ignore());
  sync_backlink(origin_, target_);
  EXPECT_EQ(read(file()), entry(canonical, "origin-project"));
  EXPECT_FALSE(fs::exists(ignore()));

  // An entry edited by hand stays as it is.
  write(file(), "[[origins]]\nws_path = '" + canonical.string() + "'\nkey = 'mine'\nlabel = 'Mine'\nextra = 1\n");
  sync_backlink(origin_ / "." , target_);
  EXPECT_EQ(LinkedFromRegistry::load(target_).origins,
            (std::vector<LinkedFromOrigin>{{canonical, "mine", "Mine"}}));
  EXPECT_FALSE(fs::exists(ignore()));
}

TEST_F(Backlinks, ItselfWritesNothing) {
  // Three spellings of the same project: its root, a folder inside it, and a path ending in a dot.
  // Comparing the raw arguments would miss the last two.
  const fs::path cases[] = {origin_, origin_ / "src", dir_.path / "Origin_Project/."};
  for (const fs::path& target : cases) {
    fs::create_directories(origin_ / "src");
    sync_backlink(origin_, target);
    EXPECT_FALSE(fs::exists(origin_ / kLinkedFromFile)) << target;
    EXPECT_FALSE(fs::exists(origin_ / ".gitignore")) << target;
  }
}

TEST_F(Backlinks, OriginPaths) {
  // Through a symbolic link: stored canonical. Gone: stored as passed.
  fs::create_directory_symlink(origin_, dir_.path / "via-link");
  sync_backlink(dir_.path / "via-link", target_);
  // This path does not exist and so cannot be made canonical. Its name still comes from the text
  // alone: docs is dropped, leaving gone.
  const fs::path gone = dir_.path / "gone" / "docs";
  sync_backlink(gone, target_);
  EXPECT_EQ(LinkedFromRegistry::load(target_).origins,
            (std::vector<LinkedFromOrigin>{{fs::canonical(origin_), "origin-project", "origin-project"},
                                           {gone, "gone", "gone"}}));

  // A folder without a store gets the file under the path itself.
  const fs::path plain = dir_.path / "plain";
  fs::create_directories(plain);
  sync_backlink(origin_, plain);
  EXPECT_EQ(LinkedFromRegistry::load(plain).origins.size(), 1u);
}

TEST_F(Backlinks, AnOriginThatIsNotUtf8LeavesTheFile) {
  sync_backlink(origin_, target_);
  const std::string before = read(file());
  const fs::path odd = dir_.path / "odd\xff";
  fs::create_directories(odd);
  LinkedFromRegistry reg = LinkedFromRegistry::load(target_);
  reg.origins.push_back(LinkedFromOrigin{odd, "odd", "odd"});
  // The save fails as a whole when one path cannot be written as TOML, so the valid entry already
  // on disk is not lost.
  EXPECT_EQ(reg.save(target_).message(),
            "Failed to serialize linked-from registry: cannot write TOML text: a string or key is not valid UTF-8");
  fs::remove(ignore());
  sync_backlink(odd, target_);
  EXPECT_EQ(read(file()), before);
  EXPECT_TRUE(fs::exists(ignore()));  // the ignore step runs whatever the save gave
}

TEST_F(Backlinks, AnUnreadableTargetFileIsLeftByteForByte) {
  // One entry without its label, one syntax error, and one byte that is not UTF-8.
  const std::string broken[] = {"[[origins]]\nws_path = '/a'\nkey = 'a'\n", "origins = [\n", "key = '\xff'\n"};
  for (const std::string& text : broken) {
    write(file(), text);
    sync_backlink(origin_, target_);
    EXPECT_EQ(read(file()), text);
    // An unreadable file ends the sync before the ignore step, unlike a failed save, after which
    // that step still runs.
    EXPECT_FALSE(fs::exists(ignore()));
    EXPECT_FALSE(LinkedFromRegistry::load_checked(target_).ok());
    // load turns a broken file into an empty registry, and saving that would erase what the file
    // held. Code that writes back has to go through load_checked.
    EXPECT_EQ(LinkedFromRegistry::load(target_), LinkedFromRegistry{});
  }
  // A link to a device is not read and stays a link.
  fs::remove(file());
  // Reading /dev/zero would never reach an end, so the file type has to be checked before any
  // read.
  fs::create_symlink("/dev/zero", file());
  sync_backlink(origin_, target_);
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_FALSE(fs::exists(ignore()));
}

TEST_F(Backlinks, APlantedLinkIsReplaced) {
  const fs::path outside = dir_.path / "outside.toml";
  write(outside, "origins = []\n");
  fs::create_symlink(outside, file());
  sync_backlink(origin_, target_);
  // The write must put a new file in the link's place. Writing through the link would change the
  // file outside the target.
  EXPECT_EQ(read(outside), "origins = []\n");
  EXPECT_FALSE(fs::is_symlink(file()));
  EXPECT_EQ(read(file()), entry(fs::canonical(origin_), "origin-project"));
}

}  // namespace
}  // namespace olvet::model::linked_projects::linked_projects_backlinks
