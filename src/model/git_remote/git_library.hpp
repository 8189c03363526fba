#pragma once
// The one place that calls libgit2, the in-process git library. Its headers stay in
// the source file; callers see paths, texts, object ids and base::Result values.
// Failures of object writes read "Failed to {action} through libgit2: {error}".

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

struct git_repository;  // libgit2's repository handle

namespace olvet::model::git_remote::git_library {

inline constexpr std::string_view library_name = "libgit2";

// Opens the repository at exactly `path` (a work-tree directory or a `.git`
// directory; no upward search), takes its main repository (itself, or the owning
// repository of a linked worktree) and gives that one's work-tree directory as
// libgit2 names it (with a trailing separator); nothing when the main repository is
// bare.
base::Result<std::optional<std::filesystem::path>> main_worktree_dir(const std::filesystem::path& path);

struct RepositoryCloser {
  void operator()(git_repository* repo) const;
};
// An open repository. One thread at a time may use it.
using Repository = std::unique_ptr<git_repository, RepositoryCloser>;

// Opens the repository at exactly `path` (no upward search).
base::Result<Repository> open_repository(const std::filesystem::path& path);

// The main repository of the repository at exactly `path`, open, and its work-tree
// directory as `main_worktree_dir` gives it: one open, two for a linked worktree.
struct MainRepository {
  Repository repo;
  std::optional<std::filesystem::path> workdir;
};
base::Result<MainRepository> open_main_repository(const std::filesystem::path& path);

// A SHA-1 object id.
struct ObjectId {
  std::array<unsigned char, 20> bytes{};

  // Forty lower-case hexadecimal digits, as git prints it.
  std::string hex() const;
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

// The id git gives `bytes` as a blob, computed without writing anything.
ObjectId blob_id(std::string_view bytes);

// Whether the repository's object database holds the object (no object is read).
bool has_object(git_repository& repo, const ObjectId& id);

// Writes `bytes` as a blob into the repository's object database.
base::Result<ObjectId> write_blob(git_repository& repo, std::string_view bytes, std::string_view action);

enum class EntryMode : std::uint32_t {
  Tree = 0040000,
  Blob = 0100644,
  Executable = 0100755,
  Link = 0120000,
};

struct TreeEntry {
  std::string name;  // one path component, as bytes
  EntryMode mode = EntryMode::Blob;
  ObjectId id;
  friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};

// Writes a tree of the entries, in any order: the tree builder puts them in git's
// canonical order. No entries writes the empty tree.
base::Result<ObjectId> write_tree(git_repository& repo, const std::vector<TreeEntry>& entries, std::string_view action);

// One path of a tree to change: set to a blob (with its mode), or removed without one.
struct PathChange {
  std::string path;  // components joined with "/"
  std::optional<ObjectId> blob;
  EntryMode mode = EntryMode::Blob;
};

// The tree `base` with only the changed paths replaced: each path set to its blob, its
// folders made as needed, or removed (a folder left empty goes too). No path of `base`
// is read but those on the way to a change. Nothing as `base` starts from no tree.
base::Result<ObjectId> updated_tree(git_repository& repo, const std::optional<ObjectId>& base,
                                    const std::vector<PathChange>& changes, std::string_view action);

// The id of the entry at `path` below the tree (a commit stands for its tree); nothing
// when there is none.
base::Result<std::optional<ObjectId>> entry_at(git_repository& repo, const ObjectId& tree_or_commit,
                                               std::string_view path, std::string_view action);

// The entries of one tree (not below it), in git's tree order.
base::Result<std::vector<TreeEntry>> tree_entries(git_repository& repo, const ObjectId& tree, std::string_view action);

// The entries of one tree that another tree lacks or holds with another id or mode, by
// name, with the id `after` gives them (nothing: `after` has no such entry). Either
// tree may be absent (no entries).
struct EntryChange {
  std::string name;
  std::optional<ObjectId> id;
};
base::Result<std::vector<EntryChange>> changed_entries(git_repository& repo, const std::optional<ObjectId>& before,
                                                       const std::optional<ObjectId>& after, std::string_view action);

// The object id of forty hexadecimal digits (either case); nothing for anything else.
std::optional<ObjectId> parse_object_id(std::string_view hex);

// One entry of a tree listed with its subtrees: a blob, a link or a submodule.
struct TreeFile {
  std::string path;        // components joined with "/", as bytes
  std::uint32_t mode = 0;  // as git stores it: 0100644, 0100755, 0120000, 0160000
  ObjectId id;
};

// Every entry below the tree (a commit stands for its tree) that is not itself a
// tree, in git's tree order.
base::Result<std::vector<TreeFile>> tree_files(git_repository& repo, const ObjectId& tree_or_commit,
                                               std::string_view action);

// The bytes of a blob.
base::Result<std::string> read_blob(git_repository& repo, const ObjectId& blob, std::string_view action);

// ----- commits and refs ---------------------------------------------------------------

// A name, an e-mail address and a time with its offset from UTC.
struct Signature {
  std::string name;
  std::string email;
  std::int64_t unix_seconds = 0;
  int offset_minutes = 0;

