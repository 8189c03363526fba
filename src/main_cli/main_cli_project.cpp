// The project, store and batch commands of main_cli.hpp (init, apply, batch, lint, link,
// relink, migrate-stores, dash, export-architecture, doctor, resolve-store) and the eleven
// group commands, whose sub-commands their own modules declare.

#include <utility>

#include "src/main_cli/main_cli.hpp"
#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::commands {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::PossibleValue;
using base::cli_args::Reader;
using base::cli_args::ValueType;
using main_cli_groups::described_command;
using main_cli_groups::flag;
using main_cli_groups::read_fields;

// The ids here are looked up as plain strings in Apply::read, so "plan" and "dry_run" must be
// spelled the same in both places; the compiler cannot catch a mismatch. Marking plan as required
// is what allows that method to use r.path rather than r.optional_path.
constexpr Arg kApplyArgs[] = {
    {.id = "plan", .kind = ArgKind::Positional, .type = ValueType::Path, .required = true},
    flag("dry_run"),
};
// The file is not marked required, which is why Batch::read fetches it with r.optional_path:
// nothing in this table turns away a bare `olvet batch`. The dash for stdin appears only in the
// help string and has no special entry here, so in this table it is a value like any other.
constexpr Arg kBatchArgs[] = {
    {.id = "file",
     .kind = ArgKind::Positional,
     .type = ValueType::Path,
     .help = "TOML batch file path (use - to read from stdin)"},
    flag("dry_run", "Validate and preview without writing"),
};
// The flag carries no help string of its own; its meaning is told in the STRICT MODE section of
// Lint::declare, so a change to what it checks has to be written there.
constexpr Arg kLintArgs[] = {flag("strict")};
// The target is optional because --list needs no folder. The table sets no rule between the two,
// so a parse can leave both target and list unset, or set both, and the code that runs the command
// has to decide what each combination means.
constexpr Arg kLinkArgs[] = {
    {.id = "target",
     .kind = ArgKind::Positional,
     .type = ValueType::Path,
     .value_name = "PATH",
     .help = "Folder to register (omit when using --list)"},
    {.id = "key"},
    {.id = "label"},
    flag("list"),
    {.id = "repo", .help = "Git remote URL for syncing when local path is unavailable"},
};
// Both values are positional, so they are told apart by place alone. The entries stand in the
// order the usage text promises, key first and path second; keep the two in step when adding or
// moving one.
constexpr Arg kRelinkArgs[] = {
    {.id = "key", .kind = ArgKind::Positional, .required = true},
    {.id = "new_path", .kind = ArgKind::Positional, .type = ValueType::Path, .value_name = "PATH", .required = true},
};
// The flags are independent. By their help texts, --all alone previews every project in the
// Library, --yes alone converts just the current one, and only both together convert everything.
// Leaving out --yes must stay the harmless case, since the conversion cannot be undone.
constexpr Arg kMigrateStoresArgs[] = {
    flag("all", "Migrate every project in the Library, not just the current one"),
    flag("yes", "Actually perform the irreversible conversion (otherwise preview only)")};
// This is the second spelling of the --out option, the one that resembles its id, so both `--out
// x` and `--out-dir x` are declared. It must stay above kExportArchitectureArgs, whose initializer
// names it.
constexpr std::string_view kOutDirAlias[] = {"out-dir"};
constexpr Arg kExportArchitectureArgs[] = {
    {.id = "morvex_bundle",
     .type = ValueType::Path,
     .required = true,
     .help = "Canonical Morvex bundle directory (relative to the repo root)"},
    {.id = "out_dir",
     .type = ValueType::Path,
     .long_name = "out",
     .aliases = kOutDirAlias,
     .default_value = "docs/architecture-governed",
     .help = "Output directory for the governance overlay (relative to the repo root)"},
};
// An unset flag means report only, so the command changes nothing unless the user asks for it.
// Keep that polarity if the flag is ever renamed or split.
constexpr Arg kDoctorArgs[] = {flag("fix", "Apply the bounded heal instead of only reporting")};
// Plain words kept as text, without help texts of their own.
constexpr PossibleValue kSides[] = {{"keep-mine"}, {"take-remote"}, {"newest"}};
// The side may be left out, which the help text defines as listing the conflicts without resolving
// them. A word added to kSides also needs explaining in this help string, and needs handling where
// the command runs, because the choice travels on as text rather than as an enum that a compiler
// could check.
constexpr Arg kResolveStoreArgs[] = {
    {.id = "side",
     .kind = ArgKind::Positional,
     .help = "How to resolve each conflicting record: keep-mine, take-remote, or newest "
             "(newest-mutation-wins, the diverged-store recovery default). Omit to only list the conflicts. "
             "`newest` backs up both original tips to refs/olvet/backup/*.",
     .possible_values = kSides},
};

