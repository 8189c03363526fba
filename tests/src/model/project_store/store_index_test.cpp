#include "src/model/project_store/store_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/src/atomic_file.hpp"
#include "morvex/src/temp_repo.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace container = olvet::model::project_store::container;
namespace opened_store = olvet::model::opened_store;
using olvet::model::workspace::Workspace;

std::string index_text(const fs::path& root) {
  auto text = base::atomic_file::read_regular_file(root / ".olvet" / "cache" / "issue-index", std::size_t{1} << 24);
  EXPECT_TRUE(text.ok()) << text.message();
  return text.ok() ? *text : std::string();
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
  ASSERT_TRUE(ws->save().ok());
  ASSERT_TRUE(olvet::model::git_remote::store::commit_store_mutation(repo.root, "second").ok());
  const std::string kept = index_text(repo.root);
  EXPECT_NE(kept.find("Retitled"), std::string::npos);
  EXPECT_EQ(kept.find("ISS-03.rec"), std::string::npos);

  fs::remove(repo.root / ".olvet" / "cache" / "issue-index");
  {
    auto store = opened_store::open_store(repo.root);
    ASSERT_TRUE(store.ok()) << store.message();
    ASSERT_NE(store->issue_index(), nullptr);
  }
  EXPECT_EQ(kept, index_text(repo.root));
}

}  // namespace
