// The shell's status facts on real repositories with a local bare origin: outside git,
// without an origin, pushed, behind by one with a fast-forward, diverged, dirty, eight
// registered projects, and the publisher's health as its ticks record it.

#include "src/ui/home/status_facts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "src/model/git_remote/origin_fixture.hpp"
#include "src/model/project_registry.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace {

namespace sf = olvet::ui::home::status_facts;
namespace pub = olvet::model::publisher;
using git_test::OriginFixture;
using git_test::git;
using sf::DurabilityState;

TEST(ShellStatusFacts, OutsideGitAndWithoutOrigin) {
  morvex_test::TempRepo plain;
  const sf::ShellStatusFacts outside = sf::compute_shell_status_facts(plain.root);
  EXPECT_EQ(outside.durability, DurabilityState::NoRepository);
  EXPECT_EQ(sf::durability_chip(outside).label, "No history");
  EXPECT_EQ(outside.code_branch, sf::initial_status_facts().code_branch);

  OriginFixture local(false);
  const sf::ShellStatusFacts alone = sf::compute_shell_status_facts(local.root);
  EXPECT_EQ(alone.durability, DurabilityState::LocalOnly);
  EXPECT_EQ(alone.store_label, "local");
  EXPECT_EQ(sf::durability_chip(alone).label, "Not backed up");
}

TEST(ShellStatusFacts, PushedBehindDivergedAndDirty) {
  OriginFixture fx;
  const sf::ShellStatusFacts pushed = sf::compute_shell_status_facts(fx.root);
  EXPECT_EQ(pushed.store_unpublished, 0u);
  EXPECT_FALSE(pushed.code_branch.behind_by.value_or(0) > 0);
  EXPECT_NE(pushed.durability, DurabilityState::NoRepository);

  // A second clone pushes a commit; after a fetch this one is behind by one.
  const auto other = fx.clone("other");
  OriginFixture::commit_file(other, "b.txt", "b\n", "second");
  git(other, {"push", "-q", "origin", "main"});
  git(fx.root, {"fetch", "-q", "origin"});
  const sf::ShellStatusFacts behind = sf::compute_shell_status_facts(fx.root);
  EXPECT_EQ(behind.code_branch.behind_by, 1u);
  EXPECT_TRUE(behind.code_branch.fast_forward_possible);
  EXPECT_EQ(sf::catch_up_block(behind.code_branch).kind, sf::CatchUpBlock::Kind::Button);

  // A local commit too: diverged.
  OriginFixture::commit_file(fx.root, "c.txt", "c\n", "local");
  const sf::ShellStatusFacts diverged = sf::compute_shell_status_facts(fx.root);
  EXPECT_TRUE(diverged.code_branch.diverged);
  EXPECT_FALSE(diverged.code_branch.fast_forward_possible);
  EXPECT_EQ(sf::catch_up_block(diverged.code_branch).kind, sf::CatchUpBlock::Kind::Blocked);

  // Back to the upstream with an uncommitted edit: dirty and behind.
  git(fx.root, {"reset", "-q", "--hard", "HEAD~1"});
  std::ofstream(fx.root / "a.txt") << "edited\n";
  const sf::ShellStatusFacts dirty = sf::compute_shell_status_facts(fx.root);
  EXPECT_TRUE(dirty.code_branch.dirty);
  EXPECT_EQ(sf::catch_up_block(dirty.code_branch).kind, sf::CatchUpBlock::Kind::Blocked);
  // The same facts twice compare equal, so the shell writes them once.
  EXPECT_EQ(sf::compute_shell_status_facts(fx.root), dirty);
}

