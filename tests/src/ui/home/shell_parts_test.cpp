// The home shell's pure parts: the durability chip, the catch-up block, the switcher
// list, the texts of its background work, target resolution and the clipboard script.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/json.hpp"
#include "src/ui/home/shell_actions.hpp"
#include "src/ui/home/shell_tasks.hpp"
#include "src/ui/home/status_facts.hpp"

namespace {

namespace sf = olvet::ui::home::status_facts;
namespace st = olvet::ui::home::shell_tasks;
namespace sa = olvet::ui::home::shell_actions;
namespace ds = olvet::model::durability_state;
using Health = olvet::model::publisher::PublishHealth;
using sf::DurabilityState;

// Every field a case does not name keeps its initial value. The default label "synced" is the one
// whose row reads "Up to date", so a case that leaves it alone and still gets another chip shows
// that its own field was looked at first.
sf::ShellStatusFacts facts(std::optional<DurabilityState> durability, std::string label = "synced") {
  sf::ShellStatusFacts f = sf::initial_status_facts();
  f.durability = durability;
  f.store_label = std::move(label);
  return f;
}

// Each case lists facts and the full chip expected for them. Many of the facts fit more than one
// row, so the expected texts also fix the order in which durability_chip() decides.
TEST(ShellStatusChip, TheFirstMatchingRow) {
  struct Case {
    const char* name;
    sf::ShellStatusFacts facts;
    std::string label, explanation, tone;
  };
  std::vector<Case> cases;
  cases.push_back({"before the first computation", sf::initial_status_facts(), "Checking backup",
                   "Olvet has not recently checked whether your issues are saved elsewhere.", "pending"});
  // The labels are written out, but the explanation comes from ds::consequence() with "origin", so
  // rewording it there does not break this test. The store label is "synced" in all four cases,
  // which shows that these durability states decide before the store label does.
  for (const auto& [state, label] :
       std::vector<std::pair<DurabilityState, std::string>>{{DurabilityState::NoRepository, "No history"},
                                                            {DurabilityState::LocalOnly, "Not backed up"},
                                                            {DurabilityState::RemoteNotReached, "Not backed up yet"},
                                                            {DurabilityState::BackupUnconfirmed, "Backup unconfirmed"}}) {
    cases.push_back({label.c_str(), facts(state), label, ds::consequence(state, "origin"), "attention"});
  }
  // The base is BackedUp because the four states above would choose the chip before the branch was
  // considered. The flags are set independently, which allows combinations such as diverged
  // together with dirty.
  auto behind = [](std::uint32_t n, bool ff, bool diverged, bool dirty) {
    sf::ShellStatusFacts f = facts(DurabilityState::BackedUp);
    f.code_branch.behind_by = n;
    f.code_branch.fast_forward_possible = ff;
    f.code_branch.diverged = diverged;
    f.code_branch.dirty = dirty;
    return f;
  };
  // The count appears in both label and explanation, and both must follow it: 1 gives "1 update",
  // 3 gives "3 updates".
  cases.push_back({"one behind", behind(1, true, false, false), "Catch up - 1 update",
                   "This computer is missing 1 update. Catch up can bring it current.", "attention"});
  cases.push_back({"three behind", behind(3, true, false, false), "Catch up - 3 updates",
                   "This computer is missing 3 updates. Catch up can bring it current.", "attention"});
  // With both flags set, the sentence about two changed copies must win over the one about local
  // edits. The label is "Agent needed" either way, so only the explanation tells the two rows
  // apart.
  cases.push_back({"diverged wins over dirty", behind(2, false, true, true), "Agent needed",
                   "This computer and another copy both changed. Your agent needs to combine them.", "attention"});
  cases.push_back({"dirty", behind(2, false, false, true), "Agent needed",
                   "This computer has local edits and is missing 2 updates. Your agent needs to sort that out.",
                   "attention"});
  // No fast-forward is possible, yet neither divergence nor local edits explain why. The chip then
  // reports the missing update without offering to catch up.
  cases.push_back({"behind otherwise", behind(1, false, false, false), "Updates available",
                   "This computer is missing 1 update.", "attention"});
  // The publisher's health is considered before the store label: this case still carries "synced"
  // and must not read "Up to date".
  sf::ShellStatusFacts conflict = facts(DurabilityState::BackedUp);
  conflict.publish_health.value = Health::Conflict{{"a"}};
  cases.push_back({"conflict", conflict, "Issues need help",
                   "Your issues changed in two places at the same time. Your agent needs to combine them.", "attention"});
  // The first value is the attempt count used in the sentence, singular for 1. The text "x" must
  // not show up in the explanation.
  sf::ShellStatusFacts retrying = facts(DurabilityState::BackedUp);
  retrying.publish_health.value = Health::Deferred{1, false, "x"};
  cases.push_back({"retrying once", retrying, "Backup retrying",
                   "Olvet tried to save this elsewhere but could not after 1 attempt. It will keep trying.", "pending"});
  // Count and flag change together here. The sentence keeps its form with 5 in the plural, while
  // the label turns to "stuck" and the tone rises from pending to attention.
  sf::ShellStatusFacts stuck = facts(DurabilityState::BackedUp);
  stuck.publish_health.value = Health::Deferred{5, true, "x"};
  cases.push_back({"stuck", stuck, "Backup stuck",
                   "Olvet tried to save this elsewhere but could not after 5 attempts. It will keep trying.",
                   "attention"});
  // From here on durability is BackedUp, with no branch or health trouble set, so the store label
  // alone picks the row. "local" gives the same label as LocalOnly but its own explanation.
  cases.push_back({"local", facts(DurabilityState::BackedUp, "local"), "Not backed up",
                   "Your issues are only confirmed on this computer. They may not show up on another machine yet.",
                   "attention"});
  cases.push_back({"behind store", facts(DurabilityState::BackedUp, "behind"), "Issue updates available",
                   "Another computer has newer issue updates. Update project to bring them here.", "attention"});
  cases.push_back({"pending", facts(DurabilityState::BackedUp, "pending"), "Backing up",
                   "Olvet is saving your issues so another computer can see them.", "pending"});
  cases.push_back({"synced", facts(DurabilityState::BackedUp, "synced"), "Up to date",
                   "This computer has the latest project files and issues.", "ok"});
  // EXPECT lets the loop go on after a mismatch, so one run reports all the wrong rows and fields.
  for (const Case& c : cases) {
    const sf::DurabilityChip chip = sf::durability_chip(c.facts);
    EXPECT_EQ(chip.label, c.label) << c.name;
    EXPECT_EQ(chip.explanation, c.explanation) << c.name;
    EXPECT_EQ(chip.tone, c.tone) << c.name;
  }
}

// One branch value is changed step by step and earlier flags stay set unless cleared, so the order
// of the steps is part of the test.
TEST(ShellStatusChip, CatchUpBlockAndAgentMessage) {
  sf::CodeBranchReport branch;
  EXPECT_EQ(sf::catch_up_block(branch).kind, sf::CatchUpBlock::Kind::None);
  // The flag alone is enough for the button; behind_by has not been set yet.
  branch.fast_forward_possible = true;
  EXPECT_EQ(sf::catch_up_block(branch).kind, sf::CatchUpBlock::Kind::Button);
  // Clearing the fast-forward first leaves the dirty flag as the only reason for the block.
  branch.fast_forward_possible = false;
  branch.dirty = true;
  sf::CatchUpBlock block = sf::catch_up_block(branch);
  EXPECT_EQ(block.kind, sf::CatchUpBlock::Kind::Blocked);
  // The escaped bytes are the UTF-8 form of a long dash, so the comparison does not depend on how
  // the source file is encoded.
  EXPECT_EQ(block.reason, "Can't catch up \xe2\x80\x94 you have unsaved changes on this computer.");
  EXPECT_EQ(block.instruction,
            "Olvet found local project file changes. An agent should review them before anything is synced.");
  EXPECT_EQ(st::agent_sync_message(branch),
            "Olvet says this computer has local project file changes. Please review the changes and sync safely.");
  // The branch is still dirty. Adding a count must switch both texts from plain local changes to
  // local changes plus missing updates.
  branch.behind_by = 2;
  EXPECT_NE(sf::catch_up_block(branch).instruction.find("newer updates elsewhere"), std::string::npos);
  EXPECT_NE(st::agent_sync_message(branch).find("is missing updates"), std::string::npos);
  // Now dirty, behind by 2 and diverged all hold, and divergence gives the reason, the same
  // precedence as in the chip.
  branch.diverged = true;
  EXPECT_EQ(sf::catch_up_block(branch).reason,
            "Can't catch up \xe2\x80\x94 the project changed here and on another computer.");
  EXPECT_NE(st::agent_sync_message(branch).find("on this computer and another computer"), std::string::npos);
}

// Six projects without the current P1 leave exactly five: P0, P2, P3, P4 and P5. Cutting the list
// to five before skipping the current one would leave only four. The entries are already in
// descending order of their last value, so this does not show whether the function sorts.
TEST(ShellStatusChip, SwitcherSkipsTheCurrentProjectAndKeepsFive) {
  std::vector<sf::ProjectEntry> projects;
  for (int i = 0; i < 6; ++i) projects.push_back({"/p/" + std::to_string(i), "P" + std::to_string(i), 100 - i});
  const auto rows = sf::switcher_projects(projects, "/p/1");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows.front().name, "P0");
  EXPECT_EQ(rows[1].name, "P2");
  EXPECT_TRUE(sf::switcher_projects({}, "/p/1").empty());
}

