// Work plans on real stores: loading, saving, the legacy Plan.toml, concurrent saves and
// the operations that load, change and save by themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "src/model/plan.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/store_owner.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace plan = olvet::model::plan;
namespace container = olvet::model::project_store::container;
using plan::AllPlans;
using plan::PlanEntry;
using plan_test::issue;
using plan_test::locals;
using plan_test::Project;
using plan_test::Status;
using Entries = std::vector<PlanEntry>;

// Replaces the whole file. The stream is a temporary, so the text is flushed and closed before the
// next statement runs. The folder must exist already, since opening a stream does not create it.
void write_legacy(const fs::path& root, const std::string& text) {
  std::ofstream(root / ".olvet" / "Plan.toml") << text;
}

// Reads the default plan straight from the store's meta data. Loading through AllPlans would not
// do here, because it can fall back to the legacy file and hide that nothing was stored.
Entries stored_default(const fs::path& root) {
  auto meta = container::load_meta(root);
  EXPECT_TRUE(meta.ok());
  Entries out;
  for (const auto& e : meta->plan.entries) out.push_back({e.project_key, e.issue_id});
  return out;
}

TEST(PlanStore, SortOrderKeysAndForeignEntriesOnLoadAndSave) {
  Project p;
  ASSERT_TRUE(container::update_raw(p.root, [](auto& store) -> base::Status {
                // The fields are project id, project key, issue id and sort order. Sorted, the
                // foreign 'web' entry comes first and is dropped. ISS-1 and ISS-2 share order 1
                // and keep their stored sequence, then come ISS-3 and ISS-5. ISS-2 is local by the
                // project's own key 'demo', and ISS-3 by its project id although its key is
                // another one.
                store.plan.entries = {{"", "local", "ISS-5", 5},
                                      {"", "local", "ISS-1", 1},
                                      {"", "demo", "ISS-2", 1},
                                      {store.project.project_id, "renamed", "ISS-3", 3},
                                      {"x", "web", "ISS-9", 0}};
                return base::ok();
              }).ok());
  AllPlans plans = AllPlans::load(p.root);
  EXPECT_EQ(plans.default_plan.entries, locals({"ISS-1", "ISS-2", "ISS-3", "ISS-5"}));
  // The plan as loaded is kept next to the one being edited; the two are equal until the first
  // change.
  EXPECT_EQ(plans.loaded_default_plan, plans.default_plan);
  EXPECT_GT(plans.loaded_generation, 0u);
  plans.default_plan.add("local", "ISS-7");
  ASSERT_TRUE(plans.save(p.root).ok());
  auto meta = container::load_meta(p.root);
  ASSERT_TRUE(meta.ok());
  // Four loaded entries and the added ISS-7 make five. Saving numbers them 0 to 4 without gaps,
  // writes the project id into each and leaves the foreign entry out.
  ASSERT_EQ(meta->plan.entries.size(), 5u);
  for (std::uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(meta->plan.entries[i].sort_order, i);
    EXPECT_EQ(meta->plan.entries[i].project_id, meta->project.project_id);
  }
  EXPECT_EQ(stored_default(p.root), locals({"ISS-1", "ISS-2", "ISS-3", "ISS-5", "ISS-7"}));
}

TEST(PlanStore, NoStoreLoadsTheLegacyQueueAndRefusesToSave) {
  git_test::GitRepo bare_repo;
  fs::create_directories(bare_repo.root / ".olvet");
  write_legacy(bare_repo.root, "[[entries]]\nproject_key = \"local\"\nissue_id = \"ISS-1\"\n");
  const AllPlans plans = AllPlans::load(bare_repo.root);
  EXPECT_EQ(plans.default_plan.entries, locals({"ISS-1"}));
  // A generation of 0 marks plans that did not come from a store.
  EXPECT_EQ(plans.loaded_generation, 0u);
  const auto saved = plans.save(bare_repo.root);
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.message().starts_with("Failed to load project store: ")) << saved.message();
  // The legacy file must survive the failed save, as it is still the only copy of the queue.
  EXPECT_TRUE(fs::exists(bare_repo.root / ".olvet" / "Plan.toml"));
}

