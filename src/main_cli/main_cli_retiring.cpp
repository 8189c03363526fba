// The issue retirement and document move commands of main_cli.hpp: decline, supersede,
// shelve, move and the hidden split and archive.

#include <utility>

#include "src/main_cli/main_cli.hpp"
#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::commands {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Reader;
using main_cli_groups::described_command;
using main_cli_groups::positional;
using main_cli_groups::read_fields;

// Shared by decline, supersede and shelve, which therefore demand `--reason` alike.
constexpr Arg kReason{.id = "reason", .required = true};
// Used by both `Decline` and `Shelve`; an argument added here appears on both commands, and both
// readers would have to take it.
constexpr Arg kDeclineArgs[] = {positional("id"), kReason};
// The replacement is typed as `--by` but read under the id "replacement".
constexpr Arg kSupersedeArgs[] = {
    positional("id"), {.id = "replacement", .long_name = "by", .required = true}, kReason};
// `ids` is not marked required, because the issues may be chosen by query options alone. The
// target document must be given either way.
constexpr Arg kMoveArgs[] = {
    {.id = "ids", .kind = ArgKind::Positionals},
    {.id = "to", .short_name = 't', .required = true},
};
// There is no id list here, so the issues to split off are described through the bulk query
// options.
constexpr Arg kSplitArgs[] = {{.id = "to", .short_name = 't', .required = true}};
// `--to` is not required here: left out, it reads as "archive.md".
constexpr Arg kArchiveArgs[] = {{.id = "to", .short_name = 't', .default_value = "archive.md"}};

// Takes the fields before the bulk query, then the query itself, which cannot fail.
template <class T, class Read>
ReadResult<T> read_with_query(Matches& matches, Read read) {
  // The fields are read first so that a failure is returned as it stands, with the query left
  // unread.
  auto out = read_fields<T>(matches, read);
  // The readers below leave `query` as `{}`, and this line supplies its real value. A command that
  // used `read_fields` directly would keep an empty query.
  if (out) out->query = main_cli_query::read_bulk_query_args(matches);
  return out;
}

}  // namespace

Command Decline::declare() {
  return described_command(word, "Decline", "Retire an issue as declined",
                           "Retire an issue as declined while preserving why it was rejected.\n"
                           "\n"
                           "USAGE\n"
                           "  olvet decline <id> --reason <text>\n"
                           "\n"
                           "BEHAVIOR\n"
                           "  Sets the issue status to declined and stores the required non-empty rationale.\n"
                           "  The issue remains queryable as durable negative knowledge (DEC-47).",
                           kDeclineArgs);
}

// The two texts are placed by position, so their order must follow the fields of `Decline`; both
// are strings and a swap would go unnoticed by the compiler.
ReadResult<Decline> Decline::read(Matches& matches) {
  return read_fields<Decline>(matches, [](Reader& r) { return Decline{r.text("id"), r.text("reason")}; });
}

// The help promises the same declined status as `decline`, with the replacement id recorded beside
// the reason. This function just describes the options; whether the replacement exists is not
// looked at here.
Command Supersede::declare() {
  return described_command(
      word, "Supersede", "Retire an issue as replaced by another issue",
      "Retire an issue because another issue replaces it.\n"
      "\n"
      "USAGE\n"
      "  olvet supersede <id> --by <replacement-id> --reason <text>\n"
      "\n"
      "BEHAVIOR\n"
      "  Sets the issue status to declined and records both the existing replacement issue id and the "
      "required non-empty rationale (DEC-47).",
      kSupersedeArgs);
}

// The order is id, replacement, reason. Mixing up the first two would retire the wrong issue
// without a type error.
ReadResult<Supersede> Supersede::read(Matches& matches) {
  return read_fields<Supersede>(matches, [](Reader& r) {
    return Supersede{r.text("id"), r.text("replacement"), r.text("reason")};
  });
}

// Takes the same arguments as `decline`. The `shelved` label named in the help is a condition on
// the issue, which neither this declaration nor the reader examines.
Command Shelve::declare() {
  return described_command(word, "Shelve", "Shelve a shelved-labeled issue as retained knowledge",
                           "Shelve a shelved-labeled issue as retained knowledge (DEC-90).\n"
                           "\n"
                           "USAGE\n"
                           "  olvet shelve <id> --reason <text>\n"
                           "\n"
                           "BEHAVIOR\n"
                           "  Retires the issue (status declined, leaves the live queue, stays queryable per\n"
                           "  DEC-47) WITHOUT the normal implementation-completion gates. The issue must\n"
                           "  already carry the `shelved` tier label — add it with `olvet edit <id> --labels\n"
                           "  shelved`, or use `olvet decline` to retire a non-shelved issue. A non-empty\n"
                           "  --reason is required.",
                           kDeclineArgs);
}

// Reads the same two values as `Decline` but yields its own type, which is what keeps the two
// commands apart afterwards.
ReadResult<Shelve> Shelve::read(Matches& matches) {
  return read_fields<Shelve>(matches, [](Reader& r) { return Shelve{r.text("id"), r.text("reason")}; });
}

// The command's own arguments are declared first and the bulk query group is appended behind them,
// since the group records its position from the arguments already present.
Command Move::declare() {
  // The help texts are passed empty because the query group overwrites the about text and clears
  // the long help anyway.
  Command out = main_cli_query::declare_bulk_query_args(described_command(word, "Move", {}, {}, kMoveArgs));
  // Both texts must be set after the group has been added, or they would be lost.
  out.about = "Move issues to another document";
  out.long_help =
      "Move issues to another document.\n"
      "\n"
      "USAGE\n"
      "  olvet move <id>... --to <doc>\n"
      "  olvet move --to <doc> [query options]\n"
      "\n"
      "BEHAVIOR\n"
      "  Changes document ownership for matching issues.\n"
      "  Issue content stays the same; only the owning markdown document changes.\n"
      "\n"
      "NOTES\n"
      "  - Use explicit ids for exact moves\n"
      "  - Use query options for bulk moves\n"
      "  - `move` is the main bulk reorganization primitive";
  return out;
}

// `ids` may come back empty, as in `olvet move --to <doc>` with query options. The trailing `{}`
// is the query, filled in once these fields have been read.
ReadResult<Move> Move::read(Matches& matches) {
  return read_with_query<Move>(matches, [](Reader& r) { return Move{r.texts("ids"), r.text("to"), {}}; });
}

// Hidden, with the about text the bulk query group gives.
Command Split::declare() {
  Command out = main_cli_query::declare_bulk_query_args(described_command(word, "Split", {}, {}, kSplitArgs));
  out.hidden = true;
  return out;
}

// The target is the one field of its own; the selection comes entirely from the bulk query.
ReadResult<Split> Split::read(Matches& matches) {
  return read_with_query<Split>(matches, [](Reader& r) { return Split{r.text("to"), {}}; });
}

// Built like `Split`: hidden, and keeping the about text set by the query group. It differs in its
// default target.
Command Archive::declare() {
  Command out = main_cli_query::declare_bulk_query_args(described_command(word, "Archive", {}, {}, kArchiveArgs));
  out.hidden = true;
  return out;
}

// Without `--to`, the text read here is the declared default.
ReadResult<Archive> Archive::read(Matches& matches) {
  return read_with_query<Archive>(matches, [](Reader& r) { return Archive{r.text("to"), {}}; });
}

}  // namespace olvet::main_cli::commands
