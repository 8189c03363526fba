#pragma once
// The rules a repository adds to the built-in taxonomy, as written in its
// "morvex-taxonomy.yaml", and the reader of that text.

#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

namespace tarnwick::taxonomy {

struct ProjectRoleRule {
  std::string badge;
  std::vector<std::string> exports_contain;
  std::vector<std::string> param_type_contains;
  std::vector<std::string> annotation_contains;

  friend bool operator==(const ProjectRoleRule&, const ProjectRoleRule&) = default;
};

struct ProjectDomainRule {
  std::string badge;
  std::string string_pattern;

  friend bool operator==(const ProjectDomainRule&, const ProjectDomainRule&) = default;
};

struct ProjectMechanismRule {
  std::string badge;
  std::string import_prefix;

  friend bool operator==(const ProjectMechanismRule&, const ProjectMechanismRule&) = default;
};

struct ProjectTaxonomyFile {
  std::vector<ProjectRoleRule> role;
  std::vector<ProjectDomainRule> domain;
  std::vector<ProjectMechanismRule> mechanism;

  friend bool operator==(const ProjectTaxonomyFile&, const ProjectTaxonomyFile&) = default;
};

// The file's name at the repository root.
inline constexpr std::string_view kTaxonomyFileName = "morvex-taxonomy.yaml";

// Reads the text of a taxonomy file: UTF-8 holding exactly one YAML document. Keys not
// known are ignored with their values; a repeated key, a missing required key or a value
// of the wrong shape refuses the whole file.
base::Result<ProjectTaxonomyFile> parse_project_taxonomy(std::string_view text);

}  // namespace tarnwick::taxonomy
