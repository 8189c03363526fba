/*
 * Projects issues into the rows of the home list and keeps them in a table that can be searched by
 * id. The full builders all end in `rows_of`, which sorts the issues newest first, gathers
 * statuses and plan memberships once, and has `build_row` make each wanted row. `IssueRows` holds
 * the finished rows behind shared pointers together with a hash index. `update_issue_rows`
 * compares two issue lists by pointer and reuses the rows of unchanged issues, falling back to a
 * full build when ids repeat or too much has changed. This relies on an edited issue arriving as a
 * new object rather than being altered in place.
 */
#include "src/ui/home/issues.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <unordered_set>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"

namespace olvet::ui::home::issue_projection {

namespace {

using model::display::DisplayIssue;
using model::model_types::Issue;
using model::model_types::Person;
using model::model_types::Status;

// The plans holding one issue, and the index of the last plan added (each adds one).
struct Memberships {
  std::vector<V3IssuePlan> plans;
  // Starts at the largest value, which stands for no plan yet; starting at 0 would make the
  // default plan, whose index is 0, look already added.
  std::size_t last_plan = std::numeric_limits<std::size_t>::max();
};

using MembershipMap = std::unordered_map<std::string_view, Memberships>;

// The map's keys are views of the entries' issue ids, so the plans must outlive the map. Entries
// of other projects are skipped, as their ids could coincide with local ones.
void add_memberships(MembershipMap& map, const model::plan::Plan& plan, std::size_t plan_index,
                     const V3IssuePlan& membership) {
  for (const model::plan::PlanEntry& entry : plan.entries) {
    if (!base::unicode::ascii_iequals(entry.project_key, model::plan::kLocalKey)) continue;
    Memberships& held = map[entry.issue_id];
    // Plans are added one after another, so remembering the last index is enough to drop repeats.
    // If plan 2 lists x, y, x, the third entry finds 2 already stored for x and adds nothing.
    if (held.last_plan == plan_index) continue;
    held.last_plan = plan_index;
    held.plans.push_back(membership);
  }
}

// Local issue id to the plans holding it: the default plan, then the named plans in
// stored order (archived ones included). Built once per call, not scanned per row.
MembershipMap plan_memberships(const model::plan::AllPlans& plans) {
  MembershipMap map;
  // The total number of entries is an upper limit on the distinct ids, so the map need not grow
  // while it is filled.
  std::size_t entries = plans.default_plan.entries.size();
  for (const auto& named : plans.named_plans) entries += named.plan.entries.size();
  map.reserve(entries);
  // The default plan takes index 0 and the named plans start at 1, which keeps the repeat check
  // from confusing them.
  add_memberships(map, plans.default_plan, 0, V3IssuePlan{"", "Default", false});
  for (std::size_t i = 0; i < plans.named_plans.size(); ++i) {
    const model::plan::NamedPlan& named = plans.named_plans[i];
    add_memberships(map, named.plan, i + 1, V3IssuePlan{named.id, named.name, named.archived});
  }
  return map;
}

// "ui-12" gives "UI". Without a hyphen `find` returns npos and the whole id is used, so "solo"
// gives "SOLO".
std::string category_of(std::string_view id) { return base::unicode::to_upper(id.substr(0, id.find('-'))); }

std::optional<std::pair<std::string, std::string>> landing_of(const Issue& issue) {
  // The landing gate records these keys with the prefix added again by `set_land_fact`.
  auto commit = issue.land_fact("olvet:land:commit");
  auto tree = issue.land_fact("olvet:land:tree");
  // A landing needs both facts; with only one of them recorded the issue counts as having none.
  if (!commit || !tree) return std::nullopt;
  return std::pair{std::move(*commit), std::move(*tree)};
}

V3IssueRow build_row(const Issue& issue, std::string_view searchable_text, const std::vector<Person>& people,
                     const std::optional<std::string>& current_person,
                     const std::unordered_map<std::string_view, std::string_view>& statuses,
                     const MembershipMap& memberships) {
  V3IssueRow row;
  row.id = issue.id;
  row.title = issue.title;
  row.category = category_of(issue.id);
  row.search_text = base::unicode::to_lower(searchable_text);
  if (issue.recorded_at) row.recorded_date = inspector::date_part(*issue.recorded_at);
  row.description = issue.description;
  row.resolution = issue.resolution;
  row.files = issue.files;
  row.depends_on = issue.depends_on;
  row.links = issue.links;
  row.labels = issue.labels;
  row.decision_refs = issue.decision_refs;
  row.decomposed_from = issue.decomposed_from;
  // A child whose id is not among the known issues yields an empty optional, which keeps it
  // distinct from a child with a known status.
  row.lineage = inspector::lineage_children(issue.decomposed_into, [&](const std::string& id) {
    const auto found = statuses.find(id);
    return found == statuses.end() ? std::optional<std::string_view>() : found->second;
  });
  if (const auto found = memberships.find(issue.id); found != memberships.end()) row.plans = found->second.plans;
  row.comments.reserve(issue.comments.size());
  for (const auto& comment : issue.comments) {
    row.comments.push_back({comment.author, inspector::date_part(comment.at), comment.text});
  }
  row.owner_initials = person_initials(issue.owner_id, people);
  row.ownership = model::cli::render::ownership_presentation(issue, people, current_person);
  row.retire_reason = issue.retire_reason;
  row.superseded_by = issue.superseded_by;
  row.landing = landing_of(issue);
  row.status_key = status_key(issue.status);
  return row;
}

}  // namespace

// The returned view points into a static table, so it stays valid for the rest of the program and
// can be stored in rows and maps.
std::string_view status_key(Status status) {
  // The status words of the one enum table, lower-cased once.
  static const std::array<std::string, 4> keys = [] {
    std::array<std::string, 4> out;
    // The enum values 0 to 3 serve as the table's positions, so the status enum and this array's
    // size must change together.
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = base::unicode::ascii_lower(base::enum_words::word(static_cast<Status>(i)));
    }
    return out;
  }();
  const auto index = static_cast<std::size_t>(status);
  // A value beyond the table falls back to the first key instead of reading out of range.
  return index < keys.size() ? std::string_view(keys[index]) : std::string_view(keys[0]);
}

