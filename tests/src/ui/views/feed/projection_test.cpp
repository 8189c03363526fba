/*
 * Checks how a list of issues becomes a map from each link target to the ids that name it, and how
 * the state of an open issue is put together from it. The state lookup takes the finished map, so
 * the map is built first. The full list supplies the issue itself, the visible list its
 * neighbours.
 */
#include "src/ui/views/feed/projection.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace pr = olvet::ui::views::feed::projection;
using pr::DisplayIssue;

DisplayIssue issue(std::string id, std::vector<std::string> links = {}) {
  DisplayIssue d;
  d.issue.id = std::move(id);
  d.issue.links = std::move(links);
  return d;
}

TEST(FeedProjection, BacklinksListWhoNamesEachReferenceInOrder) {
  // C links to B twice, so it stands twice under B. Keys are the link texts as written: "docs:C"
  // is not folded into C, nor "b" into B.
  const std::vector<DisplayIssue> issues = {issue("A", {"B", "docs:C"}), issue("B", {"A"}), issue("C", {"B", "B"}),
                                            issue("D", {"b"})};
  const pr::BacklinkMap map = pr::reverse_links(issues);
  const pr::BacklinkMap expected = {
      {"B", {"A", "C", "C"}}, {"docs:C", {"A"}}, {"A", {"B"}}, {"b", {"D"}}};
  EXPECT_EQ(map, expected);
  EXPECT_TRUE(pr::reverse_links({}).empty());
}

TEST(FeedProjection, NeighboursAndTheOpenIssue) {
  const std::vector<DisplayIssue> all = {issue("A"), issue("B", {"C"}), issue("C"), issue("H", {"C"}), issue("B")};
  const std::vector<DisplayIssue> visible = {all[0], all[1], all[2]};
  struct Case {
    const char* id;
    std::int64_t offset;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"A", -1, std::nullopt}, {"A", 1, "B"},          {"C", 1, std::nullopt}, {"C", -2, "A"},
      {"B", 0, "B"},           {"Z", 1, std::nullopt}, {"a", 1, std::nullopt},
  };
  // Ids match by exact case and offsets do not wrap: C at index 2 moved by -2 gives A, while A
  // moved by -1 gives nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(pr::modal_neighbor_id(visible, c.id, c.offset), c.expected) << c.id << " " << c.offset;
  }
  // The first issue of a duplicated id counts.
  EXPECT_EQ(pr::modal_neighbor_id(all, "B", 1), "C");

  const pr::BacklinkMap links = pr::reverse_links(all);
  EXPECT_EQ(pr::active_modal_state(std::nullopt, all, visible, links), std::nullopt);
  EXPECT_EQ(pr::active_modal_state("Z", all, visible, links), std::nullopt);
  const auto c = pr::active_modal_state("C", all, visible, links);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->issue, all[2]);
  // H is not in the visible list but still counts here, because the map was built from the full
  // one.
  EXPECT_EQ(c->backlinks, (std::vector<std::string>{"B", "H"}));
  EXPECT_EQ(c->prev_id, "B");
  EXPECT_EQ(c->next_id, std::nullopt);
  // An issue the filters hide is still shown, without neighbours.
  const auto h = pr::active_modal_state("H", all, visible, links);
  ASSERT_TRUE(h.has_value());
  EXPECT_TRUE(h->backlinks.empty());
  EXPECT_EQ(h->prev_id, std::nullopt);
  EXPECT_EQ(h->next_id, std::nullopt);
}

}  // namespace
