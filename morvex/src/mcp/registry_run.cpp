// The run stage: a tool's request executed the way the command line executes it, and
// what it printed shaped into the tool's answer.
#include <fmt/format.h>

#include <utility>

#include "base/src/unicode.hpp"
#include "morvex/src/build_settings.hpp"
#include "morvex/src/commands/architecture_generate_cmd.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/commands/install_protocol_cmd.hpp"
#include "morvex/src/dispatch.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/mcp/registry.hpp"
#include "toolhost/src/capture.hpp"

namespace morvex::mcp::registry {

namespace fs = std::filesystem;
namespace c = cli::commands;
namespace a = cli::architecture;
namespace ag = commands::architecture_generate_cmd;

namespace {

// Every error made in this stage carries the invalid-params code, including failed commands and
// failed captures, so only the message tells the causes apart.
ToolError invalid(std::string message) { return ToolError::make(kInvalidParams, std::move(message)); }

// The check's evaluation, which prints nothing and never ends the process: only a fresh
// bundle is a success.
HandlerResult check_bundle(const a::Check& check) {
  // The evaluation hands back a value that is rendered here, so this path needs no stdout capture.
  // An error in the result means the check could not be evaluated; a stale bundle or a failed
  // policy is a successful evaluation whose outcome is turned into a tool error below.
  auto evaluated = ag::architecture_check_evaluate(check.root, check.out,
                                                   {check.profile, check.fail_on_stale_docs, check.fail_on_unassigned});
  if (!evaluated) return invalid(evaluated.message());
  if (const auto* fresh = std::get_if<ag::outcome::Fresh>(&*evaluated)) {
    return ag::render_fresh_check(fresh->report, fresh->summary);
  }
  if (const auto* stale = std::get_if<ag::outcome::Stale>(&*evaluated)) return invalid(stale->message);
  // Reached only after the other two outcomes are ruled out. std::get throws on a different
  // alternative, so a new kind of outcome needs its own branch above this line.
  const auto& policy = std::get<ag::outcome::PolicyFailed>(*evaluated);
  std::string lines;
  // The first violation gets no separator because the format string below already supplies its "-
  // ". Violations a and b are joined as "a\n- b" and print as two list items.
  for (const std::string& line : policy.violations) lines += (lines.empty() ? "" : "\n- ") + line;
  return invalid(fmt::format("documentation-health policy failed:\n{}\n- {}",
                             ag::render_documentation_health(policy.summary), lines));
}

// The generate pipeline as the tool runs it: never a question on the terminal.
HandlerResult generate_map(const fs::path& root, const c::Generate& generate) {
  const fs::path output = dispatch::generate_output(generate.root, generate.output);
  const auto options = dispatch::generate_options(generate);
  // The lambda captures by reference, so the output path and options have to outlive the capture;
  // both are locals of this function.
  auto captured = toolhost::capture::capture_stdout(root, [&] {
    return commands::generate_cmd::generate_with_purpose_prompt(generate.root, output, options, false);
  });
  // No borrowed root is passed, so the answer carries no borrowed-index note.
  return shape_captured(captured, std::nullopt);
}

}  // namespace

// Ends in a newline so that the captured text placed after it starts on its own line.
std::string borrowed_note(const fs::path& main_root) {
  return fmt::format(
      "[INDEX: borrowed from the main worktree at {} \u2014 this worktree has no .morvex/ of its own. Source still "
      "comes from this worktree; run morvex generate here for a worktree-local map]\n",
      main_root.string());
}

// Two failures are nested here: the outer result says whether stdout could be captured, the inner
// one whether the command succeeded. When a command fails after printing, both parts are kept:
// message "m" and text "x" give "m\n\nx".
HandlerResult shape_captured(const base::Result<toolhost::capture::Captured>& outcome,
                             const std::optional<fs::path>& borrowed) {
  if (!outcome) return invalid("stdout capture failed: " + outcome.message());
  const toolhost::capture::Captured& captured = *outcome;
  if (!captured.outcome) {
    const std::string& message = captured.outcome.message();
    // Blank output is dropped, so the error does not end in empty lines.
    if (base::unicode::is_blank(captured.text)) return invalid(message);
    return invalid(message + "\n\n" + captured.text);
  }
  // Only a successful answer gets the note; the error paths above return without it.
  if (borrowed) return borrowed_note(*borrowed) + captured.text;
  return captured.text;
}

// Answers the special requests first: the brief, the protocol snippet, generate and the
// architecture check each return before the general path. Everything else goes through the
// command-line dispatcher with its stdout captured. The request is taken by value because its
// command is moved out at the end.
HandlerResult run(Request request) {
  if (std::holds_alternative<BriefRequest>(request)) {
    return brief_text(binary_currency(build_settings::build_source_path, build_settings::build_commit));
  }
  // A reference, not a copy, so the later move takes the command out of the request itself.
  // std::get throws if the request holds something other than a command.
  CommandRequest& r = std::get<CommandRequest>(request);
  if (std::holds_alternative<c::InstallProtocol>(r.command)) {
    return std::string(commands::install_protocol_cmd::navigation_snippet());
  }
  if (const auto* generate = std::get_if<c::Generate>(&r.command)) return generate_map(r.root, *generate);
  // Only the check is singled out; the other architecture commands fall through to the dispatcher.
  if (const auto* group = std::get_if<c::Architecture>(&r.command)) {
    if (const auto* check = std::get_if<a::Check>(&group->command)) return check_bundle(*check);
  }
  // Asked before the capture, outside its lock: it may start git.
  const auto borrowed = index::borrowed_index_root(r.root);
  // The command is moved from inside the lambda, so the lambda can run only once and nothing after
  // this may read r.command. The branches that inspect it therefore come earlier.
  auto captured =
      toolhost::capture::capture_stdout(r.root, [&] { return dispatch::dispatch(std::move(r.command)); });
  return shape_captured(captured, borrowed);
}

// Every handler is its argument stage followed by the run stage.
#define MORVEX_HANDLER(name)                                                 \
  HandlerResult handle_##name(const fs::path& server_root, const Json& arguments) { \
    ArgumentOutcome read = args_##name(server_root, arguments);             \
    if (auto* failed = std::get_if<ToolError>(&read)) return std::move(*failed); \
    return run(std::move(std::get<Request>(read)));                         \
  }

