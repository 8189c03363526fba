/*
 * Merges issues, plans, decisions and releases into one list of events, newest first, and draws it
 * as the "Recent work" panel. build_feed_events lets a Builder gather the events: its methods turn
 * records into events and pass them through `add`, which also notes a sort key for each. Only
 * small sort entries are then ordered, and the first `limit` events are moved out. Keys are mostly
 * views into the caller's records, so these must stay unchanged during the call. ActivityFeed
 * draws the finished events through FeedRow and needs no records.
 */
#include "src/ui/home/feed.hpp"

#include <algorithm>
#include <charconv>
#include <deque>
#include <utility>

#include "base/src/datetime.hpp"
#include "base/src/unicode.hpp"
#include "src/model/gates.hpp"
#include "src/model/model_time.hpp"
#include "src/model/verification_signal.hpp"
#include "src/ui/home/issues.hpp"
#include "src/ui/kit/node.hpp"

namespace olvet::ui::home::feed {

namespace {

using base::datetime::DateTime;
using model::model_types::Decision;
using model::model_types::Issue;
using model::model_types::Status;
using model::model_types::VersionHistoryEntry;
using model::verification_signal::KestruneStamp;
using model::verification_signal::KestruneVerification;

constexpr std::string_view kSep = " · ";
// The land facts are read as gate facts, without a copy: the field names are the ones
// `Issue::land_fact` makes.
constexpr std::string_view kKestruneFact = "olvet:land:kestrune_verification";

std::optional<DateTime> read_time(std::string_view text) {
  return base::datetime::parse_rfc3339(base::unicode::trim_view(text));
}

// A missing text counts as blank, so code that has passed this test may dereference the optional.
bool is_blank(const std::optional<std::string>& text) { return !text || base::unicode::is_blank(*text); }

// `to - from` in whole seconds, truncated toward zero.
std::int64_t seconds_between(const DateTime& from, const DateTime& to) {
  // Whole seconds and nanoseconds are subtracted apart, then a nanosecond rest of the opposite
  // sign takes one second back. From 10.9 to 12.1 gives 2 and a negative rest, so 1; the other way
  // round gives -1. A seconds difference of 0 needs no correction, as the gap is then under a
  // second.
  std::int64_t seconds = to.unix_seconds - from.unix_seconds;
  const auto nanos = static_cast<std::int64_t>(to.nanos) - static_cast<std::int64_t>(from.nanos);
  if (seconds > 0 && nanos < 0) return seconds - 1;
  if (seconds < 0 && nanos > 0) return seconds + 1;
  return seconds;
}

std::string scaled(std::int64_t d, std::string_view under_minute) {
  // Each unit rounds down: 3599 gives "59m", 7199 "1h" and 90000 "1d". Negative values land in
  // this first branch too.
  if (d < 60) return std::string(under_minute);
  if (d < 3600) return std::to_string(d / 60) + "m";
  if (d < 86400) return std::to_string(d / 3600) + "h";
  return std::to_string(d / 86400) + "d";
}

std::string age(const std::optional<DateTime>& then, const std::optional<DateTime>& now) {
  // No age can be given without both times, so the text is empty. A `then` later than `now` comes
  // out as "now", as `scaled` puts negatives under a minute.
  if (!then || !now) return {};
  return scaled(seconds_between(*then, *now), "now");
}

std::optional<std::string> duration(const std::optional<DateTime>& start, const std::optional<DateTime>& end) {
  if (!start || !end) return std::nullopt;
  const std::int64_t d = seconds_between(*start, *end);
  // An end before the start has no duration, and callers then leave the label out. Less than a
  // second too early still gives "0s", since the difference was truncated.
  if (d < 0) return std::nullopt;
  if (d < 60) return std::to_string(d) + "s";
  return scaled(d, "");
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += kSep;
    out += parts[i];
  }
  return out;
}

// The suffix is added for every count but 1, 0 included: plural(3, "child", "ren") gives "3
// children".
std::string plural(std::uint64_t n, std::string_view word, std::string_view suffix) {
  std::string out = std::to_string(n);
  out += ' ';
  out += word;
  if (n != 1) out += suffix;
  return out;
}

// The plan's creation time from the millisecond count that ends its id.
std::optional<std::string> plan_time(std::string_view id) {
  // An id such as "plan-1700000000123" gives the digits after the last dash; an id without a dash
  // is read whole.
  const std::size_t dash = id.rfind('-');
  std::string_view digits = dash == std::string_view::npos ? id : id.substr(dash + 1);
  // std::from_chars accepts no plus sign, so one is dropped first.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t millis = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), millis);
  // A digit run too large for 64 bits ends here as no time, not as a wrapped number.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  auto text = base::datetime::format_utc(millis / 1000, 0);
  if (!text) return std::nullopt;
  return std::move(*text);
}


std::string counted_fact(const std::string& value, std::string_view one, std::string_view many) {
  return value + " " + std::string(value == "1" ? one : many);
}

bool is_cleared(const KestruneVerification& outcome) {
  const auto* recorded = std::get_if<KestruneVerification::Recorded>(&outcome.value);
  return recorded && recorded->stamp == KestruneStamp::Cleared;
}

// What the JSON facts of a landing say; the kestrune copies are kept per text for one
// call, since landings share them often (every cleared record of one schema reads the same).
struct ChecksSummary {
  std::uint64_t total = 0;
  std::uint64_t failed = 0;
};
struct KestruneSummary {
  std::string label;
  bool cleared = false;
};
struct JsonMemo {
  // The keys are views of the facts' text, so the memo must not outlive the issues it was filled
  // from.
  std::unordered_map<std::string_view, KestruneSummary> kestrune;
};

// Value of a land fact used as a count or a word (`name` is the whole field name):
// trimmed, nothing when absent or empty.
std::optional<std::string> trimmed_fact(const Issue& issue, std::string_view name) {
  const auto value = model::gates::issue_fact(issue, name);
  if (!value) return std::nullopt;
  std::string trimmed = base::unicode::trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

ChecksSummary checks_of(const Issue& issue) {
  const auto results = model::gates::verification_results(issue);
  return {results.size(), static_cast<std::uint64_t>(std::count_if(results.begin(), results.end(),
                                                                   [](const auto& r) { return !r.passed; }))};
}

// The facts are shown in the order they are pushed here. `landed` is the landing time already read
// by Builder::add, so it isn't parsed again.
void add_land_facts(V3FeedEvent& event, const Issue& issue, const std::optional<DateTime>& landed, JsonMemo& memo) {
  if (!is_blank(issue.started_at)) {
    if (auto took = duration(read_time(*issue.started_at), landed)) event.facts.push_back({"took " + *took, V3FactTone::Neutral});
  }
  const ChecksSummary checks = checks_of(issue);
  if (checks.total > 0) {
    const std::uint64_t n = checks.total;
    const std::uint64_t failed = checks.failed;
    const std::string_view word = n == 1 ? "check" : "checks";
    if (failed > 0) {
      event.facts.push_back({std::to_string(failed) + " of " + std::to_string(n) + " " + std::string(word) + " failed",
                             V3FactTone::Bad});
    } else {
      event.facts.push_back({std::to_string(n) + " " + std::string(word) + " passed", V3FactTone::Ok});
    }
  }
  if (auto files = trimmed_fact(issue, "olvet:land:files")) event.facts.push_back({counted_fact(*files, "file", "files"), V3FactTone::Neutral});
  // A "PASS" adds no fact. "BLOCK" is marked bad, and any other word is shown in lower case as
  // neutral.
  if (auto scope = trimmed_fact(issue, "olvet:land:scope"); scope && *scope != "PASS") {
    if (*scope == "BLOCK") {
      event.facts.push_back({"scope block", V3FactTone::Bad});
    } else {
      event.facts.push_back({"scope " + base::unicode::ascii_lower(*scope), V3FactTone::Neutral});
    }
  }
  if (auto tests = trimmed_fact(issue, "olvet:land:tests")) event.facts.push_back({counted_fact(*tests, "test", "tests"), V3FactTone::Neutral});
  if (const auto copy = model::gates::issue_fact(issue, kKestruneFact)) {
    // try_emplace puts in a blank summary only for a text not met before; `fresh` then says that
    // it has to be parsed. Later landings with the same text take the stored label and skip the
    // parse.
    auto [at, fresh] = memo.kestrune.try_emplace(*copy);
    if (fresh) {
      const KestruneVerification outcome = KestruneVerification::from_recorded_json(*copy);
      at->second = {outcome.card_label(), is_cleared(outcome)};
    }
    event.cleared = at->second.cleared;
    event.facts.push_back({at->second.label, event.cleared ? V3FactTone::Ok : V3FactTone::Neutral});
  }
  if (issue.version_impact) {
    const auto impact = issue.version_impact->impact;
    event.facts.push_back({impact == model::model_types::VersionImpact::None
                               ? std::string("no version impact")
                               : std::string(model::model_types::version_impact_word(impact)) + " version",
                           V3FactTone::Neutral});
  }
}

// An instant as a comparable pair.
using Instant = std::pair<std::int64_t, std::uint32_t>;
Instant instant(const DateTime& t) { return {t.unix_seconds, t.nanos}; }

// An event's place in the order: the instant its key reads as, when it reads as one.
struct SortEntry {
  // `at` means something only when `timed` is set. `index` names the event in both `keys` and
  // `events`.
  bool timed = false;
  Instant at{};
  std::uint32_t index = 0;
};

// Collects events for one call of build_feed_events. `keys`, `order` and `events` grow by one
// together in `add`, so an index fits all three until `order` is sorted. `now` has to be set
// before the first add, or every age is empty.
struct Builder {
  std::optional<DateTime> now;
  // A deque doesn't move its elements when it grows at the end. In a vector, short strings keep
  // their characters inside the object, and growth would leave the views in `keys` dangling.
  std::deque<std::string> generated_keys;  // keys that are no stored text (stable addresses)
  std::vector<std::string_view> keys;  // one per event
  std::vector<SortEntry> order;        // one per event
  std::vector<V3FeedEvent> events;
  JsonMemo memo;
  std::optional<DateTime> last_time;  // the key of the last event added, read

  // Returns the new event so that a caller can add facts or children. The reference holds only
  // until the next add, which may make `events` reallocate.
  V3FeedEvent& add(std::string_view key, V3FeedKind kind, std::string id, std::string title, std::string detail) {
    V3FeedEvent event;
    event.id = std::move(id);
    event.title = std::move(title);
    event.detail = std::move(detail);
    last_time = read_time(key);
    event.when = age(last_time, now);
    event.kind = kind;
    // Has to run before the key is pushed: keys.size() is still the new event's index.
    order.push_back(SortEntry{last_time.has_value(), last_time ? instant(*last_time) : Instant{},
                              static_cast<std::uint32_t>(keys.size())});
    keys.push_back(key);
    return events.emplace_back(std::move(event));
  }

  void add_issue(const Issue& issue, const IssueIndex& index) {
    // A child whose parent is known gets no filed event; it is left to the parent's split event.
    // If the parent isn't in the index, the child is filed like any other issue.
    const bool has_parent = issue.decomposed_from && index.count(*issue.decomposed_from) > 0;
    if (!has_parent && !is_blank(issue.recorded_at)) {
      add(*issue.recorded_at, V3FeedKind::File, issue.id, issue.title,
          issue.labels.empty() ? std::string("filed") : joined(issue.labels));
    }
    if (!issue.decomposed_into.empty()) add_split(issue, index);

    std::optional<std::string_view> landing;
    if (issue.status == Status::Done) {
      // Both branches name a field of the issue, so the reference binds without a copy and the
      // view in `landing` stays valid. A `closed_at` that is present but blank is not replaced by
      // `recorded_at`.
      const std::optional<std::string>& chosen = issue.closed_at ? issue.closed_at : issue.recorded_at;
      if (!is_blank(chosen)) landing = *chosen;
    }
    // Start and landing exclude each other: a finished issue with a landing time shows only the
    // landing, and its start survives as the "took" fact.
    if (!landing && !is_blank(issue.started_at)) {
      std::string actor = is_blank(issue.owner_id) ? std::string("started") : *issue.owner_id;
      if (issue.status == Status::Active) {
        if (auto running = duration(read_time(*issue.started_at), now)) actor += std::string(kSep) + "running " + *running;
      }
      add(*issue.started_at, V3FeedKind::Start, issue.id, issue.title, std::move(actor));
    } else if (landing) {
      V3FeedEvent& event = add(*landing, V3FeedKind::Land, issue.id, issue.title,
                               issue.labels.empty() ? std::string("done") : joined(issue.labels));
      // `last_time` holds the landing's own time here, because the add just above set it.
      add_land_facts(event, issue, last_time, memo);
    }
  }

  void add_split(const Issue& issue, const IssueIndex& index) {
    std::optional<std::string_view> split_time;
    for (const std::string& child : issue.decomposed_into) {
      auto found = index.find(child);
      // Children that are not in the index, or have no recorded time, can't date the split.
      if (found == index.end() || is_blank(found->second->recorded_at)) continue;
      const std::string& at = *found->second->recorded_at;
      if (!split_time || at > *split_time) split_time = at;
    }
    // Without a dated child the issue's own time is used, and without that there is no split
    // event.
    if (!split_time && !is_blank(issue.recorded_at)) split_time = *issue.recorded_at;
    if (!split_time) return;
    const std::uint64_t n = issue.decomposed_into.size();
    V3FeedEvent& event = add(*split_time, V3FeedKind::Split, issue.id, issue.title,
                             "into " + plural(n, "child", "ren"));
    event.children = inspector::lineage_children(issue.decomposed_into, [&](const std::string& id) {
      auto found = index.find(id);
      return found == index.end() ? std::nullopt
                                  : std::optional<std::string_view>(issue_projection::status_key(found->second->status));
    });
  }

  void add_plan(const FeedPlanInput& plan) {
    auto time = plan_time(plan.id);
    if (!time) return;
    // The text is stored before the add because `add` keeps only a view of it.
    const std::string& key = generated_keys.emplace_back(std::move(*time));
    add(key, V3FeedKind::Plan, plan.name, plural(plan.item_count, "item", "s"), "plan filed");
  }

  void add_decision(const Decision& decision) {
    if (base::unicode::is_blank(decision.recorded_at)) return;
    std::string detail(model::model_types::decision_status_word(decision.status));
    if (!decision.tags.empty()) detail += std::string(kSep) + joined(decision.tags);
    add(decision.recorded_at, V3FeedKind::Decision, decision.id, decision.title, std::move(detail));
  }

  void add_releases(const std::vector<VersionHistoryEntry>& history, const std::vector<Issue>& issues) {
    if (history.empty()) return;
    // Pointers are sorted so that the caller's history stays as it is; entries with equal
    // `recorded_at` texts keep their order.
    std::vector<const VersionHistoryEntry*> entries;
    entries.reserve(history.size());
    for (const auto& entry : history) entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto* a, const auto* b) { return a->recorded_at < b->recorded_at; });

    // Every closing time read once, sorted, so each release counts by two searches.
    std::vector<Instant> closings;
    for (const Issue& issue : issues) {
      if (!issue.closed_at) continue;
      if (auto at = read_time(*issue.closed_at)) closings.push_back(instant(*at));
    }
    std::sort(closings.begin(), closings.end());

    std::optional<DateTime> previous_time;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const VersionHistoryEntry& entry = *entries[i];
      const std::string_view key = base::unicode::trim_view(entry.recorded_at);
      const std::optional<DateTime> time = base::datetime::parse_rfc3339(key);
      // The exchange comes before the `continue`, so a release with an unreadable time also clears
      // the previous one. The release after it then shows no landing count rather than one over
      // the wrong span.
      const std::optional<DateTime> previous = std::exchange(previous_time, time);
      if (!time) continue;
      std::string since;
      if (i > 0 && previous) {
        // Counts closings from the previous release up to, but not including, this one. Releases
        // at 10:00 and 12:00 with closings at 10:00, 11:00 and 12:00 give 2; the one at 12:00
        // falls to the next release.
        const auto from = std::lower_bound(closings.begin(), closings.end(), instant(*previous));
        const auto to = std::lower_bound(closings.begin(), closings.end(), instant(*time));
        // If the two instants are out of order the difference would be negative and wrap in the
        // cast, so it becomes 0.
        const auto count = static_cast<std::uint64_t>(to > from ? to - from : 0);
        since = plural(count, "landing", "s") + " since v" + entries[i - 1]->version + std::string(kSep);
      }
      const std::string& label = base::unicode::is_blank(entry.subject_id) ? entry.subject_name : entry.subject_id;
      // An example title is "v1.3.0 · 2 landings since v1.2.0 · triggered by ISSUE-9"; the middle
      // part is missing for the first release.
      add(key, V3FeedKind::Release, entry.subject_id, "v" + entry.version + std::string(kSep) + since + "triggered by " + label,
          entry.subject_name);
    }
  }
};

}  // namespace

