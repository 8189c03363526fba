#pragma once
// The whole command line of `olvet`: the root with its version and global `--path`, the
// sixty-two top-level commands, the parse into one `Cli` value and the help texts of the
// program's own `help` command. Nothing here reads the store, runs git or writes a file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/cli_args.hpp"
#include "base/src/enum_words.hpp"
#include "base/src/result.hpp"
#include "src/main_cli/main_cli_backup.hpp"
#include "src/main_cli/main_cli_charter.hpp"
#include "src/main_cli/main_cli_comment.hpp"
#include "src/main_cli/main_cli_decision.hpp"
#include "src/main_cli/main_cli_epic.hpp"
#include "src/main_cli/main_cli_milestone.hpp"
#include "src/main_cli/main_cli_people.hpp"
#include "src/main_cli/main_cli_plan.hpp"
#include "src/main_cli/main_cli_query.hpp"
#include "src/main_cli/main_cli_roadmap.hpp"
#include "src/main_cli/main_cli_verification.hpp"
#include "src/main_cli/main_cli_version.hpp"

namespace olvet::main_cli {

// Which references `refs` lists.
enum class RefKind { All, Links, DependsOn };

// The arguments of `help`.
struct HelpArgs {
  bool all = false;
  std::optional<std::string> command{};  // the topic: a top-level command name or alias
  std::vector<std::string> subcommands{};  // the sub-command words below it, as in `help decision new`