namespace {

// The positions of `count` issues (`at(i)` the one at i) newest first by their recorded
// time, those without one last, equal times in list order.
template <class At>
std::vector<std::size_t> newest_first(std::size_t count, const At& at) {
  // Sorts positions rather than issues, so callers can still use the original index to find data
  // kept beside the list. For three issues with no time, an earlier time and a later time, the
  // result is 2, 1, 0.
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto& x = at(a).recorded_at;
    const auto& y = at(b).recorded_at;
    // With one time missing, the issue that has a time goes first. With both missing neither goes
    // before the other, so the comparison stays a valid ordering and the stable sort keeps their
    // list order.
    if (!x || !y) return x.has_value() && !y.has_value();
    return *x > *y;  // bytes, greatest first
  });
  return order;
}

// The rows of the issues that `keep` takes (all without it), newest first; `text` gives an
// issue's searchable text. The split children's states are read from all the issues.
template <class Text>
std::vector<V3IssueRow> rows_of(const std::vector<const Issue*>& issues, const Text& text,
                                const std::vector<Person>& people, const std::optional<std::string>& current_person,
                                const model::plan::AllPlans& plans,
                                const std::function<bool(const Issue&)>& keep = nullptr) {
  const std::vector<std::size_t> order =
      newest_first(issues.size(), [&](std::size_t i) -> const Issue& { return *issues[i]; });

  std::unordered_map<std::string_view, std::string_view> statuses;
  statuses.reserve(issues.size());
  // Filled from every issue before `keep` is applied, so a split parent can show the state of a
  // child that gets no row itself. The keys are views into the issues, which outlive this call.
  for (const Issue* issue : issues) statuses[issue->id] = status_key(issue->status);
  const MembershipMap memberships = plan_memberships(plans);

  std::vector<V3IssueRow> rows;
  rows.reserve(order.size());
  for (const std::size_t i : order) {
    if (keep && !keep(*issues[i])) continue;
    // `text` takes the position in the original list, not the place in the sorted order. It is
    // called only for issues that are kept, so filtered ones cost no text building.
    rows.push_back(build_row(*issues[i], text(i), people, current_person, statuses, memberships));
  }
  return rows;
}

}  // namespace

