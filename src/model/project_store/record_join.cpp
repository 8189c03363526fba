/*
 * Joins three versions of a store file key by key. join_store_file picks the record type from the
 * path, read_sides decodes the versions, and join_typed turns them into tables, runs join_tables
 * and reads the result back into the type before it is encoded. Inside, join_value and join_table
 * call each other down the tree, and join_list takes the lists that have a rule. A Walk carries
 * the rules, the preferred side and the growing conflict list through the recursion. A conflict
 * does not stop the join: a value is still produced, so callers must look at the conflicts.
 */
#include "src/model/project_store/record_join.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/src/toml/record_codec.hpp"
#include "src/model/project_store/shard.hpp"

namespace olvet::model::project_store::record_join {

namespace fs = std::filesystem;
namespace rc = base::toml::record_codec;
using base::toml::toml_value::Array;
using base::toml::toml_value::Value;

namespace {

// A missing value equals only another missing one, so adding or removing a key counts as a change.
bool same(const Value* a, const Value* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return *a == *b;
}

// An empty result stands for an absent key: whoever gets it leaves the key out.
std::optional<Value> copy_of(const Value* v) { return v != nullptr ? std::optional<Value>(*v) : std::nullopt; }

// Where a value stands: the key path its rules are found by, and the one a conflict names.
struct Place {
  std::string rule;   // "named_plans.plans[].entries"
  std::string shown;  // "named_plans.plans[plan-p-1].entries"

  static std::string joined(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
  }
  // key("named_plans").key("plans").element("plan-p-1").key("entries") gives the two paths shown
  // above. The id goes into `shown` alone, so one rule serves the list in every plan.
  Place key(std::string_view k) const { return {joined(rule, k), joined(shown, k)}; }
  Place element(std::string_view id) const { return {rule + "[]", fmt::format("{}[{}]", shown, id)}; }
};

// The rules are only referred to, so they must outlive the join.
struct Walk {
  const Rules& rules;
  Prefer prefer;
  std::vector<std::string> conflicts;

  const ListRule* list_rule(std::string_view path) const {
    for (const ListRule& rule : rules.lists) {
      if (rule.path == path) return &rule;
    }
    return nullptr;
  }
  // Matched by the bare key, not by its path, so a key named in `latest` takes the later time at
  // any depth.
  bool latest(std::string_view key) const {
    return std::find(rules.latest.begin(), rules.latest.end(), key) != rules.latest.end();
  }
  // Notes the path and still gives a value: theirs under Prefer::Theirs, otherwise ours, which
  // includes Prefer::Neither. When the chosen side lacks the key, the result is empty and the key
  // is dropped.
  std::optional<Value> conflict(std::string shown, const Value* o, const Value* t) {
    conflicts.push_back(std::move(shown));
    return copy_of(prefer == Prefer::Theirs ? t : o);
  }
};

Table without(Table t, std::string_view key) {
  std::erase_if(t.entries, [&](const auto& e) { return e.key == key; });
  return t;
}

std::optional<Value> join_value(Walk& w, const Place& place, std::string_view key, const Value* b, const Value* o,
                                const Value* t, bool whole);

Table join_table(Walk& w, const Place& place, const Table& b, const Table& o, const Table& t) {
  // The union of the three key sets, so a key that only one version has is looked at too.
  std::set<std::string> keys;
  for (const Table* table : {&b, &o, &t}) {
    for (const auto& e : table->entries) keys.insert(e.key);
  }
  Table out;
  for (const std::string& key : keys) {  // byte order, as the value writer keeps tables
    if (auto v = join_value(w, place.key(key), key, b.find(key), o.find(key), t.find(key), false)) {
      out.push_back(key, std::move(*v));
    }
  }
  return out;
}

// One side of a list under its rule: its elements in their order (by rank first, the
// rank left out) and the identity of each, a repeated one counted ("ISS-1#2").
struct ListSide {
  // items[i] and ids[i] belong together, and `at` maps an identity to that i.
  std::vector<Value> items;
  std::vector<std::string> ids;
  std::unordered_map<std::string, std::size_t> at;

