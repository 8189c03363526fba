// What `doctor` and `backup create` print of constructed reports: a zero-byte record always
// comes with store drift in a real checkout, and a bundle that git verified always
// verifies, so those forms are shown on reports built here.
#include <gtest/gtest.h>

#include "src/main_dispatch/handlers/handlers_admin.hpp"

namespace {

using olvet::main_dispatch::handlers::backup_report_lines;
using olvet::main_dispatch::handlers::doctor_faults_text;
using olvet::model::doctor::DoctorReport;
using olvet::model::doctor::StoreDrift;
using olvet::model::project_backup::BackupReport;

// The heading appears with nothing under it, because the zero-byte entry makes the report
// unhealthy but adds no line to the text.
TEST(DoctorFaults, AZeroByteRegressionHasNoLineOfItsOwn) {
  DoctorReport only_zero_byte;
  // Set explicitly so that no drift line can appear and the zero-byte entry is the sole fault.
  only_zero_byte.store_drift = StoreDrift::InSync;
  only_zero_byte.zero_byte_regressions.push_back({".olvet/records/decisions/DEC-01.rec", "c0ffee", "beef", 120});
  // Establishes that the report counts as unhealthy; without this, the bare heading could be
  // mistaken for the output of a healthy one.
  ASSERT_FALSE(olvet::model::doctor::is_healthy(only_zero_byte));
  EXPECT_EQ(doctor_faults_text(only_zero_byte), "doctor: found store durability faults:\n");
}

// Sets one fault of each printed kind and compares the whole text, which pins both wording and
// order. Two tracked paths give one summary line with the count 2 and then a line per path, while
// dangling references get a full line each.
TEST(DoctorFaults, EveryFaultInItsOrder) {
  DoctorReport all;
  all.store_unreadable = "record ISS-02 is empty";
  all.tracked_store_paths = {".olvet/store.meta", ".olvet/records/issues/ISS-01.rec"};
  all.dangling_plan_refs = {{"Backlog", "ISS-07"}, {"P", "ISS-08"}};
  all.ahead = {{"refs/heads/main", "refs/remotes/origin/main", 2}};
  all.store_drift = StoreDrift::Behind;
  EXPECT_EQ(doctor_faults_text(all),
            "doctor: found store durability faults:\n"
            "  store unreadable — dangling-ref scan skipped: record ISS-02 is empty\n"
            "  legacy in-tree store: 2 .olvet path(s) tracked on main (should be sidecar-only, DEC-51)\n"
            "    - .olvet/store.meta\n    - .olvet/records/issues/ISS-01.rec\n"
            "  dangling plan ref: plan 'Backlog' lists 'ISS-07' but no record exists\n"
            "  dangling plan ref: plan 'P' lists 'ISS-08' but no record exists\n"
            "  unpublished: refs/heads/main is AHEAD of refs/remotes/origin/main by 2 commit(s)\n"
            "  store drift: working .olvet is BEHIND refs/olvet/store (a bare fetch advanced the ref past it) — "
            "reads are stale; `--fix` reconciles from the ref (SAFE-08/DURA-09)\n");
}

// Describes a complete, verified backup. Each call returns a fresh value, so a test can spoil
// single fields without affecting the others.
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
  // The three refs appear as a count, not by name, and the detail of a passed check is not
  // printed. The path is quoted in the restore command, which keeps a path with spaces in one
  // piece.
  const auto lines = backup_report_lines(report());
  EXPECT_EQ(lines.out,
            "Backed up to backups/demo-2026-01-02.bundle\n  size:   4096 bytes\n  refs:   3\n"
            "  issues: included (the issue store is in this file)\n  verify: passed\n\n"
            "Keep this file anywhere you like, including a cloud folder — it is inert.\n"
            "Restore it with: olvet backup restore \"backups/demo-2026-01-02.bundle\" --into <new folder>\n");
  // Nothing goes to the error text when the backup is complete.
  EXPECT_EQ(lines.err, "");
}

TEST(BackupLines, AnIncompleteBackupSaysWhy) {
  BackupReport unverified = report();
  // Changing the flag alone is what turns the verify line to FAILED and removes the restore hint;
  // the detail text merely supplies the reason in the error output.
  unverified.verified = false;
  unverified.verify_detail = "error: Repository lacks these prerequisite commits";
  auto lines = backup_report_lines(unverified);
  EXPECT_NE(lines.out.find("  verify: FAILED\n"), std::string::npos) << lines.out;
  // An incomplete bundle must not come with instructions for restoring from it.
  EXPECT_EQ(lines.out.find("Restore it with"), std::string::npos) << lines.out;
  EXPECT_EQ(lines.err,
            "\nThis file is not a complete backup of the project. The bundle check failed: error: Repository lacks "
            "these prerequisite commits\n");

  // Two reasons at once: both follow the same opening sentence, the absent store first and the
  // failed check second.
  BackupReport storeless = report();
  // The refs still list `refs/olvet/store`, so the NOT INCLUDED line shows that this flag decides,
  // not a search through the refs.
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
