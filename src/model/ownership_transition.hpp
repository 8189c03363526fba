#pragma once
// A person's request to change who owns an issue: start, stop, hand off, take over or
// complete. Apart from ownership.hpp, which every issue type includes, since only the
// lifecycle commands ask for transitions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/src/result.hpp"
#include "src/model/ownership.hpp"

namespace olvet::model::ownership {

// What a requested transition did. Only `Applied` changed the issue.
struct OwnershipTransitionResult {
  struct Applied {
    OwnershipAudit audit;  // the entry appended to the history
    std::optional<std::string> owner_id;
    std::optional<std::string> completed_by;  // the acting person, for done only
    std::uint64_t ownership_epoch = 0;
    friend bool operator==(const Applied&, const Applied&) = default;
  };
  struct Unchanged {
    friend bool operator==(const Unchanged&, const Unchanged&) = default;
  };
  // The acting person may not make this change; who holds the issue, at which epoch.
  struct Refused {
    std::optional<std::string> owner_id;
    std::uint64_t ownership_epoch = 0;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  std::variant<Applied, Unchanged, Refused> value;

  friend bool operator==(const OwnershipTransitionResult&, const OwnershipTransitionResult&) = default;
};

// Fails, leaving the issue untouched, on a blank actor, a handoff without target or a
// takeover without reason; refusals are results, not failures.
base::Result<OwnershipTransitionResult> apply_transition(model_types::Issue& issue, OwnershipTransitionKind kind,
                                                         std::string_view actor,
                                                         const std::optional<std::string>& target,
                                                         const std::optional<std::string>& reason,
                                                         std::string_view recorded_at);

}  // namespace olvet::model::ownership
