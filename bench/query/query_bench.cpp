// The issue list over 10,000 realistic issues: no criteria, a text filter, a label filter
// and the document order. The floor is the least any such call must do: one pass that
// ASCII-folds the text filter's candidate fields and searches them for the same needle,
// plus a stable sort of the 10,000 pointers by the same key (computed beforehand).
//
// Then what prints that list: the list records in both orders, the text list in both forms
// and both orders into a buffer, and the list's JSON. The printing floor is the selection
// and sort itself plus one fmt pass over it that writes as many bytes as the text form.
// Last, a load of a 10,000-issue store followed by the text list, against the store
// benchmark's floor of reading and decompressing every record file.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench/common/realistic_store.hpp"
#include "src/model/cli/render.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/workspace.hpp"

namespace {

namespace render = olvet::model::cli::render;
namespace model_ids = olvet::model::model_ids;
using olvet::model::cli::query::IssueQuery;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Person;
using olvet::model::model_types::Status;
using olvet::model::workspace::Workspace;

constexpr std::size_t kIssues = 10'000;
// In the description of one issue in ten; the others are scanned field by field to the end.
constexpr const char* kNeedle = "Flaky Watcher";

const std::vector<Issue>& issues() {
  static const std::vector<Issue> built = [] {
    constexpr const char* kLabels[] = {"ui", "store", "bug", "git", "plan", "agent-surface"};
    constexpr Status kStatuses[] = {Status::Active, Status::Backlog, Status::Backlog, Status::Done, Status::Declined};
    std::vector<Issue> out;
    out.reserve(kIssues);
    for (std::size_t i = 0; i < kIssues; ++i) {
      Issue issue;
      // Shuffled numbers and two categories, so the sort has work to do.
      const std::size_t n = (i * 7919) % kIssues + 1;
      issue.id = fmt::format("{}-{}", i % 4 == 0 ? "FIX" : "ISS", n);
      issue.title = fmt::format("Dashboard drops the label filter after reload #{}", n);
      issue.status = kStatuses[i % 5];
      issue.description = fmt::format(
          "## Problem\n\nAfter a reload the label filter of the dashboard is reset, so the list shows every issue "
          "again. Seen on build {}.\n\n## Steps\n\n1. Open the dashboard and pick the label `ui`.\n2. Edit any "
          "issue in another terminal with `olvet edit ISS-{}`.\n3. The view reloads and the filter is gone.\n\n"
          "## Expected\n\nThe filter stays as it was, and the \"selected\" state survives the reload.{}\n",
          i, n, i % 10 == 0 ? " A flaky watcher fires twice." : "");
      issue.resolution = i % 5 == 3 ? "What changed: the filter is kept in the store." : "";
      issue.files = {fmt::format("src/ui/views/filters_{}.cpp", i % 40), "src/ui/home/inspector.cpp",
                     fmt::format("tests/src/ui/filters_{}_test.cpp", i % 40)};
      issue.labels = {kLabels[i % 6], kLabels[(i + 1) % 6], kLabels[(i + 3) % 6]};
      issue.source_file = fmt::format("docs/issues/area-{}.md", i % 7);
      issue.recorded_at = "2026-01-02T03:04:05Z";
      out.push_back(std::move(issue));
    }
    return out;
  }();
  return built;
}

void run(benchmark::State& state, const IssueQuery& query, bool by_document) {
  const auto& all = issues();
  std::size_t selected = 0;
  for (auto _ : state) {
    auto sorted = render::sorted_issues(all, query, by_document);
    selected = sorted.size();
    benchmark::DoNotOptimize(sorted.data());
  }
  state.counters["selected"] = static_cast<double>(selected);
}

void BM_Floor_FoldSearchAndSort(benchmark::State& state) {
  const auto& all = issues();
  using Key = std::tuple<int, model_ids::IssueIdSortKey>;
  std::vector<Key> keys;
  for (const Issue& issue : all) keys.emplace_back(static_cast<int>(issue.status), model_ids::issue_id_sort_key(issue.id));
  auto fold = [](std::string& out, std::string_view text) {
    out.assign(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  };
  std::string needle;
  fold(needle, kNeedle);
  std::string hay;
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const Issue& issue : all) {
      auto holds = [&](std::string_view field) {
        fold(hay, field);
        return hay.find(needle) != std::string::npos;
      };
      bool hit = holds(issue.id) || holds(issue.title) || holds(issue.description) || holds(issue.resolution) ||
                 holds(issue.retire_reason) || (issue.superseded_by && holds(*issue.superseded_by));
      for (const auto& f : issue.files) hit = hit || holds(f);
      for (const auto& l : issue.labels) hit = hit || holds(l);
      hits += hit ? 1 : 0;
    }
    std::vector<const Issue*> pointers;
    pointers.reserve(all.size());
    for (const Issue& issue : all) pointers.push_back(&issue);
    std::stable_sort(pointers.begin(), pointers.end(), [&](const Issue* a, const Issue* b) {
      return keys[static_cast<std::size_t>(a - all.data())] < keys[static_cast<std::size_t>(b - all.data())];
    });
    benchmark::DoNotOptimize(hits);
    benchmark::DoNotOptimize(pointers.data());
  }
}

void BM_SortedIssues_NoCriteria(benchmark::State& state) { run(state, {}, false); }

