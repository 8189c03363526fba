#include "src/model/project_store/store_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/src/atomic_file.hpp"
#include "morvex/src/temp_repo.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace container = olvet::model::project_store::container;
namespace opened_store = olvet::model::opened_store;
using olvet::model::workspace::Workspace;

namespace store_index = olvet::model::project_store::store_index;

std::string file_text(const fs::path& file) {
  auto text = base::atomic_file::read_regular_file(file, std::size_t{1} << 24);
  return text.ok() ? *text : std::string();
}

std::string rows_file(const fs::path& root) { return file_text(root / ".olvet" / "cache" / "issue-index"); }

// The kept index with its delta taken into its rows.
std::string index_text(const fs::path& root) {
  const auto kept = store_index::kept_form(root / ".olvet");
  EXPECT_TRUE(kept.has_value());
  return kept.value_or(std::string());
}

// The index built afresh for the store as it is now, the kept one left in place.
std::string fresh_index_text(const fs::path& root) {
  const fs::path cache = root / ".olvet" / "cache";
  const std::string rows = rows_file(root);
  const std::string delta = file_text(cache / "issue-index-delta");
  fs::remove(cache / "issue-index");
  fs::remove(cache / "issue-index-delta");
  {
    auto store = opened_store::open_store(root);
    EXPECT_TRUE(store.ok()) << store.message();
    if (store.ok()) {
      EXPECT_NE(store->issue_index(), nullptr);
    }
  }
  const std::string fresh = index_text(root);
  EXPECT_TRUE(base::atomic_file::write_file_atomic(cache / "issue-index", rows).ok());
  if (!delta.empty()) {
    EXPECT_TRUE(base::atomic_file::write_file_atomic(cache / "issue-index-delta", delta).ok());
  }
  return fresh;
}

// The index a commit keeps, its rows laid over by the saved changes, is the one built
// afresh from the committed records: removed, changed and added issues (files sorting
// first, between others and last) each in their place.
TEST(StoreIndex, TheIndexKeptAfterACommitIsTheOneBuiltAfresh) {
  morvex_test::TempRepo repo;
  git_test::GitRepo::init(repo.root);
  ASSERT_TRUE(container::save_raw(workspace_test::demo_store(12), repo.root).ok());
  ASSERT_TRUE(olvet::model::git_remote::store::commit_store_mutation(repo.root, "first").ok());
  {
    auto store = opened_store::open_store(repo.root);
    ASSERT_TRUE(store.ok()) << store.message();
    ASSERT_NE(store->issue_index(), nullptr);
  }
  auto ws = Workspace::load(repo.root);
  ASSERT_TRUE(ws.ok()) << ws.message();
  const auto named = [&](std::string_view id) {
    return std::find_if(ws->issues.begin(), ws->issues.end(), [&](const auto& i) { return i.id == id; });
  };
  ws->issues.erase(named("ISS-03"));
  named("ISS-07")->title = "Retitled";
  for (const char* id : {"ISS-00", "ISS-055", "ISS-99"}) {
    auto added = *named("ISS-02");
    added.id = id;
    added.title = std::string("Added ") + id;
    ws->issues.push_back(std::move(added));
  }
  const std::string rows_before = rows_file(repo.root);
  ASSERT_TRUE(ws->save().ok());
  ASSERT_TRUE(olvet::model::git_remote::store::commit_store_mutation(repo.root, "second").ok());
  const std::string kept = index_text(repo.root);
  EXPECT_NE(kept.find("Retitled"), std::string::npos);
  EXPECT_EQ(kept.find("ISS-03.rec"), std::string::npos);
  // The commit wrote its rows beside the rows file, not the whole file again.
  EXPECT_EQ(rows_file(repo.root), rows_before);
  EXPECT_EQ(kept, fresh_index_text(repo.root));
}

