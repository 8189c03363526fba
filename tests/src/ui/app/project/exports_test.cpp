// The dashboard's readable exports on a real project that `olvet` wrote: the four kinds'
// dialogs and texts, the ZIP read back by Python's zipfile, the folder export's files,
// targets that exist or lie inside the project, an unreadable record, a write cut short
// in a child process, a cancelled dialog and a modal that goes while its export runs.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/markdown_export.hpp"
#include "src/ui/app/modals.hpp"
#include "src/ui/kit/headless.hpp"
#include "tests/base/src/child_test.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/cli/cli_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace me = olvet::model::markdown_export;
namespace modals = olvet::ui::app::modals;
using modals::SettingsExportKind;

class DashboardExportTest : public cli_test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    out = tmp / "exports";
    fs::create_directories(out);
    init_store();
    // The plan has to exist before the issue that is filed under it.
    ASSERT_EQ(olvet({"plan", "new-plan", "Alpha"}).status, 0);
    file_issue("First thing to build", "Alpha");
  }

  // A listing of the archive by Python's zipfile: one line per entry.
  std::string zip_listing(const fs::path& archive) {
    // Prints what a ZIP entry carries besides its content. The upper 16 bits of external_attr hold
    // the Unix mode, printed in octal.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "print('comment=%r' % z.comment)\n"
        "for i in z.infolist():\n"
        "    print('%s method=%d date=%r mode=%o' % (i.filename, i.compress_type, i.date_time, i.external_attr >> 16))\n";
    // With -c, Python puts "-c" in argv[0], so the archive path arrives as argv[1].
    return olvet_like("python3", {"-c", script, archive.string()});
  }

  std::string zip_member(const fs::path& archive, const std::string& name) {
    // Writes without adding a newline, so the output can be compared with a file's whole text.
    return olvet_like("python3", {"-c",
                                  "import sys, zipfile\nsys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2])"
                                  ".decode())",
                                  archive.string(), name});
  }

  // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value; after a
  // failure the caller still gets whatever was printed.
  std::string olvet_like(const std::string& program, const std::vector<std::string>& args) {
    auto child = start_program(program, args);
    const auto r = child.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  fs::path out;
};

TEST_F(DashboardExportTest, EachKindHasItsDialogTextsAndDestination) {
  struct Row {
    SettingsExportKind kind;
    const char* button;
    bool save;
    const char* title;
    const char* name;
    const char* filter;
    const char* extension;
    const char* label;
    const char* success;  // for the chosen path /x/chosen
  };
  // Only the folder kind opens a folder picker, so it has no default name or filter, and its
  // destination is a new folder inside the chosen one: /x/chosen becomes /x/chosen/olvet-export.
  // The other kinds use the chosen path as it is.
  const Row rows[] = {
      {SettingsExportKind::Zip, "Everything — ZIP", true, "Export everything as readable Markdown",
       "olvet-export.zip", "ZIP archive", "zip", "ZIP export", "Exported everything to /x/chosen"},
      {SettingsExportKind::Folder, "Everything — folder", false, "Choose where to create the Olvet export folder", "",
       "", "", "export folder", "Exported everything to /x/chosen/olvet-export"},
      {SettingsExportKind::Issues, "Issues only", true, "Export all issues as readable Markdown", "olvet-issues.md",
       "Markdown", "md", "issues export", "Exported all issues to /x/chosen"},
      {SettingsExportKind::Adrs, "ADRs only", true, "Export all ADRs as readable Markdown", "olvet-adrs.md",
       "Markdown", "md", "ADR export", "Exported all ADRs to /x/chosen"},
  };
  for (const Row& r : rows) {
    const auto& spec = modals::settings_export_spec(r.kind);
    EXPECT_EQ(spec.button, r.button);
    EXPECT_EQ(spec.save_dialog, r.save) << r.button;
    EXPECT_EQ(spec.title, r.title);
    EXPECT_EQ(spec.default_name, r.name);
    EXPECT_EQ(spec.filter_name, r.filter);
    EXPECT_EQ(spec.filter_extension, r.extension);
    EXPECT_EQ(spec.label, r.label);
    // The success text is built from the computed destination, not the chosen path, so a wrong
    // folder name shows up here too.
    const fs::path destination = modals::export_destination(r.kind, "/x/chosen");
    EXPECT_EQ(modals::export_success_text(r.kind, destination), r.success);
  }
}

