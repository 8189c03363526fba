// The issue filing and editing commands of main_cli.hpp: new, decompose, edit, set,
// rename-id and delete. Help texts that call an option "Required" describe the handlers;
// the parser leaves those options optional.

#include <utility>

#include "src/main_cli/main_cli.hpp"
#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::commands {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Reader;
using base::cli_args::ValueType;
using main_cli_groups::described_command;
using main_cli_groups::flag;
using main_cli_groups::positional;
using main_cli_groups::read_fields;

// The long helps of `new` and `edit` spell the option `--file`, while its declared long name is
// `document`. This alias keeps the documented spelling and their examples working.
constexpr std::string_view kFileAlias[] = {"file"};

// Shared by `new` and `edit`, which differ only in the help they pass. The value is read back
// under the id "file", not under the long name, so both read functions ask for "file".
constexpr Arg document(std::string_view help) {
  return {.id = "file", .long_name = "document", .aliases = kFileAlias, .help = help};
}

// The Path type set here goes with optional_path in the read functions, whereas options declared
// without a type are read with optional_text. Changing one side means changing the other. The
// option carries only the path; nothing here opens the file.
constexpr Arg path_option(std::string_view id, std::string_view help) {
  return {.id = id, .type = ValueType::Path, .help = help};
}

// The ids are the keys New::read asks for. Only category and status have defaults, which is why
// they are read as plain text while the other valued options are read as optionals. With just `new
// "Fix login bug"`, the result holds category "iss", status "backlog", active false and empty
// optionals. Nothing here ties `--active` to `--status`; both values are passed on as given.
constexpr Arg kNewArgs[] = {
    positional("title"),
    {.id = "category", .default_value = "iss"},
    {.id = "status", .short_name = 's', .default_value = "backlog"},
    flag("active", "Create the issue active (default is backlog). Plain `new` never displaces the active issue"),
    {.id = "labels", .help = "Comma-separated labels to assign at creation time; assess urgency with a tier"},
    {.id = "description",
     .help = "Issue description (purpose and context). Prefer --description-file for multi-line text"},
    path_option("description_file", "Read description from a file (avoids shell quoting issues)"),
    document("Target document partition (e.g. issues-backlog.md)"),
    {.id = "plan",
     .help = "Required named plan home: an existing plan name/id, or new:\"<name>\" (DEC-55; backlog is a "
             "status, not a target)"},
    {.id = "decisions",
     .help = "Governing decision link(s): comma-separated DEC ids, or `none` to assert no ADR constrains this "
             "issue (ADR-02). Required"},
    {.id = "depends_on",
     .help = "Blocking issue id(s): comma-separated, or `none` to assert no issue blocks this one (DEC-43). "
             "Required — derived plan order needs blockers declared at filing"},
};

// The title is written out as a positional and read as an optional, because a call that only links
// existing issues has none. The delimiter on link splits each occurrence: `--link A-1,A-2 --link
// A-3` gives the three values A-1, A-2 and A-3. The other comma-separated options have no
// delimiter, so `--labels x,y` stays the single string "x,y". The category default applies to
// link-only calls too, so a category of "iss" does not show that the user typed one.
constexpr Arg kDecomposeArgs[] = {
    positional("parent", "The parent issue id to split"),
    {.id = "title",
     .kind = ArgKind::Positional,
     .help = "Title of the child issue to file. Omit when only using `--link` (FIX-87)"},
    {.id = "category", .default_value = "iss"},
    {.id = "description", .help = "Child Scope Contract text. Prefer --description-file for multi-line text"},
    path_option("description_file", "Read the child's Scope Contract from a file (avoids shell quoting issues)"),
    {.id = "decisions",
     .help = "Governing decision link(s): comma-separated DEC ids, or `none` (ADR-02). Required when filing a "
             "new child"},
    {.id = "depends_on",
     .help = "Blocking issue id(s): comma-separated, or `none` (DEC-43). Required when filing a new child"},
    {.id = "link",
     .kind = ArgKind::Repeated,
     .help = "Existing issue id(s) to attach as children under the parent (FIX-87 / DEC-61). Repeatable; "
             "comma-separated values accepted. Writes both lineage directions",
     .delimiter = ','},
    {.id = "labels",
     .help = "Labels for a newly filed child (FEAT-17 / DEC-25). Comma-separated; not inherited from the "
             "parent. Unknown labels are stripped with a note"},
};