// The wrapper's reading; its errors pass through unchanged.
template <class T, class Args>
ReadResult<T> read_group(Matches& matches) {
  // T is the command's wrapper type and Args the argument type of the matching module, as in
  // read_group<Plan, main_cli_plan::PlanArgs>. T cannot be deduced and Args appears in no
  // parameter, so callers name both. The module's own static from_arg_matches_mut does the
  // reading, and it takes the matches by non-const reference.
  auto args = Args::from_arg_matches_mut(matches);
  // This test has to come before the dereference below, since a failed result holds no Args to
  // move from. The return converts the bare error into a ReadResult of the wrapper type, which is
  // a different type from the one held in args.
  if (!args) return args.error();
  // The wrapper must be constructible from a single Args in braces. Moving spares a copy of the
  // strings and vectors inside, such as the id list of a plan Set; args is a local that is not
  // used again.
  return T{std::move(*args)};
}

}  // namespace

// No argument table is passed, unlike the other described commands here, so this call declares no
// options or positionals. The warning about secrets belongs with the text on publishing: the store
// leaves the machine, and its readers are whoever can read the repository.
Command Init::declare() {
  return described_command(
      word, "Init", "Initialize a new issue tracker",
      "Initialize a new issue tracker by creating the canonical sharded store under .olvet/records/ in "
      "the target directory (gitignored on main; its history rides the refs/olvet/store sidecar ref). "
      "Store contents are published to the configured remote and are readable by anyone who can read "
      "the repository. Never put secrets in the store. Markdown issue files are not created "
      "automatically; humans can export markdown projections from the desktop UI when needed.");
}

// The plan module receives a host that has only its name and returns it with the sub-commands
// added. The descriptions are assigned afterwards, so they replace whatever that call left in
// those two fields.
Command Plan::declare() {
  Command out = main_cli_plan::declare_plan_args(Command{.name = word});
  out.about = "Inspect or mutate the persisted plan";
  // Adjacent literals are joined with nothing between them. A source line that ends without a
  // newline escape continues the same output line and must keep its trailing space, as in
  // "canonical " followed by "depends_on refs". The text is kept by hand, apart from the
  // declarations in declare_plan_args, so a changed sub-command means an edit in both places.
  out.long_help =
      "Inspect or mutate the live execution plan, plus the separate batch-plan generator.\n"
      "\n"
      "USAGE\n"
      "  olvet plan show\n"
      "  olvet plan add <id|local/id>\n"
      "  olvet plan remove <id|local/id>\n"
      "  olvet plan set <id|local/id>...\n"
      "  olvet plan clear\n"
      "  olvet plan next\n"
      "  olvet plan populate [--labels <comma,separated,labels>]\n"
      "  olvet plan generate <rebalance|archive>\n"
      "\n"
      "LIVE PLAN\n"
      "  show\n"
      "      Print the current plan in order.\n"
      "\n"
      "  add\n"
      "      Append a local issue to the plan. Bare ids are treated as local/<id>.\n"
      "      Linked-project issues are rejected; express cross-project blockers with canonical "
      "depends_on refs instead.\n"
      "      Done issues are rejected.\n"
      "\n"
      "  remove\n"
      "      Remove one issue from the plan. Bare ids are treated as local/<id>.\n"
      "\n"
      "  set\n"
      "      Replace the full plan with the given ordered list of local issues.\n"
      "\n"
      "  clear\n"
      "      Empty the current plan.\n"
      "\n"
      "  next\n"
      "      Print the first non-done plan item in a stable agent-friendly format.\n"
      "\n"
      "  populate\n"
      "      Prepend local live issues to the front of the plan, optionally requiring all listed "
      "labels.\n"
      "      Existing plan entries remain behind the new dependency-safe batch.\n"
      "\n"
      "BATCH PLAN GENERATION\n"
      "  generate rebalance\n"
      "      Propose document reorganization for live issues.\n"
      "\n"
      "  generate archive\n"
      "      Propose moving inactive docs or done-only issue sets into an archive area.\n"
      "\n"
      "COMPATIBILITY\n"
      "  `olvet Plan` remains available as a compatibility alias for the same live plan.\n"
      "\n"
      "LEGACY SHORTCUTS\n"
      "  olvet plan rebalance\n"
      "  olvet plan archive";
  return out;
}