TEST_F(DashboardExportTest, TheZipHoldsTheFourFilesAsTheFolderExportWritesThemUnderAnyTimeZone) {
  const fs::path folder = out / "olvet-export";
  // Written once, as the reference for the archives and the single files below.
  ASSERT_TRUE(modals::run_export_task({repo, folder, SettingsExportKind::Folder}).ok());
  std::vector<std::string> names;
  for (const char* tz : {"UTC", "America/New_York", "Asia/Tokyo"}) {
    // Holds for one round. The C library caches the zone, hence the tzset after each change and
    // once more after the loop, when the guard is gone.
    base_test::EnvGuard zone{"TZ", tz};
    ::tzset();
    // Any path as chosen: no extension is added.
    const fs::path archive = out / ("everything-" + std::to_string(names.size()));
    // The list serves as a counter: the archives are everything-0, everything-1 and everything-2,
    // since a name already taken would be refused.
    names.push_back(tz);
    const auto status = modals::run_export_task({repo, archive, SettingsExportKind::Zip});
    ASSERT_TRUE(status.ok()) << status.message();
    // Method 8 is deflate and 100644 a regular file that its owner may write and others may read.
    // The date is the earliest a ZIP can hold; being fixed, it must come out the same in each
    // zone.
    EXPECT_EQ(zip_listing(archive),
              "comment=b''\n"
              "README.md method=8 date=(1980, 1, 1, 0, 0, 0) mode=100644\n"
              "issues.md method=8 date=(1980, 1, 1, 0, 0, 0) mode=100644\n"
              "adrs.md method=8 date=(1980, 1, 1, 0, 0, 0) mode=100644\n"
              "project.md method=8 date=(1980, 1, 1, 0, 0, 0) mode=100644\n")
        << tz;
    for (const char* name : {"README.md", "issues.md", "adrs.md", "project.md"}) {
      EXPECT_EQ(zip_member(archive, name), read(folder / name)) << name;
    }
  }
  ::tzset();
  // Equal files could also be equally empty, so one known title is looked for.
  EXPECT_NE(read(folder / "issues.md").find("First thing to build"), std::string::npos);

  // The single files are the same texts.
  ASSERT_TRUE(modals::run_export_task({repo, out / "issues.md", SettingsExportKind::Issues}).ok());
  ASSERT_TRUE(modals::run_export_task({repo, out / "adrs.md", SettingsExportKind::Adrs}).ok());
  EXPECT_EQ(read(out / "issues.md"), read(folder / "issues.md"));
  EXPECT_EQ(read(out / "adrs.md"), read(folder / "adrs.md"));
}