  const Value* find(const std::string& id) const {
    const auto it = at.find(id);
    return it == at.end() ? nullptr : &items[it->second];
  }
  bool holds(const std::string& id) const { return at.count(id) != 0U; }
  // Its identities that `other` holds too, in its own order.
  std::vector<std::string> shared_with(const ListSide& other) const {
    std::vector<std::string> out;
    for (const std::string& id : ids) {
      if (other.holds(id)) out.push_back(id);
    }
    return out;
  }
};

// Strings and integers can tell elements apart; any other value makes list_side give up on the
// list.
std::optional<std::string> identity_text(const Value& v) {
  if (const std::string* s = v.string()) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) return std::to_string(*i);
  return std::nullopt;
}

// Nothing when an element is no table or lacks a key of the rule.
std::optional<ListSide> list_side(const Array* list, const ListRule& rule) {
  ListSide side;
  if (list == nullptr) return side;
  std::vector<Value> items(list->begin(), list->end());
  if (!rule.rank.empty()) {
    std::vector<std::pair<std::int64_t, Value>> ranked;
    for (Value& item : items) {
      const Table* table = item.table();
      const Value* rank = table != nullptr ? table->find(rule.rank) : nullptr;
      const auto* n = rank != nullptr ? std::get_if<std::int64_t>(&rank->data) : nullptr;
      if (n == nullptr) return std::nullopt;
      // The rank is taken out of the element: an insertion higher up shifts the ranks of the rest,
      // and with the rank left in, each of them would look changed.
      ranked.emplace_back(*n, Value(without(*table, rule.rank)));
    }
    // Stable, so elements of equal rank keep the order they had in the file.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    items.clear();
    for (auto& [rank, item] : ranked) items.push_back(std::move(item));
  }
  std::unordered_map<std::string, int> seen;
  for (const Value& item : items) {
    const Table* table = item.table();
    if (table == nullptr) return std::nullopt;
    std::string id;
    // The parts are joined by "/": project_key "OLV" and issue_id "ISS-1" give "OLV/ISS-1".
    for (std::string_view key : rule.identity) {
      const Value* part = table->find(key);
      auto text = part != nullptr ? identity_text(*part) : std::nullopt;
      if (!text) return std::nullopt;
      id += (id.empty() ? "" : "/") + *text;
    }
    // The first holder keeps the plain identity and the next one gets "#2", so repeats pair up
    // across the three versions by their count.
    if (const int n = ++seen[id]; n > 1) id += fmt::format("#{}", n);
    side.at.emplace(id, side.ids.size());
    side.ids.push_back(std::move(id));
  }
  side.items = std::move(items);
  return side;
}

// A missing time, or one that is no text, gives an empty string, which sorts before any other.
std::string time_of(const Value& item, std::string_view key) {
  const Table* table = item.table();
  const Value* v = table != nullptr ? table->find(key) : nullptr;
  const std::string* text = v != nullptr ? v->string() : nullptr;
  return text != nullptr ? *text : std::string();
}

// Nothing when the list cannot be told apart element by element.
std::optional<Array> join_list(Walk& w, const Place& place, const ListRule& rule, const Array* b, const Array& o,
                               const Array& t) {
  // One list that does not fit the rule is enough to give up; join_value then makes the whole list
  // a single conflict.
  const auto sb = list_side(b, rule);
  const auto so = list_side(&o, rule);
  const auto st = list_side(&t, rule);
  if (!sb || !so || !st) return std::nullopt;
  std::unordered_map<std::string, Value> kept;
  // The elements of the base come first. One that a side removed and the other left alone comes
  // back empty and stays out; removed on one side and changed on the other, it is a conflict.
  for (const std::string& id : sb->ids) {
    if (auto v = join_value(w, place.element(id), "", sb->find(id), so->find(id), st->find(id), rule.whole_elements)) {
      kept.emplace(id, std::move(*v));
    }
  }
  Array out;
  if (!rule.time.empty()) {
    // A growing list: what both had stays in its order; what either added follows, by time.
    for (const std::string& id : sb->ids) {
      if (auto it = kept.find(id); it != kept.end()) out.push_back(std::move(it->second));
    }
    std::vector<Value> added;
    // Theirs go in first, and the stable sort keeps them ahead of ours at equal times. With base
    // [A], ours adding B at 10:00 and theirs adding C at 09:00, the result is [A, C, B].
    for (const std::string& id : st->ids) {
      if (!sb->holds(id)) added.push_back(*st->find(id));
    }
    for (const std::string& id : so->ids) {
      if (sb->holds(id)) continue;
      const Value* theirs = st->find(id);
      // The same addition on both sides is kept once; two with one identity but different content
      // both stay.
      if (theirs == nullptr || !(*theirs == *so->find(id))) added.push_back(*so->find(id));
    }
    std::stable_sort(added.begin(), added.end(), [&](const Value& x, const Value& y) {
      return time_of(x, rule.time) < time_of(y, rule.time);
    });
    for (Value& v : added) out.push_back(std::move(v));
  } else {
    // Additions have no base to compare with: one side's own is taken, the same on both is taken
    // once, and differing ones are a conflict. The first pass puts a shared one in `kept`, so the
    // second does not report it again.
    for (const ListSide* side : {&*st, &*so}) {
      for (const std::string& id : side->ids) {
        if (sb->holds(id) || kept.count(id) != 0U) continue;
        if (auto v = join_value(w, place.element(id), "", nullptr, so->find(id), st->find(id), rule.whole_elements)) {
          kept.emplace(id, std::move(*v));
        }
      }
    }
    // The order is one more field: a side that kept the order of the elements it shares
    // with the base takes the other's; theirs leads unless only ours moved them.
    const bool ours_moved = sb->shared_with(*so) != so->shared_with(*sb);
    // Only elements present in both lists are compared, so a removal is no move: base [A, B, C]
    // against [A, C] gives [A, C] both ways. Against [C, A, B] it gives [A, B, C] and [C, A, B],
    // which is a move.
    const bool theirs_moved = sb->shared_with(*st) != st->shared_with(*sb);
    const ListSide* lead = &*st;
    const ListSide* follow = &*so;
    // When both sides moved elements but ended with their shared ones in the same order, there is
    // nothing to report.
    if (ours_moved && theirs_moved && so->shared_with(*st) != st->shared_with(*so)) {
      w.conflicts.push_back(place.shown + " order");
      if (w.prefer == Prefer::Ours) std::swap(lead, follow);
    } else if (ours_moved && !theirs_moved) {
      std::swap(lead, follow);
    }
    // The leader's order comes whole, then what is left of the follower goes to the end: [C, A, X]
    // leading [A, C, Y] gives [C, A, X, Y]. Erasing a used entry keeps the follower from adding
    // the moved-out value again.
    for (const ListSide* side : {lead, follow}) {
      for (const std::string& id : side->ids) {
        if (auto it = kept.find(id); it != kept.end()) {
          out.push_back(std::move(it->second));
          kept.erase(it);
        }
      }
    }
  }
  if (!rule.rank.empty()) {
    // list_side stripped the ranks, so they are given anew from the final order, without gaps.
    // Each element is a table by now, as list_side accepts nothing else.
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i].table()->insert_sorted(std::string(rule.rank), Value(static_cast<std::int64_t>(i)));
    }
  }
  return out;
}