IssueIndex issues_by_id(const std::vector<Issue>& issues) {
  IssueIndex index;
  index.reserve(issues.size());
  // The last issue with a given id wins. The index holds pointers, so `issues` must not be changed
  // while it is in use.
  for (const Issue& issue : issues) index.insert_or_assign(issue.id, &issue);
  return index;
}

std::string relative_when(std::string_view then, std::string_view now) { return age(read_time(then), read_time(now)); }

std::optional<std::string> duration_label(std::string_view start, std::string_view end) {
  return duration(read_time(start), read_time(end));
}

std::vector<V3FeedEvent> build_feed_events(const std::vector<Issue>& issues, const std::vector<Decision>& decisions,
                                           const std::vector<FeedPlanInput>& plans,
                                           const std::vector<VersionHistoryEntry>& history, std::uint64_t limit) {
  Builder builder;
  // Read once, so that all ages in the list are taken against the same moment.
  builder.now = read_time(model::model_time::current_recorded_at());
  const IssueIndex index = issues_by_id(issues);
  // An estimate, not a limit: an issue can give three events, filed, split and landed, and the
  // vectors then grow.
  const std::size_t expected = issues.size() * 2 + plans.size() + decisions.size() + history.size();
  builder.keys.reserve(expected);
  builder.order.reserve(expected);
  builder.events.reserve(expected);
  for (const Issue& issue : issues) builder.add_issue(issue, index);
  for (const FeedPlanInput& plan : plans) builder.add_plan(plan);
  for (const Decision& decision : decisions) builder.add_decision(decision);
  builder.add_releases(history, issues);

  // The latest instant first, equal ones in the order made. The texts are not compared:
  // a plan's time has whole seconds, a record's has a fraction, and "12:00:01Z" is a
  // greater text than "12:00:01.5Z" although it is the earlier time (so is any time with an
  // offset east of UTC). Keys that read as no time come last, by their texts.
  const auto& keys = builder.keys;
  std::vector<SortEntry>& order = builder.order;
  std::sort(order.begin(), order.end(), [&](const SortEntry& a, const SortEntry& b) {
    if (a.timed != b.timed) return a.timed;
    if (a.timed && a.at != b.at) return a.at > b.at;
    if (!a.timed) {
      const int c = keys[a.index].compare(keys[b.index]);
      if (c != 0) return c > 0;
    }
    // The index settles ties, so equal events keep the order made although std::sort is not
    // stable.
    return a.index < b.index;
  });
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(limit, order.size()));
  std::vector<V3FeedEvent> events;
  events.reserve(count);
  // Each index stands once in `order`, so no event is moved from twice.
  for (std::size_t i = 0; i < count; ++i) events.push_back(std::move(builder.events[order[i].index]));
  return events;
}

