/*
 * Builds git command lines, runs them and turns their exit status and output into results or
 * yes-or-no answers. A bounded command goes from a builder such as store_git through
 * output_bounded to output_with_timeout, which picks its mutex from the command's own "-C"
 * argument, so the directory must be in the command before it is run. update_store_ref and the two
 * status queries start git directly, without that mutex or the limit. Two registries live as long
 * as the process, the mutexes by repository and the list of open roots, each behind a mutex of its
 * own. canonical_workspace_root looks in the second before it asks git_library.
 */
#include "src/model/git_remote/runtime.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "base/src/env_setting.hpp"
#include "base/src/repo_paths.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/git_library.hpp"

namespace olvet::model::git_remote::runtime {

namespace fs = std::filesystem;
using base::process::Command;
using base::process::Finished;
using base::process::Outcome;

namespace {

constexpr auto default_local_timeout = std::chrono::milliseconds(90'000);

// The path's components as a path again: empty components and "." dropped (a
// leading "." of a relative path kept), so "/r/" and "/r" are one key.
fs::path components_of(const fs::path& p) {
  fs::path out;
  bool first = true;
  for (const auto& part : p) {
    // Iterating a path yields an empty last component for a trailing slash. "./a/./b/" comes as
    // ".", "a", ".", "b", "" and is rebuilt as "./a/b"; ".." passes through, since dropping it
    // could change the directory meant when a link is involved.
    if (part.empty() || (part == "." && !first)) continue;
    out /= part;
    first = false;
  }
  return out;
}

bool has_pair(const fs::path& p, std::string_view a, std::string_view b) {
  // Remembers only whether the component just before was `a`, so "/r/.olvet/cache/x" matches and
  // "/r/.olvet/x/cache" does not: the flag is reset at "x".
  bool after_a = false;
  for (const auto& part : p) {
    if (after_a && part == b) return true;
    after_a = part == a;
  }
  return false;
}

std::string text_of(const std::string& bytes) { return base::unicode::trim(base::unicode::to_valid_utf8(bytes)); }

std::mutex& lock_for_key(const fs::path& key) {
  // Leaked on purpose: detached work may still run git while statics are destroyed.
  static auto* registry_mutex = new std::mutex;
  static auto* registry = new std::map<fs::path, std::unique_ptr<std::mutex>>;
  // This mutex covers only the lookup. The reference handed out stays good after it is released
  // because the map owns each mutex through a pointer and keeps its entries.
  std::lock_guard<std::mutex> lock(*registry_mutex);
  // A new key gets a null pointer here and its mutex on the next line, both under the registry
  // mutex, so two threads that ask for a new key at once receive the same one.
  auto& slot = (*registry)[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;  // entries are never removed
}

// Whatever the runner starts gets the git environment, even a command built elsewhere.
void prepare_git_command(Command& command) { base::process::use_git_environment(command); }

// Every git child of ours, read-only or not, runs with the one git environment.
Command git_with(std::vector<std::string> args) { return base::process::git_command(std::move(args)); }

// The directory goes in ahead of the arguments because lock_key reads the first "-C"; an argument
// that happens to be "-C" is then not taken for the directory.
Command git_at(const fs::path& dir, std::initializer_list<std::string_view> args) {
  Command c = git_with({"-C", dir.string()});
  for (auto a : args) c.arg(std::string(a));
  return c;
}

// Runs a command directly: no lock, no limit.
const Finished* finished(const Outcome& outcome) { return std::get_if<Finished>(&outcome); }

// Takes off every quote at either end, paired or not, and leaves escapes inside the name as they
// are, so the result is fit for a prefix test and not for opening the file.
std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

bool is_code_map_path(std::string_view path) {
  // The slash belongs to the prefix: ".morvex/map" matches, ".morvexrc" does not. MORVEX.md counts
  // only at the top of the repository, not as "docs/MORVEX.md".
  return path == "MORVEX.md" || path.starts_with(".morvex/");
}

// Two kinds of failure give two messages: a git that could not start or ran too long keeps the
// text output_bounded made from `label`, while one that exited with a failure gets `what` and its
// standard error.
base::Result<Finished> bounded_ok(Command command, std::string_view label, std::string_view what) {
  auto out = output_bounded(std::move(command), label);
  if (!out.ok()) return out.error();
  if (!out->success()) return base::error(fmt::format("{}: {}", what, text_of(out->err)));
  return out;
}

}  // namespace

// ----- the runner -------------------------------------------------------------------

fs::path lock_key(const std::vector<std::string>& args) {
  const auto it = std::find(args.begin(), args.end(), "-C");
  // A last "-C" with nothing after it counts as none. All commands that end up here share one key
  // and therefore wait for one another.
  if (it == args.end() || it + 1 == args.end()) return fs::path(no_cwd_lock_key);
  const fs::path dir = components_of(fs::path(*(it + 1)));
  fs::path before;
  fs::path previous;
  bool have_previous = false;
  // `before` trails one component behind `previous`, so the pair itself is left out of the answer.
  // For "/r/.olvet/worktrees/w1", `before` is "/r" when "worktrees" is met after ".olvet"; a
  // command in that worktree thus takes the same mutex as one in "/r".
  for (const auto& part : dir) {
    if (have_previous && previous == ".olvet" && part == "worktrees") return before;
    if (have_previous) before /= previous;
    previous = part;
    have_previous = true;
  }
  return dir;
}

std::chrono::milliseconds local_git_timeout() {
  return base::env_setting::milliseconds_setting(local_git_timeout_variable, default_local_timeout);
}

Command plain_git(const fs::path& dir, std::vector<std::string> args) {
  Command c = git_with({"-C", dir.string()});
  for (auto& a : args) c.arg(std::move(a));
  return c;
}

std::optional<base::process::Finished> bounded_probe(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> full = {"-c", "core.fsmonitor=false"};
  full.insert(full.end(), args.begin(), args.end());
  Command command = plain_git(dir, std::move(full));
  auto outcome = base::process::run_with_timeout(command, local_git_timeout());
  auto* finished = std::get_if<base::process::Finished>(&outcome);
  // A git that could not start and one that ran past the limit both end here. A git that exited
  // with a failure is still returned, so the caller has to look at the exit status itself.
  if (finished == nullptr) return std::nullopt;
  return std::move(*finished);
}

Command store_git(const fs::path& dir, std::vector<std::string> args) {
  // The finished line reads `git -c core.autocrlf=false -c core.hooksPath= -C dir args...`. Git
  // accepts these options only ahead of the sub-command, so they must be in place before `args` is
  // added.
  Command c = git_mut(false);
  c.arg("-C").arg(dir.string());
  for (auto& a : args) c.arg(std::move(a));
  return c;
}

Command git_mut(bool allow_hooks) {
  Command c = git_source_mut(allow_hooks);
  c.args.insert(c.args.begin(), {"-c", "core.autocrlf=false"});
  return c;
}

Command git_source_mut(bool allow_hooks) {
  Command c = git_with({});
  // An option given with "-c" outranks the configuration files for this one child and leaves the
  // files themselves unchanged.
  if (!allow_hooks) c.arg("-c").arg("core.hooksPath=");
  return c;
}

Outcome output_with_timeout(Command command, std::chrono::milliseconds limit, base::process::LimitFrom from) {
  prepare_git_command(command);
  // The key is computed from the arguments as they stand now, and the guard is held until
  // run_with_timeout returns. A second command with the same key therefore does not start its
  // child before this one is over.
  std::lock_guard<std::mutex> serialised(lock_for_key(lock_key(command.args)));
  return base::process::run_with_timeout(command, limit, from);
}

base::Result<Finished> output_bounded(Command command, std::string_view label) {
  Outcome outcome = output_with_timeout(std::move(command), local_git_timeout());
  // A non-zero exit is no error at this level: path_is_ignored reads it as an answer, and
  // commit_all_as_initial needs the output that came with it.
  if (auto* f = std::get_if<Finished>(&outcome)) return std::move(*f);
  if (auto* e = std::get_if<base::process::Failed>(&outcome)) {
    return base::error(fmt::format("Failed to run git {}: {}", label, e->message));
  }
  return base::error(fmt::format(
      "git {} did not complete within {}ms (likely git lock contention — a concurrent git op in this repo); "
      "aborted safely, the tree is intact, retry the operation (FIX-90)",
      label, local_git_timeout().count()));
}

base::Result<std::string> git_capture(const fs::path& dir, const std::vector<std::string>& args) {
  Command c = store_git(dir, args);
  // The first argument only names the command in messages, so `args` should begin with the
  // sub-command; with a leading option the error would name that option instead.
  const std::string label = args.empty() ? std::string() : args.front();
  auto out = bounded_ok(std::move(c), label, fmt::format("git {} failed", label));
  if (!out.ok()) return out.error();
  return text_of(out->out);
}

base::Status run_git(const fs::path& dir, const std::vector<std::string>& args) {
  auto out = git_capture(dir, args);
  if (!out.ok()) return out.error();
  return base::ok();
}

// ----- repository roots and working-tree queries ----------------------------------

base::Result<fs::path> absolute_path(const fs::path& path) {
  // An absolute path is settled without asking for the current directory, so a working directory
  // that has been deleted fails relative paths only.
  if (path.is_absolute()) return components_of(path);
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return base::error(fmt::format("Failed to read current directory: {}", ec.message()));
  return components_of(cwd / path);
}

std::optional<fs::path> find_git_root(const fs::path& start) { return base::repo_paths::find_git_root(start); }

base::Result<fs::path> find_repo_root(const fs::path& path) {
  auto abs = absolute_path(path);
  if (!abs.ok()) return abs.error();
  auto root = find_git_root(*abs);
  if (!root) return base::error("Not inside a git repository");
  return *root;
}

namespace {

// The roots of the stores open now, each as often as it is open.
struct OpenRoots {
  std::mutex lock;
  std::vector<fs::path> roots;
};

OpenRoots& open_roots() {
  static auto* roots = new OpenRoots;  // never destroyed: stores may close during exit
  return *roots;
}

// The root open at `path` (as `canonical_workspace_root` would name it), if any.
std::optional<fs::path> open_root_at(const fs::path& path) {
  OpenRoots& r = open_roots();
  {
    // The mutex is let go before the path is worked out, which may read the current directory. The
    // list can change meanwhile, so the search below takes the mutex again and looks afresh. With
    // no store open the call ends here and costs no path work.
    std::lock_guard guard(r.lock);
    if (r.roots.empty()) return std::nullopt;
  }
  auto wanted = path.is_absolute() ? base::Result<fs::path>(components_of(path)) : absolute_path(path);
  if (!wanted.ok()) return std::nullopt;
  std::lock_guard guard(r.lock);
  if (std::find(r.roots.begin(), r.roots.end(), *wanted) == r.roots.end()) return std::nullopt;
  return std::move(wanted).value();
}

}  // namespace

// Stored in the same component form that open_root_at builds for its query; the search compares
// paths for equality, so "/r/" kept as given would not be found under "/r".
OpenRoot::OpenRoot(fs::path root) : root_(components_of(root)) {
  if (root_.empty()) return;
  OpenRoots& r = open_roots();
  std::lock_guard guard(r.lock);
  r.roots.push_back(root_);
}

OpenRoot::~OpenRoot() {
  // An empty root is one that was never registered or was moved away, and has no entry to take
  // back.
  if (root_.empty()) return;
  OpenRoots& r = open_roots();
  std::lock_guard guard(r.lock);
  const auto found = std::find(r.roots.begin(), r.roots.end(), root_);
  // Removes one entry, not every equal one. With two stores open at "/r" the list holds "/r"
  // twice, and closing the first leaves the root known for the second.
  if (found != r.roots.end()) r.roots.erase(found);
}

// The list entry stays where it is and only the duty to remove it changes hands. The source is
// cleared explicitly because a moved-from path has no guaranteed value, and its destructor would
// otherwise remove the entry now held here.
OpenRoot::OpenRoot(OpenRoot&& other) noexcept : root_(std::move(other.root_)) { other.root_.clear(); }

OpenRoot& OpenRoot::operator=(OpenRoot&& other) noexcept {
  if (this != &other) {
    // `gone` takes over the root held so far and unregisters it at the end of this block. Without
    // it the old entry would stay in the list after `root_` is overwritten.
    OpenRoot gone(std::move(*this));
    root_ = std::move(other.root_);
    other.root_.clear();
  }
  return *this;
}

fs::path canonical_workspace_root(const fs::path& path) {
  if (auto open = open_root_at(path)) return std::move(*open);
  auto main = git_library::main_worktree_dir(path);
  // An error and an absent main worktree give back the path exactly as passed, not rebuilt from
  // its components, so "/r/" stays "/r/" here.
  if (!main.ok() || !main->has_value()) return path;
  return components_of(**main);
}

fs::path canonical_root_of(const fs::path& path, const base::Result<git_library::MainRepository>& main) {
  if (!main.ok() || !main->workdir) return path;
  return components_of(*main->workdir);
}

bool is_cache_clone(const fs::path& path) { return has_pair(path, ".olvet", "cache"); }

bool is_ancestor(const fs::path& repo, std::string_view a, std::string_view b) {
  const auto answer = git_library::is_ancestor(repo, a, b);
  // A failed lookup reads as false, so false does not tell "not an ancestor" from "could not be
  // determined".
  return answer.ok() && *answer;
}

bool is_ancestor(git_repository& repo, std::string_view a, std::string_view b) {
  const auto answer = git_library::is_ancestor(repo, a, b);
  return answer.ok() && *answer;
}

base::Status update_store_ref(const fs::path& repo, std::string_view new_id, std::string_view expected_old) {
  // `expected_old` is passed even when it is empty. Leaving the argument out would make `git
  // update-ref` write the ref without comparing, and a concurrent update could be overwritten.
  const Command c =
      store_git(repo, {"update-ref", "refs/olvet/store", std::string(new_id), std::string(expected_old)});
  const Outcome o = base::process::run(c);
  if (auto* e = std::get_if<base::process::Failed>(&o)) {
    return base::error(fmt::format("Failed to update {}: {}", "refs/olvet/store", e->message));
  }
  const Finished& f = std::get<Finished>(o);
  if (!f.success()) return base::error(fmt::format("git update-ref for store sync failed: {}", text_of(f.err)));
  return base::ok();
}

base::Status init_repository(const fs::path& path) {
  auto abs = absolute_path(path);
  if (!abs.ok()) return abs.error();
  // The search goes upward, so a subfolder of a repository is refused as well and no nested
  // repository comes about.
  if (auto root = find_git_root(*abs)) {
    return base::error(fmt::format("{} is already inside the git repository at {}", abs->string(), root->string()));
  }
  Command c = git_mut(false);
  c.arg("-C").arg(abs->string()).arg("init");
  auto out = bounded_ok(std::move(c), "init", "git init failed");
  if (!out.ok()) return out.error();
  return base::ok();
}

bool path_is_ignored(const fs::path& repo, std::string_view path) {
  auto out = output_bounded(git_at(repo, {"check-ignore", "-q", path}), "check-ignore");
  // `git check-ignore` exits with 1 for a path that is not ignored and with a higher status on an
  // error; both read as not ignored, and so does running past the limit.
  return out.ok() && out->success();
}

base::Result<std::string> commit_all_as_initial(const fs::path& dir, std::string_view message) {
  auto abs = absolute_path(dir);
  if (!abs.ok()) return abs.error();
  // Built with git_source_mut, so the user's own line-ending setting applies to these files. The
  // three git runs are separate: when the commit fails, what `add` staged remains staged.
  Command add = git_source_mut(false);
  add.arg("-C").arg(abs->string()).arg("add").arg("-A");
  if (auto out = bounded_ok(std::move(add), "add", "git add failed"); !out.ok()) return out.error();

  Command commit = git_source_mut(false);
  commit.arg("-C").arg(abs->string()).arg("commit").arg("-m").arg(std::string(message));
  auto committed = output_bounded(std::move(commit), "commit");
  if (!committed.ok()) return committed.error();
  if (!committed->success()) {
    // git reports "nothing to commit" on standard output.
    std::string why = text_of(committed->err);
    if (why.empty()) why = text_of(committed->out);
    return base::error(fmt::format("git commit failed: {}", why));
  }

  auto head = bounded_ok(git_at(*abs, {"rev-parse", "--short", "HEAD"}), "rev-parse",
                         "git rev-parse failed after the commit");
  // The commit already exists at this point, so an error from here does not mean that nothing was
  // committed.
  if (!head.ok()) return head.error();
  return text_of(head->out);
}

// Works in two passes: `git status` proposes candidates, and a diff against HEAD confirms each one
// that is not exempt. The refresh comes first so that a file whose time stamp alone changed is not
// taken for a modified one.
bool has_dirty_tracked_tree(const fs::path& repo) {
  (void)base::process::run(git_at(repo, {"update-index", "-q", "--refresh"}));
  // NUL-separated and unquoted: a name that git would quote (non-ASCII, by default)
  // is tested as the file it names.
  const Outcome o = base::process::run(git_at(repo, {"status", "--porcelain", "-z"}));
  const Finished* f = finished(o);
  // A status that cannot be had reads as a tree without changes, so false is no proof that git
  // looked.
  if (f == nullptr || !f->success()) return false;
  std::vector<std::string_view> entries;
  std::string_view rest(f->out);
  while (!rest.empty()) {
    const std::size_t nul = rest.find('\0');
    entries.push_back(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view entry = entries[i];
    if (entry.empty()) continue;
    if (entry.starts_with("??")) continue;
    // An entry is two status letters, a space and the path: " M src/a" gives "src/a".
    const std::string_view path = entry.size() > 3 ? entry.substr(3) : std::string_view();
    // With "-z" a rename takes two entries, "R  new" and then "old". Both are consumed in this
    // branch; left in the list, "old" would be read as an entry of its own and lose its first
    // three characters as status.
    const bool renamed = entry.size() >= 2 && (entry[0] == 'R' || entry[0] == 'C' || entry[1] == 'R' || entry[1] == 'C');
    if (renamed) {
      // The source path follows as its own entry; the pair reads "source -> path".
      const std::string_view source = i + 1 < entries.size() ? entries[++i] : std::string_view();
      if (source.starts_with(".olvet/")) continue;
      return true;
    }
    if (path.starts_with(".olvet/")) continue;
    if (is_code_map_path(path)) continue;
    // Literal pathspecs: a name such as ":x" or "a*" names only itself.
    const Outcome diff = base::process::run(git_at(repo, {"--literal-pathspecs", "diff", "--quiet", "HEAD", "--", path}));
    const Finished* d = finished(diff);
    // `diff --quiet` exits with 1 on a difference. A diff that fails or cannot start counts as
    // dirty too, the opposite of a failed status above.
    if (d == nullptr || !d->success()) return true;
  }
  return false;
}

std::vector<std::string> dirty_morvex_index_paths(const fs::path& repo) {
  const Outcome o = base::process::run(git_at(repo, {"status", "--porcelain"}));
  const Finished* f = finished(o);
  if (f == nullptr || !f->success()) return {};
  std::vector<std::string> kept;
  std::string_view rest(f->out);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() < 3) continue;
    const std::string_view entry = base::unicode::trim_view(line.substr(3));
    // Without "-z" a rename stands on one line as "old -> new", which is no single path to hand
    // back.
    if (entry.find(" -> ") != std::string_view::npos) continue;
    // Quotes come off for the test only; the list keeps the name as git printed it.
    if (is_code_map_path(strip_quotes(entry))) kept.emplace_back(entry);
  }
  // std::unique drops equal neighbours only, so the list has to be sorted first.
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

std::optional<std::string> head_sha(const fs::path& repo) {
  auto head = git_library::resolve_revision(repo, "HEAD");
  if (!head.ok()) return std::nullopt;
  return *head;
}

}  // namespace olvet::model::git_remote::runtime