std::optional<Value> join_value(Walk& w, const Place& place, std::string_view key, const Value* b, const Value* o,
                                const Value* t, bool whole) {
  // Agreement comes first: the same change on both sides is no conflict. Then a side equal to the
  // base yields to the other, so base 1, ours 1 and theirs 2 give 2, and a key that theirs removed
  // and ours left alone is gone. Below these three lines both sides have changed the value, each
  // differently.
  if (same(o, t)) return copy_of(o);
  if (same(o, b)) return copy_of(t);
  if (same(t, b)) return copy_of(o);
  // All three must be tables; a table that both sides added with different content has no base to
  // join against and ends as a conflict.
  if (!whole && b != nullptr && o != nullptr && t != nullptr && b->table() && o->table() && t->table()) {
    return Value(join_table(w, place, *b->table(), *o->table(), *t->table()));
  }
  // An empty list is left out of a record: a missing one is empty.
  const auto list_or_missing = [](const Value* v) { return v == nullptr || v->array() != nullptr; };
  if (!whole && list_or_missing(b) && list_or_missing(o) && list_or_missing(t)) {
    // Without a rule, or with elements that cannot be told apart, the list falls through as one
    // value.
    if (const ListRule* rule = w.list_rule(place.rule)) {
      static const Array& none = *new Array;  // never destroyed, like the rule tables
      const auto list = [](const Value* v) -> const Array& { return v != nullptr ? *v->array() : none; };
      if (auto joined = join_list(w, place, *rule, b != nullptr ? b->array() : nullptr, list(o), list(t))) {
        return Value(std::move(*joined));
      }
    }
  }
  // The times compare as text, so both sides must write them in the same format for the greater
  // text to be the later time. They differ here, since equal values returned above.
  if (o != nullptr && t != nullptr && o->string() && t->string() && w.latest(key)) {
    return *o->string() < *t->string() ? *t : *o;
  }
  return w.conflict(place.shown, o, t);
}

