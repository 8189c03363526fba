/*
 * Selects the issues of an epic by comparing id text with a prefix, copying each match and leaving
 * the input list as it was.
 */
#include "src/model/service_structure.hpp"

namespace olvet::model::service_structure {

bool issue_in_epic(std::string_view issue_id, std::string_view prefix) {
  // The size test comes first so that the index stays in range when the id equals the prefix.
  return issue_id.size() > prefix.size() && issue_id.starts_with(prefix) && issue_id[prefix.size()] == '-';
}

std::vector<model_types::Issue> epic_issue_summary(const std::vector<model_types::Issue>& issues,
                                                   std::string_view prefix) {
  std::vector<model_types::Issue> out;
  for (const model_types::Issue& issue : issues) {
    if (issue_in_epic(issue.id, prefix)) out.push_back(issue);
  }
  return out;
}

}  // namespace olvet::model::service_structure
