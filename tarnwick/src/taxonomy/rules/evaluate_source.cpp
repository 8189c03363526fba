// Source evaluation: everything it reads comes from the one memoised facts bundle.

#include <algorithm>

#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/statics/model.hpp"
#include "tarnwick/src/taxonomy/rules.hpp"
#include "tarnwick/src/taxonomy/rules/function_badges.hpp"
#include "tarnwick/src/taxonomy/rules/role_inference.hpp"
#include "tarnwick/src/taxonomy/rules/surface.hpp"

namespace tarnwick::taxonomy::rules {

SemanticBadges Taxonomy::evaluate_source(std::string_view path, std::string_view text,
                                         const harvester::SemanticFingerprint& fingerprint) const {
  SemanticBadges badges = evaluate(*this, fingerprint);
  const std::shared_ptr<const facts::Facts> f = facts::Facts::extract_shared(path, text);
  const std::vector<std::string> static_badges = statics::model::behavior_badges_from_statics(f->statics);
  std::vector<FunctionSemanticBadges> records =
      function_badges::classify_function_records(text, f->functions, f->error_handling, f->concurrency.sites);
  badges.behaviors = function_badges::aggregate_behaviors(records, static_badges);
  badges.coupling = function_badges::aggregate_coupling(records, static_badges);
  badges.surface = surface::detect_surface_badges(fingerprint, text, records);
  if (badges.roles.empty()) {
    role_inference::ShapeCounts counts;
    std::vector<std::string> type_names;
    type_names.reserve(f->types.size());
    for (const auto& t : f->types) {
      type_names.push_back(t.name);
      if (t.field_count != 0) ++counts.types_with_fields;
      counts.methods += t.method_count;
    }
    counts.types = f->types.size();
    counts.functions = records.size();
    for (const auto& r : records) {
      if (std::find(r.coupling.begin(), r.coupling.end(), "pure-computation") != r.coupling.end()) {
        ++counts.pure_functions;
      }
    }
    counts.exports = fingerprint.exports.size();
    counts.statics = f->statics.size();
    counts.calls = f->calls.calls.size();
    badges.roles = role_inference::roles_without_rules(path, text, fingerprint, type_names, counts);
  }
  badges.functions = std::move(records);
  return badges;
}

}  // namespace tarnwick::taxonomy::rules
