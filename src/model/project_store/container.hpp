#pragma once
// The one way in for loading and saving a whole project store. Every operation
// takes a repository path (the root of the repository or of a linked worktree),
// maps it to the canonical repository root and works on its `.olvet` directory.
//
// The saving forms here are the raw ones: they assume that the caller already is the
// only writer of this process for the repository. Writers in other processes are
// kept apart by the store locks and the checks of the sharded write.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/project_store/types.hpp"

namespace olvet::model::project_store::container {

// <canonical root>/.olvet
std::filesystem::path store_dir_for(const std::filesystem::path& repo);

// The whole store; a legacy single-file store is migrated first.
base::Result<types::ProjectStore> load(const std::filesystem::path& repo);
// The store's sections from store.meta alone, no records.
base::Result<types::ProjectStore> load_meta(const std::filesystem::path& repo);
// The whole store read under the snapshot lock; never migrates anything.
base::Result<types::ProjectStore> load_read_only(const std::filesystem::path& repo);
base::Result<types::ProjectStore> load_read_only_unlocked(const std::filesystem::path& repo,
                                                          const std::filesystem::path& store_dir);

// store.meta, or the legacy store file, exists.
bool store_exists(const std::filesystem::path& repo);

// Writes the whole store, removing record files no record accounts for.
base::Status save_raw(const types::ProjectStore& store, const std::filesystem::path& repo);
// Writes what `next` changed against `baseline`, the store as the caller loaded it.
// `known_unreadable`, when given, are the record files that do not read as the caller's
// issue index and load found them, in place of reading every record file again.
base::Status save_changes_raw(const std::filesystem::path& repo, const types::ProjectStore& baseline,
                              const types::ProjectStore& next,
                              const std::vector<types::QuarantinedRecord>* known_unreadable = nullptr);

// A change of a loaded store; a failure leaves the disk untouched.
using StoreChange = std::function<base::Status(types::ProjectStore&)>;

// Loads, applies the change and writes what it changed.
base::Status update_raw(const std::filesystem::path& repo, const StoreChange& change);

// Raises the wire format to 3 and rewrites the whole store; false when it was
// already at 3 or above.
base::Result<bool> migrate_to_v3_raw(const std::filesystem::path& repo);

// ----- the changes the services make through update_raw --------------------------

// Sets the charter of a store that has none; absent texts are empty.
StoreChange set_charter_change(std::optional<std::string> purpose, std::optional<std::string> audience,
                               std::optional<std::string> success, std::optional<std::string> non_goals);
// Rebuilds the charter from the given texts, the absent ones kept, its creation time kept.
StoreChange edit_charter_change(std::optional<std::string> purpose, std::optional<std::string> audience,
                                std::optional<std::string> success, std::optional<std::string> non_goals);

// Drops expired signals (and those whose expiry does not read) and any with the new
// one's operation id, appends it and sorts by recorded time, then operation id, both
// compared byte by byte. `now` is an RFC 3339 time. The outcome is set only when the
// change ran.
StoreChange record_home_hero_activity_signal_change(hero_activity_types::HomeHeroActivitySignalRecord signal,
                                                    std::string now,
                                                    std::optional<hero_activity_types::HomeHeroActivityOutcome>& outcome);

}  // namespace olvet::model::project_store::container
