#pragma once
// Reading one issue and what its card draws on without loading every record: the issue's
// own record, the issues that name it as their replacement (from the store's issue
// index), its decomposition children, every decision and the people it names. Where
// only a whole load can answer as a whole load would (no index that stands for the
// working store, the record unreadable, missing or filed under another id), the caller
// loads the whole store.

#include <optional>
#include <string_view>

#include "src/model/opened_store.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::workspace::one_issue {

// A workspace holding only those records, in project order, for reading the issue's
// view; never saved. Nothing when the whole store must be loaded instead.
std::optional<Workspace> load_issue_neighbourhood(opened_store::OpenedStore& store, std::string_view id);

}  // namespace olvet::model::workspace::one_issue
