#pragma once
// The `morvex` command line: the root with its version and top-level `--json`, the thirty
// sub-commands with their arguments and help texts, and the parse into one `Cli` value.
// Nothing here reads the index, runs a command or writes a file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/cli_args.hpp"

namespace morvex::cli {

using FilePath = std::filesystem::path;
using OptionalText = std::optional<std::string>;
using OptionalPath = std::optional<std::filesystem::path>;

// One struct per sub-command, its fields in the order of its arguments. `word` is the
// sub-command's name; `writes` marks the commands the operator gate keeps for the operator.
namespace commands {

struct Validate {
  static constexpr std::string_view word = "validate";
  FilePath file;
  FilePath root;
  bool strict = false;
  friend bool operator==(const Validate&, const Validate&) = default;
};

struct Generate {
  static constexpr std::string_view word = "generate";
  static constexpr bool writes = true;
  FilePath root;
  OptionalPath output;
  OptionalText name;
  OptionalText purpose;
  std::string format;
  bool chat = false;
  bool chat_stdout = false;
  OptionalPath chat_output;
  friend bool operator==(const Generate&, const Generate&) = default;
};

struct Deps {
  static constexpr std::string_view word = "deps";
  FilePath file;
  FilePath root;
  std::string format;
  bool mermaid = false;
  bool check = false;
  friend bool operator==(const Deps&, const Deps&) = default;
};

struct Cat {
  static constexpr std::string_view word = "cat";
  OptionalText file;
  OptionalText region;
  OptionalText symbol;
  bool source = false;
  FilePath root;
  friend bool operator==(const Cat&, const Cat&) = default;
};

struct Concat {
  static constexpr std::string_view word = "concat";
  std::vector<FilePath> paths;
  bool skeleton = false;
  bool stdout = false;
  OptionalPath output;
  friend bool operator==(const Concat&, const Concat&) = default;
};

struct Trace {
  static constexpr std::string_view word = "trace";
  FilePath file;
  FilePath root;
  std::string mode;
  std::string entry;
  friend bool operator==(const Trace&, const Trace&) = default;
};

struct Preview {
  static constexpr std::string_view word = "preview";
  std::vector<FilePath> paths;
  bool expand = false;
  FilePath root;
  bool stdout = false;
  OptionalPath output;
  friend bool operator==(const Preview&, const Preview&) = default;
};

struct Analyze {
  static constexpr std::string_view word = "analyze";
  FilePath file;
  OptionalPath output;
  bool no_clipboard = false;
  friend bool operator==(const Analyze&, const Analyze&) = default;
};

struct Style {
  static constexpr std::string_view word = "style";
  FilePath root;
  bool stdout = false;
  OptionalPath output;
  friend bool operator==(const Style&, const Style&) = default;
};

struct Summary {
  static constexpr std::string_view word = "summary";
  FilePath root;
  friend bool operator==(const Summary&, const Summary&) = default;
};

struct Docs {
  static constexpr std::string_view word = "docs";
  FilePath root;
  bool undocumented = false;
  OptionalText file;
  bool json = false;
  OptionalText lang;
  bool check = false;
  friend bool operator==(const Docs&, const Docs&) = default;
};

struct InstallProtocol {
  static constexpr std::string_view word = "install-protocol";
  friend bool operator==(const InstallProtocol&, const InstallProtocol&) = default;
};

struct Gaps {
  static constexpr std::string_view word = "gaps";
  static constexpr bool writes = true;
  FilePath root;
  bool draft = false;
  friend bool operator==(const Gaps&, const Gaps&) = default;
};

struct Inspect {
  static constexpr std::string_view word = "inspect";
  std::string file;
  FilePath root;
  friend bool operator==(const Inspect&, const Inspect&) = default;
};

struct Find {
  static constexpr std::string_view word = "find";
  std::string query;
  FilePath root;
  friend bool operator==(const Find&, const Find&) = default;
};

struct Search {
  static constexpr std::string_view word = "search";
  std::string query;
  FilePath root;
  friend bool operator==(const Search&, const Search&) = default;
};

struct Grep {
  static constexpr std::string_view word = "grep";
  std::string pattern;
  FilePath root;
  bool include_tests = false;
  bool include_vendor = false;
  bool include_generated = false;
  bool include_config = false;
  bool include_all = false;
  friend bool operator==(const Grep&, const Grep&) = default;
};

struct Context {
  static constexpr std::string_view word = "context";
  std::string task;
  FilePath root;
  friend bool operator==(const Context&, const Context&) = default;
};

struct DiffImpact {
  static constexpr std::string_view word = "diff-impact";
  std::string git_ref;
  FilePath root;
  friend bool operator==(const DiffImpact&, const DiffImpact&) = default;
};

struct Region {
  static constexpr std::string_view word = "region";
  std::string file;
  FilePath root;
  friend bool operator==(const Region&, const Region&) = default;
};

struct Path {
  static constexpr std::string_view word = "path";
  std::string from;
  std::string to;
  FilePath root;
  friend bool operator==(const Path&, const Path&) = default;
};

struct Callers {
  static constexpr std::string_view word = "callers";
  std::string symbol;
  std::string depth;
  OptionalText file;
  bool lsp = false;
  FilePath root;
  friend bool operator==(const Callers&, const Callers&) = default;
};

struct Read {
  static constexpr std::string_view word = "read";
  std::string file;
  std::string symbol;
  FilePath root;
  friend bool operator==(const Read&, const Read&) = default;
};

struct Where {
  static constexpr std::string_view word = "where";
  std::string symbol;
  OptionalText file;
  FilePath root;
  friend bool operator==(const Where&, const Where&) = default;
};

struct Tree {
  static constexpr std::string_view word = "tree";
  FilePath root;
  std::uint8_t depth = 1;
  friend bool operator==(const Tree&, const Tree&) = default;
};

struct Chapters {
  static constexpr std::string_view word = "chapters";
  FilePath root;
  OptionalText subsystem;
  friend bool operator==(const Chapters&, const Chapters&) = default;
};

}  // namespace commands

// The sub-commands of `architecture`.
namespace architecture {

struct Data {
  static constexpr std::string_view word = "data";
  FilePath root;
  bool json = false;
  OptionalText subsystem;
  friend bool operator==(const Data&, const Data&) = default;
};

struct Generate {
  static constexpr std::string_view word = "generate";
  static constexpr bool writes = true;
  FilePath root;
  FilePath out;
  std::string profile;
  std::string format;
  bool clean = false;
  friend bool operator==(const Generate&, const Generate&) = default;
};

struct Check {
  static constexpr std::string_view word = "check";
  FilePath root;
  FilePath out;
  std::string profile;
  bool fail_on_stale_docs = false;
  bool fail_on_unassigned = false;
  friend bool operator==(const Check&, const Check&) = default;
};

struct Print {
  static constexpr std::string_view word = "print";
  FilePath root;
  std::string profile;
  OptionalText subsystem;
  friend bool operator==(const Print&, const Print&) = default;
};

struct Manifest {
  static constexpr std::string_view word = "manifest";
  FilePath root;
  FilePath out;
  std::string profile;
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

}  // namespace architecture

using ArchitectureCommands =
    std::variant<architecture::Data, architecture::Generate, architecture::Check, architecture::Print,
                 architecture::Manifest>;

// The one sub-command of `override`.
namespace override_commands {

struct Cat {
  static constexpr std::string_view word = "cat";
  FilePath file;
  FilePath root;
  friend bool operator==(const Cat&, const Cat&) = default;
};

}  // namespace override_commands

using OverrideCommands = std::variant<override_commands::Cat>;

namespace commands {

struct Architecture {
  static constexpr std::string_view word = "architecture";
  ArchitectureCommands command;
  friend bool operator==(const Architecture&, const Architecture&) = default;
};

struct Override {
  static constexpr std::string_view word = "override";
  OverrideCommands command;
  friend bool operator==(const Override&, const Override&) = default;
};

struct Mcp {
  static constexpr std::string_view word = "mcp";
  FilePath root;
  bool allow_other_roots = false;
  friend bool operator==(const Mcp&, const Mcp&) = default;
};

struct Serve {
  static constexpr std::string_view word = "serve";
  FilePath root;
  std::uint16_t port = 7978;
  bool install_service = false;
  bool uninstall_service = false;
  friend bool operator==(const Serve&, const Serve&) = default;
};

}  // namespace commands

// The thirty sub-commands in declaration order, the order of the help listing.
using Commands =
    std::variant<commands::Validate, commands::Generate, commands::Deps, commands::Cat, commands::Concat,
                 commands::Trace, commands::Preview, commands::Analyze, commands::Style, commands::Summary,
                 commands::Docs, commands::InstallProtocol, commands::Gaps, commands::Inspect, commands::Find,
                 commands::Search, commands::Grep, commands::Context, commands::DiffImpact, commands::Region,
                 commands::Path, commands::Callers, commands::Read, commands::Where, commands::Tree,
                 commands::Chapters, commands::Architecture, commands::Override, commands::Mcp, commands::Serve>;

// The parsed command line.
struct Cli {
  bool json = false;
  Commands command;
  friend bool operator==(const Cli&, const Cli&) = default;
};

// The root with the whole command set. Unauthorised, every sub-command but `mcp` and
// `serve` is hidden: left out of the help listing, still parsed.
base::cli_args::Command build_command(bool authorised);

// Reads the root's parse result into a `Cli`; fails only on a result the grammar would not give.
base::cli_args::ReadResult<Cli> read(base::cli_args::Matches& matches);

// Parses an argument list whose first entry is the program path: the `Cli`, or how the
// parse ended (help and the version with status 0 on standard output; a usage error or a
// bare group's help with status 2 on standard error).
std::variant<Cli, base::cli_args::Outcome> try_parse(const std::vector<std::string>& args, bool authorised);

// The same on the process arguments; an outcome is written out and ends the process.
Cli parse(int argc, char** argv, bool authorised);

// The word of the top-level sub-command ("find", "architecture").
std::string_view command_word(const Commands& command);

// The words that name the command down to its leaf ("find", "architecture check").
std::string command_words(const Commands& command);

}  // namespace morvex::cli
