/*
 * Decides whether a shell command is a git push or commit that must be refused, and writes the
 * state file on which that decision rests. A hook payload is reduced to a command and a directory,
 * the command to a git invocation, and the directory to the project root above it; only then is
 * the state file read. Each step that finds nothing ends the evaluation with no message, which
 * allows the command. The writing side, `projection_text`, and the reading side, `read_state`,
 * share a line format and must change together.
 */
#include "src/model/lifecycle_guard.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "toolhost/src/agent_guard.hpp"

namespace olvet::model::lifecycle_guard {

namespace fs = std::filesystem;

namespace {

// The start directory and 31 ancestors.
constexpr int kRootSearchDirectories = 32;
// The state file is three short lines; anything far larger is not ours.
constexpr std::uint64_t kStateFileCap = 64 * 1024;

// Lets git be recognised when called by path: "/usr/bin/git" gives "git". Both kinds of slash
// count on every platform.
std::string_view last_component(std::string_view word) {
  const auto slash = word.find_last_of("/\\");
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// Recognises a leading variable setting such as `GIT_PAGER=cat`: the part before the first '='
// must be non-empty, hold only ASCII letters, digits and underscores, and not begin with a digit.
bool is_assignment(std::string_view word) {
  const auto eq = word.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  if (word[0] >= '0' && word[0] <= '9') return false;
  return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(eq), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool is_wrapper(std::string_view word) {
  constexpr std::array<std::string_view, 7> kWrappers = {"env", "time", "exec", "sudo", "nohup", "command", "builtin"};
  return std::find(kWrappers.begin(), kWrappers.end(), word) != kWrappers.end();
}

// Options of git that take the next word as their value.
bool takes_value(std::string_view word) {
  // These are the forms with a separate value. A joined `--git-dir=x` is not matched here, and the
  // caller passes over it as a single option word.
  constexpr std::array<std::string_view, 6> kValued = {"-c",          "--git-dir",   "--work-tree",
                                                       "--namespace", "--exec-path", "--config-env"};
  return std::find(kValued.begin(), kValued.end(), word) != kValued.end();
}

// `$(git` reads as `git` and `push)` as `push`.
std::string_view strip_substitution(std::string_view word) {
  while (word.starts_with("$(")) word.remove_prefix(2);
  while (word.starts_with('(')) word.remove_prefix(1);
  while (word.ends_with(')')) word.remove_suffix(1);
  return word;
}

// Skips leading assignments and wrappers, requires git as the next word, then walks git's global
// options up to the subcommand. For `A=1 git -C ../x -c k=v push`, `-C` stores "../x", `-c` skips
// "k=v", and "push" ends the walk.
std::optional<GitInvocation> segment_invocation(std::string_view segment) {
  std::vector<std::string> words;
  for (std::string& word : tokenize(segment)) {
    const std::string_view stripped = strip_substitution(word);
    // A word made only of parentheses is empty after stripping; dropping it keeps it from standing
    // where git is expected.
    if (!stripped.empty()) words.emplace_back(stripped);
  }
  std::size_t i = 0;
  while (i < words.size() && (is_assignment(words[i]) || is_wrapper(words[i]))) ++i;
  if (i >= words.size() || last_component(words[i]) != "git") return std::nullopt;
  std::optional<std::string> directory;
  for (std::size_t j = i + 1; j < words.size(); ++j) {
    const std::string& word = words[j];
    if (word == "-C") {
      if (j + 1 >= words.size()) return std::nullopt;
      // Consumes the value, so that a directory named "push" is not taken for the subcommand.
      directory = words[++j];
    } else if (takes_value(word)) {
      ++j;
    } else if (!word.starts_with('-')) {
      // The first word that is not an option is the subcommand, so in `git log push` the word
      // "log" settles it and "push" is never looked at.
      if (word != "push" && word != "commit") return std::nullopt;
      return GitInvocation{word, std::move(directory)};
    }
  }
  return std::nullopt;
}

// Climbs from `dir` to the nearest directory that holds `.olvet`. It stops at the file system
// root, which is its own parent, or when a relative path runs out of parents.
std::optional<fs::path> find_root(fs::path dir) {
  for (int n = 0; n < kRootSearchDirectories; ++n) {
    std::error_code ec;
    if (fs::is_directory(dir / ".olvet", ec)) return dir;
    fs::path parent = dir.parent_path();
    if (parent == dir || parent.empty()) return std::nullopt;
    dir = std::move(parent);
  }
  return std::nullopt;
}

// Component by component, so "/r/ab" does not lie inside "/r/a".
bool lies_inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the empty last component of a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// An empty optional means the key had no line, which differs from a line with an empty value.
struct FocusState {
  std::optional<std::string> version, focus_id, focus_status;
};

// Splits each line at its first '=', trims both sides and strips the quotes: `focus_id = "A-1"`
// gives A-1. Lines without '=' and unknown keys are skipped, and a repeated key keeps its last
// value. Escapes are not interpreted.
FocusState read_state(std::string_view text) {
  FocusState state;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r') && end < text.size()) line.remove_suffix(1);
    start = end + 1;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = base::unicode::trim_view(line.substr(0, eq));
    std::string_view value = base::unicode::trim_view(line.substr(eq + 1));
    while (value.starts_with('"')) value.remove_prefix(1);
    while (value.ends_with('"')) value.remove_suffix(1);
    if (key == "version") state.version = std::string(value);
    if (key == "focus_id") state.focus_id = std::string(value);
    if (key == "focus_status") state.focus_status = std::string(value);
  }
  return state;
}

}  // namespace

std::vector<std::string> tokenize(std::string_view segment) { return toolhost::agent_guard::shell_words(segment); }

std::optional<GitInvocation> find_git_invocation(std::string_view command) {
  for (const std::string_view segment :
       toolhost::agent_guard::shell_segments(command, toolhost::agent_guard::Separators::Lifecycle)) {
    if (auto found = segment_invocation(segment)) return found;
  }
  return std::nullopt;
}

std::string block_message(std::string_view subcommand, std::string_view issue_id) {
  return fmt::format(
      "BLOCKED by agent-guard (DEC-107): raw `git {0}` while Olvet issue {1} is ACTIVE with no execution worktree "
      "bypasses the lifecycle gates. Drive the change through the Olvet MCP tools instead: olvet_start {1} "
      "\xE2\x86\x92 work in its worktree \xE2\x86\x92 olvet_done {1}. Work that already shipped reconciles via "
      "olvet_resolve + olvet_done (the stranded shared-tree path). Cross-repo work: decompose into per-repo issues, "
      "never bypass. If olvet_status disagrees with this state, or the human explicitly directed this exact git "
      "command, have the human run or confirm it.",
      subcommand, issue_id);
}

// Returns the message only when every condition for blocking holds. The checks on the text come
// first, so that ordinary commands cost no file access.
std::optional<std::string> evaluate_bash_command(std::string_view command, const fs::path& cwd) {
  if (command.find("git") == std::string_view::npos) return std::nullopt;
  const auto invocation = find_git_invocation(command);
  if (!invocation) return std::nullopt;

  std::error_code ec;
  // `find_root` climbs by parent path, so a relative directory has to be made absolute or its
  // ancestors would be out of reach.
  fs::path start = cwd.is_absolute() ? cwd : fs::absolute(cwd, ec);
  if (ec) return std::nullopt;
  // "/r/a/" has an empty file name and its parent path is "/r/a", so this only drops the trailing
  // separator. The second test leaves "/" as it is.
  if (start.filename().empty() && start.has_relative_path()) start = start.parent_path();
  const auto root = find_root(start);
  if (!root) return std::nullopt;

  if (invocation->directory) {
    // The value is taken from the working directory, as git does; an absolute one replaces it.
    // Both sides are made canonical so that links and ".." cannot distort the comparison: from
    // "/r/a", `-C ../b` gives "/r/b", outside root "/r/a", and the command passes.
    const fs::path target = fs::canonical(start / *invocation->directory, ec);
    if (ec) return std::nullopt;
    const fs::path canonical_root = fs::canonical(*root, ec);
    if (ec || !lies_inside(target, canonical_root)) return std::nullopt;
  }

  auto text = base::atomic_file::read_regular_file(*root / ".olvet" / "cache" / "agent-guard.state", kStateFileCap);
  if (!text || !base::unicode::is_valid_utf8(*text)) return std::nullopt;
  const FocusState state = read_state(*text);
  // A missing version or status compares unequal and so allows the command, as does any version
  // other than the one `projection_text` writes.
  if (state.version != "1" || !state.focus_id || state.focus_id->empty() || state.focus_status != "ACTIVE") {
    return std::nullopt;
  }
  // An existing worktree directory named after the focus issue lifts the block.
  if (fs::is_directory(*root / ".olvet" / "worktrees" / *state.focus_id, ec)) return std::nullopt;
  return block_message(invocation->subcommand, *state.focus_id);
}

// Prefers the directory named in the payload and falls back to that of this process.
std::optional<std::string> evaluate_hook_payload(std::string_view payload) {
  const auto call = toolhost::agent_guard::bash_call(payload);
  if (!call) return std::nullopt;
  fs::path cwd;
  if (call->cwd) {
    cwd = *call->cwd;
  } else {
    std::error_code ec;
    cwd = fs::current_path(ec);
    if (ec) return std::nullopt;
  }
  return evaluate_bash_command(call->command, cwd);
}

std::string projection_text(const project_store::types::ProjectStore& store) {
  const auto& focus = store.metadata.current_focus_issue_id;
  std::string id, status = "NONE";
  if (focus && !focus->empty()) {
    id = *focus;
    // Stays in place when no entry matches the focus id. Neither this word nor "NONE" equals
    // "ACTIVE", so both leave git commands allowed.
    status = "UNKNOWN";
    for (const auto& issue : store.issues.entries) {
      if (issue.issue_id == id) {
        status = base::unicode::ascii_upper(base::enum_words::word(issue.status));
        break;
      }
    }
  }
  return fmt::format("version = 1\nfocus_id = \"{}\"\nfocus_status = \"{}\"\n", id, status);
}

void write_projection(const fs::path& store_dir, const project_store::types::ProjectStore& store) {
  // The guard looks under `.olvet/cache` of the root it finds, so `store_dir` has to be that
  // root's `.olvet` directory.
  const fs::path dir = store_dir / "cache";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return;
  (void)base::atomic_file::write_file_atomic(dir / "agent-guard.state", projection_text(store),
                                             {.new_file_mode = 0666, .owner_only = false, .flush = false});
}

}  // namespace olvet::model::lifecycle_guard