// The same report is carried along and mended one stage at a time: servers that did not start come
// first, then missing registration, then supervision, and only then the finished sentence.
TEST(ShellTasks, SetupBannerAgentsAndBackupLines) {
  namespace setup = olvet::mcp::setup;
  namespace probe = olvet::mcp::probe;
  setup::SetupReport report;
  // Both failed names are joined into one sentence, while the probes' own reasons "x" and "y" are
  // left out of it.
  report.probes = {{"olvet", "", {probe::NotRunning{"x"}}, ""}, {"morvex", "", {probe::NotRunning{"y"}}, ""}};
  EXPECT_EQ(st::setup_banner_line(report),
            "Setup did not finish: olvet and morvex did not start, so your agent cannot reach it yet.");
  report.probes = {{"olvet", "", {probe::Answering{}}, ""}};
  // The registration holds either a list or an error text. An empty list counts as not registered,
  // even though no error was given.
  report.registration = std::vector<std::string>{};
  EXPECT_EQ(st::setup_banner_line(report),
            "Your servers are running, but your agent tools were not told about them. Open Settings to see what failed.");
  // The error form leads to the same message as the empty list.
  report.registration = std::string("no home");
  EXPECT_NE(st::setup_banner_line(report).find("were not told"), std::string::npos);
  report.registration = std::vector<std::string>{"~/.claude.json"};
  // One hub without supervision is enough to change the line, and only that hub is named as the
  // one that may not come back.
  report.hubs = {{"olvet", "u", setup::Supervised{}}, {"morvex", "u", setup::NotSupervised{"none"}}};
  EXPECT_EQ(st::setup_banner_line(report), "Olvet is ready to use now, but morvex may not start again after a restart.");
  report.hubs = {{"olvet", "u", setup::Supervised{}}};
  EXPECT_EQ(st::setup_banner_line(report),
            "Setup finished. Olvet and MORVEX are running, and your agent tools can reach them.");

  using Host = toolhost::adapters::HostReadinessReport;
  const auto host = [](bool configured, std::string source) {
    Host h;
    h.configured = configured;
    h.effective_source = std::move(source);
    return h;
  };
  // No reports at all means unchecked, which must not be mistaken for every host being configured.
  EXPECT_EQ(st::agents_text({}), "agent setup unchecked");
  // A single unconfigured host outweighs the configured ones.
  EXPECT_EQ(st::agents_text({host(true, "user"), host(false, "none")}), "agent setup needs attention");
  EXPECT_EQ(st::agents_text({host(true, "user"), host(true, "user")}), "agents configured globally");
  EXPECT_EQ(st::agents_text({host(true, "repository")}), "agents configured through repo");
  EXPECT_EQ(st::agents_text({host(true, "both")}), "agents configured globally + repo");
  // Both hosts are configured but from different sources, "user" and "both", so the text drops the
  // part about where.
  EXPECT_EQ(st::agents_text({host(true, "user"), host(true, "both")}), "agents configured");

  olvet::model::project_backup::BackupReport backup;
  backup.path = "/b/x.bundle";
  backup.includes_store = true;
  backup.verified = true;
  EXPECT_EQ(st::backup_result_line(backup), "Backed up to /b/x.bundle \xe2\x80\x94 code history and issues, in one file.");
  // The verified flag stays true, so this shows that a missing store alone is enough to deny a
  // complete backup.
  backup.includes_store = false;
  EXPECT_EQ(st::backup_result_line(backup), "/b/x.bundle was written, but it is NOT a complete backup of this project.");
  // A failed backup goes through the same function, and its error message comes out unchanged.
  EXPECT_EQ(st::backup_result_line(base::error("Could not use /b: gone")), "Could not use /b: gone");
}

