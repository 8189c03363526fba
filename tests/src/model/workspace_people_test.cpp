// Merging one person of a Workspace into another: profile, issue references and the
// current person of this machine.
#include <gtest/gtest.h>

#include "src/model/workspace.hpp"
#include "tests/src/model/service/service_fixture.hpp"

namespace {

using olvet::model::model_types::Issue;
using olvet::model::model_types::Person;
using olvet::model::workspace::PeopleMergeReport;
using Opt = std::optional<std::string>;
using Fixture = service_test::WorkspaceFixture;
using service_test::person;

Issue issue(std::string id, Opt owner = {}, Opt completed_by = {}) {
  Issue i;
  i.id = std::move(id);
  i.owner_id = std::move(owner);
  i.completed_by = std::move(completed_by);
  return i;
}

TEST(WorkspacePeopleMerge, Refusals) {
  // The ids are trimmed and lower-cased before any check: "Ann " and "ann" are the same person,
  // two spaces are an empty id, and " ZED" is reported as 'zed'.
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"", "ann"}, "Person merge requires non-empty source and survivor ids"},
      {{"ann", "  "}, "Person merge requires non-empty source and survivor ids"},
      {{"Ann ", "ann"}, "Person merge source and survivor must be different"},
      {{"zed", "ann"}, "Person 'zed' not found"},
      {{"ann", " ZED"}, "Person 'zed' not found"},
  };
  for (const auto& [ids, error] : cases) {
    Fixture f;
    f.ws.people = {person("ann", "Ann"), person("bo", "Bo")};
    f.ws.issues = {issue("ISS-01", "ann")};
    // A refusal has to leave people and issues as they were, so the whole data is compared and not
    // the message alone.
    const auto before = f.ws.data();
    EXPECT_EQ(f.ws.merge_people(ids.first, ids.second, false).message(), error);
    EXPECT_EQ(f.ws.data(), before);
  }
}

TEST(WorkspacePeopleMerge, FoldsTheSourceIntoTheSurvivor) {
  for (const bool source_is_current : {false, true}) {
    Fixture f;
    // ann is listed twice, and the merge has to take out both entries, or a person with the merged
    // id would remain.
    f.ws.people = {person("ann", "Ann", {}, "Lead", "Old bio"), person("cy", "Cy"),
                   person("bo", "Bo", "bo.png", {}, "New bio"), person("ann", "Ann again")};
    f.ws.issues = {issue("ISS-01", "ann", "ann"), issue("ISS-02", "bo", "ann"), issue("ISS-03", "cy"),
                   issue("ISS-04", "ann")};
    f.use(source_is_current ? "ann" : "cy");
    const auto report = f.ws.merge_people(" ANN ", "bo", false);
    ASSERT_TRUE(report.ok()) << report.message();
    // ISS-01 and ISS-04 change owner, ISS-01 and ISS-02 change completer, so both counts are 2.
    // "Lead" is set on the source alone and "bo.png" on the survivor alone, so neither is a
    // conflict; name and bio are set on both and differ.
    EXPECT_EQ(*report, (PeopleMergeReport{{"bio", "name"}, 2, 2, source_is_current}));
    EXPECT_EQ(f.ws.people, (std::vector<Person>{person("cy", "Cy"), person("bo", "Bo", "bo.png", "Lead", "New bio")}));
    const std::vector<Opt> owners = {"bo", "bo", "cy", "bo"};
    const std::vector<Opt> completers = {"bo", "bo", {}, {}};
    for (std::size_t i = 0; i < f.ws.issues.size(); ++i) {
      EXPECT_EQ(f.ws.issues[i].owner_id, owners[i]) << i;
      EXPECT_EQ(f.ws.issues[i].completed_by, completers[i]) << i;
    }
  }
  Fixture f;
  f.ws.people = {person("ann", "Ann", {}, {}, "Old bio"), person("bo", "Bo", {}, {}, "New bio")};
  // With the flag true the source's name and bio win, while the id stays the survivor's. The
  // conflicts are listed either way.
  const auto preferred = f.ws.merge_people("ann", "bo", true);
  ASSERT_TRUE(preferred.ok());
  EXPECT_EQ(f.ws.people, std::vector<Person>{person("bo", "Ann", {}, {}, "Old bio")});
  EXPECT_EQ(preferred->conflicts, (std::vector<std::string>{"bio", "name"}));
}

}  // namespace
