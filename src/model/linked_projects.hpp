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
#include "base/src/toml/toml_file.hpp"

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

// The per-machine TOML files of linked projects are read and written as base's small
// record files are.
namespace local_file = base::toml::toml_file;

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
