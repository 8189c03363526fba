#include "src/model/ownership.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace olvet::model::ownership {

namespace {

constexpr std::array<std::pair<OwnershipTransitionKind, std::string_view>, 5> kKindWords{{
    {OwnershipTransitionKind::Start, "start"},
    {OwnershipTransitionKind::Stop, "stop"},
    {OwnershipTransitionKind::Handoff, "handoff"},
    {OwnershipTransitionKind::Takeover, "takeover"},
    {OwnershipTransitionKind::Done, "done"},
}};

}  // namespace

std::string_view ownership_transition_kind_word(OwnershipTransitionKind kind) {
  for (const auto& [k, word] : kKindWords) {
    if (k == kind) return word;
  }
  return "start";
}

std::optional<OwnershipTransitionKind> ownership_transition_kind_from_word(std::string_view word) {
  for (const auto& [k, w] : kKindWords) {
    if (w == word) return k;
  }
  return std::nullopt;
}

void to_json(base::json::Json& out, OwnershipTransitionKind kind) {
  out = std::string(ownership_transition_kind_word(kind));
}

void to_json(base::json::Json& out, const OwnershipAudit& audit) {
  auto optional_text = [](const std::optional<std::string>& v) {
    return v ? base::json::Json(*v) : base::json::Json(nullptr);
  };
  out = base::json::Json::object();
  out["kind"] = std::string(ownership_transition_kind_word(audit.kind));
  out["actor_id"] = audit.actor_id;
  out["previous_owner_id"] = optional_text(audit.previous_owner_id);
  out["owner_id"] = optional_text(audit.owner_id);
  out["ownership_epoch"] = audit.ownership_epoch;
  out["recorded_at"] = audit.recorded_at;
  if (audit.reason) out["reason"] = *audit.reason;
}

}  // namespace olvet::model::ownership
