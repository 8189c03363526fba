// Writing the overlay into real folders: every refusal before anything is created, the
// removal of generated pages only, links replaced instead of written through.

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/architecture_export.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace {

namespace ae = olvet::model::architecture_export;
namespace fs = std::filesystem;
using git_test::file_text;

// Each test builds an overlay in memory, writes it into a temporary folder and compares the
// returned names, the folder listing and the file bytes. The banner lets a test plant files that
// look generated, to see which of them a later export removes. Refused names leave no trace on
// disk, whereas a filesystem error part way through keeps the pages already written. The returned
// names follow the order of writing, without repeats.
const std::string kBanner(olvet::model::workspace::kGeneratedExportHeader);

// The overlay of a bundle with these subsystems, none of whose files any issue lists.
ae::ArchitectureExport overlay(const std::vector<std::string>& names) {
  ae::MorvexArchitecture architecture;
  architecture.schema = "morvex-architecture/1";
  for (const auto& name : names) architecture.subsystems.push_back({name, {}});
  // The tests index into the page order: subsystems as given, then README.md and APPENDIX.md, with
  // governance.json last.
  return ae::render_from_parts(architecture, olvet::model::workspace::Workspace{}, {}, {}, "../arch");
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order. Sorting by bytes puts upper-case names first, so
  // README.md comes before folder.md.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(GovernanceWriter, RefusesControlCharactersAndUnsafeNamesBeforeCreatingAnything) {
  morvex_test::TempRepo dir;
  // Both parents are missing too, so creating even the first of them would be noticed below.
  const fs::path out = dir.root / "a" / "b" / "gov";
  struct Case {
    std::vector<std::string> subsystems;
    std::string message;
  };
  // Where "Core" comes first, a good page precedes the bad one, which shows that all pages are
  // checked before the first is written. U+0085 is the two bytes c2 85, so the check has to work
  // on decoded characters and not on single bytes.
  const Case cases[] = {
      {{"Core", "Tab\there"},
       "refusing to write Tab\there.md: governed output contains disallowed control character U+0009"},
      {{"Car\rriage"}, "refusing to write Car\rriage.md: governed output contains disallowed control character U+000D"},
      {{"Next\xc2\x85line"},
       "refusing to write Next\xc2\x85line.md: governed output contains disallowed control character U+0085"},
      {{"Del\x7f"}, "refusing to write Del\x7f.md: governed output contains disallowed control character U+007F"},
      {{"Core", "api/v2"},
       "refusing to write \"api/v2.md\": a page name may not hold \"/\" or NUL, so it would not land in the overlay "
       "folder; rename the subsystem '\"api/v2\"' in morvex.toml"},
      {{"../escape"},
       "refusing to write \"../escape.md\": a page name may not hold \"/\" or NUL, so it would not land in the "
       "overlay folder; rename the subsystem '\"../escape\"' in morvex.toml"},
      {{"Core", "README"},
       "refusing to write README.md: the page of subsystem 'README' would take the name of the overlay's own "
       "README.md; rename the subsystem in morvex.toml"},
      {{"APPENDIX"},
       "refusing to write APPENDIX.md: the page of subsystem 'APPENDIX' would take the name of the overlay's own "
       "APPENDIX.md; rename the subsystem in morvex.toml"},
  };
  for (const auto& c : cases) {
    auto written = ae::write_architecture_export(out, overlay(c.subsystems));
    ASSERT_FALSE(written.ok()) << c.message;
    EXPECT_EQ(written.message(), c.message);
    EXPECT_FALSE(fs::exists(dir.root / "a")) << c.message;
  }
  // U+00A0 lies just past the control range that ends at U+009F, so it is allowed. The literal is
  // split because "b" is a hex digit and would otherwise be read as part of the \xa0 escape.
  auto kept = ae::write_architecture_export(out, overlay({"No\xc2\xa0" "break"}));
  ASSERT_TRUE(kept.ok()) << kept.message();
  EXPECT_EQ(kept->front(), "No\xc2\xa0" "break.md");
}

TEST(GovernanceWriter, RemovesOnlyStaleGeneratedPagesAndWritesEachNameOnce) {
  morvex_test::TempRepo dir;
  const fs::path out = dir.root / "gov";
  // A fixed umask makes the mode checked below predictable: 0666 without 022 is 0644. It belongs
  // to the whole process, so it is restored before the first ASSERT that could leave the test.
  const mode_t previous = ::umask(022);
  auto first = ae::write_architecture_export(out, overlay({"Core engine", "Old"}));
  ::umask(previous);
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(*first, (std::vector<std::string>{"Core engine.md", "Old.md", "README.md", "APPENDIX.md",
                                              "governance.json"}));
  struct stat st {};
  ASSERT_EQ(::stat((out / "Old.md").c_str(), &st), 0);
  // A page moved into place from a private 0600 temporary file would fail here.
  EXPECT_EQ(st.st_mode & 0777, 0644U);

  // Of the files planted here, only gone.md may be removed: it is a regular file with a lower-case
  // .md extension, readable as UTF-8 and starting with the banner. The others each miss one of
  // these conditions: no banner, another extension, a stray Latin-1 byte, or being a folder or a
  // pipe.
  dir.write("gov/notes.md", "my own notes\n");
  dir.write("gov/page.MD", kBanner + "\nupper-case extension\n");
  dir.write("gov/latin1.md", kBanner + "\n\xe9\n");
  dir.write("gov/gone.md", kBanner + "\nan earlier export's page\n");
  dir.write("gov/notes.txt", kBanner);
  fs::create_directory(out / "folder.md");
  ASSERT_EQ(::mkfifo((out / "pipe.md").c_str(), 0644), 0);
  // This text has no banner, yet it is overwritten because its name belongs to a current page. Its
  // length would expose an old tail left behind by a write that does not truncate.
  dir.write("gov/Core engine.md", "stale text that is much longer than the page itself will be, to see it shrink\n" +
                                      std::string(4096, 'x'));

  // "Core engine" twice: one page, counted once.
  const auto next = overlay({"Core engine", "Core engine"});
  auto second = ae::write_architecture_export(out, next);
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_EQ(*second, (std::vector<std::string>{"Core engine.md", "README.md", "APPENDIX.md", "governance.json"}));
  // Old.md is gone as well, since its subsystem is no longer in the overlay.
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"APPENDIX.md", "Core engine.md", "README.md", "folder.md",
                                                     "governance.json", "latin1.md", "notes.md", "notes.txt",
                                                     "page.MD", "pipe.md"}));
  EXPECT_EQ(file_text(out / "Core engine.md"), next.pages[0].second);
  EXPECT_EQ(file_text(out / "governance.json"), next.pages.back().second);
  EXPECT_EQ(file_text(out / "notes.md"), "my own notes\n");
}