// The wrapped PlanArgs holds a variant with exactly one of the nineteen sub-command structs. A
// default-built PlanArgs already holds Show, its first alternative, so success or failure has to
// be judged from the ReadResult and not from the variant.
ReadResult<Plan> Plan::read(Matches& matches) { return read_group<Plan, main_cli_plan::PlanArgs>(matches); }

// The table is passed last and the prose before it repeats the option by hand. The default is to
// change files; --dry-run is the opt-in preview, the reverse of MigrateStores, where writing is
// the opt-in.
Command Apply::declare() {
  return described_command(word, "Apply", "Validate or execute a plan",
                           "Validate or execute a TOML plan.\n"
                           "\n"
                           "USAGE\n"
                           "  olvet apply <plan.toml> [--dry-run]\n"
                           "\n"
                           "BEHAVIOR\n"
                           "  Reads a plan generated by `olvet plan generate ...` or written manually.\n"
                           "  Validates matches, conflicts, and target documents before applying changes.\n"
                           "\n"
                           "OPTIONS\n"
                           "  --dry-run\n"
                           "      Preview matches and conflicts without changing files",
                           kApplyArgs);
}

// The two values fill the struct by position. For `olvet apply p.toml --dry-run` the result is
// Apply{"p.toml", true}; without the option the second value is false and the plan is applied for
// real.
ReadResult<Apply> Apply::read(Matches& matches) {
  return read_fields<Apply>(matches, [](Reader& r) { return Apply{r.path("plan"), r.flag("dry_run")}; });
}

// The help doubles as the description of the input format and of the output lines that it calls
// machine-readable. Scripts may depend on both, so op names, field names and the [OK] and [FAIL]
// shapes should change only together with the code that parses and prints them.
Command Batch::declare() {
  // The order of the numbered steps carries the all-or-nothing promise: every command is validated
  // before any write, and the store is saved once at the end. An @name ref works only for a key
  // declared by an earlier new command, so the order of commands in the file matters as well.
  return described_command(
      word, "Batch", "Apply a batch of mutations atomically",
      "Apply a batch of mutations atomically from a TOML file or stdin.\n"
      "\n"
      "USAGE\n"
      "  olvet batch <file.toml>\n"
      "  olvet batch -\n"
      "  olvet batch <file.toml> --dry-run\n"
      "\n"
      "FORMAT\n"
      "  version = 1\n"
      "\n"
      "  [[command]]\n"
      "  op = \"new\"\n"
      "  key = \"baseline\"          # optional local batch key for @baseline refs\n"
      "  title = \"Issue title\"\n"
      "  category = \"cli\"          # optional, default: iss\n"
      "  status = \"backlog\"        # optional, default: backlog\n"
      "  labels = \"p1,agents\"      # required for new\n"
      "  description = \"Purpose\"   # required for new\n"
      "  file = \"issues.md\"        # optional owning document\n"
      "  files = \"src/lib\"         # optional touched files\n"
      "  links = \"ISS-01\"          # optional related issue refs or @keys\n"
      "  depends_on = \"@baseline\"  # optional blocking issue refs or @keys\n"
      "  decisions = \"DEC-01\"     # optional related decision refs\n"
      "  owner = \"alice\"           # optional registered person user_id\n"
      "\n"
      "  [[command]]\n"
      "  op = \"edit\"\n"
      "  id = \"CLI-01\"\n"
      "  description = \"Updated description\"\n"
      "  labels = \"p1,updated\"\n"
      "  depends_on = \"@baseline\"\n"
      "  decisions = \"DEC-01\"\n"
      "\n"
      "  [[command]]\n"
      "  op = \"set\"\n"
      "  id = \"CLI-02\"\n"
      "  status = \"active\"\n"
      "\n"
      "  [[command]]\n"
      "  op = \"plan_set\"\n"
      "  refs = \"@baseline,CLI-02\" # replace live plan with local refs\n"
      "\n"
      "OPS\n"
      "  new          Create a fully scoped issue. Requires title, labels, and description.\n"
      "  edit         Edit an existing issue. Requires id and at least one field.\n"
      "  set          Set the status of an existing issue. Requires id and status.\n"
      "  plan_clear   Clear the live plan.\n"
      "  plan_set     Replace the live plan with refs.\n"
      "  plan_add     Add one or more refs to the live plan.\n"
      "  plan_remove  Remove one or more refs from the live plan.\n"
      "\n"
      "SYMBOLIC REFS\n"
      "  new commands may declare key = \"name\".\n"
      "  Later links, depends_on, and plan refs may use @name instead of guessing the generated id.\n"
      "  Keys are local to the batch and may contain letters, digits, hyphens, or underscores.\n"
      "\n"
      "BEHAVIOR\n"
      "  1. Parse and validate all commands — no write occurs until every command is valid.\n"
      "  2. If --dry-run, print a preview with final generated ids and resolved refs, then exit "
      "without writing.\n"
      "  3. Apply all mutations in order to the in-memory workspace.\n"
      "  4. Save once (atomic write with backup), including live plan changes.\n"
      "\n"
      "  Machine-readable per-command output lines:\n"
      "    [OK]   new      → CLI-99 title=\"Issue title\" status=BACKLOG document=issues.md "
      "labels=p1,agents files=src/lib links=ISS-01 depends_on=CLI-98 decisions=DEC-01 owner=alice "
      "key=baseline\n"
      "    [OK]   plan_set  2 entries\n"
      "    [OK]   edit     CLI-01 decisions=DEC-01\n"
      "    [FAIL] set      CLI-99: Issue CLI-99 not found\n"
      "\n"
      "SECURITY\n"
      "  All inputs go through the same validation as the individual CLI commands.\n"
      "  Partial success is impossible; the store is only written if every command passes.\n"
      "\n"
      "OPTIONS\n"
      "  --dry-run\n"
      "      Validate and print preview without writing\n"
      "\n"
      "EXAMPLES\n"
      "  olvet batch mutations.toml\n"
      "  olvet batch mutations.toml --dry-run\n"
      "  cat mutations.toml | olvet batch -",
      kBatchArgs);
}

