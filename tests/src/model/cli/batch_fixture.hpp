#pragma once
// A real store for the batch and edit tests: four issues of every status (the first two
// linking decisions), three decisions (accepted, superseded, proposed), one person and one linked project, written
// below the Workspace's save. Every issue carries its recorded (and closed) time, so the
// embedding worker that a later save starts has nothing to fill in.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/linked_projects.hpp"
#include "tests/src/model/cli/printed.hpp"
#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace batch_test {

namespace fs = std::filesystem;
using olvet::model::model_types::Decision;
using olvet::model::model_types::DecisionStatus;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using olvet::model::workspace::Workspace;

inline constexpr const char* kContract =
    "Concrete change: add it\nMain surface: src/x.cpp\nProof of done: a test\nOut of scope: the rest";

inline Issue issue(std::string id, Status status, std::string title) {
  Issue i;
  i.id = std::move(id);
  i.title = std::move(title);
  i.status = status;
  i.description = kContract;
  i.source_file = "issues-active.md";
  i.recorded_at = "2026-01-01T00:00:00Z";
  if (status == Status::Done || status == Status::Declined) i.closed_at = "2026-01-02T00:00:00Z";
  return i;
}

inline Decision decision(std::string id, DecisionStatus status) {
  Decision d;
  d.id = std::move(id);
  d.title = "Decision " + d.id;
  d.status = status;
  d.decision = "We do it.";
  d.recorded_at = "2026-01-01T00:00:00Z";
  return d;
}

struct Store : plan_test::Project {
  Store() {
    Issue first = issue("ISS-01", Status::Active, "Active one");
    first.decision_refs = {"DEC-02", "DEC-09"};
    Issue second = issue("ISS-02", Status::Backlog, "Second");
    second.decision_refs = {"DEC-01", "DEC-03"};
    put({first, second, issue("ISS-03", Status::Done, "Finished"),
         issue("ISS-04", Status::Declined, "Dropped")});
    auto ws = Workspace::load(root);
    EXPECT_TRUE(ws.ok()) << ws.message();
    ws->decisions = {decision("DEC-01", DecisionStatus::Accepted), decision("DEC-02", DecisionStatus::Superseded),
                     decision("DEC-03", DecisionStatus::Proposed)};
    ws->people = {olvet::model::model_types::Person{"alice", "Alice", {}, {}, {}}};
    auto saved = olvet::model::workspace::workspace_store::save_to_store_with_optional_plans(root, ws->baseline,
                                                                                          ws->data(), nullptr);
    EXPECT_TRUE(saved.ok()) << saved.message();
    olvet::model::linked_projects::LinkedProjectRegistry registry;
    EXPECT_TRUE(registry.add_project({"web", "Web", {}, "https://example.invalid/web.git", {}}).ok());
    EXPECT_TRUE(registry.save(root).ok());
  }

  Workspace load() const {
    auto ws = Workspace::load(root);
    EXPECT_TRUE(ws.ok()) << ws.message();
    return ws.ok() ? std::move(*ws) : Workspace{};
  }

  // Every file of the store directory with its bytes; caches and locks left out.
  std::map<std::string, std::string> bytes() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root / ".olvet")) {
      const std::string rel = fs::relative(e.path(), root).string();
      if (!e.is_regular_file() || rel.find("cache") != std::string::npos || rel.ends_with(".lock")) continue;
      std::ifstream in(e.path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }

  void write(const std::string& name, const std::string& text) const {
    std::ofstream(root / name, std::ios::binary) << text;
  }
};

// One line per issue (in the loaded order, by id): id, status, title, labels, files, links, depends_on, decisions,
// owner and document; then the active plan's entries.
inline std::string summary(const fs::path& root) {
  auto ws = Workspace::load(root);
  if (!ws.ok()) return "load failed: " + ws.message();
  std::string out;
  const auto list = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ",") + x;
    return s.empty() ? std::string("-") : s;
  };
  for (const Issue& i : ws->issues) {
    out += i.id + " " + std::string(olvet::model::model_types::status_word(i.status)) + " '" + i.title + "' l=" +
           list(i.labels) + " f=" + list(i.files) + " k=" + list(i.links) + " d=" + list(i.depends_on) +
           " dec=" + list(i.decision_refs) + " o=" + i.owner_id.value_or("-") + " doc=" + i.source_file + "\n";
  }
  std::string plan;
  const auto plans = olvet::model::plan::AllPlans::load(root);
  for (const auto& e : plans.active_plan().entries) {
    plan += (plan.empty() ? "" : ",") + e.project_key + "/" + e.issue_id;
  }
  return out + "plan=" + (plan.empty() ? "-" : plan) + "\n";
}

using cli_test::Printed;
using cli_test::printed;

}  // namespace batch_test
