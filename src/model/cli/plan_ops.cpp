/*
 * Turns the entries of a work plan into an order of work, picks the next thing to do, and renders
 * both as text and JSON. An IssueResolver is first filled with the issues of this project and its
 * linked ones; later steps look issues and dependency states up in that snapshot. Plan entries
 * then go through the derived order, by recorded time if one is known and otherwise dependencies
 * first, and the selection walks that order by tier. Many intermediate results are views or
 * pointers into the plan, the issues or a scratch area, so those must outlive them; the public
 * functions copy strings out before returning.
 */
#include "src/model/cli/plan_ops.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "src/model/cli/console.hpp"
#include "src/model/git_remote/remote.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/model_cross_refs.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/plan_index.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::cli::plan_ops {

namespace fs = std::filesystem;
using base::json::Json;
using model::plan::kLocalKey;

namespace {

// An exact, case-sensitive comparison, so the label "Urgent" does not count as "urgent" for tiers
// or shelving.
bool has_label(const std::vector<std::string>& labels, std::string_view label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

bool is_open_or_ready(PlanExecutionState s) { return s == PlanExecutionState::Open || s == PlanExecutionState::Ready; }

bool is_live(Status s) { return s == Status::Active || s == Status::Backlog; }

// The own-project issue a dependency ref names when it is open; null otherwise.
const Issue* open_local_target(const IssueMap& issues, std::string_view ref) {
  // The own key serves as the default project, so a bare id is looked up here, and a ref into
  // another project is left out of the walk.
  const auto [key, id] = model::plan::dependency_target_view(kLocalKey, ref);
  if (key != kLocalKey) return nullptr;
  const auto found = issues.find(id);
  // A done or declined target is treated like an unknown one, so the walks neither pull it into an
  // order nor look at what it depends on.
  if (found == issues.end() || !is_live(found->second->status)) return nullptr;
  return found->second;
}

// The order of the tests matters. Landed comes first, so a done issue with an open dependency is
// not shown as blocked, and blocked comes before ready, so a written resolution does not hide a
// blocker.
PlanExecutionState execution_state_of(const Issue& issue, bool blocked) {
  if (issue.status == Status::Done || issue.status == Status::Declined) return PlanExecutionState::Landed;
  if (blocked) return PlanExecutionState::Blocked;
  if (!base::unicode::is_blank(issue.resolution)) return PlanExecutionState::Ready;
  return PlanExecutionState::Open;
}

}  // namespace

// The map points into `issues`, so the vector must outlive it and must not grow or be reordered
// meanwhile. If an id occurs twice, the later issue wins.
IssueMap issue_map_of(const std::vector<Issue>& issues) {
  IssueMap map;
  map.reserve(issues.size());
  for (const auto& issue : issues) map.insert_or_assign(issue.id, &issue);
  return map;
}

// ----- resolver -------------------------------------------------------------------------

namespace {

// Never 0, which marks an empty slot; a slot's place comes from the other bits.
std::uint64_t slot_hash(std::string_view id) { return plan_index::text_hash(id) | 1u; }
// Needs `slots` to be a power of two, so that the mask acts as a remainder. The shift drops the
// bit slot_hash forces to 1, which would otherwise leave half the places unused. Hash 0x25 with 16
// slots: 0x12 masked by 15 gives place 2.
std::size_t slot_at(std::uint64_t hash, std::size_t slots) { return (hash >> 1) & (slots - 1); }

}  // namespace

// An open-addressing table with linear probing: an issue goes into the first empty slot from its
// hash place onwards, or replaces the one with the same id.
void ProjectIssues::insert_or_assign(Issue issue) {
  // Keeps at least half of the slots empty, which is what makes the probe loops here and in find
  // end. With 16 slots and 8 issues, the next call sees 18 > 16 and grows to 32. Starting at 16
  // and doubling keeps the size a power of two.
  if (2 * (count + 1) > slots.size()) {
    std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots.size()));
    old.swap(slots);
    for (auto& s : old) {
      if (s.hash == 0) continue;
      // Old ids are distinct, so rehashing only looks for an empty slot and compares no ids. Just
      // the shared pointers move; the issues stay at their addresses, so pointers from find
      // survive growth.
      std::size_t i = slot_at(s.hash, slots.size());
      while (slots[i].hash != 0) i = (i + 1) & (slots.size() - 1);
      slots[i] = std::move(s);
    }
  }
  const std::uint64_t h = slot_hash(issue.id);
  for (std::size_t i = slot_at(h, slots.size());; i = (i + 1) & (slots.size() - 1)) {
    Slot& s = slots[i];
    // Counts new ids only; replacing an existing one leaves the count as it is.
    if (s.hash == 0) ++count;
    if (s.hash == 0 || (s.hash == h && s.issue->id == issue.id)) {
      // `h` was taken before this line because the issue, and its id with it, is moved away here.
      // A replaced issue loses this table's hold on it, so a pointer found earlier for that id
      // must not be used afterwards.
      s = Slot{h, std::make_shared<const Issue>(std::move(issue))};
      return;
    }
  }
}

const Issue* ProjectIssues::find(std::string_view issue_id) const {
  // An empty table has no slot to probe, and the mask `slots.size() - 1` would wrap around. The
  // result of find is owned by the table.
  if (slots.empty()) return nullptr;
  const std::uint64_t h = slot_hash(issue_id);
  for (std::size_t i = slot_at(h, slots.size());; i = (i + 1) & (slots.size() - 1)) {
    const Slot& s = slots[i];
    if (s.hash == 0) return nullptr;
    // The hash is compared first, so the id text is read only for a likely match.
    if (s.hash == h && s.issue->id == issue_id) return s.issue.get();
  }
}