// Commit after commit the delta grows beside the rows file until it is folded in; at
// every step the index as kept is the one built afresh, and a reader brings it along.
TEST(StoreIndex, TheDeltaGrowsUntilFoldedAndReadsAsAFreshBuildAtEveryStep) {
  morvex_test::TempRepo repo;
  git_test::GitRepo::init(repo.root);
  ASSERT_TRUE(container::save_raw(workspace_test::demo_store(4), repo.root).ok());
  ASSERT_TRUE(olvet::model::git_remote::store::commit_store_mutation(repo.root, "first").ok());
  {
    auto store = opened_store::open_store(repo.root);
    ASSERT_TRUE(store.ok()) << store.message();
    ASSERT_NE(store->issue_index(), nullptr);
  }
  int folds = 0;
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    auto ws = Workspace::load(repo.root);
    ASSERT_TRUE(ws.ok()) << ws.message();
    auto added = ws->issues.front();
    added.id = "ISS-" + std::to_string(100 + step);
    added.title = "Added " + added.id;
    ws->issues.push_back(std::move(added));
    if (step % 7 == 3) ws->issues.erase(ws->issues.begin() + 1);  // a removal now and then
    const std::string rows_before = rows_file(repo.root);
    ASSERT_TRUE(ws->save().ok());
    ASSERT_TRUE(olvet::model::git_remote::store::commit_store_mutation(repo.root, "step").ok());
    // Either the rows file stays and the delta beside it holds the change, or the
    // delta was folded into a rows file written again.
    const bool folded = rows_file(repo.root) != rows_before;
    EXPECT_EQ(fs::exists(repo.root / ".olvet" / "cache" / "issue-index-delta"), !folded);
    folds += folded ? 1 : 0;
    const std::string kept = index_text(repo.root);
    EXPECT_NE(kept.find("Added ISS-" + std::to_string(100 + step)), std::string::npos);
    ASSERT_EQ(kept, fresh_index_text(repo.root));
  }
  // A removal renumbers the issues after it, so a few commits change many rows.
  EXPECT_GE(folds, 1) << "the delta is folded once it holds more than its limit of rows";
  EXPECT_LE(folds, 4) << "the rows file is written again only for a fold";
}

// The issues that name one as their replacement, from the index, are those a whole load
// finds, in its order: an id in any other field (a dependency, a parent, a child, the
// title), a longer id and another project's issue of that id are not; a save noted
// since the commit stands in for the committed row.
TEST(StoreIndex, ReplacingFindsWhatAWholeLoadFinds) {
  namespace issue_types = olvet::model::project_store::issue_types;
  using Ref = issue_types::IssueRef;
  const auto local = [](const char* id) { return Ref{Ref::Local{id}}; };
  morvex_test::TempRepo repo;
  git_test::GitRepo::init(repo.root);
  auto s = workspace_test::demo_store(9);
  auto& e = s.issues.entries;
  e[1].superseded_by = local("ISS-01");
  e[2].depends_on = {local("ISS-01")};
  e[3].decomposed_from = local("ISS-01");
  e[3].decomposed_into = {local("ISS-01")};
  e[4].superseded_by = local("ISS-01");
  e[5].superseded_by = local("ISS-010");
  e[6].superseded_by = Ref{Ref::Project{"p-other", "other", "ISS-01"}};
  e[7].title = "\tlISS-01\t";
  e[8].label_keys = {"ISS-01"};
  ASSERT_TRUE(container::save_raw(s, repo.root).ok());
  ASSERT_TRUE(olvet::model::git_remote::store::commit_store_mutation(repo.root, "first").ok());

  const auto expect_as_whole_load = [&](const char* step) {
    SCOPED_TRACE(step);
    auto ws = Workspace::load(repo.root);
    ASSERT_TRUE(ws.ok()) << ws.message();
    auto store = opened_store::open_store(repo.root);
    ASSERT_TRUE(store.ok()) << store.message();
    const auto index = store->issue_index();
    ASSERT_NE(index, nullptr);
    for (const char* id : {"ISS-01", "ISS-010", "ISS-02", "ISS-99"}) {
      std::vector<std::string> wanted;
      for (const auto& issue : ws->issues) {
        if (issue.superseded_by == std::optional<std::string>(id)) wanted.push_back(issue.id);
      }
      EXPECT_EQ(index->replacing(id), wanted) << id;
    }
  };
  expect_as_whole_load("committed");
  EXPECT_EQ(opened_store::open_store(repo.root)->issue_index()->replacing("ISS-01"),
            (std::vector<std::string>{"ISS-02", "ISS-05"}))
      << "the fixture relates them";

  auto ws = Workspace::load(repo.root);
  ASSERT_TRUE(ws.ok()) << ws.message();
  const auto named = [&](std::string_view id) {
    return std::find_if(ws->issues.begin(), ws->issues.end(), [&](const auto& i) { return i.id == id; });
  };
  named("ISS-05")->superseded_by.reset();
  named("ISS-08")->superseded_by = "ISS-01";
  auto added = *named("ISS-02");
  added.id = "ISS-00";
  ws->issues.push_back(std::move(added));
  ASSERT_TRUE(ws->save().ok());
  expect_as_whole_load("saved since");
  EXPECT_EQ(opened_store::open_store(repo.root)->issue_index()->replacing("ISS-01"),
            (std::vector<std::string>{"ISS-00", "ISS-02", "ISS-08"}));
}

