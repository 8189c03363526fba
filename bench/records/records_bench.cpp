// Reading and writing 10,000 issue records of realistic size with each writer and reader,
// against the TOML library's parser alone on the same text.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "bench/common/realistic_issue.hpp"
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

using bench_common::make_issue;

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
  // The first call builds the lists for both orders, whichever one is asked for; later calls only
  // pick a reference. Callers take it before their loop, so rendering the texts is not timed.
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

// Call it after the timing loop, when the iteration count is final. Without a text list only
// records per second are reported. With one, its total size gives the byte rate and the mean:
// 20,000,000 bytes over 10,000 records would show as 2,000 per record.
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

// Goes the long way round: the record becomes a value tree, which is then rendered.
// BM_WriteTextWriter makes its text from the record in one call, so the two show what the tree
// costs.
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

// Stops at the library's own tree and builds no record. It reads the same sorted texts as
// BM_ReadRecordFile, so the two can be set side by side.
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
      // The parsed tree has no further use, so it is moved into the Value; doc must not be read
      // after this.
      auto r = record_codec::from_record_file<IssueRecord>(toml_value::Value(std::move(*doc)));
      if (!r) state.SkipWithError(r.message().c_str());
      benchmark::DoNotOptimize(r);
    }
  }
  report(state, &in);
}

void BM_ReadWholeStoreDocument(benchmark::State& state) {
  // Texts in declared order go with ParsedOrder::Document, as sorted ones go with
  // ParsedOrder::Bytes in BM_ReadRecordFile. Change the two together.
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
  // Parsing ends before the loop starts, which leaves only the conversion to records in the
  // timing.
  for (const auto& t : texts(KeyOrder::Sorted)) trees.emplace_back(*toml_value::parse_document(t));
  for (auto _ : state) {
    for (const auto& v : trees) {
      // The tree is passed as a const reference and not moved, since the next iteration reads the
      // same trees again.
      auto r = record_codec::from_record_file<IssueRecord>(v);
      benchmark::DoNotOptimize(r);
    }
  }
  // No text is read in the loop, so no byte rate is given.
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
