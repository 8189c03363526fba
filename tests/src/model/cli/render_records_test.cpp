// The issue list and issue view records and their JSON: counts, order, the ownership as a
// viewer sees it, the contracts, umbrellas and the exact id lookup.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/model/cli/render.hpp"
#include "src/model/current_person.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace {

namespace render = olvet::model::cli::render;
using olvet::model::cli::query::IssueQuery;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Person;
using olvet::model::model_types::Status;
using olvet::model::workspace::Workspace;
using Opt = std::optional<std::string>;

// Leaves owner, texts and links unset, so each test adds only what it is about.
Issue issue(std::string id, Status status = Status::Active, std::string doc = "issues-active.md") {
  Issue i;
  // Must come before the id is moved on the next line; afterwards the parameter no longer holds a
  // dependable value.
  i.title = "Title " + id;
  i.id = std::move(id);
  i.status = status;
  i.source_file = std::move(doc);
  return i;
}

// Builds a workspace without loading anything. The root is a path that is not meant to exist, so
// issues and people are just those passed in.
Workspace in_memory(std::vector<Issue> issues, std::vector<Person> people = {}) {
  Workspace ws;
  ws.root = "/nonexistent/olvet-render-test";
  ws.issues = std::move(issues);
  ws.people = std::move(people);
  return ws;
}

// ordered_json keeps keys in the order they were written, where the plain json type would sort
// them. Comparing the dumped text therefore checks key order as well as values.
std::string dumped(const auto& value) {
  nlohmann::ordered_json j = value;
  return j.dump();
}

// The padded name must come out trimmed as "Ann". The blank one has nothing left after trimming,
// so the id stands in for it.
const std::vector<Person> kPeople = {Person{"ann", "  Ann  ", {}, {}, {}}, Person{"nameless", " ", {}, {}, {}}};

