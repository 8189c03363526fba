#pragma once
// Ownership transitions of an issue: who took, handed over or released it, and when.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/enum_words.hpp"
#include "base/src/json.hpp"
#include "base/src/toml/record_codec.hpp"

namespace olvet::model::model_types {
struct Issue;
}

namespace olvet::model::ownership {

enum class OwnershipTransitionKind { Start, Stop, Handoff, Takeover, Done };

// "start", "stop", "handoff", "takeover" or "done": the stored and JSON word.
std::string_view ownership_transition_kind_word(OwnershipTransitionKind kind);
// Exact, case-sensitive match of the word; nothing for any other text.
std::optional<OwnershipTransitionKind> ownership_transition_kind_from_word(std::string_view word);

// One recorded transition; an issue's history lists them oldest first.
struct OwnershipAudit {
  OwnershipTransitionKind kind = OwnershipTransitionKind::Start;
  std::string actor_id;
  std::optional<std::string> previous_owner_id;
  std::optional<std::string> owner_id;
  std::uint64_t ownership_epoch = 0;
  std::string recorded_at;
  std::optional<std::string> reason;

  friend bool operator==(const OwnershipAudit&, const OwnershipAudit&) = default;
};

// JSON forms: the kind is its word; an audit is an object whose "previous_owner_id" and
// "owner_id" are null when absent and whose "reason" is left out when absent.
void to_json(base::json::Json& out, OwnershipTransitionKind kind);
void to_json(base::json::Json& out, const OwnershipAudit& audit);

// Sets the issue's owner directly (a blank owner clears it), recording a handoff or stop
// with the reason "direct owner assignment"; an unchanged owner records nothing.
void assign_owner(model_types::Issue& issue, std::optional<std::string> new_owner, std::string_view actor,
                  std::string_view recorded_at);

}  // namespace olvet::model::ownership

namespace base::enum_words {

template <>
struct EnumWords<olvet::model::ownership::OwnershipTransitionKind> {
  static constexpr std::string_view name = "OwnershipTransitionKind";
  static constexpr std::array<std::string_view, 5> words = {"start", "stop", "handoff", "takeover", "done"};
  // The variant names, as the Markdown export shows them.
  static constexpr std::array<std::string_view, 5> labels = {"Start", "Stop", "Handoff", "Takeover", "Done"};
};

}  // namespace base::enum_words

namespace base::toml::record_codec {

// The stored form of one transition, an element of an issue record's ownership history.
template <>
struct RecordSpec<olvet::model::ownership::OwnershipAudit> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