void IssueResolver::insert(std::string_view project_key, Issue issue) {
  auto project = snapshots.find(project_key);
  // The first issue of a project creates its table; the key is copied into a string only then. A
  // project that never had an issue inserted looks the same as an unknown one.
  if (project == snapshots.end()) project = snapshots.emplace(std::string(project_key), ProjectIssues{}).first;
  project->second.insert_or_assign(std::move(issue));
}

const Issue* IssueResolver::find(std::string_view project_key, std::string_view issue_id) const {
  const auto project = snapshots.find(project_key);
  if (project == snapshots.end()) return nullptr;
  return project->second.find(issue_id);
}

std::optional<Status> IssueResolver::status(std::string_view project_key, std::string_view issue_id) const {
  const Issue* issue = find(project_key, issue_id);
  if (issue == nullptr) return std::nullopt;
  return issue->status;
}

std::optional<ResolvedPlanItem> IssueResolver::resolve(std::string_view project_key, std::string_view issue_id) const {
  const Issue* found = find(project_key, issue_id);
  if (found == nullptr) return std::nullopt;
  const Issue& issue = *found;
  ResolvedPlanItem item;
  // Dependencies are judged through this resolver's own snapshots, with `project_key` as the
  // context for the refs. The result feeds the execution state below, so it has to be computed
  // first.
  item.blocked_by = model::plan::unresolved_plan_dependencies(
      project_key, issue, [this](std::string_view k, std::string_view id) { return status(k, id); });
  item.execution_state = execution_state_of(issue, !item.blocked_by.empty());
  // An issue that is done but superseded does not count as done, though `status` below still says
  // Done.
  item.done = issue.status == Status::Done && !issue.superseded_by;
  item.title = issue.title;
  item.labels = issue.labels;
  item.status = issue.status;
  return item;
}

// The map points at issues owned by this resolver, so the resolver must outlive it and must not
// replace local issues meanwhile. Without any local issue the map is empty.
IssueMap IssueResolver::local_issue_map() const {
  IssueMap map;
  const auto local = snapshots.find(kLocalKey);
  if (local == snapshots.end()) return map;
  map.reserve(local->second.size());
  for (const auto& slot : local->second.slots) {
    // Empty slots hold no issue and are skipped.
    if (slot.issue) map.emplace(slot.issue->id, slot.issue.get());
  }
  return map;
}

base::Result<std::vector<Issue>> cached_remote_issues(const fs::path& root, std::string_view repo) {
  auto loaded = git_remote::remote::load_cached_remote_issues(root, repo);
  if (!loaded.ok()) return loaded.error();
  return std::move(loaded->issues);
}

// Builds the snapshot by best effort. If the own store cannot be loaded there are simply no local
// issues, and a linked project that cannot be read is passed over, so refs into it later resolve
// to nothing. Issues passed by the caller are copied and spare the load of the own store.
IssueResolver build_resolver(const fs::path& given, const std::vector<Issue>* own_issues) {
  IssueResolver resolver;
  if (own_issues != nullptr) {
    for (const auto& issue : *own_issues) resolver.insert(kLocalKey, issue);
  } else if (auto own = workspace::Workspace::load(given); own.ok()) {
    for (auto& issue : own->issues) resolver.insert(kLocalKey, std::move(issue));
  }
  // The links are registered beside the store a sub-folder or linked worktree shares.
  const fs::path root = workspace::Workspace::resolved_store_root(given);
  const auto registry = linked_projects::LinkedProjectRegistry::load(root);
  const auto states = registry.resolve(linked_projects::LocalResolutionMap::load(root));
  for (const auto& state : states) {
    std::vector<Issue> issues;
    if (const auto* local = std::get_if<linked_projects::LinkedProjectState::Resolved>(&state.state)) {
      auto loaded = workspace::Workspace::load(model_paths::discover_root(local->path));
      if (!loaded.ok()) continue;
      issues = std::move(loaded->issues);
    } else if (const auto* remote = std::get_if<linked_projects::LinkedProjectState::RemoteAvailable>(&state.state)) {
      // The cached copy is looked up under this project's store root, since a remote project has
      // no local folder to load from.
      auto cached = cached_remote_issues(root, remote->repo);
      if (!cached.ok()) continue;
      issues = std::move(*cached);
    } else {
      continue;
    }
    // Issues are filed under the link's key, the same key a cross-project ref has to name to find
    // them.
    for (auto& issue : issues) resolver.insert(state.key, std::move(issue));
  }
  return resolver;
}

namespace {

// The checks that need no project: the key's and the id's form, then local ownership.
base::Status check_plan_ref_form(std::string_view key, std::string_view id) {
  const std::string_view trimmed = base::unicode::trim_view(key);
  // Plain ASCII ranges, so the answer does not depend on the locale. A key made of blanks is
  // refused by the empty test.
  const bool key_ok = !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  if (!key_ok) return base::error(fmt::format("Invalid plan ref '{}/{}': project key is malformed", key, id));
  if (!model_ids::is_valid_issue_id(id)) {
    return base::error(fmt::format("Invalid plan ref '{}/{}': issue id is malformed", key, id));
  }
  // Tested last, so a malformed ref gets a message about its form and not the advice about
  // ownership.
  if (!base::unicode::ascii_iequals(key, kLocalKey)) {
    return base::error(fmt::format(
        "Cannot add {}/{} to plan: plan ownership is local; express linked blockers with canonical cross-project "
        "depends_on refs instead",
        key, id));
  }
  return base::ok();
}

base::Status check_against(const IssueResolver& resolver, std::string_view key, std::string_view id,
                           bool allow_done) {
  // Looks the id up under the own key, not under `key` as typed, because the form check accepts
  // that key in any ASCII case. The messages keep the caller's spelling.
  const auto item = resolver.resolve(kLocalKey, id);
  if (!item) return base::error(fmt::format("Cannot add {}/{} to plan: local issue not found", key, id));
  if (!allow_done && item->status == Status::Done) {
    return base::error(fmt::format("Cannot add {}/{} to plan: done issues do not belong in the live sequence", key, id));
  }
  // `allow_done` lets a declined issue through as well as a done one.
  if (!allow_done && item->status == Status::Declined) {
    return base::error(
        fmt::format("Cannot add {}/{} to plan: retired issues do not belong in the live sequence", key, id));
  }
  return base::ok();
}

}  // namespace