// The rows follow the order of the decision: status Done comes first, then a missing owner gives
// available, an owner equal to the viewer gives mine, and any other owner gives other.
TEST(OwnershipPresentationRows, CompactJson) {
  struct Row {
    const char* what;
    Status status;
    Opt owner;
    Opt viewer;
    Opt completed_by;
    std::string json;
  };
  // A done issue names its completer and does not fall back on the owner: with owner "ann" and no
  // completer the label is plain "Done" and the person_id key is left out, not written as null.
  // Conversely, completed_by has no effect until the status is Done, as the backlog and declined
  // rows show. The viewer "Ann" is not the owner "ann", so that row offers takeover, not stop and
  // handoff.
  const Row rows[] = {
      {"done by a registered person", Status::Done, "ann", "ann", "ann",
       R"({"state":"done","label":"Done by Ann","person_id":"ann","ownership_epoch":7,"allowed_actions":[]})"},
      {"done by a person with an empty name", Status::Done, {}, {}, "nameless",
       R"({"state":"done","label":"Done by nameless","person_id":"nameless","ownership_epoch":7,"allowed_actions":[]})"},
      {"done by someone unregistered", Status::Done, {}, {}, "zed",
       R"({"state":"done","label":"Done by zed","person_id":"zed","ownership_epoch":7,"allowed_actions":[]})"},
      {"done without completer", Status::Done, "ann", "ann", {},
       R"({"state":"done","label":"Done","ownership_epoch":7,"allowed_actions":[]})"},
      {"available", Status::Active, {}, "ann", {},
       R"({"state":"available","label":"Available","ownership_epoch":7,"allowed_actions":["start"]})"},
      {"available backlog without viewer", Status::Backlog, {}, {}, "ann",
       R"({"state":"available","label":"Available","ownership_epoch":7,"allowed_actions":["start"]})"},
      {"mine", Status::Active, "ann", "ann", {},
       R"({"state":"mine","label":"You are working on this","person_id":"ann","ownership_epoch":7,"allowed_actions":["stop","handoff"]})"},
      {"declined and owned is not done", Status::Declined, "ann", "ann", "ann",
       R"({"state":"mine","label":"You are working on this","person_id":"ann","ownership_epoch":7,"allowed_actions":["stop","handoff"]})"},
      {"viewer compared exactly", Status::Active, "ann", "Ann", {},
       R"({"state":"other","label":"Ann is working on this","person_id":"ann","ownership_epoch":7,"allowed_actions":["takeover"]})"},
      {"no viewer", Status::Active, "ann", {}, {},
       R"({"state":"other","label":"Ann is working on this","person_id":"ann","ownership_epoch":7,"allowed_actions":["takeover"]})"},
      {"unregistered owner", Status::Backlog, "zed", "ann", {},
       R"({"state":"other","label":"zed is working on this","person_id":"zed","ownership_epoch":7,"allowed_actions":["takeover"]})"},
      {"owned by a nameless person", Status::Declined, "nameless", {}, {},
       R"({"state":"other","label":"nameless is working on this","person_id":"nameless","ownership_epoch":7,"allowed_actions":["takeover"]})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Issue i = issue("ISS-1", row.status);
    i.owner_id = row.owner;
    i.completed_by = row.completed_by;
    // One epoch for the whole table; it must reach the JSON unchanged in every state.
    i.ownership_epoch = 7;
    EXPECT_EQ(dumped(render::ownership_presentation(i, kPeople, row.viewer)), row.json);
  }
}

// Ids are looked up exactly, and an id that is not registered is returned as its own label. "ANN"
// therefore stays "ANN" instead of finding "ann".
TEST(PersonLabel, Cases) {
  EXPECT_EQ(render::person_label(kPeople, "ann"), "Ann");
  EXPECT_EQ(render::person_label(kPeople, "nameless"), "nameless");
  EXPECT_EQ(render::person_label(kPeople, "ANN"), "ANN");
  EXPECT_EQ(render::person_label({}, "x"), "x");
}

// The counts cover the whole workspace, while the issues are only those the query selects.
TEST(IssueList, CountsEveryIssueAndSortsTheMatches) {
  // The input is in neither expected order, and ISS-10 stands before ISS-9, as it would if ids
  // were sorted as text.
  const Workspace ws = in_memory({issue("ISS-10", Status::Active, "issues-b.md"), issue("ISS-2", Status::Done, "issues-a.md"),
                                  issue("ISS-9", Status::Active, "issues-b.md"),
                                  issue("ISS-3", Status::Declined, "issues-a.md"), issue("ISS-4", Status::Backlog, "issues-b.md")});
  struct Row {
    const char* what;
    IssueQuery query;
    bool by_document;
    std::vector<std::string> ids;
  };
  // By status the order is active, backlog, done, declined, with ids ordered inside each group: 9
  // and 10, then 4, 2 and 3. By document, issues-a.md gives 2 and 3 and issues-b.md gives 4, 9 and
  // 10, although 4 is backlog and the other two are active.
  const Row rows[] = {
      {"by status, numbers as numbers", {}, false, {"ISS-9", "ISS-10", "ISS-4", "ISS-2", "ISS-3"}},
      {"by document, whatever the status", {}, true, {"ISS-2", "ISS-3", "ISS-4", "ISS-9", "ISS-10"}},
      {"only the matches", {.status = {Status::Active}}, false, {"ISS-9", "ISS-10"}},
      {"nothing matches", {.filter = "nothing"}, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const render::IssueList list = render::issue_list(ws, row.query, row.by_document);
    // Two active issues, one of each other status and five in all, the same for every row,
    // including the one that selects nothing.
    EXPECT_EQ(list.stats, (olvet::model::model_types::Stats{2, 1, 1, 1, 5}));
    std::vector<std::string> ids;
    for (const Issue& i : list.issues) ids.push_back(i.id);
    EXPECT_EQ(ids, row.ids);
  }
  const std::string json = dumped(render::issue_list(ws, {.filter = "nothing"}, false));
  // The named keys tie each count to its status, which the three equal ones above cannot do. An
  // empty selection is written as an empty array.
  EXPECT_EQ(json, R"({"stats":{"active":2,"backlog":1,"declined":1,"done":1,"total":5},"issues":[]})");
  // Parentheses matter here: with braces the library may take the value as the single element of
  // an array.
  const auto one = nlohmann::ordered_json(render::issue_list(ws, {.status = {Status::Done}}, false));
  EXPECT_EQ(one["issues"].size(), 1u);
  EXPECT_EQ(one["issues"][0]["id"], "ISS-2");
  EXPECT_EQ(one["issues"][0]["status"], "Done");
}

// All four headings of the scope contract, each with some text. The partial issue below repeats
// this without the last line, so only "Out of scope" is reported for it.
constexpr const char* kFullScope =
    "**Concrete change:** a\n**Main surface:** b\n**Proof of done:** c\n**Out of scope:** d\n";
constexpr const char* kFullResolution = "**What changed:** a\n**Why:** b\n**Verification:** c\n**Handoff:** d\n";

// One workspace holds every case, because supersedes and umbrella_ready depend on other issues as
// well as on the one being viewed.
TEST(IssueView, ContractsUmbrellasSupersedesAndLookup) {
  auto child = [](std::string id, Status status) { return issue(std::move(id), status); };
  Issue full = issue("ISS-1");
  full.description = kFullScope;
  full.resolution = kFullResolution;
  Issue partial = issue("ISS-2");
  partial.description = "**Concrete change:** a\n**Main surface:** b\n**Proof of done:** c\n";
  // Only the second heading is present; the other three must be reported in contract order.
  partial.resolution = "**Why:** b\n";
  Issue umbrella = issue("ISS-3");
  // Both parts are done and the umbrella itself is still active, the one combination here that is
  // ready to close.
  umbrella.decomposed_into = {"ISS-4", "ISS-5"};
  Issue half = issue("ISS-6");
  // ISS-4 is done but ISS-7 is active, and one open part is enough to hold the umbrella back.
  half.decomposed_into = {"ISS-4", "ISS-7"};
  Issue orphan = issue("ISS-8");
  // ISS-99 is not in the workspace. A part that cannot be found must not count as done.
  orphan.decomposed_into = {"ISS-99"};
  Issue done_umbrella = issue("ISS-9", Status::Done);
  // Its only part is done, but so is the umbrella, so there is nothing left to be ready for.
  done_umbrella.decomposed_into = {"ISS-4"};
  Issue later = issue("ISS-20", Status::Declined);
  later.superseded_by = "ISS-1";
  Issue earlier = issue("ISS-11", Status::Declined);
  earlier.superseded_by = "ISS-1";
  // Replaced by ISS-2, so it must appear in that issue's list and stay out of the list for ISS-1.
  Issue other = issue("ISS-12", Status::Declined);
  other.superseded_by = "ISS-2";
  // ISS-20 is placed before ISS-11 on purpose: supersedes is expected in workspace order, and
  // sorting by id would turn the two round.
  const Workspace ws = in_memory({full, partial, umbrella, child("ISS-4", Status::Done), child("ISS-5", Status::Done),
                                  half, child("ISS-7", Status::Active), orphan, done_umbrella, later, earlier, other});
  struct Row {
    const char* id;
    bool found;
    std::vector<std::string> supersedes;
    std::vector<std::string> scope_missing;
    std::vector<std::string> resolution_missing;
    bool umbrella_ready;
  };
  const std::vector<std::string> all_scope = {"Concrete change", "Main surface", "Proof of done", "Out of scope"};
  const std::vector<std::string> all_resolution = {"What changed", "Why", "Verification", "Handoff"};
  // Issues without description or resolution miss every heading. ISS-4 is done but has no parts,
  // so it is no umbrella. The id must match exactly: neither "iss-1" nor " ISS-1" finds ISS-1.
  const Row rows[] = {
      {"ISS-1", true, {"ISS-20", "ISS-11"}, {}, {}, false},
      {"ISS-2", true, {"ISS-12"}, {"Out of scope"}, {"What changed", "Verification", "Handoff"}, false},
      {"ISS-3", true, {}, all_scope, all_resolution, true},
      {"ISS-6", true, {}, all_scope, all_resolution, false},
      {"ISS-8", true, {}, all_scope, all_resolution, false},
      {"ISS-9", true, {}, all_scope, all_resolution, false},
      {"ISS-4", true, {}, all_scope, all_resolution, false},
      {"iss-1", false, {}, {}, {}, false},
      {" ISS-1", false, {}, {}, {}, false},
      {"ISS-404", false, {}, {}, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const auto view = render::issue_view(ws, row.id);
    // A mismatch ends the test here, before the view is read. Rows that rightly find nothing go on
    // to the next one.
    ASSERT_EQ(view.has_value(), row.found);
    if (!view) continue;
    EXPECT_EQ(view->issue.id, row.id);
    EXPECT_EQ(view->supersedes, row.supersedes);
    EXPECT_EQ(view->scope_missing, row.scope_missing);
    // The flag must agree with the list: complete means exactly that no heading is missing.
    EXPECT_EQ(view->scope_complete, row.scope_missing.empty());
    EXPECT_EQ(view->resolution_missing, row.resolution_missing);
    EXPECT_EQ(view->resolution_complete, row.resolution_missing.empty());
    EXPECT_EQ(view->umbrella_ready, row.umbrella_ready);
  }
}

TEST(IssueView, JsonKeyOrder) {
  Issue i = issue("ISS-2");
  i.description = kFullScope;
  // The workspace is a temporary that is gone after this statement, so the view has to own
  // everything read from it below.
  const auto view = render::issue_view(in_memory({i}), "ISS-2");
  ASSERT_TRUE(view);
  const nlohmann::ordered_json j = *view;
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"issue", "ownership", "supersedes", "scope_complete", "scope_missing",
                                            "resolution_complete", "resolution_missing", "umbrella_ready"}));
  EXPECT_EQ(j["issue"]["id"], "ISS-2");
  EXPECT_EQ(j["ownership"].dump(),
            R"({"state":"available","label":"Available","ownership_epoch":0,"allowed_actions":["start"]})");
  EXPECT_EQ(j["supersedes"].dump(), "[]");
  EXPECT_EQ(j["scope_complete"], true);
  EXPECT_EQ(j["scope_missing"].dump(), "[]");
  // The issue has a full scope but no resolution, so the two contracts are seen to be judged
  // separately.
  EXPECT_EQ(j["resolution_complete"], false);
  EXPECT_EQ(j["resolution_missing"].dump(), R"(["What changed","Why","Verification","Handoff"])");
  EXPECT_EQ(j["umbrella_ready"], false);
}

