// The server configuration and the before-tool hook.
#include "morvex/src/mcp/mod.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <system_error>

#include "base/src/nul_path.hpp"
#include "base/src/served_roots.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/build_settings.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/mcp/resources.hpp"
#include "morvex/src/path_utils.hpp"
#include "morvex/src/version.hpp"
#include "toolhost/src/bounded_text.hpp"
#include "toolhost/src/capture.hpp"
#include "toolhost/src/server.hpp"

namespace morvex::mcp {

namespace fs = std::filesystem;
namespace types = toolhost::types;

namespace {

// Builds the configuration that the server modes share and stands guard in front of the tool
// handlers. server_config_for turns each row of the registry table into a library tool, wraps its
// handler with adapt_tool and installs before_tool_hook. On a call the hook applies the root rules
// of the mode, then brings a stale index up to date, incrementally or through full_generate. A
// refused root carries the invalid-parameters code, a failed refresh the internal-error code.
// Tools are picked out by name in several places here, so those names have to agree with the
// table.
constexpr std::int64_t kInternalError = -32603;

// Adjacent literals join into one string, so a line ends only where "\n" is written. The tool
// names in it are plain text that nothing checks at compile time: renaming a row of the registry
// means changing this text too.
constexpr std::string_view kInstructions =
    "This repository is mapped by morvex. The morvex_* MCP tools are the supported agent interface (DEC-11); the CLI "
    "is operator-gated and not the agent's path.\n"
    "Default path for every task:\n"
    "1. Call morvex_context \"<task>\" to rank the relevant files.\n"
    "2. If the top-ranked file's purpose is clear and score is strong, open source directly.\n"
    "3. If the score is weak or the file purpose is unclear, call morvex_cat <file> first to read the file card, then "
    "open source.\n"
    "When context alone is insufficient, escalate through the navigation ladder:\n"
    "- Orient \u2014 morvex_summary (purpose, subsystems, hotspots), morvex_tree (hierarchy)\n"
    "- Locate further \u2014 morvex_find \"<concept>\", morvex_where <symbol>\n"
    "- Assess \u2014 morvex_region <file>, morvex_inspect <file>\n"
    "- Focused structure \u2014 morvex_preview, morvex_analyze, morvex_callers, morvex_read <file> symbol:<name>\n"
    "- Cross-file flow \u2014 morvex_trace <entry>, morvex_path <from> <to>\n"
    "- Full source (last resort) \u2014 morvex_cat <file> source:true, morvex_concat <files>\n"
    "- After editing \u2014 morvex_diff_impact <git-ref> (blast radius)\n"
    "Run morvex_generate first if no index exists (or to refresh a stale one). Every repository tool requires an "
    "explicit absolute directory `root` on the HTTP hub; stdio defaults to its workspace. morvex_brief needs no "
    "root. Call morvex_brief for the full navigation protocol.";

constexpr std::string_view kRootRequired =
    "Universal MORVEX hub calls require an explicit absolute directory `root`; morvex_brief may omit it.";
constexpr std::string_view kRootInvalid = "root must be an existing absolute directory path";

// Decides between ToolSpec::write and ToolSpec::read at registration. The choice is made per tool,
// not per call, so morvex_gaps counts as a writer although it writes only with `draft:true`. A new
// tool that writes has to be added here, or it is registered as a reader.
bool is_write_tool(std::string_view name) {
  return name == "morvex_generate" || name == "morvex_architecture_generate" || name == "morvex_gaps";
}

// The tools that either need no index or make or check it themselves.
bool never_refreshes(std::string_view tool) {
  // morvex_generate builds the index itself, so a refresh before it would do the work twice. A
  // refresh before morvex_validate could rewrite the very map it is asked to check.
  return tool == "morvex_brief" || tool == "morvex_install_protocol" || tool == "morvex_generate" ||
         tool == "morvex_validate";
}

// An absolute path that names an existing directory; one holding U+0000 names none.
bool existing_absolute_directory(const std::string& text) {
  // The U+0000 test comes first because the system call reads a path only up to that byte: "/repo"
  // followed by U+0000 and "x" would be tested as "/repo". With the error code passed, a folder
  // that cannot be examined counts as absent instead of throwing.
  const fs::path path(text);
  std::error_code ec;
  return !base::nul_path::names_no_file(path) && path.is_absolute() && fs::is_directory(path, ec);
}

// Gives a pointer into `arguments`, valid only while they live, and null when they are no object
// or lack the member. A `root` that is JSON null still gives a pointer, so callers test is_null()
// as well.
const Json* root_member(const Json& arguments) {
  if (!arguments.is_object()) return nullptr;
  const auto it = arguments.find("root");
  return it == arguments.end() ? nullptr : &*it;
}

// Used for each refusal of a root, so the caller can tell a wrong argument from a refresh that
// failed.
types::ToolError invalid(std::string message) {
  return types::ToolError::make(registry::kInvalidParams, std::move(message));
}

// The hub: an explicit, absolute, existing folder that is a served project.
std::optional<types::ToolError> hub_rules(const Json& arguments) {
  const Json* root = root_member(arguments);
  // Absent, null, "" and "  " all count as not given and get the same message. is_string() has to
  // stand before get_ref, which throws on a value of another type; the number 5 therefore passes
  // this test and is refused below as a wrong type.
  if (root == nullptr || root->is_null() ||
      (root->is_string() && base::unicode::is_blank(root->get_ref<const std::string&>()))) {
    return invalid(std::string(kRootRequired));
  }
  if (!root->is_string()) return invalid(types::wrong_type("root", types::Expected::Text, *root));
  if (!existing_absolute_directory(root->get_ref<const std::string&>())) return invalid(std::string(kRootInvalid));
  // Existing is not enough: the folder must also be accepted as a served project, and the reason
  // for a refusal goes to the caller unchanged.
  auto served = base::served_roots::accept(root->get_ref<const std::string&>());
  if (!served.ok()) return invalid(served.message());
  return std::nullopt;
}

// Standard input/output: a root the call names is the launch root, or, when the server
// takes other roots, a served project.
std::optional<types::ToolError> stdio_rules(bool other_roots, const fs::path& launch_root, const Json& arguments) {
  const Json* root = root_member(arguments);
  // Wrong types are turned away first, so that past this point a root that is present and not null
  // is a string and get_ref cannot throw.
  if (root != nullptr && !root->is_null() && !root->is_string()) {
    return invalid(types::wrong_type("root", types::Expected::Text, *root));
  }
  if (root == nullptr || root->is_null() || base::unicode::is_blank(root->get_ref<const std::string&>())) {
    // The launch root was resolved at start; a folder no server answers for stays refused.
    if (auto never = base::served_roots::never_served(launch_root)) {
      return invalid(fmt::format("{}; start `morvex mcp` with --root naming the project", never->message));
    }
    return std::nullopt;
  }
  // A relative root is anchored at the launch root, unlike on the hub, where only an absolute one
  // is taken.
  const fs::path target = registry::root_arg(launch_root, arguments);
  if (other_roots) {
    auto served = base::served_roots::accept(target);
    if (!served.ok()) return invalid(served.message());
    return std::nullopt;
  }
  std::error_code ec;
  // Both sides are compared with links resolved, so a link to the launch folder, or a path with
  // ".." that leads back to it, is accepted. canonical gives an empty path on failure; without the
  // empty() test, two failures would compare equal and let the call through.
  const fs::path given = fs::canonical(target, ec);
  const fs::path launch = fs::canonical(launch_root, ec);
  if (!given.empty() && given == launch) return std::nullopt;
  return invalid(fmt::format(
      "root '{}' is not the project this server answers for: `morvex mcp` serves {} alone; omit `root`, or start the "
      "server with --allow-other-roots to serve other projects",
      target.string(), launch_root.string()));
}

types::ToolError refresh_failed(std::string message) { return types::ToolError::make(kInternalError, std::move(message)); }

}  // namespace

std::string_view instructions() { return kInstructions; }

// With build commit "a1b2c3d" the result is "0.6.0+a1b2c3d".
std::string server_version(std::string_view build_commit) {
  return fmt::format("{}+{}", version::morvex_version, build_commit);
}

// Runs in three steps, each with its own failure text: the check that the output lies inside the
// root, the capture, and the generation within it. The callers build on the "Auto-refresh failed"
// wording, and before_tool_hook puts it inside a longer message when an incremental refresh failed
// first.
base::Status full_generate(const fs::path& root) {
  commands::generate_cmd::GenerateOptions options;
  options.format = "md";
  const fs::path output = root / "MORVEX.md";
  // Checked before the pipeline starts, so a refused output path ends the call with nothing
  // generated.
  if (auto inside = path_utils::resolve_write_inside(root, output); !inside) {
    return base::error(fmt::format("Auto-refresh failed: {}: {}", output.string(), inside.message()));
  }
  // Over standard input/output the same stream carries the protocol answers, so whatever
  // generation prints must not reach it. On success the captured text is dropped.
  auto captured = toolhost::capture::capture_stdout(root, [&] {
    return commands::generate_cmd::generate_with_purpose_prompt(root, output, options, false);
  });
  // `captured` tells whether the capture worked, `captured->outcome` whether the generation did.
  // The outer one must be tested first, as there is no outcome to read without it.
  if (!captured) return base::error("Auto-refresh failed: stdout capture error: " + captured.message());
  if (captured->outcome) return base::ok();
  const std::string& message = captured->outcome.message();
  // What the generation printed before failing is added after an empty line, but only if it holds
  // more than blanks.
  if (base::unicode::is_blank(captured->text)) return base::error("Auto-refresh failed: " + message);
  return base::error(fmt::format("Auto-refresh failed: {}\n\n{}", message, captured->text));
}

// Returning nothing lets the call go on; returning an error answers it in place of the handler.
// The root rules come before any refresh, so a refused root never has files written into it.
// `other_roots` plays no part when `hub` is set.
std::optional<types::ToolError> before_tool_hook(RootRules rules, const types::ToolContext& context,
                                                 std::string_view tool, const Json& arguments) {
  // The brief reads no root.
  if (tool == "morvex_brief") return std::nullopt;
  if (auto refused = rules.hub ? hub_rules(arguments) : stdio_rules(rules.other_roots, context.root, arguments)) {
    return refused;
  }
  if (never_refreshes(tool)) return std::nullopt;
  // The directory the handler serves: the same trimmed, anchored root.
  const fs::path root = registry::root_arg(context.root, arguments);
  const index::freshness::StalenessMode mode = index::freshness::staleness_mode(root);
  // Tries the cheap refresh of the changed paths first and falls back to a full generation if that
  // fails. The call is refused only when both fail, and the message then holds both reasons.
  if (const auto* changed = std::get_if<index::freshness::StalenessMode::Incremental>(&mode.value)) {
    const auto refreshed = commands::generate_cmd::incremental_refresh(root, changed->paths);
    if (refreshed) return std::nullopt;
    const base::Status full = full_generate(root);
    if (full) return std::nullopt;
    return refresh_failed(
        fmt::format("Auto-refresh failed (incremental: {}; full: {})", refreshed.message(), full.message()));
  }
  if (std::holds_alternative<index::freshness::StalenessMode::Full>(mode.value)) {
    const base::Status full = full_generate(root);
    if (!full) return refresh_failed(full.message());
  }
  // Reached when the index needs no refresh or the full generation succeeded.
  return std::nullopt;
}

// A linear search over a short table. The returned views point at string literals, not at `tool`,
// so they outlive the argument; server_config_for depends on this when it passes a local name. A
// tool without a row gets the general sentence at the end.
std::string_view narrowing(std::string_view tool) {
  static constexpr std::pair<std::string_view, std::string_view> kNarrowing[] = {
      {"morvex_callers", "pass `file` to take the symbol from one file, or name a more specific `symbol`"},
      {"morvex_grep", "use a narrower `pattern`, or leave the include_* flags off"},
      {"morvex_where", "pass `file` to look in one file"},
      {"morvex_find", "use a more specific `query`"},
      {"morvex_search", "use a more specific `query`"},
      {"morvex_context", "describe the task more precisely"},
      {"morvex_cat", "leave `source` off, and read one symbol with morvex_read"},
      {"morvex_read", "read a smaller symbol"},
      {"morvex_concat", "pass fewer `paths`, or `skeleton: true`"},
      {"morvex_preview", "pass fewer `paths`"},
      {"morvex_chapters", "pass `subsystem` for one subsystem"},
      {"morvex_architecture_data", "pass `subsystem` for one subsystem"},
      {"morvex_architecture_print", "pass `subsystem` for one subsystem"},
      {"morvex_docs", "pass `file` or `lang`"},
      {"morvex_tree", "ask for a smaller `depth`"},
      {"morvex_diff_impact", "compare against a nearer `git_ref`"},
      {"morvex_trace", "trace from a file nearer the code in question"},
      {"morvex_inspect", "look at the file with morvex_cat instead"},
      {"morvex_generate", "leave `chat` off: the map is MORVEX.md, also offered as a resource"},
  };
  for (const auto& [name, words] : kNarrowing) {
    if (name == tool) return words;
  }
  return "ask for less with a more specific argument";
}

// The lambda keeps its own copy of the handler but only a view of `narrow`, so the characters
// behind it must live as long as the server does.
types::Handler adapt_tool(registry::Handler handler, std::string_view narrow) {
  return [handler, narrow](const types::ToolContext& context, const Json& arguments) -> types::ToolOutcome {
    registry::HandlerResult result = handler(context.root, arguments);
    if (auto* text = std::get_if<std::string>(&result)) {
      // The limit applies to the text before it becomes a JSON string, and `narrow` supplies the
      // advice for an answer that was cut.
      return Json(toolhost::bounded_text::bound_answer(*text, narrow));
    }
    const auto& failed = std::get<types::ToolError>(result);
    return types::ToolError::make(failed.code, failed.message);
  };
}

toolhost::server::ServerConfig server_config_for(const fs::path& root, RootRules rules) {
  namespace server = toolhost::server;
  std::error_code ec;
  fs::path absolute = fs::absolute(root, ec);
  // Without a usable working directory the root stays as given rather than failing the start.
  if (ec) absolute = root;
  // The default root "." would otherwise show as "/repo/." in every path a tool prints.
  while (absolute.has_relative_path() && (absolute.filename() == "." || absolute.filename().empty())) {
    absolute = absolute.parent_path();
  }
  // Resolved once: a link named as the root and swapped later still leads to the folder it
  // led to at start.
  if (fs::path resolved = fs::canonical(absolute, ec); !ec) absolute = std::move(resolved);
  server::ServerConfig config =
      server::ServerConfig::make("morvex", server_version(build_settings::build_commit), std::move(absolute))
          .with_instructions(std::string(kInstructions))
          .with_resources(resources::provider)
          .with_checked_argument_types()
          .with_before_tool([rules](const types::ToolContext& context, std::string_view tool, const Json& arguments) {
            return before_tool_hook(rules, context, tool, arguments);
          });
  // The loop keeps the returned table alive until its end, and each tool takes its own copies of
  // the name, description and schema from it.
  for (registry::ToolSpec& spec : registry::registry()) {
    const std::string name(spec.name);
    types::ToolSpec tool = is_write_tool(name)
                               ? types::ToolSpec::write(name, std::string(spec.description), *spec.input_schema,
                                                        adapt_tool(spec.handler, narrowing(name)))
                               : types::ToolSpec::read(name, std::string(spec.description), *spec.input_schema,
                                                       adapt_tool(spec.handler, narrowing(name)));
    // Generation replaces the existing map, so hosts are told that the call can overwrite
    // something.
    if (name == "morvex_generate") tool = std::move(tool).with_annotations(Json{{"destructiveHint", true}});
    // The escape hatch reads any file the server's user can read and appends to the session
    // audit: a host that auto-approves read-only tools must ask before running it.
    if (name == "morvex_override_cat") tool = std::move(tool).with_annotations(Json{{"readOnlyHint", false}});
    config = std::move(config).tool(std::move(tool));
  }
  // Each line is answered before the next is read: a running capture takes every byte
  // written to standard output, the answers of other calls included.
  config.inline_dispatch = true;
  return config;
}

}  // namespace morvex::mcp
