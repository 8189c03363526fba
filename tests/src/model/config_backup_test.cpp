// Configuration backups on real files: copy names, the manifest word for word, the
// private modes, and files that cannot be read or copies that cannot be written (made
// so by a directory or a file in the way, as permission bits bind no root user).
#include "src/model/config_backup.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/src/datetime.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace olvet::model::config_backup {
namespace {

namespace fs = std::filesystem;
using morvex_test::TempRepo;

// The mask keeps the permission and special bits and drops the file type. If `stat` fails, the
// zeroed struct yields 0 alongside the recorded failure.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// The umask belongs to the whole process, so the destructor puts the old one back even when an
// ASSERT leaves the test early.
struct Umask {
  mode_t saved;
  explicit Umask(mode_t m) : saved(::umask(m)) {}
  ~Umask() { ::umask(saved); }
};

// A record without a copy is noted as a failure and gives an empty path, so the caller goes on
// without dereferencing null. ASSERT could not be used here, as it needs a function returning
// void.
fs::path copy_of(const BackupRecord& r) {
  const auto* s = std::get_if<BackupOutcome::Saved>(&r.outcome.value);
  EXPECT_NE(s, nullptr) << r.source;
  return s != nullptr ? s->copy : fs::path();
}

TEST(ConfigBackupNames, ParentTwoUnderscoresAndFile) {
  // Only the last folder and the file name are used. The root folder adds no prefix, a path
  // without a usable file name becomes `unnamed`, and the byte \xe9, which is not valid UTF-8, is
  // replaced by the three bytes of U+FFFD.
  const std::pair<fs::path, std::string> cases[] = {
      {"/home/ann/.claude/settings.json", ".claude__settings.json"},
      {"a/config.toml", "a__config.toml"},
      {"config.toml", "config.toml"},
      {"/config.toml", "config.toml"},
      {"/", "unnamed"},
      {"dir/..", "dir__unnamed"},
      {"x/caf\xe9/c.toml", "caf\xef\xbf\xbd__c.toml"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(copy_base_name(path), name) << path;
}

TEST(ConfigBackupStamp, TimeWithHyphensForColons) {
  const std::string stamp = backup_stamp();
  EXPECT_EQ(stamp.find(':'), std::string::npos) << stamp;
  EXPECT_EQ(stamp.back(), 'Z');
  // Must come before the two writes below. A time in whole seconds such as 2001-02-03T04-05-06Z
  // has 20 characters, with the hyphens that replace colons at 13 and 16; a fraction only makes it
  // longer.
  ASSERT_GE(stamp.size(), 20u);
  std::string time = stamp;
  time[13] = ':';
  time[16] = ':';
  EXPECT_TRUE(base::datetime::parse_rfc3339(time).has_value()) << stamp;
}

TEST(ConfigBackup, NothingToSaveCreatesNothing) {
  TempRepo t;
  const fs::path root = t.root / "backups";
  // Both an empty list and a list of absent files must leave the backup root uncreated, so the
  // folder may only be made once there is something to copy.
  for (const auto& files : {std::vector<fs::path>{}, std::vector<fs::path>{t.root / "no.toml", t.root / "x/y"}}) {
    const BackupRun run = backup_files(root, files);
    EXPECT_EQ(run.records.size(), files.size());
    for (const BackupRecord& r : run.records) EXPECT_TRUE(std::holds_alternative<BackupOutcome::Missing>(r.outcome.value));
    EXPECT_TRUE(run.saved().empty());
    EXPECT_TRUE(run.failures().empty());
    EXPECT_FALSE(fs::exists(root));
  }
}

TEST(ConfigBackup, CopiesNamesManifestAndPrivateModes) {
  TempRepo t;
  Umask open_umask(0);  // nothing may rely on the umask for privacy
  t.write("a/config.toml", "token = \"secret-a\"\n");
  // The length is given because the text holds a NUL, where a plain literal would end. Five
  // letters, the NUL, \xff, \r and \n make 9 bytes.
  t.write("b/config.toml", std::string("bytes\0\xff\r\n", 9));
  ::chmod((t.root / "a/config.toml").c_str(), 0644);
  const fs::path root = t.root / "home/.olvet/backups";
  // The list mixes an absent file and a repeated one. The absent file still gets its record, at
  // index 1, so records line up with the input.
  const std::vector<fs::path> files = {t.root / "a/config.toml", t.root / "gone.json", t.root / "b/config.toml",
                                       t.root / "a/config.toml"};
  const BackupRun run = backup_files(root, files);
  ASSERT_EQ(run.records.size(), 4u);
  EXPECT_EQ(run.folder.parent_path(), root);
  EXPECT_TRUE(std::holds_alternative<BackupOutcome::Missing>(run.records[1].outcome.value));
  const std::vector<std::string> names = {copy_of(run.records[0]).filename(), copy_of(run.records[2]).filename(),
                                          copy_of(run.records[3]).filename()};
  // Two files named config.toml are told apart by their folder. The second copy of the same file
  // finds its name taken and gets `.2` at the end.
  EXPECT_EQ(names, (std::vector<std::string>{"a__config.toml", "b__config.toml", "a__config.toml.2"}));
  for (const BackupRecord& r : run.saved()) {
    EXPECT_EQ(copy_of(r).parent_path(), run.folder);
    EXPECT_EQ(git_test::file_text(copy_of(r)), git_test::file_text(r.source));
    // The first source was set to 0644, so a copy that took over its source's mode would fail
    // here.
    EXPECT_EQ(mode_of(copy_of(r)), 0600u) << copy_of(r);
  }
  EXPECT_EQ(run.saved().size(), 3u);
  EXPECT_TRUE(run.failures().empty());
  // With a umask of 0, a folder made without an explicit mode would come out as 0777.
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(run.folder), 0700u);
  const fs::path manifest = run.folder / "MANIFEST.txt";
  EXPECT_EQ(mode_of(manifest), 0600u);
  // Entries follow the order of the input, the repeated file is listed under each of its copy
  // names, and gone.json does not appear.
  EXPECT_EQ(git_test::file_text(manifest),
            "Olvet saved these files before writing to them.\n"
            "They are never restored automatically. To undo a change, copy a file\n"
            "back over its original by hand.\n\n"
            "a__config.toml\n  came from  " + files[0].string() + "\n"
            "b__config.toml\n  came from  " + files[2].string() + "\n"
            "a__config.toml.2\n  came from  " + files[3].string() + "\n");
  // Only the run folder's ancestors above the backup root keep the usual modes.
  EXPECT_EQ(mode_of(root.parent_path()), 0777u);
}

// A root that is already there is the user's own and is not tightened. Privacy then rests on the
// run folder, which is still 0700.
TEST(ConfigBackup, AnExistingBackupRootKeepsItsMode) {
  TempRepo t;
  t.mkdir("backups");
  ::chmod((t.root / "backups").c_str(), 0755);
  t.write("c/f.json", "{}");
  const BackupRun run = backup_files(t.root / "backups", {t.root / "c/f.json"});
  ASSERT_EQ(run.saved().size(), 1u);
  EXPECT_EQ(mode_of(t.root / "backups"), 0755u);
  EXPECT_EQ(mode_of(run.folder), 0700u);
}

TEST(ConfigBackup, UnreadableFilesAndUnwritableCopiesAreRecordsNotFailures) {
  TempRepo t;
  t.write("ok/settings.json", "{\"a\":1}");
  t.mkdir("dir/settings.json");  // a directory in the file's place
  // The failing file comes first, to show that the run carries on to the next one.
  const BackupRun run = backup_files(t.root / "backups", {t.root / "dir/settings.json", t.root / "ok/settings.json"});
  ASSERT_EQ(run.records.size(), 2u);
  EXPECT_EQ(run.records[0].outcome, (BackupOutcome{BackupOutcome::Failed{"cannot read it: Is a directory"}}));
  EXPECT_EQ(copy_of(run.records[1]).filename(), "ok__settings.json");
  // Each failure text is the source path, a colon and the record's reason.
  EXPECT_EQ(run.failures(),
            std::vector<std::string>{(t.root / "dir/settings.json").string() + ": cannot read it: Is a directory"});
  // The manifest lists only the saved file.
  EXPECT_EQ(git_test::file_text(run.folder / "MANIFEST.txt"),
            std::string(kManifestHeader) + "ok__settings.json\n  came from  " + (t.root / "ok/settings.json").string() +
                "\n");

  // A file where the backup root should be: every copy fails, nothing else is written.
  t.write("blocked", "x");
  // The root cannot be created because a plain file has its name. The source that does not exist
  // is still reported as missing and not as a failed copy.
  const BackupRun blocked = backup_files(t.root / "blocked", {t.root / "ok/settings.json", t.root / "none"});
  ASSERT_EQ(blocked.records.size(), 2u);
  EXPECT_EQ(blocked.records[0].outcome,
            (BackupOutcome{BackupOutcome::Failed{"cannot write the copy: Not a directory"}}));
  EXPECT_TRUE(std::holds_alternative<BackupOutcome::Missing>(blocked.records[1].outcome.value));
  // The file in the way must be neither replaced nor emptied.
  EXPECT_EQ(git_test::file_text(t.root / "blocked"), "x");
}

TEST(ConfigBackup, DefaultRootUnderTheHomeDirectory) {
  TempRepo t;
  // The default root is worked out from HOME, so the test points HOME at its own folder and leaves
  // the real one alone.
  morvex_test::EnvGuard home("HOME", t.root.c_str());
  EXPECT_EQ(default_backup_root().value(), t.root / ".olvet" / "backups");
}

}  // namespace
}  // namespace olvet::model::config_backup
