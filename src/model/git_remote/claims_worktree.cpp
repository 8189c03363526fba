/*
 * Creates, repairs, inspects and tears down the per-issue git worktrees under .olvet/worktrees,
 * and commits work left in them. Creation checks the id, takes a repository-wide lock, attaches to
 * or adds the checkout, then writes build settings and links sibling dependencies. Fetches take
 * the same lock only after an error naming a worktree HEAD, so they can clear an interrupted add
 * and retry. Teardown without force leaves the decision to git, while preservation stages
 * everything, commits the exact tree it validated and keeps that commit reachable through a ref.
 * Long-lived state is on disk: git's metadata, the lock file and the written configuration.
 */
#include "src/model/git_remote/claims_worktree.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/file_lock.hpp"
#include "base/src/process.hpp"
#include "base/src/quoted.hpp"
#include "base/src/repo_paths.hpp"
#include "base/src/toml/toml_value.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_children.hpp"
#include "src/model/model_ids.hpp"

namespace olvet::model::git_remote::claims_worktree {

namespace fs = std::filesystem;
using base::process::Command;
using base::process::Finished;

namespace {

// belongs_to_project looks for this exact text to recognise files written here. Both per-issue
// contents below have to contain it; changing it would make files already on disk count as the
// project's, and they would no longer be updated.
constexpr std::string_view ownership_marker = "Written by Olvet (FIX-202)";

using store_children::text_of;

// The non-empty pieces of a NUL-separated listing.
std::vector<std::string_view> nul_pieces(std::string_view output) {
  std::vector<std::string_view> pieces;
  while (!output.empty()) {
    // Without a further NUL, substr with npos takes the rest, so an unterminated last piece is
    // kept. "a\0\0b" gives "a" and "b".
    const std::size_t nul = output.find('\0');
    const std::string_view piece = output.substr(0, nul);
    output = nul == std::string_view::npos ? std::string_view() : output.substr(nul + 1);
    if (!piece.empty()) pieces.push_back(piece);
  }
  return pieces;
}

// A path as git reads it after "-C": absolute, so a relative root is not resolved
// against itself; links are kept as spelled.
fs::path absolute_root(const fs::path& root) { return runtime::absolute_path(root).value_or(root); }

// Looks at the entry itself, so a dangling link still counts as existing. Teardown relies on this
// to notice links in the worktree's place.
bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

base::Error not_a_worktree(const fs::path& wt) {
  return base::error(fmt::format(
      "worktree path {} exists but is not a git worktree; move it aside and retry (its contents are never deleted "
      "automatically)",
      wt.string()));
}

// A worktree command (add, remove, prune, status): the hooks-disabled builder, run
// directly to completion, outside the runner's lock and time limit.
Command worktree_git(const fs::path& dir, std::vector<std::string> args) {
  Command c = runtime::git_mut(false);
  c.arg("-C").arg(dir.string());
  for (auto& a : args) c.arg(std::move(a));
  return c;
}

// Builds the command only; callers hand it to runtime::output_bounded, which applies the limits.
// Hooks stay off unless asked for.
Command bounded_git(const fs::path& dir, std::vector<std::string> args, bool allow_hooks = false) {
  Command c = runtime::git_mut(allow_hooks);
  c.arg("-C").arg(dir.string());
  for (auto& a : args) c.arg(std::move(a));
  return c;
}

// The error covers only a command that could not be run; a non-zero exit comes back as a Finished
// the caller has to check. start_failure is a format string with one {} for the cause, which the
// compiler cannot check here.
base::Result<Finished> run_direct(const Command& c, std::string_view start_failure) {
  auto out = store_children::run_direct(c);
  if (!out.ok()) return base::reworded(out.error(), fmt::format(fmt::runtime(start_failure), out.message()));
  return out;
}

// A bounded command whose non-zero exit becomes `what` with the compacted error.
base::Result<Finished> bounded_compacted(const fs::path& dir, std::vector<std::string> args, std::string_view label,
                                         std::string_view what) {
  auto out = runtime::output_bounded(bounded_git(dir, std::move(args)), label);
  if (!out.ok()) return out.error();
  // `what` is a runtime format string too and needs its single {} for git's message.
  if (!out->success()) return base::error(fmt::format(fmt::runtime(what), compact_git_error(out->err)));
  return out;
}

std::string branch_of(std::string_view issue_id) { return fmt::format("olvet/{}", issue_id); }

void warn(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// ----- redirect contents ----------------------------------------------------------------

std::string target_dir_line(const fs::path& dir) {
  // The path is quoted by TOML rules, so quotes or control characters in a directory name cannot
  // break the file.
  return fmt::format("target-dir = {}\n", base::quoted::quoted(cargo_path_string(dir), base::quoted::ControlForm::Toml));
}

std::string shared_redirect_content(const fs::path& root) {
  return "# Written by Olvet (FIX-110). Build output from execution worktrees under\n"
         "# .olvet/worktrees/<id>/ is redirected to the shared repo target dir, so a\n"
         "# worktree never accumulates its own target/. Teardown then removes source only \u2014\n"
         "# no locked/corrupt build artifacts to orphan (DEC-35). Cargo finds this by\n"
         "# searching parent dirs from a worktree build; main-tree builds at the repo root\n"
         "# never descend here, so they are unaffected.\n"
         "[build]\n" +
         target_dir_line(root / "target");
}

// Its first line contains ownership_marker, which is how a later call knows it may rewrite the
// file.
std::string issue_redirect_content(const fs::path& root, std::string_view issue_id) {
  return "# Written by Olvet (FIX-202). This worktree builds into its OWN target dir so a\n"
         "# running binary from another worktree (or from main) cannot lock the file this\n"
         "# build must replace, and so two worktrees never thrash one incremental cache.\n"
         "# Cargo takes the NEAREST config in the parent chain, so this file wins here while\n"
         "# .olvet/worktrees/.cargo/config.toml still catches any worktree without one.\n"
         "# Output stays outside the worktree, so teardown removes source only (DEC-35).\n"
         "[build]\n" +
         target_dir_line(issue_target_path(root, issue_id));
}

// The lone * pattern matches every entry of the directory, so git add -A passes over it.
constexpr std::string_view issue_gitignore_content =
    "# Written by Olvet (FIX-202): hides this directory, including this file, so the\n"
    "# per-issue build config is never staged into a land by DEC-38's stage-all.\n"
    "*\n";

// True when the per-issue file is the project's: it reads without the marker, or
// does not read for another reason than being absent.
bool belongs_to_project(const fs::path& file) {
  auto text = base::atomic_file::read_file(file);
  // A readable file is judged by the marker alone; an empty one therefore counts as the project's
  // and is left as it is.
  if (text.ok()) return text->find(ownership_marker) == std::string::npos;
  std::error_code ec;
  // symlink_status sets ec before the right side reads it. A dangling link or an error other than
  // absence counts as the project's, so doubt never leads to an overwrite.
  return fs::exists(fs::symlink_status(file, ec)) || (ec && ec != std::errc::no_such_file_or_directory);
}

// ----- sibling walk ---------------------------------------------------------------------

using base::toml::toml_value::Table;
using base::toml::toml_value::Value;

// "../<name>/..." gives <name>; anything else nothing.
std::optional<std::string> sibling_name(std::string_view path) {
  // "../core/util" gives "core", because the link is made for the whole sibling directory.
  // "core/util", ".." and "../../core" give nothing.
  const fs::path p{std::string(path)};
  auto it = p.begin();
  if (it == p.end() || *it != "..") return std::nullopt;
  ++it;
  if (it == p.end()) return std::nullopt;
  const std::string name = it->string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

// Follows every nested table, not only the dependency sections, so dependencies under target or
// workspace tables are found too. Each hit pairs a link under links_dir with the directory of the
// same name beside manifest_dir. Duplicates are kept and have to be removed by the caller.
void collect_sibling_path_deps(const fs::path& manifest_dir, const fs::path& links_dir, const Table& table,
                               std::vector<SiblingLink>& out) {
  // An explicit stack: a deep manifest must not deepen our own recursion.
  std::vector<const Table*> pending{&table};
  while (!pending.empty()) {
    const Table* t = pending.back();
    pending.pop_back();
    if (const Value* path = t->find("path"); path != nullptr && path->string() != nullptr) {
      if (auto name = sibling_name(*path->string())) {
        out.push_back(SiblingLink{links_dir / *name, manifest_dir.parent_path() / *name});
      }
    }
    // Children in ascending key order: push them reversed.
    std::vector<std::pair<std::string_view, const Table*>> keyed;
    // The stacked pointers lead into the caller's table, which must stay alive and unchanged
    // during the walk.
    for (const auto& entry : t->entries) {
      if (const Table* child = entry.value.table()) keyed.emplace_back(entry.key, child);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The stack gives back the last push first: for keys a and b, b is pushed before a, so a and
    // everything below it is handled before b.
    for (auto it = keyed.rbegin(); it != keyed.rend(); ++it) pending.push_back(it->second);
  }
}

base::Result<Table> parse_manifest(std::string_view text) {
  return base::toml::toml_value::parse_document(text, base::toml::toml_value::ParseOptions{});
}

}  // namespace

// ----- layout and creation ------------------------------------------------------------

fs::path worktree_path(const fs::path& root, std::string_view issue_id) {
  return root / ".olvet" / "worktrees" / std::string(issue_id);
}

// Lies under the main checkout's target directory, outside the worktree, so git's removal of the
// worktree does not touch it and remove_issue_build_dir has to.
fs::path issue_target_path(const fs::path& root, std::string_view issue_id) {
  return root / "target" / "olvet-worktrees" / std::string(issue_id);
}

// The id becomes a directory name and part of a branch name, so surrounding blanks are refused
// instead of trimmed; otherwise two spellings could stand for one issue.
bool is_worktree_issue_id(std::string_view issue_id) {
  return model_ids::is_valid_issue_id(issue_id) && base::unicode::trim_view(issue_id) == issue_id;
}

base::Status check_worktree_issue_id(std::string_view issue_id) {
  if (is_worktree_issue_id(issue_id)) return base::ok();
  return base::error(fmt::format(
      "'{}' is not a valid issue id; execution worktrees are named by issue id (for example ABC-12)", issue_id));
}

// ----- the worktree turn and half-made worktrees ---------------------------------------

namespace {

constexpr std::string_view worktree_turn_file = "olvet-worktrees.lock";

// The repository's worktree turn, waited for up to `wait`; nothing when another holds
// it still. A git directory this process cannot open in-process is taken as `.git`;
// without one there is no turn to take (an empty lock is given).
base::Result<std::optional<base::file_lock::Held>> worktree_turn(const fs::path& root, std::chrono::milliseconds wait) {
  // The lock file lives in the common git directory, which all worktrees of a repository share, so
  // callers starting from different checkouts meet at the same lock. There are three outcomes: an
  // error, an empty optional after the wait ran out, or a held lock that is released when the
  // value is destroyed.
  auto common = git_library::common_dir(root);
  const fs::path dir = common.ok() ? *common : root / ".git";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::optional<base::file_lock::Held>(base::file_lock::Held());
  return base::file_lock::try_lock_file(dir / worktree_turn_file, wait, "worktree lock file");
}

// Whether `dir` holds nothing but the entries `keep` names (each checked by it); an
// unreadable folder holds something.
template <class Keep>
bool holds_only(const fs::path& dir, Keep keep) {
  // An empty folder gives true. An error while opening or advancing ends the loop with ec set and
  // gives false, so a listing cut short is never taken for a complete one.
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!keep(it->path())) return false;
  }
  return !ec;
}

// A worktree folder holding only its `.git` entry and the build redirect this program
// writes into it (an attach of an earlier version wrote it into a half-made one too).
bool holds_only_ours(const fs::path& wt) {
  return holds_only(wt, [](const fs::path& entry) {
    if (entry.filename() == ".git") return true;
    // A linked .cargo could lead to files elsewhere, so it counts as foreign content. A plain file
    // of that name fails as well, because it cannot be listed as a directory.
    if (entry.filename() != ".cargo" || fs::is_symlink(entry)) return false;
    return holds_only(entry, [](const fs::path& file) {
      // Both the name and the marker have to fit: a config.toml that came with the project makes
      // the folder unremovable.
      return (file.filename() == "config.toml" || file.filename() == ".gitignore") && !fs::is_symlink(file) &&
             !belongs_to_project(file);
    });
  });
}

// A worktree whose add never finished: its HEAD in git's administrative folder names
// no commit (the placeholder an add writes before it checks the branch out).
struct HalfMade {
  fs::path admin;     // <git dir>/worktrees/<name>
  fs::path worktree;  // as its gitdir file names it; empty when that cannot be read
  bool removable = false;  // an execution worktree of this repository holding nothing of the user's
};

// Gives nothing whenever the state is in doubt (HEAD unreadable, or the lookup itself failing),
// because its result can lead to a forced removal.
std::optional<HalfMade> half_made(const fs::path& root, const fs::path& admin) {
  auto head = base::atomic_file::read_file(admin / "HEAD");
  if (!head.ok()) return std::nullopt;
  const std::string_view named = base::unicode::trim_view(*head);
  // A symbolic HEAD names a branch and so is not the placeholder, even if that branch has no
  // commit yet.
  if (named.starts_with("ref:")) return std::nullopt;
  // The doubled braces are format escapes: a HEAD of "abc123" asks for "abc123^{commit}", which
  // git resolves only to a commit.
  auto commit = git_library::resolve_revision(root, fmt::format("{}^{{commit}}", named));
  // Two different answers share this exit: a failed lookup proves nothing, and a value means the
  // commit exists and the worktree is complete.
  if (!commit.ok() || commit->has_value()) return std::nullopt;
  HalfMade found{admin, {}, false};
  if (auto gitdir = base::atomic_file::read_file(admin / "gitdir"); gitdir.ok()) {
    // The gitdir file names the worktree's .git entry, so the parent is the worktree:
    // "/r/.olvet/worktrees/ABC-12/.git" gives "/r/.olvet/worktrees/ABC-12".
    found.worktree = fs::path(std::string(base::unicode::trim_view(*gitdir))).parent_path();
  }
  if (found.worktree.empty()) return found;
  std::error_code ec;
  // equivalent compares the directories themselves, not their spelling, so a root reached through
  // a link still matches. An error, such as a missing parent, makes the worktree not ours.
  const bool ours = fs::equivalent(found.worktree.parent_path(), root / ".olvet" / "worktrees", ec) && !ec;
  // A worktree folder that is already gone is removable too, since only git's record of it is
  // left.
  found.removable = ours && (!exists_no_follow(found.worktree) || holds_only_ours(found.worktree));
  return found;
}

// The administrative folder a worktree's `.git` file points at.
std::optional<fs::path> admin_of(const fs::path& wt) {
  auto text = base::atomic_file::read_file(wt / ".git");
  if (!text.ok()) return std::nullopt;
  const std::string_view line = base::unicode::trim_view(*text);
  // A linked worktree has a .git file with one "gitdir:" line; the 7 below is the length of that
  // prefix.
  if (!line.starts_with("gitdir:")) return std::nullopt;
  return fs::path(std::string(base::unicode::trim_view(line.substr(7))));
}

// Removes a removable half-made worktree (git refuses a plain remove: the add left it
// locked); true when git's folder for it is gone.
bool remove_half_made(const fs::path& root, const HalfMade& left) {
  if (!left.removable) return false;
  (void)base::process::run(worktree_git(root, {"worktree", "remove", "--force", "--force", left.worktree.string()}));
  // Success is judged by whether the administrative folder is gone, not by git's exit status,
  // because that folder is what the failing fetch stumbles over.
  if (exists_no_follow(left.admin)) return false;
  warn(fmt::format("olvet: removed the execution worktree {} that an interrupted claim left without a checkout (it "
                   "held no files of yours); starting its issue again makes it anew",
                   left.worktree.string()));
  return true;
}

std::string half_made_advice(const HalfMade& left) {
  // Without a readable gitdir file the worktree is unknown, so the administrative folder is shown
  // instead.
  const std::string shown = left.worktree.empty() ? left.admin.string() : left.worktree.string();
  return fmt::format(
      "the worktree {0} was left half made by an interrupted `git worktree add` (its HEAD names no commit), and "
      "every fetch of this repository fails until it is gone: move aside what it holds, then run `git worktree "
      "remove --force --force {0}` and `git worktree prune`",
      shown);
}

// The worktree names in git's "worktrees/<name>/HEAD" of a failed child's error.
std::vector<std::string> worktree_heads_named(std::string_view err) {
  // An error holding "worktrees/ABC-12/HEAD" gives "ABC-12". Each name is listed once, in the
  // order of first appearance.
  std::vector<std::string> names;
  constexpr std::string_view prefix = "worktrees/";
  for (std::size_t at = err.find(prefix); at != std::string_view::npos; at = err.find(prefix, at + 1)) {
    const std::size_t from = at + prefix.size();
    const std::size_t end = err.find("/HEAD", from);
    // No /HEAD after this point means none for any later prefix either, so the search can end.
    if (end == std::string_view::npos) break;
    const std::string_view name = err.substr(from, end - from);
    // A slash or blank in between shows that the /HEAD found belongs to a later part of the text
    // and not to this prefix.
    if (name.empty() || name.find_first_of("/ \t\r\n") != std::string_view::npos) continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  }
  return names;
}

}  // namespace

// Runs the fetch once without the lock, so ordinary fetches do not wait for each other. Only a
// finished, failed fetch whose error names a worktree HEAD goes on to take the lock, clean up and
// run a second time. There is no third attempt.
base::process::Outcome run_fetch(const fs::path& root, Command fetch, std::chrono::milliseconds limit) {
  base::process::Outcome first = runtime::output_with_timeout(fetch, limit);
  const auto* failed = std::get_if<Finished>(&first);
  if (failed == nullptr || failed->success() || worktree_heads_named(failed->err).empty()) return first;
  // Once this holds the turn no add of ours is between its placeholder and its checkout.
  auto turn = worktree_turn(root, limit);
  // Without the lock an add may still be under way, and removing its folder would destroy it, so
  // the first failure is returned as it is.
  if (!turn.ok() || !turn->has_value()) return first;
  const auto common = git_library::common_dir(root);
  if (common.ok()) {
    for (const std::string& name : worktree_heads_named(failed->err)) {
      // The state is read again under the lock. If another process was in the middle of its add
      // before, its HEAD now names a commit and half_made gives nothing.
      if (auto left = half_made(root, *common / "worktrees" / name)) (void)remove_half_made(root, *left);
    }
  }
  // Retried even when nothing was removed, because the add that caused the failure may have
  // finished during the wait. The command was copied for the first run and can be moved now.
  base::process::Outcome again = runtime::output_with_timeout(std::move(fetch), limit);
  if (auto* still = std::get_if<Finished>(&again); still != nullptr && !still->success() && common.ok()) {
    for (const std::string& name : worktree_heads_named(still->err)) {
      // Whatever is still half made could not be removed here, so the advice is appended to git's
      // own error text for the user.
      if (auto left = half_made(root, *common / "worktrees" / name)) still->err += "\n" + half_made_advice(*left);
    }
  }
  return again;
}

// Only reports and removes nothing. It takes no lock, so an add running at this moment can appear
// in the list.
std::vector<std::string> half_made_worktrees(const fs::path& root) {
  std::vector<std::string> lines;
  const auto common = git_library::common_dir(root);
  if (!common.ok()) return lines;
  std::error_code ec;
  std::vector<fs::path> admins;
  for (fs::directory_iterator it(*common / "worktrees", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    admins.push_back(it->path());
  }
  // Directory order is unspecified; sorting keeps the report the same from one run to the next.
  std::sort(admins.begin(), admins.end());
  for (const fs::path& admin : admins) {
    if (auto left = half_made(root, admin)) lines.push_back(half_made_advice(*left));
  }
  return lines;
}

// Safe to repeat for an issue that already has its worktree: an existing checkout is attached and
// its settings are refreshed. A directory with content but no .git is refused, and an empty one is
// replaced.
base::Result<fs::path> create_worktree(const fs::path& given_root, std::string_view issue_id) {
  if (auto s = check_worktree_issue_id(issue_id); !s) return s.error();
  // 1. The main checkout's root, kept as spelled when it is the same directory.
  const fs::path given = absolute_root(given_root);
  const fs::path canonical = absolute_root(runtime::canonical_workspace_root(given));
  fs::path root = canonical;
  {
    std::error_code e1, e2;
    const fs::path a = fs::canonical(given, e1);
    const fs::path b = fs::canonical(canonical, e2);
    // The same directory can have two spellings, for example through a link; the caller's is kept
    // so that returned paths look like the ones passed in.
    if (!e1 && !e2 && a == b) root = given;
  }
  const fs::path wt = worktree_path(root, issue_id);

  // A missing redirect affects only where builds write, so it gives a warning and the worktree is
  // still made.
  if (auto s = write_shared_build_redirect(root); !s) {
    warn(fmt::format(
        "olvet: could not pin worktree build output to the shared target dir (builds may write into the worktree): {}",
        s.message()));
  }

  // Held until the add is done: a fetch meeting the add's placeholder HEAD waits for it.
  auto turn = worktree_turn(root, runtime::local_git_timeout());
  if (!turn.ok()) return turn.error();
  // An empty optional means the wait ran out, as opposed to a lock that could not be taken at all.
  if (!turn->has_value()) {
    return base::error(fmt::format(
        "could not add the worktree {}: another worktree add or fetch of this repository kept its worktree lock for "
        "{}ms; retry",
        wt.string(), runtime::local_git_timeout().count()));
  }

  std::error_code ec;
  auto st = fs::symlink_status(wt, ec);
  if (!ec && fs::is_directory(st) && exists_no_follow(wt / ".git")) {
    // An add killed before its checkout: made again rather than attached without one.
    if (const auto admin = admin_of(wt)) {
      // The status is read again after a removal, so the checks below see the path as free and a
      // new add follows. If the removal failed, st is unchanged and the existing folder is
      // attached.
      if (auto left = half_made(root, *admin); left && remove_half_made(root, *left)) st = fs::symlink_status(wt, ec);
    }
  }
  bool attached = false;
  if (!ec && fs::exists(st)) {
    if (fs::is_directory(st) && exists_no_follow(wt / ".git")) {
      attached = true;
    } else if (!fs::is_directory(st)) {
      // A link or a file in the way is never followed or replaced.
      return not_a_worktree(wt);
    } else {
      fs::directory_iterator it(wt, ec);
      if (ec) return base::error(fmt::format("could not inspect the existing worktree dir: {}", ec.message()));
      if (it != fs::directory_iterator()) {
        return not_a_worktree(wt);
      }
      // remove deletes a directory only if it is empty, so a file that appears after the check
      // above makes this fail and is not lost.
      fs::remove(wt, ec);
      if (ec) return base::error(fmt::format("could not clear the empty leftover worktree dir: {}", ec.message()));
    }
  }

  if (!attached) {
    fs::create_directories(wt.parent_path(), ec);
    if (ec) return base::error(fmt::format("Failed to create worktree parent dir: {}", ec.message()));
    const std::string branch = branch_of(issue_id);
    // An existing branch is checked out with its earlier commits, which is how preserved work is
    // resumed; otherwise -b starts one at the main checkout's HEAD. A probe that cannot run counts
    // as no branch, and the add then reports the problem.
    const auto probe = base::process::run(runtime::plain_git(root, {"rev-parse", "--verify", branch}));
    const auto* p = std::get_if<Finished>(&probe);
    const bool branch_exists = p != nullptr && p->success();
    auto added = branch_exists
                     ? run_direct(worktree_git(root, {"worktree", "add", wt.string(), branch}),
                                  "Failed to add worktree: {}")
                     : run_direct(worktree_git(root, {"worktree", "add", "-b", branch, wt.string()}),
                                  "Failed to add worktree with new branch: {}");
    if (!added.ok()) return added.error();
    if (!added->success()) return base::error(fmt::format("git worktree add failed: {}", text_of(added->err)));
  }

  // Also done for an attached worktree, so its redirect follows a change of root or content.
  warn_on_issue_build_redirect(wt, root, issue_id);
  // A failure here is returned although the worktree now exists; the next call finds its .git,
  // attaches it and tries the links again.
  if (auto s = ensure_sibling_path_dep_links(root); !s) return s.error();
  return wt;
}

// ----- teardown and preserved work ----------------------------------------------------

std::optional<std::string> WorktreeTeardown::refusal_reason(std::string_view issue_id) const {
  // Only a Refused value gives a text; Removed and LeftBehind give nullopt.
  const auto* refused = std::get_if<Refused>(&value);
  if (refused == nullptr) return std::nullopt;
  std::string count = "work";
  std::string detail;
  if (!refused->uncommitted.empty()) {
    count = fmt::format("{} file(s) of work", refused->uncommitted.size());
    std::string shown;
    // Shows at most three paths. Five files a to e read as "5 file(s) of work (a, b, c, …)"; with
    // no list the text says just "work".
    for (std::size_t i = 0; i < refused->uncommitted.size() && i < 3; ++i) {
      if (i > 0) shown += ", ";
      shown += refused->uncommitted[i];
    }
    detail = fmt::format(" ({}{})", shown, refused->uncommitted.size() > 3 ? ", \u2026" : "");
  }
  return fmt::format(
      "refusing to delete the {0} worktree: git reports it still holds {1}{2} that no commit contains. Try `olvet "
      "finish {0}` (MCP: `olvet_stop`), which commits uncommitted work onto the execution branch, or commit/move it "
      "yourself. Worktree: {3}",
      issue_id, count, detail, refused->path.string());
}

base::json::Json to_json(const PreservedWork& work) {
  base::json::Json out = base::json::Json::object();
  out["branch"] = work.branch;
  out["commit"] = work.commit;
  out["file_count"] = work.files.size();
  out["files"] = work.files;
  out["recover_with"] = work.recover_with;
  return out;
}

// True means nothing is left at the path, including when nothing was there to begin with. Ten
// rounds with pauses of 100 ms give another process about one second to close its files; each
// round looks at the path again instead of relying on the error code.
bool remove_dir_all_retrying(const fs::path& dir) {
  for (int round = 0; round < 10; ++round) {
    if (!exists_no_follow(dir)) return true;
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!exists_no_follow(dir)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return !exists_no_follow(dir);
}

namespace {

// The issue's build directory, only when it lies strictly inside target/olvet-worktrees.
void remove_issue_build_dir(const fs::path& root, std::string_view issue_id) {
  const fs::path dir = issue_target_path(root, issue_id);
  const auto below = base::repo_paths::below(dir.native(), (root / "target" / "olvet-worktrees").native());
  // An empty id would name the common folder itself and delete the build output of every issue,
  // hence the test for a non-empty remainder below it.
  if (issue_id.empty() || !below || below->empty()) return;
  if (!exists_no_follow(dir)) return;
  if (!remove_dir_all_retrying(dir)) {
    warn(fmt::format(
        "olvet: could not remove the build dir for {} (a process may hold a file open): {} \u2014 it is inert "
        "leftover and can be removed manually.",
        issue_id, dir.string()));
  }
}

}  // namespace

// Outcomes of the teardown come back as a value: Removed, Refused or LeftBehind. An error is left
// for a bad id or a git that could not be run. With refuse_dirty set, nothing is deleted by force
// while the folder holds content; without it, uncommitted work is lost, so it has to be preserved
// beforehand.
base::Result<WorktreeTeardown> remove_worktree(const fs::path& given_root, std::string_view issue_id,
                                               bool refuse_dirty) {
  if (auto s = check_worktree_issue_id(issue_id); !s) return s.error();
  const fs::path root = absolute_root(given_root);
  const fs::path wt = worktree_path(root, issue_id);
  std::error_code ec;
  const auto st = fs::symlink_status(wt, ec);

  if (fs::is_symlink(st)) {
    // Not a worktree this program made: the link goes, never what it points at, and
    // git is not asked (it would resolve the link).
    remove_issue_build_dir(root, issue_id);
    fs::remove(wt, ec);
    if (ec) return WorktreeTeardown{WorktreeTeardown::LeftBehind{wt}};
    return WorktreeTeardown{WorktreeTeardown::Removed{}};
  }

  if (refuse_dirty && fs::exists(st)) {
    if (!fs::is_directory(st) || !exists_no_follow(wt / ".git")) {
      // Without `.git` a status listing would describe the enclosing checkout: only
      // an empty directory goes.
      bool empty = false;
      if (fs::is_directory(st)) {
        fs::directory_iterator it(wt, ec);
        empty = !ec && it == fs::directory_iterator();
      }
      // Anything but an empty directory is refused with no path list, since git cannot say what it
      // holds. remove itself is part of the test, so a directory filled in the meantime is refused
      // too.
      if (!empty || !fs::remove(wt, ec) || ec) return WorktreeTeardown{WorktreeTeardown::Refused{wt, {}}};
    } else {
      // Without --force git refuses a worktree with modified or untracked files. Check and
      // deletion are thus one command, with no status result that could go stale in between.
      auto removed = run_direct(worktree_git(root, {"worktree", "remove", wt.string()}), "Failed to remove worktree: {}");
      if (!removed.ok()) return removed.error();
      if (!removed->success() || exists_no_follow(wt)) {
        std::vector<std::string> paths;
        // Asked only to describe the refusal. If the listing fails, paths stays empty and the
        // refusal still stands.
        const auto listed = base::process::run(worktree_git(
            wt, {"status", "--porcelain", "-z", "--untracked-files=all", "--ignore-submodules=none"}));
        if (const auto* f = std::get_if<Finished>(&listed); f != nullptr && f->success()) {
          paths = parse_porcelain_z_paths(f->out);
        }
        return WorktreeTeardown{WorktreeTeardown::Refused{wt, std::move(paths)}};
      }
    }
  }

  // Comes after the refusals, so a worktree that stays also keeps its build output.
  remove_issue_build_dir(root, issue_id);
  if (!exists_no_follow(wt)) return WorktreeTeardown{WorktreeTeardown::Removed{}};

  // Reached when dirty content may be discarded, since the refusing branch above has either
  // returned or already removed the folder.
  auto forced =
      run_direct(worktree_git(root, {"worktree", "remove", "--force", wt.string()}), "Failed to remove worktree: {}");
  if (!forced.ok()) return forced.error();
  if (forced->success() && !exists_no_follow(wt)) return WorktreeTeardown{WorktreeTeardown::Removed{}};

  // The fallback when git did not finish the job. Deleting comes before pruning, because prune
  // drops only records whose worktree is gone.
  const bool deleted = remove_dir_all_retrying(wt);
  (void)base::process::run(worktree_git(root, {"worktree", "prune"}));
  if (!deleted) {
    warn(fmt::format(
        "olvet: worktree dir for {} could not be deleted (a process may hold a file open): {} \u2014 git metadata "
        "pruned; the leftover dir is harmless and can be removed manually.",
        issue_id, wt.string()));
    return WorktreeTeardown{WorktreeTeardown::LeftBehind{wt}};
  }
  return WorktreeTeardown{WorktreeTeardown::Removed{}};
}

namespace {

// One preservation round: nothing when it found nothing to keep.
base::Result<std::optional<PreservedWork>> preserve_round(const fs::path& root, const fs::path& wt,
                                                          std::string_view issue_id) {
  // Without .git the commands below would act on the enclosing checkout, so there is nothing to
  // preserve here.
  if (!exists_no_follow(wt / ".git")) return std::optional<PreservedWork>();
  // Read before staging and handed on as the expected parent, so a HEAD that moves in the meantime
  // makes the commit fail instead of being overwritten.
  const auto head = integration::rev_parse(wt, "HEAD");
  if (!head) return base::error(fmt::format("could not resolve HEAD in the {} worktree", issue_id));
  auto tree = stage_worktree_all(wt);
  if (!tree.ok()) return tree.error();
  auto files = staged_paths_against_head(wt);
  if (!files.ok()) return files.error();
  // An index equal to HEAD after staging everything means the checkout was already fully
  // committed.
  if (files->empty()) return std::optional<PreservedWork>();
  const std::string message = fmt::format(
      "wip({0}): preserve uncommitted work at stop\n\nOlvet committed {1} uncommitted file(s) from the {0} execution "
      "worktree before tearing it down, so stopping could not destroy work (SAFE-10, DEC-114). Resume with `olvet "
      "start {0}`.\n",
      issue_id, files->size());
  auto committed = commit_worktree_staged(wt, message, *tree, *head);
  if (!committed.ok()) return committed.error();
  if (!*committed) return std::optional<PreservedWork>();
  const auto commit = integration::rev_parse(wt, "HEAD");
  if (!commit) return base::error(fmt::format("could not resolve the preserving commit for {}", issue_id));

  PreservedWork work{branch_of(issue_id), *commit, std::move(*files), fmt::format("olvet start {}", issue_id)};
  // With the issue's branch checked out, the commit has already moved that branch. A detached HEAD
  // or another branch would leave the commit off the issue's branch, so a ref has to be set below.
  if (current_branch_name(wt) == work.branch) return std::optional<PreservedWork>(std::move(work));

  const std::string ref = "refs/heads/" + work.branch;
  const auto old = integration::rev_parse(wt, ref);
  base::Status moved;
  if (!old) {
    moved = runtime::run_git(wt, {"update-ref", ref, *commit, ""});
  } else {
    auto ancestry =
        runtime::output_bounded(bounded_git(wt, {"merge-base", "--is-ancestor", *old, *commit}), "merge-base --is-ancestor");
    // The branch is moved only forward. Passing the old id makes git refuse if the branch changed
    // after it was read.
    if (ancestry.ok() && ancestry->success()) {
      moved = runtime::run_git(wt, {"update-ref", ref, *commit, *old});
    } else {
      // The branch has commits this one lacks, so moving it would drop them. The new commit gets a
      // ref of its own, which keeps it reachable, and the recovery advice changes because starting
      // the issue would check out the branch without it.
      const std::string preserved = fmt::format("refs/olvet/preserved/{}", issue_id);
      moved = runtime::run_git(wt, {"update-ref", preserved, *commit});
      work.branch = preserved;
      work.recover_with = fmt::format("git -C {} switch -c recover-{} {}", root.string(), issue_id, *commit);
    }
  }
  if (!moved) return moved.error();
  return std::optional<PreservedWork>(std::move(work));
}

}  // namespace

base::Result<std::optional<PreservedWork>> preserve_uncommitted_worktree_state(const fs::path& root,
                                                                              std::string_view issue_id) {
  if (auto s = check_worktree_issue_id(issue_id); !s) return s.error();
  const fs::path wt = worktree_path(absolute_root(root), issue_id);
  std::error_code ec;
  // A link is not followed, just as in remove_worktree, so no commit is made in whatever checkout
  // it leads to.
  if (fs::is_symlink(fs::symlink_status(wt, ec))) return std::optional<PreservedWork>();
  std::optional<PreservedWork> record;
  // Repeated because a program may still write files while a round is committing. It ends at the
  // first round that finds nothing, or after three.
  for (int round = 0; round < 3; ++round) {
    auto found = preserve_round(root, wt, issue_id);
    if (!found.ok()) {
      if (!record) return found.error();
      // The earlier rounds' commits and refs exist: say where, so the stop gate can
      // still tell how to recover them.
      return base::reworded(found.error(), fmt::format(
          "{} (work preserved by an earlier round is on {} at {}; recover with `{}`)", found.message(),
          record->branch, record->commit, record->recover_with));
    }
    if (!*found) break;
    if (!record) {
      record = std::move(**found);
      continue;
    }
    // Joins the lists sorted and without duplicates: a, b and then b, c give a, b, c. Branch,
    // commit and advice come from the newest round.
    std::set<std::string> merged(record->files.begin(), record->files.end());
    merged.insert((*found)->files.begin(), (*found)->files.end());
    record->files.assign(merged.begin(), merged.end());
    record->branch = std::move((*found)->branch);
    record->commit = std::move((*found)->commit);
    record->recover_with = std::move((*found)->recover_with);
  }
  return record;
}

// ----- index snapshots and staged commits ---------------------------------------------

std::vector<std::string> parse_z_path_list(std::string_view output) {
  std::vector<std::string> paths;
  // Meant for listings of bare paths, such as diff --name-only -z. The result is sorted and free
  // of duplicates whatever order git used.
  for (const std::string_view piece : nul_pieces(output)) {
    std::string path = base::unicode::to_valid_utf8(piece);
    std::replace(path.begin(), path.end(), '\\', '/');
    paths.push_back(std::move(path));
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

std::vector<std::string> parse_porcelain_z_paths(std::string_view output) {
  const std::vector<std::string_view> pieces = nul_pieces(output);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    if (piece.size() < 3) continue;
    // A record is two status characters, a blank and the path, and a rename is followed by a piece
    // with the old path. "R  new\0old\0" therefore gives only "new"; without the skip, "old" would
    // be read as a record of its own.
    if (piece[0] == 'R' || piece[1] == 'R') ++i;  // the rename's source follows
    if (piece.size() > 3) paths.push_back(base::unicode::to_valid_utf8(piece.substr(3)));
  }
  return paths;
}

// Stores the current index as a tree object and returns its id, which restore_index_tree can later
// read back. Neither call changes files in the checkout.
base::Result<std::string> index_tree(const fs::path& dir) {
  auto out = bounded_compacted(dir, {"write-tree"}, "snapshot index tree",
                               "git write-tree failed while snapshotting the index: {}");
  if (!out.ok()) return out.error();
  return text_of(out->out);
}

// Replaces the whole index with the given tree, so anything staged since the snapshot is unstaged
// again.
base::Status restore_index_tree(const fs::path& dir, std::string_view tree) {
  auto out = bounded_compacted(dir, {"read-tree", std::string(tree)}, "restore index tree",
                               "git read-tree failed while restoring the index: {}");
  if (!out.ok()) return out.error();
  return base::ok();
}

base::Result<std::string> stage_worktree_all(const fs::path& dir) {
  // Only the top of a checkout: below one, git would stage the enclosing checkout instead.
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(dir, ec)) || !exists_no_follow(dir / ".git")) return not_a_worktree(dir);
  // Takes in modified, deleted and untracked files; ignored ones stay out and are not preserved.
  if (auto s = runtime::run_git(dir, {"add", "-A"}); !s) return s.error();
  auto out = runtime::output_bounded(bounded_git(dir, {"write-tree"}), "write-tree");
  if (!out.ok()) return out.error();
  if (!out->success()) return base::error(fmt::format("git write-tree failed: {}", text_of(out->err)));
  return text_of(out->out);
}

std::optional<std::string> current_branch_name(const fs::path& dir) {
  // A detached HEAD makes git exit non-zero, so it gives nullopt just like a failed command;
  // callers cannot tell the two apart.
  auto out = runtime::output_bounded(bounded_git(dir, {"symbolic-ref", "--quiet", "--short", "HEAD"}),
                                     "symbolic-ref HEAD");
  if (!out.ok() || !out->success()) return std::nullopt;
  std::string name = text_of(out->out);
  if (name.empty()) return std::nullopt;
  return name;
}

base::Result<std::vector<std::string>> dirty_tracked_paths(const fs::path& dir) {
  // Compares the checkout with HEAD, so staged and unstaged changes are both listed, while
  // untracked files are not.
  auto out = bounded_compacted(dir, {"diff", "--name-only", "-z", "HEAD", "--"}, "diff --name-only HEAD",
                               "git diff failed while enumerating tracked hotfix files: {}");
  if (!out.ok()) return out.error();
  return parse_z_path_list(out->out);
}

base::Result<std::vector<std::string>> staged_paths_against_head(const fs::path& dir) {
  // Compares the index with HEAD, so it sees only what was staged before; preserve_round stages
  // everything first, which brings in new files as well.
  auto out = bounded_compacted(dir, {"diff", "--cached", "--name-only", "-z", "HEAD", "--"},
                               "diff --cached --name-only HEAD",
                               "git diff failed while enumerating preserved worktree files: {}");
  if (!out.ok()) return out.error();
  return parse_z_path_list(out->out);
}

base::Result<std::string> stage_exact_tracked_paths(const fs::path& dir, const std::vector<std::string>& paths) {
  // Needed as more than a courtesy: git add -A with no path would stage the whole checkout.
  if (paths.empty()) return base::error("hotfix requires at least one dirty tracked file");
  // Literal: a listed "[ab].rs" must not also stage an untracked "a.rs" it matches as a pattern.
  std::vector<std::string> args = {"--literal-pathspecs", "add", "-A", "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  auto added = bounded_compacted(dir, std::move(args), "add exact hotfix paths",
                                 "git add failed for the exact hotfix file set: {}");
  if (!added.ok()) return added.error();
  // The tree describes the entire index, so paths staged before this call are part of it too.
  auto tree = bounded_compacted(dir, {"write-tree"}, "write-tree for hotfix", "git write-tree failed for hotfix: {}");
  if (!tree.ok()) return tree.error();
  return text_of(tree->out);
}

// Commits the index only if it still is the tree the caller validated and HEAD still is the parent
// it was validated on. True means HEAD now names a new commit; false means the tree equals the
// parent's and nothing was made.
base::Result<bool> commit_worktree_staged(const fs::path& dir, std::string_view message,
                                          std::string_view expected_tree, std::string_view expected_parent) {
  // Read in process; an index the library cannot read is written by git itself.
  auto tree = git_library::index_tree_id(dir);
  if (!tree.ok()) {
    auto written = runtime::output_bounded(bounded_git(dir, {"write-tree"}), "write-tree before commit");
    if (!written.ok()) return written.error();
    if (!written->success()) {
      return base::error(fmt::format("git write-tree failed before commit: {}", text_of(written->err)));
    }
    tree = text_of(written->out);
  }
  // Catches anything staged between validation and this call, which would otherwise enter the
  // commit unseen.
  if (*tree != expected_tree) {
    return base::error(fmt::format("staged tree changed after validation (expected {}, found {})", expected_tree, *tree));
  }
  // The parent's tree, not its commit, is what can be compared with the index.
  const auto parent_tree = integration::rev_parse(dir, fmt::format("{}^{{tree}}", expected_parent));
  if (!parent_tree) return base::error(fmt::format("could not resolve expected parent {}", expected_parent));
  const std::string parent(expected_parent);
  if (*parent_tree == *tree) {
    // Nothing to commit: HEAD only has to be where the tree was validated, read in process.
    if (const auto head = integration::rev_parse(dir, "HEAD"); head != std::optional<std::string>(parent)) {
      return base::error(fmt::format("the worktree's HEAD moved from {} to {} after validation; run the landing again",
                                     parent, head.value_or("nothing")));
    }
    return false;
  }
  // Builds the commit object straight from the tree id, so later changes to the index or the files
  // cannot get into it. No ref points at it until the update below.
  auto made = runtime::output_bounded(
      bounded_git(dir, {"commit-tree", *tree, "-p", parent, "-m", std::string(message)}, /*allow_hooks=*/true),
      "commit-tree");
  if (!made.ok()) return made.error();
  if (!made->success()) return base::error(fmt::format("git commit-tree failed: {}", text_of(made->err)));
  const std::string commit = text_of(made->out);
  if (commit.empty()) return base::error("git commit-tree produced no commit id");
  // The parent is given as the expected old value, so git moves HEAD only if nobody else did. On a
  // checked-out branch this moves the branch. A refusal leaves the commit object without a ref.
  if (auto s = runtime::run_git(dir, {"update-ref", "HEAD", commit, parent}); !s) return s.error();
  return true;
}

// ----- build-output redirect and sibling links ----------------------------------------

std::string cargo_path_string(const fs::path& path) {
  std::string text = base::unicode::to_valid_utf8(path.string());
  std::replace(text.begin(), text.end(), '\\', '/');
  // Removes the Windows long-path prefix after the slashes are turned: "//?/UNC/srv/share" becomes
  // "//srv/share" and "//?/C:/r" becomes "C:/r". The longer prefix is tested first because the
  // shorter one matches it as well.
  if (text.starts_with("//?/UNC/")) {
    text = "//" + text.substr(8);
  } else if (text.starts_with("//?/")) {
    text = text.substr(4);
  }
  return text;
}

base::Status write_if_changed(const fs::path& path, std::string_view content) {
  // A file that cannot be read counts as changed and goes on to the write, which then reports the
  // cause.
  if (auto text = base::atomic_file::read_file(path); text.ok() && *text == content) return base::ok();
  // In place: the build tool reads these, and an unchanged file keeps its time.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return base::error(fmt::format("Failed to write {}: {}", path.string(), std::strerror(errno)));
  const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  // Saved at once, because fclose may overwrite errno before the message is made.
  const int err = errno;
  // fclose comes first in the test so that the file is closed even after a short write. Its own
  // result matters too, since buffered data may reach the disk only here.
  if (std::fclose(f) != 0 || !written) {
    return base::error(fmt::format("Failed to write {}: {}", path.string(), std::strerror(written ? errno : err)));
  }
  return base::ok();
}

base::Status write_shared_build_redirect(const fs::path& root) {
  // The "_" is just a filler for the id; only the parent folder shared by all worktrees is used.
  const fs::path dir = worktree_path(root, "_").parent_path() / ".cargo";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::error(fmt::format("Failed to create worktree cargo config dir: {}", ec.message()));
  if (auto s = write_if_changed(dir / "config.toml", shared_redirect_content(root)); !s) {
    return base::reworded(s.error(), fmt::format("Failed to write worktree cargo config: {}", s.message()));
  }
  return base::ok();
}

void warn_on_issue_build_redirect(const fs::path& worktree, const fs::path& root, std::string_view issue_id) {
  const fs::path cargo = worktree / ".cargo";
  // Collects all failures in one status, which is turned into a warning at the end: builds still
  // work through the shared redirect.
  const auto attempt = [&]() -> base::Status {
    std::error_code ec;
    // Cargo still reads this older name and prefers it to config.toml, so a project's file here
    // would override the one written below.
    const fs::path legacy = cargo / "config";
    std::optional<fs::path> project_file;
    if (fs::is_regular_file(fs::status(legacy, ec))) {
      project_file = legacy;
    } else if (belongs_to_project(cargo / "config.toml")) {
      project_file = cargo / "config.toml";
    } else if (belongs_to_project(cargo / ".gitignore")) {
      project_file = cargo / ".gitignore";
    }
    if (project_file) {
      return base::error(fmt::format(
          "{} belongs to the project, and overwriting it would destroy content the checkout restored and commit that "
          "loss on land",
          project_file->string()));
    }
    fs::create_directories(cargo, ec);
    if (ec) return base::error(fmt::format("Failed to create the issue cargo config dir: {}", ec.message()));
    // Written before config.toml, so the configuration never lies there without being ignored,
    // even if the second write fails.
    if (auto s = write_if_changed(cargo / ".gitignore", issue_gitignore_content); !s) return s;
    return write_if_changed(cargo / "config.toml", issue_redirect_content(root, issue_id));
  };
  if (auto s = attempt(); !s) {
    warn(fmt::format(
        "olvet: could not give {} its own build directory (builds fall back to the shared target dir and may collide "
        "with a running binary): {}",
        issue_id, s.message()));
  }
}

base::Result<std::vector<SiblingLink>> sibling_path_deps_of_manifest(const fs::path& manifest_dir,
                                                                     const fs::path& links_dir,
                                                                     std::string_view manifest_text) {
  // Works on the text alone and reads no files. Repeated dependencies stay in the result.
  auto parsed = parse_manifest(manifest_text);
  if (!parsed.ok()) return parsed.error();
  std::vector<SiblingLink> out;
  collect_sibling_path_deps(manifest_dir, links_dir, *parsed, out);
  return out;
}

// Collects the sibling directories the root manifest refers to, then those their manifests refer
// to, and so on. Errors in the root manifest are returned, while a sibling without a readable
// manifest still gets its link but is not searched further. It also creates the worktrees folder.
base::Result<std::vector<SiblingLink>> cargo_sibling_path_dep_links(const fs::path& root) {
  const fs::path manifest = root / "Cargo.toml";
  std::error_code ec;
  // A repository without a Cargo manifest needs no links, so this is an empty list and not an
  // error.
  if (!fs::exists(fs::status(manifest, ec))) return std::vector<SiblingLink>();
  auto text = base::atomic_file::read_regular_file(manifest);
  if (!text.ok()) {
    // read_regular_file names the path itself; keep only the cause.
    std::string why = text.message();
    if (const std::size_t colon = why.rfind(": "); colon != std::string::npos) why = why.substr(colon + 2);
    return base::error(fmt::format("Failed to read {}: {}", manifest.string(), why));
  }
  auto parsed = parse_manifest(*text);
  if (!parsed.ok()) return base::reworded(parsed.error(), fmt::format("Failed to parse {}: {}", manifest.string(), parsed.message()));
  const fs::path links_dir = worktree_path(root, "_").parent_path();
  fs::create_directories(links_dir, ec);
  if (ec) return base::error(fmt::format("Failed to create worktree parent dir: {}", ec.message()));

  std::vector<SiblingLink> found;
  collect_sibling_path_deps(root, links_dir, *parsed, found);
  std::vector<SiblingLink> list;
  std::set<fs::path> seen;
  for (auto& pair : found) {
    // The first mention of a link path wins; the same set later stops siblings that refer to each
    // other from being visited forever.
    if (seen.insert(pair.link).second) list.push_back(std::move(pair));
  }
  std::vector<fs::path> stack;
  for (const auto& pair : list) stack.push_back(pair.target);
  while (!stack.empty()) {
    const fs::path dir = stack.back();
    stack.pop_back();
    auto sibling_text = base::atomic_file::read_regular_file(dir / "Cargo.toml");
    if (!sibling_text.ok()) continue;
    auto sibling = parse_manifest(*sibling_text);
    if (!sibling.ok()) continue;
    std::vector<SiblingLink> more;
    // Passing root instead of dir gives the same targets, because each sibling lies beside root
    // and so has the same parent folder.
    collect_sibling_path_deps(root, links_dir, *sibling, more);
    for (auto& pair : more) {
      if (!seen.insert(pair.link).second) continue;
      // Pushed before the move below, which may leave pair.target empty.
      stack.push_back(pair.target);
      list.push_back(std::move(pair));
    }
  }
  return list;
}

// From a worktree, "../core" points to .olvet/worktrees/core, where nothing lies by itself. A link
// there to the real core beside the repository lets the manifest's relative path work unchanged.
// Existing entries are never replaced, and the first failure ends the loop with the earlier links
// left in place.
base::Status ensure_sibling_path_dep_links(const fs::path& root) {
  auto links = cargo_sibling_path_dep_links(root);
  if (!links.ok()) return links.error();
  for (const auto& [link, target] : *links) {
    std::error_code ec;
    // status follows links, so a dangling one counts as missing; creating the link then fails on
    // the occupied name and returns an error.
    if (!fs::exists(fs::status(link, ec))) {
      fs::create_directory_symlink(target, link, ec);
      if (ec) {
        return base::error(
            fmt::format("Failed to create symlink {} -> {}: {}", link.string(), target.string(), ec.message()));
      }
      continue;
    }
    std::error_code e1, e2;
    const fs::path resolved_link = fs::canonical(link, e1);
    const fs::path resolved_target = fs::canonical(target, e2);
    // Compared only when both sides resolve. An entry leading to the same directory is accepted
    // whatever its form, and a different one is an error, since builds would use the wrong
    // sources.
    if (!e1 && !e2 && resolved_link != resolved_target) {
      return base::error(fmt::format("Cannot create sibling path-dep link {} -> {}: path already points to {}",
                                     link.string(), target.string(), resolved_link.string()));
    }
  }
  return base::ok();
}

// ----- remote queries and git error text ----------------------------------------------

std::string compact_git_error(std::string_view stderr_bytes) {
  const std::string text = base::unicode::to_valid_utf8(stderr_bytes);
  std::string joined;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    // Turns several lines into one: "a\n\n  b\n" becomes "a; b".
    const std::string_view line = base::unicode::trim_view(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.empty()) continue;
    if (!joined.empty()) joined += "; ";
    joined += line;
  }
  // Gives a fixed phrase when git printed nothing, so the messages built around it do not end
  // blank.
  return joined.empty() ? std::string("push failed") : joined;
}

bool has_coordination_remote(const fs::path& repo) {
  const auto found = git_library::has_remote(repo, "origin");
  // A repository that cannot be read gives the same answer as one without an origin remote.
  return found.ok() && *found;
}

bool has_coordination_remote(git_repository& repo) {
  const auto found = git_library::has_remote(repo, "origin");
  return found.ok() && *found;
}

namespace {

std::optional<std::string> url_or_none(const base::Result<std::optional<std::string>>& url) {
  // A failed lookup, a missing remote and an empty address all become nullopt, so callers have one
  // case to handle.
  if (!url.ok() || !url->has_value() || (*url)->empty()) return std::nullopt;
  return *url;
}

}  // namespace

std::optional<std::string> remote_get_url(const fs::path& repo, bool push) {
  return url_or_none(git_library::remote_url(repo, "origin",
                                             push ? git_library::UrlDirection::Push : git_library::UrlDirection::Fetch));
}

// Gives the same answer as the path overload for a repository the caller already holds open.
std::optional<std::string> remote_get_url(git_repository& repo, bool push) {
  return url_or_none(git_library::remote_url(repo, "origin",
                                             push ? git_library::UrlDirection::Push : git_library::UrlDirection::Fetch));
}

}  // namespace olvet::model::git_remote::claims_worktree
