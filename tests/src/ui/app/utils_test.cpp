#include "src/ui/app/utils.hpp"

#include <gtest/gtest.h>

#include "src/ui/kit/headless.hpp"
#include "src/ui/toast.hpp"
#include "tests/src/ui/app/app_state_fixture.hpp"

namespace {

namespace utils = olvet::ui::app::utils;
using namespace std::chrono_literals;
using olvet::model::model_types::Issue;
using olvet::ui::Cx;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;
using olvet::ui::app::state::AppState;
using olvet::ui::toast::Toast;
using olvet::ui::toast::ToastContainerProps;

Issue issue(std::string id, std::vector<std::string> labels = {}) {
  Issue i;
  i.id = std::move(id);
  i.labels = std::move(labels);
  return i;
}

// The dashboard's state and one toast container over its list, as the dashboard mounts it.
struct Toasts {
  AppState app;
  std::vector<std::uint64_t> dismissed;
  std::unique_ptr<HeadlessRuntime> rt;

  explicit Toasts(bool page_says_shown = false) {
    rt = std::make_unique<HeadlessRuntime>([this](Cx& cx) {
      app = ui_test::make_app_state(cx);
      ToastContainerProps props{app.toasts.get(), [this](std::uint64_t id) {
                                  dismissed.push_back(id);
                                  utils::remove_toast(app.toasts, id);
                                }};
      return cx.component("ToastContainer", "", props, &olvet::ui::toast::ToastContainer);
    }, olvet::ui::Window{}, olvet::ui::Dialogs{}, page_says_shown);
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const Node& row : rt->tree().children) out.push_back(*row.find_attr("class") + ":" + row.inner_text());
    return out;
  }
};

TEST(ToastTest, ToastsShowInOrderAndGoAfterThreeSecondsOrWhenClicked) {
  Toasts t;
  EXPECT_EQ(t.rt->html(), "<div class=\"toast-container\"></div>");
  utils::add_toast(t.app, "Saved ISS-1", false);
  t.rt->advance(1000ms);
  utils::add_toast(t.app, "Save failed: <b>disk</b> & \"full\"", true);
  utils::add_toast(t.app, "Third", false);
  t.rt->settle();
  EXPECT_EQ(t.rows(), (std::vector<std::string>{"toast toast-success:Saved ISS-1",
                                                "toast toast-error:Save failed: <b>disk</b> & \"full\"",
                                                "toast toast-success:Third"}));
  EXPECT_EQ(t.app.next_toast_id.peek(), 3u);
  // A message with markup stays text.
  const std::string html = t.rt->html();
  EXPECT_NE(html.find("Save failed: &lt;b&gt;disk&lt;/b&gt; &amp; &quot;full&quot;"), std::string::npos) << html;

  // A click dismisses that toast only.
  t.rt->fire(*t.rt->find_text("Third"), "click");
  EXPECT_EQ(t.dismissed, std::vector<std::uint64_t>{2});
  EXPECT_EQ(t.rows().size(), 2u);
  // The first goes 3 s after it came, the second 3 s after it came.
  t.rt->advance(1999ms);
  EXPECT_EQ(t.rows().size(), 2u);
  t.rt->advance(1ms);
  EXPECT_EQ(t.rows(), std::vector<std::string>{"toast toast-error:Save failed: <b>disk</b> & \"full\""});
  t.rt->advance(1000ms);
  EXPECT_TRUE(t.rows().empty());
  // The third's timer ran on a list without it: nothing changed, nothing was written.
  const std::uint64_t version = t.app.toasts.version();
  utils::remove_toast(t.app.toasts, 2);
  EXPECT_EQ(t.app.toasts.version(), version);

  // Ids are never reused; two toasts of one id go together.
  utils::add_toast(t.app, "Fourth", false);
  EXPECT_EQ(t.app.toasts.peek().back().id, 3u);
  t.app.toasts.update([](std::vector<Toast>& l) { l.push_back(Toast{"Copy", 3, false}); });
  t.rt->settle();
  t.rt->fire(*t.rt->find_text("Copy"), "click");
  EXPECT_TRUE(t.rows().empty());
}

// Behind a page that is slow to draw (a launch on a busy machine) a toast waits to be shown,
// then shows for its three seconds.
TEST(ToastTest, AToastGoesThreeSecondsAfterThePageShowsIt) {
  Toasts t(true);
  const std::uint64_t before = t.rt->runtime().generation();
  utils::add_toast(t.app, "ISS-01 was set aside", true);
  t.rt->settle();
  t.rt->advance(10'000ms);
  EXPECT_EQ(t.rows(), std::vector<std::string>{"toast toast-error:ISS-01 was set aside"});
  // The page's word for a render from before the toast starts nothing.
  t.rt->runtime().page_applied(before);
  t.rt->advance(10'000ms);
  EXPECT_EQ(t.rows().size(), 1u);
  t.rt->runtime().page_applied(t.rt->runtime().generation());
  t.rt->advance(2999ms);
  EXPECT_EQ(t.rows().size(), 1u);
  t.rt->advance(1ms);
  EXPECT_TRUE(t.rows().empty());
}

TEST(ToastTest, AToastOfAStateWithoutARuntimeStaysWithoutATimer) {
  AppState app;
  app.toasts = olvet::ui::Signal<std::vector<Toast>>::make({});
  app.next_toast_id = olvet::ui::Signal<std::uint64_t>::make(41);
  utils::add_toast(app, "x", true);
  EXPECT_EQ(app.toasts.peek(), (std::vector<Toast>{{"x", 41, true}}));
}

TEST(CollectTest, LabelsCountUnderTheirLowerCaseKeyInTheFormMetFirst) {
  const std::vector<Issue> issues = {issue("ISS-1", {"Docs", "ui", "Zeta"}), issue("ISS-2", {"docs", "alpha"}),
                                     issue("ISS-3", {"DOCS", "UI", "", "feat"}), issue("ISS-4", {"alpha", "zeta"})};
  using Rows = std::vector<std::pair<std::string, std::size_t>>;
  EXPECT_EQ(utils::collect_labels(issues, {}),
            (Rows{{"Docs", 3}, {"Zeta", 2}, {"alpha", 2}, {"ui", 2}, {"", 1}, {"feat", 1}}));
  EXPECT_EQ(utils::collect_labels(issues, {"docs", "feat", "zeta"}), (Rows{{"Docs", 3}, {"Zeta", 2}, {"feat", 1}}));
  EXPECT_TRUE(utils::collect_labels({}, {"docs"}).empty());
  // A prefix comes before the longer text at equal counts.
  EXPECT_EQ(utils::collect_labels({issue("A-1", {"abc", "ab"})}, {}), (Rows{{"ab", 1}, {"abc", 1}}));
}

TEST(CollectTest, CategoriesAreTheIdPrefixesUpperCased) {
  EXPECT_EQ(utils::collect_categories({issue("iss-1"), issue("ISS-2"), issue("42")}),
            (std::vector<std::string>{"ISS", "42"}));
  EXPECT_EQ(utils::collect_categories({issue("-1"), issue(""), issue("fix-2"), issue("api-1"), issue("Api-x-y")}),
            (std::vector<std::string>{"API", "FIX"}));
  EXPECT_EQ(utils::issue_category("\xc3\xa4x-1"), "\xc3\xa4X");
}

}  // namespace