TEST(PlanStore, LegacyFileForms) {
  // Some oddities are tolerated: duplicates collapse, the key 'LOCAL' matches in any case, foreign
  // entries drop out, unknown keys are skipped, and an entry may be an array whose extra items are
  // ignored. Anything that does not parse as a whole gives an empty plan: one entry without an
  // issue id also discards the good entry before it.
  const std::pair<const char*, Entries> cases[] = {
      {"[[entries]]\nproject_key = \"local\"\nissue_id = \"ISS-1\"\n[[entries]]\nproject_key = \"local\"\n"
       "issue_id = \"ISS-1\"\n",
       locals({"ISS-1"})},
      {"entries = [{project_key = \"LOCAL\", issue_id = \"ISS-1\"}, {project_key = \"web\", issue_id = \"ISS-2\"}]\n",
       locals({"ISS-1"})},
      {"entries = [[\"local\", \"ISS-1\", \"extra\"], {project_key = \"local\", issue_id = \"ISS-2\"}]\n",
       locals({"ISS-1", "ISS-2"})},
      {"note = 1\n[[entries]]\nproject_key = \"local\"\nissue_id = \"ISS-1\"\nwhy = \"x\"\n", locals({"ISS-1"})},
      {"[[entries]]\nproject_key = \"local\"\nissue_id = \"ISS-1\"\n[[entries]]\nproject_key = \"local\"\n",
       Entries{}},
      {"entries = [1]\n", Entries{}},
      {"entries = [\n", Entries{}},
      {"[[entries]]\nproject_key = \"local\"\nissue_id = 2026-01-01T00:00:00Z\n", Entries{}},
      {"\xff\xfe", Entries{}},
  };
  git_test::GitRepo repo;
  fs::create_directories(repo.root / ".olvet");
  EXPECT_TRUE(plan::Plan::load_legacy(repo.root).empty()) << "no file";
  for (const auto& [text, expected] : cases) {
    write_legacy(repo.root, text);
    EXPECT_EQ(plan::Plan::load_legacy(repo.root), expected) << text;
  }
  plan::Plan::remove_legacy_file(repo.root);
  plan::Plan::remove_legacy_file(repo.root);  // missing: silent
  EXPECT_FALSE(fs::exists(repo.root / ".olvet" / "Plan.toml"));
}

TEST(PlanStore, StoredDefaultPlanWinsOverTheLegacyFile) {
  Project p;
  const std::string legacy = "[[entries]]\nproject_key = \"local\"\nissue_id = \"ISS-8\"\n";
  write_legacy(p.root, legacy);
  // The store exists but its default plan is empty, so the legacy queue is used.
  EXPECT_EQ(plan::Plan::load(p.root).entries, locals({"ISS-8"}));
  // A successful save removes the legacy file, so an old queue cannot come back later.
  ASSERT_TRUE(plan::Plan{locals({"ISS-1"})}.save(p.root).ok());
  EXPECT_FALSE(fs::exists(p.root / ".olvet" / "Plan.toml"));
  // With the file written again, the stored plan has an entry and wins: ISS-1 is loaded and ISS-8
  // ignored.
  write_legacy(p.root, legacy);
  EXPECT_EQ(AllPlans::load(p.root).default_plan.entries, locals({"ISS-1"}));
  // Nothing is active here, yet the call still saves and so clears the legacy file away. ISS-8
  // must not slip into the store on the way.
  ASSERT_TRUE(AllPlans::deactivate(p.root).ok());
  EXPECT_FALSE(fs::exists(p.root / ".olvet" / "Plan.toml"));
  EXPECT_EQ(stored_default(p.root), locals({"ISS-1"}));
}

// A save that changes nothing still carries the legacy queue into store.meta before the
// file goes; so does one whose store moved on meanwhile.
TEST(PlanStore, LegacyQueueReachesTheStoreBeforeTheFileGoes) {
  const std::string legacy =
      "[[entries]]\nproject_key = \"local\"\nissue_id = \"ISS-1\"\n[[entries]]\nproject_key = \"local\"\n"
      "issue_id = \"ISS-2\"\n";
  for (const bool concurrent : {false, true}) {
    Project p;
    write_legacy(p.root, legacy);
    // The plans are not edited after this load. If the save took that as nothing to write and
    // still removed the file, both entries would be lost.
    const AllPlans plans = AllPlans::load(p.root);
    EXPECT_EQ(plans.default_plan.entries, locals({"ISS-1", "ISS-2"}));
    // Changing the title moves the store on between load and save, so the save has to bring the
    // queue into a newer store than the one it was loaded from.
    if (concurrent) {
      ASSERT_TRUE(olvet::model::store_owner::update(p.root, [](auto& store) -> base::Status {
                    store.project.title = "Renamed";
                    return base::ok();
                  }).ok());
    }
    ASSERT_TRUE(plans.save(p.root).ok()) << concurrent;
    EXPECT_EQ(stored_default(p.root), locals({"ISS-1", "ISS-2"})) << concurrent;
    EXPECT_FALSE(fs::exists(p.root / ".olvet" / "Plan.toml"));
  }
}