TEST_F(DashboardExportTest, NothingExistingIsTouchedAndNothingInsideTheProjectIsWritten) {
  write(out / "taken.zip", "mine");
  write(out / "taken.md", "mine");
  fs::create_directories(out / "olvet-export" / "keep");
  // The link exists but its target does not. A check that follows links would call the name free,
  // and the write could then create the target.
  fs::create_symlink(out / "nowhere", out / "dangling.md");
  struct Case {
    const char* name;
    SettingsExportKind kind;
    fs::path destination;
    std::string message;
  };
  const std::string refused = "Choose a destination outside this project so the export cannot change project files.";
  // Gives a path that reads as lying in the output folder but resolves into the project.
  fs::create_directory_symlink(repo, out / "into-project");
  // Each destination comes with its exact refusal. The last one shows that a missing parent folder
  // is an error and is not created on the way.
  const Case cases[] = {
      {"an existing archive", SettingsExportKind::Zip, out / "taken.zip",
       (out / "taken.zip").string() + " already exists. Choose a new name so nothing is overwritten."},
      {"an existing file", SettingsExportKind::Issues, out / "taken.md",
       (out / "taken.md").string() + " already exists. Choose a new name so nothing is overwritten."},
      {"a dangling link", SettingsExportKind::Adrs, out / "dangling.md",
       (out / "dangling.md").string() + " already exists. Choose a new name so nothing is overwritten."},
      {"an existing export folder", SettingsExportKind::Folder, out / "olvet-export",
       (out / "olvet-export").string() + " already exists. Choose a new name so nothing is overwritten."},
      {"inside the project", SettingsExportKind::Zip, repo / "export.zip", refused},
      {"inside through a link", SettingsExportKind::Folder, out / "into-project" / "olvet-export", refused},
      {"a missing parent", SettingsExportKind::Zip, out / "missing" / "x.zip",
       "Could not create ZIP export: No such file or directory"},
  };
  for (const Case& c : cases) {
    const auto status = modals::run_export_task({repo, c.destination, c.kind});
    // Fatal, because after an export that went through the remaining comparisons would mean
    // little.
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.message(), c.message) << c.name;
  }
  EXPECT_EQ(read(out / "taken.zip"), "mine");
  EXPECT_EQ(read(out / "taken.md"), "mine");
  // Asks about the link itself, while the next check would notice a file written through it.
  EXPECT_TRUE(fs::is_symlink(out / "dangling.md"));
  EXPECT_FALSE(fs::exists(out / "nowhere"));
  EXPECT_TRUE(fs::is_directory(out / "olvet-export" / "keep"));
  EXPECT_FALSE(fs::exists(repo / "export.zip"));
  EXPECT_FALSE(fs::exists(repo / "olvet-export"));
}

TEST_F(DashboardExportTest, AnUnreadableRecordStopsEveryKindAndCreatesNothing) {
  const auto records = repo / ".olvet" / "records" / "issues";
  fs::path record;
  // The fixture files a single issue, so whichever path the loop ends on is that issue's record.
  for (const auto& entry : fs::directory_iterator(records)) record = entry.path();
  // Without a record there would be nothing to damage, and the test would have no cause for the
  // failures it expects.
  ASSERT_FALSE(record.empty());
  write(record, "damaged");
  for (SettingsExportKind kind : modals::kSettingsExportKinds) {
    const fs::path destination = out / "target";
    // For the folder kind this gives target/olvet-export, for the others target itself; in both
    // cases target must not appear.
    const auto status = modals::run_export_task({repo, modals::export_destination(kind, destination), kind});
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.message().starts_with("Export stopped because 1 project record(s) could not be read: "))
        << status.message();
    EXPECT_FALSE(fs::exists(destination));
  }
  // Looks at the whole output folder, so a leftover under another name would be caught as well.
  EXPECT_TRUE(fs::is_empty(out));
  // The destination is judged before the project is read.
  const auto inside = modals::run_export_task({repo, repo / "x.zip", SettingsExportKind::Zip});
  // The record is still damaged, so getting the destination's message rather than the record's is
  // what proves the order.
  ASSERT_FALSE(inside.ok());
  EXPECT_EQ(inside.message(), "Choose a destination outside this project so the export cannot change project files.");
}

