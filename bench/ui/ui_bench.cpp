// The dashboard's render path without a web view: 1,000 issue-like rows built as nodes by
// the runtime, committed and serialised to the page's HTML, against a bare concatenation
// of the same HTML (the same escaping, the same data attributes). A second pair renders
// the rows as child components of which one changed, the way a list re-renders.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/ui/kit/runtime.hpp"
#include "src/ui/kit/serialize.hpp"

namespace {

using namespace olvet::ui;

constexpr int kRows = 1000;

struct Row {
  std::string id;
  std::string title;
  std::string state;
  std::string owner;
  std::string plan;
  bool operator==(const Row&) const = default;
};

const std::vector<Row>& rows() {
  static const std::vector<Row> all = [] {
    static const char* states[] = {"open", "in-progress", "blocked", "done"};
    static const char* owners[] = {"ada", "grace", "linus", ""};
    std::vector<Row> v;
    for (int i = 0; i < kRows; ++i) {
      v.push_back(Row{"ISS-" + std::to_string(1000 + i),
                      "Make the dashboard row " + std::to_string(i) + " show its plan & owner <fast>",
                      states[i % 4], owners[i % 4], "P-" + std::to_string(i % 7)});
    }
    return v;
  }();
  return all;
}

Node render_row(const Row& r) {
  return h("div")
      .cls("row")
      .key(r.id)
      .on("click", [](const Event&) {})
      .child(h("span").cls("id").text_child(r.id))
      .child(h("span").cls("title").attr("title", r.title).text_child(r.title))
      .child(h("span").cls("state").attr("data-state", r.state).text_child(r.state))
      .child(h("span").cls("owner").text_child(r.owner))
      .child(h("span").cls("plan").text_child(r.plan));
}

Node render_row_component(Cx&, const Row& r) { return render_row(r); }

// The same HTML by hand.
std::string concatenate(const std::vector<Row>& all) {
  std::string out;
  out += "<div class=\"issues\">";
  std::size_t id = 0;
  for (const Row& r : all) {
    out += "<div class=\"row\" data-key=\"";
    append_escaped(out, r.id);
    out += "\" data-h-click=\"";
    out += std::to_string(id++);
    out += "\"><span class=\"id\">";
    append_escaped(out, r.id);
    out += "</span><span class=\"title\" title=\"";
    append_escaped(out, r.title);
    out += "\">";
    append_escaped(out, r.title);
    out += "</span><span class=\"state\" data-state=\"";
    append_escaped(out, r.state);
    out += "\">";
    append_escaped(out, r.state);
    out += "</span><span class=\"owner\">";
    append_escaped(out, r.owner);
    out += "</span><span class=\"plan\">";
    append_escaped(out, r.plan);
    out += "</span></div>";
  }
  out += "</div>";
  return out;
}

// A runtime whose commits land in `html`; renders run only when the benchmark asks.
struct Bench {
  std::string html;
  std::vector<std::function<void()>> posted;
  std::unique_ptr<Runtime> runtime;

  explicit Bench(RootComponent root) {
    Platform p;
    p.executor.post = [this](std::function<void()> fn) { posted.push_back(std::move(fn)); };
    p.executor.after = [](std::chrono::milliseconds, std::function<void()>) -> std::uint64_t { return 0; };
    p.executor.cancel = [](std::uint64_t) {};
    p.clock = system_clock();
    p.submit = [](std::function<void()>) {};
    p.commit = [this](std::uint64_t, const std::string& text) { html = text; };
    runtime = std::make_unique<Runtime>(std::move(p), std::move(root));
    runtime->render_now();
  }
};

void check_same(const std::string& rendered, const std::string& by_hand) {
  if (rendered != by_hand) {
    std::fprintf(stderr, "the runtime's HTML and the concatenation differ; the comparison would be unfair\n");
    std::abort();
  }
}

void BM_RenderAndSerialise(benchmark::State& state) {
  Bench b([](Cx&) {
    Node list = h("div").cls("issues");
    for (const Row& r : rows()) list.child(render_row(r));
    return list;
  });
  check_same(b.html, concatenate(rows()));
  for (auto _ : state) {
    b.runtime->render_now();
    benchmark::DoNotOptimize(b.html.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.html.size()));
}

void BM_Concatenate(benchmark::State& state) {
  std::string html;
  for (auto _ : state) {
    html = concatenate(rows());
    benchmark::DoNotOptimize(html.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(html.size()));
}

// Rows as child components: a render after one row changed renders that row again and
// reuses the other 999 outputs, then serialises the whole tree.
void BM_RenderOneChangedRowOfComponents(benchmark::State& state) {
  std::vector<Row> shown = rows();
  int edit = 0;
  Bench b([&](Cx& cx) {
    Node list = h("div").cls("issues");
    for (const Row& r : shown) list.child(cx.component<Row>("row", r.id, r, &render_row_component));
    return list;
  });
  check_same(b.html, concatenate(shown));
  for (auto _ : state) {
    shown[500].title = "Edited " + std::to_string(++edit);
    b.runtime->render_now();
    benchmark::DoNotOptimize(b.html.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_RenderAndSerialise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Concatenate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderOneChangedRowOfComponents)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