TEST(ShellStatusFacts, RecentProjectsAndThePublishersHealth) {
  morvex_test::TempRepo data;
  const morvex_test::EnvGuard data_dir{"OLVET_DATA_DIR", data.root.string().c_str()};
  OriginFixture fx;
  std::vector<std::filesystem::path> folders;
  for (int i = 0; i < 8; ++i) {
    folders.push_back(data.root / ("p" + std::to_string(i)));
    std::filesystem::create_directories(folders.back());
  }
  const auto file = olvet::model::project_registry::library_file();
  ASSERT_TRUE(file);
  std::string toml;
  for (int i = 0; i < 8; ++i) {
    toml += "[[projects]]\npath = \"" + folders[i].string() + "\"\nname = \"P" + std::to_string(i) +
            "\"\nlast_opened = " + std::to_string(100 + i) + "\n\n";
  }
  std::ofstream(*file) << toml;
  const sf::ShellStatusFacts facts = sf::compute_shell_status_facts(fx.root);
  ASSERT_EQ(facts.projects.size(), 6u);
  EXPECT_EQ(facts.projects.front().name, "P7");
  EXPECT_EQ(facts.projects.back().name, "P2");
  const auto rows = sf::switcher_projects(facts.projects, folders[7]);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows.front().name, "P6");

  pub::PublisherState state;
  pub::record_tick(fx.root, pub::TickOutcome{pub::TickOutcome::Deferred{"offline"}}, state, 5);
  // A commit origin lacks: the publisher's word stands.
  OriginFixture::commit_file(fx.root, "d.txt", "d\n", "not pushed yet");
  const sf::ShellStatusFacts deferred = sf::compute_shell_status_facts(fx.root);
  ASSERT_TRUE(std::holds_alternative<pub::PublishHealth::Deferred>(deferred.publish_health.value));
  sf::ShellStatusFacts backed_up = deferred;
  backed_up.durability = DurabilityState::BackedUp;
  EXPECT_EQ(sf::durability_chip(backed_up).label, "Backup retrying");
  for (int i = 0; i < 6; ++i) pub::record_tick(fx.root, pub::TickOutcome{pub::TickOutcome::Deferred{"offline"}}, state, 5);
  sf::ShellStatusFacts stuck = sf::compute_shell_status_facts(fx.root);
  stuck.durability = DurabilityState::BackedUp;
  EXPECT_EQ(sf::durability_chip(stuck).label, "Backup stuck");
  EXPECT_EQ(sf::durability_chip(stuck).explanation,
            "Olvet tried to save this elsewhere but could not after 7 attempts. It will keep trying.");
  // Switched to another project: its own publisher's word, not the previous project's.
  {
    OriginFixture other;
    OriginFixture::commit_file(other.root, "o.txt", "o\n", "not pushed either");
    EXPECT_TRUE(std::holds_alternative<pub::PublishHealth::Healthy>(
        sf::compute_shell_status_facts(other.root).publish_health.value));
    EXPECT_EQ(sf::compute_shell_status_facts(fx.root).publish_health, stuck.publish_health);
  }
  // Another push took everything to origin while the publisher waits out its back-off: the
  // chip tells the state of that last attempt, not of the publisher's failed ones.
  git(fx.root, {"push", "-q", "origin", "main"});
  sf::ShellStatusFacts pushed_since = sf::compute_shell_status_facts(fx.root);
  EXPECT_TRUE(std::holds_alternative<pub::PublishHealth::Healthy>(pushed_since.publish_health.value));
  pushed_since.durability = DurabilityState::BackedUp;
  EXPECT_NE(sf::durability_chip(pushed_since).label.rfind("Backup", 0), 0u) << sf::durability_chip(pushed_since).label;
  // Nothing conflicts with origin here, though the backup retries.
  EXPECT_TRUE(deferred.store_conflicts.empty());
  // Conflicting records outrank every other state: they are named, and retrying never ends them.
  for (DurabilityState state_word : {DurabilityState::BackedUp, DurabilityState::BackupUnconfirmed}) {
    sf::ShellStatusFacts conflicted = backed_up;
    conflicted.durability = state_word;
    conflicted.store_conflicts = {".olvet/records/issues/ISS-01.rec", ".olvet/records/decisions/DEC-02.rec"};
    const sf::DurabilityChip chip = sf::durability_chip(conflicted);
    EXPECT_EQ(chip.label, "Issues need help");
    EXPECT_EQ(chip.explanation,
              "Your issues changed in two places at the same time: ISS-01, DEC-02. Choose which version to keep.");
    EXPECT_EQ(chip.tone, "attention");
  }
  pub::record_tick(fx.root, pub::TickOutcome{pub::TickOutcome::Published{}}, state, 5);
  EXPECT_TRUE(std::holds_alternative<pub::PublishHealth::Healthy>(sf::compute_shell_status_facts(fx.root).publish_health.value));
}

}  // namespace
