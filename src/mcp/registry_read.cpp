// The tools that read the project: the status report, the agent brief, one issue, the
// issue list in full or as paged rows, and the next-work candidates of a lens.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <nlohmann/json.hpp>

#include "base/src/enum_words.hpp"
#include "src/main_dispatch/agent_brief.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/mcp/mod.hpp"
#include "src/mcp/registry.hpp"
#include "src/model/candidate_gather.hpp"
#include "src/model/cli/query.hpp"
#include "src/model/cli/render.hpp"
#include "src/model/cli/support.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/store_changes.hpp"
#include "src/model/project_store/types.hpp"
#include "src/model/workspace.hpp"
#include "src/model/workspace/one_issue.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;
namespace render = model::cli::render;

namespace {

// Qualifies the member "issue" and each element of the array "issues".
void qualify_projections(Json& value) {
  if (!value.is_object()) return;
  if (auto issue = value.find("issue"); issue != value.end()) qualify_one_issue_projection(*issue);
  if (auto issues = value.find("issues"); issues != value.end() && issues->is_array()) {
    for (Json& element : *issues) qualify_one_issue_projection(element);
  }
}

// A string argument that is not blank, trimmed; any other value is absent.
std::optional<std::string> filter_text(const Json& args, std::string_view key) { return optional_str(args, key); }

// A JSON integer that is not negative.
std::optional<std::uint64_t> non_negative(const Json& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

// Issue id to plan name: the default plan's entries first, then every named plan in stored order.
std::map<std::string, std::string, std::less<>> plan_names(const model::plan::AllPlans& plans) {
  std::map<std::string, std::string, std::less<>> out;
  for (const auto& entry : plans.default_plan.entries) out[entry.issue_id] = "Backlog";
  for (const auto& named : plans.named_plans) {
    for (const auto& entry : named.plan.entries) out[entry.issue_id] = named.name;
  }
  return out;
}


using IdSet = std::unordered_set<std::string>;

Json compact_list(const fs::path& root, const model::workspace::Workspace& ws, const model::cli::query::IssueQuery& query,
                  const IdSet* only, const Json& args) {
  const auto names = plan_names(model::plan::AllPlans::load(root));
  const ListPage page(args, kCompactListPage, kCompactListMost);
  const std::uint64_t offset = page.offset;
  const std::uint64_t limit = page.limit;
  Json rows = Json::array();
  std::uint64_t total = 0;
  for (const auto& issue : ws.issues) {
    if (!query.matches(issue) || (only != nullptr && !only->contains(issue.id))) continue;
    ++total;
    if (total <= offset || rows.size() >= limit) continue;
    const auto plan = names.find(issue.id);
    Json labels = Json::array();
    for (const auto& label : issue.labels) labels.push_back(label);
    rows.push_back(Json{{"id", issue.id},
                        {"title", issue.title},
                        {"status", std::string(base::enum_words::label(issue.status))},
                        {"recorded_at", issue.recorded_at ? Json(*issue.recorded_at) : Json(nullptr)},
                        {"plan", plan != names.end() ? plan->second : std::string("Backlog")},
                        {"labels", std::move(labels)}});
  }
  const std::size_t returned = rows.size();
  Json out{{"issues", std::move(rows)}};
  page.describe(out, total, returned);
  return out;
}

// A list names the records it could not read, as the command line does, instead of
// leaving them out in silence.
Json with_quarantine(const model::workspace::Workspace& ws, Json out) {
  if (ws.quarantined.empty() || !out.is_object()) return out;
  Json records = Json::array();
  for (const auto& q : ws.quarantined) records.push_back(model::project_store::types::to_json(q));
  out["quarantined_records"] = std::move(records);
  out["quarantine_notice"] = render::quarantine_notice(ws);
  return out;
}

}  // namespace

ListPage::ListPage(const Json& args, std::uint64_t fallback, std::uint64_t most)
    : offset(non_negative(args, "offset").value_or(0)),
      limit(std::clamp<std::uint64_t>(non_negative(args, "limit").value_or(fallback), 1, most)) {}

void ListPage::describe(Json& out, std::uint64_t total, std::uint64_t returned) const {
  out["total"] = total;
  out["offset"] = offset;
  out["limit"] = limit;
  out["returned"] = returned;
  if (offset + returned < total) out["next_offset"] = offset + returned;
}

ToolResult<Json> handle_status(const fs::path& root, const Json&) {
  auto store = model::opened_store::open_store(root);
  if (!store.ok()) return ToolError::reworded(store.error(), fmt::format("could not load workspace: {}", store.message()));
  namespace status = main_dispatch::handlers::handlers_status;
  auto ws = status::status_workspace(*store, root);
  if (!ws.ok()) return ToolError::reworded(ws.error(), fmt::format("could not load workspace: {}", ws.message()));
  Json out = status::to_json(status::status_report_with_workspace(root, std::move(*ws)));
  if (auto sync = mcp_startup_store_sync_for(root)) out["mcp_startup_store_sync"] = std::move(*sync);
  if (auto queued = queued_publish_for(root)) out["queued_publish"] = std::move(*queued);
  return out;
}

ToolResult<Json> handle_brief(const fs::path& root, const Json&) {
  return Json{{"brief", main_dispatch::agent_brief(root)}};
}

namespace {

// The asked issue's record and what its view names while the store's index vouches for
// the rest, else the whole workspace.
ToolResult<model::workspace::Workspace> workspace_for_show(const fs::path& root, std::string_view id) {
  namespace one_issue = model::workspace::one_issue;
  auto store = model::opened_store::open_synced(model::workspace::Workspace::resolved_store_root(root));
  if (auto near = one_issue::load_issue_neighbourhood(store, id)) return std::move(*near);
  return load_workspace(root);
}

}  // namespace

ToolResult<Json> handle_show(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto ws = workspace_for_show(root, *id);
  if (!ws.ok()) return std::move(ws).error();
  auto view = render::issue_view(*ws, *id);
  if (!view) {
    const std::string quarantined = render::quarantine_notice(*ws, *id);
    if (!quarantined.empty()) return ToolError::invalid_params(quarantined.substr(0, quarantined.size() - 1));
    return ToolError::invalid_params(fmt::format("issue '{}' not found", *id));
  }
  nlohmann::ordered_json ordered;
  render::to_json(ordered, *view);
  Json out(ordered);
  qualify_projections(out);
  return with_governing(*ws, std::move(out), *id);
}

namespace {

// The ids of the issues whose texts hold a filter, found by one read of every record, and
// the store they were found in: its base commit, with nothing noted since. The next pages
// of the same list read no record again while the store is that one.
struct TextMatches {
  std::string base;
  std::string filter;
  std::shared_ptr<const IdSet> ids;
};

struct TextMatchMemo {
  std::mutex lock;
  std::map<fs::path, TextMatches> by_root;  // the last filter of each store
};

TextMatchMemo& text_match_memo() {
  static auto* memo = new TextMatchMemo;  // never destroyed: a call may run at exit
  return *memo;
}

// The base commit the working store of `store` is, record for record; nothing when saves
// since it are noted, or the record folders were changed by someone else.
std::optional<std::string> store_as_committed(const model::opened_store::OpenedStore& store) {
  auto base = model::git_remote::store::read_store_base(store.root);
  if (!base) return std::nullopt;
  const auto changes = model::project_store::store_changes::read_changes(store.store_dir, *base);
  if (!changes.sealed || !changes.paths.empty()) return std::nullopt;
  return base;
}

ToolResult<std::shared_ptr<const IdSet>> issues_holding_text(const fs::path& root,
                                                             const model::opened_store::OpenedStore& store,
                                                             const std::string& filter) {
  const auto base = store_as_committed(store);
  auto& memo = text_match_memo();
  if (base) {
    std::lock_guard held(memo.lock);
    const auto found = memo.by_root.find(store.root);
    if (found != memo.by_root.end() && found->second.base == *base && found->second.filter == filter) {
      return found->second.ids;
    }
  }
  auto whole = model::workspace::Workspace::load_to_read(root);
  if (!whole.ok()) return ToolError::reworded(whole.error(), fmt::format("could not load workspace: {}", whole.message()));
  auto ids = std::make_shared<IdSet>();
  for (const auto& issue : whole->issues) {
    if (model::cli::query::text_matches(filter, issue)) ids->insert(issue.id);
  }
  // Kept only for a store that stayed the one read meanwhile.
  if (base && store_as_committed(store) == base) {
    std::lock_guard held(memo.lock);
    memo.by_root[store.root] = TextMatches{*base, filter, ids};
  }
  return std::shared_ptr<const IdSet>(std::move(ids));
}

// Every issue in brief from the store's issue index; the whole workspace when no index
// stands for the store. A text filter, which reads the texts the index does not keep,
// gives the ids of the issues it holds (`text_ids`), found by one read of every record
// per store as committed.
ToolResult<model::workspace::Workspace> workspace_for_list(const fs::path& root,
                                                           const std::optional<std::string>& text,
                                                           std::shared_ptr<const IdSet>& text_ids) {
  auto store = model::opened_store::open_store(root);
  if (!store.ok()) return ToolError::reworded(store.error(), fmt::format("could not load workspace: {}", store.message()));
  if (text) {
    if (!store->issue_index()) return load_workspace(root);
    auto ids = issues_holding_text(root, *store, *text);
    if (!ids.ok()) return std::move(ids).error();
    text_ids = std::move(*ids);
  }
  auto ws = model::workspace::Workspace::load_briefs(*store);
  if (!ws.ok()) return ToolError::reworded(ws.error(), fmt::format("could not load workspace: {}", ws.message()));
  if (text && !ws->briefs) text_ids.reset();  // the whole workspace: the filter reads it
  return std::move(*ws);
}

}  // namespace

ToolResult<Json> handle_list(const fs::path& root, const Json& args) {
  const auto text = filter_text(args, "text");
  std::shared_ptr<const IdSet> text_ids;
  auto ws = workspace_for_list(root, text, text_ids);
  if (!ws.ok()) return std::move(ws).error();
  model::cli::query::IssueQuery query;
  if (auto status = filter_text(args, "status")) {
    auto parsed = model::cli::support::parse_cli_status(*status);
    if (!parsed.ok()) return ToolError::reworded(parsed.error(), parsed.message());
    query.status = {*parsed};
  }
  if (auto label = filter_text(args, "label")) query.label = {*label};
  if (auto prefix = filter_text(args, "prefix")) query.category = {*prefix};
  // Issues in brief lack the texts: the ids found in the whole records stand for the filter.
  if (!text_ids) query.filter = text;
  query.recorded_after = filter_text(args, "recorded_after");
  query.recorded_before = filter_text(args, "recorded_before");

  const auto flag = args.is_object() ? args.find("compact") : args.end();
  if (flag != args.end() && flag->is_boolean() && flag->get<bool>()) {
    return with_quarantine(*ws, compact_list(root, *ws, query, text_ids.get(), args));
  }
  // Full records, one page of them: a large store does not come back whole.
  render::IssueList list = render::issue_list(*ws, query, false);
  if (text_ids) std::erase_if(list.issues, [&](const auto& issue) { return !text_ids->contains(issue.id); });
  const ListPage page(args, kFullListPage, kFullListMost);
  const std::uint64_t total = list.issues.size();
  const std::uint64_t first = std::min<std::uint64_t>(page.offset, total);
  const std::uint64_t last = std::min<std::uint64_t>(first + page.limit, total);
  list.issues.erase(list.issues.begin() + static_cast<std::ptrdiff_t>(last), list.issues.end());
  list.issues.erase(list.issues.begin(), list.issues.begin() + static_cast<std::ptrdiff_t>(first));
  // The page's issues whole, when the rest were read in brief.
  if (ws->briefs) {
    for (auto& issue : list.issues) {
      if (auto whole = ws->load_whole_issue(issue.id); !whole.ok()) {
        return ToolError::reworded(whole.error(), fmt::format("could not load workspace: {}", whole.message()));
      }
      const auto loaded = std::find_if(ws->issues.begin(), ws->issues.end(), [&](const auto& i) { return i.id == issue.id; });
      if (loaded != ws->issues.end()) issue = *loaded;
    }
  }
  nlohmann::ordered_json ordered;
  render::to_json(ordered, list);
  Json out(ordered);
  qualify_projections(out);
  page.describe(out, total, last - first);
  return with_quarantine(*ws, std::move(out));
}

Json float_score(float value) {
  if (!std::isfinite(value)) return Json(nullptr);
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  // The shortest text of the float, read back as the double the JSON writer prints as that text.
  return Json(std::strtod(std::string(buffer, written.ptr).c_str(), nullptr));
}

ToolResult<Json> handle_candidates(const fs::path& root, const Json& args) {
  auto lens = required_str(args, "lens");
  if (!lens.ok()) return std::move(lens).error();
  const std::size_t top = std::clamp<std::uint64_t>(non_negative(args, "top").value_or(12), 1, kCandidatesMost);
  auto set = model::candidate_gather::gather_candidates(root, *lens, top);
  if (!set.ok()) return ToolError::reworded(set.error(), set.message());
  Json candidates = Json::array();
  for (const auto& c : set->candidates) {
    Json labels = Json::array();
    for (const auto& label : c.labels) labels.push_back(label);
    candidates.push_back(Json{{"id", c.id},
                              {"title", c.title},
                              {"labels", std::move(labels)},
                              {"concept_score", c.concept_score ? float_score(*c.concept_score) : Json(nullptr)},
                              {"rank_score", float_score(c.rank_score)},
                              {"by_concept", c.by_concept},
                              {"by_anchor", c.by_anchor}});
  }
  Json dropped = Json::array();
  for (const auto& id : set->dropped_blocked) dropped.push_back(id);
  const std::size_t count = candidates.size();
  return Json{{"lens", *lens},
              {"candidates", std::move(candidates)},
              {"candidate_count", count},
              {"total_live", set->total_live},
              {"concept_hits", set->concept_hits},
              {"concept_search_ran", set->concept_search_ran},
              {"dropped_blocked", std::move(dropped)},
              {"note", set->note ? Json(*set->note) : Json(nullptr)}};
}

}  // namespace olvet::mcp::registry
