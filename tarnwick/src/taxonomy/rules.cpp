#include "tarnwick/src/taxonomy/rules.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <tuple>
#include <utility>

#include "tarnwick/src/language/patterns.hpp"

namespace tarnwick::taxonomy::rules {

namespace {

using harvester::SemanticFingerprint;

bool occurs_in_any(std::string_view needle, const std::vector<std::string>& texts) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(needle) != std::string::npos; });
}

bool any_occurs_in_any(const std::vector<std::string>& needles, const std::vector<std::string>& texts) {
  return std::any_of(needles.begin(), needles.end(), [&](const std::string& n) { return occurs_in_any(n, texts); });
}

bool role_matches(const RoleRule& rule, const SemanticFingerprint& fp) {
  for (const std::string& entry : rule.exports_contain) {
    if (!occurs_in_any(entry, fp.exports)) return false;
  }
  if (!rule.param_type_contains.empty() && !any_occurs_in_any(rule.param_type_contains, fp.param_types)) return false;
  if (!rule.annotation_contains.empty() && !any_occurs_in_any(rule.annotation_contains, fp.annotations)) return false;
  return true;
}

struct Ranked {
  std::uint8_t specificity;
  std::uint64_t priority;
  const std::string* name;
};

// Highest specificity first, then lowest priority; repeated names keep their first place.
std::vector<std::string> ranked_names(std::vector<Ranked> ranked, std::size_t limit) {
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return std::tie(b.specificity, a.priority) < std::tie(a.specificity, b.priority);
  });
  std::vector<std::string> names;
  for (const Ranked& r : ranked) {
    if (names.size() >= limit) break;
    if (std::find(names.begin(), names.end(), *r.name) == names.end()) names.push_back(*r.name);
  }
  return names;
}

std::vector<std::string> select_roles(const Taxonomy& taxonomy, const SemanticFingerprint& fp) {
  std::vector<Ranked> ranked;
  for (const RoleRule& rule : taxonomy.roles) {
    if (role_matches(rule, fp)) ranked.push_back({rule.specificity, rule.priority, &rule.name});
  }
  return ranked_names(std::move(ranked), static_cast<std::size_t>(-1));
}

std::vector<std::string> select_mechanisms(const Taxonomy& taxonomy, const SemanticFingerprint& fp) {
  std::vector<Ranked> ranked;
  for (const MechanismRule& rule : taxonomy.mechanisms) {
    const bool hit = std::any_of(fp.imports.begin(), fp.imports.end(),
                                 [&](const std::string& path) { return path.starts_with(rule.import_prefix); });
    if (hit) ranked.push_back({rule.specificity, rule.priority, &rule.name});
  }
  return ranked_names(std::move(ranked), 2);
}

