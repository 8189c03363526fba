#pragma once
// Real projects for the gate tests: a clone with a bare `origin` (or without one), a
// store of the given issues published on refs/olvet/store, the people ann and bob, and
// ann selected on this machine.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "src/model/current_person.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/model_types.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/types.hpp"
#include "src/model/scope_check.hpp"
#include "src/model/store_owner_embed.hpp"
#include "src/model/workspace.hpp"
#include "src/model/workspace/workspace_store.hpp"
#include "tests/src/model/git_remote/origin_fixture.hpp"

namespace gates_test {

using olvet::model::model_types::Issue;
using olvet::model::model_types::Person;
using olvet::model::model_types::Status;
using olvet::model::workspace::Workspace;

inline constexpr const char* kScope =
    "**Concrete change:** add the parser\n**Main surface:** src/lib.rs\n**Proof of done:** its test passes\n"
    "**Out of scope:** the rest";
inline constexpr const char* kResolution =
    "**What changed:** added the parser\n**Why:** it was missing\n**Verification:** the test passes\n"
    "**Handoff:** nothing left";

// An issue with both contracts complete and every timestamp a load would fill.
inline Issue issue(std::string id, Status status = Status::Active, std::optional<std::string> owner = std::nullopt) {
  Issue i;
  i.title = "Title " + id;
  i.id = std::move(id);
  i.status = status;
  i.description = kScope;
  i.resolution = kResolution;
  i.source_file = "issues-active.md";
  i.recorded_at = "2026-01-01T00:00:00Z";
  if (status != Status::Backlog) i.started_at = "2026-01-01T00:00:00Z";
  if (status == Status::Done || status == Status::Declined) i.closed_at = "2026-01-02T00:00:00Z";
  i.owner_id = std::move(owner);
  i.ownership_epoch = i.owner_id ? 1 : 0;
  return i;
}

template <class T>
std::string dumped(const T& value) {
  base::json::Json j;
  to_json(j, value);
  return j.dump();
}

struct Repo : git_test::OriginFixture {
  morvex_test::EnvGuard push_limit{"OLVET_STORE_PUSH_TIMEOUT_MS", "30000"};

  explicit Repo(const std::vector<Issue>& issues = {}, bool with_origin = true,
                std::vector<Person> people = {Person{"ann", "Ann", {}, {}, {}}, Person{"bob", "Bob", {}, {}, {}}},
                std::optional<std::string> current = "ann")
      : git_test::OriginFixture(with_origin) {
    namespace types = olvet::model::project_store::types;
    types::ProjectStore s = types::ProjectStore::create("demo", "Demo");
    s.documents = types::DocumentRegistry::default_value();
    EXPECT_TRUE(olvet::model::project_store::container::save_raw(s, root).ok());
    write_data([&](Workspace& ws) {
      ws.issues = issues;
      ws.people = std::move(people);
    });
    if (current) use(*current);
    publish();
  }

  // Changes the stored project below the gates (no ownership check, no embedding work).
  template <class F>
  void write_data(F change) const {
    auto ws = Workspace::load(root);
    ASSERT_TRUE(ws.ok()) << ws.message();
    change(*ws);
    auto saved = olvet::model::workspace::workspace_store::save_to_store_with_optional_plans(root, ws->baseline,
                                                                                          ws->data(), nullptr);
    ASSERT_TRUE(saved.ok()) << saved.message();
  }
  void put(const Issue& changed) const {
    write_data([&](Workspace& ws) {
      for (auto& i : ws.issues) {
        if (i.id == changed.id) i = changed;
      }
    });
  }
  // The project's work style and scope enforcement in its store metadata.
  void scope_settings(std::optional<olvet::model::scope_check::WorkStyle> style,
                      std::optional<olvet::model::scope_check::ScopeEnforcement> enforcement) const {
    namespace container = olvet::model::project_store::container;
    auto s = container::load(root);
    ASSERT_TRUE(s.ok()) << s.message();
    s->work_style = style;
    s->scope_enforcement = enforcement;
    ASSERT_TRUE(container::save_raw(*s, root).ok());
  }
  void publish() const {
    const auto done = olvet::model::git_remote::store::commit_store_mutation_inner_with_timeout(
        root, "store change", false, std::chrono::seconds(30));
    ASSERT_TRUE(done.ok()) << done.message();
  }
  void use(const std::string& id) const {
    ASSERT_TRUE(olvet::model::current_person::set_current_person(load(), id).ok()) << id;
  }
  Workspace load() const {
    auto ws = Workspace::load(root);
    EXPECT_TRUE(ws.ok()) << ws.message();
    return ws.ok() ? std::move(*ws) : Workspace{};
  }
  std::optional<Issue> stored(const std::string& id) const {
    for (auto& i : load().issues) {
      if (i.id == id) return i;
    }
    return std::nullopt;
  }
  std::string store_tip() const { return git_test::git(root, {"rev-parse", "refs/olvet/store"}); }
  bool branch_exists(const std::string& id) const {
    return git_test::git_outcome(root, {"rev-parse", "--verify", "--quiet", "refs/heads/olvet/" + id}).success();
  }
  std::filesystem::path worktree(const std::string& id) const { return root / ".olvet/worktrees" / id; }

  // `files` new Rust files spread over `subsystems` directories, written below `dir`.
  static void write_change(const std::filesystem::path& dir, int files, int subsystems, const std::string& tag = "") {
    for (int i = 0; i < files; ++i) {
      const auto path = dir / ("s" + std::to_string(i % subsystems)) / ("f" + std::to_string(i) + tag + ".rs");
      std::filesystem::create_directories(path.parent_path());
      ASSERT_TRUE(base::atomic_file::write_file_atomic(path, "/// Doc.\npub fn f" + std::to_string(i) + "() {}\n").ok());
    }
  }

  // Every file of the store (and the machine's current person) with a digest of its bytes.
  std::map<std::string, std::size_t> store_files() const {
    // This process's background work ends first: embedding what a save changed reads the
    // store under its snapshot lock, whose file is no change of the call under test.
    EXPECT_TRUE(olvet::model::store_owner::wait_for_embed_tasks(std::chrono::minutes(2)));
    EXPECT_TRUE(olvet::model::git_remote::store::wait_for_background_pushes(std::chrono::minutes(2)));
    std::map<std::string, std::size_t> out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root / ".olvet", ec), end; !ec && it != end;
         it.increment(ec)) {
      const auto rel = std::filesystem::relative(it->path(), root).string();
      if (rel.starts_with(".olvet/worktrees") || rel.starts_with(".olvet/cache")) {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) out[rel] = std::hash<std::string>{}(git_test::file_text(it->path()));
    }
    return out;
  }
};

}  // namespace gates_test