std::vector<V3IssueRow> build_issue_rows(const std::vector<DisplayIssue>& issues, const std::vector<Person>& people,
                                         const std::optional<std::string>& current_person,
                                         const model::plan::AllPlans& plans) {
  std::vector<const Issue*> of;
  of.reserve(issues.size());
  for (const DisplayIssue& display : issues) of.push_back(&display.issue);
  // The pointers and the display rows share the same positions, so index i finds the stored text
  // belonging to the i-th issue.
  return rows_of(of, [&](std::size_t i) -> std::string_view { return issues[i].searchable_text; }, people,
                 current_person, plans);
}

std::vector<V3IssueRow> build_issue_rows(const std::vector<Issue>& issues, bool by_document,
                                         const std::vector<Person>& people,
                                         const std::optional<std::string>& current_person,
                                         const model::plan::AllPlans& plans) {
  // The null predicate makes an empty `std::function`, which `rows_of` reads as keeping every
  // issue.
  return build_issue_rows_of(issues, nullptr, by_document, people, current_person, plans);
}

std::vector<V3IssueRow> build_issue_rows_of(const std::vector<Issue>& issues,
                                            const std::function<bool(const Issue&)>& wanted, bool by_document,
                                            const std::vector<Person>& people,
                                            const std::optional<std::string>& current_person,
                                            const model::plan::AllPlans& plans) {
  std::vector<const Issue*> of;
  of.reserve(issues.size());
  for (const Issue& issue : issues) of.push_back(&issue);
  // Each issue's searchable text as its display row would hold it, without copying the issue.
  return rows_of(
      of,
      [&](std::size_t i) {
        const Issue& issue = *of[i];
        return model::display::issue_searchable_text(issue,
                                                     model::display::display_section_for_issue(issue, by_document).label);
      },
      people, current_person, plans, wanted);
}

// Takes the first character of at most two words, so "red blue green" gives "RB". The result is
// absent when there is no owner, the id is blank, or the chosen name has no words.
std::optional<std::string> person_initials(const std::optional<std::string>& owner_id,
                                           const std::vector<Person>& people) {
  if (!owner_id) return std::nullopt;
  const std::string_view id = base::unicode::trim_view(*owner_id);
  if (id.empty()) return std::nullopt;
  // An owner who is not among the people is shown by the initials of the id itself.
  std::string_view name = id;
  for (const Person& person : people) {
    if (person.user_id == id) {
      name = person.name;
      break;
    }
  }
  std::string initials;
  int words = 0;
  bool in_word = false;
  for (std::size_t at = 0; at < name.size() && words < 2;) {
    const std::size_t start = at;
    // `decode_utf8` moves `at` past the character it reads; the loop has no other step. `start`
    // keeps the first byte so that the character can be copied whole.
    const char32_t c = base::unicode::decode_utf8(name, at);
    if (base::unicode::is_white_space(c)) {
      in_word = false;
      continue;
    }
    if (in_word) continue;
    in_word = true;
    ++words;
    // Only ASCII letters are raised to upper case. Other characters are copied as their original
    // bytes, so a multi-byte letter is neither split nor changed.
    if (c >= U'a' && c <= U'z') {
      initials.push_back(static_cast<char>(c - U'a' + U'A'));
    } else {
      initials.append(name.substr(start, at - start));
    }
  }
  if (initials.empty()) return std::nullopt;
  return initials;
}

V3Inspector V3IssueRow::target() const {
  V3Inspector record;
  record.id = id;
  record.title = title;
  // The one status whose label depends on more than its key: a declined issue with a successor
  // reads as superseded. Other keys are simply raised, so "active" becomes "ACTIVE".
  if (status_key == "declined") {
    record.status_label = superseded_by ? "SUPERSEDED" : "DECLINED";
  } else {
    record.status_label = base::unicode::ascii_upper(status_key);
  }
  record.status_key = std::string(status_key);
  record.recorded_date = recorded_date;
  record.owner_initials = owner_initials;
  record.ownership = ownership;
  // Matched by position to the members of the inspector's `Issue`, so a change of order there must
  // be repeated here.
  record.body.value = inspector::V3InspectorBody::Issue{
      description, resolution, files, depends_on,     links,        labels,       decision_refs,
      plans,       comments,   decomposed_from, lineage, retire_reason, superseded_by};
  return record;
}

namespace {

// Cutting the hash to 32 bits can make different ids collide, so the users of this value also
// compare the ids themselves.
std::uint32_t id_hash(std::string_view id) { return static_cast<std::uint32_t>(std::hash<std::string_view>{}(id)); }

}  // namespace

