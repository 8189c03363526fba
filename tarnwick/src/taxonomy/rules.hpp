#pragma once
// Taxonomy rules: role, domain and mechanism labels for a file's semantic fingerprint,
// from the built-in rule set and a project's own rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/regex.hpp"
#include "tarnwick/src/harvester.hpp"
#include "tarnwick/src/taxonomy/badges.hpp"
#include "tarnwick/src/taxonomy/project_file.hpp"

namespace tarnwick::taxonomy::rules {

struct RoleRule {
  std::string name;
  std::vector<std::string> exports_contain;      // each in some exported name
  std::vector<std::string> param_type_contains;  // one in some type text, unless empty
  std::vector<std::string> annotation_contains;  // one in some annotation text, unless empty
  std::uint64_t priority = 0;                    // lower wins at equal specificity
  std::uint8_t specificity = 0;                  // 1, 2 and 3 for the three lists; higher wins

  friend bool operator==(const RoleRule&, const RoleRule&) = default;
};

struct DomainRule {
  std::string name;
  std::string string_pattern;  // searched unanchored in each string literal
  std::uint64_t priority = 0;
  std::uint8_t specificity = 3;
  // `string_pattern` compiled when the rule was made; absent for a rule built by hand
  // or one whose pattern does not compile.
  std::optional<base::regex::Regex> compiled;

  friend bool operator==(const DomainRule& a, const DomainRule& b) {
    return a.name == b.name && a.string_pattern == b.string_pattern && a.priority == b.priority &&
           a.specificity == b.specificity;
  }
};

struct MechanismRule {
  std::string name;
  std::string import_prefix;  // a leading part of some import path
  std::uint64_t priority = 0;
  std::uint8_t specificity = 1;

  friend bool operator==(const MechanismRule&, const MechanismRule&) = default;
};

// The rules of one run; every rule holds a different priority.
struct Taxonomy {
  std::vector<RoleRule> roles;
  std::vector<DomainRule> domains;
  std::vector<MechanismRule> mechanisms;

  // The labels and badges of one source file: rule labels, the functions' and statics'
  // badges, and, when no role rule matched, the hint or the shape roles.
  SemanticBadges evaluate_source(std::string_view path, std::string_view text,
                                 const harvester::SemanticFingerprint& fingerprint) const;

  friend bool operator==(const Taxonomy&, const Taxonomy&) = default;
};

// The fourteen built-in rules, priorities 0 to 13 in the order roles, domains, mechanisms.
Taxonomy built_in_taxonomy();

RoleRule role_rule(std::uint64_t priority, std::string name, std::vector<std::string> exports_contain,
                   std::vector<std::string> param_type_contains, std::vector<std::string> annotation_contains);

// A domain rule with its pattern compiled; none when the pattern does not compile.
std::optional<DomainRule> domain_rule(std::uint64_t priority, std::string name, std::string string_pattern);

// The role, domain and mechanism labels of a fingerprint; the other lists stay empty.
SemanticBadges evaluate(const Taxonomy& taxonomy, const harvester::SemanticFingerprint& fingerprint);

// Adds a project's rules in front of each list with the next free priorities (roles,
// then domains, then mechanisms); a domain rule whose pattern does not compile is dropped.
void merge_project_rules(Taxonomy& taxonomy, ProjectTaxonomyFile file);

}  // namespace tarnwick::taxonomy::rules