// Writes the export of the project at OLVET_EXPORT_REPO to OLVET_EXPORT_DESTINATION
// (a ZIP when OLVET_EXPORT_ZIP is 1) where no file may grow past 64 bytes: the write
// fails with the system's text and leaves nothing.
TEST(DashboardExportChild, AWriteUnderASmallFileSizeLimit) {
  // The limit and the ignored signal apply to the whole process and would disturb other tests, so
  // an ordinary run skips this one.
  if (!base_test::started_as_child()) GTEST_SKIP() << "only as the child of AWriteCutShortLeavesNoArchiveAndNoFolder";
  const fs::path destination = base_test::child_parameter("OLVET_EXPORT_DESTINATION");
  const bool zip = base_test::child_parameter("OLVET_EXPORT_ZIP") == "1";
  // The texts are built before the limit is set, so that only the write of the export can run into
  // it.
  const auto files = me::build_everything(base_test::child_parameter("OLVET_EXPORT_REPO"));
  ASSERT_TRUE(files.ok()) << files.message();
  ::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write past the limit returns an error; by default the signal would end
  // the process before any clean-up could be seen.
  struct rlimit small {};
  small.rlim_cur = 64;
  // Only the soft limit is enforced on writes. The hard one is merely the ceiling for it, and a
  // system that does not allow this value fails the assertion below.
  small.rlim_max = RLIM_INFINITY;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto status = zip ? modals::write_zip_export(destination, *files) : modals::write_folder_export(destination, *files);
  ASSERT_FALSE(status.ok());
  // The folder's message has more text between its beginning and the system's reason, so only its
  // two ends are checked.
  EXPECT_TRUE(status.message().starts_with(zip ? "Could not write the ZIP export: File too large" : "Could not write "))
      << status.message();
  EXPECT_TRUE(status.message().ends_with("File too large")) << status.message();
  EXPECT_FALSE(fs::exists(destination));
}

// The child above's output when it failed; empty when it passed.
std::string write_cut_short(const fs::path& repo, const fs::path& destination, bool zip) {
  // Selects the test by name, so the string must follow any renaming of the test above.
  auto child = base_test::child_test("DashboardExportChild.AWriteUnderASmallFileSizeLimit");
  child.set_env("OLVET_EXPORT_REPO", repo.string())
      .set_env("OLVET_EXPORT_DESTINATION", destination.string())
      .set_env("OLVET_EXPORT_ZIP", zip ? "1" : "0");
  const auto outcome = base::process::run(child);
  const auto* finished = std::get_if<base::process::Finished>(&outcome);
  // A child that could not be started also yields a non-empty text, so it cannot pass for success.
  if (finished == nullptr) return "the child did not run";
  return base_test::passed(*finished) ? "" : finished->out + finished->err;
}

TEST_F(DashboardExportTest, AWriteCutShortLeavesNoArchiveAndNoFolder) {
  // Comparing with the empty string makes a failing child's output appear in this test's report.
  EXPECT_EQ(write_cut_short(repo, out / "cut.zip", true), "");
  EXPECT_EQ(write_cut_short(repo, out / "olvet-export", false), "");
  EXPECT_FALSE(fs::exists(out / "cut.zip"));
  EXPECT_FALSE(fs::exists(out / "olvet-export"));

  // A second entry of one name is refused before anything is written.
  std::vector<me::ExportFile> twice = {{"a.md", "x"}, {"a.md", "y"}};
  // Both entries are named a.md; the archive is refused as a whole, not written with one of them.
  const auto dup = modals::write_zip_export(out / "dup.zip", twice);
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.message(), "Could not add a file to the ZIP: Duplicate filename: a.md");
  EXPECT_FALSE(fs::exists(out / "dup.zip"));
}

// The desktop's dialogs, an outside interface: each request waits for the test to answer,
// and records what it was asked.
struct DialogStandIn {
  // Answers are given in the order the dialogs were asked for, oldest first.
  std::deque<std::function<void(std::optional<fs::path>)>> waiting;
  // One line per request with its arguments joined by bars, so a test compares a single string.
  std::vector<std::string> asked;
  olvet::ui::Dialogs dialogs() {
    olvet::ui::Dialogs d;
    d.id = 5;
    // The callbacks hold a pointer to this object, so it has to stay in place for as long as the
    // dialogs are used.
    d.pick_folder = [this](std::string title, std::function<void(std::optional<fs::path>)> answer) {
      asked.push_back("folder|" + title);
      waiting.push_back(std::move(answer));
    };
    d.save_file = [this](std::string title, std::string name, std::string filter, std::string extension,
                         std::function<void(std::optional<fs::path>)> answer) {
      asked.push_back("save|" + title + "|" + name + "|" + filter + "|" + extension);
      waiting.push_back(std::move(answer));
    };
    return d;
  }
  void answer(std::optional<fs::path> path) {
    // Taken off the queue before it is called, so a callback that opens another dialog finds the
    // queue in order.
    auto next = std::move(waiting.front());
    waiting.pop_front();
    next(std::move(path));
  }
};

