/*
 * Gives the activity signals their outside forms: kind words parsed from text, JSON for a signal
 * and for the outcome of recording one, and field tables for the TOML record codec. The JSON
 * nests, as an outcome contains signals written by the same signal conversion.
 */
#include "src/model/project_store/hero_activity_types.hpp"

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"

namespace olvet::model::project_store::hero_activity_types {

std::optional<HomeHeroActivitySignalKind> parse_home_hero_activity_signal_kind(std::string_view text) {
  // Only the ends are trimmed before the lookup: " working " gives Working, while "running checks"
  // matches no word, since the stored one is "running_checks".
  return base::enum_words::from_word<HomeHeroActivitySignalKind>(base::unicode::trim_view(text));
}

void to_json(nlohmann::ordered_json& out, const HomeHeroActivitySignalRecord& signal) {
  // Starting from a new object drops whatever `out` held; ordered_json then keeps the keys in the
  // order they are assigned below.
  out = nlohmann::ordered_json::object();
  out["operation_id"] = signal.operation_id;
  out["kind"] = std::string(base::enum_words::word(signal.kind));
  out["source"] = signal.source;
  out["recorded_at"] = signal.recorded_at;
  out["expires_at"] = signal.expires_at;
}

void to_json(nlohmann::ordered_json& out, const HomeHeroActivityOutcome& outcome) {
  out = nlohmann::ordered_json::object();
  out["recorded"] = outcome.recorded;
  // Each element goes through the signal overload above, so a change there alters this output too.
  out["active_signals"] = outcome.active_signals;
  out["replaced"] = outcome.replaced;
  out["pruned_expired"] = outcome.pruned_expired;
  out["contributes_state"] = outcome.contributes_state;
}

}  // namespace olvet::model::project_store::hero_activity_types

namespace base::toml::record_codec {

namespace hero_activity_types = olvet::model::project_store::hero_activity_types;

const StructDesc& RecordSpec<hero_activity_types::HomeHeroActivitySignalRecord>::desc() {
  using R = hero_activity_types::HomeHeroActivitySignalRecord;
  // All five keys are required, so the member default Working never stands in for a missing kind.
  static const StructDesc& d = *new StructDesc("HomeHeroActivitySignalRecord",
                            {
                                field<&R::operation_id>("operation_id", Need::Required, Omit::Never),
                                field<&R::kind>("kind", Need::Required, Omit::Never),
                                field<&R::source>("source", Need::Required, Omit::Never),
                                field<&R::recorded_at>("recorded_at", Need::Required, Omit::Never),
                                field<&R::expires_at>("expires_at", Need::Required, Omit::Never),
                            });
  return d;
}

const StructDesc& RecordSpec<hero_activity_types::HomeHeroActivityRegistry>::desc() {
  using R = hero_activity_types::HomeHeroActivityRegistry;
  // An empty list is not written, and its missing key reads back as empty.
  static const StructDesc& d = *new StructDesc("HomeHeroActivityRegistry",
                            {
                                field<&R::entries>("entries", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

}  // namespace base::toml::record_codec
