// The tool table: names, descriptions and parameters, exactly as agents read them.
#include "morvex/src/mcp/registry.hpp"

#include <nlohmann/json.hpp>

#include <initializer_list>

namespace morvex::mcp::registry {

namespace {

// Builds the table of tools with their names, descriptions, JSON schemas and handlers. Each row
// lists its parameters as Param values; schema_of turns them into properties through property(),
// adds the shared `root` property where asked and wraps the result with schema(). Nothing runs
// here: server_config_for walks the table once per configuration and registers each row. The texts
// are what agents read, so changing one changes the interface.
enum class Kind : std::uint8_t { Text, Flag, Count, Paths, TextOrCount };

// Holds views only, so name and description must outlive the call to schema_of; the rows use
// string literals and constants made from them.
struct Param {
  std::string_view name;
  Kind kind;
  bool required;
  std::string_view description;
};

// Maps one parameter to its JSON Schema property. Each kind but Paths returns from its case; Paths
// leaves the switch and uses the shared builder below. A new kind without a case would end up
// there too and be announced as a list of paths.
Json property(const Param& p) {
  switch (p.kind) {
    case Kind::Text:
      return Json{{"type", "string"}, {"description", p.description}};
    case Kind::Flag:
      return Json{{"type", "boolean"}, {"description", p.description}};
    case Kind::TextOrCount:
      // Two types are allowed so that a call may send 2 as well as "2" or "all". Json::array
      // spells out that this is a list, since a bare pair of strings in braces is what the
      // surrounding lists read as a key and its value.
      return Json{{"type", Json::array({"string", "integer"})}, {"description", p.description}};
    case Kind::Count:
      // The minimum tells agents that 0 and negative numbers are outside the range.
      return Json{{"type", "integer"}, {"minimum", 1}, {"description", p.description}};
    case Kind::Paths:
      break;
  }
  return paths_property(p.description);
}

// The schema of the parameters in order, `root` after them unless the tool reads none.
std::shared_ptr<const Json> schema_of(std::initializer_list<Param> params, bool with_root) {
  // Starts as an explicit object, because a tool without parameters and root must still show `{}`;
  // a default Json value would be null.
  Json properties = Json::object();
  std::vector<std::string_view> required;
  for (const Param& p : params) {
    // Properties are keyed by name, so a second parameter of the same name would replace the
    // first.
    properties[std::string(p.name)] = property(p);
    if (p.required) required.push_back(p.name);
  }
  // `root` is never put among the required names, even though the hub demands it: the same schema
  // serves both modes, and before_tool_hook enforces the difference. A parameter called "root" in
  // a row would be overwritten here.
  if (with_root) properties["root"] = root_property();
  // Shared and constant, so copies of a table row refer to one schema instead of duplicating it.
  return std::make_shared<const Json>(schema(std::move(properties), required));
}

// Short names that keep a row readable as name, kind, required or optional, description. For
// example `{"file", T, opt, ...}` is an optional string.
constexpr Kind T = Kind::Text;
constexpr Kind F = Kind::Flag;
constexpr bool req = true;
constexpr bool opt = false;

}  // namespace

// For morvex_where this gives the properties `symbol`, `file` and `root`, with "symbol" alone in
// `required`. `additionalProperties` is false, so a misspelt argument name does not match the
// schema.
Json schema(Json properties, const std::vector<std::string_view>& required) {
  // An explicit array, so that a tool with no required parameter gets `[]` and not null.
  Json names = Json::array();
  for (std::string_view name : required) names.push_back(name);
  return Json{{"type", "object"},
              {"properties", std::move(properties)},
              {"required", std::move(names)},
              {"additionalProperties", false}};
}

// One text for all tools that take a root. It describes the rules that hub_rules and stdio_rules
// apply, so a change to those rules has to be repeated here.
Json root_property() {
  return Json{{"type", "string"},
              {"description",
               "Project root (absolute directory path); required on the HTTP hub, defaults to the workspace over "
               "stdio. Must be a project: a git work tree holding a code map (.morvex/ or morvex.toml) or an Olvet "
               "store (.olvet/), or a folder `olvet enable` set up; never the home folder, a folder of olvet's or "
               "morvex's own, / or a folder inside .git. Over stdio, only the launch root unless the server was "
               "started with --allow-other-roots"}};
}

Json paths_property(std::string_view description) {
  // `minItems` of 1 rules out an empty list, which would name no file to work on.
  return Json{{"type", "array"}, {"items", Json{{"type", "string"}}}, {"minItems", 1}, {"description", description}};
}

std::vector<ToolSpec> registry() {
  // Wording used by more than one row is kept in these constants, so an edit to one reaches
  // several tools. They are views of string literals and stay valid after the function returns.
  constexpr std::string_view kMapFile = "MORVEX file to read (default <root>/MORVEX.md)";
  constexpr std::string_view kRenderProfile =
      "Rendering profile: ai (compact), human (explanatory), reference (exhaustive); default ai";
  // The default directory is also written out in the `out` text of morvex_architecture_generate;
  // the two must agree, so that a bundle generated without arguments is the one the check and
  // manifest tools describe as their default.
  constexpr std::string_view kBundleDir = "Bundle directory, relative to root unless absolute (default docs/architecture)";
  constexpr std::string_view kExpectedProfile = "Expected rendering profile: ai, human, or reference (default ai)";
  constexpr std::string_view kFileSuffix = "File path (exact or unambiguous suffix)";
  constexpr std::string_view kOneSubsystem = "Restrict output to one subsystem by name";
  std::vector<ToolSpec> t;
  // One slot for each row below, so the pushes do not move the table. A wrong number would cost a
  // reallocation and nothing else.
  t.reserve(33);
  // Takes no root, which matches the early return for this name in before_tool_hook: it works on
  // the hub without naming a project and never starts a refresh.
  t.push_back({"morvex_brief",
               "The full morvex navigation protocol: how to use the map to navigate this codebase \u2014 the "
               "progressive ladder (orient -> locate -> assess -> focused structure -> cross-file flow -> full "
               "source last resort -> after-edit impact), when to use each tool, and the discipline. Read this "
               "first; re-read on demand (e.g. after context compaction).",
               schema_of({}, false), handle_brief, args_brief});
  // An empty parameter list with a root: over standard input/output a call with `{}` is complete,
  // while the hub still asks for `root`.
  t.push_back({"morvex_summary",
               "Print the L0 project summary: name, purpose, subsystems, file count, five-axis documentation "
               "health, index staleness, and hotspots. Mirrors `morvex summary`. Start here to orient.",
               schema_of({}, true), handle_summary, args_summary});
  // The server instructions name this tool as the first step of a task, so its name and advice
  // appear in both texts.
  t.push_back({"morvex_context",
               "Start here for every task. Ranks the files most relevant to a task description (IDF-weighted "
               "coverage over the index). If the top result's purpose is clear and score is strong, open source "
               "directly; if weak or unclear, follow with morvex_cat <file> before opening source. Mirrors "
               "`morvex context \"<task>\"`.",
               schema_of({{"task", T, req, "Task description, e.g. \"fix hang on large network drives\""}}, true),
               handle_context, args_context});
  // Looks through symbols, while morvex_search below looks through prose. Both take `query` and
  // get the same advice when an answer is cut.
  t.push_back({"morvex_find", "Search symbols by SWUM token match. Mirrors `morvex find \"<concept>\"`.",
               schema_of({{"query", T, req, "Query string, e.g. \"size calculation\""}}, true), handle_find,
               args_find});
  t.push_back({"morvex_search",
               "Search prose/markdown docs by concept with ranked BM25 retrieval. Mirrors `morvex search "
               "\"<concept>\"`.",
               schema_of({{"query", T, req, "Query string, e.g. \"uncommitted changes\""}}, true), handle_search,
               args_search});
  // The optional `file` is also what narrowing() suggests when a common name has too many
  // definitions for one answer.
  t.push_back({"morvex_where",
               "Find all definitions of a symbol by name across the index. Mirrors `morvex where <symbol>`.",
               schema_of({{"symbol", T, req, "Symbol name (exact match)"},
                          {"file", T, opt, "Restrict search to this file (exact or unambiguous suffix)"}},
                         true),
               handle_where, args_where});
  t.push_back({"morvex_region",
               "Show a file's subsystem membership, role, and peer files. Mirrors `morvex region <file>`.",
               schema_of({{"file", T, req, kFileSuffix}}, true), handle_region, args_region});
  // No parameter is required, because a call names either a file or a region. The schema does not
  // express that choice, nor that `symbol` needs `file`; only the descriptions tell the agent.
  t.push_back({"morvex_cat",
               "Print the L2 file entry, L1 subsystem view (--region), or L3 symbol metadata (--symbol) from the "
               "index; add `source:true` to append the full file source. Mirrors `morvex cat`.",
               schema_of({{"file", T, opt, "File path (exact or unambiguous suffix); omit when using region"},
                          {"region", T, opt, "Subsystem name for the L1 subsystem view"},
                          {"symbol", T, opt, "Symbol name for L3 metadata (requires file)"},
                          {"source", F, opt, "Also print the full source after the card (default false)"}},
                         true),
               handle_cat, args_cat});
  // No parameter makes this answer smaller, so the advice for a cut answer points to morvex_cat
  // instead.
  t.push_back({"morvex_inspect",
               "Print the full persisted analysis bundle for one indexed file. Mirrors `morvex inspect <file>`.",
               schema_of({{"file", T, req, kFileSuffix}}, true), handle_inspect, args_inspect});
  // `paths` uses Kind::Paths, so a single file is still sent as a list, such as ["src/a.rs"].
  t.push_back({"morvex_preview",
               "AST-driven semantic preview of source files (signatures, types, docs). Add `expand:true` for "
               "private symbols, doc comments, and type fields. Mirrors `morvex preview --stdout`.",
               schema_of({{"paths", Kind::Paths, req, "File paths to preview"},
                          {"expand", F, opt, "Show expanded detail (default false)"}},
                         true),
               handle_preview, args_preview});
  // Has no row in narrowing(), so a cut answer carries the general sentence.
  t.push_back({"morvex_analyze",
               "Analyze intra-file architecture: internal DAG, roles, hotspots. Mirrors `morvex analyze <file>`.",
               schema_of({{"file", T, req, "Source file to analyze"}}, true), handle_analyze, args_analyze});
  // Both parameters are required: the symbol is looked up within one file. narrowing() sends
  // callers of morvex_cat here when a full source is too long.
  t.push_back({"morvex_read",
               "Print the live source of a named symbol via re-parse. Mirrors `morvex read <file> --symbol <name>`.",
               schema_of({{"file", T, req, kFileSuffix}, {"symbol", T, req, "Symbol name to extract"}}, true),
               handle_read, args_read});
  // `depth` is the only parameter that takes a string or an integer, because "all" stands beside
  // the numbers 1 and 2.
  t.push_back({"morvex_callers",
               "Show callers of a symbol with optional depth traversal (1, 2, or all). Mirrors `morvex callers "
               "<symbol>`.",
               schema_of({{"symbol", T, req, "Symbol name to look up"},
                          {"depth", Kind::TextOrCount, opt, "1 = direct, 2 = callers of callers, all = transitive (cap 20). Default 1"},
                          {"file", T, opt, "Restrict seed lookup to this file"},
                          {"lsp", F, opt, "Try an optional language-server resolution pass (default false)"}},
                         true),
               handle_callers, args_callers});
  // The two ends are separate required parameters, since a dependency path has a direction:
  // swapping `from` and `to` asks a different question.
  t.push_back({"morvex_path",
               "Find the shortest dependency path between two files. Mirrors `morvex path <from> <to>`.",
               schema_of({{"from", T, req, "Source file (exact or unambiguous suffix)"},
                          {"to", T, req, "Target file (exact or unambiguous suffix)"}},
                         true),
               handle_path, args_path});
  // The source file goes into `entry`. `file` means the MORVEX map here, as it does for
  // morvex_deps and morvex_validate, whereas in rows such as morvex_region it means a source file.
  t.push_back({"morvex_trace",
               "Trace the dependency spine from an entry-point file (cross-file ownership/flow). Mirrors `morvex "
               "trace <entry>`.",
               schema_of({{"entry", T, req, "Entry-point file to trace from, e.g. src/commands.rs"},
                          {"mode", T, opt, "Trace mode (default \"dependency\")"},
                          {"file", T, opt, kMapFile}},
                         true),
               handle_trace, args_trace});
  // Every parameter is optional, so a bare call renders the map in its default format, and `check`
  // turns the same tool into a comparison with the code.
  t.push_back({"morvex_deps",
               "Analyze dependencies and render a dependency map. Mirrors `morvex deps`. `check:true` validates the "
               "current map against the code and reports drift.",
               schema_of({{"format", T, opt, "Output format (default \"structured\")"},
                          {"mermaid", F, opt, "Emit a Mermaid diagram (default false)"},
                          {"check", F, opt, "Check the current dependency map against the code for drift (default false)"},
                          {"file", T, opt, kMapFile}},
                         true),
               handle_deps, args_deps});
  // `depth` is a pure count, unlike the one of morvex_callers, so a word such as "all" does not
  // fit its type.
  t.push_back({"morvex_tree", "Print the subsystem hierarchy with optional file detail. Mirrors `morvex tree`.",
               schema_of({{"depth", Kind::Count, opt, "Tree depth (default 1)"}}, true), handle_tree, args_tree});
  // The answer is one JSON document, and `subsystem` is the way to a smaller one that is still
  // complete.
  t.push_back({"morvex_chapters",
               "Emit per-subsystem chapter data as one JSON document (schema morvex-chapters/1): each subsystem's "
               "purpose with provenance, member file cards, public-symbol doc facts, and the source commit the index "
               "derives from \u2014 the structural input for architecture-doc generators. morvex writes no files; "
               "rendering is the caller's job. Mirrors `morvex chapters`.",
               schema_of({{"subsystem", T, opt, kOneSubsystem}}, true), handle_chapters, args_chapters});
  // Takes the same single parameter as morvex_chapters, with the same wording, and is narrowed in
  // the same way.
  t.push_back({"morvex_architecture_data",
               "Emit the versioned, provenance-aware architecture IR (schema morvex-architecture/1) as JSON: project "
               "identity, freshness, coverage, subsystems with files/symbols/docs, the dependency analysis, and "
               "representative flows \u2014 the renderer- neutral model downstream bundles and enrichers consume. "
               "morvex writes no files. Mirrors `morvex architecture data --json`.",
               schema_of({{"subsystem", T, opt, kOneSubsystem}}, true), handle_architecture_data,
               args_architecture_data});
  // Listed in is_write_tool, so it is registered as a writer. It is not exempt from the refresh,
  // so a stale index is brought up to date before the bundle is rendered.
  t.push_back({"morvex_architecture_generate",
               "Render the standalone canonical architecture bundle to a directory "
               "(README/SYSTEM/DEPENDENCIES/FLOWS/HEALTH, subsystem chapters, manifest.json). Writes only its "
               "declared output path and, with `clean`, removes only files the previous manifest declared. "
               "`profile` is ai|human|reference; `format` is markdown|json|both. Mirrors `morvex architecture "
               "generate`.",
               schema_of({{"out", T, opt, "Output directory, relative to root unless absolute (default docs/architecture)"},
                          {"profile", T, opt, kRenderProfile},
                          {"format", T, opt, "Output set: markdown, json, or both (default markdown)"},
                          {"clean", F, opt, "Remove only orphaned files declared by the previous manifest (default false)"}},
                         true),
               handle_architecture_generate, args_architecture_generate});
  // Registered as a reader. Both failure switches are off by default, so documentation debt is
  // reported without failing the check unless the caller asks for it.
  t.push_back({"morvex_architecture_check",
               "Verify a generated architecture bundle against current source without regenerating it. Reports "
               "fresh with documentation-health debt, or fails on projection drift or a configured policy. "
               "`fail_on_stale_docs`/`fail_on_unassigned` turn authored-doc debt into a failure. morvex writes no "
               "files. Mirrors `morvex architecture check`.",
               schema_of({{"out", T, opt, kBundleDir},
                          {"profile", T, opt, kExpectedProfile},
                          {"fail_on_stale_docs", F, opt, "Fail if any authored documentation comment is stale (default false)"},
                          {"fail_on_unassigned", F, opt,
                           "Fail if any production file is unassigned to a subsystem (default false)"}},
                         true),
               handle_architecture_check, args_architecture_check});
  // Has no `out` parameter because the result is returned as text. `subsystem` is the argument
  // that narrowing() recommends for a long one.
  t.push_back({"morvex_architecture_print",
               "Print a compact architecture bundle to text for direct AI context injection, without writing files "
               "or refreshing the index. `profile` is ai|human|reference; `subsystem` restricts the output to a "
               "single subsystem chapter. Mirrors `morvex architecture print`.",
               schema_of({{"profile", T, opt, kRenderProfile},
                          {"subsystem", T, opt, "Restrict output to a single subsystem chapter"}},
                         true),
               handle_architecture_print, args_architecture_print});
  // Shares the texts of `out` and `profile` with the check tool, since both look at a bundle that
  // already exists.
  t.push_back({"morvex_architecture_manifest",
               "Print the validated morvex-architecture-docs/1 manifest (source commit, generator/extractor versions, "
               "input digests, document hashes) without checking or regenerating it. `profile` is the expected "
               "rendering profile. Mirrors `morvex architecture manifest`.",
               schema_of({{"out", T, opt, kBundleDir}, {"profile", T, opt, kExpectedProfile}}, true),
               handle_architecture_manifest, args_architecture_manifest});
  // `file` and `lang` reduce the answer and are the two arguments narrowing() names.
  t.push_back({"morvex_docs",
               "Print the public API surface with signatures and doc comments. Mirrors `morvex docs`. Supports "
               "`undocumented`, `file`, `lang`, `json`, and `check` (non-zero exit for missing or weak public-symbol "
               "docs).",
               schema_of({{"undocumented", F, opt, "Show only symbols lacking a doc comment (default false)"},
                          {"file", T, opt, "Restrict output to symbols in this source file"},
                          {"lang", T, opt, "Restrict to one language: rust, python, go, typescript, javascript, swift, c++"},
                          {"json", F, opt, "Emit typed documentation health plus symbol records as JSON (default false)"},
                          {"check", F, opt,
                           "Fail if any public symbol has missing, short, or name-restating documentation (default "
                           "false)"}},
                         true),
               handle_docs, args_docs});
  t.push_back({"morvex_install_protocol",
               "Emit a marker-delimited morvex navigation-ladder snippet for a harness context file (AGENTS.md, "
               "CLAUDE.md, etc.). The tool only returns text; callers review and paste the block themselves.",
               schema_of({}, false), handle_install_protocol, args_install_protocol});
  // The include_* flags are optional and only widen the search, so a call with a pattern alone
  // searches the smallest set. narrowing() therefore advises leaving them off.
  t.push_back({"morvex_grep",
               "Grep text with index-backed file filters and hit labels. Mirrors `morvex grep <pattern>`. By default "
               "scopes to first-party source; the include_* flags widen the set.",
               schema_of({{"pattern", T, req, "Regex pattern to search for"},
                          {"include_tests", F, opt, "Include test/fixture/benchmark/example files"},
                          {"include_vendor", F, opt, "Include vendored third-party files"},
                          {"include_generated", F, opt, "Include generated files"},
                          {"include_config", F, opt, "Include docs, lockfiles, config/manifest files"},
                          {"include_all", F, opt, "Include every readable text file under the root"}},
                         true),
               handle_grep, args_grep});
  // Only one ref is given, as the other side of the comparison is HEAD. A nearer ref means a
  // smaller diff, which is the advice for a cut answer.
  t.push_back({"morvex_diff_impact",
               "Analyze the call-graph impact of a git diff against HEAD. Mirrors `morvex diff-impact <git_ref>`.",
               schema_of({{"git_ref", T, req, "Git ref to compare against HEAD, e.g. HEAD~1, main, a1b2c3d"}}, true),
               handle_diff_impact, args_diff_impact});
  // A cut answer can be made smaller in two ways, with fewer `paths` or with `skeleton:true`, and
  // narrowing() names both.
  t.push_back({"morvex_concat",
               "Concatenate source files with headers into a chat-ready bundle. Add `skeleton:true` for "
               "signatures-only. Mirrors `morvex concat --stdout`.",
               schema_of({{"paths", Kind::Paths, req, "File paths to concatenate"},
                          {"skeleton", F, opt, "Strip bodies, leaving signatures/imports/types/docs (default false)"}},
                         true),
               handle_concat, args_concat});
  t.push_back({"morvex_style", "Print persisted coding-style samples from the index. Mirrors `morvex style --stdout`.",
               schema_of({}, true), handle_style, args_style});
  // Only `draft:true` writes a file, but the tool is registered as a writer for every call,
  // because the registration cannot depend on an argument.
  t.push_back({"morvex_gaps",
               "Report missing authored-meaning inputs as an agent work queue. Mirrors `morvex gaps`. `draft:true` "
               "writes proposed morvex.toml subsystem blocks to .morvex/subsystems.draft.toml.",
               schema_of({{"draft", F, opt,
                           "Write proposed subsystem blocks to .morvex/subsystems.draft.toml (default false)"}},
                         true),
               handle_gaps, args_gaps});
  // Exempt from the automatic refresh, so it judges the map as it stands on disk.
  t.push_back({"morvex_validate",
               "Validate a MORVEX file against the codebase. Mirrors `morvex validate`. `strict:true` enables "
               "stricter checks.",
               schema_of({{"file", T, opt, "MORVEX file to validate (default <root>/MORVEX.md)"},
                          {"strict", F, opt, "Enable strict validation (default false)"}},
                         true),
               handle_validate, args_validate});
  // Exempt from the automatic refresh because it does that work itself, and marked as destructive
  // in server_config_for. All parameters are optional, so a call with nothing but a root is enough
  // to create the first index.
  t.push_back({"morvex_generate",
               "Generate the morvex index and MORVEX.md for a codebase (writes <root>/MORVEX.md and <root>/.morvex/). "
               "Mirrors `morvex generate`. Run this first if no index exists, or to refresh a stale one.",
               schema_of({{"name", T, opt, "Override the project name"},
                          {"purpose", T, opt, "Override the project purpose/one-liner"},
                          {"format", T, opt, "Output format (default \"md\")"},
                          {"output", T, opt, "MORVEX output path (default <root>/MORVEX.md)"},
                          {"chat", F, opt, "Also emit the chat bundle (MORVEX + protocol) to stdout (default false)"}},
                         true),
               handle_generate, args_generate});
  // Absent from is_write_tool, so it is registered as a reader first; server_config_for then
  // withdraws the read-only hint by name. Renaming this row without changing that test would leave
  // the hint in place. The root rules still apply to the call, even where `file` lies outside the
  // root.
  t.push_back({"morvex_override_cat",
               "Print a raw file to stdout and audit non-auto-allowed reads (escape hatch). Reads any file the "
               "server's OS user can read, including absolute paths outside the workspace (DEC-16), but none in the "
               "folders where olvet and morvex keep their configuration, tokens, data and caches \u2014 hosts "
               "should weigh that reach when auto-approving. Mirrors `morvex override cat <file>`.",
               schema_of({{"file", T, req,
                           "File path to print raw; absolute paths and paths outside root are permitted (audited, "
                           "DEC-16)"}},
                         true),
               handle_override_cat, args_override_cat});
  // Each call builds a new table, so a caller may change or move from its rows without affecting
  // another.
  return t;
}

}  // namespace morvex::mcp::registry
