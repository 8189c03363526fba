#pragma once
// The code map's tool table: the 33 tools in the order `tools/list` gives them, each with
// its description, input schema, handler and argument stage; the argument readers; the
// run stage that executes a tool's request; and the brief with its currency check.
//
// A handler is two stages. The argument stage is pure: the call's arguments become the
// request (for every command tool the command line's own parsed command, with the root
// it targets) or a -32602 failure. The run stage executes the request the way the
// command line does, through the command's dispatch row under the standard-output
// capture, and shapes what it printed into the tool's text or failure.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/json.hpp"
#include "base/src/result.hpp"
#include "morvex/src/cli.hpp"
#include "toolhost/src/types.hpp"

namespace toolhost::capture {
struct Captured;
}

namespace morvex::mcp::registry {

using Json = base::json::Json;
using ToolError = toolhost::types::ToolError;

// JSON-RPC invalid params: every handler failure carries it.
inline constexpr std::int64_t kInvalidParams = -32602;

// What a handler answers: the tool's text, or a failure with its code.
using HandlerResult = std::variant<std::string, ToolError>;

// The brief: it reads neither a root nor an argument.
struct BriefRequest {
  friend bool operator==(const BriefRequest&, const BriefRequest&) = default;
};
// A command of the command line and the directory its run enters (the target root).
struct CommandRequest {
  std::filesystem::path root;
  cli::Commands command;
  friend bool operator==(const CommandRequest&, const CommandRequest&) = default;
};
using Request = std::variant<BriefRequest, CommandRequest>;

// What an argument stage gives.
using ArgumentOutcome = std::variant<Request, ToolError>;

using Handler = HandlerResult (*)(const std::filesystem::path& server_root, const Json& arguments);
using ArgumentStage = ArgumentOutcome (*)(const std::filesystem::path& server_root, const Json& arguments);

// One row of the table.
struct ToolSpec {
  std::string_view name;
  std::string_view description;
  std::shared_ptr<const Json> input_schema;
  Handler handler;
  ArgumentStage arguments;
};

// The 33 tools in catalogue order, made anew at every call.
std::vector<ToolSpec> registry();

// {"additionalProperties": false, "properties": …, "required": […], "type": "object"}.
Json schema(Json properties, const std::vector<std::string_view>& required);
// The `root` property every tool but the brief and install-protocol adds last.
Json root_property();
// An array of at least one string, with this description.
Json paths_property(std::string_view description);

// ----- argument readers ----------------------------------------------------------------

// The directory a call targets: the `root` argument trimmed of Unicode white space when
// it is a string that is not blank, joined to the server's root when it is relative;
// otherwise the server's root. Never fails.
std::filesystem::path root_arg(const std::filesystem::path& server_root, const Json& arguments);
// A required text, unchanged: "missing required field '{}'" when absent or not a string,
// "field '{}' must not be empty" when blank.
std::variant<std::string, ToolError> required_str(const Json& arguments, std::string_view key);
// The `paths` argument, each entry unchanged.
std::variant<std::vector<std::filesystem::path>, ToolError> path_array(const Json& arguments);
// A string that is not blank, trimmed; anything else is absent.
std::optional<std::string> optional_text(const Json& arguments, std::string_view key);
// True only for the JSON value true.
bool flag(const Json& arguments, std::string_view key);
// A non-negative JSON integer, at most 255; anything else 1.
std::uint8_t depth_level(const Json& arguments, std::string_view key);

// ----- argument stages: pure, the request of each tool or its -32602 failure ---------------

ArgumentOutcome args_brief(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_summary(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_context(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_find(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_search(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_where(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_region(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_cat(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_inspect(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_preview(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_analyze(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_read(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_callers(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_path(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_trace(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_deps(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_tree(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_chapters(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_architecture_data(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_architecture_generate(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_architecture_check(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_architecture_print(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_architecture_manifest(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_docs(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_install_protocol(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_grep(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_diff_impact(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_concat(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_style(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_gaps(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_validate(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_generate(const std::filesystem::path& server_root, const Json& arguments);
ArgumentOutcome args_override_cat(const std::filesystem::path& server_root, const Json& arguments);


// ----- run stage -----------------------------------------------------------------------

// Executes a request: the brief; the navigation snippet; the bundle check's evaluation;
// the generate pipeline without prompting; or the command's dispatch row, with the
// borrowed-index lookup first, under the capture of the target root.
HandlerResult run(Request request);

// A captured run as the tool's answer: "stdout capture failed: {}" for the capture's own
// failure; a failed command's message alone when it printed only white space, else the
// message, a blank line and the text; on success the text, after the borrowed-index note
// when `borrowed` names the main worktree.
HandlerResult shape_captured(const base::Result<toolhost::capture::Captured>& outcome,
                             const std::optional<std::filesystem::path>& borrowed);

// "[INDEX: borrowed from the main worktree at {} — …]" and a line feed.
std::string borrowed_note(const std::filesystem::path& main_root);

// ----- handlers ------------------------------------------------------------------------

HandlerResult handle_brief(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_summary(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_context(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_find(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_search(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_where(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_region(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_cat(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_inspect(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_preview(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_analyze(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_read(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_callers(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_path(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_trace(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_deps(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_tree(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_chapters(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_architecture_data(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_architecture_generate(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_architecture_check(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_architecture_print(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_architecture_manifest(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_docs(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_install_protocol(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_grep(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_diff_impact(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_concat(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_style(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_gaps(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_validate(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_generate(const std::filesystem::path& server_root, const Json& arguments);
HandlerResult handle_override_cat(const std::filesystem::path& server_root, const Json& arguments);

// ----- the brief -----------------------------------------------------------------------

// Whether this build is the tip of its checkout's `main`.
struct BinaryCurrency {
  std::string build_commit;
  std::optional<std::string> source_main_tip;
  std::optional<std::string> remedy;
  std::optional<std::string> reason;
  std::optional<std::uint32_t> commits_behind;
  std::string_view status;  // "current", "behind" or "unknown"
  friend bool operator==(const BinaryCurrency&, const BinaryCurrency&) = default;
};

// Compares the build commit with `refs/heads/main` of the checkout; never fails.
BinaryCurrency binary_currency(std::string_view source_path, std::string_view build_commit);
// `git -C dir args…` through the code map's git helper (null input, outputs captured, 5 s):
// its standard output as UTF-8, trimmed; nothing when it cannot run, fails or prints nothing.
std::optional<std::string> currency_git(std::string_view dir, const std::vector<std::string>& args);
// The command line that rebuilds the program from the checkout and copies it over the
// running one, then ", then restart the morvex hub".
std::string behind_remedy(std::string_view source_path);

// The navigation protocol: 38 lines, 2,660 bytes, no final line feed.
std::string_view navigation_protocol();
// The protocol followed by the "## Binary currency" section of the outcome.
std::string brief_text(const BinaryCurrency& currency);

}  // namespace morvex::mcp::registry