// No option here has a default, so an empty optional means the option was not given. A default on
// status, like the one `new` has, would make every edit look like a status change. The difference
// between absent and empty matters as well: `--owner ""` arrives as a present but empty string,
// which the help defines as clearing the owner, while leaving `--owner` out gives no value at all.
constexpr Arg kEditArgs[] = {
    positional("id"),
    {.id = "title", .help = "Replace title (single-line; omit shell metacharacters)"},
    path_option("title_file", "Read title from a file (safe for special characters)"),
    {.id = "status"},
    {.id = "labels"},
    {.id = "files"},
    {.id = "links"},
    {.id = "depends_on"},
    {.id = "decisions"},
    {.id = "description",
     .help = "Replace description inline. For multi-line text or text containing backticks / $() / special "
             "characters, prefer --description-file."},
    path_option("description_file", "Read description from a file (avoids shell quoting issues)"),
    {.id = "resolution",
     .help = "Replace resolution inline. For multi-line text or text containing backticks / $() / special "
             "characters, prefer --resolution-file."},
    path_option("resolution_file", "Read resolution from a file (avoids shell quoting issues)"),
    document("Move this issue to a different document partition"),
    {.id = "owner", .help = "Assign an owner (user_id from the people registry). Use empty string to clear"},
};

// Kept in the order of the usage text, id first and status second. The status is plain text with
// no list of accepted values in this table.
constexpr Arg kSetArgs[] = {positional("id"), positional("status")};
// Old id first, new id second, as in `rename-id ISS-42 BUG-42`.
constexpr Arg kRenameIdArgs[] = {positional("old"), positional("new")};
// The force entry is spelled out instead of using flag(), which is called in these tables with
// just an id and a help text, because it also has the short form `-f`.
constexpr Arg kDeleteArgs[] = {
    positional("id"),
    {.id = "force", .kind = ArgKind::Flag, .short_name = 'f', .help = "Skip the done-issue safety check"},
};

}  // namespace

// The long help is written by hand and repeats facts held in kNewArgs, so the two must be changed
// together: the defaults "backlog" and "iss" appear in both. It does not list `--active`,
// `--description` or `--description-file`, whose only descriptions are the help strings in the
// table. The string "New" ends up as the name of the argument group that sub_command adds.
Command New::declare() {
  return described_command(
      word, "New", "Create a new issue",
      "Create a new issue.\n"
      "\n"
      "USAGE\n"
      "  olvet new <title> --plan <target> --decisions <DEC-ids|none> --depends-on <ids|none> "
      "[options]\n"
      "\n"
      "OPTIONS\n"
      "  --plan <existing-plan | new:\"name\">\n"
      "      REQUIRED (DEC-46/DEC-55). Declare a NAMED plan home: an existing plan\n"
      "      name/id, or `new:\"name\"` to create and activate one. `backlog` is a\n"
      "      status, not a plan target, and is rejected here (set it with --status).\n"
      "\n"
      "  --decisions <comma,separated,DEC-ids | none>\n"
      "      REQUIRED (ADR-02). Link the governing decision(s), or `none` to assert no\n"
      "      ADR constrains this issue. Referenced decisions must exist and not be\n"
      "      superseded.\n"
      "\n"
      "  --depends-on <comma,separated,ids | none>\n"
      "      REQUIRED (DEC-43). Declare the blocking issue(s), or `none` to assert no\n"
      "      issue blocks this one. Referenced issues must exist. Plan order is derived\n"
      "      from these edges, so a blocker is sequenced ahead of its dependent.\n"
      "\n"
      "  --status <active|backlog|done>\n"
      "      Initial status\n"
      "      Default: backlog\n"
      "\n"
      "  --labels <comma,separated,labels>\n"
      "      Labels to assign at creation time. Assess urgency while filing: `urgent`\n"
      "      interrupts across plans; `important` is high-value active-plan work; `mid`\n"
      "      is normal work; `later` is deferred; `shelved` is retained knowledge\n"
      "      excluded from normal next work. Choose one tier, or intentionally leave\n"
      "      the issue without a tier (DEC-90).\n"
      "\n"
      "  --file <doc>\n"
      "      Owning markdown document\n"
      "      Example: issues-active.md\n"
      "\n"
      "  --category <prefix>\n"
      "      Id prefix category\n"
      "      Example: bug -> BUG-01, cli -> CLI-01\n"
      "      Default: iss\n"
      "\n"
      "EXAMPLES\n"
      "  olvet new \"Fix login bug\" --plan new:\"login-fixes\" --decisions none --depends-on none\n"
      "  olvet new \"Shard the store\" --plan agent-surface --decisions DEC-31,DEC-30 --depends-on "
      "STOR-09 --labels refactor,important\n"
      "  olvet new \"Agent task\" --plan new:\"agent-surface\" --decisions none --depends-on none "
      "--file issues-active.md",
      kNewArgs);
}