  friend bool operator==(const HelpArgs&, const HelpArgs&) = default;
};

// One struct per top-level command, in declaration order. `word` is the command word;
// `declare` builds the command from its static tables; `read` takes the fields out of the
// command's parse result in field order (a command without fields has none).
namespace commands {

using base::cli_args::Command;
using base::cli_args::Matches;
using base::cli_args::ReadResult;
using Path = std::filesystem::path;
using OptionalText = std::optional<std::string>;
using OptionalPath = std::optional<std::filesystem::path>;
using Texts = std::vector<std::string>;

#define OLVET_UNIT_COMMAND(Name, command_word)                  \
  struct Name {                                                 \
    static constexpr std::string_view word = command_word;      \
    static Command declare();                                   \
    friend bool operator==(const Name&, const Name&) = default; \
  }

#define OLVET_COMMAND_READING(Name)               \
  static Command declare();                       \
  static ReadResult<Name> read(Matches& matches); \
  friend bool operator==(const Name&, const Name&) = default

OLVET_UNIT_COMMAND(Init, "init");

struct Reinstall {
  static constexpr std::string_view word = "reinstall";
  Path path{};  // its own `--path`, settled with the global one
  OLVET_COMMAND_READING(Reinstall);
};

struct AgentGuard {
  static constexpr std::string_view word = "agent-guard";
  bool check_rg = false;
  Texts args{};
  OLVET_COMMAND_READING(AgentGuard);
};

struct Enable {
  static constexpr std::string_view word = "enable";
  bool user = false;
  bool remove = false;
  bool git_auth = false;
  bool shell_guard = false;
  OLVET_COMMAND_READING(Enable);
};

struct List {
  static constexpr std::string_view word = "list";
  std::string group_by{};
  bool compact = false;
  bool linked = false;
  main_cli_query::IssueQueryArgs query{};
  OLVET_COMMAND_READING(List);
};

OLVET_UNIT_COMMAND(Labels, "labels");
OLVET_UNIT_COMMAND(Files, "files");

struct Refs {
  static constexpr std::string_view word = "refs";
  RefKind kind = RefKind::All;
  OLVET_COMMAND_READING(Refs);
};

struct Show {
  static constexpr std::string_view word = "show";
  std::string id{};
  OLVET_COMMAND_READING(Show);
};

struct Decline {
  static constexpr std::string_view word = "decline";
  std::string id{};
  std::string reason{};
  OLVET_COMMAND_READING(Decline);
};

struct Supersede {
  static constexpr std::string_view word = "supersede";
  std::string id{};
  std::string replacement{};  // `--by`
  std::string reason{};
  OLVET_COMMAND_READING(Supersede);
};

struct Shelve {
  static constexpr std::string_view word = "shelve";
  std::string id{};
  std::string reason{};
  OLVET_COMMAND_READING(Shelve);
};

// Comma lists (`labels`, `decisions`, `depends_on`) stay one text each; the handler splits them.
struct New {
  static constexpr std::string_view word = "new";
  std::string title{};
  std::string category{};
  std::string status{};
  bool active = false;
  OptionalText labels{};
  OptionalText description{};
  OptionalPath description_file{};
  OptionalText file{};  // `--document`, or its hidden alias `--file`
  OptionalText plan{};
  OptionalText decisions{};
  OptionalText depends_on{};
  OLVET_COMMAND_READING(New);
};

struct Decompose {
  static constexpr std::string_view word = "decompose";
  std::string parent{};
  OptionalText title{};
  std::string category{};
  OptionalText description{};
  OptionalPath description_file{};
  OptionalText decisions{};
  OptionalText depends_on{};
  Texts link{};  // every `--link`, split at commas, in command-line order
  OptionalText labels{};
  OLVET_COMMAND_READING(Decompose);
};

struct Edit {
  static constexpr std::string_view word = "edit";
  std::string id{};
  OptionalText title{};
  OptionalPath title_file{};
  OptionalText status{};
  OptionalText labels{};
  OptionalText files{};
  OptionalText links{};
  OptionalText depends_on{};
  OptionalText decisions{};
  OptionalText description{};
  OptionalPath description_file{};
  OptionalText resolution{};
  OptionalPath resolution_file{};
  OptionalText file{};   // `--document`, or its hidden alias `--file`
  OptionalText owner{};  // present and empty clears the owner
  OLVET_COMMAND_READING(Edit);
};

struct Move {
  static constexpr std::string_view word = "move";
  Texts ids{};
  std::string to{};
  main_cli_query::BulkQueryArgs query{};
  OLVET_COMMAND_READING(Move);
};

struct Plan {
  static constexpr std::string_view word = "plan";
  main_cli_plan::PlanArgs args{};
  OLVET_COMMAND_READING(Plan);
};

struct Apply {
  static constexpr std::string_view word = "apply";
  Path plan{};
  bool dry_run = false;
  OLVET_COMMAND_READING(Apply);
};

struct Batch {
  static constexpr std::string_view word = "batch";
  OptionalPath file{};  // "-" is standard input
  bool dry_run = false;
  OLVET_COMMAND_READING(Batch);
};

struct Lint {
  static constexpr std::string_view word = "lint";
  bool strict = false;
  OLVET_COMMAND_READING(Lint);
};

struct Link {
  static constexpr std::string_view word = "link";
  OptionalPath target{};
  OptionalText key{};
  OptionalText label{};
  bool list = false;
  OptionalText repo{};
  OLVET_COMMAND_READING(Link);
};

struct Relink {
  static constexpr std::string_view word = "relink";
  std::string key{};
  Path new_path{};
  OLVET_COMMAND_READING(Relink);
};

struct Set {
  static constexpr std::string_view word = "set";
  std::string id{};
  std::string status{};
  OLVET_COMMAND_READING(Set);
};

struct RenameId {
  static constexpr std::string_view word = "rename-id";
  std::string old{};
  std::string new_{};  // the argument `new`
  OLVET_COMMAND_READING(RenameId);
};

struct Help {
  static constexpr std::string_view word = "help";
  HelpArgs args{};
  OLVET_COMMAND_READING(Help);
};

struct Delete {
  static constexpr std::string_view word = "delete";
  std::string id{};
  bool force = false;
  OLVET_COMMAND_READING(Delete);
};

struct Split {
  static constexpr std::string_view word = "split";
  std::string to{};
  main_cli_query::BulkQueryArgs query{};
  OLVET_COMMAND_READING(Split);
};

struct Archive {
  static constexpr std::string_view word = "archive";
  std::string to{};  // "archive.md" unless given
  main_cli_query::BulkQueryArgs query{};
  OLVET_COMMAND_READING(Archive);
};

struct Start {
  static constexpr std::string_view word = "start";
  std::string id{};
  OLVET_COMMAND_READING(Start);
};

struct Finish {
  static constexpr std::string_view word = "finish";
  std::string id{};
  OLVET_COMMAND_READING(Finish);
};

struct Handoff {
  static constexpr std::string_view word = "handoff";
  std::string id{};
  std::string to{};
  OLVET_COMMAND_READING(Handoff);
};

struct Done {
  static constexpr std::string_view word = "done";
  std::string id{};
  OLVET_COMMAND_READING(Done);
};

struct Hotfix {
  static constexpr std::string_view word = "hotfix";
  std::string title{};
  std::string what_changed{};
  std::string why{};
  std::string verification{};
  std::string handoff{};
  Texts files{};          // every `--files`, split at commas; at least one
  OptionalText impact{};  // "none", "patch", "minor" or "major"
  Texts impact_facts{};   // one per `--impact-fact`, commas kept
  OLVET_COMMAND_READING(Hotfix);
};

struct Land {
  static constexpr std::string_view word = "land";
  std::string id{};
  OLVET_COMMAND_READING(Land);
};

struct Restore {
  static constexpr std::string_view word = "restore";
  std::string target{};
  OLVET_COMMAND_READING(Restore);
};

struct Takeover {
  static constexpr std::string_view word = "takeover";
  std::string id{};
  OLVET_COMMAND_READING(Takeover);
};

OLVET_UNIT_COMMAND(Gc, "gc");

struct MigrateStores {
  static constexpr std::string_view word = "migrate-stores";
  bool all = false;
  bool yes = false;
  OLVET_COMMAND_READING(MigrateStores);
};

OLVET_UNIT_COMMAND(Heatmap, "heatmap");
OLVET_UNIT_COMMAND(Dash, "dash");

struct Decision {
  static constexpr std::string_view word = "decision";
  main_cli_decision::DecisionArgs args{};
  OLVET_COMMAND_READING(Decision);
};

struct Milestone {
  static constexpr std::string_view word = "milestone";
  main_cli_milestone::MilestoneArgs args{};
  OLVET_COMMAND_READING(Milestone);
};

struct Version {
  static constexpr std::string_view word = "version";
  main_cli_version::VersionArgs args{};
  OLVET_COMMAND_READING(Version);
};

struct Verification {
  static constexpr std::string_view word = "verification";
  main_cli_verification::VerificationArgs args{};
  OLVET_COMMAND_READING(Verification);
};

struct Backup {
  static constexpr std::string_view word = "backup";
  main_cli_backup::BackupArgs args{};
  OLVET_COMMAND_READING(Backup);
};

struct Charter {
  static constexpr std::string_view word = "charter";
  main_cli_charter::CharterArgs args{};
  OLVET_COMMAND_READING(Charter);
};

struct Epic {
  static constexpr std::string_view word = "epic";
  main_cli_epic::EpicArgs args{};
  OLVET_COMMAND_READING(Epic);
};

struct Roadmap {
  static constexpr std::string_view word = "roadmap";
  main_cli_roadmap::RoadmapArgs args{};
  OLVET_COMMAND_READING(Roadmap);
};

struct People {
  static constexpr std::string_view word = "people";
  main_cli_people::PeopleArgs args{};
  OLVET_COMMAND_READING(People);
};

struct Comment {
  static constexpr std::string_view word = "comment";
  main_cli_comment::CommentArgs args{};
  OLVET_COMMAND_READING(Comment);
};

OLVET_UNIT_COMMAND(Status, "status");

struct Preflight {
  static constexpr std::string_view word = "preflight";
  std::string id{};
  OLVET_COMMAND_READING(Preflight);
};

struct ExportArchitecture {
  static constexpr std::string_view word = "export-architecture";
  Path morvex_bundle{};
  Path out_dir{};  // "docs/architecture-governed" unless given
  OLVET_COMMAND_READING(ExportArchitecture);
};

struct SearchIssues {
  static constexpr std::string_view word = "search-issues";
  std::string query{};
  std::uint64_t top = 0;  // 10 unless given
  OLVET_COMMAND_READING(SearchIssues);
};

struct Candidates {
  static constexpr std::string_view word = "candidates";
  std::string lens{};
  std::uint64_t top = 0;  // 12 unless given
  OLVET_COMMAND_READING(Candidates);
};

struct Doctor {
  static constexpr std::string_view word = "doctor";
  bool fix = false;
  OLVET_COMMAND_READING(Doctor);
};

struct ResolveStore {
  static constexpr std::string_view word = "resolve-store";
  OptionalText side{};  // "keep-mine", "take-remote" or "newest"; absent lists the conflicts
  OLVET_COMMAND_READING(ResolveStore);
};

OLVET_UNIT_COMMAND(Brief, "brief");

struct Mcp {
  static constexpr std::string_view word = "mcp";
  bool hub = false;
  OLVET_COMMAND_READING(Mcp);
};

struct Serve {
  static constexpr std::string_view word = "serve";
  std::uint16_t port = 0;  // 7977 unless given
  bool install_service = false;
  bool uninstall_service = false;
  bool check = false;
  OLVET_COMMAND_READING(Serve);
};

struct Setup {
  static constexpr std::string_view word = "setup";
  bool user = false;
  OLVET_COMMAND_READING(Setup);
};

OLVET_UNIT_COMMAND(McpOwner, "mcp-owner");

#undef OLVET_UNIT_COMMAND
#undef OLVET_COMMAND_READING

}  // namespace commands

// Defines the complete human/script command vocabulary dispatched by the binary; agent
// automation uses the typed MCP registry instead. In declaration order, which the command
// table follows.
using CommandVariant = std::variant<
    commands::Init, commands::Reinstall, commands::AgentGuard, commands::Enable, commands::List, commands::Labels,
    commands::Files, commands::Refs, commands::Show, commands::Decline, commands::Supersede, commands::Shelve,
    commands::New, commands::Decompose, commands::Edit, commands::Move, commands::Plan, commands::Apply,
    commands::Batch, commands::Lint, commands::Link, commands::Relink, commands::Set, commands::RenameId,
    commands::Help, commands::Delete, commands::Split, commands::Archive, commands::Start, commands::Finish,
    commands::Handoff, commands::Done, commands::Hotfix, commands::Land, commands::Restore, commands::Takeover,
    commands::Gc, commands::MigrateStores, commands::Heatmap, commands::Dash, commands::Decision, commands::Milestone,
    commands::Version, commands::Verification, commands::Backup, commands::Charter, commands::Epic, commands::Roadmap,
    commands::People, commands::Comment, commands::Status, commands::Preflight, commands::ExportArchitecture,
    commands::SearchIssues, commands::Candidates, commands::Doctor, commands::ResolveStore, commands::Brief,
    commands::Mcp, commands::Serve, commands::Setup, commands::McpOwner>;

// Whether `T` is one of the variant's alternatives.
template <class T, class Variant>
inline constexpr bool is_alternative_of = false;
template <class T, class... Alternatives>
inline constexpr bool is_alternative_of<T, std::variant<Alternatives...>> = (std::is_same_v<T, Alternatives> || ...);

// The variant with its destructor, copy, move and comparison defined once, in
// main_cli_commands.cpp and main_cli_commands_compare.cpp (the two halves compile side
// by side): inline, each unit that holds a command would expand them for all sixty-two
// alternatives. Visited, tested and read like the variant itself. The
// assignments stay inline: hardly used, they cost only the units that use them.
struct Commands : CommandVariant {
  Commands() = default;
  // From one alternative by its exact type, or in place; not through the variant's own
  // converting constructor, which weighs all sixty-two alternatives for every type it is
  // given: seconds of compile time in a unit that builds a table of commands.
  template <class C>
    requires is_alternative_of<std::remove_cvref_t<C>, CommandVariant>
  Commands(C&& command)  // NOLINT: an alternative converts
      : CommandVariant(std::in_place_type<std::remove_cvref_t<C>>, std::forward<C>(command)) {}
  template <std::size_t I, class... Args>
  explicit Commands(std::in_place_index_t<I> at, Args&&... args) : CommandVariant(at, std::forward<Args>(args)...) {}
  template <class C, class... Args>
  explicit Commands(std::in_place_type_t<C> at, Args&&... args) : CommandVariant(at, std::forward<Args>(args)...) {}
  Commands(const Commands&);
  Commands(Commands&&) noexcept;
  Commands& operator=(const Commands&) = default;
  Commands& operator=(Commands&&) = default;
  ~Commands();