std::optional<std::string> select_domain(const Taxonomy& taxonomy, const SemanticFingerprint& fp) {
  if (fp.strings.empty()) return std::nullopt;
  std::vector<base::regex::CheckedText> literals;  // checked once for every rule
  literals.reserve(fp.strings.size());
  for (const std::string& s : fp.strings) literals.push_back(base::regex::check_text(s));
  const DomainRule* best = nullptr;
  for (const DomainRule& rule : taxonomy.domains) {
    std::optional<base::regex::Regex> own;  // a rule built by hand brings no compiled pattern
    const base::regex::Regex* re = rule.compiled ? &*rule.compiled : nullptr;
    if (re == nullptr) {
      own = language::patterns::compile(rule.string_pattern);
      if (!own) continue;  // an invalid pattern matches nothing
      re = &*own;
    }
    const bool candidate = std::any_of(literals.begin(), literals.end(), [&](const base::regex::CheckedText& t) {
      return base::regex::search(*re, t).has_value();
    });
    if (!candidate) continue;
    if (best == nullptr || rule.specificity > best->specificity ||
        (rule.specificity == best->specificity && rule.priority < best->priority)) {
      best = &rule;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->name;
}

std::uint8_t role_specificity(const std::vector<std::string>& exports, const std::vector<std::string>& types,
                              const std::vector<std::string>& annotations) {
  return static_cast<std::uint8_t>((exports.empty() ? 0 : 1) + (types.empty() ? 0 : 2) + (annotations.empty() ? 0 : 3));
}

// Puts `added` (in file order) in front of `list`, last added first.
template <class Rule>
void prepend(std::vector<Rule>& list, std::vector<Rule> added) {
  std::reverse(added.begin(), added.end());
  added.insert(added.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  list = std::move(added);
}

}  // namespace

RoleRule role_rule(std::uint64_t priority, std::string name, std::vector<std::string> exports_contain,
                   std::vector<std::string> param_type_contains, std::vector<std::string> annotation_contains) {
  const std::uint8_t specificity = role_specificity(exports_contain, param_type_contains, annotation_contains);
  return RoleRule{std::move(name), std::move(exports_contain), std::move(param_type_contains),
                  std::move(annotation_contains), priority, specificity};
}

std::optional<DomainRule> domain_rule(std::uint64_t priority, std::string name, std::string string_pattern) {
  std::optional<base::regex::Regex> compiled = language::patterns::compile(string_pattern);
  if (!compiled) return std::nullopt;
  return DomainRule{std::move(name), std::move(string_pattern), priority, 3, std::move(compiled)};
}

Taxonomy built_in_taxonomy() {
  Taxonomy t;
  t.roles.push_back(role_rule(0, "Manages", {"Install", "Uninstall"}, {}, {}));
  t.roles.push_back(role_rule(1, "Fetches", {"fetch_"}, {}, {}));
  t.roles.push_back(role_rule(2, "Handles HTTP requests for", {}, {"http.ResponseWriter"}, {}));
  t.roles.push_back(role_rule(3, "Persists", {}, {}, {"gorm", "db"}));
  t.roles.push_back(role_rule(4, "Registers", {"Register"}, {}, {}));
  // The GitHub REST API host, or any repository path.
  t.domains.push_back(*domain_rule(5, "GitHub releases", R"(api\.github\.com|/repos/)"));
  t.domains.push_back(*domain_rule(6, "macOS launch agents", "Library/LaunchAgents"));
  t.domains.push_back(*domain_rule(7, "Windows registry autostart", R"(CurrentVersion\\Run)"));
  t.mechanisms.push_back({"HTTP API", "net/http", 8, 1});
  t.mechanisms.push_back({"SQL", "database/sql", 9, 1});
  t.mechanisms.push_back({"Windows registry", "golang.org/x/sys/windows/registry", 10, 1});
  t.mechanisms.push_back({"subprocess execution", "os/exec", 11, 1});
  t.mechanisms.push_back({"JSON serialization", "encoding/json", 12, 1});
  t.mechanisms.push_back({"file I/O", "std::fs", 13, 1});
  return t;
}

SemanticBadges evaluate(const Taxonomy& taxonomy, const harvester::SemanticFingerprint& fingerprint) {
  SemanticBadges badges;
  badges.roles = select_roles(taxonomy, fingerprint);
  badges.domain = select_domain(taxonomy, fingerprint);
  badges.mechanisms = select_mechanisms(taxonomy, fingerprint);
  return badges;
}

void merge_project_rules(Taxonomy& taxonomy, ProjectTaxonomyFile file) {
  std::uint64_t next = taxonomy.roles.size() + taxonomy.domains.size() + taxonomy.mechanisms.size();
  std::vector<RoleRule> roles;
  for (ProjectRoleRule& r : file.role) {
    roles.push_back(role_rule(next++, std::move(r.badge), std::move(r.exports_contain),
                              std::move(r.param_type_contains), std::move(r.annotation_contains)));
  }
  std::vector<DomainRule> domains;
  for (ProjectDomainRule& d : file.domain) {
    // A pattern that does not compile drops its rule, which takes no priority.
    if (auto rule = domain_rule(next, std::move(d.badge), std::move(d.string_pattern))) {
      domains.push_back(std::move(*rule));
      ++next;
    }
  }
  std::vector<MechanismRule> mechanisms;
  for (ProjectMechanismRule& m : file.mechanism) {
    mechanisms.push_back({std::move(m.badge), std::move(m.import_prefix), next++, 1});
  }
  prepend(taxonomy.roles, std::move(roles));
  prepend(taxonomy.domains, std::move(domains));
  prepend(taxonomy.mechanisms, std::move(mechanisms));
}

}  // namespace tarnwick::taxonomy::rules
