/*
 * Checks the two rules that decide what a live reload does when files of a project change. One
 * rule drops paths that never matter, such as git internals, locks and temporaries; the other
 * turns the remaining paths into a plan for what to read again. Both tests run a table of cases
 * through one function, with paths that need not exist on disk.
 */
#include "src/ui/app/app_runtime.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace rt = olvet::ui::app::app_runtime;
using rt::RefreshPlan;

TEST(LiveReloadRulesTest, IgnorablePaths) {
  // Names are matched by whole path component and by position: .git counts anywhere in the path
  // but .gitignore and .git-hooks do not, and .lock counts at the end of the last component, so
  // a.lock/inner is kept. A name that is not UTF-8 is kept as well, even with a .lock ending.
  const struct {
    const char* path;
    bool ignorable;
  } cases[] = {
      {"/p/.git/index", true},
      {"/p/.git", true},
      {"/p/sub/.git/HEAD", true},
      {"/p/.olvet/window.local.toml", true},
      {".local.toml", true},
      {"/p/x.lock", true},
      {"/p/.olvet/records/issues/ABC-12.rec.tmp.3", true},
      {"/p/.olvet/.store.meta.tmp.4711.3", true},
      {"/p/.tmp", false},  // no temporary of an atomic write
      {"/p/.olvet/records/issues/ABC-12.rec", false},
      {"/p/.olvet/store.meta", false},
      {"/p/.gitignore", false},
      {"/p/.git-hooks/x", false},
      {"/p/local.toml", false},
      {"/p/a.lock/inner", false},
      {"/p/.olvet/durability.local.jsonl", false},
      {"/p/\xff.lock", false},
      {"/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::is_ignorable_store_path(c.path), c.ignorable) << c.path;
}

TEST(LiveReloadRulesTest, PlansFromChangedPaths) {
  const fs::path root = "/w/proj";
  const fs::path issues = root / ".olvet" / "records" / "issues";
  auto ids = [&](int n) {
    std::vector<fs::path> out;
    for (int i = 1; i <= n; ++i) out.push_back(issues / ("ABC-" + std::to_string(i) + ".rec"));
    return out;
  };
  // Up to eight changed issues are read again one by one. A ninth sets the last member of the
  // plan, the full reload, though the nine ids are still listed.
  auto eight = ids(8);
  auto nine = ids(9);
  std::vector<std::string> eight_ids;
  for (int i = 1; i <= 8; ++i) eight_ids.push_back("ABC-" + std::to_string(i));
  const struct {
    const char* name;
    std::vector<fs::path> paths;
    bool store_event;
    // No plan means nothing to do. Otherwise the members are the issue ids in order of first
    // appearance without repeats, whether store.meta changed, and whether to reload everything. A
    // relevant path that is neither an issue record of this root nor its store.meta falls back to
    // the full reload, so no change is missed.
    std::optional<RefreshPlan> plan;
  } cases[] = {
      {"nothing", {}, false, std::nullopt},
      {"ignorable only", {root / ".git" / "index", root / ".olvet" / "window.local.toml", root / "x.lock",
                          issues / "ABC-12.rec.tmp.3"}, false, std::nullopt},
      {"store event", {}, true, RefreshPlan{{}, false, true}},
      {"one issue", {issues / "ABC-12.rec"}, false, RefreshPlan{{"ABC-12"}, false, false}},
      {"repeats", {issues / "ABC-12.rec", issues / "ABC-1.rec", issues / "ABC-12.rec"}, false,
       RefreshPlan{{"ABC-12", "ABC-1"}, false, false}},
      {"eight", eight, false, RefreshPlan{eight_ids, false, false}},
      {"nine", nine, false, RefreshPlan{{"ABC-1", "ABC-2", "ABC-3", "ABC-4", "ABC-5", "ABC-6", "ABC-7", "ABC-8",
                                         "ABC-9"}, false, true}},
      {"meta and issue", {root / ".olvet" / "store.meta", issues / "ABC-12.rec"}, false,
       RefreshPlan{{"ABC-12"}, true, false}},
      {"meta alone", {root / ".olvet" / "store.meta"}, false, RefreshPlan{{}, true, false}},
      {"decision", {root / ".olvet" / "records" / "decisions" / "DEC-1.rec"}, false, RefreshPlan{{}, false, true}},
      {"person", {root / ".olvet" / "records" / "people" / "ann.rec"}, false, RefreshPlan{{}, false, true}},
      {"root file", {root / "README.md"}, false, RefreshPlan{{}, false, true}},
      {"issue dir itself", {issues}, false, RefreshPlan{{}, false, true}},
      {"bare .rec", {issues / ".rec"}, false, RefreshPlan{{}, false, true}},
      {"not a record", {issues / "ABC-1.txt"}, false, RefreshPlan{{}, false, true}},
      {"non-UTF-8 under issues", {issues / "\xff.rec"}, false, RefreshPlan{{}, false, true}},
      {"ignored beside a relevant one", {root / ".git" / "index", issues / "ABC-2.rec"}, false,
       RefreshPlan{{"ABC-2"}, false, false}},
      {"another project's issues", {fs::path("/w/other/.olvet/records/issues/ABC-1.rec")}, false,
       RefreshPlan{{}, false, true}},
      {"prefix is by component", {fs::path("/w/proj/.olvet/records/issues-old/ABC-1.rec")}, false,
       RefreshPlan{{}, false, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::plan_refresh(c.paths, c.store_event, root), c.plan) << c.name;
}

}  // namespace