// A record without the counter counts as 0, so it ties with an explicit 0 and loses to a higher
// one.
std::int64_t counter_of(const Table& t, std::string_view key) {
  const Value* v = t.find(key);
  const auto* n = v != nullptr ? std::get_if<std::int64_t>(&v->data) : nullptr;
  return n != nullptr ? *n : 0;
}

}  // namespace

Joined join_tables(const Table& base, const Table& ours, const Table& theirs, const Rules& rules, Prefer prefer) {
  Walk w{rules, prefer, {}};
  Joined joined;
  const std::string_view fence = rules.fence;
  // Equal counters go to the ordinary join below.
  if (!fence.empty() && counter_of(ours, fence) != counter_of(theirs, fence)) {
    // The side further on takes its record whole: what the other changed before it was
    // fenced out cannot win, except what it added to a list that only grows.
    const bool theirs_win = counter_of(theirs, fence) > counter_of(ours, fence);
    Table out = theirs_win ? theirs : ours;
    Table loser = theirs_win ? ours : theirs;
    Table before = base;
    for (const ListRule& rule : rules.lists) {
      // Only a growing list at the top level is handled: the calls below remove and insert by a
      // single key, which a nested path is not.
      if (rule.time.empty() || rule.path.find_first_of(".[") != std::string_view::npos) continue;
      // The growing lists leave both copies, so additions that are kept do not count as lost
      // changes in the comparison after the loop.
      loser = without(std::move(loser), rule.path);
      before = without(std::move(before), rule.path);
      // Joined from the untouched inputs, not from the copies being cut down.
      auto grown = join_value(w, Place{}.key(rule.path), rule.path, base.find(rule.path), ours.find(rule.path),
                              theirs.find(rule.path), false);
      out = without(std::move(out), rule.path);
      if (grown) out.insert_sorted(std::string(rule.path), std::move(*grown));
    }
    // Reported when the fenced-out side changed anything besides the growing lists. With base and
    // ours at 2 and theirs at 4, an edited title in ours is a conflict under the fence key, while
    // a new comment alone is not. It goes ahead of any conflicts from the lists.
    if (!(loser == before)) w.conflicts.insert(w.conflicts.begin(), std::string(fence));
    joined.value = std::move(out);
    joined.fenced = theirs_win ? Prefer::Theirs : Prefer::Ours;
  } else {
    joined.value = join_table(w, Place{}, base, ours, theirs);
  }
  joined.conflicts = std::move(w.conflicts);
  return joined;
}