// An absent file stays an empty optional, distinct from a file given as a dash. `olvet batch -
// --dry-run` reads as a path of "-" with the flag true; nothing is opened or read from stdin at
// this point.
ReadResult<Batch> Batch::read(Matches& matches) {
  return read_fields<Batch>(matches, [](Reader& r) { return Batch{r.optional_path("file"), r.flag("dry_run")}; });
}

// The listed checks are prose and are not derived from the checks themselves, so a new or dropped
// check needs an edit here. Drift in generated markdown is described under strict mode because
// those files are projections and not the source of truth.
Command Lint::declare() {
  return described_command(
      word, "Lint", "Check issue hygiene and consistency",
      "Check issue hygiene and canonical-store consistency.\n"
      "\n"
      "USAGE\n"
      "  olvet lint [--strict]\n"
      "\n"
      "CHECKS\n"
      "  - duplicate issue ids\n"
      "  - broken dependency references\n"
      "  - broken link references\n"
      "  - missing required authored fields\n"
      "  - empty titles\n"
      "  - linked-project reference integrity\n"
      "\n"
      "STRICT MODE\n"
      "  `--strict` also checks generated markdown projections for drift and stale generated files.\n"
      "\n"
      "NOTES\n"
      "  For store-backed workspaces, lint reads the canonical .olvet store.\n"
      "  Store contents are published to the configured remote and are readable by anyone who can read "
      "the repository. Never put secrets in the store.\n"
      "  Exported markdown is projection output and is not the source of truth.",
      kLintArgs);
}

// A plain `olvet lint` gives Lint{false}, which by the help text leaves the generated projections
// unchecked.
ReadResult<Lint> Lint::read(Matches& matches) {
  return read_fields<Lint>(matches, [](Reader& r) { return Lint{r.flag("strict")}; });
}

