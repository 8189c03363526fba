/*
 * Checks the rule that an issue belongs to an epic when its id starts with the prefix and the very
 * next character is a hyphen, first on single pairs and then through the summary that filters a
 * list.
 */
#include "src/model/service_structure.hpp"

#include <gtest/gtest.h>

namespace olvet::model::service_structure {
namespace {

TEST(EpicMembership, PrefixFollowedByHyphen) {
  struct Case {
    std::string_view id;
    std::string_view prefix;
    bool member;
  };
  // EPXY-1 has a Y where the hyphen must be. EPX- passes with nothing after it.
  for (const Case& c : std::vector<Case>{{"EPX-12", "EPX", true},
                                         {"EPX-12", "EP", false},
                                         {"EPX", "EPX", false},
                                         {"EPX-", "EPX", true},
                                         {"epx-1", "EPX", false},
                                         {"EPXY-1", "EPX", false},
                                         {"-1", "", true}}) {
    EXPECT_EQ(issue_in_epic(c.id, c.prefix), c.member) << c.id << " in " << c.prefix;
  }
  std::vector<model_types::Issue> issues(4);
  issues[0].id = "EPX-3";
  issues[1].id = "EP-1";
  issues[2].id = "EPX-1";
  issues[3].id = "ISS-1";
  std::vector<std::string> ids;
  for (const auto& i : epic_issue_summary(issues, "EPX")) ids.push_back(i.id);
  // Input order is kept, not sorted: EPX-3 stays ahead of EPX-1.
  EXPECT_EQ(ids, (std::vector<std::string>{"EPX-3", "EPX-1"}));
  EXPECT_TRUE(epic_issue_summary(issues, "XYZ").empty());
}

}  // namespace
}  // namespace olvet::model::service_structure