TEST(PlanStore, ConcurrentPlanSavesAndAPlanSaveAfterAnIssueSaveAllLand) {
  Project p({issue("ISS-1"), issue("ISS-2")});
  // Both copies start from the same stored state, so the later save has to be merged with the
  // earlier one.
  AllPlans first = AllPlans::load(p.root);
  AllPlans second = AllPlans::load(p.root);
  first.default_plan.add("local", "ISS-1");
  ASSERT_TRUE(first.add_named_plan("Sprint").ok());
  ASSERT_TRUE(second.add_named_plan("Release").ok());
  // Adding a named plan also makes it active. Putting the loaded value back leaves 'first' as the
  // only one that changes the active plan.
  second.active_plan_id = second.loaded_active_plan_id;  // both setting it would be a true conflict
  ASSERT_TRUE(first.save(p.root).ok());
  ASSERT_TRUE(second.save(p.root).ok());
  AllPlans third = AllPlans::load(p.root);
  // Saves an issue after 'third' was loaded. The plan save that follows must keep ISS-3, and the
  // issue save must not have harmed the plans.
  p.put({issue("ISS-3")});
  third.named_plans[0].plan.add("local", "ISS-2");
  ASSERT_TRUE(third.save(p.root).ok());

  const AllPlans now = AllPlans::load(p.root);
  EXPECT_EQ(now.default_plan.entries, locals({"ISS-1"}));
  ASSERT_EQ(now.named_plans.size(), 2u);
  EXPECT_EQ(now.named_plans[0].name, "Sprint");
  EXPECT_EQ(now.named_plans[0].plan.entries, locals({"ISS-2"}));
  EXPECT_EQ(now.named_plans[1].name, "Release");
  auto ws = olvet::model::workspace::Workspace::load(p.root);
  ASSERT_TRUE(ws.ok());
  EXPECT_EQ(ws->issues.size(), 3u);

  // Two saves that both choose an active plan disagree: the second is refused, not merged.
  AllPlans one = AllPlans::load(p.root);
  AllPlans two = AllPlans::load(p.root);
  // 'Sprint' is active because only the first save changed that field; the second left it as
  // loaded.
  ASSERT_EQ(one.active_plan_id, now.named_plans[0].id);
  // Both sides now move away from 'Sprint', one to no plan and the other to 'Release', so there is
  // no value that satisfies both.
  one.active_plan_id.reset();
  two.active_plan_id = now.named_plans[1].id;
  ASSERT_TRUE(one.save(p.root).ok());
  const auto refused = two.save(p.root);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("store changed on disk since it was loaded"), std::string::npos);
  // The refused save has written nothing here: the choice of the first save, no active plan, still
  // stands.
  EXPECT_EQ(AllPlans::load(p.root).active_plan_id, std::nullopt);
}

