/*
 * Changes who owns an issue and records each change in the issue's history. `apply_transition`
 * checks a person's request against the current owner and answers applied, unchanged or refused,
 * while `assign_owner` sets the owner without asking who may do so. Both raise `ownership_epoch`
 * by one per recorded change and store the same number in the audit entry, so history and issue
 * agree. The rest turns kinds and audits into JSON and describes the audit's stored TOML form.
 */
#include "src/model/ownership.hpp"
#include "src/model/ownership_transition.hpp"

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::ownership {

std::string_view ownership_transition_kind_word(OwnershipTransitionKind kind) {
  return base::enum_words::word(kind);
}

std::optional<OwnershipTransitionKind> ownership_transition_kind_from_word(std::string_view word) {
  return base::enum_words::from_word<OwnershipTransitionKind>(word);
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

namespace {

// The trimmed text; nothing when absent or blank.
std::optional<std::string> trimmed_present(const std::optional<std::string>& text) {
  if (!text || base::unicode::is_blank(*text)) return std::nullopt;
  return base::unicode::trim(*text);
}

}  // namespace

base::Result<OwnershipTransitionResult> apply_transition(model_types::Issue& issue, OwnershipTransitionKind kind,
                                                         std::string_view actor_text,
                                                         const std::optional<std::string>& target,
                                                         const std::optional<std::string>& reason,
                                                         std::string_view recorded_at) {
  using R = OwnershipTransitionResult;
  const std::string actor = base::unicode::trim(actor_text);
  if (actor.empty()) return base::error("ownership transition requires a non-empty actor person id");
  const std::optional<std::string> current = issue.owner_id;
  const std::uint64_t epoch = issue.ownership_epoch;
  const bool by_actor = current && *current == actor;
  // Built from the state before any change, so a refusal reports the present holder and epoch.
  const R refused{R::Refused{current, epoch}};

  std::optional<std::string> new_owner;
  switch (kind) {
    case OwnershipTransitionKind::Start:
      if (by_actor) return R{R::Unchanged{}};
      if (current) return refused;
      new_owner = actor;
      break;
    case OwnershipTransitionKind::Stop:
      // An unowned issue is refused too, since there is no owner to match the actor. On success
      // `new_owner` stays empty, which clears the owner.
      if (!by_actor) return refused;
      break;
    case OwnershipTransitionKind::Handoff: {
      const auto to = trimmed_present(target);
      // A missing target is an error even for an actor who would be refused; the owner check comes
      // after it.
      if (!to) return base::error("handoff requires a target person id");
      if (!by_actor) return refused;
      if (*to == actor) return R{R::Unchanged{}};
      new_owner = to;
      break;
    }
    case OwnershipTransitionKind::Takeover:
      // The reason is checked first, so a takeover without one fails even when the actor already
      // owns the issue. An unowned issue can be taken over as well.
      if (!trimmed_present(reason)) return base::error("takeover requires a non-empty reason recorded in the audit");
      if (by_actor) return R{R::Unchanged{}};
      new_owner = actor;
      break;
    case OwnershipTransitionKind::Done:
      // Anyone may complete an unowned issue. The owner is cleared, as `new_owner` stays empty,
      // and the actor is kept in `completed_by` instead.
      if (current && !by_actor) return refused;
      break;
  }

  // Audit, result and issue share one new epoch: an issue of p1 at epoch 4 taken over by p2 is
  // recorded with previous owner p1, owner p2 and epoch 5.
  OwnershipAudit audit{kind, actor, current, new_owner, epoch + 1, std::string(recorded_at), trimmed_present(reason)};
  // Takes copies, because `new_owner` and `audit` are moved into the issue below.
  R::Applied applied{audit, new_owner, std::nullopt, epoch + 1};
  issue.owner_id = std::move(new_owner);
  issue.ownership_epoch = epoch + 1;
  if (kind == OwnershipTransitionKind::Done) {
    issue.completed_by = actor;
    applied.completed_by = actor;
  }
  issue.ownership_history.push_back(std::move(audit));
  return R{std::move(applied)};
}

void assign_owner(model_types::Issue& issue, std::optional<std::string> new_owner, std::string_view actor,
                  std::string_view recorded_at) {
  std::optional<std::string> owner;
  if (new_owner && !base::unicode::is_blank(*new_owner)) owner = base::unicode::trim(*new_owner);
  // Compared after trimming, so " p1 " for an issue already owned by p1 adds no history and leaves
  // the epoch alone.
  if (issue.owner_id == owner) return;
  OwnershipAudit audit;
  audit.kind = owner ? OwnershipTransitionKind::Handoff : OwnershipTransitionKind::Stop;
  if (!base::unicode::is_blank(actor)) {
    audit.actor_id = base::unicode::trim(actor);
  } else {
    // With a blank actor the new owner stands in as the acting person; clearing the owner leaves
    // nobody to name.
    audit.actor_id = owner ? *owner : std::string("unattributed");
  }
  // Must be read before `issue.owner_id` is overwritten below.
  audit.previous_owner_id = issue.owner_id;
  audit.owner_id = owner;
  audit.ownership_epoch = issue.ownership_epoch + 1;
  audit.recorded_at = std::string(recorded_at);
  audit.reason = "direct owner assignment";
  issue.ownership_history.push_back(std::move(audit));
  issue.owner_id = std::move(owner);
  issue.ownership_epoch += 1;
}

}  // namespace olvet::model::ownership

namespace base::toml::record_codec {

const StructDesc& RecordSpec<olvet::model::ownership::OwnershipAudit>::desc() {
  using R = olvet::model::ownership::OwnershipAudit;
  // Built once on first use and not destroyed, so the reference stays valid even during program
  // exit.
  static const StructDesc& d = *new StructDesc(
      "OwnershipAudit",
      {
          field<&R::kind>("kind", Need::Required, Omit::Never),
          field<&R::actor_id>("actor_id", Need::Required, Omit::Never),
          field<&R::previous_owner_id>("previous_owner_id", Need::Defaulted, Omit::WhenDefault),
          field<&R::owner_id>("owner_id", Need::Defaulted, Omit::WhenDefault),
          field<&R::ownership_epoch>("ownership_epoch", Need::Required, Omit::Never),
          field<&R::recorded_at>("recorded_at", Need::Required, Omit::Never),
          field<&R::reason>("reason", Need::Defaulted, Omit::WhenDefault),
      });
  return d;
}

}  // namespace base::toml::record_codec
