// What `backup create` prints of constructed reports: a bundle that git verified always
// verifies, so the incomplete forms are shown on reports built here.
#include <gtest/gtest.h>

#include "src/main_dispatch/handlers/handlers_admin.hpp"

namespace {

using olvet::main_dispatch::handlers::backup_report_lines;
using olvet::model::project_backup::BackupReport;

BackupReport report() {
  BackupReport r;
  r.path = "backups/demo-2026-01-02.bundle";
  r.refs = {"refs/heads/main", "refs/olvet/store", "HEAD"};
  r.size = 4096;
  r.includes_store = true;
  r.verified = true;
  r.verify_detail = "backups/demo-2026-01-02.bundle is okay";
  return r;
}

TEST(BackupLines, ACompleteBackupSaysHowToRestoreIt) {
  const auto lines = backup_report_lines(report());
  EXPECT_EQ(lines.out,
            "Backed up to backups/demo-2026-01-02.bundle\n  size:   4096 bytes\n  refs:   3\n"
            "  issues: included (the issue store is in this file)\n  verify: passed\n\n"
            "Keep this file anywhere you like, including a cloud folder — it is inert.\n"
            "Restore it with: olvet backup restore \"backups/demo-2026-01-02.bundle\" --into <new folder>\n");
  EXPECT_EQ(lines.err, "");
}

TEST(BackupLines, AnIncompleteBackupSaysWhy) {
  BackupReport unverified = report();
  unverified.verified = false;
  unverified.verify_detail = "error: Repository lacks these prerequisite commits";
  auto lines = backup_report_lines(unverified);
  EXPECT_NE(lines.out.find("  verify: FAILED\n"), std::string::npos) << lines.out;
  EXPECT_EQ(lines.out.find("Restore it with"), std::string::npos) << lines.out;
  EXPECT_EQ(lines.err,
            "\nThis file is not a complete backup of the project. The bundle check failed: error: Repository lacks "
            "these prerequisite commits\n");

  BackupReport storeless = report();
  storeless.includes_store = false;
  storeless.verified = false;
  storeless.verify_detail = "bad";
  lines = backup_report_lines(storeless);
  EXPECT_NE(lines.out.find("  issues: NOT INCLUDED\n"), std::string::npos) << lines.out;
  EXPECT_EQ(lines.err,
            "\nThis file is not a complete backup of the project. It does not hold the issue store (refs/olvet/store). "
            "The bundle check failed: bad\n");
}

}  // namespace