// Each entry reads path, identity, rank, time. The rule for the entries inside a plan is reached
// because named_plans.plans has a rule of its own that leads the walk into each plan.
const Rules& store_meta_rules() {
  static const Rules& rules = *new Rules{
      {
          {"labels.entries", {"key"}},
          {"documents.entries", {"document_id"}, "sort_order"},
          {"linked_projects.entries", {"key"}},
          {"plan.entries", {"project_key", "issue_id"}, "sort_order"},
          {"version_history.entries", {"version", "recorded_at"}, {}, "recorded_at"},
          {"home_hero_activity.entries", {"operation_id"}},
          {"named_plans.plans", {"plan_id"}},
          {"named_plans.plans[].entries", {"project_key", "issue_id"}, "sort_order"},
      },
      {"updated_at"},
      {},
  };
  return rules;
}

// The last value sets whole_elements. plan.entries has no rule, so it is a conflict as one value
// when both sides changed it differently.
const Rules& stale_plan_rules() {
  static const Rules& rules = *new Rules{{{"named_plans.plans", {"plan_id"}, {}, {}, true}}, {}, {}};
  return rules;
}

// Kinds other than issues get empty rules: their tables still join key by key, but a list that
// both sides changed differently is one conflict.
const Rules& record_rules(std::string_view kind_dir) {
  static const Rules& issues = *new Rules{
      {
          {"comments", {"author", "at"}, {}, "at"},
          {"extra_fields", {"name"}},
      },
      {},
      "ownership_epoch",
  };
  static const Rules& others = *new Rules{};
  return kind_dir == "issues" ? issues : others;
}

namespace {

template <class T>
struct JoinedValue {
  T value;
  std::vector<std::string> conflicts;
  std::optional<Prefer> fenced;
};

// The result is read back through the codec, which turns a joined table that no longer fits T into
// an error.
template <class T>
base::Result<JoinedValue<T>> join_typed(const fs::path& path, const T& b, const T& o, const T& t, const Rules& rules,
                                        Prefer prefer) {
  auto tb = rc::to_toml_value(b);
  auto to = rc::to_toml_value(o);
  auto tt = rc::to_toml_value(t);
  for (const auto* side : {&tb, &to, &tt}) {
    if (!side->ok()) return base::error(fmt::format("Failed to join {}: {}", path.string(), side->message()));
  }
  Joined joined = join_tables(*tb, *to, *tt, rules, prefer);
  auto value = rc::from_record_file<T>(Value(std::move(joined.value)));
  if (!value.ok()) return base::reworded(value.error(), fmt::format("Failed to join {}: {}", path.string(), value.message()));
  return JoinedValue<T>{std::move(*value), std::move(joined.conflicts), joined.fenced};
}

// The three versions of one file, each read and checked.
template <class T>
struct Sides {
  // Only ours keeps its format version, because a joined record is written back in that format.
  T base;
  shard::Decoded<T> ours;
  T theirs;
};

template <class T>
base::Result<Sides<T>> read_sides(const fs::path& path, std::string_view base, std::string_view ours,
                                  std::string_view theirs) {
  auto b = shard::decode_shard<T>(path, base);
  if (!b.ok()) return b.error();
  auto o = shard::decode_shard_with_format<T>(path, ours);
  if (!o.ok()) return o.error();
  auto t = shard::decode_shard<T>(path, theirs);
  if (!t.ok()) return t.error();
  return Sides<T>{std::move(*b), std::move(*o), std::move(*t)};
}

template <class T>
base::Result<JoinedFile> join_record_file(const fs::path& path, const Rules& rules, std::string_view base,
                                          std::string_view ours, std::string_view theirs, Prefer prefer) {
  auto sides = read_sides<T>(path, base, ours, theirs);
  if (!sides.ok()) return sides.error();
  auto joined = join_typed(path, sides->base, sides->ours.value, sides->theirs, rules, prefer);
  if (!joined.ok()) return joined.error();
  auto bytes = shard::encode_shard(path, joined->value, sides->ours.format_version);
  if (!bytes.ok()) return bytes.error();
  return JoinedFile{std::move(*bytes), std::move(joined->conflicts), joined->fenced};
}

base::Result<JoinedFile> join_meta_file(const fs::path& path, std::string_view base, std::string_view ours,
                                        std::string_view theirs, Prefer prefer) {
  using shard::StoreMeta;
  auto sides = read_sides<StoreMeta>(path, base, ours, theirs);
  if (!sides.ok()) return sides.error();
  StoreMeta& o = sides->ours.value;
  // Each side raised the generation: the join comes after both.
  const std::uint64_t top = std::max(o.metadata.generation, sides->theirs.metadata.generation);
  // Made equal on all three, so the counter that both sides raised is no conflict; `top` has to be
  // read before this.
  for (StoreMeta* side : {&sides->base, &o, &sides->theirs}) side->metadata.generation = 0;
  auto joined = join_typed(path, sides->base, o, sides->theirs, store_meta_rules(), prefer);
  if (!joined.ok()) return joined.error();
  // Ours at 7 and theirs at 9 give 10; at the limit the value stays there instead of running past
  // it.
  joined->value.metadata.generation = top >= shard::max_generation ? shard::max_generation : top + 1;
  // store.meta takes its format from the joined schema, unlike the records, which keep the one
  // ours was read in.
  auto bytes = shard::encode_shard(path, joined->value, joined->value.schema.wire_format_version);
  if (!bytes.ok()) return bytes.error();
  return JoinedFile{std::move(*bytes), std::move(joined->conflicts), joined->fenced};
}

}  // namespace