TEST(ShellActions, TargetsResolveIssueFirstThenDecisionThenExtra) {
  namespace ip = olvet::ui::home::issue_projection;
  namespace mt = olvet::model::model_types;
  mt::Issue shared;
  // The issue takes an id shaped like a decision's, so that DEC-1 exists in both lists and the
  // lookup order becomes visible.
  shared.id = "DEC-1";
  shared.title = "An issue named like a decision";
  const ip::IssueRows rows(ip::build_issue_rows(olvet::model::display::project_issues({shared}, false), {}, {}, {}));
  olvet::ui::home::adr::V3AdrRow decision;
  decision.id = "DEC-1";
  decision.title = "A decision";
  olvet::ui::home::adr::V3AdrRow other = decision;
  other.id = "DEC-2";
  olvet::ui::home::inspector::V3Inspector extra;
  extra.id = "ISS-9";
  extra.title = "Linked";
  EXPECT_EQ(sa::resolve_target("DEC-1", rows, {decision}, {})->title, "An issue named like a decision");
  EXPECT_EQ(sa::resolve_target("DEC-2", rows, {decision, other}, {})->id, "DEC-2");
  // The "docs:" prefix is taken off before the extra records are compared; the bare id below finds
  // the same record.
  EXPECT_EQ(sa::resolve_target("docs:ISS-9", rows, {}, {extra})->title, "Linked");
  EXPECT_EQ(sa::resolve_target("ISS-9", rows, {}, {extra})->title, "Linked");
  // The decision DEC-2 is in the list, yet the prefixed id does not reach it: the prefix leads to
  // the extra records only.
  EXPECT_FALSE(sa::resolve_target("docs:DEC-2", rows, {other}, {}));
  EXPECT_FALSE(sa::resolve_target("nothing", rows, {}, {}));
}