// ---- The "Recent work" panel and its rows -----------------------------------------------

const KindLook& kind_look(V3FeedKind kind) {
  // Indexed by the numeric value of V3FeedKind, so the entries must follow the enum's order.
  // Release has no verb because FeedRow writes its own.
  static constexpr KindLook looks[] = {
      {"k-land", "✓", "eglyph land", "Landed"},       {"k-decision", "§", "eglyph decision", "Recorded"},
      {"k-file", "+", "eglyph file", "Filed"},        {"k-start", "▶", "eglyph start", "Started"},
      {"k-plan", "◈", "eglyph plan", "Plan"},         {"k-release", "◆", "eglyph release", ""},
      {"k-split", "⑂", "eglyph split", "Split"},
  };
  return looks[static_cast<std::size_t>(kind)];
}

// The age and position are left out, so a row keeps its key as it grows older or moves down. An
// example is "eglyph land|ISSUE-9|Fix login".
std::string row_key(const V3FeedEvent& event) {
  std::string key(kind_look(event.kind).glyph_class);
  key += '|';
  key += event.id;
  key += '|';
  key += event.title;
  return key;
}

namespace {

std::string_view tone_class(V3FactTone tone) {
  switch (tone) {
    case V3FactTone::Ok: return "efact ok";
    case V3FactTone::Bad: return "efact bad";
    case V3FactTone::Neutral: break;
  }
  return "efact";
}

std::uint8_t tier_of(std::size_t position) {
  if (position == 0) return 3;
  if (position == 1) return 2;
  return position < 4 ? 1 : 0;
}

// Scroll requests name their element by a mark unique to the mounted panel.
std::uint64_t next_scroll_mark = 0;

}  // namespace