  friend bool operator==(const Signature&, const Signature&) = default;
};

enum class IdentityRole { Author, Committer };

// The identity git would put on a new commit in that role: GIT_AUTHOR_NAME,
// GIT_AUTHOR_EMAIL and GIT_AUTHOR_DATE (GIT_COMMITTER_* for the committer) first,
// then the configuration's author.* (committer.*) and user.* keys, then EMAIL for the
// address; the current time in the local offset without a date. An identity that
// names nobody fails, saying what to configure; git's guess from the system account
// is not made.
base::Result<Signature> commit_identity(git_repository& repo, IdentityRole role);

// Writes a commit of `tree` with the parents in order (none, one, or two for a
// merge) and the message (a final line end added when missing), author and committer
// as `commit_identity` resolves them. Moves no ref.
base::Result<ObjectId> write_commit(git_repository& repo, const ObjectId& tree, const std::vector<ObjectId>& parents,
                                    std::string_view message, std::string_view action);

// The object a direct ref names; nothing when the ref is absent or symbolic.
base::Result<std::optional<ObjectId>> read_direct_ref(git_repository& repo, std::string_view name,
                                                      std::string_view action);

// The tree of a commit.
base::Result<ObjectId> commit_tree_id(git_repository& repo, const ObjectId& commit, std::string_view action);

// Moves the ref to `new_id` in one locked update, only while it still holds
// `expected_old`; a ref deleted meanwhile is created again. Without `expected_old`
// the ref must not exist yet. A ref moved by someone else, or a lock file left by
// another writer, fails the move and is left as it is.
base::Status move_ref(git_repository& repo, std::string_view name, const ObjectId& new_id,
                      const std::optional<ObjectId>& expected_old, std::string_view log_message,
                      std::string_view action);

// Whether the repository at exactly `path` configures the remote: a URL or a push
// URL under its name, as libgit2 lists remotes.
base::Result<bool> has_remote(const std::filesystem::path& path, std::string_view name);
base::Result<bool> has_remote(git_repository& repo, std::string_view name);

// ----- reads, as git's own read-only queries answer them ------------------------------
// Each runs in this process against what is on disk at the call: refs, packed refs
// and configuration files are read afresh, so a ref another process moved after the
// repository was opened is seen. None keeps a value between calls.

// Opens the repository `git -C dir` would use: `dir` or the nearest directory above it
// that is one, stopping at GIT_CEILING_DIRECTORIES as git does.
base::Result<Repository> discover_repository(const std::filesystem::path& dir);

// What `git -C dir rev-parse --path-format=absolute --git-common-dir` prints: the folder
// of the repository's refs and objects (the main `.git` of a linked worktree).
base::Result<std::filesystem::path> common_dir(const std::filesystem::path& dir);

// What `git rev-parse --verify --quiet REVISION` prints: the object id the revision
// names (a ref, a short name git expands, "X^{commit}", "X^{tree}", "X:path", HEAD,
// forty hexadecimal digits taken as they are); nothing when it names no single
// object. A repository that cannot be read fails.
base::Result<std::optional<std::string>> resolve_revision(git_repository& repo, std::string_view revision);
base::Result<std::optional<std::string>> resolve_revision(const std::filesystem::path& dir, std::string_view revision);

// What `git write-tree` prints in `dir`: the id of the tree its index holds, written to
// the object database. The objects the index names are not checked, as git does: for
// comparing an index with a tree written from it before.
base::Result<std::string> index_tree_id(const std::filesystem::path& dir);

// `git symbolic-ref --short HEAD`: the branch HEAD names ("refs/heads/" left off),
// unborn or not; nothing when HEAD is detached.
base::Result<std::optional<std::string>> head_branch(const std::filesystem::path& dir);

// A ref by its full name and the short name `git rev-parse --abbrev-ref` prints for it.
struct AbbreviatedRef {
  std::string full;
  std::string abbreviated;
  friend bool operator==(const AbbreviatedRef&, const AbbreviatedRef&) = default;
};

// The branch `git rev-parse --abbrev-ref HEAD` names; nothing where git names none
// (HEAD detached, or on a branch without commits). Fails where git's answer needs git
// itself: a short name another ref could also mean, a branch that is a symbolic ref.
base::Result<std::optional<AbbreviatedRef>> abbreviated_head(git_repository& repo);

// The ref `git rev-parse --abbrev-ref --symbolic-full-name @{u}` names, from the
// configuration as `config_get_all` reads it; nothing where git names none (HEAD
// detached or on a branch without commits, no upstream configured, its
// remote-tracking ref absent). Fails where the answer needs git itself: several merge
// keys, no remote key, a remote without exactly one plain "refs/heads/*" fetch rule, a
// short name another ref could also mean.
base::Result<std::optional<AbbreviatedRef>> abbreviated_upstream(git_repository& repo);

// Whether commit counts read in process are git's own: no shallow history, grafts or
// replacement refs, which git honours and the library does not.
bool history_read_as_git_does(git_repository& repo);

// `git merge-base --is-ancestor A B`: whether commit A is B or one of B's ancestors.
// A revision that names no commit fails.
base::Result<bool> is_ancestor(git_repository& repo, std::string_view ancestor, std::string_view descendant);
base::Result<bool> is_ancestor(const std::filesystem::path& dir, std::string_view ancestor, std::string_view descendant);

// `git merge-base A B`: a best common ancestor of the two commits; nothing when they
// share none. A revision that names no commit fails.
base::Result<std::optional<std::string>> merge_base(const std::filesystem::path& dir, std::string_view first,
                                                    std::string_view second);

// `git rev-list --count BASE..TIP` of two commits: those reachable from TIP and not
// from BASE. A revision that names no commit fails (git would count a tree as none).
base::Result<std::uint64_t> count_commits(git_repository& repo, std::string_view base, std::string_view tip);
base::Result<std::uint64_t> count_commits(const std::filesystem::path& dir, std::string_view base,
                                          std::string_view tip);

// `git config --get-all KEY`: every value in git's order (system, global, the
// repository's own file, its worktree file, then GIT_CONFIG_COUNT's entries),
// honouring GIT_CONFIG_NOSYSTEM, GIT_CONFIG_SYSTEM and GIT_CONFIG_GLOBAL. A key set
// without "=" reads as empty.
base::Result<std::vector<std::string>> config_get_all(git_repository& repo, std::string_view key);
base::Result<std::vector<std::string>> config_get_all(const std::filesystem::path& dir, std::string_view key);

// `git config --local --bool --get KEY`: the repository's own configuration file
// alone, the last value as a boolean; nothing when unset; a value that is no
// boolean fails, naming the key.
base::Result<std::optional<bool>> config_local_bool(git_repository& repo, std::string_view key);
base::Result<std::optional<bool>> config_local_bool(const std::filesystem::path& dir, std::string_view key);

enum class UrlDirection { Fetch, Push };

// `git remote get-url [--push] NAME`: the first URL with url.<base>.insteadOf
// applied; for a push, the first push URL (insteadOf applied), else the URL rewritten
// by pushInsteadOf, else the fetch URL. A remote configured without a URL gives its
// own name, as git does; nothing when no key of the remote is configured.
base::Result<std::optional<std::string>> remote_url(git_repository& repo, std::string_view name,
                                                    UrlDirection direction);
base::Result<std::optional<std::string>> remote_url(const std::filesystem::path& dir, std::string_view name,
                                                    UrlDirection direction);

}  // namespace olvet::model::git_remote::git_library