TEST_F(DashboardExportTest, TheDialogsAnswerDrivesTheExportAndAModalThatGoesShowsNothing) {
  DialogStandIn stand_in;
  struct Seen {
    int answers = 0;
    std::optional<modals::ExportOutcome> last;
  };
  // Shared, not local by value, because the callbacks that update it are copied and run later.
  auto seen = std::make_shared<Seen>();
  auto mounted = std::make_shared<bool>(true);
  olvet::ui::Dialogs dialogs = stand_in.dialogs();
  // Filled in during a render, since a task can only be obtained from a component's context; it
  // must not be called before the first render.
  std::function<void(SettingsExportKind)> start;
  olvet::ui::HeadlessRuntime rt(
      [&, seen, mounted](olvet::ui::Cx& cx) {
        if (!*mounted) return olvet::ui::h("div");
        // A scope of its own stands for the modal: when a render leaves it out, the scope goes,
        // and its task with it.
        return cx.scope_of("settings", "", [&, seen](olvet::ui::Cx& inner) {
          const auto task = inner.task<base::Status>();
          start = [task, seen, &dialogs, this](SettingsExportKind kind) {
            // An outcome sets the status line and nullopt clears it. Counting answers as well as
            // keeping the last one lets the test tell no answer from an unchanged one.
            modals::run_settings_export(dialogs, task, repo, kind, [seen](std::optional<modals::ExportOutcome> o) {
              ++seen->answers;
              seen->last = std::move(o);
            });
          };
          return olvet::ui::h("div");
        });
      },
      {}, dialogs);

  start(SettingsExportKind::Issues);
  ASSERT_EQ(stand_in.asked.back(),
            "save|Export all issues as readable Markdown|olvet-issues.md|Markdown|md");
  stand_in.answer(std::nullopt);
  // Cancelling answers at once, with no job to run.
  EXPECT_EQ(seen->answers, 1);
  EXPECT_FALSE(seen->last.has_value());  // cancelled: the status line is cleared

  start(SettingsExportKind::Folder);
  ASSERT_EQ(stand_in.asked.back(), "folder|Choose where to create the Olvet export folder");
  stand_in.answer(out);
  // The export is queued when the dialog answers and runs only here, which gives the test a moment
  // between the two to close the modal.
  EXPECT_EQ(rt.run_jobs(), 1U);
  ASSERT_TRUE(seen->last.has_value());
  EXPECT_EQ(*seen->last, (modals::ExportOutcome{true, "Exported everything to " + (out / "olvet-export").string()}));

  start(SettingsExportKind::Zip);
  stand_in.answer(out / "olvet-export.zip");
  // The modal closes while the export waits on the pool: its answer is dropped, the
  // file is still written.
  *mounted = false;
  // The flag is a plain bool that nothing watches, so the render has to be requested by hand.
  rt.runtime().request_render();
  rt.settle();
  const int before = seen->answers;
  EXPECT_EQ(rt.run_jobs(), 1U);
  // The count is compared because the last outcome still holds the folder export's result and
  // would look valid.
  EXPECT_EQ(seen->answers, before);
  EXPECT_TRUE(fs::is_regular_file(out / "olvet-export.zip"));

  // A task that dies answers with the lost-task text.
  *mounted = true;
  // Rendering the scope again replaces start with one bound to a new task; the old one belongs to
  // the modal that went.
  rt.runtime().request_render();
  rt.settle();
  start(SettingsExportKind::Adrs);
  stand_in.answer(out / "adrs.md");
  // The job is lost instead of finishing, yet the mounted modal must still get an answer, or its
  // status line would never settle.
  EXPECT_EQ(rt.run_jobs_dying(), 1U);
  ASSERT_TRUE(seen->last.has_value());
  EXPECT_EQ(*seen->last, (modals::ExportOutcome{false, "The export task stopped before it finished."}));
}

}  // namespace
