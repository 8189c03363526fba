#include "src/model/plan.hpp"

#include <algorithm>
#include <chrono>
#include <set>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/model_cross_refs.hpp"
#include "src/model/project_store/container.hpp"

namespace olvet::model::plan {

namespace plan_types = project_store::plan_types;
using project_store::types::ProjectStore;

std::optional<PlanEntry> parse_plan_ref(std::string_view ref) {
  const std::size_t slash = ref.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == ref.size()) return std::nullopt;
  return PlanEntry{std::string(ref.substr(0, slash)), std::string(ref.substr(slash + 1))};
}

std::vector<PlanEntry> sanitize_entries(std::vector<PlanEntry> entries) {
  std::vector<PlanEntry> out;
  std::set<std::pair<std::string, std::string>> seen;
  for (auto& entry : entries) {
    if (!base::unicode::ascii_iequals(entry.project_key, kLocalKey)) continue;
    entry.project_key = std::string(kLocalKey);
    if (!seen.emplace(entry.project_key, entry.issue_id).second) continue;
    out.push_back(std::move(entry));
  }
  return out;
}

std::pair<std::string, std::string> parse_dependency_target(std::string_view project_key, std::string_view ref) {
  if (auto parts = model_cross_refs::parse_cross_project_ref(ref)) return *parts;
  return {std::string(project_key), std::string(ref)};
}

std::string generate_plan_id(std::string_view name) {
  std::string slug;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::size_t start = pos;
    const char32_t c = base::unicode::decode_utf8(name, pos);
    if (base::unicode::is_alphabetic(c) || base::unicode::is_numeric(c)) {
      if (c >= 'A' && c <= 'Z') {
        slug += static_cast<char>(c - 'A' + 'a');
      } else {
        slug.append(name.substr(start, pos - start));
      }
    } else {
      slug += '-';
    }
  }
  const std::size_t first = slug.find_first_not_of('-');
  slug = first == std::string::npos ? std::string() : slug.substr(first, slug.find_last_not_of('-') - first + 1);
  if (slug.empty()) slug = "plan";
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
  return fmt::format("plan-{}-{}", slug, millis);
}

std::string project_id_for_key(const ProjectStore& store, std::string_view key) {
  if (key == kLocalKey || key == store.project.key) return store.project.project_id;
  for (const auto& linked : store.linked_projects.entries) {
    if (linked.key == key) return linked.project_id;
  }
  return {};
}

std::string normalize_project_key(const plan_types::PlanEntryStore& entry, const ProjectStore& store) {
  if (entry.project_key == kLocalKey) return std::string(kLocalKey);
  if (entry.project_id == store.project.project_id || entry.project_key == store.project.key) {
    return std::string(kLocalKey);
  }
  return entry.project_key;
}

std::vector<PlanEntry> plan_entries_from_store_slice(const std::vector<plan_types::PlanEntryStore>& stored,
                                                     const ProjectStore& store) {
  std::vector<plan_types::PlanEntryStore> sorted = stored;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.sort_order < b.sort_order; });
  std::vector<PlanEntry> entries;
  entries.reserve(sorted.size());
  for (const auto& entry : sorted) entries.push_back({normalize_project_key(entry, store), entry.issue_id});
  return sanitize_entries(std::move(entries));
}

Plan Plan::from_store(const std::vector<plan_types::PlanEntryStore>& stored, const ProjectStore& store) {
  return Plan{plan_entries_from_store_slice(stored, store)};
}

std::vector<plan_types::PlanEntryStore> Plan::to_store(const ProjectStore& store) const {
  std::vector<plan_types::PlanEntryStore> out;
  const auto clean = sanitize_entries(entries);
  out.reserve(clean.size());
  for (std::size_t i = 0; i < clean.size(); ++i) {
    out.push_back({project_id_for_key(store, clean[i].project_key), clean[i].project_key, clean[i].issue_id,
                   static_cast<std::uint32_t>(i)});
  }
  return out;
}

void Plan::add(std::string_view project_key, std::string_view issue_id) {
  if (!base::unicode::ascii_iequals(project_key, kLocalKey)) return;
  for (const auto& entry : entries) {
    if (entry.project_key == kLocalKey && entry.issue_id == issue_id) return;
  }
  entries.push_back({std::string(kLocalKey), std::string(issue_id)});
}

void Plan::remove(std::string_view project_key, std::string_view issue_id) {
  std::erase_if(entries, [&](const PlanEntry& e) { return e.project_key == project_key && e.issue_id == issue_id; });
}

plan_types::NamedPlanRecord named_plan_to_record(const NamedPlan& plan, const ProjectStore& store) {
  plan_types::NamedPlanRecord record;
  record.plan_id = plan.id;
  record.name = plan.name;
  record.entries = plan.plan.to_store(store);
  record.milestone_id = plan.milestone;
  record.archived = plan.archived;
  return record;
}

NamedPlan named_plan_from_record(const plan_types::NamedPlanRecord& record, const ProjectStore& store) {
  return NamedPlan{record.plan_id, record.name, Plan{plan_entries_from_store_slice(record.entries, store)},
                   record.milestone_id, record.archived};
}

AllPlans AllPlans::load(const std::filesystem::path& root) {
  AllPlans plans;
  auto meta = project_store::container::load_meta(root);
  if (!meta.ok()) return plans;
  plans.default_plan = Plan::from_store(meta->plan.entries, *meta);
  for (const auto& record : meta->named_plans.plans) plans.named_plans.push_back(named_plan_from_record(record, *meta));
  plans.active_plan_id = meta->named_plans.active_plan_id;
  plans.loaded_default_plan = plans.default_plan;
  plans.loaded_named_plans = plans.named_plans;
  plans.loaded_active_plan_id = plans.active_plan_id;
  plans.loaded_generation = meta->metadata.generation;
  return plans;
}

namespace {

// The position of the effective active named plan: the first of the id, not archived.
std::optional<std::size_t> active_index(const AllPlans& plans) {
  if (!plans.active_plan_id) return std::nullopt;
  for (std::size_t i = 0; i < plans.named_plans.size(); ++i) {
    if (plans.named_plans[i].id == *plans.active_plan_id && !plans.named_plans[i].archived) return i;
  }
  return std::nullopt;
}

}  // namespace

Plan& AllPlans::active_plan_mut() {
  const auto index = active_index(*this);
  return index ? named_plans[*index].plan : default_plan;
}

const Plan& AllPlans::active_plan() const {
  const auto index = active_index(*this);
  return index ? named_plans[*index].plan : default_plan;
}

std::string AllPlans::active_label() const {
  const auto index = active_index(*this);
  return index ? named_plans[*index].name : std::string("Backlog");
}

std::vector<plan_types::NamedPlanRecord> AllPlans::loaded_named_plans_store(const ProjectStore& store) const {
  std::vector<plan_types::NamedPlanRecord> out;
  for (const auto& named : loaded_named_plans) out.push_back(named_plan_to_record(named, store));
  return out;
}

std::vector<std::string> unresolved_plan_dependencies(std::string_view project_key, const model_types::Issue& issue,
                                                      const StatusLookup& status_of) {
  std::vector<std::string> out;
  for (const auto& dep : issue.depends_on) {
    const auto [key, id] = parse_dependency_target(project_key, dep);
    if (status_of(key, id) != model_types::Status::Done) out.push_back(dep);
  }
  return out;
}

bool plan_is_complete(const std::vector<PlanEntry>& entries, const std::function<bool(const PlanEntry&)>& is_done) {
  if (entries.empty()) return false;
  return std::all_of(entries.begin(), entries.end(), is_done);
}

}  // namespace olvet::model::plan
