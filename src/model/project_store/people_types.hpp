#pragma once
// The stored people of a project, and the store's own list of linked projects, which
// is carried through every load and save unchanged.

#include <optional>
#include <string>
#include <vector>

#include "base/src/toml/record_codec.hpp"

namespace olvet::model::project_store::people_types {

struct PersonRecord {
  std::string user_id;
  std::string name;
  std::optional<std::string> avatar;  // "stored:<ext>", an image address, or text shown in its place
  std::optional<std::string> title;
  std::optional<std::string> bio;

  friend bool operator==(const PersonRecord&, const PersonRecord&) = default;
};

// The `people` table of the whole-store document.
struct PeopleRegistry {
  std::vector<PersonRecord> entries;

  friend bool operator==(const PeopleRegistry&, const PeopleRegistry&) = default;
};

struct SharedLinkedProject {
  std::string project_id;
  std::string key;
  std::string label;
  std::optional<std::string> portable_hint;
  std::optional<std::string> repo_url;
  std::optional<std::string> last_known_export_path;

  friend bool operator==(const SharedLinkedProject&, const SharedLinkedProject&) = default;
};

// The `linked_projects` section of the store.
struct LinkedProjectRegistryStore {
  std::vector<SharedLinkedProject> entries;

  friend bool operator==(const LinkedProjectRegistryStore&, const LinkedProjectRegistryStore&) = default;
};

}  // namespace olvet::model::project_store::people_types

namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::model::project_store::people_types::PersonRecord> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::people_types::PeopleRegistry> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::people_types::SharedLinkedProject> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::people_types::LinkedProjectRegistryStore> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
