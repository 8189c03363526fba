/*
 * Checks which hotfix warnings a list of issues produces. The helpers build issues with chosen
 * times, statuses and labels, and a table pairs each list with the warnings expected in order.
 * Done issues are ranked from newest to oldest, and the newest one must be a hotfix for any
 * warning. A hotfix right behind it gives Consecutive, and three hotfixes among the fifteen newest
 * give Frequency.
 */
#include "src/model/gates.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/enum_words.hpp"

namespace {

namespace gates = olvet::model::gates;
using gates::HotfixNag;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;

// recorded_at stands in as the issue's time when closed_at is absent; with neither, the issue has
// no time at all.
Issue done(std::string id, std::optional<std::string> closed_at, bool hotfix,
           std::optional<std::string> recorded_at = std::nullopt, Status status = Status::Done) {
  Issue issue;
  issue.id = std::move(id);
  issue.status = status;
  issue.closed_at = std::move(closed_at);
  issue.recorded_at = std::move(recorded_at);
  if (hotfix) issue.labels = {"fix", "hotfix"};
  return issue;
}

// Replaces the labels, which allows near misses such as "Hotfix" or a trailing space that must not
// count.
Issue labelled(Issue issue, std::vector<std::string> labels) {
  issue.labels = std::move(labels);
  return issue;
}

// Done issues closed on consecutive days, newest first; the positions (1-based) that are hotfixes.
std::vector<Issue> history(int count, const std::set<int>& hotfixes) {
  std::vector<Issue> out;
  for (int n = count; n >= 1; --n) {  // stored oldest first: the order must come from the times
    // Position n falls on day 28 - n, so position 1 is 27 February and position 16 is 12 February.
    // The count must stay below 28 for the dates to be valid.
    out.push_back(done(fmt::format("ISS-{:02}", n), fmt::format("2026-02-{:02}T10:00:00Z", 28 - n),
                       hotfixes.count(n) > 0));
  }
  return out;
}

TEST(HotfixNags, WindowOfTheFifteenNewestDoneIssues) {
  using Nags = std::vector<HotfixNag>;
  struct Case {
    const char* name;
    std::vector<Issue> issues;
    Nags want;
  };
  // In the open-issues case the Active and Declined issues are newer but skipped, leaving ISS-01
  // and ISS-04 as neighbours. In the no-time case the order is ISS-02, ISS-03 by its recorded
  // time, then ISS-01.
  const std::vector<Case> cases = {
      {"no issues", {}, {}},
      {"first hotfix after a normal issue", history(2, {1}), {}},
      {"two hotfixes in a row", history(2, {1, 2}), {HotfixNag::Consecutive}},
      {"newest, 5th and 15th", history(16, {1, 5, 15}), {HotfixNag::Frequency}},
      {"the 16th is outside the window", history(16, {1, 5, 16}), {}},
      {"three in a row", history(3, {1, 2, 3}), {HotfixNag::Consecutive, HotfixNag::Frequency}},
      {"newest is no hotfix", history(5, {2, 3, 4}), {}},
      {"a lone hotfix", history(1, {1}), {}},
      {"label case matters",
       {done("ISS-01", "2026-03-02T00:00:00Z", true),
        labelled(done("ISS-02", "2026-03-01T00:00:00Z", false), {"Hotfix", "hotfix "})},
       {}},
      {"open issues do not count",
       {done("ISS-01", "2026-03-03T00:00:00Z", true), done("ISS-02", "2026-03-04T00:00:00Z", false, {}, Status::Active),
        done("ISS-03", "2026-03-05T00:00:00Z", true, {}, Status::Declined), done("ISS-04", "2026-03-02T00:00:00Z", true)},
       {HotfixNag::Consecutive}},
      {"recorded time when not closed",
       {done("ISS-01", std::nullopt, true, "2026-03-05T00:00:00Z"), done("ISS-02", "2026-03-04T00:00:00Z", false)},
       {}},
      {"no time sorts after every timed one",
       {done("ISS-01", std::nullopt, false), done("ISS-02", "2026-03-04T00:00:00Z", true),
        done("ISS-03", std::nullopt, true, "2026-03-01T00:00:00Z")},
       {HotfixNag::Consecutive}},
      {"equal times: the larger id is newer",
       {done("ISS-09", "2026-03-04T00:00:00Z", true), done("ISS-10", "2026-03-04T00:00:00Z", false)},
       {}},
      {"equal times: the larger id is newer, both hotfixes",
       {done("ISS-10", "2026-03-04T00:00:00Z", true), done("ISS-09", "2026-03-04T00:00:00Z", true)},
       {HotfixNag::Consecutive}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gates::current_hotfix_nags(c.issues), c.want) << c.name;
  }
  EXPECT_EQ(base::enum_words::word(HotfixNag::Consecutive), "CONSECUTIVE");
  EXPECT_EQ(base::enum_words::word(HotfixNag::Frequency), "FREQUENCY");
}

}  // namespace
