#pragma once
// The repository's registry of linked projects (.olvet/linked-projects.toml, shared
// with the store) and this machine's local checkout of each (.olvet/linked-projects.
// local.toml), joined by `resolve` into one state per link.
//
// These files are also the model for the other per-machine TOML file of linked
// projects: a `load` that gives an empty record for anything it cannot read, a
// `load_checked` that refuses a file which exists but does not read, and a `save` that
// creates .olvet when missing and replaces the file atomically. Writers that would
// replace a file they could not read use `load_checked`, so a torn or hand-broken file
// is never overwritten with "empty plus the change".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/result.hpp"
#include "base/src/toml/path_codec.hpp"
#include "base/src/toml/record_codec.hpp"

namespace olvet::model::linked_projects {

inline constexpr std::size_t kMaxLinkedProjects = 10;
inline constexpr std::string_view kRegistryFile = ".olvet/linked-projects.toml";
inline constexpr std::string_view kLocalMapFile = ".olvet/linked-projects.local.toml";

struct LinkedProject {
  std::string key;  // unique in the registry, compared byte for byte
  std::string label;
  std::optional<std::string> portable_hint;
  std::optional<std::string> repo;  // the git remote address
  std::optional<std::string> project_id;

  friend bool operator==(const LinkedProject&, const LinkedProject&) = default;
};

struct LocalPath {
  std::string key;
  std::filesystem::path path;  // as given to set_path

  friend bool operator==(const LocalPath&, const LocalPath&) = default;
};

struct LocalResolutionMap {
  std::vector<LocalPath> paths;

  // The map read from TOML text; the reader's message when it does not read.
  static base::Result<LocalResolutionMap> from_toml_text(std::string_view text);
  // The map under `root`; empty when the file is missing or does not read.
  static LocalResolutionMap load(const std::filesystem::path& root);
  // Empty when the file is missing; an error naming the file when it exists but does not read.
  static base::Result<LocalResolutionMap> load_checked(const std::filesystem::path& root);
  base::Status save(const std::filesystem::path& root) const;

  // Drops every entry for `key`, then appends (key, path): the key moves to the end.
  void set_path(std::string_view key, const std::filesystem::path& path);

  friend bool operator==(const LocalResolutionMap&, const LocalResolutionMap&) = default;
};

// One link as found on this machine: checked out here, reachable only through its
// remote repository, or neither.
struct LinkedProjectState {
  struct Resolved {
    std::filesystem::path path;
    friend bool operator==(const Resolved&, const Resolved&) = default;
  };
  struct RemoteAvailable {
    std::string repo;
    friend bool operator==(const RemoteAvailable&, const RemoteAvailable&) = default;
  };
  struct Unresolved {
    friend bool operator==(const Unresolved&, const Unresolved&) = default;
  };

  std::string key;
  std::string label;
  std::optional<std::string> project_id;
  std::variant<Resolved, RemoteAvailable, Unresolved> state;

  friend bool operator==(const LinkedProjectState&, const LinkedProjectState&) = default;
};

struct LinkedProjectRegistry {
  std::vector<LinkedProject> projects;  // in the order added

  static base::Result<LinkedProjectRegistry> from_toml_text(std::string_view text);
  static LinkedProjectRegistry load(const std::filesystem::path& root);
  static base::Result<LinkedProjectRegistry> load_checked(const std::filesystem::path& root);
  base::Status save(const std::filesystem::path& root) const;

  // Appends the project; refuses a key already held, then an eleventh entry.
  base::Status add_project(LinkedProject project);

  // One state per entry, in order: Resolved when the first local path of its key names
  // a directory (links followed, a relative path taken from the working directory),
  // else RemoteAvailable when it has a repo, else Unresolved.
  std::vector<LinkedProjectState> resolve(const LocalResolutionMap& map) const;

  friend bool operator==(const LinkedProjectRegistry&, const LinkedProjectRegistry&) = default;
};

// ----- the per-machine TOML files of linked projects -------------------------------

namespace local_file {

// Parses a whole file's text as a TOML document in document order.
base::Result<base::toml::toml_value::Value> parse(std::string_view text);
// The file's text; nothing when it does not exist; an error when it exists but is not
// a regular file, cannot be read or is not UTF-8.
base::Result<std::optional<std::string>> read(const std::filesystem::path& file);
// The refusal of a file that exists but does not read.
base::Error unreadable(const std::filesystem::path& file, std::string_view why);
// Creates the file's folder, then replaces the file atomically with `doc` as TOML text.
// `what` names the record when `doc` failed or does not render ("registry", "local map").
base::Status write(const std::filesystem::path& file, const base::Result<base::toml::toml_value::Table>& doc,
                   std::string_view what);

template <class R>
base::Result<R> from_text(std::string_view text) {
  auto doc = parse(text);
  if (!doc) return doc.error();
  return base::toml::record_codec::read_value<R>(*doc, base::toml::record_codec::Reader::WholeStore);
}

template <class R>
base::Result<R> load_checked(const std::filesystem::path& file) {
  auto text = read(file);
  if (!text) return text.error();
  if (!*text) return R{};
  auto record = from_text<R>(**text);
  if (!record) return unreadable(file, record.message());
  return record;
}

template <class R>
R load(const std::filesystem::path& file) {
  auto record = load_checked<R>(file);
  return record ? std::move(*record) : R{};
}

template <class R>
base::Status save(const std::filesystem::path& file, const R& record, std::string_view what) {
  return write(file, base::toml::record_codec::to_toml_table(record), what);
}

}  // namespace local_file

}  // namespace olvet::model::linked_projects

namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::model::linked_projects::LinkedProject> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::linked_projects::LinkedProjectRegistry> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::linked_projects::LocalPath> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::linked_projects::LocalResolutionMap> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
