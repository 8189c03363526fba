/*
 * Turns the process arguments into one typed command value, or into a text and exit status when
 * there is no command to run. Constant tables describe the arguments, and a Spec per command type
 * ties such a table to the code that fills the type's fields. The tree given to the parser and the
 * reading of its matches both walk tables generated from the command variants, so a declared word
 * has a reader. Control goes from the argument vector through the tree and the parser to the
 * matches, then down one level per group until a leaf is built.
 */
#include "morvex/src/cli.hpp"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <span>
#include <utility>

#include "morvex/src/version.hpp"

namespace morvex::cli {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Command;
using base::cli_args::Matches;
using base::cli_args::Outcome;
using base::cli_args::Reader;
using base::cli_args::ReadResult;
using base::cli_args::ValueType;

namespace c = commands;
namespace a = architecture;
namespace o = override_commands;

// ----- argument forms ---------------------------------------------------------------

constexpr Arg root_arg(std::string_view help = {}) {
  // The default lets a command be run without naming a root; it then gets ".", so the field can be
  // read as a plain path and not as an optional one.
  return {.id = "root", .type = ValueType::Path, .short_name = 'r', .default_value = ".", .help = help};
}
constexpr Arg kRoot = root_arg();
// Other tables use the id "file" for a positional or a filter. Fields are looked up by id, so a
// table that holds this argument must not hold one of those as well.
constexpr Arg kMapFile = {.id = "file", .type = ValueType::Path, .short_name = 'f', .default_value = "MORVEX.md"};

// The conflicts span refers to the caller's ids and does not own them, so it must be given an
// array that lives as long as the argument table.
constexpr Arg flag(std::string_view id, std::string_view help = {}, std::span<const std::string_view> conflicts = {}) {
  return {.id = id, .kind = ArgKind::Flag, .conflicts = conflicts, .help = help};
}
// Has neither a default nor the required mark, so the value may be absent; the Specs read such
// arguments with optional_text.
constexpr Arg text(std::string_view id, std::string_view help = {}) { return {.id = id, .help = help}; }
// The default guarantees a value, which is why the Specs read these with text and not
// optional_text. No list of allowed words is declared, so an unknown format or mode is not refused
// by this table.
constexpr Arg text_with_default(std::string_view id, std::string_view value, std::string_view help = {}) {
  return {.id = id, .default_value = value, .help = help};
}
// Carries no default: absence means that no output file was asked for, and the Specs keep that
// apart with optional_path.
constexpr Arg output(std::string_view help = {}) {
  return {.id = "output", .type = ValueType::Path, .short_name = 'o', .help = help};
}
// Being required, the value is present whenever the parse succeeds, so the matching field is a
// plain text.
constexpr Arg positional(std::string_view id, std::string_view help) {
  return {.id = id, .kind = ArgKind::Positional, .required = true, .help = help};
}
constexpr Arg path_positional(std::string_view id, std::string_view help) {
  return {.id = id, .kind = ArgKind::Positional, .type = ValueType::Path, .required = true, .help = help};
}
// Unlike the single positionals, the list is not marked required here. The Specs read it with
// paths, which gathers the values into one field.
constexpr Arg path_list(std::string_view help) {
  return {.id = "paths", .kind = ArgKind::Positionals, .type = ValueType::Path, .help = help};
}

// Named arrays at namespace scope, because a span only points at its elements and would dangle
// over a temporary list.
constexpr std::string_view kOutputId[] = {"output"};
constexpr std::string_view kChatOutputId[] = {"chat_output"};
constexpr std::string_view kUninstallId[] = {"uninstall_service"};

// The conflict is declared on this side only and names the id "output", so a table that uses this
// flag also needs an output() entry.
constexpr Arg stdout_flag(std::string_view help = {}) { return flag("stdout", help, kOutputId); }

// ----- the top level ----------------------------------------------------------------

constexpr std::string_view kRootAbout = "Morvex generator and validator for codebases";

// Belongs to the level above the commands. It is read from the top-level matches, apart from the
// "json" flags in kDocsArgs and kDataArgs, which land in their own command's fields.
constexpr Arg kRootArgs[] = {flag(
    "json",
    "Emit output as a schema-versioned JSON envelope and un-gate read-only navigation commands for cross-harness "
    "use (Aider, Codex, CI, Unix pipes) without requiring operator authorization.  Write commands (generate, "
    "gaps) remain gated regardless")};

// ----- map generation and validation ----------------------------------------------------

constexpr Arg kValidateArgs[] = {kMapFile, kRoot, flag("strict")};
// The two chat destinations exclude each other through kChatOutputId. The plain chat flag declares
// no conflict, so it can be given along with either of them.
constexpr Arg kGenerateArgs[] = {
    kRoot,
    output(),
    text("name"),
    text("purpose"),
    text_with_default("format", "md"),
    flag("chat", "Write MORVEX, then copy MORVEX + chat protocol to clipboard"),
    flag("chat_stdout", "Write the chat bundle to stdout instead of clipboard", kChatOutputId),
    {.id = "chat_output", .type = ValueType::Path, .help = "Write the chat bundle to a file instead of clipboard"},
};
constexpr Arg kDepsArgs[] = {kMapFile, kRoot, text_with_default("format", "structured"), flag("mermaid"),
                             flag("check")};
constexpr Arg kStyleArgs[] = {kRoot, stdout_flag("Write style sample to stdout instead of clipboard"),
                              output("Write style sample to a file instead of clipboard")};
constexpr Arg kGapsArgs[] = {
    kRoot, flag("draft", "Write proposed morvex.toml subsystem blocks to .morvex/subsystems.draft.toml")};
constexpr Arg kChaptersArgs[] = {kRoot, text("subsystem", "Restrict output to one subsystem by name")};

// ----- queries ------------------------------------------------------------------------

constexpr Arg kTraceArgs[] = {kMapFile, kRoot, text_with_default("mode", "dependency"),
                              positional("entry", "Entry point file to trace from (e.g. src/commands.rs)")};
constexpr Arg kInspectArgs[] = {positional("file", "File path (exact or unambiguous suffix)"), kRoot};
constexpr Arg kFindArgs[] = {positional("query", "Query string (e.g. \"size calculation\")"), kRoot};
constexpr Arg kSearchArgs[] = {positional("query", "Query string (e.g. \"uncommitted changes\")"), kRoot};
constexpr Arg kContextArgs[] = {positional("task", "Task description (e.g. \"fix hang on large network drives\")"),
                                kRoot};
constexpr Arg kDiffImpactArgs[] = {
    positional("git_ref", "Git ref to compare against HEAD (e.g. HEAD~1, main, a1b2c3d)"), kRoot};
// Both positionals are plain text, so only their order in this table decides which word becomes
// "from" and which "to".
constexpr Arg kPathArgs[] = {positional("from", "Source file (exact or unambiguous suffix)"),
                             positional("to", "Target file (exact or unambiguous suffix)"), kRoot};
// Depth is declared as text and not as a number because "all" is an accepted word. Turning it into
// a number, and the cap named in the help, are left to the command.
constexpr Arg kCallersArgs[] = {
    positional("symbol", "Symbol name to look up"),
    text_with_default("depth", "1",
                      "Traversal depth: 1 = direct callers, 2 = callers of callers, all = transitive (cap 20)"),
    text("file", "Restrict seed lookup to this file"),
    flag("lsp", "Try an optional language-server resolution pass; silently degrades to candidates"),
    kRoot,
};
constexpr Arg kWhereArgs[] = {positional("symbol", "Symbol name to search for (exact match)"),
                              text("file", "Restrict search to this file (exact or unambiguous suffix)"), kRoot};

// ----- files and text ----------------------------------------------------------------

constexpr Arg kCatArgs[] = {
    {.id = "file",
     .kind = ArgKind::Positional,
     .help = "File path to look up (exact or unambiguous suffix); omit when using --region"},
    text("region", "Subsystem name for L1 subsystem view"),
    text("symbol", "Symbol name for L3 symbol metadata (requires file)"),
    flag("source", "Also print the full source content of the file after the metadata card"),
    kRoot,
};
constexpr Arg kConcatArgs[] = {
    path_list("File paths to concatenate"),
    {.id = "skeleton",
     .kind = ArgKind::Flag,
     .short_name = 's',
     .help = "Strip function bodies, leaving only signatures, imports, types, and docs"},
    stdout_flag("Write concatenated output to stdout instead of clipboard"),
    output("Write concatenated output to a file instead of clipboard"),
};
constexpr Arg kPreviewArgs[] = {
    path_list("File paths to preview"),
    {.id = "expand",
     .kind = ArgKind::Flag,
     .short_name = 'e',
     .help = "Show expanded detail: private symbols, doc comments, type fields"},
    root_arg("Project root directory (for taxonomy loading)"),
    stdout_flag("Write preview output to stdout instead of clipboard"),
    output("Write preview output to a file instead of clipboard"),
};
// There is no root here: the command works from the one file path alone, so its Spec must not ask
// the reader for one.
constexpr Arg kAnalyzeArgs[] = {
    path_positional("file", "Source file to analyze"),
    output("Also write the rendered analysis to a file"),
    flag("no_clipboard", "Skip the best-effort clipboard copy"),
};
constexpr Arg kRootOnlyArgs[] = {kRoot};
constexpr Arg kDocsArgs[] = {
    kRoot,
    flag("undocumented", "Show only symbols that lack a doc comment"),
    text("file", "Restrict output to symbols in this source file"),
    flag("json", "Emit typed health plus symbol records as JSON instead of markdown"),
    text("lang",
         "Restrict output to symbols from files of this language (rust, python, go, typescript, javascript, swift, "
         "c++)"),
    flag("check", "Exit non-zero if any public symbol has missing, short, or name-restating documentation"),
};
constexpr Arg kGrepArgs[] = {
    positional("pattern", "Regex pattern to search for"),
    kRoot,
    flag("include_tests", "Include test, fixture, benchmark, and example files"),
    flag("include_vendor", "Include vendored third-party files"),
    flag("include_generated", "Include generated files"),
    flag("include_config", "Include docs, lockfiles, and config/manifest files"),
    flag("include_all", "Include every readable text file under the root"),
};
constexpr Arg kRegionArgs[] = {positional("file", "File path (exact or unambiguous suffix)"), kRoot};
// The symbol is a named option but still required, so it is spelled out instead of using text(),
// and its Spec can read it as a value that is present.
constexpr Arg kReadArgs[] = {positional("file", "File path (exact or unambiguous suffix)"),
                             {.id = "symbol", .required = true, .help = "Symbol name to extract"}, kRoot};
// U8 limits the depth to 0 to 255. The declared type and the reader call, u8 in the Spec, have to
// be changed together.
constexpr Arg kTreeArgs[] = {kRoot, {.id = "depth", .type = ValueType::U8, .default_value = "1"}};

// ----- servers ----------------------------------------------------------------------

constexpr std::string_view kServerRootHelp = "Default project root for tools that omit an explicit root";
constexpr Arg kMcpArgs[] = {
    root_arg(kServerRootHelp),
    flag("allow_other_roots", "Also answer calls whose `root` names another project (a git work tree with a code map "
                              "or an Olvet store, or a folder `olvet enable` set up)"),
};
// U16 covers the port range 0 to 65535 and pairs with the u16 reader call. Installing and
// uninstalling exclude each other; the conflict is stated on the install flag alone.
constexpr Arg kServeArgs[] = {
    root_arg(kServerRootHelp),
    {.id = "port", .type = ValueType::U16, .default_value = "7978", .help = "Loopback port to listen on"},
    flag("install_service", "Install the user service that keeps the hub resident, then exit", kUninstallId),
    flag("uninstall_service", "Stop and remove that service, then exit"),
};

// ----- the two groups ----------------------------------------------------------------

constexpr std::string_view kGenerateProfileHelp =
    "Rendering profile: ai (compact), human (explanatory), reference (exhaustive)";
constexpr std::string_view kExpectedProfileHelp = "Expected rendering profile: ai, human, or reference";
constexpr std::string_view kBundleOutHelp = "Bundle directory, relative to root unless absolute";

// The id "out" is not the "output" of the other commands: this one has a default, so it is read as
// a plain path and the bundle commands agree on one directory when none is given.
constexpr Arg out_arg(std::string_view help) {
  return {.id = "out", .type = ValueType::Path, .default_value = "docs/architecture", .help = help};
}
constexpr Arg profile_arg(std::string_view help) { return text_with_default("profile", "ai", help); }

constexpr Arg kDataArgs[] = {kRoot, flag("json", "Emit the raw versioned JSON contract"),
                             text("subsystem", "Restrict output to one subsystem by name")};
constexpr Arg kArchitectureGenerateArgs[] = {
    kRoot,
    out_arg("Output directory, relative to root unless absolute"),
    profile_arg(kGenerateProfileHelp),
    text_with_default("format", "markdown", "Output set: markdown, json, or both"),
    flag("clean", "Remove only orphaned files declared by the previous manifest"),
};
// The profile and directory defaults are the same as in kArchitectureGenerateArgs, so a bare check
// looks at what a bare generate wrote.
constexpr Arg kCheckArgs[] = {
    kRoot,
    out_arg(kBundleOutHelp),
    profile_arg(kExpectedProfileHelp),
    flag("fail_on_stale_docs", "CI policy: exit 4 if any authored documentation comment is stale"),
    flag("fail_on_unassigned", "CI policy: exit 4 if any production file is unassigned to a subsystem"),
};
constexpr Arg kPrintArgs[] = {kRoot, profile_arg(kGenerateProfileHelp),
                              text("subsystem", "Restrict output to a single subsystem chapter")};
constexpr Arg kManifestArgs[] = {kRoot, out_arg(kBundleOutHelp), profile_arg(kExpectedProfileHelp)};
constexpr Arg kOverrideCatArgs[] = {
    path_positional("file", "File path to print"),
    kRoot,
};

constexpr std::string_view kCheckAbout = "Verify source inputs, generator policy, profile, and generated documents";
constexpr std::string_view kCheckLongHelp =
    "Verify source inputs, generator policy, profile, and generated documents\n"
    "\n"
    "Exit codes: 0 fresh; 1 usage/IO error (e.g. missing manifest); 3 projection stale or a document was modified "
    "(regenerate); 4 a --fail-on-* documentation -health policy was violated. Authored-doc debt is always reported "
    "but only fails the run when its flag is set, so it is never conflated with freshness.";
constexpr std::string_view kServeAbout = "Run the morvex MCP server as a resident hub over loopback HTTP";
constexpr std::string_view kServeLongHelp =
    "Run the morvex MCP server as a resident hub over loopback HTTP\n"
    "\n"
    "A host connects to a URL instead of spawning a child whose lifetime it owns, so a host crash or cancel can no "
    "longer take the server down.";

// ----- declaring and reading ----------------------------------------------------------

// How one command is declared and read: its about text, long help and arguments, and the
// reading of its fields in field order.
template <class T>
struct Spec;

// Spec has no general definition, so a command type without a specialisation fails to compile. The
// reader calls fill the type's fields by position, and braces evaluate them left to right. Two
// neighbouring fields of one type can therefore be swapped without a compile error: keep the calls
// in the order of the struct's fields, and each id equal to one in the argument table.
#define MORVEX_SPEC(Type, about_text, arg_table, ...)                        \
  template <>                                                                \
  struct Spec<Type> {                                                        \
    static constexpr std::string_view about = about_text;                    \
    static constexpr std::string_view long_help = {};                        \
    static constexpr std::span<const Arg> args = arg_table;                  \
    static Type read([[maybe_unused]] Reader& r) { return Type{__VA_ARGS__}; } \
  }

// An array of zero elements is not allowed in C++, so the empty table is a span from the start.
constexpr std::span<const Arg> kNoArgs{};

MORVEX_SPEC(c::Validate, "Validate a MORVEX file", kValidateArgs, r.path("file"), r.path("root"), r.flag("strict"));
// Eight fields in one row, two of them neighbouring flags and two neighbouring optional texts.
// When a field is added to the struct, its argument goes into kGenerateArgs and its reader call
// goes at the same position here.
MORVEX_SPEC(c::Generate, "Generate a new MORVEX from a codebase", kGenerateArgs, r.path("root"),
            r.optional_path("output"), r.optional_text("name"), r.optional_text("purpose"), r.text("format"),
            r.flag("chat"), r.flag("chat_stdout"), r.optional_path("chat_output"));
MORVEX_SPEC(c::Deps, "Analyze dependencies and generate a dependency map", kDepsArgs, r.path("file"), r.path("root"),
            r.text("format"), r.flag("mermaid"), r.flag("check"));
// The first three are optional because the command has several views, and a region can be asked
// for without a file. Which combinations make sense is not checked at this point.
MORVEX_SPEC(c::Cat, "Print L2 file entry, L1 subsystem view, or L3 symbol metadata from index", kCatArgs,
            r.optional_text("file"), r.optional_text("region"), r.optional_text("symbol"), r.flag("source"),
            r.path("root"));
MORVEX_SPEC(c::Concat, "Concatenate source files with headers for AI chat context", kConcatArgs, r.paths("paths"),
            r.flag("skeleton"), r.flag("stdout"), r.optional_path("output"));
MORVEX_SPEC(c::Trace, "Trace dependency spine from an entry point", kTraceArgs, r.path("file"), r.path("root"),
            r.text("mode"), r.text("entry"));
MORVEX_SPEC(c::Preview, "Generate AST-driven semantic preview of source files", kPreviewArgs, r.paths("paths"),
            r.flag("expand"), r.path("root"), r.flag("stdout"), r.optional_path("output"));
MORVEX_SPEC(c::Analyze, "Analyze intra-file architecture (internal DAG, roles, hotspots)", kAnalyzeArgs,
            r.path("file"), r.optional_path("output"), r.flag("no_clipboard"));
MORVEX_SPEC(c::Style, "Print persisted coding style samples from .morvex/style.json", kStyleArgs, r.path("root"),
            r.flag("stdout"), r.optional_path("output"));
MORVEX_SPEC(c::Summary, "Print L0 project summary from .morvex/project.json", kRootOnlyArgs, r.path("root"));
MORVEX_SPEC(c::Docs, "Print public API surface with signatures and doc comments", kDocsArgs, r.path("root"),
            r.flag("undocumented"), r.optional_text("file"), r.flag("json"), r.optional_text("lang"),
            r.flag("check"));
// No reader calls follow, so the value is an empty-braced InstallProtocol and the reader goes
// unused, which is what the maybe_unused mark in the macro is for.
MORVEX_SPEC(c::InstallProtocol, "Emit a marker-delimited morvex navigation snippet for harness context files",
            kNoArgs);
MORVEX_SPEC(c::Gaps, "Report missing authored-meaning inputs as an agent work queue", kGapsArgs, r.path("root"),
            r.flag("draft"));
MORVEX_SPEC(c::Inspect, "Print a full persisted analysis bundle for one indexed file", kInspectArgs, r.text("file"),
            r.path("root"));
MORVEX_SPEC(c::Find, "Search symbols by SWUM token match", kFindArgs, r.text("query"), r.path("root"));
MORVEX_SPEC(c::Search, "Search prose/markdown docs by concept (ranked BM25 retrieval)", kSearchArgs, r.text("query"),
            r.path("root"));
// Five flags in a row have the same type, so the compiler cannot notice a wrong order; compare
// with the struct when changing this list.
MORVEX_SPEC(c::Grep, "Grep text with index-backed file filters and hit labels", kGrepArgs, r.text("pattern"),
            r.path("root"), r.flag("include_tests"), r.flag("include_vendor"), r.flag("include_generated"),
            r.flag("include_config"), r.flag("include_all"));
MORVEX_SPEC(c::Context, "Rank files most relevant to a task description", kContextArgs, r.text("task"),
            r.path("root"));
MORVEX_SPEC(c::DiffImpact, "Analyze call-graph impact of a git diff", kDiffImpactArgs, r.text("git_ref"),
            r.path("root"));
MORVEX_SPEC(c::Region, "Show a file's subsystem membership and role", kRegionArgs, r.text("file"), r.path("root"));
MORVEX_SPEC(c::Path, "Find shortest dependency path between two files", kPathArgs, r.text("from"), r.text("to"),
            r.path("root"));
MORVEX_SPEC(c::Callers, "Show all callers of a symbol with optional depth traversal", kCallersArgs, r.text("symbol"),
            r.text("depth"), r.optional_text("file"), r.flag("lsp"), r.path("root"));
MORVEX_SPEC(c::Read, "Print live source of a named symbol via re-parse", kReadArgs, r.text("file"), r.text("symbol"),
            r.path("root"));
MORVEX_SPEC(c::Where, "Find all definitions of a symbol by name across the index", kWhereArgs, r.text("symbol"),
            r.optional_text("file"), r.path("root"));
MORVEX_SPEC(c::Tree, "Print subsystem hierarchy with optional file detail", kTreeArgs, r.path("root"), r.u8("depth"));
MORVEX_SPEC(c::Chapters, "Emit per-subsystem chapter data (file cards + public-symbol docs) as JSON", kChaptersArgs,
            r.path("root"), r.optional_text("subsystem"));
MORVEX_SPEC(c::Mcp, "Run the morvex Model Context Protocol server over stdio", kMcpArgs, r.path("root"),
            r.flag("allow_other_roots"));

// The architecture and override commands use the same macro as the top level. What makes them
// nested is the variant that lists their types, not anything in their Spec.
MORVEX_SPEC(a::Data, "Emit the provenance-aware morvex-architecture/1 intermediate model", kDataArgs, r.path("root"),
            r.flag("json"), r.optional_text("subsystem"));
MORVEX_SPEC(a::Generate, "Render the standalone canonical architecture bundle", kArchitectureGenerateArgs,
            r.path("root"), r.path("out"), r.text("profile"), r.text("format"), r.flag("clean"));
MORVEX_SPEC(a::Print, "Print a compact architecture bundle to stdout for AI context injection", kPrintArgs,
            r.path("root"), r.text("profile"), r.optional_text("subsystem"));
MORVEX_SPEC(a::Manifest, "Print the validated morvex-architecture-docs/1 manifest", kManifestArgs, r.path("root"),
            r.path("out"), r.text("profile"));
// A type of its own beside c::Cat, with its own table: here the file is a required path, there an
// optional text.
MORVEX_SPEC(o::Cat, "Print a raw file to stdout and audit non-auto-allowed reads", kOverrideCatArgs, r.path("file"),
            r.path("root"));

#undef MORVEX_SPEC

// Written out by hand because the macro leaves long_help empty and this command has one. The rule
// on field order holds here too, above all for the two flags at the end.
template <>
struct Spec<a::Check> {
  static constexpr std::string_view about = kCheckAbout;
  static constexpr std::string_view long_help = kCheckLongHelp;
  static constexpr std::span<const Arg> args = kCheckArgs;
  static a::Check read(Reader& r) {
    return {r.path("root"), r.path("out"), r.text("profile"), r.flag("fail_on_stale_docs"),
            r.flag("fail_on_unassigned")};
  }
};

// Also by hand for the sake of its long help. The port is read with u16 to match its declared
// type.
template <>
struct Spec<c::Serve> {
  static constexpr std::string_view about = kServeAbout;
  static constexpr std::string_view long_help = kServeLongHelp;
  static constexpr std::span<const Arg> args = kServeArgs;
  static c::Serve read(Reader& r) {
    return {r.path("root"), r.u16("port"), r.flag("install_service"), r.flag("uninstall_service")};
  }
};

// Copies the constant table into the command, keeping its order, which positionals depend on.
// Commands made by the macro pass on an empty long help.
template <class T>
Command declare_leaf() {
  Command command{.name = T::word, .about = Spec<T>::about, .long_help = Spec<T>::long_help};
  command.args.assign(Spec<T>::args.begin(), Spec<T>::args.end());
  return command;
}

// One command of a level: its word, its declaration and its reading into the level's variant.
template <class Variant>
struct Entry {
  // Plain function pointers keep the entry a literal type, so tables can be constant expressions,
  // and they let leaves and groups stand side by side in one table.
  std::string_view word;
  Command (*declare)();
  ReadResult<Variant> (*read)(Matches&);
};

// Every reader call runs even after one has failed, because they are all initialisers of one
// value. The value is thus only meaningful once the reader reports no error, and the check must
// stay between the reading and the return.
template <class Variant, class T>
ReadResult<Variant> read_leaf(Matches& matches) {
  Reader reader(matches);
  T value = Spec<T>::read(reader);
  if (reader.error()) return *reader.error();
  // Names the alternative outright, so no conversion can pick another one. T has to occur exactly
  // once in the variant.
  return Variant(std::in_place_type<T>, std::move(value));
}

// Declared ahead because the calls form a circle: groups walk a table, and building a table refers
// to the group functions. The uses depend on a template parameter, so they are resolved at
// instantiation, when the definition below is known.
template <class Variant, std::size_t... I>
constexpr auto make_table(std::index_sequence<I...>);

// A group: its sub-commands from its own table, required, with the parser's help.
template <class Variant>
Command declare_group(std::string_view word, std::string_view about) {
  // A group takes no arguments of its own, only sub-commands, so options such as the root belong
  // to the leaf and are read from the leaf's matches.
  Command command{.name = word, .about = about, .subcommand_required = true, .help_when_bare = true,
                  .help_subcommand = true};
  // The index sequence has one number per alternative: a variant of five types gives 0 to 4, hence
  // five entries in variant order.
  for (const auto& entry : make_table<Variant>(std::make_index_sequence<std::variant_size_v<Variant>>{})) {
    command.subcommands.push_back(entry.declare());
  }
  return command;
}

// Searches the same table that declared the level, so a word accepted from that declaration finds
// its entry. The entry is handed the sub-command's own matches, not those of this level. A missing
// or unknown word comes back as an error value instead of stopping the process.
template <class Variant>
ReadResult<Variant> read_level(Matches& matches) {
  auto sub = matches.take_subcommand();
  if (!sub) return base::cli_args::missing_subcommand();
  for (const auto& entry : make_table<Variant>(std::make_index_sequence<std::variant_size_v<Variant>>{})) {
    if (entry.word == sub->name) return entry.read(sub->matches);
  }
  return base::cli_args::invalid_subcommand(sub->name);
}

// Finds the inner variant from the type of T's command member, reads that level, and wraps the
// leaf first in T and then in Commands. An error from the inner level is passed up as it is. The
// result type is fixed to Commands, so a group can only be an alternative of the top level.
template <class T>
ReadResult<Commands> read_group(Matches& matches) {
  using Nested = decltype(T::command);
  auto nested = read_level<Nested>(matches);
  if (!nested) return nested.error();
  return Commands(std::in_place_type<T>, T{std::move(*nested)});
}

constexpr std::string_view kArchitectureAbout = "Inspect or generate versioned architecture documentation data";
constexpr std::string_view kOverrideAbout = "Override guarded terminal actions";

template <class Variant, class T>
constexpr Entry<Variant> entry_of() {
  // The choice is made at compile time because the branches do not all compile for all types:
  // groups have no Spec, and leaves have no nested command. A new group needs its own branch here
  // as well as a line in command_words.
  if constexpr (std::is_same_v<T, c::Architecture>) {
    // The lambda captures nothing, so it converts to the declare pointer while supplying the two
    // arguments that pointer has no room for.
    return {T::word, [] { return declare_group<ArchitectureCommands>(T::word, kArchitectureAbout); }, &read_group<T>};
  } else if constexpr (std::is_same_v<T, c::Override>) {
    return {T::word, [] { return declare_group<OverrideCommands>(T::word, kOverrideAbout); }, &read_group<T>};
  } else {
    // Taking these addresses is what demands a Spec for T, so adding a type to a variant without
    // one stops the build.
    return {T::word, &declare_leaf<T>, &read_leaf<Variant, T>};
  }
}

// Built from the variant itself, so a table and its variant cannot disagree on the order.
template <class Variant, std::size_t... I>
constexpr auto make_table(std::index_sequence<I...>) {
  return std::array<Entry<Variant>, sizeof...(I)>{entry_of<Variant, std::variant_alternative_t<I, Variant>>()...};
}

// Writes by length and not through a format string, so percent signs in a help text or in an
// echoed argument come out unchanged.
void write_final(const Outcome& outcome) {
  std::FILE* out = outcome.stream == base::cli_args::Stream::Stdout ? stdout : stderr;
  std::fwrite(outcome.text.data(), 1, outcome.text.size(), out);
  std::fflush(out);
}

}  // namespace