// `next` plays ours and the file on disk theirs, with `loaded` as their common base. Every way out
// but the last returns the same stale error, whether something besides plans changed, the join
// failed or a conflict came up.
base::Result<shard::StoreMeta> merge_stale_plan_meta(const shard::StoreMeta& loaded, const shard::StoreMeta& on_disk,
                                                     const shard::StoreMeta& next) {
  const base::Error stale = shard::stale_generation_error(loaded.metadata.generation, on_disk.metadata.generation);
  // Only a save that changed nothing but plans joins the other writer's store.meta.
  const auto without_plans = [](shard::StoreMeta m) {
    m.plan.entries.clear();
    m.named_plans = plan_types::NamedPlansStore{};
    m.metadata.generation = 0;
    return m;
  };
  if (without_plans(loaded) != without_plans(next)) return stale;
  // Prefer::Neither still fills in ours for a conflict, so the conflicts must be checked before
  // the value is used. The generations take part as they are: if `next` still has the loaded one,
  // the result has the one on disk.
  auto joined = join_typed(fs::path("store.meta"), loaded, next, on_disk, stale_plan_rules(), Prefer::Neither);
  if (!joined.ok() || !joined->conflicts.empty()) return stale;
  return std::move(joined->value);
}

base::Result<JoinedFile> join_store_file(std::string_view path, std::string_view base, std::string_view ours,
                                         std::string_view theirs, Prefer prefer) {
  const fs::path shown(path);
  if (path == ".olvet/store.meta") return join_meta_file(shown, base, ours, theirs, prefer);
  constexpr std::string_view kRecords = ".olvet/records/";
  if (path.starts_with(kRecords) && path.ends_with(".rec")) {
    // ".olvet/records/issues/ISS-01.rec" leaves "issues/ISS-01.rec" and the kind "issues". A file
    // directly below records/ becomes its own kind, matches nothing and ends in the error below.
    const std::string_view rest = path.substr(kRecords.size());
    const std::string_view kind = rest.substr(0, rest.find('/'));
    const Rules& rules = record_rules(kind);
    if (kind == "issues") return join_record_file<issue_types::IssueRecord>(shown, rules, base, ours, theirs, prefer);
    if (kind == "decisions") {
      return join_record_file<decision_types::DecisionRecord>(shown, rules, base, ours, theirs, prefer);
    }
    if (kind == "milestones") {
      return join_record_file<milestone_types::MilestoneRecord>(shown, rules, base, ours, theirs, prefer);
    }
    if (kind == "epics") return join_record_file<milestone_types::EpicRecord>(shown, rules, base, ours, theirs, prefer);
    if (kind == "people") return join_record_file<people_types::PersonRecord>(shown, rules, base, ours, theirs, prefer);
  }
  return base::error(fmt::format("{} is no store file that joins field by field", path));
}

}  // namespace olvet::model::project_store::record_join
