// The status report's store sync table and urgent review as pure functions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/main_dispatch/handlers/handlers_status_rules.hpp"

namespace {

namespace hs = olvet::main_dispatch::handlers::handlers_status;
using hs::PublishLine;
using hs::StoreSyncReport;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using olvet::model::publish_state::StoreCurrency;

const base::datetime::DateTime kNow = *base::datetime::parse_rfc3339("2026-03-01T12:00:00Z");

PublishLine store_line(std::uint32_t ahead, std::optional<std::string> pushed, bool remote_unknown = false,
                       bool watermark = false) {
  return PublishLine{"store", ahead, remote_unknown, watermark, std::move(pushed)};
}

StoreSyncReport sync(std::string state, std::string action, bool remote_unknown, std::uint32_t ahead,
                     std::optional<std::string> pushed, std::string attention, std::optional<std::uint64_t> stale,
                     std::string currency) {
  StoreSyncReport r;
  r.state = std::move(state);
  r.system_action = std::move(action);
  r.remote_unknown = remote_unknown;
  r.ahead_by = ahead;
  r.last_pushed_at = std::move(pushed);
  r.attention = std::move(attention);
  r.minutes_stale = stale;
  r.currency = std::move(currency);
  return r;
}

TEST(StatusStoreSync, EveryRowOfTheTable) {
  const std::string m9 = "2026-03-01T11:51:00Z";     // 9 minutes before now
  const std::string m10 = "2026-03-01T11:50:00Z";    // 10 minutes
  const std::string m9s59 = "2026-03-01T11:50:00.5Z";  // 9 minutes and 59.5 seconds
  struct Case {
    const char* name;
    std::optional<PublishLine> line;
    bool remote;
    StoreCurrency currency;
    StoreSyncReport want;
  };
  const std::vector<Case> cases = {
      {"no line, remote", std::nullopt, true, StoreCurrency::Synced,
       sync("unknown", "observe", true, 0, {}, "synced", {}, "verified")},
      {"no line, remote, behind", std::nullopt, true, StoreCurrency::Behind,
       sync("unknown", "observe", true, 0, {}, "behind", {}, "behind")},
      {"no line, remote, unverified", std::nullopt, true, StoreCurrency::Unverified,
       sync("unknown", "observe", true, 0, {}, "unverified", {}, "unverified")},
      {"no line, no remote", std::nullopt, false, StoreCurrency::Local,
       sync("no_remote", "none", true, 0, {}, "synced", {}, "local_only")},
      {"line in step, no remote", store_line(0, m10, false), false, StoreCurrency::Local,
       sync("no_remote", "none", true, 0, {}, "synced", {}, "local_only")},
      {"line not tracked, no remote", store_line(0, std::nullopt, true), false, StoreCurrency::Local,
       sync("no_remote", "none", true, 0, {}, "synced", {}, "local_only")},
      {"ahead, no remote, 9 minutes", store_line(3, m9, true), false, StoreCurrency::Local,
       sync("no_remote", "none", true, 0, {}, "unsynced", {}, "local_only")},
      {"ahead, no remote, 10 minutes", store_line(3, m10, true), false, StoreCurrency::Local,
       sync("no_remote", "none", true, 0, {}, "not_syncing", 10, "local_only")},
      {"ahead, no remote, watermark in step", store_line(3, m10, true, true), false, StoreCurrency::Local,
       sync("no_remote", "none", true, 0, {}, "synced", {}, "local_only")},
      {"ahead, remote, 9 minutes", store_line(3, m9), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, m9, "unsynced", {}, "verified")},
      {"ahead, remote, 9 minutes 59", store_line(3, m9s59), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, m9s59, "unsynced", {}, "verified")},
      {"ahead, remote, 10 minutes", store_line(3, m10), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, m10, "not_syncing", 10, "verified")},
      {"ahead, remote, 2 days", store_line(1, "2026-02-27T12:00:00Z", true), true, StoreCurrency::Unverified,
       sync("retry_publish", "background_retry", true, 1, "2026-02-27T12:00:00Z", "not_syncing", 2880,
            "unverified")},
      {"ahead, remote, watermark in step", store_line(3, m10, false, true), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, m10, "synced", {}, "verified")},
      {"ahead, remote, never pushed", store_line(3, std::nullopt), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, {}, "unsynced", {}, "verified")},
      {"ahead, remote, unparsable push time", store_line(3, "yesterday"), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, "yesterday", "unsynced", {}, "verified")},
      {"ahead, remote, push time with blanks", store_line(3, " " + m10 + "\n"), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, " " + m10 + "\n", "not_syncing", 10, "verified")},
      {"ahead, remote, push in the future", store_line(3, "2026-03-01T13:00:00Z"), true, StoreCurrency::Synced,
       sync("retry_publish", "background_retry", false, 3, "2026-03-01T13:00:00Z", "unsynced", {}, "verified")},
      {"in step, remote, local", store_line(0, m10), true, StoreCurrency::Local,
       sync("synced", "none", false, 0, m10, "synced", {}, "local_only")},
      {"in step, remote, verified", store_line(0, m10), true, StoreCurrency::Synced,
       sync("synced", "none", false, 0, m10, "synced", {}, "verified")},
      {"in step, remote, behind", store_line(0, m10), true, StoreCurrency::Behind,
       sync("behind", "observe", false, 0, m10, "behind", {}, "behind")},
      {"in step, remote, unverified", store_line(0, std::nullopt, true), true, StoreCurrency::Unverified,
       sync("unverified", "observe", true, 0, {}, "unverified", {}, "unverified")},
  };
  for (const auto& c : cases) {
    const auto got = hs::store_sync_report(c.line, c.remote, c.currency, 10, kNow);
    EXPECT_EQ(got, c.want) << c.name << ": state " << got.state << ", attention " << got.attention;
    EXPECT_EQ(got.store_ref, "refs/olvet/store") << c.name;
  }
}