// The limits in the text are statements to the user: neither kLinkArgs nor Link::read counts
// projects, compares keys or tests that the path is a directory. Changing the figure of 10 here
// alters the help and nothing else.
Command Link::declare() {
  return described_command(
      word, "Link", "Register a linked project",
      "Register a folder as a linked project.\n"
      "\n"
      "USAGE\n"
      "  olvet link <path>\n"
      "  olvet link --key <key> --label <label> <path>\n"
      "  olvet link --list\n"
      "\n"
      "BEHAVIOR\n"
      "  Adds the folder to the linked-project registry and records the local path.\n"
      "  Key and label are derived from the folder name unless --key / --label are given.\n"
      "  The registry (.olvet/linked-projects.toml) is shared automatically via the refs/olvet/store "
      "sidecar ref (DEC-51); .olvet is gitignored on main, so never commit it by hand.\n"
      "  Store contents are published to the configured remote and are readable by anyone who can read "
      "the repository. Never put secrets in the store.\n"
      "  The local paths file (.olvet/linked-projects.local.toml) stays machine-local — it is excluded "
      "from the shared store snapshot.\n"
      "\n"
      "OPTIONS\n"
      "  --key <key>\n"
      "      Override the derived key (lowercase, hyphen-separated)\n"
      "\n"
      "  --label <label>\n"
      "      Override the derived label (human-readable name)\n"
      "\n"
      "  --repo <url>\n"
      "      Git remote URL for syncing when local path is unavailable.\n"
      "      Uses existing SSH/git credentials — no separate token needed.\n"
      "\n"
      "  --list\n"
      "      Print all registered linked projects with resolved/unresolved status\n"
      "\n"
      "LIMITS\n"
      "  Maximum 10 linked projects.\n"
      "  Duplicate keys are rejected.\n"
      "  Path must exist as a directory.\n"
      "\n"
      "EXAMPLES\n"
      "  olvet link ../morvex\n"
      "  olvet link --key mx --label Morvex ../morvex\n"
      "  olvet link --repo git@github.com:owner/repo.git ../morvex\n"
      "  olvet link --list",
      kLinkArgs);
}

// Reading does not derive a missing key or label from the folder name. Both stay empty optionals,
// so later code can still tell an omitted option from one the user typed.
ReadResult<Link> Link::read(Matches& matches) {
  return read_fields<Link>(matches, [](Reader& r) {
    // The key, label and repo are all optional texts, so swapping two of them would still compile
    // and silently mix up their meaning. `olvet link --key mx ../morvex` fills target with
    // ../morvex and key with mx, leaves label and repo empty and list false.
    return Link{r.optional_path("target"), r.optional_text("key"), r.optional_text("label"), r.flag("list"),
                r.optional_text("repo")};
  });
}

// The text draws the line between the shared registry and the machine-local paths file: relinking
// touches the second only, so moving a folder on one machine does not affect the others that share
// the store.
Command Relink::declare() {
  return described_command(word, "Relink", "Update local path for a linked project",
                           "Update the local resolution path for an existing linked project.\n"
                           "\n"
                           "USAGE\n"
                           "  olvet relink <key> <path>\n"
                           "\n"
                           "BEHAVIOR\n"
                           "  Updates .olvet/linked-projects.local.toml for the given key.\n"
                           "  The registry entry is not changed; only the local path is updated.\n"
                           "  Use this when the project moved on disk or when setting up on a new machine.\n"
                           "\n"
                           "EXAMPLES\n"
                           "  olvet relink morvex ../morvex\n"
                           "  olvet relink morvex /home/user/projects/morvex",
                           kRelinkArgs);
}

// The key is read as text and the new location as a path, matching the types in kRelinkArgs.
// Neither read is optional because both entries are marked required there. Whether the key names a
// linked project is not looked at here.
ReadResult<Relink> Relink::read(Matches& matches) {
  return read_fields<Relink>(matches, [](Reader& r) { return Relink{r.text("key"), r.path("new_path")}; });
}

// The text has to keep its warning about order: every machine sharing the store must be upgraded
// before the conversion, because an older binary refuses a v3 store and there is no way back. It
// also states that a run without --yes is a preview.
Command MigrateStores::declare() {
  return described_command(
      word, "MigrateStores", "Convert Olvet stores to the additive-safe v3 wire format (ARCH-04)",
      "Convert this project's store — or, with --all, every project in your Library — to the "
      "additive-safe v3 shard format, so future Olvet upgrades can add fields without ever bricking "
      "the store (the FIX-120 class). This is a ONE-WAY flip: once a store is v3, an OLDER Olvet "
      "binary will refuse to read it, so upgrade Olvet on every machine that shares the store BEFORE "
      "migrating. Runs as a dry-run preview unless you pass --yes.",
      kMigrateStoresArgs);
}

// Both values are booleans filled in by position, so exchanging them would compile without
// complaint and make --all perform the irreversible conversion. Keep the order all, then yes,
// equal to the order of the struct's members.
ReadResult<MigrateStores> MigrateStores::read(Matches& matches) {
  return read_fields<MigrateStores>(matches, [](Reader& r) { return MigrateStores{r.flag("all"), r.flag("yes")}; });
}

// This one is built directly instead of through described_command, so apart from the name and the
// hidden mark its fields keep their defaults, and it has no description to show.
Command Dash::declare() {
  Command out{.name = word};
  out.hidden = true;
  return out;
}

