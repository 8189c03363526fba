/*
 * Checks how timeline events are filtered by kind and search text, and how the summary line above
 * them is worded, without opening a window. The filter returns pointers into the vector it is
 * given, in that vector's order, so each test keeps the events in a named vector while the result
 * is read. The summary line is built from the filtered pointers, not from the full list.
 */
#include "src/ui/home/timeline.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace tl = olvet::ui::home::timeline;
using olvet::ui::home::feed::V3FeedEvent;
using olvet::ui::home::feed::V3FeedKind;

V3FeedEvent event(std::string id, std::string title, V3FeedKind kind = V3FeedKind::File, bool cleared = false) {
  V3FeedEvent e;
  e.id = std::move(id);
  e.title = std::move(title);
  e.kind = kind;
  e.cleared = cleared;
  return e;
}

std::vector<std::string> ids(const std::vector<const V3FeedEvent*>& passed) {
  std::vector<std::string> out;
  for (const auto* e : passed) out.push_back(e->id);
  return out;
}

TEST(TimelineFilter, KindAndSearchText) {
  // DEC-3 carries "iss-1" in its title, so that query must find ISS-1 and ISS-12 by id and DEC-3
  // by title. If id and title were joined, "iss-1first" would wrongly match "s-1f".
  const std::vector<V3FeedEvent> events = {
      event("ISS-1", "First", V3FeedKind::Land),
      event("ISS-12", "Twelfth", V3FeedKind::Start),
      event("DEC-3", "Supersedes iss-1 notes", V3FeedKind::Decision),
      event("ISS-2", "ÉCOLE and STRASSE", V3FeedKind::File),
      event("rollout", "4 items", V3FeedKind::Plan),
  };
  struct Case {
    std::optional<V3FeedKind> kind;
    std::string query;
    std::vector<std::string> ids;
  } cases[] = {
      {std::nullopt, "", {"ISS-1", "ISS-12", "DEC-3", "ISS-2", "rollout"}},
      {std::nullopt, "   ", {"ISS-1", "ISS-12", "DEC-3", "ISS-2", "rollout"}},
      {std::nullopt, "iss-1", {"ISS-1", "ISS-12", "DEC-3"}},
      {std::nullopt, " ISS-1\t", {"ISS-1", "ISS-12", "DEC-3"}},
      {V3FeedKind::Land, "iss-1", {"ISS-1"}},
      {V3FeedKind::Release, "", {}},
      {std::nullopt, "école", {"ISS-2"}},  // full Unicode lower case on both sides
      {std::nullopt, "Éco", {"ISS-2"}},
      {std::nullopt, "first twelfth", {}},  // one field at a time: no joined text
      {std::nullopt, "s-1f", {}},
      {std::nullopt, "4 item", {"rollout"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(tl::filter_timeline(events, c.kind, c.query)), c.ids) << c.query;
  // The Kelvin sign lowers to an ASCII "k"; ASCII texts are searched in place, others in full.
  const std::vector<V3FeedEvent> kelvin = {event("A", "Kilo"), event("B", "\u212Aelvin"), event("C", "none")};
  // The query itself lowers to "k", so it finds the plain "Kilo" as well as the title that holds
  // the sign.
  EXPECT_EQ(ids(tl::filter_timeline(kelvin, std::nullopt, "\u212A")), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ids(tl::filter_timeline(kelvin, std::nullopt, "KEL")), (std::vector<std::string>{"B"}));
  const auto passed = tl::filter_timeline(events, std::nullopt, "");
  EXPECT_EQ(passed[0], &events[0]);  // references, not copies
}

TEST(TimelineFilter, CountsLine) {
  // The first landings up to the cleared count are marked cleared, so cleared must not exceed
  // landed. The repeated ids do no harm because only counts are compared.
  auto landings = [](int landed, int cleared, int others) {
    std::vector<V3FeedEvent> events;
    for (int i = 0; i < landed; ++i) events.push_back(event("L", "", V3FeedKind::Land, i < cleared));
    for (int i = 0; i < others; ++i) events.push_back(event("O", ""));
    return events;
  };
  struct Case {
    int landed, cleared, others;
    std::string line;
  } cases[] = {
      {0, 0, 0, "0 events"},
      {0, 0, 4, "4 events"},
      {5, 3, 2, "7 events · 5 landed · 3 kestrune-cleared"},
      {5, 5, 0, "5 events · 5 landed · all kestrune-cleared"},
      {2, 0, 1, "3 events · 2 landed · 0 kestrune-cleared"},
  };
  // Without landings the line stops after the total; 5 landed with 5 cleared reads "all" instead
  // of a number.
  for (const Case& c : cases) {
    const auto events = landings(c.landed, c.cleared, c.others);
    EXPECT_EQ(tl::counts_line(tl::filter_timeline(events, std::nullopt, "")), c.line);
  }
}

}  // namespace
