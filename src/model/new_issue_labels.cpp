/*
 * Picks the labels offered to a new issue; the load result is tested before its value is touched,
 * and an empty stored registry counts as none.
 */
#include "src/model/new_issue_labels.hpp"

#include "src/model/project_store/container.hpp"

namespace olvet::model::new_issue_labels {

using project_store::types::LabelRegistry;

LabelRegistry label_registry_for_new_issue(const std::filesystem::path& root) {
  auto store = project_store::container::load_meta(root);
  if (store.ok() && !store->labels.entries.empty()) return store->labels;
  return LabelRegistry{LabelRegistry::canonical_entries()};
}

}  // namespace olvet::model::new_issue_labels