// Whatever the value of authorised, the tree has the same commands and arguments; it affects only
// which of them are marked hidden.
Command build_command(bool authorised) {
  Command root{.name = "morvex", .version = version::morvex_version, .about = kRootAbout,
               .subcommand_required = true, .help_when_bare = true, .help_subcommand = true};
  root.args.assign(std::begin(kRootArgs), std::end(kRootArgs));
  for (const auto& entry : make_table<Commands>(std::make_index_sequence<std::variant_size_v<Commands>>{})) {
    root.subcommands.push_back(entry.declare());
  }
  if (!authorised) {
    // Sets the mark on every sub-command except the two servers and removes nothing. The commands
    // inside a group are not touched, only the group itself.
    for (Command& sub : root.subcommands) sub.hidden = sub.name != c::Mcp::word && sub.name != c::Serve::word;
  }
  return root;
}

// Expects matches that came from the tree of build_command. The top-level flag is read and checked
// first; the command is then taken from the same matches, and the first error met is the one
// returned.
ReadResult<Cli> read(Matches& matches) {
  Reader reader(matches);
  const bool json = reader.flag("json");
  if (reader.error()) return *reader.error();
  auto command = read_level<Commands>(matches);
  if (!command) return command.error();
  return Cli{json, std::move(*command)};
}