TEST(ShellActions, TheClipboardScriptsLiteralReadsBackAsTheText) {
  // The samples cover quotes and a newline, a closing script tag, the separators U+2028 and
  // U+2029, and text that would end the literal and carry on as code. The separator string is
  // split because a hex escape takes in every hex digit after it: \xa9 would otherwise swallow the
  // "e" of "end".
  for (const std::string& text : {std::string("plain"), std::string("a \"quote\"\nand a line"),
                                 std::string("</script><script>alert(1)</script>"),
                                 std::string("sep\xe2\x80\xa8" "par\xe2\x80\xa9" "end"),
                                  std::string("\";if(navigator.clipboard){}")}) {
    const std::string script = sa::copy_text_to_clipboard_script(text);
    const std::string prefix = "(function(){var text=";
    // Searching backwards from position 0 can only match at the start. It is an ASSERT because the
    // cuts below count from the end of this prefix.
    ASSERT_EQ(script.rfind(prefix, 0), 0u);
    // The tail after the literal is the script of the empty text after its empty literal.
    const std::string suffix = sa::copy_text_to_clipboard_script("").substr(prefix.size() + 2);
    ASSERT_TRUE(script.ends_with(suffix));
    // The literal is what lies between prefix and suffix, with its quotes: for "plain" that is 7
    // characters.
    const std::size_t end = script.size() - suffix.size();
    const std::string literal = script.substr(prefix.size(), end - prefix.size());
    // A raw newline would end the string literal early, and older JavaScript engines treat U+2028
    // the same way, so both must be escaped.
    EXPECT_EQ(literal.find('\n'), std::string::npos);
    EXPECT_EQ(literal.find("\xe2\x80\xa8"), std::string::npos);
    // The brackets make the literal the only element of a JSON array, so the parser undoes the
    // escapes and element 0 can be compared with the original text.
    const auto back = base::json::parse("[" + literal + "]");
    ASSERT_TRUE(back.ok()) << literal;
    EXPECT_EQ((*back)[0].get<std::string>(), text);
    // The script must remove its helper element and call itself, since the text is wrapped in a
    // function that would otherwise not run.
    EXPECT_TRUE(script.ends_with("document.body.removeChild(area);})();"));
  }
}

}  // namespace