// The braces fill the struct by position, so this order has to follow the order of its fields.
// Neighbours such as labels and description have the same type; swapping them would still compile
// and would silently put one value in the other's place. Lookups use the ids of kNewArgs, hence
// "depends_on" and not the dashed spelling typed by the user.
ReadResult<New> New::read(Matches& matches) {
  return read_fields<New>(matches, [](Reader& r) {
    return New{r.text("title"),
               r.text("category"),
               r.text("status"),
               r.flag("active"),
               r.optional_text("labels"),
               r.optional_text("description"),
               r.optional_path("description_file"),
               r.optional_text("file"),
               r.optional_text("plan"),
               r.optional_text("decisions"),
               r.optional_text("depends_on")};
  });
}

// Unlike `new` and `edit`, this long help is prose without an option list, so the help strings in
// kDecomposeArgs are the only place where the single options are explained.
Command Decompose::declare() {
  return described_command(
      word, "Decompose", "Split a parent into a child issue, recording parent/child lineage (DEC-61)",
      "Split a parent issue into a focused child, recording the typed parent-child decomposition "
      "lineage (DEC-61). The child takes a full Scope Contract like `new` and inherits the parent's "
      "plan; the parent stays an umbrella. Run once per child — repeated calls accumulate children "
      "under the same parent. Use this for a scope-BLOCK split so lineage is durable instead of "
      "orphaned sub-issues.",
      kDecomposeArgs);
}

// Link is the one field read with texts, matching its Repeated kind; the rest hold at most one
// value. `decompose FEAT-1 --link A-1,A-2` therefore gives parent "FEAT-1", no title, category
// "iss" and two links. Telling a link-only call from a filing call is left to whoever receives the
// struct.
ReadResult<Decompose> Decompose::read(Matches& matches) {
  return read_fields<Decompose>(matches, [](Reader& r) {
    return Decompose{r.text("parent"),
                     r.optional_text("title"),
                     r.text("category"),
                     r.optional_text("description"),
                     r.optional_path("description_file"),
                     r.optional_text("decisions"),
                     r.optional_text("depends_on"),
                     r.texts("link"),
                     r.optional_text("labels")};
  });
}

// The rules stated in this text are not encoded in kEditArgs. The table has no entry demanding at
// least one field option, and its status has no value list, so `edit ISS-140 --status done`
// reaches the struct with "done" as typed. The `--owner` option is described only in the table.
Command Edit::declare() {
  return described_command(
      word, "Edit", "Edit one issue",
      "Edit one issue.\n"
      "\n"
      "USAGE\n"
      "  olvet edit <id> [field options]\n"
      "\n"
      "BEHAVIOR\n"
      "  Updates only the provided fields.\n"
      "  For multi-line fields (description, resolution), use the file forms `--description-file` / "
      "`--resolution-file`. Inline multi-line text is fragile under shell quoting (backticks, `$()`, "
      "embedded newlines) and awkward in lockfile/CI contexts; keep inline "
      "`--description`/`--resolution` for short single-line values.\n"
      "  Olvet does not support markdown round-trip editing; agents should send explicit field "
      "mutations through the CLI.\n"
      "  `done` is not an editable status; reach it with `olvet done <id>` (primary verb, DEC-13; "
      "`olvet land` is the shared-tree alias).\n"
      "\n"
      "FIELD OPTIONS\n"
      "  --title <text>\n"
      "      Replace title\n"
      "\n"
      "  --title-file <path>\n"
      "      Read title text from a file instead of the shell command line\n"
      "\n"
      "  --status <active|backlog>\n"
      "      Replace status\n"
      "\n"
      "  --labels <comma,separated,labels>\n"
      "      Replace labels list\n"
      "\n"
      "  --files <comma,separated,paths>\n"
      "      Replace files list\n"
      "\n"
      "  --links <comma,separated,ids>\n"
      "      Replace related issue ids\n"
      "\n"
      "  --depends-on <comma,separated,ids>\n"
      "      Replace blocking issue ids\n"
      "\n"
      "  --decisions <comma,separated,DEC-ids>\n"
      "      Replace related decision record ids\n"
      "\n"
      "  --description <text>\n"
      "      Replace description\n"
      "\n"
      "  --description-file <path>\n"
      "      Read description text from a file instead of the shell command line\n"
      "\n"
      "  --resolution <text>\n"
      "      Replace resolution\n"
      "\n"
      "  --resolution-file <path>\n"
      "      Read resolution text from a file instead of the shell command line\n"
      "\n"
      "  --file <doc>\n"
      "      Move this issue to another document\n"
      "\n"
      "NOTES\n"
      "  - At least one field option is required\n"
      "  - List-style fields replace the full field value\n"
      "  - Multi-line description/resolution: strongly prefer `--description-file`/`--resolution-file` "
      "(see BEHAVIOR); inline forms are for short single-line text only\n"
      "  - Run `olvet lint --strict` after changing references\n"
      "\n"
      "EXAMPLES\n"
      "  olvet edit ISS-140 --status active\n"
      "  olvet edit ISS-140 --labels \"feed,polish,links\"\n"
      "  olvet edit ISS-140 --files \"src/ui/app,src/ui/feed_lens\"\n"
      "  olvet edit ISS-140 --links \"ISS-136\"\n"
      "  olvet edit ISS-140 --depends-on \"ISS-131,ISS-136\"\n"
      "  olvet edit ISS-140 --decisions \"DEC-01,DEC-02\"\n"
      "  olvet edit ISS-140 --resolution-file /tmp/resolution.txt\n"
      "  olvet edit ISS-140 --file issues-active.md",
      kEditArgs);
}