base::Status validate_plan_entry(const fs::path& root, std::string_view project_key, std::string_view issue_id,
                                 bool allow_done) {
  // The form is checked first, so a malformed ref is refused without loading the workspace and its
  // links.
  if (auto form = check_plan_ref_form(project_key, issue_id); !form.ok()) return form;
  return check_against(build_resolver(root), project_key, issue_id, allow_done);
}

// For a caller that already holds a resolver: the same checks in the same order, with no loading.
base::Status validate_plan_entry(const IssueResolver& resolver, std::string_view project_key,
                                 std::string_view issue_id, bool allow_done) {
  if (auto form = check_plan_ref_form(project_key, issue_id); !form.ok()) return form;
  return check_against(resolver, project_key, issue_id, allow_done);
}

// ----- derived order ------------------------------------------------------------------

namespace {

struct Frame {
  const Issue* issue;
  std::size_t next;  // the next depends_on ref to look at
};

// Walks the open local dependencies of `root` depth first, in the order of the recursive
// definition, with an explicit stack: `enter(issue)` says whether to walk an issue (and
// marks it), `leave(issue)` runs once its own dependencies are walked. The root itself is
// neither entered nor left here.
template <class Stack, class Enter, class Leave>
void walk_open_dependencies(const IssueMap& issues, const Issue& root, Stack& stack, Enter&& enter, Leave&& leave) {
  // Clearing keeps the capacity, so one stack can serve many roots without allocating afresh each
  // time.
  stack.clear();
  stack.push_back({&root, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.issue->depends_on.size()) {
      // `next` is advanced before the push, since push_back may reallocate the stack and leave
      // `top` dangling. On return to this frame the walk goes on with the following ref.
      const Issue* target = open_local_target(issues, top.issue->depends_on[top.next++]);
      if (target != nullptr && enter(target)) stack.push_back({target, 0});
      continue;
    }
    const Issue* left = top.issue;
    stack.pop_back();
    // The stack is empty only after the root is popped, so the root gets no `leave`. With A
    // depending on B and C, and B on D, the calls are enter B, enter D, leave D, leave B, enter C,
    // leave C.
    if (!stack.empty()) leave(left);
  }
}

// An entry of a derived order, viewing the plan's entries or the map's issues.
struct EntryRef {
  std::string_view project_key;
  std::string_view issue_id;
};

// A local entry with its plan position and its issue (null when the map lacks it).
struct LocalEntry {
  std::string_view issue_id;
  std::size_t position;
  const Issue* issue;
};

// A blank time counts as none, so it neither switches the plan to recorded order nor sorts ahead
// of real times.
bool has_recorded_time(const Issue& issue) {
  return issue.recorded_at && !base::unicode::is_blank(*issue.recorded_at);
}

// A text as a sort key: its first 24 bytes as three words (the first byte highest, zeros
// after the end), so that most comparisons compare integers; texts that agree there are
// compared by length, or in full when either is longer.
struct TextKey {
  std::array<std::uint64_t, 3> words{};
  std::size_t size = 0;
  const std::string* text = nullptr;
};

// The key keeps a pointer to `text`, which must stay alive and in place as long as keys are
// compared.
TextKey text_key(const std::string& text) {
  TextKey key;
  key.size = text.size();
  key.text = &text;
  unsigned char bytes[24] = {};
  std::memcpy(bytes, text.data(), std::min<std::size_t>(sizeof bytes, text.size()));
  for (std::size_t k = 0; k < key.words.size(); ++k) {
    std::uint64_t word;
    std::memcpy(&word, bytes + 8 * k, 8);
    // On a little-endian machine the loaded word has the first character in its lowest byte.
    // Swapping puts it highest, so comparing integers gives the same order as comparing the bytes:
    // "ab" sorts before "b".
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    key.words[k] = word;
  }
  return key;
}

int compare_keys(const TextKey& a, const TextKey& b) {
  for (std::size_t k = 0; k < a.words.size(); ++k) {
    if (a.words[k] != b.words[k]) return a.words[k] < b.words[k] ? -1 : 1;
  }
  // When the words agree, two texts of at most 24 bytes can differ only in trailing zero bytes, so
  // the length decides. For a longer text the words cover just its start, and the full comparison
  // is needed.
  if (a.size <= 24 && b.size <= 24) return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
  return a.text->compare(*b.text);
}

using LocalEntries = plan_index::Vector<LocalEntry>;
using EntryRefs = plan_index::Vector<EntryRef>;

// The recorded-time order of the local entries that have an issue; `out` gets the entries.
void recorded_order(const IssueMap& issues, const LocalEntries& local, EntryRefs& out, plan_index::Scratch& scratch) {
  // Each collected issue's place in `collected`.
  plan_index::PointerIndex seen(2 * local.size(), scratch);
  plan_index::Vector<const Issue*> collected{plan_index::ScratchAllocator<const Issue*>(scratch)};
  collected.reserve(2 * local.size());
  plan_index::Vector<Frame> stack{plan_index::ScratchAllocator<Frame>(scratch)};
  const auto enter = [&](const Issue* issue) {
    // Storing the place in `collected` also marks the issue as seen. A second meeting returns
    // false, which ends cycles and keeps a shared dependency from being collected twice.
    if (!seen.try_emplace(issue, static_cast<std::uint32_t>(collected.size())).second) return false;
    collected.push_back(issue);
    return true;
  };
  // An entry the map lacks has nothing to sort; it comes back behind the order.
  for (const auto& e : local) {
    // The walk does not enter its root, so the entry's issue is entered here first. If it was
    // already collected through another entry, its dependencies have been handled too.
    if (e.issue != nullptr && enter(e.issue)) walk_open_dependencies(issues, *e.issue, stack, enter, [](const Issue*) {});
  }

  // The position of an issue is that of its last entry; every entry's issue is collected.
  plan_index::Vector<std::size_t> positions(collected.size(), SIZE_MAX, plan_index::ScratchAllocator<std::size_t>(scratch));
  // Runs after collection, so the lookup cannot miss. Issues that no entry names keep SIZE_MAX and
  // sort behind listed ones when the times do not decide.
  for (const auto& e : local) {
    if (e.issue != nullptr) positions[*seen.find(e.issue)] = e.position;
  }
  struct Keyed {
    TextKey recorded_at;   // no text when not recorded
    std::size_t position;  // SIZE_MAX for a pulled-in dependency
    TextKey id;
    const Issue* issue;
  };
  plan_index::Vector<Keyed> keyed{plan_index::ScratchAllocator<Keyed>(scratch)};
  keyed.reserve(collected.size());
  for (std::size_t i = 0; i < collected.size(); ++i) {
    const Issue* issue = collected[i];
    keyed.push_back({has_recorded_time(*issue) ? text_key(*issue->recorded_at) : TextKey{}, positions[i],
                     text_key(issue->id), issue});
  }
  // The ids are distinct, so no two issues compare equal and the sort is stable.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // Issues with a recorded time come first, in order of that time compared as text; ties and
    // unrecorded issues go by plan position, then by id. An unrecorded issue at position 0 thus
    // sorts behind a recorded one at position 5.
    const bool ra = a.recorded_at.text != nullptr, rb = b.recorded_at.text != nullptr;
    if (ra != rb) return ra;
    if (ra) {
      if (const int c = compare_keys(a.recorded_at, b.recorded_at); c != 0) return c < 0;
    }
    if (a.position != b.position) return a.position < b.position;
    return compare_keys(a.id, b.id) < 0;
  });
  // One local entry per issue, each after its dependencies among them (bare ids only).
  const auto order = plan_index::order_by_names(
      keyed.size(), std::nullopt, [&](std::size_t i) -> std::string_view { return keyed[i].issue->id; },
      [&](std::size_t i) -> const std::vector<std::string>& { return keyed[i].issue->depends_on; }, scratch);
  for (const std::uint32_t i : order) out.push_back({kLocalKey, keyed[i].issue->id});
}