// Records written outside any command and committed leave the kept index behind the
// store: it says by how many records, a bounded ask below that reads and writes nothing
// (the caller reads the records instead), and one above it brings the index up.
TEST(StoreIndex, AnIndexFarBehindTheStoreIsLeftAsItIsByABoundedAsk) {
  morvex_test::TempRepo repo;
  git_test::GitRepo::init(repo.root);
  ASSERT_TRUE(container::save_raw(workspace_test::demo_store(12), repo.root).ok());
  ASSERT_TRUE(olvet::model::git_remote::store::commit_store_mutation(repo.root, "first").ok());
  const auto behind = [&] {
    auto store = opened_store::open_store(repo.root);
    EXPECT_TRUE(store.ok()) << store.message();
    const auto base = olvet::model::git_remote::store::read_store_base(repo.root);
    EXPECT_TRUE(base.has_value());
    return store.ok() && base ? store_index::records_behind(*store->repo, store->store_dir, *base) : std::nullopt;
  };
  EXPECT_EQ(behind(), std::nullopt) << "no index is kept yet";
  ASSERT_NE(opened_store::open_store(repo.root)->issue_index(), nullptr);
  EXPECT_EQ(behind(), std::optional<std::size_t>(0));

  // Written as a tool outside the program would: the files alone, nothing noted.
  {
    namespace shard = olvet::model::project_store::shard;
    auto meta = container::load_meta(repo.root);
    ASSERT_TRUE(meta.ok()) << meta.message();
    for (const auto& record : workspace_test::demo_store(40).issues.entries) {
      const fs::path path = shard::record_path(repo.root / ".olvet", shard::RecordKind::Issue, record.issue_id);
      if (fs::exists(path)) continue;
      auto bytes = shard::encode_shard(path, record, meta->schema.wire_format_version);
      ASSERT_TRUE(bytes.ok()) << bytes.message();
      ASSERT_TRUE(base::atomic_file::write_file_atomic(path, *bytes).ok());
    }
  }
  ASSERT_TRUE(olvet::model::git_remote::store::commit_store_mutation(repo.root, "outside").ok());
  const auto far = behind();
  ASSERT_TRUE(far.has_value());
  EXPECT_EQ(*far, 28U) << "every added record is behind";
  const std::string kept = rows_file(repo.root) + file_text(repo.root / ".olvet" / "cache" / "issue-index-delta");
  EXPECT_EQ(opened_store::open_store(repo.root)->issue_index_within(*far - 1), nullptr);
  EXPECT_EQ(rows_file(repo.root) + file_text(repo.root / ".olvet" / "cache" / "issue-index-delta"), kept)
      << "a declined ask wrote the index";
  auto store = opened_store::open_store(repo.root);
  ASSERT_TRUE(store.ok()) << store.message();
  EXPECT_EQ(store->issue_index_within(*far - 1), nullptr);
  const auto index = store->issue_index();
  ASSERT_NE(index, nullptr) << "a declined ask keeps the value from asking without a bound";
  EXPECT_EQ(index->size(), 40U);
  EXPECT_EQ(behind(), std::optional<std::size_t>(0));
  EXPECT_EQ(index_text(repo.root), fresh_index_text(repo.root));
  EXPECT_NE(opened_store::open_store(repo.root)->issue_index_within(0), nullptr) << "a current index within no records";
}

}  // namespace
