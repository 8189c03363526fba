#pragma once
// The store administration commands (doctor, resolve-store, migrate-stores, gc, backup) and
// reinstall. None is followed by the dispatcher's store commit; each reports on standard
// output and gives its own exit code, 1 also where a partial result leaves work undone.

#include "src/main_dispatch/handlers/handler_exit.hpp"
#include <filesystem>
#include <optional>
#include <string>

#include "src/main_cli/main_cli_backup.hpp"
#include "src/model/doctor.hpp"
#include "src/model/project_backup.hpp"

namespace olvet::main_dispatch::handlers {

HandlerExit run_doctor(const std::filesystem::path& root, bool fix);
// The faults header and one line per fault of an unhealthy report, in the order shown.
std::string doctor_faults_text(const model::doctor::DoctorReport& report);
// Without a side lists the conflicting records; with one resolves them by it.
HandlerExit run_resolve_store(const std::filesystem::path& root, const std::optional<std::string>& side);
HandlerExit run_migrate_stores(const std::filesystem::path& root, bool all, bool yes);
HandlerExit run_gc(const std::filesystem::path& root);
HandlerExit run_backup(const std::filesystem::path& root, const main_cli::main_cli_backup::BackupCommand& command);

// What `backup create` prints of a written bundle: the report lines on standard output and,
// for a bundle that is not a complete backup, the notice for standard error.
struct BackupLines {
  std::string out;
  std::string err;
};
BackupLines backup_report_lines(const model::project_backup::BackupReport& report);

// Rebuilds and reinstalls the program from the source package at `path`, then retires the
// resident owner of that workspace; a failed retirement still gives 0.
HandlerExit run_reinstall(const std::filesystem::path& path);

// Renders the governance overlay over a verified architecture bundle and writes it; the
// two folders are joined onto the repository root when relative. A project that does
// not load ends the process with 1.
HandlerExit run_export_architecture(const std::filesystem::path& root, const std::filesystem::path& morvex_bundle,
                            const std::filesystem::path& out_dir);

}  // namespace olvet::main_dispatch::handlers
