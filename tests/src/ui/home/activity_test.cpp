/*
 * Checks how journal entries about sync steps become the runs and rows of the activity view.
 * group_runs gathers entries into runs and words each step and outcome, while activity_row makes a
 * single row with its detail line. Both take the current time as an argument, so the expected ages
 * do not depend on the clock. Most cases compare the flattened text from shown, which pins order,
 * wording, glyph and age at once.
 */
#include "src/ui/home/activity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace act = olvet::ui::home::activity;
namespace de = olvet::model::durability_events;
using de::StepState;
using de::SyncStep;

// Ten minutes after the default time in entry, hence the many "10m" ages below.
constexpr const char* kNow = "2024-05-01T12:00:00Z";

de::DurabilityEvent entry(std::uint64_t cycle, SyncStep step, StepState state, std::string at = "2024-05-01T11:50:00Z",
                          de::StepFields fields = {}) {
  return de::DurabilityEvent{cycle, 0, step, state, std::move(at), std::move(fields)};
}

// Each run as "cycle when: text[glyph state_key when detail], ...".
std::vector<std::string> shown(const std::vector<act::V3ActivityCycle>& runs) {
  std::vector<std::string> out;
  for (const auto& run : runs) {
    std::string line = std::to_string(run.cycle) + " " + run.when + ":";
    for (const auto& row : run.rows) {
      // The blank before an age is written even when the age is empty, which is why an unreadable
      // time shows as "run ]".
      line += " " + std::string(row.text) + "[" + std::string(row.glyph) + " " + std::string(row.state_key) + " " +
              row.when + (row.detail_line.empty() ? "" : " " + row.detail_line) + "]";
    }
    out.push_back(line);
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(ActivityRuns, JournalTextsToRunsAndRows) {
  // Neighbouring entries of one cycle form a run, so cycles 7, 8, 7 give three runs and not two.
  // Runs are listed newest first, but the rows inside a run keep journal order. The age of a run
  // is that of its first row: 30m in the fetch and push case, although the push is only 10 minutes
  // old.
  struct Case {
    const char* name;
    // An outcome replaces the earliest open start of the same step and takes its place. Of two
    // starts followed by Ok, the first becomes the finished row and the second remains as running.
    std::vector<de::DurabilityEvent> entries;
    Lines runs;
  } cases[] = {
      {"nothing", {}, {}},
      {"a started step gives way to its outcome",
       {entry(1, SyncStep::Fetch, StepState::Started, "2024-05-01T11:00:00Z"),
        entry(1, SyncStep::Fetch, StepState::Ok, "2024-05-01T11:30:00Z"),
        entry(1, SyncStep::AtomicPush, StepState::Started), entry(1, SyncStep::AtomicPush, StepState::Failed)},
       {"1 30m: Checked the remote[✓ ok 30m] Backup failed[✕ fail 10m]"}},
      {"a second start of one step stays its own row",
       {entry(1, SyncStep::ReconcileStore, StepState::Started), entry(1, SyncStep::ReconcileStore, StepState::Started),
        entry(1, SyncStep::ReconcileStore, StepState::Ok)},
       {"1 10m: Issue records updated[✓ ok 10m] Updating issue records[⟳ run 10m]"}},
      {"runs A, B, A are three blocks, newest first",
       {entry(7, SyncStep::Fetch, StepState::Skipped), entry(8, SyncStep::FastForwardMain, StepState::Refused),
        entry(7, SyncStep::FastForwardMain, StepState::Skipped)},
       {"7 10m: Project files already current[– skip 10m]", "8 10m: Project files held for safety[■ held 10m]",
        "7 10m: Remote check skipped[– skip 10m]"}},
      {"every sentence of a step",
       {entry(2, SyncStep::AtomicPush, StepState::Ok), entry(2, SyncStep::AtomicPush, StepState::Skipped),
        entry(2, SyncStep::AtomicPush, StepState::Refused), entry(2, SyncStep::Fetch, StepState::Failed),
        entry(2, SyncStep::Fetch, StepState::Refused), entry(2, SyncStep::FastForwardMain, StepState::Failed),
        entry(2, SyncStep::ReconcileStore, StepState::Refused), entry(2, SyncStep::ReconcileStore, StepState::Skipped)},
       {"2 10m: Backed up to the remote[✓ ok 10m] Nothing new to back up[– skip 10m] Backup held for safety[■ held 10m] "
        "Couldn't reach the remote[✕ fail 10m] Remote check held[■ held 10m] Project files update failed[✕ fail 10m] "
        "Issue records held for safety[■ held 10m] Issue records already current[– skip 10m]"}},
      {"ages: future, 59m59s, 23h59m, a day, unreadable",
       {entry(3, SyncStep::Fetch, StepState::Started, "2024-05-01T12:00:30Z"),
        entry(3, SyncStep::FastForwardMain, StepState::Started, "2024-05-01T11:00:01Z"),
        entry(3, SyncStep::ReconcileStore, StepState::Started, "2024-04-30T12:01:00Z"),
        entry(3, SyncStep::AtomicPush, StepState::Started, "2024-04-30T12:00:00Z"),
        entry(4, SyncStep::AtomicPush, StepState::Started, "noon")},
       {"4 : Backing up to the remote[⟳ run ]",
        "3 now: Checking the remote[⟳ run now] Updating project files[⟳ run 59m] Updating issue records[⟳ run 23h] "
        "Backing up to the remote[⟳ run 1d]"}},
  };
  // Ages are rounded down to whole units: 59m59s gives 59m, 23h59m gives 23h and exactly 24 hours
  // gives 1d. A time 30 seconds ahead reads "now", and the unreadable "noon" gives an empty age.
  for (const Case& c : cases) EXPECT_EQ(shown(act::group_runs(c.entries, kNow)), c.runs) << c.name;
  // Without a readable now every age is empty; the rows stay.
  EXPECT_EQ(shown(act::group_runs({entry(5, SyncStep::Fetch, StepState::Ok)}, "")),
            (Lines{"5 : Checked the remote[✓ ok ]"}));
}

TEST(ActivityRuns, DetailLines) {
  // The line is built as ref, then hashes, then detail after a dot. Hashes are cut to seven
  // characters, so 0123456789ab shows as 0123456 while abc stays whole. Equal hashes collapse to
  // "at", and a lone starting hash reads "from".
  auto fields = [](std::optional<std::string> ref, std::optional<std::string> from, std::optional<std::string> to,
                   std::optional<std::string> detail) { return de::StepFields{ref, from, to, detail}; };
  struct Case {
    de::StepFields fields;
    std::string line;
  } cases[] = {
      {fields("main", "0123456789ab", "abcdef012345", "fast-forward"), "main 0123456 → abcdef0 · fast-forward"},
      {fields(std::nullopt, "0123456789ab", "0123456789ab", std::nullopt), "at 0123456"},
      {fields("refs/olvet/store", "0123456789ab", "0123456789ab", ""), "refs/olvet/store at 0123456"},
      {fields(std::nullopt, "abc", std::nullopt, std::nullopt), "from abc"},
      {fields("main", std::nullopt, "abcdef012345", std::nullopt), "main → abcdef0"},
      {fields("main", std::nullopt, std::nullopt, ""), "main"},
      {fields("", std::nullopt, std::nullopt, "offline"), " · offline"},
      {fields(std::nullopt, std::nullopt, std::nullopt, "no remote"), "no remote"},
      {fields(std::nullopt, std::nullopt, std::nullopt, std::nullopt), ""},
  };
  // An empty detail counts as absent, but an empty ref counts as present: with the detail
  // "offline" it leaves the leading separator in " · offline", whereas no ref at all gives the
  // bare detail.
  for (const Case& c : cases) {
    EXPECT_EQ(act::activity_row(entry(1, SyncStep::Fetch, StepState::Ok, kNow, c.fields), kNow).detail_line, c.line);
  }
}

}  // namespace
