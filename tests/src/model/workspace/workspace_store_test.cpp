// Loading a workspace's lists from real store files and writing them back by difference.
#include "src/model/workspace/workspace_store.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/src/base64.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/shard.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace ws = olvet::model::workspace::workspace_store;
namespace container = olvet::model::project_store::container;
namespace shard = olvet::model::project_store::shard;
namespace types = olvet::model::project_store::types;
using morvex_test::TempRepo;

// Two issues in the first default document and one person whose avatar is a marker. No image file
// is written here, so a test that wants the avatar hydrated must create ann.png itself.
types::ProjectStore demo_store() {
  types::ProjectStore s = types::ProjectStore::create("demo", "Demo");
  s.documents = types::DocumentRegistry::default_value();
  for (const char* id : {"ISS-01", "ISS-02"}) {
    olvet::model::project_store::issue_types::IssueRecord r;
    r.issue_id = id;
    r.title = std::string("Title of ") + id;
    r.document_id = s.documents.entries.at(0).document_id;
    // Read before the push, so the two issues get 0 and 1.
    r.sort_order = static_cast<std::uint32_t>(s.issues.entries.size());
    s.issues.entries.push_back(r);
  }
  olvet::model::project_store::people_types::PersonRecord ann;
  ann.user_id = "ann";
  ann.name = "Ann";
  ann.avatar = "stored:png";
  s.people.entries.push_back(ann);
  s.roadmap.sequence = {"API"};
  return s;
}

TEST(WorkspaceStore, LoadsMapsAndHydratesAndReadsSingleIssues) {
  TempRepo repo;
  EXPECT_EQ(ws::single_issue_from_store(repo.root, "ISS-01").value(), std::nullopt);  // no record files
  ASSERT_TRUE(container::save_raw(demo_store(), repo.root).ok());
  fs::create_directories(repo.root / ".olvet/avatars");
  {
    // The file that ann's "stored:png" marker resolves to in the load below.
    std::ofstream(repo.root / ".olvet/avatars/ann.png") << "img";
  }
  auto data = ws::load_from_store(repo.root);
  ASSERT_TRUE(data.ok()) << data.message();
  ASSERT_EQ(data->issues.size(), 2u);
  EXPECT_EQ(data->issues[0].source_file, "issues-active.md");
  EXPECT_EQ(data->issues[0].section, "Active");
  EXPECT_EQ(data->people[0].avatar, "data:image/png;base64," + base::base64::encode("img"));
  EXPECT_EQ(data->roadmap, std::vector<std::string>{"API"});

  // The meta load yields a store without issues or people. Converting it must still work and
  // deliver what it does hold, such as the roadmap.
  auto meta = container::load_meta(repo.root);
  ASSERT_TRUE(meta.ok());
  const auto meta_only = ws::workspace_data_from_store(*meta);
  EXPECT_TRUE(meta_only.issues.empty());
  EXPECT_TRUE(meta_only.people.empty());
  EXPECT_EQ(meta_only.roadmap, std::vector<std::string>{"API"});

  auto snapshot = ws::load_snapshot_from_store(repo.root);
  ASSERT_TRUE(snapshot.ok());
  // The snapshot carries the same data as a plain load, hydrated avatars included, next to the
  // store it was made from.
  EXPECT_EQ(snapshot->data, *data);
  EXPECT_EQ(snapshot->store.issues.entries.size(), 2u);

  auto one = ws::single_issue_from_store(repo.root, "ISS-02");
  ASSERT_TRUE(one.ok());
  ASSERT_TRUE(one->has_value());
  // Reading one issue must map it just as the full load does, with source file and section
  // resolved from its document.
  EXPECT_EQ(**one, data->issues[1]);
  EXPECT_EQ(ws::single_issue_from_store(repo.root, "ISS-99").value(), std::nullopt);

  const fs::path record = shard::record_path(repo.root / ".olvet", shard::RecordKind::Issue, "ISS-02");
  {
    std::ofstream(record, std::ios::binary | std::ios::trunc) << "garbage";
  }
  // A damaged record is an error, whereas an id without a record is a success holding no value;
  // callers have to tell the two apart.
  EXPECT_FALSE(ws::single_issue_from_store(repo.root, "ISS-02").ok());
}

TEST(WorkspaceStore, ApplyingUnchangedDataChangesNothingAndNewDocumentsRegister) {
  TempRepo repo;
  ASSERT_TRUE(container::save_raw(demo_store(), repo.root).ok());
  auto store = container::load(repo.root);
  ASSERT_TRUE(store.ok());
  auto data = ws::workspace_data_from_store(*store);
  types::ProjectStore again = *store;
  // Loaded data applied unchanged must leave the whole store equal, since any drift here would
  // show up as a change at the next save. The null pointer means that no plans are supplied.
  ws::apply_workspace_data_to_store(again, data, nullptr);
  EXPECT_EQ(again.issues, store->issues);
  EXPECT_EQ(again.documents, store->documents);
  EXPECT_EQ(again, *store);

  // This path matches no registered document, so applying the data has to add one and point the
  // issue at it.
  data.issues[1].source_file = "team/backlog.md";
  ws::apply_workspace_data_to_store(again, data, nullptr);
  EXPECT_EQ(again.documents.entries.back().document_id, "team/backlog.md");
  EXPECT_EQ(again.issues.entries[1].document_id, "team/backlog.md");

  olvet::model::plan::AllPlans plans;
  // The plan calls the own project "local"; the store entry must carry the project's real id
  // instead.
  plans.default_plan.add("local", "ISS-02");
  ws::apply_workspace_data_to_store(again, data, &plans);
  ASSERT_EQ(again.plan.entries.size(), 1u);
  EXPECT_EQ(again.plan.entries[0].project_id, store->project.project_id);
}

