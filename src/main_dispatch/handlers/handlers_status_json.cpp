// The status report's JSON. Values are nlohmann::json, whose objects keep their keys in
// byte order; neighbours' writers that keep declared order are re-sorted here.
#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

#include "base/src/enum_words.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"

namespace olvet::main_dispatch::handlers::handlers_status {

namespace {

using base::json::Json;

// An unset optional leaves its key out instead of writing null. The test is for presence, not for
// the value: a behind_by set to 0 is still written as 0.
template <class T>
void put_optional(Json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

// Works for element types that have a one-argument to_json. Starting from Json::array() makes an
// empty vector print as [], where a default Json would print null.
template <class T>
Json list_of(const std::vector<T>& items) {
  Json out = Json::array();
  for (const T& item : items) out.push_back(to_json(item));
  return out;
}

// Keeps the order and any duplicates of the input; an empty vector gives [], not null.
Json strings(const std::vector<std::string>& items) {
  Json out = Json::array();
  for (const std::string& s : items) out.push_back(s);
  return out;
}

Json health_json(const model::publisher::PublishHealth& health) {
  // The publisher's own writer; parsing its text re-sorts the keys.
  auto parsed = base::json::parse(model::publisher::publish_health_json(health));
  // Text that does not parse is replaced by an object with state "unknown", so one bad part does
  // not cost the whole report and publish_health stays an object.
  if (parsed.ok()) return std::move(parsed).value();
  return Json::object({{"state", "unknown"}});
}

// The neighbour's writer fills an ordered_json through its two-argument to_json; the conversion to
// Json then copies the values into an object with sorted keys.
Json governing_decision_json(const model::service_decisions::GoverningDecisionRef& ref) {
  nlohmann::ordered_json ordered;
  model::service_decisions::to_json(ordered, ref);
  return Json(ordered);
}

// Readers can count on state and path being there; detail appears only when it is set.
Json host_config_fact_json(const toolhost::adapters::HostConfigFact& fact) {
  Json out = Json::object();
  out["state"] = fact.state;
  out["path"] = fact.path;
  put_optional(out, "detail", fact.detail);
  return out;
}

// The registration and the adapter are nested objects of one shape, both written by
// host_config_fact_json. The two actions are the only keys that may be absent.
Json host_readiness_json(const toolhost::adapters::HostReadinessReport& report) {
  Json out = Json::object();
  out["host"] = report.host;
  out["user_registration"] = host_config_fact_json(report.user_registration);
  out["repository_adapter"] = host_config_fact_json(report.repository_adapter);
  out["effective_source"] = report.effective_source;
  out["connectivity"] = report.connectivity;
  out["configured"] = report.configured;
  out["result"] = report.result;
  put_optional(out, "primary_action", report.primary_action);
  put_optional(out, "secondary_action", report.secondary_action);
  return out;
}

}  // namespace

// Only state and build_commit are sure to be there, so a reader must test for the other keys
// before using them.
Json to_json(const BinaryCurrencyReport& report) {
  Json out = Json::object();
  out["state"] = report.state;
  out["build_commit"] = report.build_commit;
  put_optional(out, "source_tip", report.source_tip);
  put_optional(out, "behind_by", report.behind_by);
  put_optional(out, "remedy", report.remedy);
  put_optional(out, "reason", report.reason);
  put_optional(out, "binary_path", report.binary_path);
  return out;
}

// The two counters are written even when they are zero, while the start time and the error are
// left out when unset.
Json to_json(const StoreOwnerReport& report) {
  Json out = Json::object();
  out["state"] = report.state;
  out["workspace_root"] = report.workspace_root;
  put_optional(out, "started_at_unix_secs", report.started_at_unix_secs);
  out["completed_mutations"] = report.completed_mutations;
  out["full_loads"] = report.full_loads;
  put_optional(out, "error", report.error);
  return out;
}

// ahead_by and remote_unknown are both written whatever they hold, so a reader of the count should
// look at the flag too. The times, minutes_stale and fetch_error may be absent.
Json to_json(const StoreSyncReport& report) {
  Json out = Json::object();
  out["store_ref"] = report.store_ref;
  out["state"] = report.state;
  out["ahead_by"] = report.ahead_by;
  out["remote_unknown"] = report.remote_unknown;
  put_optional(out, "last_pushed_at", report.last_pushed_at);
  out["system_action"] = report.system_action;
  out["attention"] = report.attention;
  put_optional(out, "minutes_stale", report.minutes_stale);
  out["currency"] = report.currency;
  put_optional(out, "fetch_error", report.fetch_error);
  put_optional(out, "last_fetched_at", report.last_fetched_at);
  return out;
}

Json to_json(const CodeBranchOption& option) {
  Json out = Json::object();
  out["id"] = option.id;
  out["label"] = option.label;
  out["consequence"] = option.consequence;
  out["git_steps"] = strings(option.git_steps);
  return out;
}

// The options keep the order of the vector, since arrays are not sorted as object keys are.
Json to_json(const CodeBranchDecision& decision) {
  Json out = Json::object();
  out["question"] = decision.question;
  out["recommended"] = decision.recommended;
  out["options"] = list_of(decision.options);
  return out;
}

// Unlike in the store sync object, ahead_by is optional here, as is behind_by: a missing key means
// that no count was set, which differs from a count of 0.
Json to_json(const CodeBranchReport& report) {
  Json out = Json::object();
  put_optional(out, "branch", report.branch);
  put_optional(out, "upstream", report.upstream);
  out["clean"] = report.clean;
  out["dirty"] = report.dirty;
  put_optional(out, "ahead_by", report.ahead_by);
  put_optional(out, "behind_by", report.behind_by);
  out["diverged"] = report.diverged;
  out["fast_forward_possible"] = report.fast_forward_possible;
  out["agent_action"] = report.agent_action;
  // put_optional would assign the raw struct, so the decision goes through its own to_json first.
  // Without a decision the key is left out.
  if (report.decision) out["decision"] = to_json(*report.decision);
  return out;
}

// The variant becomes a kind word, and path accompanies "present" alone. The last branch takes
// whatever is neither of the two tested states, so a new alternative would print as "none" until
// it gets its own branch.
Json to_json(const WorktreeState& state) {
  Json out = Json::object();
  if (std::holds_alternative<WorktreeState::NotGitRepo>(state.value)) {
    out["kind"] = "not_git_repo";
  } else if (const auto* present = std::get_if<WorktreeState::Present>(&state.value)) {
    out["kind"] = "present";
    out["path"] = present->path;
  } else {
    out["kind"] = "none";
  }
  return out;
}

// A complete contract still prints missing as [], so a reader can loop over it without a test.
Json to_json(const ContractView& view) {
  Json out = Json::object();
  out["complete"] = view.complete;
  out["missing"] = strings(view.missing);
  return out;
}

// Each nested part has its own overload, and every key is written. The status arrives as finished
// label text, so no enum is converted here.
Json to_json(const FocusReport& report) {
  Json out = Json::object();
  out["id"] = report.id;
  out["title"] = report.title;
  out["status_label"] = report.status_label;
  out["worktree"] = to_json(report.worktree);
  out["scope"] = to_json(report.scope);
  out["resolution"] = to_json(report.resolution);
  out["umbrella_ready"] = report.umbrella_ready;
  return out;
}

Json to_json(const BlockedReport& report) {
  Json out = Json::object();
  out["commands"] = strings(report.commands);
  out["reason"] = report.reason;
  return out;
}

// recovery is a command to run, such as "olvet start A-1" for the state "unstarted_focus".
Json to_json(const LifecycleAlert& alert) {
  Json out = Json::object();
  out["issue_id"] = alert.issue_id;
  out["state"] = alert.state;
  out["detail"] = alert.detail;
  out["recovery"] = alert.recovery;
  return out;
}

Json to_json(const DurabilityReport& report) {
  Json out = Json::object();
  // The enum is turned into its word first; assigned directly, the library would by default write
  // its integer value.
  out["state"] = std::string(base::enum_words::word(report.state));
  out["summary"] = report.summary;
  out["on"] = report.on;
  put_optional(out, "remote", report.remote);
  return out;
}

// The flags are written even when false, so only last_pushed_at can be absent.
Json to_json(const PublishLine& line) {
  Json out = Json::object();
  out["label"] = line.label;
  out["ahead_by"] = line.ahead_by;
  out["behind_by"] = line.behind_by;
  out["remote_unknown"] = line.remote_unknown;
  out["watermark_matches_tip"] = line.watermark_matches_tip;
  out["origin_has_none"] = line.origin_has_none;
  out["started_apart"] = line.started_apart;
  put_optional(out, "last_pushed_at", line.last_pushed_at);
  return out;
}

Json to_json(const UrgentReviewReport& report) {
  Json out = Json::object();
  out["ready_count"] = report.ready_count;
  out["blocked_count"] = report.blocked_count;
  out["top_ready"] = strings(report.top_ready);
  put_optional(out, "guidance", report.guidance);
  return out;
}

// Absence is shown in three ways that readers depend on: focus and blocked become null, some keys
// such as lifecycle_alert and nag are left out, and lists such as publish and host_readiness stay
// as []. The order of the assignments does not reach the output: root is set first, yet
// active_plan is printed before it.
Json to_json(const StatusReport& report) {
  Json out = Json::object();
  out["root"] = report.root;
  out["store_ok"] = report.store_ok;
  out["binary_currency"] = to_json(report.binary_currency);
  // Written only when there is something to report, as with leaked_worktrees and nag below; an
  // empty list leaves no key.
  if (!report.quarantined_records.empty()) {
    Json quarantined = Json::array();
    for (const auto& q : report.quarantined_records) quarantined.push_back(model::project_store::types::to_json(q));
    out["quarantined_records"] = std::move(quarantined);
  }
  out["owner"] = to_json(report.owner);
  out["active_plan"] = report.active_plan;
  out["store_sync"] = to_json(report.store_sync);
  out["code_branch"] = to_json(report.code_branch);
  // Json(nullptr) gives both arms of the conditional the same type and keeps the key in place with
  // a null value.
  out["focus"] = report.focus ? to_json(*report.focus) : Json(nullptr);
  out["recommended_next"] = report.recommended_next;
  out["blocked"] = report.blocked ? to_json(*report.blocked) : Json(nullptr);
  out["durability"] = to_json(report.durability);
  out["publish"] = list_of(report.publish);
  out["publish_health"] = health_json(report.publish_health);
  if (!report.leaked_worktrees.empty()) out["leaked_worktrees"] = strings(report.leaked_worktrees);
  if (report.lifecycle_alert) out["lifecycle_alert"] = to_json(*report.lifecycle_alert);
  // Built by hand because list_of calls the one-argument to_json, while these references need the
  // re-sorting helper. The key is written even when the list is empty.
  Json governing = Json::array();
  for (const auto& ref : report.governing_decisions) governing.push_back(governing_decision_json(ref));
  out["governing_decisions"] = std::move(governing);
  out["urgent_review"] = to_json(report.urgent_review);
  if (!report.nag.empty()) {
    Json nag = Json::array();
    // Each reminder goes out as its enum word, in the order of the report.
    for (const auto n : report.nag) nag.push_back(std::string(base::enum_words::word(n)));
    out["nag"] = std::move(nag);
  }
  Json hosts = Json::array();
  for (const auto& h : report.host_readiness) hosts.push_back(host_readiness_json(h));
  out["host_readiness"] = std::move(hosts);
  return out;
}

}  // namespace olvet::main_dispatch::handlers::handlers_status