// Each operation loads and saves by itself, so the results are read back with a fresh load. The
// messages are compared in full because people see them.
TEST(PlanStore, NamedPlanOperationsAndTheirMessages) {
  Project p;
  auto sprint = AllPlans::new_plan(p.root, "Sprint");
  ASSERT_TRUE(sprint.ok());
  EXPECT_EQ(AllPlans::load(p.root).active_plan_id, *sprint);
  EXPECT_EQ(AllPlans::new_plan(p.root, "sprint").message(), "A plan named 'sprint' already exists.");
  // This makes 'Release' active, so the switch back to 'Sprint' below has something to change.
  ASSERT_TRUE(AllPlans::new_plan(p.root, "Release").ok());

  EXPECT_EQ(AllPlans::switch_to(p.root, "nope").message(),
            "No plan named 'nope'. Use `olvet plan list-plans` to see available plans.");
  ASSERT_TRUE(AllPlans::switch_to(p.root, "SPRINT").ok());
  EXPECT_EQ(AllPlans::load(p.root).active_label(), "Sprint");
  EXPECT_EQ(AllPlans::rename_active(p.root, "  ").message(), "Plan name must not be empty.");
  // The new name is trimmed before it is compared and quoted, hence 'release' without blanks in
  // the message.
  EXPECT_EQ(AllPlans::rename_active(p.root, " release ").message(), "A plan named 'release' already exists.");
  // The only plan this name collides with is the one being renamed, so a change of case alone is
  // allowed.
  ASSERT_TRUE(AllPlans::rename_active(p.root, " SPRINT ").ok());
  EXPECT_EQ(AllPlans::load(p.root).active_label(), "SPRINT");
  EXPECT_EQ(AllPlans::load(p.root).active_plan_id, *sprint) << "the id stays";

  // A plan can be named by its id here. As it is the active one, archiving it also clears the
  // active plan.
  ASSERT_TRUE(AllPlans::archive_plan(p.root, *sprint).ok());
  EXPECT_EQ(AllPlans::load(p.root).active_plan_id, std::nullopt);
  ASSERT_TRUE(AllPlans::archive_plan(p.root, *sprint).ok()) << "again";
  // An archived plan keeps its name, so the name cannot be used for a new plan.
  EXPECT_EQ(AllPlans::new_plan(p.root, "Sprint").message(), "A plan named 'Sprint' already exists.");
  // The switch succeeds, but an archived plan does not take effect: the label is that of the
  // default plan, 'Backlog'.
  ASSERT_TRUE(AllPlans::switch_to(p.root, "sprint").ok()) << "an archived plan can be switched to";
  EXPECT_EQ(AllPlans::load(p.root).active_label(), "Backlog");
  ASSERT_TRUE(AllPlans::deactivate(p.root).ok());
  EXPECT_EQ(AllPlans::rename_active(p.root, "X").message(),
            "No active plan to rename. Use `olvet plan use <name>` first.");
  // Deactivating twice is not an error.
  ASSERT_TRUE(AllPlans::deactivate(p.root).ok()) << "nothing active";

  EXPECT_EQ(AllPlans::archive_plan(p.root, "nope").message(), "No plan named 'nope'.");
  EXPECT_EQ(AllPlans::delete_empty_plan(p.root, "nope").message(), "No plan named 'nope'.");
  EXPECT_EQ(AllPlans::drop_plan(p.root, "nope").message(), "No plan named 'nope'.");
}