// Every local entry after the open local issues it depends on, pulled-in ones included.
void dependency_first_order(const IssueMap& issues, const LocalEntries& local, bool any_missing, EntryRefs& out,
                            plan_index::Scratch& scratch) {
  // An issue is entered once: while it is on the walk it cuts cycles, after that it is out.
  plan_index::PointerIndex entered(2 * local.size(), scratch);
  // Entries without an issue have no pointer to mark, so they are kept unique by their id text.
  // The index stays minimal when there are none.
  plan_index::TextIndex missing(any_missing ? local.size() : 0, scratch);
  plan_index::Vector<Frame> stack{plan_index::ScratchAllocator<Frame>(scratch)};
  // The mark is never taken back. With A and B depending on each other and A listed first, A is
  // entered, B is entered, B's ref to A is refused, and the output is B, A.
  const auto enter = [&](const Issue* issue) { return entered.try_emplace(issue, 0).second; };
  const auto leave = [&](const Issue* issue) { out.push_back({kLocalKey, issue->id}); };
  for (const auto& e : local) {
    if (e.issue == nullptr) {
      // A missing entry keeps its place in the sequence here, unlike in the recorded-time order,
      // where append_missing puts it at the end.
      if (missing.try_emplace(e.issue_id, 0).second) out.push_back({kLocalKey, e.issue_id});
      continue;
    }
    // The issue is already out, either as an earlier entry or as a dependency of one.
    if (!enter(e.issue)) continue;
    walk_open_dependencies(issues, *e.issue, stack, enter, leave);
    // The walk emits only the dependencies, so the entry itself is added afterwards, which puts it
    // behind them.
    leave(e.issue);
  }
}

LocalEntries local_entries_of(const IssueMap& issues, const std::vector<PlanEntry>& entries,
                              plan_index::Scratch& scratch) {
  LocalEntries local{plan_index::ScratchAllocator<LocalEntry>(scratch)};
  local.reserve(entries.size());
  // The position is the index in the whole plan, linked-project entries included. Only its
  // relative order is used, so the gaps do no harm.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].project_key != kLocalKey) continue;
    const auto found = issues.find(entries[i].issue_id);
    local.push_back({entries[i].issue_id, i, found == issues.end() ? nullptr : found->second});
  }
  return local;
}

bool any_recorded(const LocalEntries& local) {
  return std::any_of(local.begin(), local.end(),
                     [](const LocalEntry& e) { return e.issue != nullptr && has_recorded_time(*e.issue); });
}

