#pragma once
// Two clones that file an issue before either has seen the other's give both the same
// id. Such records are two different issues, never one record in two versions: the
// clone whose issue is not yet on origin gives its own the next id free on both sides,
// with its plan entries and the references to it, and says so.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/model_types.hpp"
#include "src/model/workspace/single_record.hpp"

namespace olvet::model::id_collisions {

struct Renumbered {
  std::string from;
  std::string to;
};

// Gives each local issue stored in one of these record files the next id of its
// category that neither this store nor origin's tip holds, in its plan entries and
// in every reference too; saves once.
base::Result<std::vector<Renumbered>> renumber_local_issues(const std::filesystem::path& root,
                                                            const std::vector<std::string>& record_paths);

// "Note: ISS-02 was filed on origin by another clone meanwhile; this clone's issue is now ISS-03."
std::string renumbered_line(const Renumbered& renumbered);

struct Published {
  git_remote::store::StoreSyncOutcome outcome;
  std::vector<Renumbered> renumbered;
};

// `publish_store_mutation`; while origin holds another issue under an id that this
// store also filed, this clone's is renumbered and the store published again.
base::Result<Published> publish_keeping_both(const std::filesystem::path& root, std::string_view message);

struct Resolved {
  git_remote::store::StoreResolveReport report;
  std::vector<Renumbered> renumbered;
};

// `resolve_store_conflict` after the renumbering of every issue that shares its id with
// another one on origin: whatever the side, both issues stay. Stores started apart are
// joined instead (`store_join`).
base::Result<Resolved> resolve_keeping_both(const std::filesystem::path& root,
                                            git_remote::store::StoreConflictSide side);

struct Filed {
  std::string id;  // the id origin keeps
  workspace::single_record::IssuesWithPlans saved;
  Published published;
};

// One issue built from what the dashboard last read, filed in the repository's writer
// turn: origin's store fetched first, the next free id taken when origin's store brought
// in another issue under its id (one this store held already is refused), the issue saved with its place in the active plan and published
// keeping both issues of an id filed elsewhere meanwhile.
base::Result<Filed> file_issue(const std::filesystem::path& root, model_types::Issue issue, std::string_view message);

}  // namespace olvet::model::id_collisions