TEST(PlanStore, DeleteDropMilestoneAndPrune) {
  Project p({issue("ISS-1")});
  // The milestone is written directly into the store, as setting one on a plan requires that it
  // exists.
  ASSERT_TRUE(container::update_raw(p.root, [](auto& store) -> base::Status {
                olvet::model::project_store::milestone_types::MilestoneRecord m;
                m.milestone_id = "MS-01";
                store.milestones.entries.push_back(m);
                return base::ok();
              }).ok());
  // The two counts cover the singular and the plural in the message.
  for (const auto& [count, words] : {std::pair{1, "1 entry"}, std::pair{3, "3 entries"}}) {
    AllPlans plans = AllPlans::load(p.root);
    // Clearing the plans makes 'Full' the one at index 0 in both rounds.
    plans.named_plans.clear();
    plans.active_plan_id.reset();
    ASSERT_TRUE(plans.add_named_plan("Full").ok());
    // Only ISS-1 exists as an issue, yet ISS-0 is accepted too: saving a plan does not check its
    // ids against the issues.
    for (int i = 0; i < count; ++i) plans.named_plans[0].plan.add("local", "ISS-" + std::to_string(i));
    ASSERT_TRUE(plans.save(p.root).ok());
    // The plan is found as 'full', but the message quotes the stored spelling 'Full', also in the
    // suggested command.
    EXPECT_EQ(AllPlans::delete_empty_plan(p.root, "full").message(),
              std::string("Plan 'Full' has ") + words +
                  " and cannot be deleted — completed and non-empty plans are permanent thematic history (DEC-26). "
                  "Use `olvet plan archive Full` to retire it instead.");
    // Dropping removes a plan whether or not it has entries, and clears the active plan when it
    // was that one.
    ASSERT_TRUE(AllPlans::drop_plan(p.root, "Full").ok());
    EXPECT_TRUE(AllPlans::load(p.root).named_plans.empty());
    EXPECT_EQ(AllPlans::load(p.root).active_plan_id, std::nullopt);
  }
  ASSERT_TRUE(AllPlans::new_plan(p.root, "Sprint").ok());
  EXPECT_EQ(AllPlans::set_plan_milestone(p.root, "Sprint", std::string("MS-99")).message(),
            "Milestone 'MS-99' not found");
  // The lookup trims the name, as the successful call below shows, but the message quotes it as it
  // was given.
  EXPECT_EQ(AllPlans::set_plan_milestone(p.root, " Nope ", std::string("MS-01")).message(), "Plan ' Nope ' not found");
  ASSERT_TRUE(AllPlans::set_plan_milestone(p.root, " Sprint ", std::string("MS-01")).ok());
  EXPECT_EQ(AllPlans::load(p.root).named_plans[0].milestone, "MS-01");
  ASSERT_TRUE(AllPlans::set_plan_milestone(p.root, "Sprint", std::nullopt).ok());
  EXPECT_EQ(AllPlans::load(p.root).named_plans[0].milestone, std::nullopt);
  // The plan never got an entry, so deleting it is allowed; it was active, so that is cleared as
  // well.
  ASSERT_TRUE(AllPlans::delete_empty_plan(p.root, "Sprint").ok());
  EXPECT_EQ(AllPlans::load(p.root).active_plan_id, std::nullopt);

  AllPlans plans = AllPlans::load(p.root);
  plans.default_plan.add("local", "ISS-1");
  ASSERT_TRUE(plans.add_named_plan("A").ok());
  plans.named_plans[0].plan.add("local", "ISS-1");
  // Archived to show that renaming and pruning an issue reach archived plans too.
  plans.named_plans[0].archived = true;
  ASSERT_TRUE(plans.save(p.root).ok());
  // Kept to prove that a call which finds no matching entry leaves the store unwritten, since a
  // write would change the generation.
  const auto generation = container::load_meta(p.root)->metadata.generation;
  // The fallback 99 makes a failed call differ from a successful one that changed 0 entries.
  EXPECT_EQ(AllPlans::prune_issue_everywhere(p.root, "local", "ISS-404").value_or(99), 0u);
  EXPECT_EQ(container::load_meta(p.root)->metadata.generation, generation) << "nothing written";
  EXPECT_EQ(AllPlans::rename_issue_everywhere(p.root, "local", "ISS-404", "CLI-1").value_or(99), 0u);
  EXPECT_EQ(container::load_meta(p.root)->metadata.generation, generation) << "nothing written";
  // The count is 2: one entry in the default plan and one in the archived plan 'A'.
  EXPECT_EQ(AllPlans::rename_issue_everywhere(p.root, "local", "ISS-1", "CLI-1").value_or(99), 2u);
  {
    const AllPlans renamed = AllPlans::load(p.root);
    EXPECT_EQ(renamed.default_plan.entries, locals({"CLI-1"}));
    ASSERT_EQ(renamed.named_plans.size(), 1u);
    EXPECT_EQ(renamed.named_plans[0].plan.entries, locals({"CLI-1"})) << "archived plans follow too";
  }
  // After the rename no plan holds the old id any more, so there is nothing to prune.
  EXPECT_EQ(AllPlans::prune_issue_everywhere(p.root, "local", "ISS-1").value_or(99), 0u);
  EXPECT_EQ(AllPlans::prune_issue_everywhere(p.root, "local", "CLI-1").value_or(99), 2u);
  EXPECT_TRUE(AllPlans::load(p.root).default_plan.entries.empty());
}

