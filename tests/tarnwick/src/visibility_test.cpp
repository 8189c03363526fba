#include "tarnwick/src/visibility.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vis = tarnwick::visibility;
using vis::Visibility;
using vis::VisibilityMap;

TEST(VisibilityMap, LaterPairWins) {
  VisibilityMap map = vis::build_map({{"b", Visibility::Private},
                                      {"a", Visibility::Public},
                                      {"b", Visibility::Public},
                                      {"a", Visibility::Internal}});
  EXPECT_EQ(map, (VisibilityMap{{"a", Visibility::Internal}, {"b", Visibility::Public}}));
  vis::insert(map, "a", Visibility::Public);
  vis::insert(map, "c", Visibility::Private);
  EXPECT_EQ(map, (VisibilityMap{{"a", Visibility::Public}, {"b", Visibility::Public}, {"c", Visibility::Private}}));
  // Names are compared byte by byte.
  map = vis::build_map({{"Z", Visibility::Public}, {"a", Visibility::Public}, {"\xC3\xA9", Visibility::Public}});
  EXPECT_EQ(map.begin()->first, "Z");
  EXPECT_EQ(map.rbegin()->first, "\xC3\xA9");
  EXPECT_EQ(sizeof(Visibility), 1u);
  EXPECT_LT(Visibility::Public, Visibility::Internal);
  EXPECT_LT(Visibility::Private, Visibility::Unknown);
}

// A bulk build and one insertion per pair in the same order give the same map: one
// entry per name, the value of its last pair.
TEST(VisibilityMap, BulkBuildAndInsertionAgree) {
  const Visibility pub = Visibility::Public, internal = Visibility::Internal, priv = Visibility::Private,
                   unknown = Visibility::Unknown;
  struct Case {
    vis::VisibilityPairs pairs;
    VisibilityMap expected;
  } cases[] = {
      {{}, {}},
      {{{"open", pub}}, {{"open", pub}}},
      {{{"twice", priv}, {"twice", pub}}, {{"twice", pub}}},
      {{{"twice", pub}, {"twice", priv}}, {{"twice", priv}}},
      {{{"x", unknown}, {"y", internal}, {"x", priv}, {"x", unknown}}, {{"x", unknown}, {"y", internal}}},
      // Names differ by every byte: case, trailing space, a decomposed accent.
      {{{"a", pub}, {"A", priv}, {"a ", internal}, {"e\u0301", pub}, {"\u00e9", priv}},
       {{"A", priv}, {"a", pub}, {"a ", internal}, {"e\u0301", pub}, {"\u00e9", priv}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vis::build_map(c.pairs), c.expected) << c.pairs.size();
    VisibilityMap inserted;
    for (const auto& [name, value] : c.pairs) vis::insert(inserted, name, value);
    EXPECT_EQ(inserted, c.expected) << c.pairs.size();
  }
}
