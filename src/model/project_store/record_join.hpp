#pragma once
// The three-way join of a store file that two writers changed apart: their common
// version (base) and the two changed ones (ours, theirs). Each key takes the side that
// changed it; a key that both changed differently joins one level down when its values
// are tables, or lists with a rule below, and is otherwise a conflict named by its key
// path ("named_plans.active_plan_id", "charter.audience"). Diverged store commits
// (`.olvet/store.meta` and the record files) and a stale write of store.meta join here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "base/src/toml/toml_value.hpp"
#include "src/model/project_store/shard.hpp"

namespace olvet::model::project_store::record_join {

using base::toml::toml_value::Table;

// How a list of tables joins when both sides changed it.
struct ListRule {
  std::string_view path;               // the list's key path, an element written "[]": "named_plans.plans[].entries"
  std::vector<std::string_view> identity;  // the keys that tell its elements apart
  std::string_view rank = {};          // a key holding each element's place, given again from 0 ("sort_order")
  std::string_view time = {};          // set for a list that only grows: every addition of either side stays,
                                       // after the elements both had, ordered by this key
  bool whole_elements = false;         // an element both sides changed is one conflict, not joined key by key
};

struct Rules {
  std::vector<ListRule> lists;
  std::vector<std::string_view> latest = {};  // keys taking the later of two times that both sides set ("updated_at")
  // A counter key at the top: when the sides hold different values, the side with the
  // higher one is taken whole, and of the other only its additions to growing lists.
  std::string_view fence = {};
};

// Which side a conflicting key takes: none (the join is only asked what conflicts), or one.
enum class Prefer { Neither, Ours, Theirs };

struct Joined {
  Table value;
  std::vector<std::string> conflicts;  // key paths that both sides changed differently, in key order
  std::optional<Prefer> fenced;       // the side the fence took whole
};

Joined join_tables(const Table& base, const Table& ours, const Table& theirs, const Rules& rules, Prefer prefer);

// The rules of store.meta, of the stale write of store.meta (plans only, each plan one
// value), and of the record files of a kind ("issues", "decisions", ...).
const Rules& store_meta_rules();
const Rules& stale_plan_rules();
const Rules& record_rules(std::string_view kind_dir);

struct JoinedFile {
  std::string bytes;  // in the format ours was written in
  std::vector<std::string> conflicts;
  std::optional<Prefer> fenced;
};

// The plan join of a stale store.meta: `next` saved against `loaded` while another writer
// wrote `on_disk`. Only a save that changed plan data alone joins, each named plan and
// the default plan's entries as one value; anything else is the stale-write refusal.
base::Result<shard::StoreMeta> merge_stale_plan_meta(const shard::StoreMeta& loaded, const shard::StoreMeta& on_disk,
                                                     const shard::StoreMeta& next);

// The join of three versions of one store file, named by its path in a store commit
// (".olvet/store.meta", ".olvet/records/issues/ISS-01.rec"); each version is read and
// checked first. The join of store.meta has the generation after both sides'. A
// failure when the path names no store file or a version does not read.
base::Result<JoinedFile> join_store_file(std::string_view path, std::string_view base, std::string_view ours,
                                         std::string_view theirs, Prefer prefer);

}  // namespace olvet::model::project_store::record_join
