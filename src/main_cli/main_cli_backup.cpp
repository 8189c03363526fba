/*
 * Declares the grammar of `backup create` and `backup restore` and turns a parsed one into a
 * BackupCommand. The two halves meet only through strings: the names and ids in the declaration
 * must be the ones read_command asks for. No folder or bundle is touched.
 */
#include "src/main_cli/main_cli_backup.hpp"

#include <string_view>
#include <utility>

#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::main_cli_backup {

namespace {

using base::cli_args::Arg;
using base::cli_args::Command;
using base::cli_args::Reader;
using main_cli_groups::positional;
using main_cli_groups::sub_command;

constexpr Arg kCreateArgs[] = {
    {.id = "to",
     .required = true,
     .help = "Folder to write the backup into. Olvet writes a file; where it lives is your choice — a bundle "
             "is inert, so a cloud folder is safe for it"}};
constexpr Arg kRestoreArgs[] = {
    positional("bundle", "The .bundle file to restore from"),
    {.id = "into", .required = true, .help = "A new, empty folder to restore into. An occupied folder is refused"},
};

// The options are required, so they are read as plain text with no empty case to handle. A name
// with no branch gives nullopt, not a default command.
std::optional<BackupCommand> read_command(std::string_view name, Reader& r) {
  if (name == "create") return Create{r.text("to")};
  if (name == "restore") return Restore{r.text("bundle"), r.text("into")};
  return std::nullopt;
}

}  // namespace

Command declare_backup_args(Command host) {
  return main_cli_groups::host_group(
      std::move(host), "BackupArgs",
      sub_command("create", "Create", "Write <project>-<date>.bundle into a folder you choose", kCreateArgs),
      sub_command("restore", "Restore", "Rebuild a working project from a backup file, into a new empty folder",
                  kRestoreArgs));
}

base::cli_args::ReadResult<BackupArgs> BackupArgs::from_arg_matches_mut(base::cli_args::Matches& matches) {
  return main_cli_groups::read_group<BackupArgs>(matches, read_command);
}

}  // namespace olvet::main_cli::main_cli_backup