// From labels to decisions, five optional strings stand next to each other, so a wrong order here
// would compile and write one list into another field. Inline and file forms are passed on side by
// side: with both `--title` and `--title-file` given, both members are filled and no choice is
// made here.
ReadResult<Edit> Edit::read(Matches& matches) {
  return read_fields<Edit>(matches, [](Reader& r) {
    return Edit{r.text("id"),
                r.optional_text("title"),
                r.optional_path("title_file"),
                r.optional_text("status"),
                r.optional_text("labels"),
                r.optional_text("files"),
                r.optional_text("links"),
                r.optional_text("depends_on"),
                r.optional_text("decisions"),
                r.optional_text("description"),
                r.optional_path("description_file"),
                r.optional_text("resolution"),
                r.optional_path("resolution_file"),
                r.optional_text("file"),
                r.optional_text("owner")};
  });
}

// The short text is the one-line summary, and the long text adds usage and rules. The latter names
// the same two statuses as the help of `edit`, so keep both texts in step.
Command Set::declare() {
  return described_command(
      word, "Set", "Set the status of an issue (shorthand for edit --status)",
      "Set the status of an issue.\n"
      "\n"
      "USAGE\n"
      "  olvet set <id> <active|backlog>\n"
      "\n"
      "BEHAVIOR\n"
      "  Changes only the status field. Equivalent to `olvet edit <id> --status <status>`.\n"
      "  `done` is reserved for accepted main-branch truth; reach it with `olvet done <id>` (primary "
      "verb, DEC-13; `olvet land` is the shared-tree alias).\n"
      "\n"
      "EXAMPLES\n"
      "  olvet set ISS-42 active\n"
      "  olvet set ISS-42 backlog",
      kSetArgs);
}

// Both values are strings filled by position: `set ISS-42 active` becomes id "ISS-42" and status
// "active". Swapping the two reads would compile and exchange them.
ReadResult<Set> Set::read(Matches& matches) {
  return read_fields<Set>(matches, [](Reader& r) { return Set{r.text("id"), r.text("status")}; });
}

// The argument names and order in the usage line mirror kRenameIdArgs. The format rules for OLD
// and NEW exist here only as text; the table takes both as plain strings.
Command RenameId::declare() {
  return described_command(word, "RenameId", "Rename an issue ID and update all references",
                           "Rename an issue ID and update all back-references.\n"
                           "\n"
                           "USAGE\n"
                           "  olvet rename-id <OLD> <NEW>\n"
                           "\n"
                           "BEHAVIOR\n"
                           "  Renames the issue whose id is OLD to NEW.\n"
                           "  Updates all links and depends_on fields across every issue in the store.\n"
                           "  Updates plan entries that reference the old id under the local project key.\n"
                           "  OLD may be a legacy numeric id (e.g. 202) or an existing categorical id (e.g. ISS-42).\n"
                           "  NEW must be a categorical id (CATEGORY-number, e.g. ISS-202).\n"
                           "\n"
                           "NOTES\n"
                           "  - NEW must not already exist as an issue id.\n"
                           "  - Cross-project references living in other projects are not updated.\n"
                           "\n"
                           "EXAMPLES\n"
                           "  olvet rename-id 202 ISS-202\n"
                           "  olvet rename-id ISS-42 BUG-42",
                           kRenameIdArgs);
}

// Ids are read as text even when they look numeric, so the legacy id in `rename-id 202 ISS-202`
// arrives as the string "202". Reversing the two reads would reverse the direction of the rename.
ReadResult<RenameId> RenameId::read(Matches& matches) {
  return read_fields<RenameId>(matches, [](Reader& r) { return RenameId{r.text("old"), r.text("new")}; });
}

// The empty braces leave the long help empty, so the summary line and the argument helps are all
// the text this command supplies.
Command Delete::declare() {
  return described_command(word, "Delete", "Permanently delete an issue from the store", {}, kDeleteArgs);
}

// Force is a bare switch and is read as a bool, not as an optional: `delete ISS-42 -f` gives true.
ReadResult<Delete> Delete::read(Matches& matches) {
  return read_fields<Delete>(matches, [](Reader& r) { return Delete{r.text("id"), r.flag("force")}; });
}

}  // namespace olvet::main_cli::commands
