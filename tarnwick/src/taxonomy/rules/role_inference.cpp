#include "tarnwick/src/taxonomy/rules/role_inference.hpp"

#include <algorithm>

#include "base/src/unicode.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/taxonomy/rules/role_inference/helpers.hpp"
#include "tarnwick/src/taxonomy/rules/surface.hpp"

namespace tarnwick::taxonomy::rules::role_inference {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool is_config_file(std::string_view path, std::string_view text, const harvester::SemanticFingerprint& fp,
                    const std::vector<std::string>& type_names) {
  const auto config = [](const std::string& n) { return helpers::is_config_name(n); };
  if (std::any_of(type_names.begin(), type_names.end(), config)) return true;
  if (std::any_of(fp.exports.begin(), fp.exports.end(), config)) return true;
  std::string_view stem = semantic_language::stem_of(path);
  if (!base::unicode::is_valid_utf8(stem)) stem = {};
  while (stem.starts_with('_')) stem.remove_prefix(1);
  if (helpers::is_config_name(stem)) return true;
  if (!surface::imports_contain_any(fp.imports, {"os", "std::env", "dotenv", "env", "config"})) return false;
  int reads = 0;
  for (std::string_view marker : {"os.environ", "getenv(", "std::env::var", "env::var("}) reads += contains(text, marker);
  return reads >= 2;
}

}  // namespace

void push_role(std::vector<std::string>& roles, std::string_view label) {
  if (std::find(roles.begin(), roles.end(), label) == roles.end()) roles.emplace_back(label);
}

std::vector<std::string> heuristic_roles(std::string_view path, std::string_view text,
                                         const harvester::SemanticFingerprint& fingerprint,
                                         const std::vector<std::string>& type_names, const ShapeCounts& counts) {
  const std::uint64_t T = counts.types, D = counts.types_with_fields, M = counts.methods, F = counts.functions,
                      P = counts.pure_functions, E = counts.exports, S = counts.statics, C = counts.calls;
  std::vector<std::string> roles;
  if (helpers::is_entry_point(path) && F >= 2) push_role(roles, "controller");
  if (is_config_file(path, text, fingerprint, type_names)) push_role(roles, "config");
  if (F > 0 && T > 0 && M > 0 && (F <= 2 * T || (D > 0 && F <= 4 * T) || (T >= 4 && 2 * M >= F))) {
    push_role(roles, "model");
  }
  if (T == 1 && D > 0 && F < 5) push_role(roles, "model");
  if (T > 0 && F == 0) push_role(roles, "model");
  if ((F >= 2 && 2 * P >= F && D == 0) || (T == 0 && F > 0 && P == F)) push_role(roles, "utility");
  if ((T >= 3 && T > F) || (D > 0 && 2 * T >= F && C <= 5 * T)) push_role(roles, "model");
  for (std::string_view marker : {"dispatch_request", "dispatch(", "route(", "handle_request", "handler(", "as_view("}) {
    if (contains(text, marker)) {
      push_role(roles, "controller");
      break;
    }
  }
  if ((F >= 8 && F >= 4 * T) || (F >= 3 && T <= 1 && S == 0 && E >= 2) || (F >= 6 && F > 3 * T && E >= 3)) {
    push_role(roles, "utility");
  }
  if (T > 0 && D > 0 && 3 * T >= F) push_role(roles, "model");
  if (T == 1 && M >= 6 && C >= 2 * M + 4) push_role(roles, "controller");
  if (F >= 2 && C > 5 * F) push_role(roles, "controller");
  return roles;
}

std::vector<std::string> roles_without_rules(std::string_view path, std::string_view text,
                                             const harvester::SemanticFingerprint& fingerprint,
                                             const std::vector<std::string>& type_names, const ShapeCounts& counts) {
  if (auto hint = helpers::extract_vessik_role_annotation(text)) return {std::move(*hint)};
  if (helpers::is_test_file(path)) return {};
  return heuristic_roles(path, text, fingerprint, type_names, counts);
}

}  // namespace tarnwick::taxonomy::rules::role_inference
