#pragma once
// Two stores started apart (an `olvet init` in a clone whose origin had lost its store ref)
// share no history, so no sync merges them. Joining them keeps the records of both: this
// clone's issues that share an id with one on origin take the next free ids, everything
// only one side holds is kept, the chosen side's project settings win with the other
// side's plans added, and both tips are backed up first.

#include <filesystem>
#include <optional>

#include "base/src/result.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/id_collisions.hpp"

namespace olvet::model::store_join {

// Whether this clone's store tip and origin's, as last fetched, share no history.
base::Result<bool> started_apart_from_origin(const std::filesystem::path& root);

// Fetches origin's store; when it and this clone's share no history, joins them as above,
// publishes the join and brings the working store to it. Nothing when they do share
// history (or either is missing): the ordinary resolution applies then.
base::Result<std::optional<id_collisions::Resolved>> join_if_started_apart(const std::filesystem::path& root,
                                                                          git_remote::store::StoreConflictSide side);

}  // namespace olvet::model::store_join