// Neither prints nor exits, so a caller can look at a refusal as a value. The first element of
// args is treated as the program name, as in argv, and an empty list is allowed for.
std::variant<Cli, Outcome> try_parse(const std::vector<std::string>& args, bool authorised) {
  const Command root = build_command(authorised);
  auto parsed = base::cli_args::try_parse(root, args);
  // An outcome means that the parser has already settled the run, so there are no matches to read
  // and its text and status go straight back.
  if (auto* outcome = std::get_if<Outcome>(&parsed)) return std::move(*outcome);
  auto cli = read(std::get<Matches>(parsed));
  if (cli) return std::move(*cli);
  // Unreachable after a parse the grammar accepted; reported as the parser's usage error.
  return base::cli_args::usage_error(root, base::cli_args::program_name(args.empty() ? "" : args.front(), root.name),
                                     cli.error().message);
}

// Returns only with a command to run. In the other case the outcome's text is written to the
// stream it names and the process ends, so callers need no error path.
Cli parse(int argc, char** argv, bool authorised) {
  std::vector<std::string> args;
  // Stops at argc or at the first null entry, whichever comes first, and a null argv gives an
  // empty list.
  for (int i = 0; argv != nullptr && i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
  auto result = try_parse(args, authorised);
  if (auto* cli = std::get_if<Cli>(&result)) return std::move(*cli);
  const Outcome& outcome = std::get<Outcome>(result);
  write_final(outcome);
  // The exit status is the one the outcome carries. std::exit does not unwind the stack, so locals
  // of the callers are not destroyed.
  std::exit(outcome.status);
}

// The word comes from the type and not from a stored value, so each alternative needs a static
// word. For a group this gives the group's word alone.
std::string_view command_word(const Commands& command) {
  return std::visit([](const auto& c) { return std::remove_cvref_t<decltype(c)>::word; }, command);
}

// Joins the words as they are typed: the group's word, a space, then the leaf's. For a command
// outside the groups the result equals command_word.
std::string command_words(const Commands& command) {
  std::string words(command_word(command));
  auto nested = [&](const auto& group) {
    words += ' ';
    words += std::visit([](const auto& leaf) { return std::remove_cvref_t<decltype(leaf)>::word; }, group.command);
  };
  // A variant holds one alternative, so at most one of these two tests succeeds and at most one
  // word is added.
  if (const auto* group = std::get_if<c::Architecture>(&command)) nested(*group);
  if (const auto* group = std::get_if<c::Override>(&command)) nested(*group);
  return words;
}

}  // namespace morvex::cli
