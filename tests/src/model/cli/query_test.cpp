#include "src/model/cli/query.hpp"

#include <gtest/gtest.h>

namespace {

using namespace olvet::model::cli::query;
using olvet::model::model_types::Issue;

TEST(IssueQueryRules, TextRule) {
  Issue issue;
  issue.id = "ISS-7";
  issue.title = "Fix the DEC-12 gate";
  issue.description = "Körper";
  issue.files = {"src/Model/Workspace.rs"};
  issue.labels = {"UI"};
  issue.comments = {{"ana", "2024-01-01T00:00:00Z", "hidden words"}};
  issue.decision_refs = {"DEC-99"};
  issue.owner_id = "owner-name";
  Issue replaced;
  replaced.id = "ISS-8";
  replaced.superseded_by = "DEC-12";
  replaced.retire_reason = "Moved On";
  struct Row {
    std::string filter;
    const Issue* issue;
    bool expected;
  };
  const Row rows[] = {
      {"dec-12", &issue, true},      {"dec-12", &replaced, true},   {"iss-7", &issue, true},
      {"model/work", &issue, true},  {"ui", &issue, true},          {"moved on", &replaced, true},
      {"", &replaced, true},         {"hidden", &issue, false},     {"dec-99", &issue, false},
      {"owner", &issue, false},      {"körper", &issue, true},      {"KÖRPER", &issue, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.filter);
    EXPECT_EQ(text_matches(row.filter, *row.issue), row.expected);
  }
}

TEST(IssueQueryRules, DateRule) {
  using O = std::optional<std::string>;
  struct Row {
    O date, after, before;
    bool expected;
  };
  const Row rows[] = {
      {std::nullopt, std::nullopt, std::nullopt, true},
      {"garbage", std::nullopt, std::nullopt, true},
      {std::nullopt, "2024-01-01", std::nullopt, false},
      {"2024-03-05T23:59:00Z", "2024-03-05", std::nullopt, true},
      {"2024-03-05T23:59:00Z", std::nullopt, "2024-03-04", false},
      {"2024-03-05T23:59:00Z", "2024-03-05", "2024-03-05", true},
      {"2024-03-05T23:59:00Z", "2024-03", std::nullopt, true},
      {"2024-03-05T23:59:00Z", std::nullopt, "2024-03", false},
      {"2024-3-5T00:00:00Z", std::nullopt, "2030-01-01", false},
      {"2024-03-0", "2000-01-01", std::nullopt, false},
      {"9999-99-99", "2000-01-01", std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date.value_or("(none)") + " " + row.after.value_or("-") + " " + row.before.value_or("-"));
    EXPECT_EQ(date_in_range(row.date, row.after, row.before), row.expected);
  }
}

TEST(IssueQueryRules, CategoryRule) {
  EXPECT_TRUE(category_matches({}, "FIX-12"));
  EXPECT_TRUE(category_matches({"fix"}, "FIX-12"));
  EXPECT_TRUE(category_matches({"UX", "Fix"}, "FIX-12"));
  EXPECT_FALSE(category_matches({"FI"}, "FIX-12"));
  EXPECT_TRUE(category_matches({"42"}, "42"));
  EXPECT_FALSE(category_matches({"FIX"}, "FIXES"));
  EXPECT_TRUE(category_matches({""}, "-3"));
}

}  // namespace