// As with Plan, the sub-commands are added first and the descriptions are set on the returned
// command. Passing the new host straight into the call and keeping the result matters: the host is
// handed over by value, so the declarations exist only on what comes back.
Command Decision::declare() {
  Command out = main_cli_decision::declare_decision_args(Command{.name = word});
  out.about = "Manage decision records";
  // The final example pipes draft-issues into `olvet batch -`, so this text relies on the batch
  // command accepting a dash for stdin and on the drafts being valid batch TOML. A change to
  // either of those needs a look here as well.
  out.long_help =
      "Manage decision records (Architecture Decision Records).\n"
      "\n"
      "MODEL\n"
      "  Decisions constrain execution. Issues implement decisions.\n"
      "  Decision records are for high-leverage or cross-cutting choices, not every small task.\n"
      "  Accepted decisions are durable constraints that coding agents should read and follow.\n"
      "  New ADRs use a compact structured schema so the export corpus stays dense and complete.\n"
      "\n"
      "STATUS LIFECYCLE\n"
      "  proposed   — recorded, not yet accepted\n"
      "  accepted   — accepted constraint; issues should implement and follow this decision\n"
      "  superseded — replaced by a newer decision; link is recorded in both records\n"
      "\n"
      "USAGE\n"
      "  olvet decision new <title> [options]\n"
      "  olvet decision list\n"
      "  olvet decision show <id>\n"
      "  olvet decision accept <id>\n"
      "  olvet decision supersede <superseded-id> <new-id>\n"
      "  olvet decision set <id> <status>\n"
      "  olvet decision edit <id> [field options]\n"
      "  olvet decision adr <id>\n"
      "  olvet decision draft-issues <id> [--category <cat>] [--document <doc>]\n"
      "\n"
      "ADR SHAPE\n"
      "  Required sections are stored explicitly:\n"
      "    Decision\n"
      "    Problem\n"
      "    Scope\n"
      "    Rule\n"
      "    Consequences\n"
      "    Alternatives Rejected\n"
      "    Operational Impact\n"
      "    Links\n"
      "\n"
      "  Optional:\n"
      "    Supporting Note\n"
      "\n"
      "SUBCOMMANDS\n"
      "  new\n"
      "      Create a new decision record. Status defaults to `proposed`.\n"
      "      Title is required. Any omitted required ADR sections are normalized to `None.`.\n"
      "\n"
      "  list\n"
      "      Print all decision records: id | status | title.\n"
      "\n"
      "  show\n"
      "      Full detail for one decision in structured ADR form.\n"
      "\n"
      "  accept\n"
      "      Transition a decision from `proposed` to `accepted`. Accepted decisions are durable "
      "constraints.\n"
      "\n"
      "  supersede <superseded-id> <new-id>\n"
      "      Mark <superseded-id> as superseded by <new-id>. Both records are linked.\n"
      "\n"
      "  set <id> <status>\n"
      "      Set the status of a decision to proposed, accepted, or superseded.\n"
      "\n"
      "  edit <id>\n"
      "      Update title, structured ADR fields, related issues/files, or tags.\n"
      "      Use `*-file` variants for multi-line text.\n"
      "\n"
      "  adr <id>\n"
      "      Print one decision record as ADR markdown to stdout.\n"
      "\n"
      "  draft-issues <id>\n"
      "      Generate a batch TOML issue-draft from an accepted decision. Pipe to a file, review, "
      "then\n"
      "      apply with `olvet batch <file>`. See `olvet help decision draft-issues` for full detail.\n"
      "\n"
      "FIELD OPTIONS (new / edit)\n"
      "  --decision <text> / --decision-file <path>\n"
      "      One-sentence policy or choice.\n"
      "\n"
      "  --problem <text> / --problem-file <path>\n"
      "      Tension, failure mode, or ambiguity that forced the decision.\n"
      "\n"
      "  --scope <text> / --scope-file <path>\n"
      "      Where the decision applies and does not apply.\n"
      "\n"
      "  --rule <text> / --rule-file <path>\n"
      "      Concrete constraints, invariants, or mandatory behaviors.\n"
      "\n"
      "  --consequences <text> / --consequences-file <path>\n"
      "      Short positive and negative effects.\n"
      "\n"
      "  --alternatives-rejected <text> / --alternatives-rejected-file <path>\n"
      "      Plausible options not taken and why not.\n"
      "\n"
      "  --operational-impact <text> / --operational-impact-file <path>\n"
      "      CLI, UI, docs, agents, export, migration, or testing impact.\n"
      "\n"
      "  --supporting-note <text> / --supporting-note-file <path>\n"
      "      Optional appendix or preserved legacy detail.\n"
      "\n"
      "  --tags <comma,separated>\n"
      "      Freeform tags for grouping or filtering.\n"
      "\n"
      "  --issues <comma,separated,ids>\n"
      "      Issue ids constrained by or implementing this decision.\n"
      "\n"
      "  --files <comma,separated,paths>\n"
      "      Source files directly relevant to this decision.\n"
      "\n"
      "STORAGE\n"
      "  Decision records are stored in the canonical sharded store "
      "<workspace>/.olvet/records/decisions/ (DEC-31)\n"
      "  alongside issues and the live plan. The store is gitignored on main and shared automatically "
      "via the refs/olvet/store sidecar ref (DEC-51/52) — do not commit it by hand.\n"
      "  Store contents are published to the configured remote and are readable by anyone who can read "
      "the repository. Never put secrets in the store.\n"
      "  Markdown export is UI-only (ephemeral, gitignored projections) — there is no CLI export.\n"
      "\n"
      "EXAMPLES\n"
      "  olvet decision new \"Adopt store-backed canonical model\" --decision \"Use the store as "
      "canonical truth.\"\n"
      "  olvet decision edit DEC-001 --rule-file /tmp/rule.txt --issues ISS-42,ISS-43\n"
      "  olvet decision accept DEC-001\n"
      "  olvet decision draft-issues DEC-001 | olvet batch -";
  return out;
}