Issue urgent(std::string id, std::optional<std::string> recorded_at = std::nullopt, Status status = Status::Active,
             std::vector<std::string> labels = {"urgent"}, std::vector<std::string> depends_on = {}) {
  Issue i;
  i.id = std::move(id);
  i.status = status;
  i.recorded_at = std::move(recorded_at);
  i.labels = std::move(labels);
  i.depends_on = std::move(depends_on);
  return i;
}

std::vector<Issue> ready_urgent(int count) {
  std::vector<Issue> out;
  for (int n = count; n >= 1; --n) out.push_back(urgent(fmt::format("ISS-{:02}", n), "2026-01-01T00:00:00Z"));
  return out;
}

TEST(StatusUrgentReview, CountsOrderAndGuidance) {
  const auto few = [](std::size_t n) {
    return fmt::format(
        "Review urgent work first: {} urgent issue(s) ready. `plan next` recommends urgent interrupts ahead of "
        "ordinary work (DEC-90).",
        n);
  };
  const std::vector<std::string> first5 = {"ISS-01", "ISS-02", "ISS-03", "ISS-04", "ISS-05"};

  auto r = hs::urgent_review(ready_urgent(15));
  EXPECT_EQ(r.ready_count, 15u);
  EXPECT_EQ(r.top_ready, first5) << "equal times keep id order";
  EXPECT_EQ(r.guidance, few(15));

  r = hs::urgent_review(ready_urgent(16));
  EXPECT_EQ(r.ready_count, 16u);
  EXPECT_EQ(r.guidance,
            "16 urgent issues are ready — too many to eyeball. Use the charter→lens→candidate workflow "
            "(olvet_candidates) to sequence the most critical urgent work first, then plan next.");

  r = hs::urgent_review(ready_urgent(7));
  EXPECT_EQ(r, (hs::UrgentReviewReport{7, 0, first5, few(7)}));

  // Shelved, finished and not-quite-urgent issues take no part.
  r = hs::urgent_review({urgent("A-1", {}, Status::Active, {"urgent", "shelved"}), urgent("A-2", {}, Status::Done),
                         urgent("A-3", {}, Status::Declined), urgent("A-4", {}, Status::Active, {"Urgent"}),
                         urgent("A-5", {}, Status::Active, {"urgent "})});
  EXPECT_EQ(r, (hs::UrgentReviewReport{0, 0, {}, std::nullopt}));

  // Time order before id order; no time first; Backlog takes part.
  r = hs::urgent_review({urgent("B-2", "2026-01-02T00:00:00Z"), urgent("B-1", "2026-01-02T00:00:00Z"),
                         urgent("B-9", "2026-01-01T00:00:00Z", Status::Backlog), urgent("B-5")});
  EXPECT_EQ(r.top_ready, (std::vector<std::string>{"B-5", "B-9", "B-1", "B-2"}));

  // Blocked by an open, unknown or other project's dependency; a Done one resolves.
  const std::vector<Issue> blocked_set = {
      urgent("C-1", {}, Status::Done, {}),
      urgent("C-2", {}, Status::Active, {}),
      urgent("C-3", {}, Status::Active, {"urgent"}, {"C-2"}),
      urgent("C-4", {}, Status::Active, {"urgent"}, {"C-9"}),
      urgent("C-5", {}, Status::Active, {"urgent"}, {"web:C-1"}),
  };
  r = hs::urgent_review(blocked_set);
  EXPECT_EQ(r, (hs::UrgentReviewReport{
                   0, 3, {}, "3 urgent issue(s) are blocked; `plan next` surfaces their ready blockers as urgent-derived work (URGE-03)."}));
  auto with_ready = blocked_set;
  with_ready.push_back(urgent("C-6", {}, Status::Backlog, {"urgent"}, {"C-1"}));
  r = hs::urgent_review(with_ready);
  EXPECT_EQ(r, (hs::UrgentReviewReport{1, 3, {"C-6"}, few(1)}));
}

}  // namespace
