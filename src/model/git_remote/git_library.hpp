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

// A SHA-1 object id.
struct ObjectId {
  std::array<unsigned char, 20> bytes{};

  // Forty lower-case hexadecimal digits, as git prints it.
  std::string hex() const;
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

// The id git gives `bytes` as a blob, computed without writing anything.
ObjectId blob_id(std::string_view bytes);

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
};

// Writes a tree of the entries, in any order: the tree builder puts them in git's
// canonical order. No entries writes the empty tree.
base::Result<ObjectId> write_tree(git_repository& repo, const std::vector<TreeEntry>& entries, std::string_view action);

// Whether the repository at exactly `path` configures the remote: a URL or a push
// URL under its name, as libgit2 lists remotes.
base::Result<bool> has_remote(const std::filesystem::path& path, std::string_view name);

}  // namespace olvet::model::git_remote::git_library
