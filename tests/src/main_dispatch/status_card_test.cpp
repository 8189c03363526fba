/*
 * Checks the text that a status report turns into, from the whole card down to single lines. Two
 * golden tests compare complete cards, one from the minimal report and one from the full one. The
 * table tests take a fresh minimal report for each case, apply one edit, render it and compare a
 * line, a section or the list of section titles. The helpers for publish lines, contract labels
 * and host readiness are also called directly. A change of wording or order in the card usually
 * has to be made both in a golden text and in the matching table.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/main_dispatch/card.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "tests/src/main_dispatch/status_report_fixture.hpp"

namespace {

namespace card = olvet::main_dispatch::card;
namespace hs = olvet::main_dispatch::handlers::handlers_status;
using status_fixture::DurabilityState;
using status_fixture::full_report;
using status_fixture::minimal_report;

// Goes through both steps a card takes: the report becomes a card with sections, and the card
// becomes text.
std::string card_text(const hs::StatusReport& r) { return card::render(hs::render_status_card(r)); }

// The rendered block of one section, or "" when the card does not show it.
std::string shown_section(const hs::StatusReport& r, const std::string& title) {
  // The loop's reference to the sections member keeps the returned card alive until the loop ends,
  // so the card needs no variable of its own.
  for (const card::Section& s : hs::render_status_card(r).sections) {
    // A section that is on the card but has no lines counts as not shown, the same as one that is
    // missing.
    if (s.title == title && !s.lines.empty()) return card::render_block(s.title, s.lines);
  }
  return "";
}

// Keeps the order of the card and skips sections without lines. The recommended command and the
// commands not to run yet are not among these sections, so their headings don't turn up in the
// result.
std::vector<std::string> section_titles(const hs::StatusReport& r) {
  std::vector<std::string> titles;
  for (const card::Section& s : hs::render_status_card(r).sections) {
    if (!s.lines.empty()) titles.push_back(s.title);
  }
  return titles;
}

// The least a card prints: six Workspace lines, a focus block that says none, and the next
// command. Sections with nothing to tell leave no heading behind. The table tests below start from
// this same report, so a change to it moves their line positions too.
TEST(StatusCardTest, MinimalReportGolden) {
  EXPECT_EQ(card_text(minimal_report()),
            "OLVET STATUS\n"
            "\n"
            "Workspace\n"
            "  root: /tmp/proj\n"
            "  store: ok\n"
            "  owner: unavailable (owner failed)\n"
            "  binary: currency unknown (the source commit was not available when this binary was built)\n"
            "  history: No history — No history here.\n"
            "  plan: Backlog\n"
            "\n"
            "Current Focus\n"
            "  issue: none\n"
            "\n"
            "Recommended Next Command\n"
            "  olvet plan next");
}

// Fixes the order of the sections when nearly everything has something to say. In the Workspace
// block the publish lines come after the plan, and the store sync line comes last. The ready count
// and the ids listed under it are separate values: here it is seven, with five ids named.
TEST(StatusCardTest, FullReportGolden) {
  EXPECT_EQ(card_text(full_report()),
            "OLVET STATUS\n"
            "\n"
            "Workspace\n"
            "  root: /repo\n"
            "  store: 1 record file(s) quarantined (see Store Quarantine)\n"
            "  owner: running (mutations: 3, full loads: 1)\n"
            "  binary: BEHIND by 2 commit(s) — /home/u/.local/bin/olvet (build abc123; source main def456) — olvet "
            "reinstall\n"
            "  history: Backed up — History is saved on this computer and copied to origin.\n"
            "  plan: sprint\n"
            "  publish main: synced, last pushed just now\n"
            "  publish store: AHEAD by 3 (unpublished)\n"
            "  store sync: NOT SYNCING (unpublished for 12m) — work is staying local; check the remote\n"
            "\n"
            "Store Quarantine\n"
            "  .olvet/records/issues/ISS-9.toml.zst [issues] — checksum mismatch\n"
            "\n"
            "Host Readiness\n"
            "  Claude Code: Configured globally — No repository files required\n"
            "  Codex: setup required (user: absent, repo: absent)\n"
            "\n"
            "Urgent Review\n"
            "  ready: 7   blocked: 2\n"
            "  top ready: ISS-3, ISS-4, ISS-5, ISS-6, ISS-10\n"
            "  Review urgent work first.\n"
            "\n"
            "Hotfix Usage\n"
            "  CONSECUTIVE, FREQUENCY — accepted, but use the normal lifecycle for planned work\n"
            "\n"
            "Current Focus\n"
            "  issue: ISS-1\n"
            "  title: Make it work\n"
            "  status: ACTIVE\n"
            "  worktree: /repo/.olvet/worktrees/ISS-1\n"
            "\n"
            "Contracts\n"
            "  scope: incomplete (Main surface, Out of scope)\n"
            "  resolution: incomplete (What changed, Why, Verification, Handoff)\n"
            "\n"
            "Lifecycle Integrity\n"
            "  ISS-1 is the ACTIVE focus.\n"
            "  recover: olvet start ISS-1\n"
            "\n"
            "Decomposition\n"
            "  all decomposed children are done — this umbrella is ready for its Resolution Contract; write it "
            "(olvet_resolve) then close it (olvet_done)\n"
            "\n"
            "Recommended Next Command\n"
            "  olvet edit ISS-1 --description-file <file>\n"
            "\n"
            "Do Not Run Yet\n"
            "  olvet land ISS-1\n"
            "  reason: scope contract incomplete: missing Main surface, Out of scope");
}

using Edit = std::function<void(hs::StatusReport&)>;

// One edit and the single line it should change. Positions count from 0: root, store, owner,
// binary, history, plan. Publish lines and the store sync line come after these, from position 6.
struct LineCase {
  const char* name;
  Edit edit;
  std::size_t index;  // of the Workspace line
  std::string expected;
};

// Covers the variants of each Workspace line, above all the words that stand in for absent values.
// An owner without an error reads as unknown, and so do a missing binary path and a missing source
// tip.
TEST(StatusCardTest, WorkspaceLines) {
  const std::vector<LineCase> cases = {
      {"store error", [](auto& r) { r.store_ok = false; }, 1, "store: error"},
      {"store with a quarantined record",
       [](auto& r) { r.quarantined_records = {{"issues", ".olvet/records/issues/ISS-01.rec", "not a regular file"}}; },
       1, "store: 1 record file(s) quarantined (see Store Quarantine)"},
      {"owner running", [](auto& r) { r.owner = {"running", "/tmp/proj", 5u, 0u, 2u, std::nullopt}; }, 2,
       "owner: running (mutations: 0, full loads: 2)"},
      {"owner unavailable without error", [](auto& r) { r.owner.error.reset(); }, 2, "owner: unavailable (unknown)"},
      {"binary current", [](auto& r) { r.binary_currency = {"current", "aaa", "aaa", 0u, {}, {}, "/opt/olvet"}; }, 3,
       "binary: current — /opt/olvet (build aaa = source main aaa)"},
      {"binary current without path or tip", [](auto& r) { r.binary_currency = {"current", "aaa", {}, 0u, {}, {}, {}}; },
       3, "binary: current — running image unknown (build aaa = source main unknown)"},
      {"binary behind with the path-free remedy",
       [](auto& r) {
         // A remedy in the report is printed as given. The next case leaves the remedy, the tip
         // and the count out and still expects this wording, so the card has it as its fallback,
         // along with unknown for the tip and 0 for the count.
         r.binary_currency = {"behind", "aaa", "bbb", 4u, "replace this binary with a build of the current source", {},
                              {}};
       },
       3,
       "binary: BEHIND by 4 commit(s) — running image unknown (build aaa; source main bbb) — replace this binary with "
       "a build of the current source"},
      {"binary behind with nothing but its state", [](auto& r) { r.binary_currency = {"behind", "aaa", {}, {}, {}, {}, {}}; },
       3,
       "binary: BEHIND by 0 commit(s) — running image unknown (build aaa; source main unknown) — replace this binary "
       "with a build of the current source"},
      {"binary unknown without reason", [](auto& r) { r.binary_currency = {"unknown", "", {}, {}, {}, {}, {}}; }, 3,
       "binary: currency unknown (comparison unavailable)"},
      {"history no repository", [](auto& r) { r.durability = {DurabilityState::NoRepository, "S.", false, {}}; }, 4,
       "history: No history — S."},
      {"history local only", [](auto& r) { r.durability = {DurabilityState::LocalOnly, "S.", false, {}}; }, 4,
       "history: Not backed up — S. Add a remote to copy it off this computer: git remote add origin <url>"},
      {"history remote not reached",
       [](auto& r) { r.durability = {DurabilityState::RemoteNotReached, "S.", true, "origin"}; }, 4,
       "history: Not backed up yet — S. Landing an issue, or any change that publishes, sends the first copy."},
      {"history backup unconfirmed",
       [](auto& r) { r.durability = {DurabilityState::BackupUnconfirmed, "S.", true, "origin"}; }, 4,
       "history: Backup unconfirmed — S. Landing an issue, or any change that publishes, confirms it."},
      {"history backed up", [](auto& r) { r.durability = {DurabilityState::BackedUp, "S.", true, "origin"}; }, 4,
       "history: Backed up — S."},
      {"plan", [](auto& r) { r.active_plan = "release-2"; }, 5, "plan: release-2"},
      {"publish lines follow the plan in order",
       [](auto& r) { r.publish = {{"main", 1u, false, false, {}}, {"store", 0u, true, false, {}}}; }, 7,
       "publish store: local only (no remote-tracking ref)"},
      {"not syncing with minutes",
       [](auto& r) {
         // The minimal report has no publish lines, so this line lands at position 6, right after
         // the plan. The 45 minutes appear as 45m; in the next case there are none, and the whole
         // bracket goes.
         r.store_sync.attention = "not_syncing";
         r.store_sync.minutes_stale = 45u;
       },
       6, "store sync: NOT SYNCING (unpublished for 45m) — work is staying local; check the remote"},
      {"not syncing without minutes", [](auto& r) { r.store_sync.attention = "not_syncing"; }, 6,
       "store sync: NOT SYNCING — work is staying local; check the remote"},
  };
  for (const LineCase& c : cases) {
    // A fresh report for each case, so no edit can carry over into the next one.
    hs::StatusReport r = minimal_report();
    c.edit(r);
    const card::CommandCard rendered = hs::render_status_card(r);
    // Has to be an ASSERT, because the next lines read sections[0] and an EXPECT would let the
    // test run on into an empty list.
    ASSERT_FALSE(rendered.sections.empty()) << c.name;
    const auto& lines = rendered.sections[0].lines;
    EXPECT_EQ(rendered.sections[0].title, "Workspace") << c.name;
    // Guards the index below in the same way: a card with too few lines stops the test here
    // instead of reading past the end.
    ASSERT_LT(c.index, lines.size()) << c.name;
    EXPECT_EQ(lines[c.index], c.expected) << c.name;
  }
}

// Staleness alone doesn't bring the line up. Each state here comes with 30 stale minutes, and the
// Workspace block must still have just its six basic lines.
TEST(StatusCardTest, StoreSyncLineOnlyWhenNotSyncing) {
  for (const char* attention : {"synced", "behind", "unverified", "unsynced"}) {
    hs::StatusReport r = minimal_report();
    r.store_sync.attention = attention;
    r.store_sync.minutes_stale = 30u;
    EXPECT_EQ(hs::render_status_card(r).sections[0].lines.size(), 6u) << attention;
  }
}

// Calls the line builder directly, without a card. Ahead and behind together give DIVERGED, one of
// them alone gives AHEAD or BEHIND, and neither gives synced or local only.
TEST(StatusCardTest, PublishLine) {
  // An empty expected text doesn't mean an empty line. It marks the row whose wording depends on
  // today's date, which the loop checks by its start and end.
  struct Case {
    hs::PublishLine line;
    std::string expected;
  };
  // In these rows local only needs nothing ahead, the first flag true and the second false; with
  // both true or both false the line says synced. A push time in the future reads as just now,
  // also with blanks and a line break around it, and a text that is no time is dropped. Rows that
  // leave out the last number count as not behind.
  const std::vector<Case> cases = {
      {{"store", 0u, true, true, {}}, "publish store: synced"},
      {{"store", 0u, true, false, {}}, "publish store: local only (no remote-tracking ref)"},
      {{"main", 0u, false, false, {}}, "publish main: synced"},
      {{"main", 2u, true, true, {}}, "publish main: AHEAD by 2 (unpublished)"},
      {{"main", 1u, false, false, std::string(status_fixture::kFuturePush)},
       "publish main: AHEAD by 1 (unpublished), last pushed just now"},
      {{"store", 0u, false, true, std::string("  ") + status_fixture::kFuturePush + "\n"},
       "publish store: synced, last pushed just now"},
      {{"store", 0u, false, true, std::string("not a time")}, "publish store: synced"},
      {{"store", 1u, false, false, {}, 2u},
       "publish store: DIVERGED from origin (ahead by 1, behind by 2 since the last fetch; the next change merges)"},
      {{"store", 0u, false, true, {}, 3u}, "publish store: BEHIND by 3 (fetched; the next command takes it)"},
      // Code is never merged by a command: the line says what the user does.
      {{"main", 1u, false, false, {}, 2u},
       "publish main: DIVERGED from origin (ahead by 1, behind by 2 since the last fetch; nothing merges it — rebase "
       "onto origin's main (`git pull --rebase`), then land or push again)"},
      {{"main", 0u, false, true, {}, 3u}, "publish main: BEHIND by 3 (fetched; `git pull --ff-only` takes it)"},
      {{"store", 0u, false, true, std::string("2000-01-01T00:00:00Z")}, ""},  // checked by prefix below
  };
  for (const Case& c : cases) {
    const std::string text = hs::publish_line(c.line);
    if (c.expected.empty()) {
      // Searching backwards from position 0 can match only at the very start, so a result of 0
      // means that the text begins with this prefix.
      EXPECT_EQ(text.rfind("publish store: synced, last pushed ", 0), 0u) << text;
      // The number of days since 2000 grows with the clock, so only the last five characters are
      // compared, which are the length of "d ago".
      EXPECT_EQ(text.substr(text.size() - 5), "d ago") << text;
    } else {
      EXPECT_EQ(text, c.expected);
    }
  }
}

// The missing parts are listed in the order given, joined by a comma and a space, and a complete
// contract gets no brackets.
TEST(StatusCardTest, ContractLabel) {
  EXPECT_EQ(hs::contract_label({true, {}}), "complete");
  EXPECT_EQ(hs::contract_label({false, {"Why"}}), "incomplete (Why)");
  EXPECT_EQ(hs::contract_label({false, {"Concrete change", "Proof of done"}}),
            "incomplete (Concrete change, Proof of done)");
}

// Each result picks a fixed sentence. Only the override sentence takes in the repository detail,
// with a stock explanation when there is none. The setup sentence prints the two registration
// states instead, and an empty result falls back to it as well.
TEST(StatusCardTest, HostReadinessLine) {
  struct Case {
    std::string result;
    std::optional<std::string> repo_detail;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"configured_globally", {}, "Codex: Configured globally — No repository files required"},
      {"configured_repository", {}, "Codex: Configured through repository setup"},
      {"configured_both", {}, "Codex: Configured globally and through repository setup"},
      {"repository_override_blocks_global", std::string("old server entry"),
       "Codex: repository override blocks global setup (old server entry)"},
      {"repository_override_blocks_global", {},
       "Codex: repository override blocks global setup (repository adapter shadows user/global registration)"},
      {"needs_setup", std::string("ignored"), "Codex: setup required (user: drifted, repo: shadowed)"},
      {"", {}, "Codex: setup required (user: drifted, repo: shadowed)"},
  };
  for (const Case& c : cases) {
    toolhost::adapters::HostReadinessReport h;
    h.host = "Codex";
    // The states, paths and user detail are the same for all rows. Paths and user detail occur in
    // no expected text, so a row fails if the line starts to print them.
    h.user_registration = {"drifted", "/u/config.toml", std::string("user detail")};
    h.repository_adapter = {"shadowed", "/r/config.toml", c.repo_detail};
    h.result = c.result;
    EXPECT_EQ(hs::host_readiness_line(h), c.expected) << c.result;
  }
}

// Covers sections that appear only when the report has something for them. Guidance alone doesn't
// bring up Urgent Review while both counts are zero, but blocked issues without any ready one do,
// and then the top ready line is left out.
TEST(StatusCardTest, ConditionalSections) {
  struct Case {
    const char* name;
    Edit edit;
    const char* title;
    std::string expected;  // "" when the section is not shown
  };
  const std::vector<Case> cases = {
      {"no quarantine", [](auto&) {}, "Store Quarantine", ""},
      {"quarantine",
       [](auto& r) {
         // The record kind comes first in the data but second in the line: {"issues", "a.toml",
         // "bad"} prints as a.toml [issues] — bad. Two records also show that each gets its own
         // line, in the order given.
         r.quarantined_records = {{"issues", "a.toml", "bad"}, {"people", "p.toml", "unreadable: denied"}};
       },
       "Store Quarantine", "Store Quarantine\n  a.toml [issues] — bad\n  p.toml [people] — unreadable: denied"},
      {"no hosts", [](auto&) {}, "Host Readiness", ""},
      {"urgent review absent at zero counts", [](auto& r) { r.urgent_review.guidance = "ignored"; }, "Urgent Review", ""},
      {"urgent review blocked only",
       [](auto& r) { r.urgent_review = {0u, 3u, {}, "3 urgent issue(s) are blocked."}; }, "Urgent Review",
       "Urgent Review\n  ready: 0   blocked: 3\n  3 urgent issue(s) are blocked."},
      {"urgent review ready without guidance", [](auto& r) { r.urgent_review = {1u, 0u, {"ISS-2"}, {}}; },
       "Urgent Review", "Urgent Review\n  ready: 1   blocked: 0\n  top ready: ISS-2"},
      {"no hotfix usage", [](auto&) {}, "Hotfix Usage", ""},
      {"one hotfix nag", [](auto& r) { r.nag = {olvet::model::gates::HotfixNag::Frequency}; }, "Hotfix Usage",
       "Hotfix Usage\n  FREQUENCY — accepted, but use the normal lifecycle for planned work"},
  };
  for (const Case& c : cases) {
    hs::StatusReport r = minimal_report();
    c.edit(r);
    // shown_section gives "" for a section that is not shown, so one comparison covers both the
    // absent and the present cases.
    EXPECT_EQ(shown_section(r, c.title), c.expected) << c.name;
  }
}

// A focus with both contracts complete and no umbrella waiting, so a test sees only what it adds
// itself. The Contracts section still appears for it, since complete contracts are printed too.
hs::FocusReport plain_focus(hs::WorktreeState worktree) {
  return {"ISS-4", "Fix it", "BACKLOG", std::move(worktree), {true, {}}, {true, {}}, false};
}

// Checks two things per case: which sections the focus brings with it, and how its worktree is
// described. Contracts, Lifecycle Integrity and Decomposition all depend on a focus, so an alert
// without one shows nothing.
TEST(StatusCardTest, FocusSections) {
  struct Case {
    const char* name;
    Edit edit;
    std::vector<std::string> titles;
    std::string focus_block;
  };
  // Ends with the indent of the fourth line, so each case only adds its own worktree text.
  const std::string head = "Current Focus\n  issue: ISS-4\n  title: Fix it\n  status: BACKLOG\n  ";
  const std::vector<Case> cases = {
      {"no focus", [](auto&) {}, {"Workspace", "Current Focus"}, "Current Focus\n  issue: none"},
      {"no focus shows no alert even when one is set",
       [](auto& r) { r.lifecycle_alert = hs::LifecycleAlert{"X", "unstarted_focus", "d", "olvet start X"}; },
       {"Workspace", "Current Focus"}, "Current Focus\n  issue: none"},
      {"not a git repository", [](auto& r) { r.focus = plain_focus({hs::WorktreeState::NotGitRepo{}}); },
       {"Workspace", "Current Focus", "Contracts"}, head + "worktree: unknown (not a git repo)"},
      {"no worktree", [](auto& r) { r.focus = plain_focus({hs::WorktreeState::None{}}); },
       {"Workspace", "Current Focus", "Contracts"}, head + "worktree: none"},
      {"present worktree", [](auto& r) { r.focus = plain_focus({hs::WorktreeState::Present{"/w/ISS-4"}}); },
       {"Workspace", "Current Focus", "Contracts"}, head + "worktree: /w/ISS-4"},
      {"lifecycle alert",
       [](auto& r) {
         // The alert adds its section after Contracts and leaves the focus block as it was.
         r.focus = plain_focus({hs::WorktreeState::None{}});
         r.lifecycle_alert = hs::LifecycleAlert{"ISS-4", "stranded_resolved", "detail text", "olvet done ISS-4"};
       },
       {"Workspace", "Current Focus", "Contracts", "Lifecycle Integrity"}, head + "worktree: none"},
      {"umbrella ready",
       [](auto& r) {
         r.focus = plain_focus({hs::WorktreeState::None{}});
         // The focus has to be set first, because the minimal report has none to write this flag
         // to.
         r.focus->umbrella_ready = true;
       },
       {"Workspace", "Current Focus", "Contracts", "Decomposition"}, head + "worktree: none"},
  };
  for (const Case& c : cases) {
    hs::StatusReport r = minimal_report();
    c.edit(r);
    // Compares the whole list, so an unexpected extra section or a changed order fails as well as
    // a missing one.
    EXPECT_EQ(section_titles(r), c.titles) << c.name;
    EXPECT_EQ(shown_section(r, "Current Focus"), c.focus_block) << c.name;
  }

  // The table checks titles and the focus block only, so the text of the other two sections is
  // checked here. One contract is left incomplete to show that the two are labelled independently.
  // The alert prints its detail and its recovery command, but not its kind, stranded_resolved.
  hs::StatusReport r = minimal_report();
  r.focus = plain_focus({hs::WorktreeState::None{}});
  r.focus->resolution = {false, {"Handoff"}};
  r.lifecycle_alert = hs::LifecycleAlert{"ISS-4", "stranded_resolved", "detail text", "olvet done ISS-4"};
  EXPECT_EQ(shown_section(r, "Contracts"), "Contracts\n  scope: complete\n  resolution: incomplete (Handoff)");
  EXPECT_EQ(shown_section(r, "Lifecycle Integrity"), "Lifecycle Integrity\n  detail text\n  recover: olvet done ISS-4");
}

// Renders one report twice, without and then with blocked commands, so the added block is the only
// difference expected at the end of the card.
TEST(StatusCardTest, RecommendedAndDoNotRun) {
  hs::StatusReport r = minimal_report();
  r.focus = plain_focus({hs::WorktreeState::Present{"/w/ISS-4"}});
  r.recommended_next = "olvet show ISS-4";
  const std::string without = card_text(r);
  // Takes everything from the heading to the end of the text, which also proves that no Do Not Run
  // Yet block follows. Were the heading missing, find would return npos and substr would throw, so
  // the test can't pass by accident.
  EXPECT_EQ(without.substr(without.find("\n\nRecommended")), "\n\nRecommended Next Command\n  olvet show ISS-4");

  // The blocked commands and their reason are set together, and the reason is printed after the
  // commands as one line.
  r.blocked = hs::BlockedReport{{"olvet land ISS-4"}, "resolution contract incomplete: missing Why, Handoff"};
  const std::string with = card_text(r);
  EXPECT_EQ(with.substr(with.find("\n\nRecommended")),
            "\n\nRecommended Next Command\n  olvet show ISS-4\n\nDo Not Run Yet\n  olvet land ISS-4\n  reason: "
            "resolution contract incomplete: missing Why, Handoff");
  // The start of the card must stay the same when a block is added at its end.
  EXPECT_EQ(with.rfind("OLVET STATUS\n\nWorkspace\n", 0), 0u);
}

}  // namespace
