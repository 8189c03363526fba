/*
 * Maps people and linked projects to their TOML keys for the record codec. Each registry
 * description holds just a list, whose elements go through the description of their own record
 * type. Identifying keys are required, while optional details are omitted when unset and read back
 * as unset.
 */
#include "src/model/project_store/people_types.hpp"

namespace base::toml::record_codec {

namespace people_types = olvet::model::project_store::people_types;

const StructDesc& RecordSpec<people_types::PersonRecord>::desc() {
  using R = people_types::PersonRecord;
  // Only the id and name must be present. An unset optional leaves no key, which keeps it distinct
  // from a stored empty string.
  static const StructDesc& d = *new StructDesc("PersonRecord", {
                                                field<&R::user_id>("user_id", Need::Required, Omit::Never),
                                                field<&R::name>("name", Need::Required, Omit::Never),
                                                field<&R::avatar>("avatar", Need::Defaulted, Omit::WhenDefault),
                                                field<&R::title>("title", Need::Defaulted, Omit::WhenDefault),
                                                field<&R::bio>("bio", Need::Defaulted, Omit::WhenDefault),
                                            });
  return d;
}

const StructDesc& RecordSpec<people_types::PeopleRegistry>::desc() {
  using R = people_types::PeopleRegistry;
  // A registry with no people writes no entries key and reads back as empty.
  static const StructDesc& d = *new StructDesc("PeopleRegistry", {
                                                  field<&R::entries>("entries", Need::Defaulted, Omit::WhenDefault),
                                              });
  return d;
}

const StructDesc& RecordSpec<people_types::SharedLinkedProject>::desc() {
  using R = people_types::SharedLinkedProject;
  // The three optional keys are hints for finding the project, so an entry holding just
  // project_id, key and label is complete.
  static const StructDesc& d = *new StructDesc(
      "SharedLinkedProject",
      {
          field<&R::project_id>("project_id", Need::Required, Omit::Never),
          field<&R::key>("key", Need::Required, Omit::Never),
          field<&R::label>("label", Need::Required, Omit::Never),
          field<&R::portable_hint>("portable_hint", Need::Defaulted, Omit::WhenDefault),
          field<&R::repo_url>("repo_url", Need::Defaulted, Omit::WhenDefault),
          field<&R::last_known_export_path>("last_known_export_path", Need::Defaulted, Omit::WhenDefault),
      });
  return d;
}

const StructDesc& RecordSpec<people_types::LinkedProjectRegistryStore>::desc() {
  using R = people_types::LinkedProjectRegistryStore;
  // An empty list is omitted here as well.
  static const StructDesc& d = *new StructDesc("LinkedProjectRegistryStore",
                            {
                                field<&R::entries>("entries", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

}  // namespace base::toml::record_codec
