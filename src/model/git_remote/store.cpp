/*
 * Turns the `.olvet` folder into git trees, merges two store tips into one tree, and supplies the
 * settings, texts and ref helpers for that work. snapshot_store_tree either patches the records
 * tree of the store base with the noted changes or walks the whole folder, writing blobs and trees
 * in process through git_library. compute_store_tree_merge starts from `git merge-tree` and joins
 * files that both tips changed field by field; merge_store_tree_resolving and
 * join_started_apart_trees settle the rest in a temporary index. Snapshots and merges return tree
 * ids and leave refs alone. The base file that stamp_store_base writes is what a later snapshot
 * starts from.
 */
#include "src/model/git_remote/store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/env_setting.hpp"
#include "base/src/owned_fd.hpp"
#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_children.hpp"
#include "src/model/git_remote/store_stat_cache.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/project_store/record_join.hpp"
#include "src/model/project_store/store_changes.hpp"

namespace olvet::model::git_remote::store {

namespace fs = std::filesystem;
using base::process::Command;
using base::process::Finished;
using git_library::EntryMode;
using git_library::ObjectId;
using git_library::TreeEntry;
using runtime::plain_git;
using runtime::store_git;
using store_children::lines_of;
using store_children::run_direct;
using store_children::TemporaryIndex;
using store_children::text_of;

namespace {

constexpr auto default_push_timeout = std::chrono::milliseconds(2'000);
constexpr auto default_remote_timeout = std::chrono::milliseconds(30'000);
constexpr std::uint32_t default_retry_attempts = 3;
constexpr std::uint64_t default_backoff_ms = 200;
// Applied after the doubling in store_sync_retry_backoff, so it also cuts down a larger configured
// base.
constexpr std::uint64_t most_backoff_ms = 5'000;

std::string system_error(int err) { return std::strerror(err); }

// ----- snapshot ---------------------------------------------------------------------

std::size_t depth_below(const fs::path& dir, const fs::path& base) {
  // The base folder itself has depth 1, since its relative path is "."; `.olvet/records` has 2 and
  // `.olvet/records/issues` has 3. is_excluded_store_name and store_subtree rely on this count.
  std::size_t depth = 1;
  for (const auto& part : dir.lexically_relative(base)) {
    if (!part.empty() && part != ".") ++depth;
  }
  return depth;
}

// Reads an open descriptor to its end.
base::Result<std::string> read_to_end(int fd, std::size_t size_hint) {
  // One byte more than expected lets a file of the expected size reach its end without growing the
  // buffer: for 10 bytes the buffer has 11, the first read brings 10, and the second has room for
  // one byte and returns 0.
  std::string bytes(size_hint + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    // The hint may be too small when the file grew since its stat. A full buffer must be enlarged
    // before the next read, because a read with no room left returns 0 and would look like the end
    // of the file.
    if (used == bytes.size()) bytes.resize(bytes.size() * 2 + 4096);
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      // A signal interrupted the call before any byte arrived, so the read is simply repeated.
      if (errno == EINTR) continue;
      return base::error(system_error(errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

base::Result<std::string> read_link_target(int dir_fd, const char* name, std::size_t size_hint) {
  std::string target(size_hint + 1, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dir_fd, name, target.data(), target.size());
    if (n < 0) return base::error(system_error(errno));
    // readlinkat cuts a long target silently and adds no terminator, so only a result shorter than
    // the buffer is known to be whole. With a hint of 5 the buffer has 6 bytes: 5 returned is
    // complete, 6 may have been cut.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);  // the link grew since it was examined
  }
}

// One directory's entries, examined relative to its descriptor: every load and every
// commit snapshots the whole store, and a path walk per call of each file would cost
// more than reading it.
struct DirectoryReader {
  DIR* dir = nullptr;
  // fdopendir takes the descriptor over only when it succeeds. On failure `dir` is null and the
  // descriptor still belongs to the caller, so the caller may give up its own hold only after
  // checking `dir`.
  explicit DirectoryReader(int fd) : dir(::fdopendir(fd)) {}
  ~DirectoryReader() {
    if (dir != nullptr) ::closedir(dir);
  }
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;
};

// The refusal of a commit snapshot that meets a link, pipe or device where the store
// keeps its folders and files.
base::Error unsafe_store_entry(const fs::path& path, mode_t mode) {
  if (S_ISLNK(mode)) {
    return base::error(fmt::format(
        "Refusing to snapshot the store: {} is a symbolic link; the store keeps only real folders and files inside the "
        "repository. Replace the link with the folder or file it points to, then retry.",
        path.string()));
  }
  return base::error(fmt::format(
      "Refusing to snapshot the store: {} is not a regular file or folder (a pipe, socket or device); move it out of "
      ".olvet/, then retry.",
      path.string()));
}

// ----- merge ------------------------------------------------------------------------

// The paths of the index's unmerged entries ("mode id stage\tpath"), sorted, once each.
std::vector<std::string> unmerged_paths(std::string_view ls_files_output) {
  std::vector<std::string> paths;
  for (const std::string& line : lines_of(ls_files_output, false)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) paths.push_back(line.substr(tab + 1));
  }
  // A conflicting path has up to three lines, one for each stage (base, ours, theirs). Sorting
  // brings equal paths together, which std::unique needs to reduce them to one.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

// The words of one flavour of the temporary-index merge.
struct IndexMergeWords {
  // `index_prefix` and `no_ancestor` are used as they stand, while the other three are format
  // strings that get one argument. They pass through fmt::runtime, so the compiler does not check
  // them: a second placeholder would throw only when the error is being reported.
  std::string_view index_prefix;
  std::string_view no_ancestor;
  std::string_view read_tree_run;
  std::string_view read_tree_failed;
  std::string_view inspect_run;
};

constexpr IndexMergeWords fallback_words = {
    "olvet-store-merge",
    "store refs have no common ancestor; cannot 3-way merge",
    "Failed to read-tree for store merge: {}",
    "git read-tree for store merge failed: {}",
    "Failed to inspect store merge index: {}",
};

constexpr IndexMergeWords resolution_words = {
    "olvet-store-resolve",
    "store refs have no common ancestor; cannot resolve",
    "Failed to read-tree for store resolution: {}",
    "git read-tree for store resolution failed: {}",
    "Failed to inspect store resolution index: {}",
};

// Reads the three-way merge of ours and theirs into the index and lists its
// conflicting paths. `--aggressive` settles a path that one side deleted and the other
// left alone as deleted, as `merge-tree` does, so that neither way of merging calls a
// plain deletion a conflict.
// With `unrelated`, two tips that share no history merge over the empty tree: what only
// one of them holds is taken, what both hold differently conflicts.
base::Result<std::vector<std::string>> read_merge_into(const TemporaryIndex& index, const fs::path& root,
                                                       std::string_view ours, std::string_view theirs,
                                                       const IndexMergeWords& words, bool unrelated = false) {
  std::string merge_base;
  if (unrelated) {
    // Git reads /dev/null as an empty object, and "-w" stores it, so its id can be handed to
    // read-tree below in the place of a merge base.
    auto empty = run_direct(store_git(root, {"hash-object", "-t", "tree", "-w", "/dev/null"}));
    if (!empty.ok() || !empty->success()) return base::error("Failed to write the empty tree for the store join");
    merge_base = text_of(empty->out);
  } else {
    auto base_commit = run_direct(plain_git(root, {"merge-base", std::string(ours), std::string(theirs)}));
    if (!base_commit.ok()) return base::reworded(base_commit.error(), fmt::format("Failed to find store merge base: {}", base_commit.message()));
    if (!base_commit->success()) return base::error(std::string(words.no_ancestor));
    merge_base = text_of(base_commit->out);
  }

  // The three trees become stages 1, 2 and 3 in the order base, ours, theirs, so swapping the last
  // two would swap the sides. "-i" keeps read-tree from comparing with the working tree. It merges
  // whole files only: a file that both sides changed differently stays unmerged, even where the
  // edits do not touch each other.
  auto read = run_direct(index.on(store_git(
      root, {"read-tree", "-i", "-m", "--aggressive", merge_base, std::string(ours), std::string(theirs)})));
  if (!read.ok()) return base::reworded(read.error(), fmt::format(fmt::runtime(words.read_tree_run), read.message()));
  if (!read->success()) return base::error(fmt::format(fmt::runtime(words.read_tree_failed), text_of(read->err)));

  auto listed = run_direct(index.on(plain_git(root, {"ls-files", "--unmerged"})));
  if (!listed.ok()) return base::reworded(listed.error(), fmt::format(fmt::runtime(words.inspect_run), listed.message()));
  return unmerged_paths(listed->out);
}

base::Result<std::string> write_index_tree(const TemporaryIndex& index, const fs::path& root,
                                           std::string_view run_failure, std::string_view git_failure) {
  // `git write-tree` refuses an index that still has unmerged entries, so callers must have
  // settled every conflicting path before this.
  auto written = run_direct(index.on(store_git(root, {"write-tree"})));
  if (!written.ok()) return base::reworded(written.error(), fmt::format(fmt::runtime(run_failure), written.message()));
  if (!written->success()) return base::error(fmt::format(fmt::runtime(git_failure), text_of(written->err)));
  return text_of(written->out);
}

// A store file that both tips changed, joined field by field.
struct JoinedPath {
  std::string path;
  std::string blob;
  std::vector<std::string> fields;  // changed differently on both sides
  // When set, this is the side whose record stands because a later owner fenced out the other.
  // resolve_index then reports that side and drops the field list.
  std::optional<project_store::record_join::Prefer> fenced;
};

// The common commit of the two tips; nothing when they share none.
std::optional<std::string> merge_base_of(const fs::path& root, std::string_view ours, std::string_view theirs) {
  auto base_commit = run_direct(plain_git(root, {"merge-base", std::string(ours), std::string(theirs)}));
  // A git failure reads like missing common history. For the callers here this costs only the
  // field-by-field join: the paths stay in conflict or go to the chosen side as whole files.
  if (!base_commit.ok() || !base_commit->success()) return std::nullopt;
  return text_of(base_commit->out);
}

// The join of the path's three versions, written as a blob; nothing when a version is
// missing (added or deleted on a side), does not read, or the path is no store file.
// Read and written in process.
std::optional<JoinedPath> joined_path(git_repository& repo, const std::string& merge_base, std::string_view ours,
                                      std::string_view theirs, const std::string& path,
                                      project_store::record_join::Prefer prefer) {
  const auto bytes_at = [&](std::string_view commit) -> std::optional<std::string> {
    // "commit:path" is git's name for what a commit holds at a path, so a file missing on one side
    // shows up as a revision without a value.
    auto id = read_optional_rev(repo, fmt::format("{}:{}", commit, path), "resolve a store file to join");
    if (!id.ok() || !id->has_value()) return std::nullopt;
    const auto blob = git_library::parse_object_id(**id);
    if (!blob) return std::nullopt;
    // A tree or a submodule at the path is no blob, as for `git cat-file blob`.
    auto bytes = git_library::read_blob(repo, *blob, "read a store file to join");
    if (!bytes.ok()) return std::nullopt;
    return std::move(bytes).value();
  };
  const auto b = bytes_at(merge_base);
  const auto o = bytes_at(ours);
  const auto t = bytes_at(theirs);
  // A field-by-field join needs the common version as well as both sides; without it nobody can
  // tell which side changed a field. A file added on both sides or deleted on one is therefore not
  // joined.
  if (!b || !o || !t) return std::nullopt;
  auto joined = project_store::record_join::join_store_file(path, *b, *o, *t, prefer);
  if (!joined.ok()) return std::nullopt;
  // The blob is written even when fields are left in conflict. join_conflicted_paths then ignores
  // it, while resolve_index uses it with the preferred side's values in those fields.
  auto blob = git_library::write_blob(repo, joined->bytes, "write joined store file");
  if (!blob.ok()) return std::nullopt;
  return JoinedPath{path, blob->hex(), std::move(joined->conflicts), joined->fenced};
}

// The conflicting paths that join without a field both sides changed, and of the
// others the fields that keep them conflicting.
struct JoinedPaths {
  std::vector<JoinedPath> clean;
  // Each input path ends up either here or in `clean`. A path here may have no entry in `fields`,
  // as when one side deleted the file and no join was possible.
  std::vector<std::string> remaining;
  std::vector<ConflictedField> fields;
};

JoinedPaths join_conflicted_paths(const fs::path& root, std::string_view ours, std::string_view theirs,
                                  const std::vector<std::string>& paths) {
  JoinedPaths out;
  const auto merge_base = paths.empty() ? std::nullopt : merge_base_of(root, ours, theirs);
  // The placeholder error makes `repo` fail whenever there is no merge base, so `repo.ok()` below
  // also vouches for the dereference of `merge_base`. With no paths, neither git nor the
  // repository is touched.
  auto repo = merge_base ? git_library::discover_repository(root)
                         : base::Result<git_library::Repository>(base::error("no merge base"));
  for (const std::string& path : paths) {
    auto joined = repo.ok() ? joined_path(**repo, *merge_base, ours, theirs, path,
                                          project_store::record_join::Prefer::Neither)
                            : std::nullopt;
    // With Prefer::Neither a field that both sides changed differently is listed instead of
    // decided, so an empty list means that the join lost nothing from either side.
    if (joined && joined->fields.empty()) {
      out.clean.push_back(std::move(*joined));
      continue;
    }
    out.remaining.push_back(path);
    if (joined) {
      for (std::string& field : joined->fields) out.fields.push_back(ConflictedField{path, std::move(field)});
    }
  }
  return out;
}

// Puts the blob at the path of the index.
base::Status set_index_path(const TemporaryIndex& index, const fs::path& root, const std::string& path,
                            const std::string& blob) {
  // "--add" admits a path the index does not hold yet, and "--cacheinfo" takes the blob by id
  // without a file in the working tree. The mode is fixed to 100644, so an executable bit is not
  // carried over. The new entry takes the place of the path's unmerged stages.
  auto set = run_direct(index.on(
      store_git(root, {"update-index", "--add", "--cacheinfo", fmt::format("100644,{},{}", blob, path)})));
  if (!set.ok()) return base::reworded(set.error(), fmt::format("Failed to set resolved store path: {}", set.message()));
  if (!set->success()) return base::error(fmt::format("git update-index --cacheinfo failed: {}", text_of(set->err)));
  return base::ok();
}

// A merged tree with the joined blobs at their paths (as regular files), spliced in
// process: the tree git's index would write of it, without git children.
base::Result<std::string> tree_with_blobs(const fs::path& root, const std::string& tree,
                                          const std::vector<JoinedPath>& joined) {
  const auto base_tree = git_library::parse_object_id(tree);
  if (!base_tree) return base::error(fmt::format("Failed to write merged store tree: {} is no tree id", tree));
  // The tree from merge-tree can hold files with conflict markers at these paths, so each one has
  // to be replaced by its joined blob before the tree is used.
  std::vector<git_library::PathChange> changes;
  for (const JoinedPath& j : joined) {
    const auto blob = git_library::parse_object_id(j.blob);
    if (!blob) return base::error(fmt::format("Failed to set resolved store path {}: no blob id", j.path));
    changes.push_back(git_library::PathChange{j.path, *blob, git_library::EntryMode::Blob});
  }
  auto repo = git_library::discover_repository(root);
  if (!repo.ok()) return base::reworded(repo.error(), fmt::format("Failed to write merged store tree: {}", repo.message()));
  auto written = git_library::updated_tree(**repo, *base_tree, changes, "write merged store tree");
  if (!written.ok()) return written.error();
  return written->hex();
}

base::Result<StoreTreeMerge> legacy_store_tree_merge_inner(const fs::path& root, std::string_view ours,
                                                           std::string_view theirs) {
  const TemporaryIndex index(fallback_words.index_prefix);
  auto conflicts = read_merge_into(index, root, ours, theirs, fallback_words);
  if (!conflicts.ok()) return conflicts.error();
  JoinedPaths joined = join_conflicted_paths(root, ours, theirs, *conflicts);
  // One path left in conflict makes the whole merge a conflict; the joins that did succeed are
  // dropped with the temporary index, and no tree is written.
  if (!joined.remaining.empty()) {
    return StoreTreeMerge{StoreTreeMerge::Conflict{std::move(joined.remaining), std::move(joined.fields)}};
  }
  // Each path is taken out with all its stages before the joined blob goes in, which leaves one
  // merged entry for write-tree.
  for (const JoinedPath& j : joined.clean) {
    auto cleared = run_direct(index.on(store_git(root, {"update-index", "--force-remove", j.path})));
    if (!cleared.ok() || !cleared->success()) return base::error("Failed to clear joined store path " + j.path);
    if (auto set = set_index_path(index, root, j.path, j.blob); !set.ok()) return set.error();
  }
  auto tree = write_index_tree(index, root, "Failed to write merged store tree: {}",
                               "git write-tree for store merge failed: {}");
  if (!tree.ok()) return tree.error();
  return StoreTreeMerge{StoreTreeMerge::Clean{std::move(tree).value()}};
}

}  // namespace

// ----- refs -------------------------------------------------------------------------

std::string remote_tracking_branch_ref(std::string_view branch) {
  return fmt::format("refs/remotes/{}/{}", remote_name, branch);
}

std::string store_sync_outcome_text(const StoreSyncOutcome& outcome) {
  // std::visit needs an overload for each alternative, so a new outcome added without one here
  // does not compile.
  struct Text {
    std::string operator()(const StoreSyncOutcome::NoRemote&) const { return "NoRemote"; }
    std::string operator()(const StoreSyncOutcome::UpToDate&) const { return "UpToDate"; }
    std::string operator()(const StoreSyncOutcome::Pushed&) const { return "Pushed"; }
    std::string operator()(const StoreSyncOutcome::Queued&) const { return "Queued"; }
    std::string operator()(const StoreSyncOutcome::Pulled&) const { return "Pulled"; }
    std::string operator()(const StoreSyncOutcome::Deferred& d) const { return fmt::format("Deferred({})", d.message); }
    std::string operator()(const StoreSyncOutcome::Conflict& c) const {
      return fmt::format("Conflict({})", fmt::join(c.paths, ", "));
    }
  };
  return std::visit(Text{}, outcome.value);
}

std::string conflict_list_text(const std::vector<std::string>& paths, const std::vector<ConflictedField>& fields) {
  std::string text;
  for (const std::string& path : paths) {
    if (!text.empty()) text += ", ";
    text += path;
    // For paths "a" and "b" with the fields "title" and "state" recorded for "a", the text is "a
    // (both changed title, state), b". A path without recorded fields stands alone.
    std::vector<std::string_view> of_path;
    for (const ConflictedField& f : fields) {
      if (f.path == path) of_path.push_back(f.field);
    }
    if (!of_path.empty()) text += fmt::format(" (both changed {})", fmt::join(of_path, ", "));
  }
  return text;
}

std::string_view store_sync_outcome_word(const StoreSyncOutcome& outcome) {
  // The words are looked up by the index of the variant's alternative, so their order must be that
  // of the alternatives. The assertion checks the number only; reordering the variant without this
  // table would compile and give wrong words.
  static constexpr std::string_view kWords[] = {"no_remote", "up_to_date", "pushed", "queued",
                                                "pulled",    "deferred",   "conflict"};
  static_assert(std::size(kWords) == std::variant_size_v<decltype(outcome.value)>);
  return kWords[outcome.value.index()];
}

namespace {

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Only the quote and the backslash are escaped; a line break in the text passes through as it
    // is.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string store_sync_outcome_quoted_text(const StoreSyncOutcome& outcome) {
  if (const auto* d = std::get_if<StoreSyncOutcome::Deferred>(&outcome.value)) {
    return "Deferred(" + quoted_text(d->message) + ")";
  }
  if (const auto* c = std::get_if<StoreSyncOutcome::Conflict>(&outcome.value)) {
    // Two paths a and b give Conflict(["a", "b"]), where the unquoted form reads Conflict(a, b).
    // Quoting keeps a path that contains a comma recognisable as one.
    std::vector<std::string> paths;
    for (const auto& path : c->paths) paths.push_back(quoted_text(path));
    return fmt::format("Conflict([{}])", fmt::join(paths, ", "));
  }
  return store_sync_outcome_text(outcome);
}

// ----- settings ---------------------------------------------------------------------

std::chrono::milliseconds store_push_timeout() {
  return base::env_setting::milliseconds_setting(store_push_timeout_variable, default_push_timeout);
}

std::chrono::milliseconds remote_repo_timeout() {
  return base::env_setting::milliseconds_setting(remote_repo_timeout_variable, default_remote_timeout);
}

std::uint32_t store_sync_retry_attempts() {
  const auto n = base::env_setting::unsigned_setting(store_sync_retries_variable);
  // Zero would mean not trying at all and is read as unset. A value beyond 32 bits would be cut by
  // the cast below, 4294967297 becoming 1, so it falls back to the default too.
  if (!n || *n == 0 || *n > std::numeric_limits<std::uint32_t>::max()) return default_retry_attempts;
  return static_cast<std::uint32_t>(*n);
}

std::chrono::milliseconds store_sync_retry_backoff(std::uint32_t attempt) {
  std::uint64_t base_ms = base::env_setting::unsigned_setting(store_sync_backoff_variable).value_or(0);
  if (base_ms == 0) base_ms = default_backoff_ms;
  // With the default base the waits are 200, 400, 800, 1600 and 3200 ms for attempts 1 to 5;
  // attempt 6 would give 6400 and is cut to 5000. Attempt 0 counts as the first, and the cap of
  // five doublings keeps the shift small however large `attempt` gets.
  const std::uint32_t doublings = std::min<std::uint32_t>(attempt == 0 ? 0 : attempt - 1, 5);
  const std::uint64_t factor = std::uint64_t{1} << doublings;
  // The division tests for overflow before multiplying, since a wrapped product could come out as
  // a very short delay. The ceiling applied below also makes the result fit the signed cast.
  const std::uint64_t delay =
      base_ms > std::numeric_limits<std::uint64_t>::max() / factor ? std::numeric_limits<std::uint64_t>::max()
                                                                   : base_ms * factor;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(delay, most_backoff_ms)));
}

// ----- small helpers ----------------------------------------------------------------

base::Result<std::optional<std::string>> read_optional_rev(const fs::path& root, std::string_view revision,
                                                           std::string_view action) {
  auto id = git_library::resolve_revision(root, revision);
  // No repository there names nothing, as `git rev-parse` failing did.
  if (id.failed_with(base::ErrorKind::not_found)) return std::optional<std::string>();
  if (!id.ok()) return base::reworded(id.error(), fmt::format("Failed to {}: {}", action, id.message()));
  return id;
}

base::Result<std::optional<std::string>> read_optional_rev(git_repository& repo, std::string_view revision,
                                                           std::string_view action) {
  // The repository is already open here, so unlike in the overload above there is no missing
  // repository to turn into an empty answer; each error is reported.
  auto id = git_library::resolve_revision(repo, revision);
  if (!id.ok()) return base::reworded(id.error(), fmt::format("Failed to {}: {}", action, id.message()));
  return id;
}

// Lies in the top-level `cache` folder, which is_excluded_store_name keeps out of snapshots, so
// the base remains local to this clone.
fs::path store_base_path(const fs::path& root) { return root / ".olvet" / "cache" / "store-base"; }

std::optional<std::string> read_store_base(const fs::path& root) {
  // A pipe or device in its place reads as no base instead of blocking.
  auto bytes = base::atomic_file::read_regular_file(store_base_path(root), 128);
  if (!bytes.ok() || !base::unicode::is_valid_utf8(*bytes)) return std::nullopt;
  std::string id = base::unicode::trim(*bytes);
  if (id.empty()) return std::nullopt;
  // Only known to be non-empty text at this point. Whether it is an object id, and whether the
  // repository holds that object, is for the callers to check.
  return id;
}

std::optional<std::string> usable_store_base(const fs::path& root) {
  auto base = read_store_base(root);
  // The id check comes first so that a file containing a name such as "HEAD" is not resolved as a
  // revision.
  if (!base || !git_library::parse_object_id(*base)) return std::nullopt;
  // The "^{commit}" suffix makes git look the object up and insist on a commit; a well-formed id
  // that this repository lacks, or that names a blob, gives no usable base.
  auto commit = read_optional_rev(root, *base + "^{commit}", "read store base");
  if (!commit.ok() || !commit->has_value()) return std::nullopt;
  return **commit;
}

std::optional<std::string> usable_store_base(git_repository& repo, const fs::path& root) {
  auto base = read_store_base(root);
  if (!base || !git_library::parse_object_id(*base)) return std::nullopt;
  auto commit = read_optional_rev(repo, *base + "^{commit}", "read store base");
  if (!commit.ok() || !commit->has_value()) return std::nullopt;
  return **commit;
}

void stamp_store_base(const fs::path& root, std::string_view id) {
  // An unchanged base is not written again, so the file is left alone when there is nothing new to
  // note.
  if (read_store_base(root) == id) return;
  const fs::path path = store_base_path(root);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // Written in place: it is a hint, and a torn one reads as no usable base.
  (void)base::atomic_file::write_file_in_place(path, id);
}

base::Result<std::string> backup_store_tip(const fs::path& root, std::string_view label, std::string_view tip,
                                           std::uint64_t n) {
  // The ref is written without an expected old value, so an existing backup with the same label
  // and number would be replaced. The caller has to choose an `n` that is still free.
  std::string ref = fmt::format("refs/olvet/backup/{}-{}", label, n);
  auto out = run_direct(store_git(root, {"update-ref", ref, std::string(tip)}));
  if (!out.ok()) return base::reworded(out.error(), fmt::format("Failed to write store backup ref {}: {}", ref, out.message()));
  if (!out->success()) {
    return base::error(fmt::format("git update-ref for store backup {} failed: {}", ref, text_of(out->err)));
  }
  return ref;
}

std::int64_t last_change_time(const fs::path& root, std::string_view tip, std::string_view path) {
  auto out = run_direct(plain_git(root, {"log", "-1", "--format=%ct", std::string(tip), "--", std::string(path)}));
  // Zero stands for an unknown time. When resolve_index compares the two sides for `Newest`, such
  // a side loses to one with a known positive time.
  if (!out.ok() || !out->success()) return 0;
  std::string text = text_of(out->out);
  std::string_view digits(text);
  // std::from_chars does not accept a plus sign, so one is removed by hand. A minus right after it
  // is refused here, because from_chars would read "+-5" as -5.
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
    if (digits.starts_with('-')) return 0;
  }
  std::int64_t seconds = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  // The whole text has to be a number: "123 x" stops the parser before the end and gives 0 instead
  // of 123.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return seconds;
}

namespace {

// `values`: the configured fetch refspecs as first read.
void ensure_store_fetch_refspec_from(const fs::path& root, base::Result<std::vector<std::string>> first) {
  const std::string key(store_fetch_key);
  auto configured = [&]() -> std::optional<std::vector<std::string>> {
    auto values = git_library::config_get_all(root, key);
    if (!values.ok()) return std::nullopt;
    return std::move(values).value();
  };
  std::optional<std::vector<std::string>> values;
  if (first.ok()) values = std::move(first).value();
  // Without a readable configuration nothing is changed, since adding a refspec blindly could
  // duplicate one already there.
  if (!values) return;
  const auto has_wildcard = std::any_of(values->begin(), values->end(),
                                        [](const std::string& v) { return v.find("refs/olvet/*") != std::string::npos; });
  if (has_wildcard) {
    // The value pattern removes every refspec that names a ref under refs/olvet/.
    (void)run_direct(plain_git(root, {"config", "--unset-all", key, "refs/olvet/"}));
    // The removal also takes the wanted refspec if it names a ref under refs/olvet/, so the list
    // must be read again. Going by the old list, the check below could find an entry that no
    // longer exists and not add it back.
    values = configured();
    if (!values) return;
  }
  // The exact comparison keeps repeated calls from adding the same line again.
  if (std::find(values->begin(), values->end(), store_fetch_refspec) == values->end()) {
    (void)run_direct(plain_git(root, {"config", "--add", key, std::string(store_fetch_refspec)}));
  }
}

}  // namespace

void ensure_store_fetch_refspec(const fs::path& root) {
  ensure_store_fetch_refspec_from(root, git_library::config_get_all(root, store_fetch_key));
}

void ensure_store_fetch_refspec(git_repository& repo, const fs::path& root) {
  ensure_store_fetch_refspec_from(root, git_library::config_get_all(repo, store_fetch_key));
}

// ----- snapshot ---------------------------------------------------------------------

bool is_excluded_store_name(std::string_view name, std::size_t depth) {
  // `quarantine` keeps unreadable record files that doctor set aside: never shared.
  if (depth == 1 && (name == "cache" || name == "target" || name == "worktrees" || name == "quarantine")) return true;
  // Unlike the folder names above, these suffixes count at any depth: `records/issues/x.lock` is
  // left out just as a top-level `x.lock` is. A folder called `cache` further down is kept.
  for (std::string_view suffix : {".local.toml", ".local.jsonl", ".bak", ".lock"}) {
    if (name.ends_with(suffix)) return true;
  }
  return base::atomic_file::temporary_file_writer(name).has_value();
}

namespace {

// The tree of a folder's entries, the `.olvet` folder's without its `records` when
// `skip_records`; nothing when none is left.
base::Result<std::optional<ObjectId>> store_subtree(git_repository& repo, const fs::path& dir, const fs::path& base,
                                                    SnapshotUse use, store_stat_cache::StatCache* cache,
                                                    bool skip_records);

// The records folder of the working store as the store base's tree and the noted
// changes give it, each noted path read from the disk as it is now (gone: removed);
// nothing when they cannot stand for the folder: no base the repository holds, or
// record folders that someone changed without noting it.
std::optional<base::Result<std::optional<ObjectId>>> records_from_changes(git_repository& repo, const fs::path& root,
                                                                          SnapshotUse use) {
  using Out = base::Result<std::optional<ObjectId>>;
  // The result has two layers. An empty outer value sends the caller to the full walk, an error
  // inside ends the snapshot, and an empty inner value means that there is no records folder to
  // store.
  const fs::path dir = root / ".olvet";
  const auto base_text = read_store_base(root);
  const auto base_commit = base_text ? git_library::parse_object_id(*base_text) : std::nullopt;
  if (!base_commit) return std::nullopt;
  const auto changes = project_store::store_changes::read_changes(dir, *base_text);
  if (!changes.sealed) return std::nullopt;
  auto base_tree = git_library::commit_tree_id(repo, *base_commit, "read store base");
  // A base commit this repository cannot read is no failure of the snapshot; the full walk does
  // not need it.
  if (!base_tree.ok()) return std::nullopt;
  auto records = git_library::entry_at(repo, *base_tree, ".olvet/records", "read store base");
  if (!records.ok()) return std::nullopt;

  std::vector<git_library::PathChange> updates;
  for (const std::string& path : changes.paths) {
    if (!path.starts_with("records/")) continue;
    // Only what a snapshot takes: never a temporary, lock or machine-local file.
    bool excluded = false;
    // Each component is tested with its own depth, counted from `.olvet` as in the walk: in
    // `records/issues/a.lock` the names have depths 1, 2 and 3. One excluded component, folder or
    // file, leaves the whole path out.
    std::size_t depth = 0;
    for (const auto& part : fs::path(path)) excluded = excluded || is_excluded_store_name(part.native(), ++depth);
    if (excluded) continue;
    const fs::path file = dir / path;
    struct stat st {};
    // The changes apply to the records tree itself, so its own name is cut off: "records/issues/a"
    // becomes "issues/a".
    const std::string inside = path.substr(std::string_view("records/").size());
    if (::lstat(file.c_str(), &st) != 0) {
      // ENOENT means that the file is gone, ENOTDIR that one of its parent folders is now
      // something else; either way the path no longer exists and becomes a removal. Any other
      // error leaves open what is there, so it ends the snapshot.
      if (errno != ENOENT && errno != ENOTDIR) {
        return Out(base::error(fmt::format("Failed to stat store path {}: {}", file.string(), system_error(errno))));
      }
      updates.push_back(git_library::PathChange{inside, std::nullopt});
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      if (use == SnapshotUse::Commit) return Out(unsafe_store_entry(file, st.st_mode));
      return std::nullopt;  // a comparison takes such an entry as the whole walk does
    }
    auto bytes = base::atomic_file::read_regular_file(file);
    if (!bytes.ok()) return Out(base::reworded(bytes.error(), fmt::format("Failed to read store file {}: {}", file.string(), bytes.message())));
    auto blob = git_library::write_blob(repo, *bytes, "write store blob");
    if (!blob.ok()) return Out(blob.error());
    const auto mode = (st.st_mode & 0111) != 0 ? EntryMode::Executable : EntryMode::Blob;
    updates.push_back(git_library::PathChange{inside, *blob, mode});
  }
  // With no change left to apply, the base's records tree is already the answer and nothing is
  // written.
  if (updates.empty()) return Out(*records);
  auto tree = git_library::updated_tree(repo, *records, updates, "write store subtree");
  if (!tree.ok()) return Out(tree.error());
  // Every record removed leaves the empty tree, which a snapshot leaves out.
  auto empty = git_library::write_tree(repo, {}, "write empty store tree");
  if (!empty.ok()) return Out(empty.error());
  if (*tree == *empty) return Out(std::optional<ObjectId>());
  return Out(std::optional<ObjectId>(*tree));
}

}  // namespace

base::Result<std::string> snapshot_store_tree(git_repository& repo, const fs::path& root, SnapshotUse use,
                                              bool* walked, bool every_file) {
  const fs::path dir = root / ".olvet";
  if (use == SnapshotUse::Commit) {
    struct stat st {};
    // Looks at `.olvet` itself without following a link, because the open in store_subtree would
    // follow it and snapshot a folder elsewhere. A missing folder passes here and fails at that
    // open.
    if (::lstat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return unsafe_store_entry(dir, st.st_mode);
  }
  base::Result<std::optional<ObjectId>> subtree = std::optional<ObjectId>();
  if (walked != nullptr) *walked = false;
  if (auto records = every_file ? std::nullopt : records_from_changes(repo, root, use)) {
    // The records from the noted changes; every other entry of `.olvet/` as it is.
    if (!records->ok()) return records->error();
    // Takes the other top-level entries from the disk without a stat cache; the cache is loaded
    // and saved only around the full walk below.
    auto rest = store_subtree(repo, dir, dir, use, nullptr, true);
    if (!rest.ok()) return rest.error();
    subtree = std::move(rest);
    // `rest` was built without its records folder, so the tree from the noted changes can be put
    // in under that name. With no records at all, the entry is simply missing.
    if ((*records)->has_value()) {
      auto tree = git_library::updated_tree(
          repo, *subtree, {git_library::PathChange{"records", ***records, EntryMode::Tree}}, "write store subtree");
      if (!tree.ok()) return tree.error();
      subtree = std::optional<ObjectId>(*tree);
    }
  } else {
    if (walked != nullptr) *walked = true;
    // The cache is saved only after a walk that succeeded; an error returns before that and leaves
    // the saved cache as it was.
    store_stat_cache::StatCache cache = store_stat_cache::load(dir);
    subtree = store_subtree(repo, dir, dir, use, &cache, false);
    if (!subtree.ok()) return subtree.error();
    store_stat_cache::save(cache);
  }
  // The outer tree holds a single entry, `.olvet`, so that store paths read the same in a commit
  // as in the working folder. An empty store gives the empty tree and not one with an empty
  // folder.
  std::vector<TreeEntry> entries;
  std::string_view action = "write empty store tree";
  if (subtree->has_value()) {
    entries.push_back(TreeEntry{".olvet", EntryMode::Tree, **subtree});
    action = "write store tree";
  }
  auto tree = git_library::write_tree(repo, entries, action);
  if (!tree.ok()) return tree.error();
  return tree->hex();
}

base::Result<std::optional<ObjectId>> write_store_subtree(git_repository& repo, const fs::path& dir,
                                                          const fs::path& base, SnapshotUse use,
                                                          store_stat_cache::StatCache* cache) {
  return store_subtree(repo, dir, base, use, cache, false);
}

namespace {

base::Result<std::optional<ObjectId>> store_subtree(git_repository& repo, const fs::path& dir, const fs::path& base,
                                                    SnapshotUse use, store_stat_cache::StatCache* cache,
                                                    bool skip_records) {
  // The descriptor is held by `opened` until fdopendir has succeeded, so the error return below
  // closes it. Afterwards the release passes it to `listing`; `dir_fd` stays usable for the calls
  // relative to it as long as `listing` lives.
  base::owned_fd::OwnedFd opened(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened) {
    return base::error(fmt::format("Failed to read store directory {}: {}", dir.string(), system_error(errno)));
  }
  const int dir_fd = opened.get();
  DirectoryReader listing(dir_fd);
  if (listing.dir == nullptr) {
    return base::error(fmt::format("Failed to read store directory {}: {}", dir.string(), system_error(errno)));
  }
  (void)opened.release();  // the listing owns it now
  const std::size_t depth = depth_below(dir, base);
  // In a commit, `store.meta`, `records` and everything below it must be real folders
  // and files.
  const fs::path relative = dir.lexically_relative(base);
  // For `.olvet/records/issues` the relative path is "records/issues", whose first component
  // decides, and the cache keys begin with "records/issues/". At depth 1 the relative path is ".",
  // which must not end up in a key.
  const bool below_records = depth > 1 && *relative.begin() == "records";
  // Cache keys are paths below `.olvet`, joined with "/".
  const std::string key_prefix = depth > 1 ? relative.generic_string() + "/" : std::string();
  std::vector<TreeEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call because the work on the previous entry may have left a value in it.
    errno = 0;
    const dirent* entry = ::readdir(listing.dir);
    if (entry == nullptr) {
      if (errno != 0) return base::error(fmt::format("Failed to read store directory entry: {}", system_error(errno)));
      break;
    }
    const char* name = entry->d_name;
    const std::string_view name_view(name);
    if (name_view == "." || name_view == "..") continue;
    if (is_excluded_store_name(name_view, depth)) continue;
    if (skip_records && depth == 1 && name_view == "records") continue;
    struct stat st {};
    // A top-level folder that holds a regular CACHEDIR.TAG file marks itself as a cache and is
    // left out whatever its name. Folders further down are not asked, which spares one lookup for
    // every record.
    if (depth == 1) {
      const std::string tag = std::string(name_view) + "/CACHEDIR.TAG";
      if (::fstatat(dir_fd, tag.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) continue;
    }
    const fs::path path = dir / name_view;
    auto stat_failure = [&](int err) {
      return base::error(fmt::format("Failed to stat store path {}: {}", path.string(), system_error(err)));
    };

    // The entry's own type (a link is not followed); asked for only when the
    // directory listing does not tell it.
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return stat_failure(errno);
      // What is neither link, file nor folder is folded into DT_FIFO. No branch below handles that
      // type, so a socket or a device is either refused as guarded or left out.
      type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_FIFO;
    }
    // Holds only in a commit, for `records` with everything below it and for `store.meta`.
    // Elsewhere in `.olvet/`, and in the other uses of a snapshot, a link is stored as a link and
    // a pipe is passed over.
    const bool guarded = use == SnapshotUse::Commit &&
                         (below_records || (depth == 1 && (name_view == "records" || name_view == "store.meta")));
    if (guarded && type != DT_DIR && type != DT_REG) {
      if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return stat_failure(errno);
      return unsafe_store_entry(path, st.st_mode);
    }
    if (type == DT_LNK) {
      if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return stat_failure(errno);
      // Git stores a symbolic link as a blob holding the target's text, so the link is read and
      // not followed; a dangling one causes no error.
      auto target = read_link_target(dir_fd, name, static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
      if (!target.ok()) {
        return base::reworded(target.error(), fmt::format("Failed to read store symlink {}: {}", path.string(), target.message()));
      }
      auto blob = git_library::write_blob(repo, *target, "write store symlink");
      if (!blob.ok()) return blob.error();
      entries.push_back(TreeEntry{std::string(name_view), EntryMode::Link, *blob});
    } else if (type == DT_REG) {
      std::string key;
      if (cache != nullptr) {
        key = key_prefix + std::string(name_view);
        // A hit spares opening and reading the file. The mode comes from this fresh stat and not
        // from the cache, so the executable bit is the current one.
        if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
          if (auto blob = store_stat_cache::lookup(*cache, repo, key, st)) {
            const EntryMode mode = (st.st_mode & 0111) != 0 ? EntryMode::Executable : EntryMode::Blob;
            entries.push_back(TreeEntry{std::string(name_view), mode, *blob});
            continue;
          }
        }
        // Anything else (gone, a link or a pipe now) is examined below as without a cache.
      }
      // No link is followed, and a pipe put in its place does not block the open.
      const base::owned_fd::OwnedFd file(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!file) {
        return base::error(fmt::format("Failed to read store file {}: {}", path.string(), system_error(errno)));
      }
      // Asks the open descriptor and not the name, so the size, type and mode belong to the file
      // that is read, even if the name was given to another file after the listing.
      if (::fstat(file.get(), &st) != 0) return stat_failure(errno);
      // The entry was a regular file when listed and has been replaced since. Where links and
      // pipes are forbidden that is refused; elsewhere the entry is left out.
      if (!S_ISREG(st.st_mode)) {
        if (guarded) return unsafe_store_entry(path, st.st_mode);
        continue;
      }
      auto bytes = read_to_end(file.get(), static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
      if (!bytes.ok()) {
        return base::reworded(bytes.error(), fmt::format("Failed to read store file {}: {}", path.string(), bytes.message()));
      }
      auto blob = git_library::write_blob(repo, *bytes, "write store blob");
      if (!blob.ok()) return blob.error();
      // The stat taken before the read: a change during it shows in the next stat.
      if (cache != nullptr) store_stat_cache::record(*cache, key, st, *blob);
      const EntryMode mode = (st.st_mode & 0111) != 0 ? EntryMode::Executable : EntryMode::Blob;
      entries.push_back(TreeEntry{std::string(name_view), mode, *blob});
    } else if (type == DT_DIR) {
      // `base` is passed on unchanged, so depth and cache keys go on counting from `.olvet` and
      // not from the subfolder.
      auto subtree = store_subtree(repo, path, base, use, cache, false);
      if (!subtree.ok()) return subtree.error();
      // A folder in which nothing is left to store yields no entry, so one that holds only lock
      // files leaves no trace in the snapshot, and neither does a parent that holds nothing else.
      if (subtree->has_value()) entries.push_back(TreeEntry{std::string(name_view), EntryMode::Tree, **subtree});
    }
    // Sockets, pipes and devices are left out.
  }
  if (entries.empty()) return std::optional<ObjectId>();
  auto tree = git_library::write_tree(repo, entries, "write store subtree");
  if (!tree.ok()) return tree.error();
  return std::optional<ObjectId>(*tree);
}

}  // namespace

base::Result<std::optional<std::string>> blob_at(const fs::path& root, std::string_view commit,
                                                 std::string_view path) {
  // The answer is the id of whatever the commit holds at the path, and nothing when the path is
  // absent there; resolve_index reads that absence as a deletion.
  return read_optional_rev(root, fmt::format("{}:{}", commit, path), fmt::format("resolve store blob {}:{}", commit, path));
}

base::Result<std::optional<IssueOwnership>> issue_ownership_at(const fs::path& root, std::string_view commit,
                                                               std::string_view path) {
  // Resolved and read in process, in the repository `git -C root` would use.
  auto repo = git_library::discover_repository(root);
  // No repository there names nothing, as for `blob_at`.
  if (repo.failed_with(base::ErrorKind::not_found)) return std::optional<IssueOwnership>();
  if (!repo.ok()) return repo.error();
  auto blob = read_optional_rev(**repo, fmt::format("{}:{}", commit, path),
                                fmt::format("resolve store blob {}:{}", commit, path));
  if (!blob.ok()) return blob.error();
  // A record that the commit lacks is an empty answer, whereas one that is there but cannot be
  // read or decoded is an error. Callers can thus tell a deleted issue from a damaged one.
  if (!blob->has_value()) return std::optional<IssueOwnership>();
  const auto id = git_library::parse_object_id(**blob);
  if (!id) return base::error(fmt::format("could not read {} of store commit {}: no object id", path, commit));
  auto bytes = git_library::read_blob(**repo, *id, fmt::format("read {} of store commit {}", path, commit));
  if (!bytes.ok()) return bytes.error();
  auto record = project_store::shard::decode_shard<project_store::issue_types::IssueRecord>(fs::path(path), *bytes);
  if (!record.ok()) return record.error();
  return std::optional<IssueOwnership>(IssueOwnership{record->owner_id, record->ownership_epoch});
}

std::string issue_record_path(std::string_view id) {
  // Built on the relative ".olvet" and joined with "/", so the result can be used directly as the
  // path in "commit:path".
  return project_store::shard::record_path(".olvet", project_store::shard::RecordKind::Issue, id).generic_string();
}

// ----- merge ------------------------------------------------------------------------

namespace {

// The ownership epoch of the issue record at `path` in `commit`; nothing for another kind of
// record, a record the side lacks, or one that cannot be read.
std::optional<std::uint64_t> issue_ownership_epoch(const fs::path& root, std::string_view commit,
                                                   std::string_view path) {
  // The prefix is tested first, so other kinds of record cost no repository access.
  if (!path.starts_with(".olvet/records/issues/")) return std::nullopt;
  auto ownership = issue_ownership_at(root, commit, path);
  // An unreadable record has no epoch. resolve_index then skips its epoch rule for the path and
  // keeps to the side that was asked for.
  if (!ownership.ok() || !ownership->has_value()) return std::nullopt;
  return (*ownership)->ownership_epoch;
}

}  // namespace

std::string_view store_conflict_side_word(StoreConflictSide side) { return base::enum_words::word(side); }

base::Result<StoreTreeMerge> compute_store_tree_merge(const fs::path& root, std::string_view ours,
                                                      std::string_view theirs) {
  // With "--write-tree" git merges without an index or a working tree. It exits with 0 for a clean
  // merge and 1 for conflicts, and prints the id of the merged tree first in both cases.
  auto out = run_direct(
      plain_git(root, {"merge-tree", "--write-tree", "--name-only", std::string(ours), std::string(theirs)}));
  if (!out.ok()) return base::reworded(out.error(), fmt::format("Failed to merge store refs: {}", out.message()));
  const std::optional<int> code = out->exit_code();
  // An absent exit code also compares unequal to 0, so a git ended by a signal passes this test;
  // without a usage text it goes on to the error below, being neither 0 nor 1.
  if (code != 0 && base::unicode::ascii_lower(out->err).find("usage:") != std::string::npos) {
    // A git whose merge-tree lacks --write-tree.
    return legacy_store_tree_merge_inner(root, ours, theirs);
  }
  // The merged tree, the conflicted paths up to the first empty line, then messages.
  const std::vector<std::string> lines = lines_of(out->out);
  std::string tree = lines.empty() ? std::string() : lines.front();
  // git also exits with 1 when it cannot read a side; without a tree that is no conflict.
  if ((code != 0 && code != 1) || tree.empty()) {
    // The tips are checked for common history only after a failure, to replace git's own message
    // with one that tells the user how to join the stores. If that check fails too, git's message
    // is used.
    if (auto shared = share_history(root, ours, theirs); shared.ok() && !*shared) {
      return base::error(fmt::format("Refusing to merge the store: {}.", started_apart_text()));
    }
    return base::error(fmt::format("git merge-tree for store sync failed: {}", text_of(out->err)));
  }
  if (code == 0) return StoreTreeMerge{StoreTreeMerge::Clean{std::move(tree)}};
  std::vector<std::string> paths;
  // From the lines "tree id", "a", "b", "", "Auto-merging a" this takes "a" and "b". The empty
  // line ends the list; without that test git's messages would be taken for paths.
  for (std::size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) paths.push_back(lines[i]);
  // A store file changed on both sides joins field by field.
  JoinedPaths joined = join_conflicted_paths(root, ours, theirs, paths);
  if (!joined.remaining.empty()) {
    return StoreTreeMerge{StoreTreeMerge::Conflict{std::move(joined.remaining), std::move(joined.fields)}};
  }
  // Every listed path was joined, so replacing them all turns the tree git wrote into a clean one.
  auto with_joins = tree_with_blobs(root, tree, joined.clean);
  if (!with_joins.ok()) return with_joins.error();
  return StoreTreeMerge{StoreTreeMerge::Clean{std::move(with_joins).value()}};
}

namespace {

constexpr std::string_view kStoreMetaPath = ".olvet/store.meta";

// Settles every conflicting path of the merged index: what both sides changed apart joins,
// the side decides the rest; store.meta gets `meta_blob` when one is given.
base::Result<ResolvedStoreTree> resolve_index(const TemporaryIndex& index, const fs::path& root, std::string_view ours,
                                              std::string_view theirs, StoreConflictSide side,
                                              const std::vector<std::string>& conflicts,
                                              const std::optional<std::string>& meta_blob) {
  ResolvedStoreTree result;
  // Tips started apart have no base to join fields over: their store.meta is the one given.
  const auto merge_base = conflicts.empty() || meta_blob ? std::nullopt : merge_base_of(root, ours, theirs);
  // With a given `meta_blob` there is no merge base, so `repo` holds an error and no path is
  // joined by fields: each goes to one side as a whole, still subject to the ownership epochs.
  auto repo = merge_base ? git_library::discover_repository(root)
                         : base::Result<git_library::Repository>(base::error("no merge base"));
  for (const std::string& path : conflicts) {
    if (meta_blob && path == kStoreMetaPath) {
      if (auto set = set_index_path(index, root, path, *meta_blob); !set.ok()) return set.error();
      continue;
    }
    bool take_theirs = side == StoreConflictSide::TakeRemote;
    // The comparison is strict, so equal times, including two unknown ones, keep our side.
    if (side == StoreConflictSide::Newest) take_theirs = last_change_time(root, theirs, path) > last_change_time(root, ours, path);
    // Remembers the side before the ownership rules below can change it; the difference tells the
    // user that a path did not go the way they asked.
    const bool asked = take_theirs;
    using project_store::record_join::Prefer;
    // What both sides changed apart joins; the side chosen decides only the fields both changed.
    if (auto joined = repo.ok() ? joined_path(**repo, *merge_base, ours, theirs, path,
                                              take_theirs ? Prefer::Theirs : Prefer::Ours)
                                : std::nullopt) {
      if (auto set = set_index_path(index, root, path, joined->blob); !set.ok()) return set.error();
      // Neither side lost a field, so the path is not reported among the resolved conflicts.
      if (joined->fields.empty()) continue;
      // A side fenced out by a later owner gives only its new comments; the record is the other's.
      std::vector<std::string> fields;
      if (joined->fenced) {
        take_theirs = *joined->fenced == Prefer::Theirs;
      } else {
        fields = std::move(joined->fields);
      }
      result.resolved.push_back(ResolvedConflict{path, take_theirs ? "remote" : "mine", take_theirs != asked,
                                                 std::move(fields)});
      continue;
    }
    // An ownership epoch never goes back: a takeover or hand-off fences out every edit made
    // under the earlier epoch, whichever side was asked for.
    const auto mine = issue_ownership_epoch(root, ours, path);
    const auto remote = issue_ownership_epoch(root, theirs, path);
    // With epoch 3 on our side and 4 on the other, the other side wins even if ours was asked for;
    // with 5 against 4 ours stays. Equal epochs, or a side without one, leave the choice alone.
    if (mine && remote && *mine != *remote) take_theirs = *remote > *mine;
    result.resolved.push_back(ResolvedConflict{path, take_theirs ? "remote" : "mine", take_theirs != asked});

    // The path is cleared before the chosen version is looked up. If that side deleted the file,
    // nothing more is needed and the deletion stands; otherwise the blob is put in as the only
    // entry.
    auto cleared = run_direct(index.on(store_git(root, {"update-index", "--force-remove", path})));
    if (!cleared.ok()) return base::reworded(cleared.error(), fmt::format("Failed to clear conflicted store path: {}", cleared.message()));
    if (!cleared->success()) {
      return base::error(fmt::format("git update-index --force-remove failed: {}", text_of(cleared->err)));
    }
    auto blob = blob_at(root, take_theirs ? theirs : ours, path);
    if (!blob.ok()) return blob.error();
    if (!blob->has_value()) continue;  // the chosen side deleted it
    if (auto set = set_index_path(index, root, path, **blob); !set.ok()) return set.error();
  }
  // store.meta may have merged without a conflict, for instance when only one side has it. The
  // given blob has to win in that case too, so it is set here if the loop did not come across the
  // path.
  if (meta_blob && std::find(conflicts.begin(), conflicts.end(), kStoreMetaPath) == conflicts.end()) {
    if (auto set = set_index_path(index, root, std::string(kStoreMetaPath), *meta_blob); !set.ok()) return set.error();
  }
  auto tree = write_index_tree(index, root, "Failed to write resolved store tree: {}",
                               "git write-tree for store resolution failed: {}");
  if (!tree.ok()) return tree.error();
  result.tree = std::move(tree).value();
  return result;
}

}  // namespace

base::Result<ResolvedStoreTree> merge_store_tree_resolving(const fs::path& root, std::string_view ours,
                                                           std::string_view theirs, StoreConflictSide side) {
  const TemporaryIndex index(resolution_words.index_prefix);
  // Tips without common history fail here with the words for a missing ancestor;
  // join_started_apart_trees is the way for those.
  auto conflicts = read_merge_into(index, root, ours, theirs, resolution_words);
  if (!conflicts.ok()) return conflicts.error();
  return resolve_index(index, root, ours, theirs, side, *conflicts, std::nullopt);
}

std::string started_apart_text() {
  // Has no capital at the start and no full stop at the end, because callers such as
  // unrelated_refusal_text set it into sentences of their own.
  return fmt::format(
      "this clone's store ({}) and origin's were started apart: they share no history (as when `olvet init` ran in "
      "a clone whose origin had lost its store ref), so no change merges them. Join them with `olvet resolve-store "
      "keep-mine` (or `take-remote`, `newest`): the records of both are kept, this clone's issues that share an id "
      "with one on origin get the next free ids, the chosen side's project settings win and so does its version of "
      "any other record both hold, and both stores are backed up under refs/olvet/backup/ first",
      store_ref);
}

std::string unrelated_refusal_text() {
  return fmt::format("Refusing to snapshot: {}. The change stays saved in .olvet/ of this clone.", started_apart_text());
}

base::Result<bool> share_history(const fs::path& root, std::string_view a, std::string_view b) {
  // Unlike merge_base_of, this keeps "no common ancestor" apart from "git failed", so that a
  // damaged repository is not reported as two stores started apart.
  auto found = run_direct(plain_git(root, {"merge-base", std::string(a), std::string(b)}));
  if (!found.ok()) return base::reworded(found.error(), fmt::format("Failed to find store merge base: {}", found.message()));
  // 1: no common ancestor; anything else is git failing to read a side.
  if (found->exit_code() == 1 && base::unicode::trim_view(found->out).empty()) return false;
  if (!found->success()) return base::error(fmt::format("git merge-base for the store failed: {}", text_of(found->err)));
  return true;
}

base::Result<std::vector<std::string>> started_apart_conflicts(const fs::path& root, std::string_view ours,
                                                               std::string_view theirs) {
  // Runs the same merge as join_started_apart_trees but stops at the list of conflicts, so a
  // caller can learn what a join would have to decide before it chooses a side.
  const TemporaryIndex index(resolution_words.index_prefix);
  return read_merge_into(index, root, ours, theirs, resolution_words, true);
}

base::Result<ResolvedStoreTree> join_started_apart_trees(const fs::path& root, std::string_view ours,
                                                         std::string_view theirs, StoreConflictSide side,
                                                         const std::string& store_meta_blob) {
  const TemporaryIndex index(resolution_words.index_prefix);
  // Over an empty base, a file that one tip alone holds is taken as added, one that both hold
  // alike is taken once, and one that both hold differently is a conflict. Nothing counts as
  // deleted, since the base holds no file that a side could have removed.
  auto conflicts = read_merge_into(index, root, ours, theirs, resolution_words, true);
  if (!conflicts.ok()) return conflicts.error();
  return resolve_index(index, root, ours, theirs, side, *conflicts, store_meta_blob);
}

}  // namespace olvet::model::git_remote::store
