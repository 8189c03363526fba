// Reading and writing 10,000 issue records of realistic size with each writer and reader,
// against the TOML library's parser alone on the same text.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "src/model/project_store/issue_types.hpp"

namespace {

using namespace olvet::model::project_store;
namespace record_codec = base::toml::record_codec;
namespace toml_render = base::toml::toml_render;
namespace toml_value = base::toml::toml_value;
using issue_types::IssueRecord;
using issue_types::IssueRef;
using toml_render::Form;
using toml_render::KeyOrder;

constexpr int kRecords = 10000;

IssueRecord make_issue(int i) {
  IssueRecord r;
  r.issue_id = fmt::format("ISS-{:02}", i);
  r.title = fmt::format("Dashboard drops the label filter after reload #{}", i);
  r.status = i % 3 == 0 ? issue_types::IssueStatus::Done : issue_types::IssueStatus::Active;
  r.description_md = fmt::format(
      "## Problem\n\nAfter a reload the label filter of the dashboard is reset, so the list shows every issue "
      "again. Seen on build {}.\n\n## Steps\n\n1. Open the dashboard and pick the label `ui`.\n2. Edit any "
      "issue in another terminal with `olvet edit ISS-{:02}`.\n3. The view reloads and the filter is gone.\n\n"
      "## Expected\n\nThe filter stays as it was, and the \"selected\" state survives the reload.\n",
      i, i);
  r.label_keys = {"ui", "bug"};
  r.file_paths = {"src/ui/views/filters.cpp"};
  r.links = {IssueRef{IssueRef::Local{fmt::format("ISS-{:02}", i + 1)}},
             IssueRef{IssueRef::Project{"p-4f2a", "web", "ISS-12"}}};
  r.depends_on = {IssueRef{IssueRef::Local{"ISS-03"}}};
  r.document_id = "doc-issues-active";
  r.sort_order = static_cast<std::uint32_t>(i);
  r.recorded_at = "2026-01-02T03:04:05.123456Z";
  r.owner_id = "ann";
  r.ownership_epoch = 2;
  r.comments = {{"ann", "2026-01-03T09:00:00Z", "Reproduced on the current main; the store watcher fires twice."},
                {"agent-7", "2026-01-04T10:30:00Z", "The filter state lives in the view and is rebuilt on reload."}};
  return r;
}

const std::vector<IssueRecord>& issues() {
  static const std::vector<IssueRecord> all = [] {
    std::vector<IssueRecord> v;
    v.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) v.push_back(make_issue(i));
    return v;
  }();
  return all;
}

// The record texts as record files hold them: format 2 (declared order) and format 3 (sorted).
const std::vector<std::string>& texts(KeyOrder order) {
  static const auto build = [](KeyOrder o) {
    std::vector<std::string> v;
    for (const auto& r : issues()) {
      auto t = record_codec::write_table(r, o);
      v.push_back(*toml_render::render_document(*t, o, Form::Pretty));
    }
    return v;
  };
  static const std::vector<std::string> declared = build(KeyOrder::Declared);
  static const std::vector<std::string> sorted = build(KeyOrder::Sorted);
  return order == KeyOrder::Declared ? declared : sorted;
}

void report(benchmark::State& state, const std::vector<std::string>* sized = nullptr) {
  state.SetItemsProcessed(state.iterations() * kRecords);
  if (sized != nullptr) {
    std::size_t bytes = 0;
    for (const auto& t : *sized) bytes += t.size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bytes_per_record"] = static_cast<double>(bytes) / kRecords;
  }
}

void BM_WriteTextWriter(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& r : issues()) {
      auto text = record_codec::to_toml_text(r);
      benchmark::DoNotOptimize(text);
    }
  }
  report(state);
}

void BM_WriteValueWriter(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& r : issues()) {
      auto tree = record_codec::to_toml_value(r);
      auto text = toml_render::render_document(*tree, KeyOrder::Sorted, Form::Compact);
      benchmark::DoNotOptimize(text);
    }
  }
  report(state);
}

void BM_TomlppParseOnly(benchmark::State& state) {
  const auto& in = texts(KeyOrder::Sorted);
  for (auto _ : state) {
    for (const auto& t : in) {
      auto parsed = toml::parse(t);
      benchmark::DoNotOptimize(parsed);
    }
  }
  report(state, &in);
}

void BM_ReadRecordFile(benchmark::State& state) {
  const auto& in = texts(KeyOrder::Sorted);
  for (auto _ : state) {
    for (const auto& t : in) {
      auto doc = toml_value::parse_document(t, toml_value::ParsedOrder::Bytes);
      auto r = record_codec::from_record_file<IssueRecord>(toml_value::Value(std::move(*doc)));
      if (!r) state.SkipWithError(r.message().c_str());
      benchmark::DoNotOptimize(r);
    }
  }
  report(state, &in);
}

void BM_ReadWholeStoreDocument(benchmark::State& state) {
  const auto& in = texts(KeyOrder::Declared);
  for (auto _ : state) {
    for (const auto& t : in) {
      auto doc = toml_value::parse_document(t, toml_value::ParsedOrder::Document);
      auto r = record_codec::from_store_document<IssueRecord>(toml_value::Value(std::move(*doc)));
      if (!r) state.SkipWithError(r.message().c_str());
      benchmark::DoNotOptimize(r);
    }
  }
  report(state, &in);
}

// Only the typed read, from trees parsed beforehand.
void BM_TypedReadOnly(benchmark::State& state) {
  std::vector<toml_value::Value> trees;
  for (const auto& t : texts(KeyOrder::Sorted)) trees.emplace_back(*toml_value::parse_document(t));
  for (auto _ : state) {
    for (const auto& v : trees) {
      auto r = record_codec::from_record_file<IssueRecord>(v);
      benchmark::DoNotOptimize(r);
    }
  }
  report(state);
}

}  // namespace

BENCHMARK(BM_WriteTextWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteValueWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TomlppParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecordFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeStoreDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedReadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
