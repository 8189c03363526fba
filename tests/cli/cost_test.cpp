// What `new` and `edit` read of the store, counted by the kernel: on a store of 4 issues
// and on one of 300 they read the same store files, and of the issue record files only
// the one they change, on a store shared through a bare origin.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/base/src/files_read.hpp"
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

class CliCostLongTest : public CliTest {
 protected:
  // `count` more issues, filed by one batch.
  void file_many(int count) {
    std::string batch = "version = 1\n";
    for (int i = 0; i < count; ++i) {
      batch += "[[command]]\nop = \"new\"\ntitle = \"Filed in bulk " + std::to_string(i) +
               "\"\ndescription = \"\"\"**Concrete change:** a\n\n**Main surface:** b\n\n**Proof of done:** c\n\n"
               "**Out of scope:** d\n\"\"\"\n";
    }
    write(tmp / "many.toml", batch);
    const RunResult r = olvet({"batch", (tmp / "many.toml").string()});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // The record files among them (a record's lock file is not one).
  static std::set<std::string> records(const std::vector<std::string>& files) {
    std::set<std::string> out;
    for (const auto& f : files) {
      if (f.starts_with("records/") && f.ends_with(".rec")) out.insert(f);
    }
    return out;
  }
};

// The repository's configuration as an `edit` reads it, in process and in its `git
// push`; each reopening of the repository by a layer below reads it again.
constexpr int kConfigReadsOfEdit = 20;

TEST_F(CliCostLongTest, NewAndEditOpenTheSameStoreFilesAtAnySize) {
  init_with_two_planned_issues();
  struct Seen {
    std::vector<std::string> edit;
    std::vector<std::string> filed;
    int config_reads = 0;
  };
  std::map<int, Seen> seen;
  int issues = 2;
  for (const int size : {4, 300}) {
    SCOPED_TRACE(size);
    file_many(size - issues);
    issues = size;
    // The first command after the bulk filing brings the issue index up to date, and
    // a first edit leaves the rows it changed beside the index's rows file, as any
    // later one finds it.
    ASSERT_EQ(olvet({"show", "ISS-02"}).status, 0);
    ASSERT_EQ(olvet({"edit", "ISS-01", "--title", "Warmed at " + std::to_string(size)}).status, 0);
    const fs::path rows_file = repo / ".olvet" / "cache" / "issue-index";
    const std::string rows_before = read(rows_file);
    base_test::FilesRead opened(repo / ".olvet");
    base_test::FileOpens git_files(repo / ".git");
    const RunResult edited = olvet({"edit", "ISS-02", "--title", "Renamed at " + std::to_string(size)});
    ASSERT_EQ(edited.status, 0) << edited.err;
    seen[size].edit = opened.take();
    // The edit's commit writes its row beside the index, not the whole index again.
    EXPECT_EQ(read(rows_file), rows_before);
    // The repository is opened a few times per command, whatever the store holds: by
    // the command itself and by the `git push` it runs, each reading the configuration.
    const int config_reads = git_files.take()["config"];
    EXPECT_GT(config_reads, 0);
    EXPECT_LE(config_reads, kConfigReadsOfEdit);
    seen[size].config_reads = config_reads;
    const std::string id = file_issue("Filed at " + std::to_string(size), "P");
    ASSERT_FALSE(id.empty());
    seen[size].filed = opened.take();
    ++issues;
    EXPECT_EQ(records(seen[size].edit), (std::set<std::string>{"records/issues/ISS-02.rec"}));
    EXPECT_EQ(records(seen[size].filed), (std::set<std::string>{"records/issues/" + id + ".rec"}));
    // Both changes are on origin.
    EXPECT_EQ(store_tip(repo), store_tip(origin));
  }
  // Beside the records, the same store files at both sizes.
  const auto others = [](std::vector<std::string> files) {
    for (auto it = files.begin(); it != files.end();) it = it->starts_with("records/") ? files.erase(it) : ++it;
    return files;
  };
  EXPECT_EQ(others(seen[4].edit), others(seen[300].edit));
  EXPECT_EQ(others(seen[4].filed), others(seen[300].filed));
  EXPECT_LE(seen[300].config_reads, seen[4].config_reads);
  const RunResult shown = olvet({"show", "ISS-02"});
  EXPECT_NE(shown.out.find("Renamed at 300"), std::string::npos) << shown.out;
}

// A clone's first command checks origin's store out: that working store is the store ref's
// tip, file for file, so `show` there reads the issue's record through the index, not
// every record of the store.
TEST_F(CliCostLongTest, AFreshClonesShowReadsTheCardsRecordsAlone) {
  init_with_two_planned_issues();
  file_many(30);
  const Member fresh = member("fresh");
  const RunResult listed = as(fresh, {"list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("Olvet: 32 issues"), std::string::npos) << listed.out;
  base_test::FilesRead opened(fresh.dir / ".olvet");
  const RunResult shown = as(fresh, {"show", "ISS-02"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("[ISS-02] Second thing to build"), std::string::npos) << shown.out;
  EXPECT_EQ(records(opened.take()), (std::set<std::string>{"records/issues/ISS-02.rec"}));
}

}  // namespace
}  // namespace cli_test
