// How long a render takes to reach the page: the bridge's apply (evaluate, morph, answer)
// of 1,000 issue-like rows into an empty page and of a one-row change, each against
// setting the root's innerHTML to the same markup by the same evaluation. The figures are
// printed for a person to read; they are not a pass mark.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/src/json/writer.hpp"
#include "src/ui/kit/node.hpp"
#include "tests/src/ui/host/window_test_host.hpp"

namespace {

using namespace std::chrono_literals;
using olvet::ui::Cx;
using olvet::ui::Event;
using olvet::ui::h;
using olvet::ui::Node;
namespace host = olvet::ui::host;
using Ns = std::chrono::nanoseconds;

struct RowsProps {
  int count = 0;
  int changed = -1;
  int edit = 0;
  bool operator==(const RowsProps&) const = default;
};

Node render_rows(Cx&, const RowsProps& p) {
  static const char* states[] = {"Open", "In progress", "Blocked", "Done"};
  Node list = h("div").cls("issues");
  for (int i = 0; i < p.count; ++i) {
    const std::string id = "ISS-" + std::to_string(1000 + i);
    std::string title = "Make the dashboard row " + std::to_string(i) + " show its plan & owner";
    if (i == p.changed) title += " (edited " + std::to_string(p.edit) + ")";
    list.child(h("div")
                   .cls("row")
                   .key(id)
                   .on("click", [](const Event&) {})
                   .child(h("span").cls("id").text_child(id))
                   .child(h("span").cls("title").attr("title", title).text_child(title))
                   .child(h("span").cls("state").text_child(states[i % 4]))
                   .child(h("span").cls("owner").text_child(i % 3 == 0 ? "ada" : "grace")));
  }
  return list;
}

Ns median(std::vector<Ns> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms(Ns d) { return static_cast<double>(d.count()) / 1e6; }

TEST(WindowApplyLongTest, FirstApplyAndAOneRowChangeAgainstInnerHtml) {
  auto m = ui_host_test::mount(render_rows, RowsProps{});
  ASSERT_TRUE(m.window);
  host::HostWindow* w = m->handle();
  const auto settle = [&] {
    ASSERT_TRUE(host::pump_until(
        [&] { return host::settled(w) && host::last_apply(w).generation == m->runtime().generation(); }, 30s));
  };
  // The same evaluation with innerHTML: its round trip.
  const auto inner_html = [&](const std::string& html) {
    std::string literal;
    base::json::writer::append_string(literal, html);
    const std::string script = "document.getElementById('root').innerHTML = " + literal + "; 0";
    bool done = false;
    const auto started = std::chrono::steady_clock::now();
    host::window_of(w).eval_with_result(script, [&](std::optional<std::string>) { done = true; });
    EXPECT_TRUE(host::pump_until([&] { return done; }, 30s));
    return std::chrono::duration_cast<Ns>(std::chrono::steady_clock::now() - started);
  };
  // Each timing starts on a page with its style and layout done, so that neither side pays
  // for the other's layout.
  const auto quiet = [&] {
    m->eval("String(document.getElementById('root').getBoundingClientRect().height)");
    m->pump(30ms);
  };
  constexpr int kRounds = 7;
  std::vector<Ns> first, first_base, change, change_base;
  std::string html;
  for (int round = 0; round < kRounds; ++round) {
    m.set(RowsProps{});
    settle();
    quiet();
    m.set(RowsProps{1000, -1, 0});
    settle();
    first.push_back(host::last_apply(w).round_trip);
    if (html.empty()) html = m->html();
    m->eval("document.getElementById('root').innerHTML = ''; 0");
    quiet();
    first_base.push_back(inner_html(html));
  }
  EXPECT_EQ(m->eval("String(document.querySelectorAll('.row').length)"), "1000");
  for (int round = 0; round < kRounds; ++round) {
    quiet();
    m.set(RowsProps{1000, 500, round + 1});
    settle();
    change.push_back(host::last_apply(w).round_trip);
    EXPECT_EQ(m->eval("document.querySelectorAll('.row')[500].querySelector('.title').textContent"),
              "Make the dashboard row 500 show its plan & owner (edited " + std::to_string(round + 1) + ")");
    quiet();
    change_base.push_back(inner_html(html));
  }
  std::printf("[ figures ] 1,000 rows, %zu bytes of markup, median of %d\n", html.size(), kRounds);
  std::printf("[ figures ] first apply %.2f ms, innerHTML %.2f ms: %.2fx\n", ms(median(first)), ms(median(first_base)),
              ms(median(first)) / ms(median(first_base)));
  std::printf("[ figures ] one-row change %.2f ms, innerHTML of the page %.2f ms: %.2fx\n", ms(median(change)),
              ms(median(change_base)), ms(median(change)) / ms(median(change_base)));
  m->snapshot("rows");
}

}  // namespace
