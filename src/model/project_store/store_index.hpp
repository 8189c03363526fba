#pragma once
// A compact index of the store's issues: every issue record in brief (without its long
// texts: description, resolution, comments, ownership history, shape facts and version
// impact, nor its files, links, decisions and document), so that a command that reads
// or writes a few issues answers the store-wide questions (an id exists, its status, a
// dependency, who replaces whom, the highest number of a category) without reading
// every record. Kept in `.olvet/cache/issue-index`; it names the tree of the issues
// folder it was built from, and is trusted only for that tree: a reader with another
// store base brings it up to date from the two trees (only the record files that
// differ are read, from the object database), and lays the record files that saves
// noted since the base over it, read from the disk. A commit writes only the rows it
// changed, beside the rows file (`issue-index-delta`, naming the rows file's tree), and
// folds them into the rows file once they grow; each file is replaced whole, so a
// killed writer leaves the old or the new one, and a delta naming another tree than
// the rows file's is not used.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/project_store/issue_types.hpp"
#include "src/model/project_store/types.hpp"

struct git_repository;

namespace olvet::model::project_store::store_index {

// The record with only what the index keeps.
issue_types::IssueRecord brief_of(issue_types::IssueRecord record);

// What a pass over every issue sees of one, read from its row without building a record.
struct BriefRow {
  std::string_view id;
  issue_types::IssueStatus status = issue_types::IssueStatus::Backlog;
  std::optional<std::string_view> recorded_at;
  std::optional<std::string_view> closed_at;
  // The labels: the row's field as kept (items apart by 0x1f), or a record's own list.
  std::string_view label_field;
  const std::vector<std::string>* label_list = nullptr;

  bool labelled(std::string_view label) const;
};

struct IssueIndex {
  // The issues folder's tree in the store base this index stands for; empty without one.
  std::string tree;
  // One row per record file of the tree `rows_tree`, in file-name order (the project
  // order), read in place from what `text` holds (shared by copies).
  std::shared_ptr<const void> text;
  std::string_view rows;
  std::vector<std::uint32_t> starts;
  std::string rows_tree;
  // The rows (by file name; nothing: removed) that bring `rows` from `rows_tree` to
  // `tree`, as kept beside them.
  std::map<std::string, std::optional<std::string>> delta;
  // What is laid over the rows, by file name (nothing: removed): the delta's rows, and
  // the record files noted since the base, read from the disk.
  std::map<std::string, std::optional<issue_types::IssueRecord>> overlay;
  // The file names of the overlay that are noted record files.
  std::vector<std::string> noted;
  // Record files that do not read, in the tree or on the disk, as a whole load sets them
  // aside (path below the store directory).
  std::vector<types::QuarantinedRecord> unreadable;
  // Some record file holds another id than the one it is named for: only a whole load
  // finds such an issue by its id.
  bool misfiled = false;
  // The rows (by file name) whose times a load fills, kept with the index.
  std::vector<std::string> unstamped_rows;

  // The ids of the issues whose record lacks a time its status asks for (recorded, start
  // or close time) or holds one it does not: a load fills them in memory, and the next
  // save writes them, as a whole load's does.
  std::vector<std::string> unstamped() const;

  // The issue of that id, in brief.
  std::optional<issue_types::IssueRecord> find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id).has_value(); }
  // Every issue's id, status and title, in project order.
  void each(const std::function<void(std::string_view id, issue_types::IssueStatus status, std::string_view title)>&
                visit) const;
  // Every issue in brief, in project order.
  std::vector<issue_types::IssueRecord> all() const;
  // Every issue's id, status, labels and times, in project order, no record built.
  void each_brief(const std::function<void(const BriefRow&)>& visit) const;
  // The first issue, in project order, holding the extra field `name` with `value`.
  std::optional<issue_types::IssueRecord> with_extra_field(std::string_view name, std::string_view value) const;
  // The ids of the issues that name this one of the project as their replacement, in
  // project order.
  std::vector<std::string> replacing(std::string_view id) const;
  std::size_t size() const;
  // How many issues come before the record file `name` in project order.
  std::size_t rank(std::string_view name) const;
};

// The index for the store base `base_commit` of the repository and the noted record
// paths (below the store directory), brought up to date and written back when it stood
// for another tree; nothing when the base is not in the repository.
// `read_before`: the index this process read earlier; taken (with the noted record files
// laid over it again) instead of the kept one when it stands for the same tree.
base::Result<IssueIndex> open_index(git_repository& repo, const std::filesystem::path& store_dir,
                                    const std::string& base_commit, const std::vector<std::string>& noted_paths,
                                    const IssueIndex* read_before = nullptr);

// How many issue record files `open_index` would read from the object database to bring
// the kept index to the store base `base_commit` (0: it stands for that tree); nothing
// when none is kept or its tree is gone, so that it would be built from every record.
// Reads the kept index and the two trees, no record.
std::optional<std::size_t> records_behind(git_repository& repo, const std::filesystem::path& store_dir,
                                          const std::string& base_commit);

// The same index with the record files noted now (`noted_paths`) laid over it again in
// place of those noted when it was read: for a commit of the same store base.
IssueIndex relaid(const IssueIndex& index, const std::filesystem::path& store_dir,
                  const std::vector<std::string>& noted_paths);

// The index kept for the store as one text, its rows brought to the tree it names, as
// the rows file alone holds it after a fold; nothing when none is kept.
std::optional<std::string> kept_form(const std::filesystem::path& store_dir);

// The issue record files of the store in `store_dir` (of a repository's main work tree)
// that do not read, from its issue index; nothing when no index stands for the working
// store (a store outside git, no store base, record folders changed by someone else).
std::optional<std::vector<types::QuarantinedRecord>> unreadable_issue_records(const std::filesystem::path& store_dir);

// Whether an index is kept for the store.
bool kept(const std::filesystem::path& store_dir);

// After a commit of `tree_commit` whose issues were the index's with its overlay: the
// index written for that commit's issues folder, the overlay taken into its rows.
void commit_index(git_repository& repo, const std::filesystem::path& store_dir, const IssueIndex& index,
                  const std::string& tree_commit);

}  // namespace olvet::model::project_store::store_index
