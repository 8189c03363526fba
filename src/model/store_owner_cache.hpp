#pragma once
// What the store owner loads for a tool call. It keeps no copy of the workspace between
// calls: a call that reads a few issues loads those (`Workspace::load_issues`), one that
// reads the whole store loads it whole here, and what it loaded goes with the call, so
// that a resident owner holds no store in memory while it waits.

#include <filesystem>

#include "base/src/result.hpp"
#include "src/model/store_owner.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::store_owner {

// The whole workspace of `root`, counted in the owner's full loads.
base::Result<workspace::Workspace> load_whole(const StoreOwnerHandle& owner, const std::filesystem::path& root);
// `start`, then the owner's `load_whole`.
base::Result<workspace::Workspace> load_whole(const std::filesystem::path& root);

// For a resident owner: asks its embedding worker for the issues without a current
// embedding when the store's issues changed since it last looked (the issues tree of the
// store base tells); the worker reads the whole store for them once it has the model.
// Never while its worker could not load the model at its last try.
void queue_missing_embeddings(const StoreOwnerHandle& owner);

// Gives the memory a load freed back to the system (base::freed_memory).
void release_freed_memory();

}  // namespace olvet::model::store_owner