  friend bool operator==(const Commands&, const Commands&);
};

// Parses the workspace selector and optional root command; omitting a command launches the
// desktop surface against the selected workspace. It owns its path and command outright.
struct Cli {
  std::filesystem::path path{};       // the workspace root: `--path` / `-p`, "." unless given
  std::optional<Commands> command{};  // absent: the dashboard against `path`

  // Defined beside the members of `Commands`.
  Cli();
  Cli(std::filesystem::path path, std::optional<Commands> command);
  Cli(const Cli&);
  Cli(Cli&&) noexcept;
  Cli& operator=(const Cli&) = default;
  Cli& operator=(Cli&&) = default;
  ~Cli();

  // The root with its whole tree, built afresh over the static tables.
  static base::cli_args::Command build_command();

  // Parses the process arguments. Help and the version end the process with status 0 on
  // standard output; a usage or reading error, or a bare group's help, with status 2 on
  // standard error. Returns only with a complete value.
  static Cli parse(int argc, char** argv);

  // The same without ending the process: `args[0]` is the program path.
  static std::variant<Cli, base::cli_args::Outcome> try_parse(std::vector<std::string> args);

  // The reading step on the root's parse result: `path`, then the command when one was matched.
  static base::cli_args::ReadResult<Cli> read(base::cli_args::Matches& matches);

