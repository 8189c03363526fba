#pragma once
// A project on a real repository for the search, candidate and worker tests: issues
// written straight into the store, the hub client pointed at a closed loopback port
// with an empty cache (or given the tiny model), and readers of the cache and the
// diagnostics log.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "src/model/issue_search/cache.hpp"
#include "src/model/issue_search/embed.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/issue_search/stand_in_hub.hpp"
#include "tests/src/model/issue_search/tiny_model.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace search_test {

namespace fs = std::filesystem;
namespace cache = olvet::model::issue_search::cache;
using olvet::model::project_store::issue_types::IssueStatus;

struct IssueSpec {
  std::string id;
  std::string title;
  std::string description = {};
  IssueStatus status = IssueStatus::Backlog;
  std::vector<std::string> labels = {};
  std::vector<std::string> depends_on = {};
};

struct Project {
  git_test::GitRepo repo;
  stand_in_hub::HubEnvironment hub;

  explicit Project(const std::vector<IssueSpec>& issues) { write_issues(issues); }

  void write_issues(const std::vector<IssueSpec>& issues) const { write_issues_at(repo.root, issues); }

  // The issues written straight into a new store at `root` (no git needed).
  static void write_issues_at(const fs::path& root, const std::vector<IssueSpec>& issues) {
    namespace it = olvet::model::project_store::issue_types;
    auto store = workspace_test::demo_store(0);
    std::uint32_t order = 0;
    for (const auto& spec : issues) {
      it::IssueRecord r;
      r.issue_id = spec.id;
      r.title = spec.title;
      r.description_md = spec.description;
      r.status = spec.status;
      r.label_keys = spec.labels;
      for (const auto& d : spec.depends_on) r.depends_on.push_back(it::IssueRef{it::IssueRef::Local{d}});
      r.document_id = store.documents.entries.at(0).document_id;
      r.sort_order = order++;
      r.recorded_at = "2026-01-01T00:00:00Z";
      r.started_at = "2026-01-01T00:00:00Z";
      store.issues.entries.push_back(r);
    }
    ASSERT_TRUE(olvet::model::project_store::container::save_raw(store, root).ok());
  }

  const fs::path& root() const { return repo.root; }
  fs::path cache_file() const { return repo.root / ".olvet" / "cache" / "issue-embeddings.json"; }

  std::vector<olvet::model::model_types::Issue> issues() const {
    auto ws = olvet::model::workspace::Workspace::load(repo.root);
    EXPECT_TRUE(ws.ok()) << ws.message();
    return ws.ok() ? ws->issues : std::vector<olvet::model::model_types::Issue>{};
  }

  // Places the tiny model in the hub cache, so the backend loads without a request.
  tiny_model::Model install_model(std::uint64_t seed = 3) const { return install_model({.seed = seed}); }
  tiny_model::Model install_model(const tiny_model::Options& options) const {
    const auto model = tiny_model::generate(options);
    stand_in_hub::install_in_cache(hub, tiny_model::files(model));
    return model;
  }

  // Embeds every issue with the installed model and saves a full cache.
  void cache_all() const {
    auto backend = olvet::model::issue_search::embed::EmbeddingBackend::load();
    ASSERT_TRUE(backend.ok()) << backend.message();
    const auto list = issues();
    std::vector<std::string> texts;
    for (const auto& i : list) texts.push_back(cache::content_text(i));
    auto vectors = backend->embed(texts);
    ASSERT_TRUE(vectors.ok()) << vectors.message();
    auto c = cache::EmbeddingCache::fresh(cache::kModelId, backend->dim());
    for (std::size_t i = 0; i < list.size(); ++i) {
      c.entries[list[i].id] = {(*vectors)[i], cache::content_hash(texts[i])};
    }
    c.save(cache_file());
  }

  cache::EmbeddingCache read_cache() const {
    return cache::EmbeddingCache::load_with_note(cache_file(), cache::kModelId).cache;
  }

  // (stage, detail) of every diagnostics line.
  std::vector<std::pair<std::string, std::string>> diagnostics() const {
    std::vector<std::pair<std::string, std::string>> out;
    const auto text =
        base::atomic_file::read_file(repo.root / ".olvet" / "cache" / "issue-search-diagnostics.jsonl")
            .value_or(std::string());
    std::size_t start = 0;
    while (start < text.size()) {
      const auto end = text.find('\n', start);
      const auto line = nlohmann::json::parse(text.substr(start, end - start));
      out.emplace_back(line.at("stage").get<std::string>(), line.at("detail").get<std::string>());
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }

  std::vector<std::string> diagnostics_of(const std::string& stage) const {
    std::vector<std::string> out;
    for (auto& [s, d] : diagnostics()) {
      if (s == stage) out.push_back(d);
    }
    return out;
  }

  // Waits up to 20 s for `done` (the worker runs on its own thread).
  template <class F>
  static bool eventually(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
};

}  // namespace search_test
