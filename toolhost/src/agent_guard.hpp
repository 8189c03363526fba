#pragma once
// The rg guard an agent host asks before a shell command runs: ripgrep reads a short
// `-r` as its replacement option, so grep's `rg -rn PAT` rewrites every match to the
// letter n. It fails open: what it cannot read or understand passes. The shell
// splitting here is shared with the product's lifecycle guard.

#include <span>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

namespace toolhost::agent_guard {

// The PATH shim's exit status for a blocked rg call.
inline constexpr int kBlockStatus = 86;

extern const std::string_view kRgBlockMessage;

// Where a command is cut into segments outside quotes: both cut at `;`, `|`, `||` and
// `&&`; the lifecycle guard also at a line feed and a single `&`, which the rg guard
// keeps as ordinary characters.
enum class Separators { Lifecycle, Rg };

// The segments of a command, quote characters and all, in order (empty ones included).
std::vector<std::string_view> shell_segments(std::string_view command, Separators separators);

// The words of a segment: Unicode White_Space outside quotes separates, a single or
// double quote opens a quote up to the same character and is dropped, and there is
// no backslash escaping.
std::vector<std::string> shell_words(std::string_view segment);

// True when a short-flag bundle such as "-rn" switches on rg's `-r`.
bool bundle_engages_replace(std::string_view flag);

// A hook payload's shell call: a JSON object whose "tool_name" is "Bash" with a string
// "tool_input.command"; "cwd" when it is a string.
struct BashCall {
  std::string command;
  std::optional<std::string> cwd;
};
std::optional<BashCall> bash_call(std::string_view payload);

// The block message when a payload's Bash command calls rg with a replace bundle.
std::optional<std::string_view> evaluate_hook_payload(std::string_view payload);
std::optional<std::string_view> evaluate_bash_command(std::string_view command);

// The PATH shim's question over rg's arguments: prints the message and a newline on
// standard error and gives 86 when they engage replace, else 0.
int run_argv_check(std::span<const std::string> args);

// True when the arguments, as the shim would hand them to rg, engage replace.
bool args_engage_replace(std::span<const std::string> args);

}  // namespace toolhost::agent_guard
