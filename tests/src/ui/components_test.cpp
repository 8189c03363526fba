/*
 * Checks the label tones and the exact markup of chips, label lists and section titles. html_of
 * renders one component inside a div and returns the whole page text, so the expected strings also
 * pin the order of children and which optional parts are left out. The tone table is held against
 * the registry of default labels, so a new default label needs a row here too.
 */
#include "src/ui/components.hpp"

#include <gtest/gtest.h>

#include "src/model/project_store/types.hpp"
#include "src/ui/kit/headless.hpp"

namespace {

namespace components = olvet::ui::components;
using olvet::ui::Cx;
using olvet::ui::h;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;

// The outer div gives a component that renders nothing a visible result, "<div></div>". The
// runtime's callback holds its own copy of render.
std::string html_of(const std::function<Node(Cx&)>& render) {
  HeadlessRuntime rt([render](Cx& cx) { return h("div").child(render(cx)); });
  return rt.html();
}

TEST(ComponentsTest, EveryDefaultLabelHasItsToneAndTheToneIgnoresCaseAndBlanks) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"feat", "t-blue-a"},     {"fix", "t-teal-b"},         {"refactor", "t-pink-b"},
      {"perf", "t-orange-b"},   {"cleanup", "t-yellow-b"},   {"docs", "t-teal-b"},
      {"test", "t-yellow-a"},   {"chore", "t-teal-a"},       {"ux", "t-teal-a"},
      {"safety", "t-yellow-c"}, {"breaking", "t-teal-b"},    {"dx", "t-pink-b"},
      {"agent", "t-purple-b"},  {"enforcement", "t-blue-b"}, {"multi-agent", "t-purple-b"},
      {"naming", "t-blue-b"},   {"api", "t-blue-c"},         {"model", "t-teal-b"},
      {"config", "t-pink-a"},   {"lint", "t-teal-c"},        {"decision", "t-pink-a"},
      {"routine", "t-yellow-a"}, {"generated-draft", "t-orange-a"}, {"urgent", "t-orange-b"},
      {"important", "t-pink-c"}, {"mid", "t-pink-a"},        {"later", "t-pink-a"},
      {"shelved", "t-orange-b"}};
  // The table covers exactly the default labels.
  std::vector<std::string> keys;
  for (const auto& e : olvet::model::project_store::types::LabelRegistry::canonical_entries()) keys.push_back(e.key);
  // Equal sizes, together with finding each distinct table label among the keys, make the two sets
  // the same; the loop alone would miss a registry label that has no row.
  ASSERT_EQ(keys.size(), table.size());
  for (const auto& [label, tone] : table) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), label), keys.end()) << label;
    EXPECT_EQ(components::label_tone_class(label), tone) << label;
  }
  // Blank labels get t-ink, even when the blank is not ASCII, while the unknown label "x" still
  // gets a colour. The long row compares 10,000 small q's with as many capital ones, so it checks
  // case folding and names no particular tone.
  const std::vector<std::pair<std::string, std::string>> edges = {
      {"", "t-ink"},         {"  \t", "t-ink"},     {"\xe2\x80\x83", "t-ink"},  // an em space alone
      {"Feat", "t-blue-a"},  {"  feat ", "t-blue-a"}, {"FEAT", "t-blue-a"},
      {"x", "t-blue-c"},     {std::string(10'000, 'q'), std::string(components::label_tone_class(std::string(10'000, 'Q')))},
  };
  // Prints the length on failure, since one label is 10,000 characters long.
  for (const auto& [label, tone] : edges) EXPECT_EQ(components::label_tone_class(label), tone) << label.size();
}

TEST(ComponentsTest, ChipsListsAndSectionTitles) {
  EXPECT_EQ(html_of([](Cx& cx) { return components::LabelChip(cx, {"Feat"}); }),
            "<div><span class=\"label t-blue-a\">Feat</span></div>");
  // Only default labels, in their order and as stored; a leading blank is not trimmed away.
  EXPECT_EQ(html_of([](Cx& cx) { return components::LabelList(cx, {{"Ops", "FEAT", "feat", "custom-label", " fix"}}); }),
            "<div><span class=\"label t-blue-a\">FEAT</span><span class=\"label t-blue-a\">feat</span></div>");
  EXPECT_EQ(html_of([](Cx& cx) { return components::LabelList(cx, {}); }), "<div></div>");
  // An absent third value leaves the meta span out, whereas an empty string in the next check
  // still produces an empty one.
  EXPECT_EQ(html_of([](Cx& cx) { return components::SectionTitle(cx, {"Filter by work", olvet::ui::fragment(), std::nullopt}); }),
            "<div><h2 class=\"section-title\">Filter by work<span class=\"rule\"></span></h2></div>");
  EXPECT_EQ(html_of([](Cx& cx) {
              return components::SectionTitle(cx, {"Topics", h("b").text_child("x"), std::string()});
            }),
            "<div><h2 class=\"section-title\">Topics<b>x</b><span class=\"rule\"></span><span class=\"meta\"></span></h2></div>");
  // A label with markup is text, and no value reaches a style attribute.
  const std::string hostile = html_of([](Cx& cx) { return components::LabelChip(cx, {"<img src=x onerror=alert(1)>"}); });
  EXPECT_EQ(hostile.find("<img"), std::string::npos) << hostile;
  // The label itself does not contain "style", so a hit could come only from the component's
  // markup.
  EXPECT_EQ(hostile.find("style"), std::string::npos) << hostile;
}

}  // namespace
