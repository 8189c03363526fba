#pragma once
// Where a project's history lives, in one plain sentence: on no computer, on this one
// only, or also at the backup remote, and how sure that is.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/src/enum_words.hpp"

namespace olvet::model::durability_state {

enum class DurabilityState { NoRepository, LocalOnly, RemoteNotReached, BackupUnconfirmed, BackedUp };

// The sentence of the state, naming the backup remote (callers pass "origin").
std::string consequence(DurabilityState state, std::string_view remote);

// The state of a path: outside git, without `origin`, or by the store's remote evidence.
DurabilityState durability_state_of(const std::filesystem::path& path);

}  // namespace olvet::model::durability_state

template <>
struct base::enum_words::EnumWords<olvet::model::durability_state::DurabilityState> {
  static constexpr std::string_view name = "DurabilityState";
  static constexpr std::array<std::string_view, 5> words = {"no_repository", "local_only", "remote_not_reached",
                                                            "backup_unconfirmed", "backed_up"};
};