// The local entries the map lacks, each once, behind the recorded-time order.
void append_missing(const LocalEntries& local, EntryRefs& out, plan_index::Scratch& scratch) {
  // Needed because recorded_order skips entries without an issue; without this step they would
  // vanish from the view instead of showing as not found.
  plan_index::TextIndex appended(local.size(), scratch);
  for (const auto& e : local) {
    if (e.issue == nullptr && appended.try_emplace(e.issue_id, 0).second) out.push_back({kLocalKey, e.issue_id});
  }
}

// The derived order as views into the entries and the map's issues.
EntryRefs derived_order_refs(const IssueMap& issues, const std::vector<PlanEntry>& entries, plan_index::Scratch& scratch) {
  const LocalEntries local = local_entries_of(issues, entries, scratch);
  const bool any_missing =
      std::any_of(local.begin(), local.end(), [](const LocalEntry& e) { return e.issue == nullptr; });
  EntryRefs out{plan_index::ScratchAllocator<EntryRef>(scratch)};
  out.reserve(2 * entries.size());
  // One recorded time among the listed local issues is enough to put the whole plan in recorded
  // order. Times on dependencies that are not listed do not count for this choice.
  if (any_recorded(local)) {
    recorded_order(issues, local, out, scratch);
    if (any_missing) append_missing(local, out, scratch);
  } else {
    // Here every local entry is out already, a missing one in its place.
    dependency_first_order(issues, local, any_missing, out, scratch);
  }
  // Entries of other projects follow all local ones, in plan order and without removing repeats.
  // Their dependencies do not affect the order.
  for (const auto& entry : entries) {
    if (entry.project_key != kLocalKey) out.push_back({entry.project_key, entry.issue_id});
  }
  return out;
}

// Copies the views into owned strings. This has to happen while the plan entries, the issues and
// the scratch area are still alive.
std::vector<PlanEntry> entries_of(const EntryRefs& refs) {
  std::vector<PlanEntry> out;
  out.reserve(refs.size());
  for (const auto& r : refs) out.push_back({std::string(r.project_key), std::string(r.issue_id)});
  return out;
}

}  // namespace

// Adds the issue itself and then its open local dependencies, each before its own dependencies: A
// needing B needing C gives A, B, C. An id the map lacks is still added. `seen` may be shared
// between calls, so that later calls add only new ids.
void collect_unsatisfied_local_issue_ids(std::string_view issue_id, const IssueMap& issues,
                                         std::vector<std::string>& ids, std::unordered_set<std::string>& seen) {
  if (!seen.emplace(issue_id).second) return;
  ids.emplace_back(issue_id);
  const auto start = issues.find(issue_id);
  if (start == issues.end()) return;
  std::vector<Frame> stack;
  walk_open_dependencies(
      issues, *start->second, stack,
      [&](const Issue* target) {
        if (!seen.emplace(target->id).second) return false;
        ids.push_back(target->id);
        return true;
      },
      [](const Issue*) {});
}

// The reverse of the collecting order: blockers are emitted before what they block, so A needing B
// needing C gives C, B, A. Both sets hold views, so `issue_id` and the map's issues must outlive
// them.
void emit_with_blockers(std::string_view issue_id, const IssueMap& issues, std::vector<PlanEntry>& out,
                        std::unordered_set<std::string_view>& emitted, std::unordered_set<std::string_view>& visiting) {
  if (emitted.count(issue_id) > 0 || !visiting.insert(issue_id).second) return;
  const auto leave = [&](std::string_view id) {
    // `visiting` holds the issues on the current walk and cuts cycles; `emitted` holds those
    // already written. An id moves from the first to the second here.
    visiting.erase(id);
    if (emitted.insert(id).second) out.push_back({std::string(kLocalKey), std::string(id)});
  };
  if (const auto start = issues.find(issue_id); start != issues.end()) {
    std::vector<Frame> stack;
    walk_open_dependencies(
        issues, *start->second, stack,
        [&](const Issue* target) { return emitted.count(target->id) == 0 && visiting.insert(target->id).second; },
        [&](const Issue* target) { leave(target->id); });
  }
  // Reached also for an id without an issue, so an unknown entry is emitted and not lost.
  leave(issue_id);
}

// Returns nothing when no given issue has a recorded time, which tells the caller to use another
// order. Entries the map lacks are left out of the result. The project key is not looked at, so
// the caller must pass local entries only.
std::optional<std::vector<PlanEntry>> derived_recorded_plan_order(
    const IssueMap& issues, const std::vector<std::pair<PlanEntry, std::size_t>>& local_entries) {
  plan_index::Scratch scratch;
  LocalEntries local{plan_index::ScratchAllocator<LocalEntry>(scratch)};
  local.reserve(local_entries.size());
  for (const auto& [entry, position] : local_entries) {
    const auto found = issues.find(entry.issue_id);
    local.push_back({entry.issue_id, position, found == issues.end() ? nullptr : found->second});
  }
  if (!any_recorded(local)) return std::nullopt;
  EntryRefs out{plan_index::ScratchAllocator<EntryRef>(scratch)};
  recorded_order(issues, local, out, scratch);
  return entries_of(out);
}

std::vector<PlanEntry> derived_plan_order_with_issues(const IssueMap& issues, const std::vector<PlanEntry>& entries) {
  plan_index::Scratch scratch;
  return entries_of(derived_order_refs(issues, entries, scratch));
}

std::vector<PlanEntry> derived_plan_order(const fs::path& root, const std::vector<PlanEntry>& entries) {
  auto ws = workspace::Workspace::load(root);
  // If the workspace cannot be loaded, the plan is given back in its stored order, so listing
  // still works.
  if (!ws.ok()) return entries;
  return derived_plan_order_with_issues(issue_map_of(ws->issues), entries);
}

