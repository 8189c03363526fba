#pragma once
// The join of two diverged store commits' store.meta, beside the record layer's merge
// of a stale store.meta (and defined with it).

#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace olvet::model::project_store::shard {

// The store.meta bytes of two diverged store commits and of their merge base: the bytes
// of the join, whose plans keep the entries each side added or removed and whose
// generation follows both sides; a failure when ours changed more than plans, reordered
// a plan, or both changed one plan's name, archiving or milestone differently.
base::Result<std::string> merge_store_meta_bytes(std::string_view base, std::string_view ours, std::string_view theirs);

}  // namespace olvet::model::project_store::shard
