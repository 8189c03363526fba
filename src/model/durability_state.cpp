/*
 * Sorts a path into one of five states of safekeeping and words each state for the user. The
 * lookup asks in turn for a repository, a coordination remote and evidence that the store reached
 * it, and the first one lacking decides the answer. The wording depends only on the state and the
 * remote name it is given, and reads nothing from disk.
 */
#include "src/model/durability_state.hpp"

#include <fmt/format.h>

#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/publish_state.hpp"

namespace olvet::model::durability_state {

std::string consequence(DurabilityState state, std::string_view remote) {
  switch (state) {
    case DurabilityState::NoRepository:
      return "This folder has no history yet, so there is no record of what changed and nothing to undo to.";
    case DurabilityState::LocalOnly:
      return "Full history is saved on this computer, so you can undo and see what changed. Nothing is copied "
             "anywhere else \u2014 if this drive fails, the project is gone.";
    case DurabilityState::RemoteNotReached:
      return fmt::format(
          "Full history is saved on this computer, and a backup location ({}) is set up \u2014 but nothing has "
          "been copied there yet, so if this drive fails the project is still gone.",
          remote);
    // The numbered placeholder lets the one argument fill both mentions of the remote.
    case DurabilityState::BackupUnconfirmed:
      return fmt::format(
          "Full history is saved on this computer, and a backup location ({0}) is set up. Something was copied "
          "out earlier, but nothing recorded where it went, so it cannot be confirmed as a copy at {0} \u2014 if "
          "this drive fails, the project may be gone.",
          remote);
    case DurabilityState::BackedUp:
      return fmt::format("History is saved on this computer and copied to {}.", remote);
  }
  // Reached only by a value outside the enumeration, since each named state returns above.
  return {};
}

DurabilityState durability_state_of(const std::filesystem::path& path) {
  const auto root = git_remote::runtime::find_repo_root(path);
  // Any failure to find the root counts as no repository, whatever its cause.
  if (!root.ok()) return DurabilityState::NoRepository;
  if (!git_remote::claims_worktree::has_coordination_remote(*root)) return DurabilityState::LocalOnly;
  switch (publish_state::store_remote_evidence(*root)) {
    case publish_state::StoreRemoteEvidence::Confirmed:
      return DurabilityState::BackedUp;
    case publish_state::StoreRemoteEvidence::Unconfirmed:
      return DurabilityState::BackupUnconfirmed;
    // Leaves the switch for the shared return below, so evidence that is neither confirmed nor
    // unconfirmed is not reported as a copy.
    case publish_state::StoreRemoteEvidence::Absent:
      break;
  }
  return DurabilityState::RemoteNotReached;
}

}  // namespace olvet::model::durability_state