TEST(GovernanceWriter, ReplacesALinkedPageInsteadOfWritingThroughIt) {
  morvex_test::TempRepo dir;
  const fs::path out = dir.root / "gov";
  fs::create_directories(out);
  dir.write("outside.txt", "precious\n");
  // Opening the page's path for writing would follow this link and overwrite the file outside the
  // folder.
  fs::create_symlink(dir.root / "outside.txt", out / "Core engine.md");
  const auto pages = overlay({"Core engine"});
  auto written = ae::write_architecture_export(out, pages);
  ASSERT_TRUE(written.ok()) << written.message();
  EXPECT_FALSE(fs::is_symlink(out / "Core engine.md"));
  EXPECT_EQ(file_text(out / "Core engine.md"), pages.pages[0].second);
  EXPECT_EQ(file_text(dir.root / "outside.txt"), "precious\n");
}

TEST(GovernanceWriter, ReportsAFolderThatCannotBeMadeOrWritten) {
  morvex_test::TempRepo dir;
  dir.write("file", "x");
  auto on_file = ae::write_architecture_export(dir.root / "file", overlay({"A"}));
  ASSERT_FALSE(on_file.ok());
  // The target exists as a regular file, so the failure comes from making the folder, and the
  // message gives the full path instead of a page name.
  EXPECT_EQ(on_file.message(), "failed to create " + (dir.root / "file").string() + ": Not a directory");
  // A folder where a page goes cannot be replaced; the pages before it stay written.
  const fs::path out = dir.root / "gov";
  // Creates the overlay folder along with the obstacle inside it, so the export gets as far as
  // writing pages.
  fs::create_directories(out / "B.md");
  auto blocked = ae::write_architecture_export(out, overlay({"A", "B"}));
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.message(), "failed to write B.md: Is a directory");
  // Writing stops at the first failure: A.md is the finished page, B.md is still the folder, and
  // README.md and the rest were never reached.
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"A.md", "B.md"}));
}

}  // namespace
