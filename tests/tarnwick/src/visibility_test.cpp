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
