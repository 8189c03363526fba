// The land verdict's JSON, the reinstall fact of a landing in the program's own source, and
// the check that a landed issue's recorded identity still holds.
#include <system_error>

#include <nlohmann/json.hpp>

#include "src/model/gates.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"

namespace olvet::model::gates {

namespace fs = std::filesystem;
using base::json::Json;

void to_json(Json& out, const ReinstallFact& fact) {
  out = Json::object();
  out["required"] = fact.required;
  out["reason"] = fact.reason;
  out["remedy"] = fact.remedy;
}

// Keys follow two conventions that readers depend on. Some are present even without data, such as
// scope, correctness_gate and reasons. Others, such as reinstall, integration and advisories, are
// left out when there is nothing to tell.
void to_json(Json& out, const LandVerdict& v) {
  out = Json::object();
  out["status"] = v.status;
  out["blocked"] = v.blocked;
  out["dirty_tree"] = v.dirty_tree;
  if (v.reinstall) to_json(out["reinstall"], *v.reinstall);
  if (v.verification_candidate) {
    out["verification_candidate"] = {{"commit", v.verification_candidate->commit},
                                     {"tree", v.verification_candidate->tree}};
  }
  // Written as null first, so the key exists even when the verdict has no scope.
  out["scope"] = nullptr;
  if (v.scope) to_json(out["scope"], *v.scope);
  contract_view_json(out["scope_contract"], v.scope_contract);
  contract_view_json(out["resolution_contract"], v.resolution_contract);
  out["correctness_gate"] = v.correctness_gate ? Json(*v.correctness_gate) : Json();
  verification_signal::to_json(out["kestrune_verification"], v.kestrune_verification);
  if (v.integration) out["integration"] = *v.integration;
  out["reasons"] = v.reasons;
  if (!v.not_evaluated.empty()) out["not_evaluated"] = v.not_evaluated;
  if (!v.advisories.empty()) out["advisories"] = v.advisories;
  to_json(out["lifecycle"], v.lifecycle);
}

std::vector<std::string> gates_deferred_before_integration() {
  return {"fast-forward integration into the default branch — not evaluated: it runs only once the recorded "
          "verification results clear"};
}

// Both paths are reduced to a canonical repository root before comparing, so a symlinked spelling
// of the same root still matches. A path with no repository, or one that can't be canonicalised,
// gives false rather than an error.
bool built_from(const fs::path& root, const fs::path& build_source_path) {
  const auto canonical_repo = [](const fs::path& path) -> std::optional<fs::path> {
    const auto repo = git_remote::runtime::find_repo_root(path);
    if (!repo.ok()) return std::nullopt;
    std::error_code ec;
    // The error_code overload reports a vanished or unreadable path through ec instead of
    // throwing.
    fs::path canonical = fs::canonical(*repo, ec);
    if (ec) return std::nullopt;
    return canonical;
  };
  const auto project = canonical_repo(root);
  const auto source = canonical_repo(build_source_path);
  // Two failed lookups are both nullopt and would compare equal, so each must hold a value first.
  return project && source && *project == *source;
}

// The changed flag is tested first, which spares the repository lookups for a landing that changed
// nothing.
std::optional<ReinstallFact> reinstall_fact_for_landed_change(const fs::path& root, const fs::path& build_source_path,
                                                             bool changed) {
  if (!changed || !built_from(root, build_source_path)) return std::nullopt;
  return ReinstallFact{true, "this land changed source in the repository that built the running binary",
                       "olvet reinstall"};
}

// The recorded tree must equal the tree of the commit as exact text, and the commit must be HEAD
// or an ancestor of it. A commit that still exists but lies off the current branch therefore
// fails, as does a missing repository.
bool landing_identity_verified(const fs::path& root, std::string_view commit, std::string_view tree) {
  const auto repo = git_remote::runtime::find_repo_root(root);
  if (!repo.ok()) return false;
  const auto facts = git_remote::integration::restore_preview_facts(*repo, commit);
  return facts.target_tree && *facts.target_tree == tree && (facts.target_is_ancestor || facts.target_is_head);
}

}  // namespace olvet::model::gates