Node FeedRow(Cx&, const FeedRowProps& props) {
  const V3FeedEvent& event = props.event;
  const KindLook& look = kind_look(event.kind);
  std::string row_class = "ev ";
  row_class += look.row_class;
  // Tier 0 still adds " t0"; only a missing tier adds no class.
  if (props.tier) row_class += " t" + std::to_string(*props.tier);

  Node headline = h("div").cls("eh");
  if (event.kind == V3FeedKind::Release) {
    headline.child(h("b").text_child("Release ")).text_child(event.title);
  } else {
    headline.child(h("b").text_child(std::string(look.verb) + " "))
        .child(h("span").cls("ref").text_child(event.id))
        .text_child(" — " + event.title);
  }
  Node detail = h("div").cls("ed").child(h("span").cls("efact").text_child(event.detail));
  for (const V3LandFact& fact : event.facts) {
    detail.child(h("span").cls("esep").text_child("·")).child(h("span").cls(tone_class(fact.tone)).text_child(fact.text));
  }
  Node body = h("div").cls("ebody").child(std::move(headline)).child(std::move(detail));
  if (!event.children.empty()) {
    Node pills = h("div").cls("esplit");
    for (const V3LineageChild& child : event.children) {
      // Without the stop, a click on a pill would go on to the row's handler and open the parent
      // as well.
      pills.child(h("span")
                      .cls("pill child clickable")
                      .stop("click")
                      .on("click", [open = props.on_open, id = child.id](const Event&) { open(id); })
                      .child(h("span").cls("sdot " + child.status))
                      .text_child(child.id));
    }
    body.child(std::move(pills));
  }
  return h("div")
      .cls(row_class)
      .on("click", [open = props.on_open, id = event.id](const Event&) { open(id); })
      .child(h("span").cls(look.glyph_class).text_child(std::string(look.glyph)))
      .child(std::move(body))
      .child(h("span").cls("ewhen").text_child(event.when));
}