// The viewer is the current person recorded for the repository.
TEST(IssueView, ViewerIsTheCurrentPerson) {
  Issue owned = plan_test::issue("ISS-1");
  owned.owner_id = "ann";
  owned.ownership_epoch = 2;
  owned.recorded_at = "2026-01-01T00:00:00Z";
  // Unlike the in_memory tests, this one loads its workspace from a project root, because the
  // current person is recorded there.
  plan_test::Project project({owned});
  auto ws = Workspace::load(project.root);
  ASSERT_TRUE(ws.ok()) << ws.message();
  // Registers the owner under a name; without this the label would fall back on the id and read
  // "ann is working on this".
  ws->people = {Person{"ann", "Ann", {}, {}, {}}};

  // No current person has been set yet, so even the owner's issue is shown as someone else's.
  auto before = render::issue_view(*ws, "ISS-1");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->ownership.state, render::OwnershipState::Other);
  EXPECT_EQ(before->ownership.label, "Ann is working on this");

  // The workspace is not loaded again, so the next view must pick up the new person by itself.
  ASSERT_TRUE(olvet::model::current_person::set_current_person(*ws, "ann").ok());
  auto after = render::issue_view(*ws, "ISS-1");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->ownership, (render::OwnershipPresentation{render::OwnershipState::Mine, "You are working on this",
                                                             "ann", 2,
                                                             {render::OwnershipAction::Stop,
                                                              render::OwnershipAction::Handoff}}));
}

}  // namespace