// The command line is interpreted by DecisionArgs; this method only wraps the result. The rules in
// the help, such as omitted ADR sections becoming `None.`, are not applied at this step.
ReadResult<Decision> Decision::read(Matches& matches) {
  return read_group<Decision, main_cli_decision::DecisionArgs>(matches);
}

// The description is already on the host when it is passed in, and the result is returned as it
// comes. The text users see therefore depends on the module leaving that field alone, whereas Plan
// and Decision assign theirs after the call.
Command Milestone::declare() {
  return main_cli_milestone::declare_milestone_args(Command{.name = word, .about = "Manage milestones"});
}

// This Milestone is the top-level command's wrapper. The plan module has a struct of the same name
// in its own namespace, which links a plan to a milestone, so qualify the name wherever both are
// visible.
ReadResult<Milestone> Milestone::read(Matches& matches) {
  return read_group<Milestone, main_cli_milestone::MilestoneArgs>(matches);
}

Command Version::declare() {
  return main_cli_version::declare_version_args(Command{.name = word, .about = "Manage version configuration"});
}

ReadResult<Version> Version::read(Matches& matches) {
  return read_group<Version, main_cli_version::VersionArgs>(matches);
}

// The description is set after the module has run, so it wins over any that the module put on the
// host.
Command Verification::declare() {
  Command out = main_cli_verification::declare_verification_args(Command{.name = word});
  out.about = "Record candidate-bound external verification evidence";
  return out;
}

ReadResult<Verification> Verification::read(Matches& matches) {
  return read_group<Verification, main_cli_verification::VerificationArgs>(matches);
}

// The description names both halves of the backup, code history and issue store, since restoring
// concerns the two together. Update it if either half is dropped or another is added.
Command Backup::declare() {
  return main_cli_backup::declare_backup_args(
      Command{.name = word, .about = "Write or restore a one-file project backup (code history + issue store)"});
}

ReadResult<Backup> Backup::read(Matches& matches) { return read_group<Backup, main_cli_backup::BackupArgs>(matches); }

// The host goes in with its name alone and gets its description on the way out, so the wording is
// decided here and not in the charter module.
Command Charter::declare() {
  Command out = main_cli_charter::declare_charter_args(Command{.name = word});
  out.about = "Manage the project charter (purpose, audience, success, non-goals)";
  return out;
}

ReadResult<Charter> Charter::read(Matches& matches) {
  return read_group<Charter, main_cli_charter::CharterArgs>(matches);
}

// The epics declared here are what the Roadmap command describes itself as ordering, so the two
// descriptions should keep using the same term.
Command Epic::declare() {
  return main_cli_epic::declare_epic_args(Command{.name = word, .about = "Manage named epics (ID-prefix workstreams)"});
}

ReadResult<Epic> Epic::read(Matches& matches) { return read_group<Epic, main_cli_epic::EpicArgs>(matches); }