TEST(PlanModel, InMemoryPlanSetOperations) {
  AllPlans plans;
  plans.default_plan.entries = locals({"ISS-1", "ISS-2"});
  // 'B' is archived and 'A' is not; ISS-1 is in both and in the default plan, so each case below
  // shows exactly where it was removed.
  plans.named_plans = {{"p-a", "A", {locals({"ISS-1"})}, std::nullopt, false},
                       {"p-b", "B", {locals({"ISS-1", "ISS-3"})}, std::nullopt, true}};
  AllPlans copy = plans.clone();
  copy.remove_from_inactive_plans("local", "ISS-1");  // default plan active: it keeps the entry
  EXPECT_EQ(copy.default_plan.entries, locals({"ISS-1", "ISS-2"}));
  EXPECT_TRUE(copy.named_plans[0].plan.entries.empty());
  EXPECT_EQ(copy.named_plans[1].plan.entries, locals({"ISS-3"}));
  EXPECT_EQ(plans.named_plans[0].plan.entries, locals({"ISS-1"})) << "the clone is deep";
  copy = plans.clone();
  copy.active_plan_id = "p-b";  // archived: the default plan is effective, yet loses the entry
  copy.remove_from_inactive_plans("local", "ISS-1");
  EXPECT_EQ(copy.default_plan.entries, locals({"ISS-2"}));
  EXPECT_EQ(copy.named_plans[1].plan.entries, locals({"ISS-1", "ISS-3"}));

  // The set is captured by value, so the returned predicate stays valid after this call has ended.
  const auto done_if = [](std::set<std::string> done) {
    return [done](const PlanEntry& e) { return done.count(e.issue_id) > 0; };
  };
  struct HealCase {
    std::optional<std::string> active;
    Entries entries;
    bool archived;
    bool cleared;
  };
  // An active plan is cleared when its id is unknown, when it is archived, or when it has entries
  // and all are done. With D done and O open, the plan stays. An empty plan stays as well: it has
  // no open entry, but it has not been worked through either.
  const HealCase heal_cases[] = {
      {std::nullopt, {}, false, false},       {"p", {}, false, false},
      {"p", locals({"D", "O"}), false, false}, {"p", locals({"D"}), false, true},
      {"gone", {}, false, true},              {"p", locals({"O"}), true, true},
  };
  for (const auto& c : heal_cases) {
    AllPlans h;
    h.named_plans = {{"p", "P", {c.entries}, std::nullopt, c.archived}};
    h.active_plan_id = c.active;
    // The return value tells whether the active plan was cleared, so the caller can tell if there
    // is something to save.
    EXPECT_EQ(h.heal_active_plan(done_if({"D"})), c.cleared);
    EXPECT_EQ(h.active_plan_id.has_value(), c.active && !c.cleared);
  }

  AllPlans lookup;
  // The text 'p-1' is the id of the first plan and the name of the second; the lookup must return
  // the one whose id it is.
  lookup.named_plans = {{"p-1", "Other", {}, std::nullopt, false}, {"p-2", "p-1", {}, std::nullopt, false}};
  EXPECT_EQ(lookup.find_plan("p-1")->id, "p-1");
  EXPECT_EQ(lookup.find_plan("OTHER")->id, "p-1");
  // The lookup ignores case but does not trim, so callers that accept blanks around a name have to
  // remove them first.
  EXPECT_EQ(lookup.find_plan(" Other"), nullptr);
}