Node ActivityFeed(Cx& cx, const ActivityFeedProps& props) {
  auto mark = cx.ref<std::string>(std::string());
  // Set at the first render and kept in the ref, so later renders give the same mark and the
  // attribute still matches the one the mount script looks for.
  if (mark->empty()) *mark = std::to_string(++next_scroll_mark);
  cx.on_mount([window = cx.window(), mark = *mark]() -> std::function<void()> {
    // The answer is awaited and dropped: a failed or refused scroll changes nothing.
    if (window.eval_with_result) {
      window.eval_with_result("(() => { const el = document.querySelector('[data-scroll-mark=\"" + mark +
                                  "\"]'); if (!el) return 'gone'; el.scrollIntoView({behavior: 'instant'}); "
                                  "return 'ok'; })()",
                              [](std::optional<std::string>) {});
    }
    return {};
  });

  Node head = h("div")
                  .cls("phead")
                  .child(h("span").cls("lbl").text_child("Recent work"))
                  .child(h("span").cls("meta").text_child("the project remembers"))
                  .child(h("span").cls("grow"))
                  .child(h("button")
                             .cls("feed-tl-open")
                             .on("click", [view = props.on_view_timeline](const Event&) { view(); })
                             .child(raw("<svg class=\"tl-clock\" viewBox=\"0 0 24 24\" width=\"15\" height=\"15\" "
                                        "fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.7\" "
                                        "stroke-linecap=\"round\"><circle cx=\"12\" cy=\"12\" r=\"9\"></circle>"
                                        "<path d=\"M12 7.2V12l3.2 2.1\"></path></svg>"))
                             .child(h("span").cls("tl-label").text_child("Full history"))
                             .child(h("span").cls("tl-chev").text_child("›")));
  Node root = h("div").cls("fhome").attr("data-scroll-mark", *mark).child(std::move(head));
  if (props.events.empty()) {
    return std::move(root).child(h("div").cls("feed-empty").text_child(
        "Your project starts here. Ask your connected agent to make a plan; its tasks and results will appear here."));
  }
  Node list = h("div").cls("feed tline");
  for (std::size_t i = 0; i < props.events.size(); ++i) {
    // The same key goes to the component and to its node. The tier comes from the position alone,
    // so it shifts as newer events arrive.
    const std::string key = row_key(props.events[i]);
    list.child(cx.component("FeedRow", key, FeedRowProps{props.events[i], props.on_open, tier_of(i)}, &FeedRow).key(key));
  }
  return std::move(root).child(std::move(list));
}

}  // namespace olvet::ui::home::feed
