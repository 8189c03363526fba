// A writer killed at any moment of `new` leaves the store's issue index (its rows file
// and the delta beside it) whole: what is kept reads as the index built afresh for the
// tree it names, and the next command brings it to the store's tree.

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "src/model/git_remote/git_library.hpp"
#include "src/model/project_store/store_index.hpp"
#include "tests/cli/cli_fixture.hpp"
#include "tests/process_ended.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;
namespace gl = olvet::model::git_remote::git_library;
namespace store_index = olvet::model::project_store::store_index;

class CliIndexCrashLongTest : public CliTest {
 protected:
  // The tree the kept index names (its second line), or nothing without one.
  static std::optional<std::string> named_tree(const std::string& kept) {
    const std::size_t start = kept.find("\ntree ");
    if (start == std::string::npos) return std::nullopt;
    const std::size_t end = kept.find('\n', start + 1);
    return kept.substr(start + 6, end - start - 6);
  }

  // The index built afresh, in a store folder of its own, for a commit whose issues
  // folder is `tree` ("-": none).
  std::string fresh_for(const std::string& tree) {
    auto opened = gl::open_repository(repo);
    EXPECT_TRUE(opened.ok()) << opened.message();
    if (!opened.ok()) return {};
    std::vector<gl::PathChange> changes;
    if (tree != "-") {
      const auto id = gl::parse_object_id(tree);
      EXPECT_TRUE(id.has_value()) << tree;
      if (!id) return {};
      changes.push_back(gl::PathChange{".olvet/records/issues", *id, gl::EntryMode::Tree});
    }
    auto top = gl::updated_tree(**opened, std::nullopt, changes, "probe tree");
    EXPECT_TRUE(top.ok()) << top.message();
    if (!top.ok()) return {};
    auto commit = gl::write_commit(**opened, *top, {}, "probe", "probe commit");
    EXPECT_TRUE(commit.ok()) << commit.message();
    if (!commit.ok()) return {};
    const fs::path dir = tmp / ("fresh-" + std::to_string(++fresh_)) / ".olvet";
    fs::create_directories(dir / "cache");
    auto built = store_index::open_index(**opened, dir, commit->hex(), {});
    EXPECT_TRUE(built.ok()) << built.message();
    return store_index::kept_form(dir).value_or(std::string());
  }

  // What the store keeps is whole: the index built afresh for the tree it names.
  void expect_kept_whole() {
    const auto kept = store_index::kept_form(repo / ".olvet");
    if (!kept) return;  // none kept: nothing half written either
    const auto tree = named_tree(*kept);
    ASSERT_TRUE(tree.has_value()) << *kept;
    EXPECT_EQ(*kept, fresh_for(*tree));
  }

  int fresh_ = 0;
};

TEST_F(CliIndexCrashLongTest, AKilledWriterLeavesAnIndexThatReadsAsBuiltAfreshForItsTree) {
  init_with_two_planned_issues();
  ASSERT_EQ(olvet({"show", "ISS-01"}).status, 0);
  // How long one `new` runs here: the kills are spread over it.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_FALSE(file_issue("Timed", "P").empty());
  const auto span = std::chrono::steady_clock::now() - started;
  const fs::path contract = contract_file();
  constexpr int kMoments = 16;
  for (int moment = 0; moment < kMoments; ++moment) {
    SCOPED_TRACE("kill " + std::to_string(moment) + "/" + std::to_string(kMoments));
    Child filing = start({"new", "Killed filing " + std::to_string(moment), "--description-file", contract.string(),
                          "--plan", "P", "--decisions", "none", "--depends-on", "none"});
    std::this_thread::sleep_for(span * moment / kMoments);
    const test_support::LeftBehind left;
    ::kill(filing.pid, SIGKILL);
    (void)filing.finish();
    left.wait();
    test_support::wait_until_no_git_runs_on({repo, origin});
    expect_kept_whole();
    // A kill inside the store ref's update leaves its lock file, as a killed git does.
    fs::remove(repo / ".git" / "refs" / "olvet" / "store.lock");
    // The next command goes on from what was left, and the index follows the store.
    const RunResult next = olvet({"edit", "ISS-01", "--title", "After kill " + std::to_string(moment)});
    ASSERT_EQ(next.status, 0) << next.out << next.err;
    ASSERT_EQ(olvet({"show", "ISS-01"}).status, 0);
    const auto kept = store_index::kept_form(repo / ".olvet");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(named_tree(*kept), git(repo, {"rev-parse", "refs/olvet/store:.olvet/records/issues"}));
    expect_kept_whole();
  }
}

}  // namespace
}  // namespace cli_test
