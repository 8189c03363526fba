#pragma once
// A record that takes another id takes it everywhere: in every field of the project that
// holds the id (lineage, dependencies, links, supersession, decision and milestone
// links, plan entries, the focus, the release history), and in the texts of the records
// that the caller names. Pure: the caller loads and saves.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"

namespace olvet::model::service::renumber {

// The kinds of record whose ids the store hands out.
enum class IdKind { Issue, Decision, Milestone };

struct IdChange {
  IdKind kind = IdKind::Issue;
  std::string from;
  std::string to;

  friend bool operator==(const IdChange&, const IdChange&) = default;
};

// The lists one project holds ids in.
struct Lists {
  std::vector<model_types::Issue>& issues;
  std::vector<model_types::Decision>& decisions;
  std::vector<model_types::Milestone>& milestones;
  std::vector<model_types::Epic>& epics;
  std::vector<model_types::VersionHistoryEntry>& version_history;
  plan::AllPlans& plans;
  std::optional<std::string>& focus;
};

// A record named by kind and (new) id, whose texts (title, description, resolution,
// comments, retire reason; a decision's sections) follow the changes too.
using TextRecords = std::set<std::pair<IdKind, std::string>>;

// Applies every change at once (a change's target is never another's source here), the
// records' own ids included; the ids of `texts` are the records' ids after the changes.
void apply(Lists lists, const std::vector<IdChange>& changes, const TextRecords& texts);

// Old id to new id.
using IdMap = std::map<std::string, std::string, std::less<>>;

// The text with every id of the map written in it (a whole token: not inside a longer
// id or word) replaced by its new id.
std::string with_ids_replaced(std::string_view text, const IdMap& ids);

}  // namespace olvet::model::service::renumber
