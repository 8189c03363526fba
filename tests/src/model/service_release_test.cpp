/*
 * Checks how a project's version is found, compared and rewritten, and how milestones are closed,
 * linked and reported on. The first tests call the text functions directly on strings; the
 * ReleaseBump tests then run the same logic against files in a temporary git repository, from the
 * stored version config through the path check and comparison to the write. The milestone tests
 * mostly build a workspace in memory and reuse the version reading for the guidance part of the
 * readiness report. Messages are largely compared in full, so a change of wording in the service
 * has to be made here as well.
 */
#include "src/model/service_release.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/file_size_limit.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace olvet::model::service_release {
namespace {

namespace fs = std::filesystem;

TEST(VersionParsing, SemverAndNumberLists) {
  // Each spelling must give 1, 4, 0: leading v's and surrounding whitespace are dropped, a "-" or
  // "+" suffix is ignored, and leading zeros do not count.
  for (std::string_view ok : {"v1.4.0", "vv1.4.0", "  1.4.0 \n", "1.4.0-rc.1", "1.4.0+build.7", "01.4.00"}) {
    auto v = parse_semver(ok);
    ASSERT_TRUE(v.ok()) << ok;
    EXPECT_EQ(*v, (VersionTriple{1, 4, 0})) << ok;
  }
  // 18446744073709551616 is 2 to the power of 64, one more than a 64-bit unsigned number holds, so
  // it must be refused and not wrap to 0.
  for (std::string_view bad : {"1.4", "1.4.0.1", "1.x.0", "", " 1..0", "18446744073709551616.0.0", "-1.0.0"}) {
    auto v = parse_semver(bad);
    ASSERT_FALSE(v.ok()) << bad;
    // The message quotes the input untrimmed, as " 1..0" shows.
    EXPECT_EQ(v.message(), fmt::format("Version '{}' must be a SemVer MAJOR.MINOR.PATCH value", bad));
  }
  using N = std::vector<std::uint64_t>;
  // Unlike parse_semver, this accepts any of these lengths: short lists are padded with zeros to
  // three numbers and longer ones keep their extra parts.
  EXPECT_EQ(parse_version_numbers("1"), (N{1, 0, 0}));
  EXPECT_EQ(parse_version_numbers("v1.2.3.4"), (N{1, 2, 3, 4}));
  EXPECT_EQ(parse_version_numbers("1.x"), std::nullopt);
  // The parts compare as numbers, so 9 comes before 10; as text "1.9.9" would sort after "1.10.0".
  EXPECT_LT(*parse_version_numbers("1.9.9"), *parse_version_numbers("1.10.0"));
  // Vectors compare element by element and a list that is a prefix of the other is the smaller
  // one, so an extra part of 0 still makes a version greater.
  EXPECT_LT(*parse_version_numbers("1.2.3"), *parse_version_numbers("1.2.3.0"));
}

TEST(VersionReading, EachKindFromText) {
  struct Case {
    VersionSourceKind kind;
    std::string text;
    std::optional<std::string> version;
  };
  using K = VersionSourceKind;
  // The search goes line by line and takes the first version key with a non-empty quoted value.
  // "version.workspace" and "versions" are different keys and are passed over, and a Cargo text
  // needs no [package] header to match. Plain text is simply trimmed, so an empty file reads as an
  // empty version and not as an error.
  const std::vector<Case> cases = {
      {K::Cargo, "[package]\nname = \"x\"\nversion = \"0.2.0\"\n", "0.2.0"},
      {K::Cargo, "[workspace.package]\nversion.workspace = true\n[package]\nversion=\"0.3.1\"\r\n", "0.3.1"},
      {K::Cargo, "version = \"\"\n  version   =  \"1.0.0\"", "1.0.0"},
      {K::Cargo, "[dependencies]\nversions = 1\n", std::nullopt},
      {K::Npm, "{\n  \"name\": \"x\",\n  \"version\": \"2.1.0\",\n}\n", "2.1.0"},
      {K::Npm, "{\"version\"\n\"version\": \"\",\n\"version\" : \"3.0.0\"}", "3.0.0\"}"},
      {K::Npm, "{ \"name\": \"x\" }", std::nullopt},
      {K::PlainText, "  2.0.0\n\n", "2.0.0"},
      {K::PlainText, "", ""},
  };
  for (const Case& c : cases) {
    auto v = read_version_from_text(c.text, c.kind);
    if (c.version) {
      ASSERT_TRUE(v.ok()) << c.text << v.message();
      EXPECT_EQ(*v, *c.version) << c.text;
    } else {
      EXPECT_EQ(v.message(), c.kind == K::Npm ? "Could not find `\"version\": \"...\"` in package.json"
                                              : "Could not find `version = \"...\"` in Cargo.toml");
    }
  }
}

TEST(VersionRendering, ReplacesTheFirstMatchAndEndsEveryLine) {
  struct Case {
    VersionSourceKind kind;
    std::string before;
    std::string after;
  };
  using K = VersionSourceKind;
  // What follows the value on the matched line is dropped, except for a comma in package.json: the
  // "# c" remark disappears, and the spaces around the comma go too. Indentation is kept and CRLF
  // becomes LF. In the first case the later version "9" stays, because the replacement stops after
  // one match. Plain text is replaced as a whole, which removes the extra blank line.
  for (const Case& c : std::vector<Case>{
           {K::Cargo, "[package]\r\n  version = \"0.1.0\" # c\r\nversion = \"9\"", "[package]\n  version = \"0.2.0\"\nversion = \"9\"\n"},
           {K::Cargo, "version.workspace = true\nversion = \"0.3.1\"\n", "version.workspace = true\nversion = \"0.2.0\"\n"},
           {K::Npm, "{\n\t\"version\": \"0.1.0\" ,  \n}", "{\n\t\"version\": \"0.2.0\",\n}\n"},
           {K::Npm, "{\n  \"version\": \"0.1.0\"\n}\n", "{\n  \"version\": \"0.2.0\"\n}\n"},
           {K::PlainText, "0.1.0\n\n", "0.2.0\n"},
       }) {
    // The new version is padded on purpose of the check: it must be trimmed before it is written
    // into the file.
    auto out = render_version_contents("f", c.kind, " 0.2.0 ", c.before);
    ASSERT_TRUE(out.ok()) << out.message();
    EXPECT_EQ(*out, c.after) << c.before;
  }
  EXPECT_EQ(render_version_contents("m/Cargo.toml", K::Cargo, "1.0.0", "name = 1\n").message(),
            "Could not find `version = \"...\"` in Cargo.toml");
  // The byte 0xFF cannot occur in UTF-8, so the file is refused instead of being rewritten. This
  // message names the path it was given, while the one above names just the kind of file.
  EXPECT_TRUE(render_version_contents("m/Cargo.toml", K::Cargo, "1.0.0", "version = \"\xff\"")
                  .message()
                  .starts_with("Version file m/Cargo.toml is not UTF-8: "));
}

TEST(CargoLock, PackageNameAndEntryWalk) {
  // The name must come from the [package] table itself: the one under [workspace] is skipped here,
  // and [package.metadata] below counts as another table.
  EXPECT_EQ(*extract_cargo_package_name("[workspace]\nname = \"no\"\n[package]\n\n name=\"core\"\n"), "core");
  EXPECT_EQ(extract_cargo_package_name("[package.metadata]\nname = \"no\"\n").message(),
            "Could not find package name in Cargo.toml");
  EXPECT_EQ(extract_cargo_package_name("[package]\nname = \"\"\n").message(),
            "Could not find package name in Cargo.toml");

  const std::string lock =
      "version = 3\r\n\n[[package]]\nname = \"other\"\nversion = \"1.0.0\"\n\n"
      "[[package]]\nversion = \"1.0.0\"\nname = \"core\"\n\n"  // version before the name: not recognised
      "[[package]]\nname = \"core\"\n  version = \"1.0.0\"\n\n"
      "[[package]]\nname = \"core\"\nversion = \"1.0.0\"";
  // Name and old version must both match, in that order within an entry. The third entry is
  // changed with its indentation kept, while the fourth, an exact repeat, stays at 1.0.0 because
  // one replacement ends the walk. Line ends are normalised to LF and the last line gains one.
  auto next = replace_cargo_lock_package_version(lock, "core", "1.0.0", "1.1.0");
  ASSERT_TRUE(next);
  EXPECT_EQ(*next,
            "version = 3\n\n[[package]]\nname = \"other\"\nversion = \"1.0.0\"\n\n"
            "[[package]]\nversion = \"1.0.0\"\nname = \"core\"\n\n"
            "[[package]]\nname = \"core\"\n  version = \"1.1.0\"\n\n"
            "[[package]]\nname = \"core\"\nversion = \"1.0.0\"\n");
  // No match gives an empty result and not the unchanged text, so a caller can tell that the lock
  // disagrees with the manifest.
  EXPECT_FALSE(replace_cargo_lock_package_version(lock, "core", "2.0.0", "2.1.0"));
  EXPECT_FALSE(replace_cargo_lock_package_version("[[patch]]\nname = \"core\"\nversion = \"1.0.0\"\n", "core",
                                                  "1.0.0", "1.1.0"));
}

// Gives each test its own git repository and helpers to write, read and configure version files in
// it.
class ReleaseBump : public ::testing::Test {
 protected:
  void put(const std::string& rel, const std::string& text) const {
    fs::create_directories((repo_.root / rel).parent_path());
    // ASSERT_TRUE returns from this helper alone; the calling test is marked as failed but carries
    // on.
    ASSERT_TRUE(base::atomic_file::write_file_atomic(repo_.root / rel, text).ok());
  }
  std::string text(const std::string& rel) const { return git_test::file_text(repo_.root / rel); }
  // Sets the config directly and so bypasses set_version_config and its path check. Tests use this
  // to hold sources which that function would refuse.
  workspace::Workspace ws(const std::string& source, VersionSourceKind kind) const {
    workspace::Workspace w;
    w.root = repo_.root;
    w.version_config = project_store::milestone_types::VersionConfig{source, kind};
    return w;
  }

