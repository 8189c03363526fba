/*
 * Checks the plan model on values built in memory: parsing references and dependency targets,
 * making ids, mapping plans to and from store records, choosing the active plan, and judging what
 * is finished. A plan holds only entries of the project itself, under the key "local", so these
 * cases lean on how keys are folded, mapped or dropped. The last test chains the pieces: a map
 * built from issues feeds an entry check, which then drives the healing of the active plan. The
 * tests share no state.
 */
#include "src/model/plan.hpp"

#include <gtest/gtest.h>

namespace {

namespace plan = olvet::model::plan;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using olvet::model::project_store::plan_types::PlanEntryStore;
using olvet::model::project_store::types::ProjectStore;
using plan::PlanEntry;

// The project has two names here: its own key "core" with the id "own-id", and one linked project
// "web". The mapping test needs both, to tell an entry of the project itself from a foreign one.
ProjectStore store_with_identity() {
  ProjectStore store;
  store.project.project_id = "own-id";
  store.project.key = "core";
  olvet::model::project_store::people_types::SharedLinkedProject web;
  web.project_id = "web-id";
  web.key = "web";
  store.linked_projects.entries.push_back(web);
  return store;
}

TEST(PlanModel, RefsSanitisingAndDependencyTargets) {
  // The split is at the first slash, so "core/a/b" keeps "a/b" as the id, and nothing is trimmed.
  // A missing slash or an empty half gives no entry at all.
  EXPECT_EQ(plan::parse_plan_ref("local/ISS-1"), (PlanEntry{"local", "ISS-1"}));
  EXPECT_EQ(plan::parse_plan_ref("core/a/b"), (PlanEntry{"core", "a/b"}));
  EXPECT_EQ(plan::parse_plan_ref(" local/ISS-1"), (PlanEntry{" local", "ISS-1"}));
  for (const char* bad : {"/ISS-1", "local/", "ISS-1"}) EXPECT_EQ(plan::parse_plan_ref(bad), std::nullopt) << bad;

  // Keys are folded to lower case but ids are not: "LOCAL" and "local" with ISS-1 collapse into
  // the first one, while ISS-3 and iss-3 both stay. The "core" entry is dropped, since this step
  // has no store to tell it that "core" may be the project itself.
  EXPECT_EQ(plan::sanitize_entries({{"LOCAL", "ISS-1"}, {"core", "ISS-2"}, {"local", "ISS-1"}, {"local", "ISS-3"},
                                    {"local", "iss-3"}}),
            (std::vector<PlanEntry>{{"local", "ISS-1"}, {"local", "ISS-3"}, {"local", "iss-3"}}));

  using Target = std::pair<std::string, std::string>;
  EXPECT_EQ(plan::parse_dependency_target("local", "core:ISS-7"), (Target{"core", "ISS-7"}));
  EXPECT_EQ(plan::parse_dependency_target("local", "ISS-7"), (Target{"local", "ISS-7"}));
  // An empty key before the colon is not taken as a key, so the whole text stays the id under the
  // default key. An empty id after the colon is accepted, as the next case shows.
  EXPECT_EQ(plan::parse_dependency_target("local", ":ISS-7"), (Target{"local", ":ISS-7"}));
  EXPECT_EQ(plan::parse_dependency_target("local", "core:"), (Target{"core", ""}));
}

TEST(PlanModel, GeneratedIdsSlugTheName) {
  // Runs of other characters become single hyphens and outer ones are trimmed, so "Q3 Release!"
  // gives "q3-release". When nothing is left, the slug is "plan". Only ASCII letters are lowered:
  // the "Ü" stays while the "P" of "Plan" changes.
  const std::pair<const char*, const char*> cases[] = {
      {"Release 2.0", "plan-release-2-0-"}, {"---", "plan-plan-"}, {"", "plan-plan-"},
      {"Ünïcode Plan", "plan-Ünïcode-plan-"}, {"Q3 Release!", "plan-q3-release-"}};
  for (const auto& [name, prefix] : cases) {
    const std::string id = plan::generate_plan_id(name);
    ASSERT_TRUE(id.starts_with(prefix)) << id;
    // The tail changes from run to run, so only its form is checked: at least one character, and
    // digits only.
    const std::string millis = id.substr(std::string(prefix).size());
    EXPECT_FALSE(millis.empty());
    EXPECT_EQ(millis.find_first_not_of("0123456789"), std::string::npos) << id;
  }
}

TEST(PlanModel, StoreMappingSortsNormalisesAndRenumbers) {
  const ProjectStore store = store_with_identity();
  // Sorted by order, the web entry (0) comes first and is dropped as foreign. ISS-1 and ISS-2 tie
  // at 1 and keep their input order, then ISS-3 and ISS-5 follow. "own-id" makes an entry local
  // even under the outdated key "old-key"; with an empty id, the key "core" does the same.
  const std::vector<PlanEntryStore> stored = {{"", "local", "ISS-5", 5}, {"own-id", "old-key", "ISS-1", 1},
                                              {"", "core", "ISS-2", 1},  {"web-id", "web", "ISS-9", 0},
                                              {"", "local", "ISS-3", 3}};
  const plan::Plan loaded = plan::Plan::from_store(stored, store);
  EXPECT_EQ(loaded.entries,
            (std::vector<PlanEntry>{{"local", "ISS-1"}, {"local", "ISS-2"}, {"local", "ISS-3"}, {"local", "ISS-5"}}));
  const auto back = loaded.to_store(store);
  ASSERT_EQ(back.size(), 4u);
  for (std::uint32_t i = 0; i < back.size(); ++i) {
    // The stored orders 1, 1, 3, 5 come back as 0, 1, 2, 3, and the project id that some records
    // lacked is filled in.
    EXPECT_EQ(back[i].sort_order, i);
    EXPECT_EQ(back[i].project_id, "own-id");
  }
  EXPECT_EQ(plan::project_id_for_key(store, "web"), "web-id");
  EXPECT_EQ(plan::project_id_for_key(store, "core"), "own-id");
  EXPECT_EQ(plan::project_id_for_key(store, "nope"), "");

  plan::NamedPlan named{"plan-x-1", "X", loaded, std::string("MS-01"), true};
  EXPECT_EQ(plan::named_plan_from_record(plan::named_plan_to_record(named, store), store), named);
}

TEST(PlanModel, ActivePlanFallsBackToTheDefault) {
  plan::AllPlans plans;
  plans.default_plan.add("local", "ISS-1");
  plans.named_plans.push_back({"plan-a-1", "A", {}, std::nullopt, true});
  plans.named_plans.push_back({"plan-b-1", "B", {}, std::nullopt, false});
  plans.active_plan_id = "plan-a-1";  // archived
  EXPECT_EQ(plans.active_label(), "Backlog");
  // Compares addresses: the caller must get the default plan itself, not a copy, or its edits
  // would be lost.
  EXPECT_EQ(&plans.active_plan_mut(), &plans.default_plan);
  plans.active_plan_id = "plan-b-1";
  EXPECT_EQ(plans.active_label(), "B");
  plans.active_plan_mut().add("LOCAL", "ISS-2");
  EXPECT_EQ(plans.named_plans[1].plan.entries, (std::vector<PlanEntry>{{"local", "ISS-2"}}));
  plans.active_plan_id = "gone";
  EXPECT_EQ(plans.active_label(), "Backlog");
}

TEST(PlanModel, AddRemoveCompletionAndUnresolvedDependencies) {
  plan::Plan p;
  p.add("local", "ISS-1");
  p.add("Local", "ISS-1");
  p.add("core", "ISS-2");
  p.add("local", "ISS-3");
  EXPECT_EQ(p.entries, (std::vector<PlanEntry>{{"local", "ISS-1"}, {"local", "ISS-3"}}));
  // Unlike add, remove compares the key exactly, so "LOCAL" removes nothing and both entries
  // remain.
  p.remove("LOCAL", "ISS-1");
  EXPECT_EQ(p.entries.size(), 2u);
  p.remove("local", "ISS-1");
  EXPECT_EQ(p.entries, (std::vector<PlanEntry>{{"local", "ISS-3"}}));

  // An empty plan is not complete, even with a check that would accept every entry.
  EXPECT_FALSE(plan::plan_is_complete({}, [](const PlanEntry&) { return true; }));
  EXPECT_TRUE(plan::plan_is_complete(p.entries, [](const PlanEntry&) { return true; }));
  EXPECT_FALSE(plan::plan_is_complete(p.entries, [](const PlanEntry&) { return false; }));

  Issue issue;
  issue.depends_on = {"ISS-1", "ISS-2", "core:ISS-9", "ISS-2"};
  const auto lookup = [](std::string_view key, std::string_view id) -> std::optional<Status> {
    if (key != "local") return std::nullopt;
    if (id == "ISS-1") return Status::Done;
    if (id == "ISS-2") return Status::Active;
    return std::nullopt;
  };
  // Order and repeats of the dependency list are kept, so ISS-2 appears twice. A dependency whose
  // status is unknown, such as core:ISS-9, counts as unresolved.
  EXPECT_EQ(plan::unresolved_plan_dependencies("local", issue, lookup),
            (std::vector<std::string>{"ISS-2", "core:ISS-9", "ISS-2"}));
}

TEST(PlanModel, IssueFinishedMapAndFinishedLocalEntries) {
  auto make = [](const char* id, Status status, std::optional<std::string> superseded_by = std::nullopt) {
    Issue issue;
    issue.id = id;
    issue.status = status;
    issue.superseded_by = std::move(superseded_by);
    return issue;
  };
  // Nine issues but seven ids: A-7 and A-8 occur twice with opposite outcomes, so both directions
  // of an overwrite are covered.
  const std::vector<Issue> issues = {make("A-1", Status::Active),   make("A-2", Status::Backlog),
                                     make("A-3", Status::Done),     make("A-4", Status::Declined),
                                     make("A-5", Status::Active, "A-6"), make("A-7", Status::Done),
                                     make("A-7", Status::Active),           make("A-8", Status::Active),
                                     make("A-8", Status::Declined)};
  const auto finished = plan::issue_finished_map(issues);
  ASSERT_EQ(finished.size(), 7u);
  EXPECT_FALSE(finished.at("A-1"));
  EXPECT_FALSE(finished.at("A-2"));
  EXPECT_TRUE(finished.at("A-3"));
  EXPECT_FALSE(finished.at("A-7")) << "the later issue of an id decides";
  EXPECT_TRUE(finished.at("A-8")) << "the later issue of an id decides";
  EXPECT_TRUE(finished.at("A-4"));
  EXPECT_TRUE(finished.at("A-5")) << "a superseded issue is finished whatever its status";
  EXPECT_TRUE(plan::issue_finished_map({}).empty());

  EXPECT_TRUE(plan::finished_local_entry(finished, {"local", "A-3"}));
  EXPECT_TRUE(plan::finished_local_entry(finished, {"LOCAL", "A-4"}));
  EXPECT_FALSE(plan::finished_local_entry(finished, {"local", "A-1"}));
  EXPECT_FALSE(plan::finished_local_entry(finished, {"local", "A-9"})) << "an unknown issue is not finished";
  EXPECT_FALSE(plan::finished_local_entry(finished, {"web", "A-3"}));

  // Healing with the map: an active plan whose local entries are all finished is cleared.
  plan::AllPlans plans;
  plans.named_plans.push_back({"p-1", "Done work", plan::Plan{{{"local", "A-3"}, {"local", "A-4"}}}, {}, false});
  plans.named_plans.push_back({"p-2", "Open work", plan::Plan{{{"local", "A-3"}, {"local", "A-1"}}}, {}, false});
  const auto lookup = [&](const PlanEntry& e) { return plan::finished_local_entry(finished, e); };
  plans.active_plan_id = "p-2";
  // The result tells whether the selection was changed. A-1 is still open in "p-2", so that plan
  // stays active.
  EXPECT_FALSE(plans.heal_active_plan(lookup));
  EXPECT_EQ(plans.active_label(), "Open work");
  plans.active_plan_id = "p-1";
  EXPECT_TRUE(plans.heal_active_plan(lookup));
  EXPECT_EQ(plans.active_label(), "Backlog");
}

}  // namespace