TEST(PlanModel, EntryOperationsOnOnePlan) {
  plan::Plan p{locals({"A", "B", "C"})};
  EXPECT_EQ(p.add_at("web", "X", "local", "A", true).message(), "Only local issues can be planned; got 'web'.");
  // An entry already planned gives false before the anchor is looked at, so the unknown anchor
  // causes no error. The fallback true makes an error fail this check.
  EXPECT_EQ(p.add_at("local", "B", "local", "NOPE", true).value_or(true), false) << "planned already";
  EXPECT_EQ(p.add_at("local", "X", "local", "NOPE", true).message(), "Anchor local/NOPE is not in the plan.");
  // The last argument chooses the side: false puts X before the anchor B, true would put it
  // behind. Keys match in any case, and the entry is stored with 'local' in lower case.
  ASSERT_TRUE(p.add_at("LOCAL", "X", "Local", "B", false).ok());
  EXPECT_EQ(p.entries, locals({"A", "X", "B", "C"}));
  ASSERT_TRUE(p.add_at("local", "Y", "local", "C", true).ok());
  EXPECT_EQ(p.entries, locals({"A", "X", "B", "C", "Y"}));

  // The entry and its anchor are recognised as the same although their keys differ in case.
  EXPECT_EQ(p.move_entry("local", "A", "LOCAL", "A", true).message(), "Cannot move an entry relative to itself.");
  EXPECT_EQ(p.move_entry("other", "ISS-7", "local", "A", true).message(), "other/ISS-7 is not in the plan.");
  EXPECT_EQ(p.move_entry("local", "A", "local", "Z", true).message(), "Anchor local/Z is not in the plan.");
  ASSERT_TRUE(p.move_entry("local", "X", "local", "A", true).ok()) << "right behind already";
  EXPECT_EQ(p.entries, locals({"A", "X", "B", "C", "Y"}));
  // Taking A out moves C from index 3 to 2, so the place to insert has to follow that shift: A
  // lands at index 3, right behind C.
  ASSERT_TRUE(p.move_entry("local", "A", "local", "C", true).ok());
  EXPECT_EQ(p.entries, locals({"X", "B", "C", "A", "Y"}));
  ASSERT_TRUE(p.move_entry("local", "Y", "local", "X", false).ok());
  EXPECT_EQ(p.entries, locals({"Y", "X", "B", "C", "A"}));

  // A is in both lists. It takes its place from the new entries and is not repeated, which gives
  // B, A, C.
  plan::Plan q{locals({"A", "C"})};
  q.prepend_entries(locals({"B", "A"}));
  EXPECT_EQ(q.entries, locals({"B", "A", "C"}));
  // With nothing to prepend, the plan is left as it is, and even duplicates already in it stay.
  plan::Plan dup{locals({"A", "A"})};
  dup.prepend_entries({});
  EXPECT_EQ(dup.entries, locals({"A", "A"}));

  const auto done = [](const PlanEntry& e) { return e.issue_id == "A"; };
  // A finished issue joins the finished part of the plan: N goes behind A, which is done, and
  // before B, which is open.
  plan::Plan history{locals({"A", "B"})};
  EXPECT_TRUE(history.append_completed_entry("local", "N", done));
  EXPECT_EQ(history.entries, locals({"A", "N", "B"}));
  // Both an entry that is already there and one of another project return false and leave the plan
  // alone.
  EXPECT_FALSE(history.append_completed_entry("local", "N", done));
  EXPECT_FALSE(history.append_completed_entry("web", "W", done));
  // Without a done entry to follow, the new one goes to the end.
  plan::Plan open_only{locals({"B"})};
  EXPECT_TRUE(open_only.append_completed_entry("local", "N", done));
  EXPECT_EQ(open_only.entries, locals({"B", "N"}));
}

TEST(PlanModel, DependencySafeOrder) {
  using plan_test::Issue;
  const auto with = [](std::string id, std::vector<std::string> deps) { return issue(std::move(id), Status::Active, std::move(deps)); };
  struct Case {
    std::string key;
    std::vector<Issue> issues;
    std::vector<std::string> order;
  };
  // In the second row B and C are free and A waits for C, so the order is B, C, A. Members of a
  // cycle come last in input order, which puts the free C before A and B. The dependencies of A on
  // itself and on the unknown Z are ignored. With the key 'core', both 'core:B' and plain 'B' mean
  // the same issue; with 'local', the form 'core:B' matches nothing.
  const Case cases[] = {
      {"local", {}, {}},
      {"local", {with("A", {"C"}), with("B", {}), with("C", {})}, {"B", "C", "A"}},
      {"local", {with("C", {"A"}), with("A", {}), with("B", {})}, {"A", "B", "C"}},
      {"local", {with("A", {"B"}), with("B", {"A"})}, {"A", "B"}},
      {"local", {with("A", {"B"}), with("B", {"A"}), with("C", {})}, {"C", "A", "B"}},
      {"local", {with("A", {"A", "B", "B", "Z"}), with("B", {})}, {"B", "A"}},
      {"local", {with("A", {"core:B"}), with("B", {})}, {"A", "B"}},
      {"core", {with("A", {"core:B"}), with("B", {}), with("C", {"B"})}, {"B", "A", "C"}},
      // A free issue queues behind those already waiting, even later ones.
      {"local", {with("A", {}), with("B", {"A"}), with("C", {})}, {"A", "C", "B"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& e : plan::dependency_safe_plan_entries(c.key, c.issues)) {
      // The entries carry the key passed in, so 'core' stays 'core' and is not turned into
      // 'local'.
      EXPECT_EQ(e.project_key, c.key);
      got.push_back(e.issue_id);
    }
    EXPECT_EQ(got, c.order) << c.key << " " << c.issues.size();
  }
}

}  // namespace