void BM_SortedIssues_TextFilter(benchmark::State& state) {
  IssueQuery q;
  q.filter = kNeedle;
  run(state, q, false);
}

void BM_SortedIssues_LabelFilter(benchmark::State& state) {
  IssueQuery q;
  q.label = {"UI"};
  run(state, q, false);
}

void BM_SortedIssues_Document(benchmark::State& state) { run(state, {}, true); }

// The issues in a workspace, one in three owned by a registered person and one in eleven by
// an unregistered one, so the rows carry both owner labels.
const Workspace& workspace() {
  static const Workspace built = [] {
    Workspace ws;
    ws.root = "/nonexistent/olvet-query-bench";
    ws.issues = issues();
    ws.people = {Person{"ann", "Ann Example", {}, {}, {}}, Person{"bob", "Bob", {}, {}, {}}};
    for (std::size_t i = 0; i < ws.issues.size(); ++i) {
      if (i % 3 == 0) ws.issues[i].owner_id = i % 2 == 0 ? "ann" : "bob";
      if (i % 11 == 0) ws.issues[i].owner_id = "agent-7";
    }
    return ws;
  }();
  return built;
}

void BM_IssueList_Status(benchmark::State& state) {
  for (auto _ : state) {
    auto list = render::issue_list(workspace(), {}, false);
    benchmark::DoNotOptimize(list.issues.data());
  }
}

void BM_IssueList_Document(benchmark::State& state) {
  for (auto _ : state) {
    auto list = render::issue_list(workspace(), {}, true);
    benchmark::DoNotOptimize(list.issues.data());
  }
}

std::string text_list(bool by_document, bool compact) {
  std::ostringstream out;
  render::cli_list_with_mode(workspace(), {}, by_document, compact, out);
  return std::move(out).str();
}

void list_text(benchmark::State& state, bool by_document, bool compact) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    render::cli_list_with_mode(workspace(), {}, by_document, compact, out);
    bytes = out.view().size();
    benchmark::DoNotOptimize(out.view().data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The same selection and sort, then one fmt pass over the sorted issues into the same kind
// of buffer: each row holds the id and title, padded so the whole is as long as the text form.
void list_floor(benchmark::State& state, bool by_document, bool compact) {
  const std::size_t target = text_list(by_document, compact).size();
  const auto& all = workspace().issues;
  std::size_t bare = 0;
  for (const Issue& issue : all) bare += fmt::formatted_size("  [{}] {}\n", issue.id, issue.title);
  const std::size_t pad = target > bare ? (target - bare) / all.size() : 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto sorted = render::sorted_issues(all, {}, by_document);
    std::string text;
    for (const Issue* issue : sorted) {
      fmt::format_to(std::back_inserter(text), "  [{}] {}{:{}}\n", issue->id, issue->title, "", pad);
    }
    std::ostringstream out;
    out << text;
    bytes = out.view().size();
    benchmark::DoNotOptimize(out.view().data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_CliList_Grouped_Status(benchmark::State& state) { list_text(state, false, false); }
void BM_CliList_Grouped_Status_Floor(benchmark::State& state) { list_floor(state, false, false); }
void BM_CliList_Grouped_Document(benchmark::State& state) { list_text(state, true, false); }
void BM_CliList_Grouped_Document_Floor(benchmark::State& state) { list_floor(state, true, false); }
void BM_CliList_Compact_Status(benchmark::State& state) { list_text(state, false, true); }
void BM_CliList_Compact_Status_Floor(benchmark::State& state) { list_floor(state, false, true); }
void BM_CliList_Compact_Document(benchmark::State& state) { list_text(state, true, true); }
void BM_CliList_Compact_Document_Floor(benchmark::State& state) { list_floor(state, true, true); }

// What the list tool returns: the records, their JSON and its compact text.
void BM_IssueList_Json(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const nlohmann::ordered_json json(render::issue_list(workspace(), {}, false));
    const std::string text = json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

constexpr int kStoreIssues = 10'000;

void BM_StoreReadAndDecompressFloor(benchmark::State& state) {
  const auto& repo = bench_common::realistic_store_repo(kStoreIssues);
  for (auto _ : state) benchmark::DoNotOptimize(bench_common::read_and_decompress_issue_records(repo));
}

void BM_LoadAndList(benchmark::State& state) {
  const auto& repo = bench_common::realistic_store_repo(kStoreIssues);
  for (auto _ : state) {
    auto ws = Workspace::load(repo);
    if (!ws || ws->issues.size() != static_cast<std::size_t>(kStoreIssues)) {
      state.SkipWithError("load failed");
      break;
    }
    std::ostringstream out;
    render::cli_list_with_mode(*ws, {}, false, false, out);
    benchmark::DoNotOptimize(out.view().data());
  }
}

BENCHMARK(BM_Floor_FoldSearchAndSort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedIssues_NoCriteria)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedIssues_TextFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedIssues_LabelFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedIssues_Document)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IssueList_Status)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IssueList_Document)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CliList_Grouped_Status)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CliList_Grouped_Status_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CliList_Grouped_Document)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CliList_Grouped_Document_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CliList_Compact_Status)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CliList_Compact_Status_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CliList_Compact_Document)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CliList_Compact_Document_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IssueList_Json)->Unit(benchmark::kMicrosecond);
// The load runs on several threads: the process's CPU time is reported beside the wall time.
BENCHMARK(BM_StoreReadAndDecompressFloor)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndList)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