Command Roadmap::declare() {
  return main_cli_roadmap::declare_roadmap_args(
      Command{.name = word, .about = "Manage the roadmap (ordered sequence of epics)"});
}

ReadResult<Roadmap> Roadmap::read(Matches& matches) {
  return read_group<Roadmap, main_cli_roadmap::RoadmapArgs>(matches);
}

Command People::declare() {
  return main_cli_people::declare_people_args(Command{.name = word, .about = "Manage the people registry"});
}

ReadResult<People> People::read(Matches& matches) { return read_group<People, main_cli_people::PeopleArgs>(matches); }

Command Comment::declare() {
  Command out = main_cli_comment::declare_comment_args(Command{.name = word});
  out.about = "Add or list comments/notes on an issue";
  return out;
}

ReadResult<Comment> Comment::read(Matches& matches) {
  return read_group<Comment, main_cli_comment::CommentArgs>(matches);
}

// The text fixes the boundary of the command: it consumes an already verified bundle and writes to
// a separate output tree, without changing or copying the bundle's own pages. The bundle format
// name in it is prose, and is not compared with anything in this method.
Command ExportArchitecture::declare() {
  return described_command(
      word, "ExportArchitecture", "Render an Olvet governance overlay for a verified Morvex architecture bundle",
      "Validate and consume a fresh morvex-architecture-docs/1 bundle, then render only Olvet's "
      "additive governance pages and typed appendix into a separate output tree (DEC-127). Canonical "
      "Morvex pages are never changed or copied.",
      kExportArchitectureArgs);
}

// Both fields are paths filled by position, so a swap would compile and make the bundle directory
// the place that output is written to. With --morvex-bundle b and no --out, the result is b
// followed by docs/architecture-governed. Neither path is joined to the repo root here, though the
// help texts call them relative to it.
ReadResult<ExportArchitecture> ExportArchitecture::read(Matches& matches) {
  return read_fields<ExportArchitecture>(matches, [](Reader& r) {
    return ExportArchitecture{r.path("morvex_bundle"), r.path("out_dir")};
  });
}

// The text promises what a heal will not do: working files are kept when legacy paths are
// untracked, and lost record bodies are reported rather than invented. Any new repair step behind
// --fix should hold to both statements.
Command Doctor::declare() {
  return described_command(
      word, "Doctor",
      "Detect & heal split/legacy/dangling stores (tracked .olvet, dangling plan refs, unpublished "
      "refs)",
      "Diagnose store durability faults that the normal mutation path cannot reach: .olvet/ paths "
      "still tracked on main (legacy half-migrated store), plan entries pointing at absent records "
      "(dangling), and local refs ahead of the remote. Read-only by default; pass --fix to untrack "
      "legacy paths (working files are preserved), re-snapshot the store to refs/olvet/store, and "
      "publish. Lost record bodies are reported as unrecoverable, never fabricated. Store contents are "
      "published to the configured remote and are readable by anyone who can read the repository. "
      "Never put secrets in the store.",
      kDoctorArgs);
}

// Without --fix the result is Doctor{false}, the diagnosis that the help describes as read-only.
ReadResult<Doctor> Doctor::read(Matches& matches) {
  return read_fields<Doctor>(matches, [](Reader& r) { return Doctor{r.flag("fix")}; });
}

// Only records changed on both sides are decided by this command; edits to distinct records merge
// without it. The choice applies to every conflicting record at once, so there is no argument for
// picking a side record by record.
Command ResolveStore::declare() {
  return described_command(
      word, "ResolveStore",
      "Resolve a same-record store conflict by keeping one side of every conflicting record (DEC-50)",
      "When olvet reports \"the same record changed on the remote\", converge by keeping every "
      "conflicting record from one side: `keep-mine` retains this checkout's version, `take-remote` "
      "takes origin's. Distinct-record edits already auto-merge; this only decides the records that "
      "changed on both sides, then advances and pushes the merged store ref. Run with no side to just "
      "list the conflicting records.",
      kResolveStoreArgs);
}

// An omitted side stays an empty optional and must be kept apart from the three words, because it
// selects listing instead of resolving. `newest` typed by the user arrives as that same text, not
// translated into another form.
ReadResult<ResolveStore> ResolveStore::read(Matches& matches) {
  return read_fields<ResolveStore>(matches, [](Reader& r) { return ResolveStore{r.optional_text("side")}; });
}

}  // namespace olvet::main_cli::commands
