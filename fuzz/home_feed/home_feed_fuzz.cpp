// Arbitrary bytes split into issues (with land facts, verification results and kestrune
// copies among their extra fields), decisions, plans, version entries, a now text and a
// journal text; the feed, its time texts, the hero statistics, the decision rows and
// their filters, the initials, the MIME type and the rail's runs must not crash: at most
// `limit` events, 42 chart days or none, one decision row per decision.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/record_fields.hpp"
#include "src/model/durability_events.hpp"
#include "src/ui/home/activity.hpp"
#include "src/ui/home/adr.hpp"
#include "src/ui/home/feed.hpp"
#include "src/ui/home/hero.hpp"
#include "src/ui/home/people.hpp"
#include "src/ui/home/timeline.hpp"

namespace {

namespace feed = olvet::ui::home::feed;
namespace mt = olvet::model::model_types;
using fuzz_input::Fields;

// Names the broken rule on stderr before aborting, so that a crash can be told from the others by
// its output.
[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

// The order of these reads is the input format: moving, adding or dropping one makes saved inputs
// decode into different records.
mt::Issue read_issue(Fields& f) {
  mt::Issue i;
  i.id = f.text();
  i.title = f.text();
  i.status = static_cast<mt::Status>(f.small() % 4);
  i.recorded_at = f.optional();
  i.started_at = f.optional();
  i.closed_at = f.optional();
  i.labels = f.list();
  i.decomposed_from = f.optional();
  i.decomposed_into = f.list();
  i.owner_id = f.optional();
  const unsigned impact = f.small();
  // A remainder of 4 leaves the impact unset, and 0 to 3 are cast to the enum. So 9 gives no
  // assessment and 7 gives the value 2.
  if (impact % 5 != 4) i.version_impact = mt::VersionImpactAssessment{static_cast<mt::VersionImpact>(impact % 5), {}};
  const std::vector<std::string> facts = f.list();  // name, value, name, value ...
  // Steps by pairs and drops an unpaired last text, so five texts give two fields. Comparing `k +
  // 1` also keeps an empty list from wrapping, as `size() - 1` would.
  for (std::size_t k = 0; k + 1 < facts.size(); k += 2) i.extra_fields.emplace_back(facts[k], facts[k + 1]);
  return i;
}

// Decodes the records first, then runs the builders on them. Some later calls still read from `f`,
// so a new read placed above them shifts what they receive.
void one_input(std::string_view bytes) {
  Fields f(bytes);
  std::vector<mt::Issue> issues;
  // The count is read once, before the records, and gives 0 to 5 issues.
  for (unsigned k = f.small() % 6; k > 0; --k) issues.push_back(read_issue(f));
  std::vector<mt::Decision> decisions;
  for (unsigned k = f.small() % 4; k > 0; --k) {
    mt::Decision d;
    d.id = f.text();
    d.title = f.text();
    d.status = static_cast<mt::DecisionStatus>(f.small() % 3);
    d.tags = f.list();
    d.recorded_at = f.text();
    d.decision = f.text();
    decisions.push_back(std::move(d));
  }
  std::vector<feed::FeedPlanInput> plans;
  // The elements of a braced list are evaluated left to right, which fixes the order of the reads.
  // As plain function arguments they could be read in any order. The history entries below rely on
  // the same rule.
  for (unsigned k = f.small() % 4; k > 0; --k) plans.push_back({f.text(), f.text(), f.small()});
  std::vector<mt::VersionHistoryEntry> history;
  for (unsigned k = f.small() % 4; k > 0; --k) history.push_back({f.text(), "issue", f.text(), f.text(), f.text()});
  // The limit runs from 0 to 15. At 0 the feed has to come back empty to pass the check below.
  const std::uint64_t limit = f.small() % 16;
  const std::string now = f.text();
  // One text plays several parts below: a time, a timeline and decision filter, a person's name
  // and a file name.
  const std::string other = f.text();

  const auto events = feed::build_feed_events(issues, decisions, plans, history, limit);
  if (events.size() > limit) finding("more events than the limit");
  (void)feed::build_feed_events(issues, decisions, plans, history);
  (void)feed::relative_when(other, now);
  (void)feed::duration_label(other, now);
  const auto passed = olvet::ui::home::timeline::filter_timeline(events, std::nullopt, other);
  (void)olvet::ui::home::timeline::counts_line(passed);

  olvet::ui::home::roadmap::V3RoadmapData roadmap;
  roadmap.version_history = history;
  // The cast comes before the subtraction, so the last argument can be negative: 28 becomes -100.
  const auto stats = olvet::ui::home::hero::build_hero_stats(issues, {}, roadmap, now, static_cast<std::int64_t>(f.small()) - 128);
  if (!stats.chart.days.empty() && stats.chart.days.size() != 42) finding("a chart of neither 42 days nor none");
  // Ticks are checked even when the chart has no days; the highest day allowed is 41.
  for (const auto& tick : stats.chart.releases) {
    if (tick.day >= 42) finding("a release tick outside the chart");
  }

  const auto rows = olvet::ui::home::adr::build_adr_rows(decisions);
  // Holds for the unfiltered rows only. The filtered list may be shorter, and its size is not
  // checked.
  if (rows.size() != decisions.size()) finding("not one decision row per decision");
  (void)olvet::ui::home::adr::adr_label_options(rows);
  (void)olvet::ui::home::adr::filter_adr_rows(rows, f.text(), f.optional(), other);
  for (const auto& row : rows) (void)row.target();

  // Initials are demanded for every name, the empty one included.
  if (olvet::ui::home::people::initials(other).empty()) finding("empty initials");
  (void)olvet::ui::home::people::mime_from_name(other);
  (void)olvet::ui::home::people::avatar_look(f.optional());

  // A journal that yields no runs passes; a run that exists must hold at least one row.
  const auto runs = olvet::ui::home::activity::group_runs(olvet::model::durability_events::parse_events(f.text()), now);
  for (const auto& run : runs) {
    if (run.rows.empty()) finding("a run without rows");
  }
}

}  // namespace

// No byte is set aside as a selector, and empty input is passed on too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  one_input(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