IssueRows::IssueRows(std::vector<V3IssueRow> rows) : IssueRows(shared_each(std::move(rows))) {}

IssueRows::IssueRows(std::vector<Row> rows) {
  auto shared = std::make_shared<Shared>();
  shared->rows = std::move(rows);
  // The size is a power of two, so `size - 1` works as a mask, and at least twice the row count,
  // so empty slots always remain to end a search. For 20 rows it goes 16, 32, 64.
  std::size_t size = 16;
  while (size < 2 * shared->rows.size()) size *= 2;
  // A slot holds the hash and the row's position plus one; 0 in the second place marks an empty
  // slot, which is why row 0 is stored as 1.
  shared->index.assign(size, {0, 0});
  for (std::size_t i = 0; i < shared->rows.size(); ++i) {
    const std::string& id = shared->rows[i]->id;
    const std::uint32_t hash = id_hash(id);
    // A taken slot sends the search to the next one, wrapping at the end: with 16 slots, 15 is
    // followed by 0. `get` has to follow the same path to find what is stored here.
    for (std::size_t at = hash & (size - 1);; at = (at + 1) & (size - 1)) {
      auto& slot = shared->index[at];
      // A later row of the same id takes the slot over.
      if (slot.second == 0 || (slot.first == hash && shared->rows[slot.second - 1]->id == id)) {
        slot = {hash, static_cast<std::uint32_t>(i + 1)};
        break;
      }
    }
  }
  shared_ = std::move(shared);
}

// The pointer refers to a row owned by the shared table, so it is valid only while something still
// holds that row. For a repeated id it is the later row.
const V3IssueRow* IssueRows::get(std::string_view id) const {
  if (!shared_ || shared_->rows.empty()) return nullptr;
  const auto& index = shared_->index;
  const std::size_t mask = index.size() - 1;
  const std::uint32_t hash = id_hash(id);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const auto& slot = index[at];
    // Slots are never emptied once filled, so the first empty one on the path proves that the id
    // is absent.
    if (slot.second == 0) return nullptr;
    if (slot.first == hash) {
      const V3IssueRow& row = *shared_->rows[slot.second - 1];
      if (row.id == id) return &row;
    }
  }
}

const std::vector<IssueRows::Row>& IssueRows::shared_rows() const {
  // A table without shared data still has to return a reference, so it gets this one permanent
  // empty list.
  static const std::vector<Row> none;
  return shared_ ? shared_->rows : none;
}

IssueRows::View IssueRows::rows() const { return View(shared_rows()); }

namespace {

using IssuePtr = std::shared_ptr<const Issue>;

std::string searchable(const Issue& issue, bool by_document) {
  return model::display::issue_searchable_text(issue,
                                               model::display::display_section_for_issue(issue, by_document).label);
}

// Id to issue, or nothing when an id is there twice.
std::optional<std::unordered_map<std::string_view, const IssuePtr*>> by_id(const std::vector<IssuePtr>& issues) {
  // The map holds views of the ids and pointers to the vector's elements, so the list must stay
  // unchanged while the map is in use.
  std::unordered_map<std::string_view, const IssuePtr*> out;
  out.reserve(issues.size());
  for (const IssuePtr& issue : issues) {
    if (!out.try_emplace(issue->id, &issue).second) return std::nullopt;
  }
  return out;
}

}  // namespace