// Lower ranks go first. An issue without a tier label gets 3, behind "mid" at 2 and ahead of
// "later" at 4. With several tier labels the strongest counts: "later" and "urgent" together give
// 0.
std::uint8_t tier_rank(const std::vector<std::string>& labels) {
  if (has_label(labels, "urgent")) return 0;
  if (has_label(labels, "important")) return 1;
  if (has_label(labels, "mid")) return 2;
  if (has_label(labels, "later")) return 4;
  return 3;
}

namespace {

// Snapshot lookups that find a project's map once for a run of lookups in that project.
struct SnapshotLookup {
  const IssueResolver& resolver;
  // A view of the last key asked for, so its text must still be alive at the next call.
  std::string_view key;
  const ProjectIssues* project = nullptr;
  // Tells the first call from later ones. A null `project` cannot do that, since it also stands
  // for a project that was looked up and not found.
  bool looked = false;

  const Issue* find(std::string_view project_key, std::string_view issue_id) {
    if (!looked || project_key != key) {
      const auto found = resolver.snapshots.find(project_key);
      project = found == resolver.snapshots.end() ? nullptr : &found->second;
      key = project_key;
      looked = true;
    }
    return project == nullptr ? nullptr : project->find(issue_id);
  }
};

// The execution state `IssueResolver::resolve` gives the issue, without building the item.
PlanExecutionState execution_state_in(SnapshotLookup& lookup, std::string_view project_key, const Issue& issue) {
  // Returns before the dependencies are read, because a landed issue is landed whatever they say.
  if (issue.status == Status::Done || issue.status == Status::Declined) return PlanExecutionState::Landed;
  bool blocked = false;
  for (const auto& dep : issue.depends_on) {
    const auto [key, id] = model::plan::dependency_target_view(project_key, dep);
    const Issue* target = lookup.find(key, id);
    // Only a done target satisfies a dependency; an unknown or declined one blocks. A declined
    // blocker therefore holds an issue back even though the order walks do not pull it in.
    if (target == nullptr || target->status != Status::Done) {
      blocked = true;
      break;
    }
  }
  return execution_state_of(issue, blocked);
}

}  // namespace

// Picks the startable entry with the lowest tier rank, and among equals the earliest in derived
// order. Ranks 3, 1, 1 choose the second entry. Shelved, blocked, landed and unknown entries are
// passed over.
std::optional<ReadyFront> ready_front(const std::vector<PlanEntry>& entries, const IssueResolver& resolver,
                                      const IssueMap& issues) {
  plan_index::Scratch scratch;
  const EntryRefs order = derived_order_refs(issues, entries, scratch);
  // Only the chosen entry is resolved into an item.
  const EntryRef* chosen = nullptr;
  std::uint8_t chosen_rank = 0;
  // Two lookups, because an entry and its dependencies may lie in different projects; with a
  // single one they would keep replacing each other's remembered project.
  SnapshotLookup entry_lookup{resolver, {}, nullptr, false};
  SnapshotLookup dependency_lookup{resolver, {}, nullptr, false};
  for (const auto& ref : order) {
    const Issue* issue = entry_lookup.find(ref.project_key, ref.issue_id);
    if (issue == nullptr || has_label(issue->labels, "shelved") ||
        !is_open_or_ready(execution_state_in(dependency_lookup, ref.project_key, *issue))) {
      continue;
    }
    const std::uint8_t rank = tier_rank(issue->labels);
    // The strict comparison keeps the earlier entry on a tie.
    if (chosen == nullptr || rank < chosen_rank) {
      chosen = &ref;
      chosen_rank = rank;
    }
    if (chosen_rank == 0) break;  // nothing later can rank higher
  }
  if (chosen == nullptr) return std::nullopt;
  PlanEntry entry{std::string(chosen->project_key), std::string(chosen->issue_id)};
  auto item = resolver.resolve(entry.project_key, entry.issue_id);
  // The dereference holds because the chosen entry was found in this same resolver during the
  // loop.
  return ReadyFront{chosen_rank, std::move(entry), std::move(*item)};
}

// ----- next item ----------------------------------------------------------------------

PlanNextItem PlanNextItem::make(const PlanEntry& entry, const ResolvedPlanItem& item, bool from_fallback,
                                std::string source_plan, bool cross_plan) {
  PlanNextItem next;
  next.project_key = entry.project_key;
  next.issue_id = entry.issue_id;
  next.title = item.title;
  next.status = item.status;
  next.execution_state = item.execution_state;
  // Goes from strongest to weakest and stops at the first hit, matching tier_rank. Without a tier
  // label `tier` stays unset.
  for (const char* tier : {"urgent", "important", "mid", "later"}) {
    if (has_label(item.labels, tier)) {
      next.tier = tier;
      break;
    }
  }
  next.from_fallback = from_fallback;
  next.source_plan = std::move(source_plan);
  next.cross_plan = cross_plan;
  return next;
}

std::optional<PlanNextItem> select_next_plan_item_with_resolver(const std::vector<PlanEntry>& entries,
                                                                std::string_view active_label,
                                                                const std::optional<FallbackPlan>& fallback,
                                                                const IssueResolver& resolver, const IssueMap& issues) {
  if (auto front = ready_front(entries, resolver, issues)) {
    return PlanNextItem::make(front->entry, front->item, false, std::string(active_label), false);
  }
  // The fallback plan is consulted only if the active plan has nothing to start, so even an urgent
  // fallback issue does not overtake an active one here.
  if (fallback) {
    if (auto front = ready_front(fallback->entries, resolver, issues)) {
      return PlanNextItem::make(front->entry, front->item, true, fallback->name, false);
    }
  }
  return std::nullopt;
}