  // GoogleTest builds a new fixture object for each test, so files written by one test are not
  // seen by the next.
  git_test::GitRepo repo_;
};

TEST_F(ReleaseBump, ConfigKindsAndContainment) {
  workspace::Workspace w;
  w.root = repo_.root;
  EXPECT_EQ(read_version(w).message(), "No version config set. Use `olvet version set-source` first.");
  EXPECT_EQ(bump_version(w, "1.0.0", false).message(), "No version config set. Use `olvet version set-source` first.");
  // The kind word is trimmed, its case is ignored, and a hyphen or underscore in "plain text"
  // makes no difference.
  for (auto [word, kind] : std::vector<std::pair<std::string, VersionSourceKind>>{
           {" Cargo ", VersionSourceKind::Cargo},
           {"NPM", VersionSourceKind::Npm},
           {"plaintext", VersionSourceKind::PlainText},
           {"Plain_Text", VersionSourceKind::PlainText},
           {"plain-text", VersionSourceKind::PlainText}}) {
    ASSERT_TRUE(set_version_config(w, " VERSION ", word).ok()) << word;
    // The source path, unlike the kind word, is stored exactly as given, with its spaces.
    EXPECT_EQ(w.version_config->source_file, " VERSION ");
    EXPECT_EQ(w.version_config->source_kind, kind);
  }
  EXPECT_EQ(set_version_config(w, "VERSION", " Toml ").message(),
            "Unknown version source kind 'toml'; expected: cargo, npm, plaintext");
  // A refused kind leaves the config from the last accepted call in place.
  EXPECT_EQ(w.version_config->source_kind, VersionSourceKind::PlainText);

  // Paths leading out of the repository, directly or through a link, are refused.
  git_test::GitRepo outside;
  // Reaching the other repository through "../" relies on both temporary roots having the same
  // parent directory.
  put("../" + outside.root.filename().string() + "/VERSION", "1.0.0\n");
  fs::create_symlink(outside.root / "VERSION", repo_.root / "linked");
  // Three ways out: an absolute path, a relative path with "..", and a link that lies inside the
  // repository but points outside it. The last one shows that links are resolved before the path
  // is judged.
  for (const std::string& source : {(outside.root / "VERSION").string(),
                                    "../" + outside.root.filename().string() + "/VERSION", std::string("linked")}) {
    auto refused = set_version_config(w, source, "plaintext");
    ASSERT_FALSE(refused.ok()) << source;
    EXPECT_NE(refused.message().find("run `olvet version set-source` with a file of the repository"),
              std::string::npos);
    auto stored = ws(source, VersionSourceKind::PlainText);  // as a collaborator's store might hold it
    // The path is checked again on reading and on bumping, because a stored config need not have
    // passed through set_version_config.
    EXPECT_FALSE(read_version(stored).ok());
    EXPECT_FALSE(bump_version(stored, "2.0.0", false).ok());
  }
  EXPECT_EQ(text("../" + outside.root.filename().string() + "/VERSION"), "1.0.0\n");
  put("sub/VERSION", "1.0.0\n");
  // The form of the path does not matter, just where it ends up: absolute paths and ".." are
  // accepted as long as they resolve to a file in the repository.
  EXPECT_TRUE(set_version_config(w, (repo_.root / "sub/VERSION").string(), "plaintext").ok());
  EXPECT_TRUE(set_version_config(w, "sub/../sub/VERSION", "plaintext").ok());
}

TEST_F(ReleaseBump, ContainmentFollowsTheRepositoryOfTheWorkspace) {
  put("VERSION", "1.0.0\n");
  // Creates the nested directory that serves as a workspace root below.
  put("docs/issues/keep", "");
  morvex_test::TempRepo plain, outside, worktrees;
  plain.write("VERSION", "1.0.0\n");
  outside.write("VERSION", "1.0.0\n");
  const fs::path worktree = worktrees.root / "wt";
  // The linked worktree has the files of the commit it checks out. VERSION was written but not
  // committed, so the worktree case uses a.txt instead.
  git_test::git(repo_.root, {"worktree", "add", "-q", "-b", "side", worktree.string()});
  // From docs/issues the first two steps up reach the repository root and the third its parent,
  // where the other temporary directory lies.
  const std::string out_rel = "../../../" + outside.root.filename().string() + "/VERSION";
  struct Case {
    fs::path root;
    std::string source;
    bool allowed;
  };
  // The boundary is the repository around the workspace, not the workspace root: "../../VERSION"
  // from docs/issues is still inside. A worktree may also name a file in the main checkout, since
  // both belong to one repository.
  for (const Case& c : std::vector<Case>{
           {repo_.root / "docs/issues", "../../VERSION", true},
           {repo_.root / "docs/issues", out_rel, false},
           {plain.root, "VERSION", true},
           {plain.root, (outside.root / "VERSION").string(), false},
           {worktree, "a.txt", true},
           {worktree, (repo_.root / "VERSION").string(), true},
           {worktree, (outside.root / "VERSION").string(), false},
       }) {
    workspace::Workspace w;
    w.root = c.root;
    EXPECT_EQ(set_version_config(w, c.source, "plaintext").ok(), c.allowed) << c.root << " " << c.source;
    EXPECT_EQ(w.version_config.has_value(), c.allowed) << c.root << " " << c.source;
    // Stores the source even where it was just refused, so that read_version has to make its own
    // check.
    w.version_config = project_store::milestone_types::VersionConfig{c.source, VersionSourceKind::PlainText};
    auto read = read_version(w);
    if (c.allowed) {
      EXPECT_TRUE(read.ok()) << read.message();
    } else {
      // This prefix belongs to the path refusal; a file that merely cannot be read reports "Failed
      // to read version file" instead.
      EXPECT_TRUE(read.message().starts_with("Version source ")) << read.message();
    }
  }
}

TEST_F(ReleaseBump, ComparisonDryRunAndWrites) {
  put("VERSION", "1.9.9\n\n");
  const auto w = ws("VERSION", VersionSourceKind::PlainText);
  EXPECT_EQ(*read_version(w), "1.9.9");
  struct Refusal {
    std::string target;
    std::string message;
  };
  // The target must be strictly greater. Suffixes are ignored in the comparison, so 1.9.9-rc.1
  // counts as 1.9.9 and is refused as equal. Emptiness and format have their own messages.
  for (const Refusal& r : std::vector<Refusal>{
           {"1.9.9", "Target version 1.9.9 must be greater than current version 1.9.9"},
           {"1.9.9-rc.1", "Target version 1.9.9-rc.1 must be greater than current version 1.9.9"},
           {"1.2.0", "Target version 1.2.0 must be greater than current version 1.9.9"},
           {"  ", "Target version must not be empty"},
           {"2.0", "Version '2.0' must be a SemVer MAJOR.MINOR.PATCH value"}}) {
    EXPECT_EQ(bump_version(w, r.target, false).message(), r.message);
  }
  // A dry run goes through the same comparison but leaves the file alone, down to its extra blank
  // line; the real bump afterwards writes a single line end.
  EXPECT_EQ(*bump_version(w, " 1.10.0 ", true), "Would update VERSION from 1.9.9 to 1.10.0");
  EXPECT_EQ(text("VERSION"), "1.9.9\n\n");
  EXPECT_EQ(*bump_version(w, "1.10.0", false), "Updated VERSION from 1.9.9 to 1.10.0");
  EXPECT_EQ(text("VERSION"), "1.10.0\n");
  EXPECT_TRUE(bump_version(ws("missing", VersionSourceKind::PlainText), "9.0.0", false)
                  .message()
                  .starts_with("Failed to read version file "));
}

TEST_F(ReleaseBump, CargoManifestWithLock) {
  // The version.workspace line must be skipped, and the CRLF at the end must come out as LF after
  // the bump.
  const std::string manifest = "[package]\nname = \"core\"\nversion.workspace = false\nversion = \"0.3.1\"\r\n";
  put("crate/Cargo.toml", manifest);
  const auto w = ws("crate/Cargo.toml", VersionSourceKind::Cargo);

  // Without a lock the manifest is bumped alone.
  EXPECT_EQ(*bump_version(w, "0.3.2", false), "Updated crate/Cargo.toml from 0.3.1 to 0.3.2");
  EXPECT_EQ(text("crate/Cargo.toml"), "[package]\nname = \"core\"\nversion.workspace = false\nversion = \"0.3.2\"\n");
  // A bump updates an existing lock but must not create one.
  EXPECT_FALSE(fs::exists(repo_.root / "crate/Cargo.lock"));

  // A lock listing the package under another version: refused before any write.
  const std::string lock = "[[package]]\nname = \"core\"\nversion = \"0.1.0\"\n";
  put("crate/Cargo.lock", lock);
  // Read back from disk because the first bump has changed both the version and the line end, so
  // the original string no longer matches.
  const std::string bumped = text("crate/Cargo.toml");
  // The lock is searched for the version the manifest has now, 0.3.2, and not for the target. It
  // lists 0.1.0, so the update cannot be prepared and the manifest must stay untouched.
  EXPECT_EQ(bump_version(w, "0.4.0", false).message(),
            "Could not find package 'core' version '0.3.2' in " + (repo_.root / "crate/Cargo.lock").string());
  EXPECT_EQ(text("crate/Cargo.toml"), bumped);

  // Once the lock agrees with the manifest on 0.3.2, one call moves both files to 0.4.0.
  put("crate/Cargo.lock", "[[package]]\nname = \"core\"\nversion = \"0.3.2\"\n");
  EXPECT_EQ(*bump_version(w, "0.4.0", false), "Updated crate/Cargo.toml from 0.3.2 to 0.4.0");
  EXPECT_EQ(text("crate/Cargo.lock"), "[[package]]\nname = \"core\"\nversion = \"0.4.0\"\n");

  // A manifest of another name has no lock update.
  put("crate/other.toml", "[package]\nname = \"core\"\nversion = \"0.4.0\"\n");
  // The result has two layers: the outer one says that the call succeeded, and the inner empty
  // value says there is no lock to update. Both the file name and the kind must be Cargo's, as the
  // next check shows with the right name and the wrong kind.
  EXPECT_EQ(*cargo_lock_update(repo_.root / "crate/other.toml", VersionSourceKind::Cargo, "0.4.0", "0.5.0"),
            std::nullopt);
  EXPECT_EQ(*cargo_lock_update(repo_.root / "crate/Cargo.toml", VersionSourceKind::Npm, "0.4.0", "0.5.0"),
            std::nullopt);
}

TEST_F(ReleaseBump, FailedLockWriteRestoresTheManifest) {
  const std::string manifest = "[package]\nname = \"core\"\nversion = \"1.0.0\"\n";
  std::string lock = "[[package]]\nname = \"core\"\nversion = \"1.0.0\"\n";
  // The padding is carried over into the updated lock, so the new text is still far above the
  // limit and its write must fail.
  lock += std::string(64 * 1024, '#') + "\n";  // larger than the write limit below
  put("Cargo.toml", manifest);
  put("Cargo.lock", lock);
  const auto w = ws("Cargo.toml", VersionSourceKind::Cargo);

  // Files may not grow beyond 4 KiB for the bump: the lock write fails, the manifest fits.
  const auto bumped = [&] {
    const model_test::FileSizeLimit limit(4096);
    return bump_version(w, "1.1.0", false);
  }();

  ASSERT_FALSE(bumped.ok());
  const std::string lock_path = (repo_.root / "Cargo.lock").string();
  EXPECT_TRUE(bumped.message().starts_with("Failed to write Cargo lockfile " + lock_path + ": ")) << bumped.message();
  // The limit still holds while the bump undoes its work, and the old lock is as large as the new
  // one, so putting it back fails as well. The message must report this next to the first error.
  EXPECT_NE(bumped.message().find("; restoring " + lock_path + " also failed: "), std::string::npos);
  // The small manifest fits under the limit, so its restore succeeds and must not be mentioned.
  EXPECT_EQ(bumped.message().find("; restoring " + (repo_.root / "Cargo.toml").string()), std::string::npos);
  EXPECT_EQ(text("Cargo.toml"), manifest);
}

// ----- milestones ----------------------------------------------------------------

using model_types::Issue;
using model_types::Milestone;
using model_types::MilestoneStatus;
using model_types::Status;

Issue issue_of(std::string id, Status status, std::optional<std::string> milestone) {
  Issue i;
  // The title has to be built before the next line moves the id away.
  i.title = "Title " + id;
  i.id = std::move(id);
  i.status = status;
  i.milestone = std::move(milestone);
  return i;
}

Milestone milestone_of(std::string id, std::optional<std::string> target = std::nullopt) {
  Milestone m;
  m.milestone_id = std::move(id);
  m.title = "Release";
  m.target_version = std::move(target);
  // A fixed time keeps these milestones the same from run to run; the status is left at its
  // default, Open.
  m.recorded_at = "2026-01-01T00:00:00Z";
  return m;
}

TEST_F(ReleaseBump, MilestonesAreBuiltWithFreshIds) {
  workspace::Workspace w;
  w.root = repo_.root;
  EXPECT_EQ(build_milestone(w, {" \t ", "1.0"}).message(), "Milestone title must not be empty");
  // The title is trimmed, but the target version is kept as it was given, spaces included.
  auto first = build_milestone(w, {"  Beta  ", std::string(" 1.0 ")});
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(first->milestone_id, "MS-01");  // the refused title took no id
  EXPECT_EQ(first->title, "Beta");
  EXPECT_EQ(first->target_version, " 1.0 ");
  EXPECT_EQ(first->status, MilestoneStatus::Open);
  EXPECT_FALSE(first->closed_at);
  EXPECT_TRUE(first->recorded_at.ends_with("Z")) << first->recorded_at;
  // Built before the first is added: still a new id.
  EXPECT_EQ(build_milestone(w, {"Gamma", std::nullopt})->milestone_id, "MS-02");
  // Ids continue from the highest number known, whether it was handed out earlier or stands in the
  // list: MS-02 was the last one given, the list holds MS-07, so MS-08 follows.
  w.milestones.push_back(milestone_of("MS-07"));
  auto next = build_milestone(w, {"Delta", std::nullopt});
  EXPECT_EQ(next->milestone_id, "MS-08");
  EXPECT_EQ(next->target_version, std::nullopt);
}

TEST(Milestones, CloseAndLink) {
  std::vector<Milestone> list{milestone_of("MS-01"), milestone_of("MS-02")};
  // Ids are matched exactly, including case and the leading zero.
  EXPECT_EQ(close_milestone(list, "MS-9").message(), "Milestone MS-9 not found");
  EXPECT_EQ(close_milestone(list, "ms-01").message(), "Milestone ms-01 not found");
  ASSERT_TRUE(close_milestone(list, "MS-02").ok());
  EXPECT_EQ(list[1].status, MilestoneStatus::Closed);
  ASSERT_TRUE(list[1].closed_at);
  EXPECT_EQ(list[0].status, MilestoneStatus::Open);
  // An old closing time makes an overwrite visible: a second close must fail and keep it.
  list[1].closed_at = "2020-01-01T00:00:00Z";
  EXPECT_EQ(close_milestone(list, "MS-02").message(), "Milestone MS-02 is already closed");
  EXPECT_EQ(list[1].closed_at, "2020-01-01T00:00:00Z");

  workspace::Workspace w;
  w.milestones = list;
  w.issues = {issue_of("ISS-01", Status::Backlog, "MS-01")};
  // The milestone is looked up before the issue, so with both missing the milestone is reported.
  // Neither failed call may change the link ISS-01 already has.
  EXPECT_EQ(link_issue_to_milestone(w, "ISS-09", "MS-09").message(), "Milestone MS-09 not found");
  EXPECT_EQ(link_issue_to_milestone(w, "ISS-09", "MS-02").message(), "Issue ISS-09 not found");
  EXPECT_EQ(w.issues[0].milestone, "MS-01");
  // Linking replaces the earlier milestone, and a closed one is accepted: MS-02 was closed above,
  // before the list was copied.
  ASSERT_TRUE(link_issue_to_milestone(w, "ISS-01", "MS-02").ok());
  EXPECT_EQ(w.issues[0].milestone, "MS-02");
}

TEST_F(ReleaseBump, ReleaseReadinessAndVersionGuidance) {
  put("VERSION", "1.2.0\n");
  put("FOUR", "1.2.0.1\n");
  using Config = std::optional<std::pair<std::string, VersionSourceKind>>;
  const Config plain = std::make_pair(std::string("VERSION"), VersionSourceKind::PlainText);
  const std::string notes = "\nRelease notes draft\n- ISS-01: Title ISS-01\n- ISS-03: Title ISS-03\n";
  const std::string ready = "Milestone [MS-01] is release-ready: all 2 issue(s) done.\n\nVersion guidance\n";
  struct Case {
    std::string name;
    std::optional<std::string> target;
    Config config;
    std::string report;
  };
  // The expected text is taken from a real failed read because its end depends on the system. The
  // next line checks its start, so the comparison below does not rest on an unrelated message.
  const std::string read_error = read_version(ws("GONE", VersionSourceKind::PlainText)).message();
  ASSERT_TRUE(read_error.starts_with("Failed to read version file " + (repo_.root / "GONE").string() + ": "));
  for (const Case& c : std::vector<Case>{
           {"no target", std::nullopt, plain, "- No milestone target_version set; no version bump suggested.\n"},
           {"no source", "1.3.0", std::nullopt,
            "- Target version: 1.3.0\n- No version source configured. Run `olvet version set-source <file> --kind "
            "<cargo|npm|plaintext>`.\n"},
           {"unreadable", "1.3.0", std::make_pair(std::string("GONE"), VersionSourceKind::PlainText),
            "- Target version: 1.3.0\n- Could not read current version from GONE: " + read_error + "\n"},
           {"padded equal", "1.2", plain,
            "- Target version: 1.2\n- Current version: 1.2.0 (VERSION)\n- Version source already matches the "
            "milestone target.\n"},
           {"ahead", "1.2.0", std::make_pair(std::string("FOUR"), VersionSourceKind::PlainText),
            "- Target version: 1.2.0\n- Current version: 1.2.0.1 (FOUR)\n- Current version is ahead of the milestone "
            "target; confirm the milestone target before release.\n"},
           {"not numeric", "next", plain,
            "- Target version: next\n- Current version: 1.2.0 (VERSION)\n- Version formats are not comparable; "
            "confirm manually or run `olvet version bump next --dry-run`.\n"},
           {"behind", "1.10.0", plain,
            "- Target version: 1.10.0\n- Current version: 1.2.0 (VERSION)\n- Version bump suggested: `olvet version "
            "bump 1.10.0 --dry-run`, then `olvet version bump 1.10.0`.\n"},
       }) {
    workspace::Workspace w;
    w.root = repo_.root;
    w.milestones = {milestone_of("MS-01", c.target), milestone_of("MS-02")};
    // The open issues belong to another milestone or to none, so they must neither block MS-01 nor
    // appear in its notes.
    w.issues = {issue_of("ISS-01", Status::Done, "MS-01"), issue_of("ISS-02", Status::Backlog, "MS-02"),
                issue_of("ISS-03", Status::Done, "MS-01"), issue_of("ISS-04", Status::Backlog, std::nullopt)};
    if (c.config) w.version_config = project_store::milestone_types::VersionConfig{c.config->first, c.config->second};
    auto report = release_readiness_report(w, "MS-01");
    ASSERT_TRUE(report.ok()) << c.name << ": " << report.message();
    EXPECT_EQ(*report, ready + c.report + notes) << c.name;
  }
}

TEST(Milestones, ReadinessRefusalsAndEmptyMilestones) {
  workspace::Workspace w;
  w.milestones = {milestone_of("MS-01"), milestone_of("MS-02")};
  // A milestone without issues counts as ready, with a total of 0 and a placeholder line in the
  // notes.
  EXPECT_EQ(*release_readiness_report(w, "MS-01"),
            "Milestone [MS-01] is release-ready: all 0 issue(s) done.\n\nVersion guidance\n- No milestone "
            "target_version set; no version bump suggested.\n\nRelease notes draft\n- No completed milestone issues.\n");
  EXPECT_EQ(release_readiness_report(w, "MS-03").message(), "Milestone MS-03 not found");
  // For readiness anything that is not Done counts as open, declined issues included. MS-01
  // therefore has two open ones, ISS-02 and ISS-03, and the single declined issue further down is
  // enough to block it.
  w.issues = {issue_of("ISS-01", Status::Done, "MS-01"), issue_of("ISS-02", Status::Declined, "MS-01"),
              issue_of("ISS-03", Status::Active, "MS-01"), issue_of("ISS-04", Status::Backlog, "MS-02")};
  EXPECT_EQ(release_readiness_report(w, "MS-01").message(), "Milestone MS-01 (Release) has 2 open issue(s): ISS-02, ISS-03");
  EXPECT_EQ(check_release_readiness(w, "MS-02").message(), "Milestone MS-02 (Release) has 1 open issue(s): ISS-04");
  w.issues = {issue_of("ISS-02", Status::Declined, "MS-01")};
  EXPECT_EQ(release_readiness_report(w, "MS-01").message(), "Milestone MS-01 (Release) has 1 open issue(s): ISS-02");
  EXPECT_EQ(release_notes_draft_for_issues({issue_of("ISS-02", Status::Declined, std::nullopt)}),
            "\nRelease notes draft\n- No completed milestone issues.\n");
}

TEST(Milestones, CompletionSummary) {
  workspace::Workspace w;
  w.milestones = {milestone_of("MS-01", "2.0.0"), milestone_of("MS-02")};
  w.milestones[1].status = MilestoneStatus::Closed;
  // The milestone "MS-02x" of the last issue merely starts like MS-02, so MS-02 must still report
  // 0/0: ids are compared whole.
  w.issues = {issue_of("ISS-01", Status::Active, "MS-01"), issue_of("ISS-02", Status::Backlog, "MS-01"),
              issue_of("ISS-03", Status::Done, "MS-01"), issue_of("ISS-04", Status::Declined, "MS-01"),
              issue_of("ISS-05", Status::Done, "MS-02x")};
  // Declined issues count towards the total but not as done, which gives 1/4. The summary lists
  // the issues whatever their status, while the notes draft names just the finished one.
  EXPECT_EQ(*milestone_completion_summary(w, "MS-01"),
            "## Milestone MS-01: Release\n\n**Status:** Open\n**Target version:** 2.0.0\n\n**Issues:** 1/4 done\n\n"
            "### Issues\n\n- [ISS-01] Title ISS-01 (ACTIVE)\n- [ISS-02] Title ISS-02 (BACKLOG)\n- [ISS-03] Title "
            "ISS-03 (DONE)\n- [ISS-04] Title ISS-04 (DECLINED)\n\nRelease notes draft\n- ISS-03: Title ISS-03\n");
  // Without a target version or issues, the matching line and the Issues section are left out
  // altogether.
  EXPECT_EQ(*milestone_completion_summary(w, "MS-02"),
            "## Milestone MS-02: Release\n\n**Status:** Closed\n\n**Issues:** 0/0 done\n\nRelease notes draft\n- No "
            "completed milestone issues.\n");
  EXPECT_EQ(milestone_completion_summary(w, "MS-03").message(), "Milestone MS-03 not found");
}

TEST(Milestones, ActivePlanCompletion) {
  using plan::PlanEntry;
  std::vector<Issue> issues = {issue_of("ISS-01", Status::Done, std::nullopt),
                               issue_of("ISS-02", Status::Active, std::nullopt),
                               issue_of("ISS-03", Status::Declined, std::nullopt),
                               issue_of("ISS-04", Status::Backlog, std::nullopt),
                               issue_of("ISS-05", Status::Backlog, std::nullopt)};
  // ISS-05 stays in the backlog but has been superseded, which is enough for a plan to treat it as
  // settled.
  issues[4].superseded_by = "ISS-01";
  struct Case {
    std::string name;
    std::vector<PlanEntry> entries;
    std::optional<std::string> active = "plan-a";
    bool archived = false;
    bool complete = false;
    bool without_issues = false;
  };
  // The plan is complete when each entry is local and its issue is done, declined or superseded.
  // Here, unlike in the readiness check, a declined issue does not hold things up. An entry for
  // "web" blocks completion even though ISS-01 is done locally, since its state there is unknown.
  // An empty plan, a missing issue and an archived plan give no result.
  const std::vector<Case> cases = {
      {"finishing the last one", {{"local", "ISS-01"}, {"local", "ISS-02"}}, "plan-a", false, true},
      {"declined, superseded, any case of local", {{"LOCAL", "ISS-03"}, {"Local", "ISS-05"}, {"local", "ISS-02"}},
       "plan-a", false, true},
      {"another entry still open", {{"local", "ISS-02"}, {"local", "ISS-04"}}},
      {"a cross-project entry", {{"local", "ISS-02"}, {"web", "ISS-01"}}},
      {"an issue that is missing", {{"local", "ISS-02"}, {"local", "ISS-99"}}},
      {"an empty plan", {}},
      {"no active plan", {{"local", "ISS-02"}}, std::nullopt},
      {"the active id names no plan", {{"local", "ISS-02"}}, "plan-b"},
      {"an archived plan", {{"local", "ISS-02"}}, "plan-a", true},
      {"an empty issue list", {{"local", "ISS-02"}}, "plan-a", false, false, true},
  };
  for (const Case& c : cases) {
    plan::AllPlans plans;
    // The default plan would be finished by ISS-02 as well, so the cases with no active plan show
    // that it is not reported in place of a named one.
    plans.default_plan.entries = {{"local", "ISS-02"}};
    plans.named_plans.push_back(plan::NamedPlan{"plan-a", "Sprint", plan::Plan{c.entries}, std::nullopt, c.archived});
    plans.active_plan_id = c.active;
    const std::vector<Issue> list = c.without_issues ? std::vector<Issue>{} : issues;
    // ISS-02 is still Active in the list: the function must take the id it is given as done and
    // not wait for the stored status to say so.
    auto done = active_plan_completion_after_issue_done(plans, list, "ISS-02");
    if (c.complete) {
      EXPECT_EQ(done, (CompletedPlan{"plan-a", "Sprint"})) << c.name;
    } else {
      EXPECT_EQ(done, std::nullopt) << c.name;
    }
  }
}

}  // namespace
}  // namespace olvet::model::service_release