// Only the issues are compared. `previous` must therefore come from `before` with the same people,
// current person, plans and `by_document`, because a change in those would not reach the rows
// taken over.
IssueRows update_issue_rows(const IssueRows& previous, const std::vector<IssuePtr>& before,
                            const std::vector<IssuePtr>& after, bool by_document, const std::vector<Person>& people,
                            const std::optional<std::string>& current_person, const model::plan::AllPlans& plans) {
  const auto anew = [&] {
    std::vector<const Issue*> of;
    of.reserve(after.size());
    for (const IssuePtr& issue : after) of.push_back(issue.get());
    return IssueRows(rows_of(
        of, [&](std::size_t i) { return searchable(*of[i], by_document); }, people, current_person, plans));
  };
  const auto old_ids = by_id(before);
  const auto new_ids = by_id(after);
  // The comparison needs one issue per id and one previous row per earlier issue; a repeated id or
  // a differing count rules that out, so everything is built again.
  if (!old_ids || !new_ids || previous.shared_rows().size() != before.size()) return anew();

  // What changed: issues not shared with the list before (edited or new), those gone, and
  // of them the ids whose status a split parent shows.
  std::unordered_set<std::string_view> dirty;
  std::unordered_set<std::string_view> status_moved;
  // The size test must come first: `before[i]` is read below only while this is true, which keeps
  // the index in range.
  bool order_kept = before.size() == after.size();
  for (std::size_t i = 0; i < after.size(); ++i) {
    const IssuePtr& issue = after[i];
    if (order_kept && before[i]->id != issue->id) order_kept = false;
    const auto was = old_ids->find(issue->id);
    // Compares pointers, not contents. An equal copy counts as changed, which costs a rebuilt row
    // but gives the same result.
    if (was != old_ids->end() && *was->second == issue) continue;
    dirty.insert(issue->id);
    if (was == old_ids->end()) {
      // A new id needs no change to `order_kept` here, since it cannot equal the earlier id at its
      // position and the test above has already cleared it.
      status_moved.insert(issue->id);
      continue;
    }
    const Issue& old = **was->second;
    if (old.status != issue->status) status_moved.insert(issue->id);
    if (old.recorded_at != issue->recorded_at) order_kept = false;
  }
  for (const IssuePtr& issue : before) {
    // A removed issue counts as moved because a parent that was split into it must stop showing
    // its state.
    if (new_ids->count(issue->id) == 0) status_moved.insert(issue->id);
  }
  if (!status_moved.empty()) {
    // A parent's row includes its children's states, so it has to be rebuilt even when the parent
    // issue itself is the same object. One pass is enough, because rebuilding a parent does not
    // change its own status.
    for (const IssuePtr& issue : after) {
      for (const std::string& child : issue->decomposed_into) {
        if (status_moved.count(child) != 0) {
          dirty.insert(issue->id);
          break;
        }
      }
    }
  }
  // Both tests are needed: removing an issue that no parent lists leaves `dirty` empty, yet its
  // row still has to go.
  if (dirty.empty() && order_kept) return previous;
  // Past a few dozen rows a full build costs about as much and is simpler to trust.
  if (dirty.size() > 64 || dirty.size() * 8 > after.size()) return anew();

  // Reached with at most 64 changed rows that are at most an eighth of the list. Of 40 issues, 5
  // changed ones pass (5 * 8 = 40) and 6 do not (48).
  std::unordered_map<std::string_view, std::string_view> statuses;
  statuses.reserve(after.size());
  for (const IssuePtr& issue : after) statuses[issue->id] = status_key(issue->status);
  const MembershipMap memberships = plan_memberships(plans);
  const auto build = [&](const Issue& issue) {
    return std::make_shared<const V3IssueRow>(
        build_row(issue, searchable(issue, by_document), people, current_person, statuses, memberships));
  };
  std::vector<IssueRows::Row> rows;
  if (order_kept) {
    // Same issues in the same places and times: each row stays where it was.
    rows = previous.shared_rows();
    // `rows` is a copy of the pointers, so replacing one leaves the previous table as it was, and
    // the untouched rows are shared by both.
    for (IssueRows::Row& row : rows) {
      if (dirty.count(row->id) == 0) continue;
      // The lookup succeeds because a kept order means that both lists hold the same ids.
      row = build(**new_ids->at(row->id));
    }
    return IssueRows(std::move(rows));
  }
  // The order as a full build makes it.
  const std::vector<std::size_t> order =
      newest_first(after.size(), [&](std::size_t i) -> const Issue& { return *after[i]; });
  // The previous rows by id, to take them over without a search each.
  std::unordered_map<std::string_view, const IssueRows::Row*> kept;
  kept.reserve(previous.shared_rows().size());
  // The keys are views into rows that `previous` keeps alive throughout this call.
  for (const IssueRows::Row& row : previous.shared_rows()) kept.emplace(row->id, &row);
  rows.reserve(after.size());
  for (const std::size_t i : order) {
    const IssuePtr& issue = after[i];
    const auto found = kept.find(issue->id);
    // An unchanged issue without a previous row is built like a changed one, so each issue of
    // `after` ends up with a row.
    if (dirty.count(issue->id) == 0 && found != kept.end()) {
      rows.push_back(*found->second);
    } else {
      rows.push_back(build(*issue));
    }
  }
  return IssueRows(std::move(rows));
}

}  // namespace olvet::ui::home::issue_projection
