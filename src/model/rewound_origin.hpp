#pragma once
// Origin's store ref moved back to an older commit (force-pushed) loses records a clone had
// published there, and a teammate who never saw them files new ones under the same ids.
// The ids origin held first stay with their records: the teammate's, filed on the rewound
// origin, take the next ids free on both sides, with every reference to them, and the
// command that renumbers them says so.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/id_collisions.hpp"

namespace olvet::model::rewound_origin {

// Of the record files both this clone and origin's tip (as last fetched) added under one
// name, those this clone had pushed to origin before origin's store ref was moved back to
// a commit without them.
base::Result<std::vector<std::string>> published_here_before_rewind(const std::filesystem::path& root,
                                                                   const std::vector<std::string>& colliding);

struct Healed {
  git_remote::store::StoreSyncOutcome outcome;
  std::vector<id_collisions::Renumbered> renumbered;  // origin's records, from the id they had
};

// Origin's records at these paths renumbered on top of origin's tip (in a scratch
// repository that shares this one's objects), that commit merged with the local store tip
// and pushed, and the working store brought to the merge. `Conflict`, with nothing
// renumbered, when records changed on both sides keep that merge from being made.
base::Result<Healed> renumber_origin_records(const std::filesystem::path& root, const std::vector<std::string>& paths);

// The records of this clone that another clone renumbered so (`renumber_origin_records`)
// in the store history the local store tip gained since `before`, its tip when the
// command began: each one this clone held at `before` exactly as it was renumbered.
base::Result<std::vector<id_collisions::Renumbered>> renumbered_by_another_clone(const std::filesystem::path& root,
                                                                                 std::string_view before);

// "Note: ISS-03, the issue filed on origin after its store was rewound, is now ISS-04:
// another clone had published a different issue as ISS-03 there before the rewind."
std::string renumbered_here_line(const id_collisions::Renumbered& renumbered);

}  // namespace olvet::model::rewound_origin
