/*
 * Decides whether a shell command or an argument list would switch on ripgrep's replacement
 * option. A hook payload is reduced to its command by `bash_call`, cut into segments and then
 * words, and the words after one naming rg are checked; the shim's arguments need no splitting and
 * are checked directly. Both routes meet in `engages_replace`, so they judge a flag alike. An
 * empty optional lets the command pass, which is also the answer for a payload that does not
 * parse.
 */
#include "toolhost/src/agent_guard.hpp"

#include <unistd.h>

#include <string>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/json.hpp"
#include "base/src/unicode.hpp"
#include "toolhost/src/json_line.hpp"

namespace toolhost::agent_guard {

const std::string_view kRgBlockMessage =
    "BLOCKED by agent-guard: `rg` called with a short `-r` flag (e.g. -rn/-rln). In ripgrep, -r means --replace, "
    "NOT recursive \xE2\x80\x94 rg recurses by default. `rg -rn PAT` runs `rg --replace n PAT`: every match in the "
    "output is silently rewritten to the letter 'n', which reads exactly like corrupted data. Re-run as `rg -n PAT "
    "[PATH]`. If you genuinely want replacement output, spell out `--replace <text>`.";

namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

// The text after the last "/" or "\".
std::string_view last_component(std::string_view word) {
  const auto slash = word.find_last_of("/\\");
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

bool has_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (base::unicode::is_white_space(base::unicode::decode_utf8(text, i))) return true;
  }
  return false;
}

// The argument check shared by the hook and the shim, over words in order.
template <class Words>
bool engages_replace(const Words& words, std::size_t from) {
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::string_view arg = words[i];
    // After `--` the rest are operands, so `rg -- -rn` searches for the text `-rn` and passes.
    if (arg == "--") return false;
    // Skips a lone `-`, long options and plain words; the spelled-out `--replace` therefore
    // passes, as the block message promises.
    if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-') continue;
    if (has_white_space(arg)) continue;
    if (bundle_engages_replace(arg)) return true;
  }
  return false;
}

}  // namespace

// The views point into `command`, which must outlive them. At least one segment comes back, even
// for an empty command, and a quote left open keeps the rest of the text in one segment.
std::vector<std::string_view> shell_segments(std::string_view command, Separators separators) {
  const bool lifecycle = separators == Separators::Lifecycle;
  std::vector<std::string_view> out;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (is_quote(c)) {
      quote = c;
      continue;
    }
    std::size_t width = 0;  // bytes of the separator at i
    if (c == ';' || (c == '\n' && lifecycle)) {
      width = 1;
    } else if (c == '|') {
      width = i + 1 < command.size() && command[i + 1] == '|' ? 2 : 1;
    } else if (c == '&') {
      if (i + 1 < command.size() && command[i + 1] == '&') {
        width = 2;
      } else if (lifecycle) {
        width = 1;
      }
    }
    if (width == 0) continue;
    out.push_back(command.substr(start, i - start));
    // The loop's own `++i` steps over the separator's last byte. For `a && b` the cut is at 2 with
    // width 2, `i` becomes 3 and the next segment starts at 4.
    i += width - 1;
    start = i + 1;
  }
  out.push_back(command.substr(start));
  return out;
}

// Decodes whole characters so that multi-byte white space also separates, while the original bytes
// are copied. Quotes join rather than split: `a"b c"d` is the one word `ab cd`. An empty pair of
// quotes standing alone gives no word.
std::vector<std::string> shell_words(std::string_view segment) {
  std::vector<std::string> words;
  std::string word;
  char quote = 0;
  for (std::size_t i = 0; i < segment.size();) {
    const std::size_t at = i;
    const char32_t c = base::unicode::decode_utf8(segment, i);
    const std::string_view bytes = segment.substr(at, i - at);
    if (quote) {
      if (bytes.size() == 1 && bytes[0] == quote) {
        quote = 0;
      } else {
        word.append(bytes);
      }
    } else if (bytes.size() == 1 && is_quote(bytes[0])) {
      quote = bytes[0];
    } else if (base::unicode::is_white_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(bytes);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool bundle_engages_replace(std::string_view flag) {
  std::size_t i = 0;
  if (flag.empty()) return false;
  (void)base::unicode::decode_utf8(flag, i);  // the "-", or whatever stands first
  if (i >= flag.size()) return false;
  // A letter listed here takes the rest of the bundle as its value, so the first one found settles
  // the answer: `-nr` passes over `n` and is true at `r`, while `-er` stops at `e`, whose pattern
  // is `r`.
  constexpr std::string_view kTakesValue = "ABCEMTdefgjmrt";
  for (; i < flag.size(); ++i) {
    const char c = flag[i];
    if (kTakesValue.find(c) != std::string_view::npos) return c == 'r';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) return false;
  }
  return false;
}

std::optional<std::string_view> evaluate_bash_command(std::string_view command) {
  if (command.find("rg") == std::string_view::npos) return std::nullopt;
  for (const std::string_view segment : shell_segments(command, Separators::Rg)) {
    const std::vector<std::string> words = shell_words(segment);
    // Each word is tried as the program, not just the first, so `sudo /usr/bin/rg -rn x` is
    // caught. Segments keep commands apart: the `-r` in `rg x | sort -r` is not held against rg.
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (last_component(words[i]) == "rg" && engages_replace(words, i + 1)) return kRgBlockMessage;
    }
  }
  return std::nullopt;
}

std::optional<BashCall> bash_call(std::string_view payload) {
  base::json::Json json;
  if (!toolhost::json_line::parse(payload, json) || !json.is_object()) return std::nullopt;
  const auto tool = json.find("tool_name");
  if (tool == json.end() || !tool->is_string() || tool->get_ref<const std::string&>() != "Bash") return std::nullopt;
  const auto input = json.find("tool_input");
  if (input == json.end() || !input->is_object()) return std::nullopt;
  const auto command = input->find("command");
  if (command == input->end() || !command->is_string()) return std::nullopt;
  BashCall call{command->get_ref<const std::string&>(), std::nullopt};
  if (const auto dir = json.find("cwd"); dir != json.end() && dir->is_string()) call.cwd = dir->get_ref<const std::string&>();
  return call;
}

std::optional<std::string_view> evaluate_hook_payload(std::string_view payload) {
  const auto call = bash_call(payload);
  if (!call) return std::nullopt;
  // The view returned points at the constant message, not into `call`, which ends here.
  return evaluate_bash_command(call->command);
}

bool args_engage_replace(std::span<const std::string> args) { return engages_replace(args, 0); }

int run_argv_check(std::span<const std::string> args) {
  if (!args_engage_replace(args)) return 0;
  std::string line(kRgBlockMessage);
  // Message and newline go out in one call; its result is ignored, so a failed write still gives
  // the blocking status.
  line += '\n';
  (void)base::atomic_file::write_all(STDERR_FILENO, line);
  return kBlockStatus;
}

}  // namespace toolhost::agent_guard