  friend bool operator==(const Cli&, const Cli&);
};

// The matched top-level command (taken out of the root's result) as its variant.
base::cli_args::ReadResult<Commands> read_commands(base::cli_args::Matches& root_matches);

// The long help of the root, or of the top-level command named (or aliased) by `topic`,
// hidden ones included, without the `--path` copies; with `path`, of the sub-command those
// words name below it, as its own `--help` prints it. Errors: "Unknown help topic: {}" (the
// words joined by blanks) and the rendering's own.
base::Result<std::string> render_help(std::optional<std::string_view> topic = std::nullopt,
                                      const std::vector<std::string>& path = {});

// The root help, then "\n=== {} ===\n\n{}" for each visible command in declaration order,
// joined by "\n"; the first error of a rendering instead.
base::Result<std::string> render_all_help();

// Writes a final text for a process that ends right after: SIGPIPE is ignored from here on
// (so a closed reader cannot kill the process) and a failed write is ignored.
void write_final(base::cli_args::Stream stream, std::string_view text);

}  // namespace olvet::main_cli

template <>
struct std::variant_size<olvet::main_cli::Commands> : std::variant_size<olvet::main_cli::CommandVariant> {};
template <std::size_t I>
struct std::variant_alternative<I, olvet::main_cli::Commands>
    : std::variant_alternative<I, olvet::main_cli::CommandVariant> {};

namespace base::enum_words {

template <>
struct EnumWords<olvet::main_cli::RefKind> {
  static constexpr std::string_view name = "RefKind";
  static constexpr std::array<std::string_view, 3> words = {"all", "links", "depends-on"};
};

}  // namespace base::enum_words