// Searches the blockers depth first for one that can be started. A blocker that is itself blocked
// or shelved is replaced by its own blockers. The one returned need not carry the "urgent" label;
// its urgency comes from what it blocks.
std::optional<Blocker> find_ready_urgent_blocker(const IssueResolver& resolver, const ResolvedPlanItem& blocked,
                                                 std::unordered_set<std::string>& visited) {
  struct Frame {
    // Each frame owns its list of refs, since the item it came from is gone by the next turn of
    // the loop.
    std::vector<std::string> refs;
    std::size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({blocked.blocked_by, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.refs.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& ref = top.refs[top.next++];
    PlanEntry entry{std::string(kLocalKey), ref};
    if (auto parts = model_cross_refs::parse_cross_project_ref(ref)) entry = {parts->first, parts->second};
    // Shared across the whole search, so cycles end and a common blocker is tried once. The caller
    // puts the blocked issue's own id in beforehand.
    if (!visited.insert(entry.issue_id).second) continue;
    auto item = resolver.resolve(entry.project_key, entry.issue_id);
    if (!item) continue;
    if (!has_label(item->labels, "shelved") && is_open_or_ready(item->execution_state)) {
      return Blocker{std::move(entry), std::move(*item)};
    }
    std::vector<std::string> deeper = item->blocked_by;
    stack.push_back({std::move(deeper), 0});
  }
  return std::nullopt;
}

// Tries three rules in turn: a startable urgent issue in any candidate plan, then a startable
// blocker of a blocked urgent issue, then the normal choice from the active plan with its
// fallback. Own issues given by the caller are used in place of a load.
std::optional<PlanNextItem> plan_next(const fs::path& root, const std::vector<Issue>* own_issues) {
  const auto plans = model::plan::AllPlans::load(root);
  const std::string active_label = plans.active_label();
  const IssueResolver resolver = build_resolver(root, own_issues);
  const IssueMap issues = resolver.local_issue_map();

  // The active plan comes first, so an issue listed in several plans is credited to it. The
  // pointers refer to entries inside `plans`, which lives until the function returns.
  std::vector<std::pair<std::string, const std::vector<PlanEntry>*>> candidates;
  candidates.emplace_back(active_label, &plans.active_plan().entries);
  for (const auto& named : plans.named_plans) {
    // Archived plans are left out, and the active one is already in the list.
    if (named.archived || (plans.active_plan_id && named.id == *plans.active_plan_id)) continue;
    candidates.emplace_back(named.name, &named.plan.entries);
  }
  if (plans.active_plan_id) candidates.emplace_back("Backlog", &plans.default_plan.entries);

  plan_index::Scratch scratch;
  // Each walk visits every candidate plan in derived order, each issue id once; only an
  // entry a rule picks is resolved into an item.
  const auto walk = [&](const auto& visit) -> std::optional<PlanNextItem> {
    // Fresh for each walk, so the second rule looks again at issues the first one passed over.
    plan_index::TextIndex seen(64, scratch);
    SnapshotLookup entry_lookup{resolver, {}, nullptr, false};
    SnapshotLookup dependency_lookup{resolver, {}, nullptr, false};
    for (const auto& [name, entries] : candidates) {
      for (const auto& ref : derived_order_refs(issues, *entries, scratch)) {
        // The first plan to list an id decides the plan name handed to the rule; later listings
        // are ignored.
        if (!seen.try_emplace(ref.issue_id, 0).second) continue;
        const Issue* issue = entry_lookup.find(ref.project_key, ref.issue_id);
        if (issue == nullptr) continue;
        const PlanExecutionState state = execution_state_in(dependency_lookup, ref.project_key, *issue);
        if (auto found = visit(name, PlanEntry{std::string(ref.project_key), std::string(ref.issue_id)}, *issue, state)) {
          return found;
        }
      }
    }
    return std::nullopt;
  };

  auto interrupt = walk([&](const std::string& name, const PlanEntry& entry, const Issue& issue,
                            PlanExecutionState state) -> std::optional<PlanNextItem> {
    if (has_label(issue.labels, "shelved") || !is_open_or_ready(state) || tier_rank(issue.labels) != 0) {
      return std::nullopt;
    }
    // The walk has just found this issue in the same resolver, so resolve returns a value. The
    // result counts as cross-plan when the plan's name differs from the active label.
    return PlanNextItem::make(entry, *resolver.resolve(entry.project_key, entry.issue_id), false, name,
                              name != active_label);
  });
  if (interrupt) return interrupt;

  auto pressure = walk([&](const std::string&, const PlanEntry& entry, const Issue& issue,
                           PlanExecutionState state) -> std::optional<PlanNextItem> {
    if (!has_label(issue.labels, "urgent") || has_label(issue.labels, "shelved") || state != PlanExecutionState::Blocked) {
      return std::nullopt;
    }
    const ResolvedPlanItem item = *resolver.resolve(entry.project_key, entry.issue_id);
    // Starting with the urgent issue's own id keeps a dependency cycle from offering it as its own
    // blocker.
    std::unordered_set<std::string> visited{entry.issue_id};
    auto blocker = find_ready_urgent_blocker(resolver, item, visited);
    if (!blocker) return std::nullopt;
    // A blocker that no candidate plan lists is reported under the active plan. Otherwise the
    // first plan that lists it gives the name.
    std::string source = active_label;
    bool cross = false;
    for (const auto& [name, entries] : candidates) {
      const bool listed = std::any_of(entries->begin(), entries->end(),
                                      [&](const PlanEntry& e) { return e.issue_id == blocker->entry.issue_id; });
      if (listed) {
        source = name;
        cross = name != active_label;
        break;
      }
    }
    auto next = PlanNextItem::make(blocker->entry, blocker->item, false, std::move(source), cross);
    // Records which urgent issue the suggested blocker would help to free.
    next.urgent_via = entry.issue_id;
    return next;
  });
  if (pressure) return pressure;

  std::optional<FallbackPlan> fallback;
  // "Backlog" backs up the active plan only if the active id belongs to a named plan that is not
  // archived. In the other cases there is no fallback and an empty result is possible.
  if (plans.active_plan_id) {
    for (const auto& named : plans.named_plans) {
      if (named.id == *plans.active_plan_id && !named.archived) {
        fallback = FallbackPlan{plans.default_plan.entries, "Backlog"};
        break;
      }
    }
  }
  return select_next_plan_item_with_resolver(plans.active_plan().entries, active_label, fallback, resolver, issues);
}

// ----- views --------------------------------------------------------------------------

PlanView build_plan_view(const fs::path& root, std::string_view name, const std::vector<PlanEntry>& entries) {
  const IssueResolver resolver = build_resolver(root);
  PlanView view;
  view.active_plan = std::string(name);
  for (const auto& entry : derived_plan_order(root, entries)) {
    // Values for an entry that does not resolve: Missing is the real information, and Active
    // merely fills the field. Consumers should look at the execution state before the status.
    PlanItemView item{entry.project_key, entry.issue_id, {}, Status::Active, PlanExecutionState::Missing, {}};
    if (auto resolved = resolver.resolve(entry.project_key, entry.issue_id)) {
      item.title = resolved->title;
      item.status = resolved->status;
      item.execution_state = resolved->execution_state;
      item.blocked_by = resolved->blocked_by;
    }
    view.items.push_back(std::move(item));
  }
  // Chooses from the given entries alone, with no fallback and no urgent interruption from other
  // plans, so it can differ from what plan_next returns.
  view.next = select_next_plan_item_with_resolver(entries, name, std::nullopt, resolver, resolver.local_issue_map());
  return view;
}

// Lists the derived order, not the stored one, so the numbers may differ from plan positions and
// pulled-in dependencies get a number too.
std::string plan_entries_text(const fs::path& root, const std::vector<PlanEntry>& entries) {
  if (entries.empty()) return "Plan is empty. Add entries with: olvet plan add local/ISS-42\n";
  const IssueResolver resolver = build_resolver(root);
  std::string out;
  std::size_t number = 0;
  for (const auto& entry : derived_plan_order(root, entries)) {
    ++number;
    const auto item = resolver.resolve(entry.project_key, entry.issue_id);
    // An unresolved entry keeps its number and its line, so a stale ref stays visible in the
    // listing.
    if (!item) {
      out += fmt::format("{}. [?][{}] {}/{} — (not found)\n", number,
                         base::enum_words::label(PlanExecutionState::Missing), entry.project_key, entry.issue_id);
      continue;
    }
    const std::string blockers =
        item->blocked_by.empty() ? std::string() : fmt::format(" blocked by {}", fmt::join(item->blocked_by, ", "));
    out += fmt::format("{}. [{}][{}] {}/{} — {}{}\n", number, base::enum_words::label(item->status),
                       base::enum_words::label(item->execution_state), entry.project_key, entry.issue_id, item->title,
                       blockers);
  }
  return out;
}

void show_plan_entries(const fs::path& root, const std::vector<PlanEntry>& entries) {
  console::print_out(plan_entries_text(root, entries));
}

namespace {

// The members a next item and a view item share.
template <class Item>
Json item_object(const Item& item) {
  // Works for any type with these five members, so a change to a shared key reaches both JSON
  // forms.
  Json out = Json::object();
  out["project_key"] = item.project_key;
  out["issue_id"] = item.issue_id;
  out["title"] = item.title;
  out["status"] = std::string(base::enum_words::word(item.status));
  out["execution_state"] = std::string(base::enum_words::word(item.execution_state));
  return out;
}

}  // namespace

void to_json(Json& out, const PlanNextItem& item) {
  out = item_object(item);
  out["from_fallback"] = item.from_fallback;
  // `tier` is present even when unset, as null, while `urgent_via` is left out entirely unless a
  // blocker was chosen for an urgent issue.
  out["tier"] = item.tier ? Json(*item.tier) : Json(nullptr);
  out["source_plan"] = item.source_plan;
  out["cross_plan"] = item.cross_plan;
  if (item.urgent_via) out["urgent_via"] = *item.urgent_via;
}

void to_json(Json& out, const PlanItemView& item) {
  out = item_object(item);
  out["blocked_by"] = item.blocked_by;
}

void to_json(Json& out, const PlanView& view) {
  out = Json::object();
  out["active_plan"] = view.active_plan;
  Json items = Json::array();
  for (const auto& item : view.items) items.push_back(Json(item));
  out["items"] = std::move(items);
  // A plan with nothing to start gives an explicit null, so a reader can rely on the key being
  // there.
  out["next"] = view.next ? Json(*view.next) : Json(nullptr);
}

void to_json(Json& out, const PlanSummary& summary) {
  out = Json::object();
  out["name"] = summary.name;
  out["active"] = summary.active;
  out["archived"] = summary.archived;
  out["default"] = summary.is_default;
  out["entries"] = summary.entries;
  out["open"] = summary.open;
  out["done"] = summary.done;
}

}  // namespace olvet::model::cli::plan_ops
