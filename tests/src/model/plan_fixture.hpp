#pragma once
// Real project stores in temporary repositories for the plan tests: issues are written
// through the Workspace, plans through the plan code.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/types.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace plan_test {

using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;

// Local plan entries of the ids, in order.
inline std::vector<olvet::model::plan::PlanEntry> locals(std::initializer_list<const char*> ids) {
  std::vector<olvet::model::plan::PlanEntry> out;
  for (const char* id : ids) out.push_back({"local", id});
  return out;
}

// An issue of the active document.
inline Issue issue(std::string id, Status status = Status::Active, std::vector<std::string> depends_on = {},
                   std::vector<std::string> labels = {}, std::string resolution = {}) {
  Issue i;
  i.title = "Title " + id;
  i.id = std::move(id);
  i.status = status;
  i.depends_on = std::move(depends_on);
  i.labels = std::move(labels);
  i.resolution = std::move(resolution);
  i.source_file = "issues-active.md";
  return i;
}

// A git repository holding a store of project `key` with the given issues.
struct Project : git_test::GitRepo {
  explicit Project(const std::vector<Issue>& issues = {}, const std::string& key = "demo") {
    namespace types = olvet::model::project_store::types;
    types::ProjectStore s = types::ProjectStore::create(key, "Demo " + key);
    s.documents = types::DocumentRegistry::default_value();
    EXPECT_TRUE(olvet::model::project_store::container::save_raw(s, root).ok());
    if (!issues.empty()) put(issues);
  }
  // Adds or replaces issues by id and saves.
  void put(const std::vector<Issue>& issues) {
    auto ws = olvet::model::workspace::Workspace::load(root);
    ASSERT_TRUE(ws.ok()) << ws.message();
    for (const auto& i : issues) {
      bool replaced = false;
      for (auto& existing : ws->issues) {
        if (existing.id == i.id) {
          existing = i;
          replaced = true;
        }
      }
      if (!replaced) ws->issues.push_back(i);
    }
    // Below the Workspace's save, which would queue the issues for the embedding
    // worker, whose load fills missing recorded times in the background.
    auto saved = olvet::model::workspace::workspace_store::save_to_store_with_optional_plans(root, ws->baseline,
                                                                                          ws->data(), nullptr);
    ASSERT_TRUE(saved.ok()) << saved.message();
  }
};

}  // namespace plan_test
