// Publishing after a mutating tool call (commit here, push in the background, `publish`
// in the result), and the resident owner's startup store sync with its per-repository report.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "src/mcp/mod.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/store_owner_cache.hpp"
#include "src/model/write_turn.hpp"

namespace olvet::mcp {

namespace fs = std::filesystem;
namespace store = model::git_remote::store;
using Outcome = store::StoreSyncOutcome;

namespace {

Json publish_object(const base::Result<Outcome>& outcome) {
  Json out{{"store_ref", std::string(store::store_ref)}};
  if (!outcome.ok()) {
    out["state"] = "failed";
    out["reason"] = outcome.message();
    out["recovery"] = std::string(kPublishRecovery);
    return out;
  }
  out["state"] = std::string(store::store_sync_outcome_word(*outcome));
  if (const auto* deferred = std::get_if<Outcome::Deferred>(&outcome->value)) out["reason"] = deferred->message;
  if (std::holds_alternative<Outcome::Queued>(outcome->value)) {
    out["detail"] = "recorded locally; publishing to the remote in the background";
  }
  if (const auto* conflict = std::get_if<Outcome::Conflict>(&outcome->value)) out["paths"] = conflict->paths;
  return out;
}

// Every string of the result that is exactly a renumbered id names its new id.
void rename_ids(Json& value, const std::vector<model::id_collisions::Renumbered>& renumbered) {
  if (value.is_string()) {
    for (const auto& r : renumbered) {
      if (value.get_ref<const std::string&>() == r.from) {
        value = r.to;
        return;
      }
    }
    return;
  }
  if (value.is_array() || value.is_object()) {
    for (auto& item : value) rename_ids(item, renumbered);
  }
}

// This clone's records renumbered (`renumbered`), and other clones' records renumbered
// because a rewound origin had held this clone's under their ids (`origin_renumbered`).
void add_renumbered(Json& publish, const std::vector<model::id_collisions::Renumbered>& renumbered,
                    const std::vector<model::id_collisions::Renumbered>& origin_renumbered) {
  if (renumbered.empty() && origin_renumbered.empty()) return;
  Json notes = Json::array();
  const auto listed = [&](const std::vector<model::id_collisions::Renumbered>& records, const char* member,
                          std::string (*line)(const model::id_collisions::Renumbered&)) {
    if (records.empty()) return;
    Json list = Json::array();
    for (const auto& r : records) {
      list.push_back(Json{{"from", r.from}, {"to", r.to}});
      notes.push_back(line(r));
    }
    publish[member] = std::move(list);
  };
  listed(renumbered, "renumbered", &model::id_collisions::renumbered_line);
  listed(origin_renumbered, "origin_renumbered", &model::id_collisions::origin_renumbered_line);
  publish["notes"] = std::move(notes);
}

Json& publish_member(Json& result) { return result.contains("publish") ? result["publish"] : result; }

// What the queued publishes did since the last answer: the records they renumbered (an id
// an earlier answer gave that moved), and why the last one has not landed.
Json queued_report_json(const model::id_collisions::QueuedReport& report) {
  Json out = Json::object();
  if (report.not_landed) {
    out = publish_object(*report.not_landed);
    out.erase("store_ref");
  } else {
    out["state"] = "pushed";
  }
  add_renumbered(out, report.renumbered, report.origin_renumbered);
  return out;
}

void attach_earlier(Json& result, const std::optional<model::id_collisions::QueuedReport>& report) {
  if (report) publish_member(result)["earlier"] = queued_report_json(*report);
}

thread_local std::optional<model::project_store::io::LockFile> kept_turn;

// A tool that files records publishes as a command does, in the writer turn its handler
// took: a push that meets another clone's record under the same id renumbers this clone's
// and publishes again, until the change lands; the answer names the ids it keeps. False
// when the publish failed (nothing committed).
bool publish_filed_records(const fs::path& store_root, std::string_view tool, Json& result) {
  auto kept_here = take_kept_turn();
  auto turn = kept_here ? std::move(kept_here) : model::write_turn::take(store_root, model::write_turn::kToolAttempts);
  auto kept = model::id_collisions::publish_keeping_both(store_root, fmt::format("chore(olvet): mcp {} mutation", tool));
  turn.reset();
  if (!kept.ok()) {
    attach_store_sync_result(result, kept.error());
    return false;
  }
  rename_ids(result, kept->renumbered);
  attach_store_sync_result(result, std::move(kept->outcome));
  add_renumbered(publish_member(result), kept->renumbered, kept->origin_renumbered);
  return true;
}

}  // namespace

void keep_turn_for_publish(std::optional<model::project_store::io::LockFile> turn) {
  kept_turn.reset();
  if (turn) kept_turn.emplace(std::move(*turn));
}

std::optional<model::project_store::io::LockFile> take_kept_turn() {
  std::optional<model::project_store::io::LockFile> turn;
  if (kept_turn) turn.emplace(std::move(*kept_turn));
  kept_turn.reset();
  return turn;
}

namespace {

// Canonical root to its latest report. Held only for one insertion or look-up.
struct Reports {
  std::mutex mutex;
  std::map<fs::path, StartupStoreSyncReport> by_root;
};

Reports& reports() {
  static Reports* shared = new Reports;  // never destroyed: sync threads may outlive main
  return *shared;
}

void record(const fs::path& root, StartupStoreSyncReport report) {
  Reports& r = reports();
  std::lock_guard lock(r.mutex);
  r.by_root[root] = std::move(report);
}

fs::path canonical_root(const fs::path& root) {
  namespace runtime = model::git_remote::runtime;
  const auto repo = runtime::find_repo_root(root);
  return runtime::canonical_workspace_root(repo.ok() ? *repo : root);
}

void run_startup_sync(const fs::path& given) {
  const fs::path root = canonical_root(given);
  StartupStoreSyncReport report;
  auto synced = model::git_remote::store_sync::sync_store_ref(root);
  if (synced.ok()) {
    report.state = std::string(store::store_sync_outcome_word(*synced));
    if (const auto* deferred = std::get_if<Outcome::Deferred>(&synced->value)) report.reason = deferred->message;
    if (const auto* conflict = std::get_if<Outcome::Conflict>(&synced->value)) report.paths = conflict->paths;
  } else {
    report.state = "error";
    report.reason = synced.message();
  }
  std::optional<std::string> failure;
  if (auto materialized = model::git_remote::store_drift::materialize_store_if_absent(root); !materialized.ok()) {
    failure = materialized.message();
  } else if (auto drift = model::git_remote::store_sync::reconcile_store_if_behind(root); !drift.ok()) {
    failure = drift.message();
  } else {
    report.reconcile = std::string(model::git_remote::store_sync::reconcile_outcome_word(*drift));
  }
  if (failure) {
    report.reconcile = "error";
    report.reason = report.reason ? fmt::format("{}; reconcile: {}", *report.reason, *failure) : *failure;
  }
  if (report.state != "error" && report.reconcile != "error") (void)model::git_remote::integration::gc(root);
  record(root, std::move(report));
  // The owner's embedding worker gets the issues that have none yet; the load goes with it.
  if (auto owner = model::store_owner::start(root); owner.ok()) model::store_owner::queue_missing_embeddings(*owner);
  model::store_owner::release_freed_memory();
}

}  // namespace

bool files_records(std::string_view tool) {
  return tool == "olvet_new" || tool == "olvet_decompose" || tool == "olvet_decision";
}

namespace {

// A change the store ref's lock file keeps from being committed: what is local only, and
// what lets the waiting publish land it.
Json local_only_publish(const std::string& reason) {
  return Json{{"store_ref", std::string(store::store_ref)},
              {"state", "local_only"},
              {"reason", reason},
              {"detail",
               "saved in .olvet/ only: not committed to refs/olvet/store and not on origin. If no git runs in this "
               "repository, remove the lock file named in `reason`: this server keeps trying every few seconds and "
               "then commits and publishes the change (olvet_status shows `queued_publish` until it lands); `olvet "
               "doctor --fix` does the same. Do NOT re-run this mutation \u2014 the record already exists."}};
}

}  // namespace

void attach_store_sync_result(Json& result, const base::Result<Outcome>& outcome) {
  Json publish = publish_object(outcome);
  if (result.is_object()) {
    result["publish"] = std::move(publish);
    return;
  }
  result = Json{{"publish", std::move(publish)}, {"value", std::move(result)}};
}

std::optional<std::string> store_publish_hook(const toolhost::types::ToolContext& context, std::string_view tool,
                                              Json& result) {
  // Admin operations counted as writes only to keep them off the read threads: none of
  // them snapshots the store ref.
  if (tool == "olvet_admin") return std::nullopt;
  fs::path repository = context.root;
  if (auto target = result.is_object() ? result.find("target") : result.end();
      target != result.end() && target->is_object()) {
    if (auto root = target->find("root"); root != target->end() && root->is_string()) {
      repository = root->get<std::string>();
    }
  }
  const fs::path store_root = model::model_paths::discover_root(repository);
  const auto earlier = model::id_collisions::take_queued_report(store_root);
  const std::string message = fmt::format("chore(olvet): mcp {} mutation", tool);
  bool published = false;
  if (files_records(tool)) {
    published = publish_filed_records(store_root, tool, result);
  } else {
    auto queued = model::id_collisions::queue_publish(store_root, message);
    published = queued.ok();
    attach_store_sync_result(result, queued);
  }
  if (!published && model::id_collisions::store_ref_lock(store_root)) {
    // Not even committed here: the queued publish waits for the lock file to go.
    if (files_records(tool)) (void)model::id_collisions::queue_publish(store_root, message);
    if (const auto state = model::id_collisions::queued_state(store_root); state && state->local_only) {
      publish_member(result) = local_only_publish(*state->local_only);
    }
  }
  attach_earlier(result, earlier);
  return std::nullopt;
}

Json to_json(const StartupStoreSyncReport& report) {
  Json out{{"store_ref", report.store_ref}, {"state", report.state}, {"reconcile", report.reconcile}};
  if (report.reason) out["reason"] = *report.reason;
  if (!report.paths.empty()) out["paths"] = report.paths;
  return out;
}

std::thread spawn_startup_store_sync(const fs::path& given) {
  const fs::path root = canonical_root(given);
  record(root, StartupStoreSyncReport{});
  try {
    return std::thread(run_startup_sync, root);
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

std::optional<Json> queued_publish_for(const fs::path& root) {
  const auto state = model::id_collisions::queued_state(model::model_paths::discover_root(root));
  if (!state) return std::nullopt;
  if (state->local_only) {
    Json out = local_only_publish(*state->local_only);
    out.erase("store_ref");
    return out;
  }
  Json out = state->report ? queued_report_json(*state->report) : Json{{"state", "pushed"}};
  if (state->running) out["state"] = "running";
  return out;
}

std::optional<Json> mcp_startup_store_sync_for(const fs::path& root) {
  const fs::path canonical = canonical_root(root);
  Reports& r = reports();
  std::lock_guard lock(r.mutex);
  auto it = r.by_root.find(canonical);
  if (it == r.by_root.end()) return std::nullopt;
  return to_json(it->second);
}

}  // namespace olvet::mcp