// Each use defines handle_<name> and calls args_<name>, so a tool added here needs an argument
// stage with the same suffix. A ToolError from that stage is returned at once and run is not
// entered.
MORVEX_HANDLER(brief)
MORVEX_HANDLER(summary)
MORVEX_HANDLER(context)
MORVEX_HANDLER(find)
MORVEX_HANDLER(search)
MORVEX_HANDLER(where)
MORVEX_HANDLER(region)
MORVEX_HANDLER(cat)
MORVEX_HANDLER(inspect)
MORVEX_HANDLER(preview)
MORVEX_HANDLER(analyze)
MORVEX_HANDLER(read)
MORVEX_HANDLER(callers)
MORVEX_HANDLER(path)
MORVEX_HANDLER(trace)
MORVEX_HANDLER(deps)
MORVEX_HANDLER(tree)
MORVEX_HANDLER(chapters)
MORVEX_HANDLER(architecture_data)
MORVEX_HANDLER(architecture_generate)
MORVEX_HANDLER(architecture_check)
MORVEX_HANDLER(architecture_print)
MORVEX_HANDLER(architecture_manifest)
MORVEX_HANDLER(docs)
MORVEX_HANDLER(install_protocol)
MORVEX_HANDLER(grep)
MORVEX_HANDLER(diff_impact)
MORVEX_HANDLER(concat)
MORVEX_HANDLER(style)
MORVEX_HANDLER(gaps)
MORVEX_HANDLER(validate)
MORVEX_HANDLER(generate)
MORVEX_HANDLER(override_cat)

#undef MORVEX_HANDLER

}  // namespace morvex::mcp::registry
