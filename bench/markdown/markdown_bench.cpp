// The issue modal's Markdown nodes of a 64 KiB description against the parser alone
// with empty callbacks on the same text: the fold should cost at most twice the parse
// on top of it (three times the bare parse in all).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <md4c.h>

#include <string>

#include "src/ui/views/feed/modal_sections.hpp"

namespace {

std::string description() {
  std::string out;
  for (int i = 0; out.size() < 64 * 1024; ++i) {
    out += "## Section " + std::to_string(i) + "\n\n";
    out += "Some *emphasis*, **strong** text, `inline code` and a [link](https://example.com/" +
           std::to_string(i) + ") with ~~old~~ words &amp; entities.\nA soft break follows.\n\n";
    out += "- first item\n- second item with `code`\n  1. nested\n  2. ordered\n\n";
    out += "> A quote with a [relative link](docs/a.md).\n\n";
    out += "```cpp\nint main() { return " + std::to_string(i) + "; }\n```\n\n";
  }
  return out;
}

int none_block(MD_BLOCKTYPE, void*, void*) { return 0; }
int none_span(MD_SPANTYPE, void*, void*) { return 0; }
int none_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

void BM_BareParse(benchmark::State& state) {
  const std::string text = description();
  MD_PARSER parser{};
  parser.flags = MD_FLAG_STRIKETHROUGH;
  parser.enter_block = none_block;
  parser.leave_block = none_block;
  parser.enter_span = none_span;
  parser.leave_span = none_span;
  parser.text = none_text;
  for (auto _ : state) {
    benchmark::DoNotOptimize(md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, nullptr));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareParse);

void BM_MarkdownToRsx(benchmark::State& state) {
  const std::string text = description();
  for (auto _ : state) {
    auto n = olvet::ui::views::feed::modal::modal_sections::markdown_to_rsx(text);
    benchmark::DoNotOptimize(n);
    // The tree's release belongs to its user, not to the function.
    state.PauseTiming();
    n = olvet::ui::Node{};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkdownToRsx);

}  // namespace

int main(int argc, char** argv) {
  // The dashboard is a long-running process whose heap stays: without this the freed tree
  // goes back to the kernel each round and the figure measures fresh pages being faulted in.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
