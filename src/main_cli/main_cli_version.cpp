/*
 * Declares the four version sub-commands on a host and reads the chosen one into a variant.
 * `read_command` relies on the same names and argument ids as the declaration.
 */
#include "src/main_cli/main_cli_version.hpp"

#include <string_view>
#include <utility>

#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::main_cli_version {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Command;
using base::cli_args::Reader;
using main_cli_groups::flag;
using main_cli_groups::positional;
using main_cli_groups::sub_command;

constexpr Arg kBumpArgs[] = {positional("target_version"), flag("dry_run")};
// `kind` has a default and may be omitted: `set-source Cargo.toml` reads as kind "cargo".
constexpr Arg kSetSourceArgs[] = {positional("source_file"), {.id = "kind", .default_value = "cargo"}};
// The rule that an impact other than `none` needs a fact depends on another option's value. The
// table therefore leaves `facts` optional and states the rule in the help alone.
constexpr Arg kAssessArgs[] = {
    positional("id", "Issue id to assess"),
    {.id = "impact", .required = true, .help = "SemVer impact of this issue's change: none, patch, minor, or major"},
    {.id = "facts",
     .kind = ArgKind::Repeated,
     .long_name = "fact",
     .help = "A hard fact justifying the impact; repeatable. At least one is required for any non-`none` "
             "impact"},
};

// Compares with the typed names, so `set-source` keeps its hyphen although the type is
// `SetSource`. An unknown name gives `nullopt`.
std::optional<VersionCommand> read_command(std::string_view name, Reader& r) {
  if (name == "get") return Get{};
  if (name == "bump") return Bump{r.text("target_version"), r.flag("dry_run")};
  if (name == "set-source") return SetSource{r.text("source_file"), r.text("kind")};
  // Facts may be empty here, whatever the impact.
  if (name == "assess") return Assess{r.text("id"), r.text("impact"), r.texts("facts")};
  return std::nullopt;
}

}  // namespace

Command declare_version_args(Command host) {
  return main_cli_groups::host_group(
      std::move(host), "VersionArgs", sub_command("get", "Get", "Read the current version from the configured source"),
      sub_command("bump", "Bump", "Update the configured version source to a target version", kBumpArgs),
      sub_command("set-source", "SetSource", "Configure the version source file", kSetSourceArgs),
      sub_command("assess", "Assess", "Record or update an issue's version-impact assessment (DEC-128)", kAssessArgs));
}

base::cli_args::ReadResult<VersionArgs> VersionArgs::from_arg_matches_mut(base::cli_args::Matches& matches) {
  return main_cli_groups::read_group<VersionArgs>(matches, read_command);
}

}  // namespace olvet::main_cli::main_cli_version