TEST(WorkspaceStore, AReferenceToARegisteredLinkedProjectIsStoredWithItsProjectId) {
  namespace lp = olvet::model::linked_projects;
  namespace it = olvet::model::project_store::issue_types;
  TempRepo repo;
  ASSERT_TRUE(container::save_raw(demo_store(), repo.root).ok());
  // Stored before the link was registered: no id to keep yet.
  {
    const auto loaded = ws::load_from_store(repo.root).value();
    auto referring = loaded;
    referring.issues[1].depends_on = {"web:ISS-9"};
    ASSERT_TRUE(ws::save_to_store_with_optional_plans(repo.root, loaded, referring, nullptr).ok());
  }
  // The registry is saved to disk because the save call gets just the repository root and has to
  // find the links from there. One entry has a project id and the other has none, to cover both
  // outcomes.
  lp::LinkedProjectRegistry registry;
  registry.projects.push_back({"web", "Web", std::nullopt, std::nullopt, "web-project-id"});
  registry.projects.push_back({"bare", "Bare", std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(registry.save(repo.root).ok());

  const auto base = ws::load_from_store(repo.root).value();
  auto next = base;
  // The save works from the difference between base and next, so the references are changed in the
  // copy alone.
  next.issues[0].depends_on = {"web:ISS-7"};
  next.issues[0].links = {"bare:ISS-3", "ISS-02", "gone:ISS-1"};
  ASSERT_TRUE(ws::save_to_store_with_optional_plans(repo.root, base, next, nullptr).ok());

  const auto stored = container::load(repo.root).value().issues.entries.at(0);
  ASSERT_EQ(stored.depends_on.size(), 1u);
  EXPECT_EQ(stored.depends_on[0], (it::IssueRef{it::IssueRef::Project{"web-project-id", "web", "ISS-7"}}));
  ASSERT_EQ(stored.links.size(), 3u);
  // A link registered without an id, and a key registered nowhere, have none to keep.
  EXPECT_EQ(stored.links[0], (it::IssueRef{it::IssueRef::Project{"", "bare", "ISS-3"}}));
  EXPECT_EQ(stored.links[1], (it::IssueRef{it::IssueRef::Local{"ISS-02"}}));
  EXPECT_EQ(stored.links[2], (it::IssueRef{it::IssueRef::Project{"", "gone", "ISS-1"}}));
  // Loading gives back the key form, so the stored project id does not show in the model's text.
  EXPECT_EQ(ws::load_from_store(repo.root).value().issues[0].depends_on, std::vector<std::string>{"web:ISS-7"});

  // The older record takes the id with its next change, which is no other writer's.
  const auto again = ws::load_from_store(repo.root).value();
  auto retitled = again;
  // The title is the one difference: "web:ISS-9" reads the same on both sides. The id arrives
  // because the changed issue's record is built anew, now with the link registered.
  retitled.issues[1].title = "Retitled";
  const auto saved = ws::save_to_store_with_optional_plans(repo.root, again, retitled, nullptr);
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(container::load(repo.root).value().issues.entries.at(1).depends_on.at(0),
            (it::IssueRef{it::IssueRef::Project{"web-project-id", "web", "ISS-9"}}));
}

TEST(WorkspaceStore, ASaveStoresInlineAvatarsAsFilesAndLeavesTheCallersDataAlone) {
  TempRepo repo;
  ASSERT_TRUE(container::save_raw(demo_store(), repo.root).ok());
  fs::create_directories(repo.root / ".olvet/avatars");
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the load reads it.
  std::ofstream(repo.root / ".olvet/avatars/ann.png") << "img";
  const auto base = ws::load_from_store(repo.root).value();
  // The new image has the same extension as the old one, so the stored marker is "stored:png"
  // before and after the save. That the image was replaced shows only in the reload further down.
  const std::string new_avatar = "data:image/png;base64," + base::base64::encode("new");
  auto next = base;
  next.people.at(0).avatar = new_avatar;
  next.issues.at(0).title = "Retitled";
  ASSERT_TRUE(ws::save_to_store_with_optional_plans(repo.root, base, next, nullptr).ok());
  // The save must turn avatars into markers without touching its arguments; otherwise the caller
  // would be left holding "stored:png" in place of an image.
  EXPECT_EQ(next.people[0].avatar, new_avatar);
  EXPECT_EQ(base.people[0].avatar, "data:image/png;base64," + base::base64::encode("img"));
  const auto stored = container::load(repo.root).value();
  EXPECT_EQ(stored.people.entries.at(0).avatar, "stored:png");
  EXPECT_EQ(stored.issues.entries.at(0).title, "Retitled");
  EXPECT_EQ(ws::load_from_store(repo.root).value().people.at(0).avatar, new_avatar);

  // Without any inline avatar the data goes down as it is.
  auto plain = ws::load_from_store(repo.root).value();
  // Cleared before the copy is made, so base and next agree on the avatar and the title is the
  // only difference the save sees.
  plain.people.at(0).avatar = std::nullopt;
  auto renamed = plain;
  renamed.issues.at(1).title = "Renamed";
  ASSERT_TRUE(ws::save_to_store_with_optional_plans(repo.root, plain, renamed, nullptr).ok());
  EXPECT_EQ(container::load(repo.root).value().issues.entries.at(1).title, "Renamed");
}

}  // namespace
