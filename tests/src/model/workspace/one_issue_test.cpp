// Reading one issue without the rest of the store: the card it gives is the whole load's,
// byte for byte; it reads as many store files on a store of 3 issues as on one of 300;
// and it leaves every case it cannot answer as a whole load would to the whole load.
// Each store is committed on its store ref, so that its issue index has a base.
#include "src/model/workspace/one_issue.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "base/src/atomic_file.hpp"
#include "src/model/cli/render.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/shard.hpp"
#include "tests/base/src/files_read.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace container = olvet::model::project_store::container;
namespace shard = olvet::model::project_store::shard;
namespace issue_types = olvet::model::project_store::issue_types;
namespace one_issue = olvet::model::workspace::one_issue;
namespace render = olvet::model::cli::render;
using olvet::model::workspace::Workspace;

// ISS-01 is an umbrella of the done ISS-02, owned by Ann and citing DEC-01; ISS-03 names
// it as its replacement; the other issues are plain.
olvet::model::project_store::types::ProjectStore related_store(int issues) {
  // The edits below index the first three entries, so the store must be asked for with at least 3
  // issues.
  auto s = workspace_test::demo_store(issues);
  // A reference, so the edits land in the store that is returned.
  auto& e = s.issues.entries;
  issue_types::IssueRef one{issue_types::IssueRef::Local{"ISS-01"}};
  e[0].decomposed_into = {issue_types::IssueRef{issue_types::IssueRef::Local{"ISS-02"}}};
  e[0].owner_id = "ann";
  e[0].decision_refs = {"DEC-01"};
  e[0].description_md = "**Concrete change:** one\n";
  e[1].status = issue_types::IssueStatus::Done;
  e[1].closed_at = "2026-01-02T00:00:00Z";
  e[1].completed_by = "ann";
  e[2].status = issue_types::IssueStatus::Declined;
  e[2].closed_at = "2026-01-02T00:00:00Z";
  // The link is stored on ISS-03 only, yet the card of ISS-01 has to show "Supersedes: ISS-03".
  // That makes ISS-01 a case where its own record is not enough and a reader has to find who
  // points at it.
  e[2].superseded_by = one;
  e[2].retire_reason = "folded in";
  olvet::model::project_store::people_types::PersonRecord ann;
  // Matches the owner_id and completed_by set above; both hold this id and not the name.
  ann.user_id = "ann";
  ann.name = "Ann";
  s.people.entries.push_back(ann);
  olvet::model::project_store::decision_types::DecisionRecord d;
  d.decision_id = "DEC-01";
  d.title = "Keep records small";
  d.decision = "One file per record.";
  d.status = olvet::model::project_store::decision_types::DecisionStatus::Accepted;
  s.decisions.entries.push_back(d);
  return s;
}

// Holds both streams, so that comparing two cards also compares what was written to err.
struct Shown {
  std::string out;
  std::string err;
  friend bool operator==(const Shown&, const Shown&) = default;
};

Shown card(const Workspace& ws, std::string_view id) {
  std::ostringstream out;
  std::ostringstream err;
  render::cli_show(ws, id, out, err);
  return {out.str(), err.str()};
}

Workspace whole(const fs::path& root) { return Workspace::load(root).value(); }

// A repository whose store is committed on its store ref.
struct CommittedStore : git_test::GitRepo {
  // The GitRepo base is built first, so root is already a repository here. The store must be on
  // disk before commit_store_mutation can commit it. EXPECT is used because a fatal assertion
  // returns early, which googletest does not allow in a constructor.
  explicit CommittedStore(int issues) {
    EXPECT_TRUE(container::save_raw(related_store(issues), root).ok());
    EXPECT_TRUE(olvet::model::git_remote::store::commit_store_mutation(root, "store").ok());
  }
};

// An empty result means that the short read declines and the caller has to load the whole store.
// The store is opened afresh on each call, so what one call leaves for the next is on disk, not in
// this object.
std::optional<Workspace> near(const fs::path& root, std::string_view id) {
  auto store = olvet::model::opened_store::open_synced(root);
  return one_issue::load_issue_neighbourhood(store, id);
}

TEST(OneIssueLongTest, CardIsTheWholeLoadsAndReadsAsManyFilesAtAnySize) {
  const std::vector<std::string> ids = {"ISS-01", "ISS-02", "ISS-03", "ISS-04"};
  // Filled during the pass with 4 issues and compared in the pass with 300, so the small size has
  // to run first.
  std::vector<std::vector<std::string>> reads_at_four;
  for (int size : {4, 300}) {
    SCOPED_TRACE(size);
    CommittedStore repo(size);
    // Done before the file watch starts, so that the cost of building the index is not counted
    // among the reads.
    ASSERT_TRUE(near(repo.root, "ISS-01").has_value()) << "the first read makes the index";
    const Workspace all = whole(repo.root);
    base_test::FilesRead store_reads(repo.root / ".olvet");
    for (std::size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(ids[i]);
      (void)store_reads.take();
      // The only work between the two take() calls, so the list taken next belongs to this read
      // and not to the whole load or the rendering of cards.
      const auto read = near(repo.root, ids[i]);
      const std::vector<std::string> reads = store_reads.take();
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(card(*read, ids[i]), card(all, ids[i]));
      EXPECT_EQ(render::issue_view(*read, ids[i]), render::issue_view(all, ids[i]));
      if (size == 4) {
        reads_at_four.push_back(reads);
      } else {
        // Compares the lists and not just their lengths: the same files have to be read in the
        // same order at both sizes.
        EXPECT_EQ(reads, reads_at_four[i]) << "the read grows with the store";
      }
    }
    // Two cards that both lacked the relation would still be equal, so the reverse link is checked
    // on its own.
    EXPECT_NE(card(all, "ISS-01").out.find("Supersedes: ISS-03\n"), std::string::npos) << "the fixture relates them";
  }
}

// Each case first gets a successful read, so the index exists and the later refusal is due to the
// change alone.
TEST(OneIssue, LeavesToTheWholeLoadWhatOnlyItAnswersAlike) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& root)> change;
  };
  // The lambdas below capture this by reference, so the cases must not outlive this function.
  const auto issue_file = workspace_test::issue_file;
  const std::vector<Case> cases = {
      {"no store base", [](const fs::path& root) { fs::remove(root / ".olvet" / "cache" / "store-base"); }},
      {"a record written by someone else", [&](const fs::path& root) {
         // Puts a fifth file into a store indexed with four, which makes even the read of the
         // untouched ISS-01 decline.
         const auto other = base::atomic_file::read_file(issue_file(root, "ISS-04")).value();
         std::ofstream(issue_file(root, "ISS-09"), std::ios::binary) << other;
       }},
      {"the record damaged in place", [&](const fs::path& root) {
         std::ofstream(issue_file(root, "ISS-01"), std::ios::binary | std::ios::trunc) << "not a record";
       }},
      {"the record gone", [&](const fs::path& root) { fs::remove(issue_file(root, "ISS-01")); }},
      {"the record holds another issue", [&](const fs::path& root) {
         // The bytes form a good record, but its id is ISS-04 under the file name of ISS-01, so
         // being readable is not enough.
         const auto other = base::atomic_file::read_file(issue_file(root, "ISS-04")).value();
         std::ofstream(issue_file(root, "ISS-01"), std::ios::binary | std::ios::trunc) << other;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new repository for each case, so that one change does not carry over into the next.
    CommittedStore repo(4);
    ASSERT_TRUE(near(repo.root, "ISS-01").has_value());
    c.change(repo.root);
    EXPECT_FALSE(near(repo.root, "ISS-01").has_value());
  }
}

TEST(OneIssue, ShowsTheTimesAWholeLoadFillsAndWritesNone) {
  CommittedStore repo(4);
  ASSERT_TRUE(near(repo.root, "ISS-01").has_value());
  const fs::path file = workspace_test::issue_file(repo.root, "ISS-01");
  auto record = shard::read_shard<issue_types::IssueRecord>(file).value();
  // Clears a time that loading fills in, so that a value seen later cannot have come from the
  // file.
  record.started_at.reset();
  // Rewritten in place, as an older writer left it.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << shard::encode_shard(file, record, 2).value();
  // Taken after the rewrite and before both loads, so the comparison at the end would notice a
  // write by either of them.
  const auto bytes = base::atomic_file::read_file(file).value();
  const Workspace all = whole(repo.root);
  const auto read = near(repo.root, "ISS-01");
  ASSERT_TRUE(read.has_value());
  // The fill is made in memory, at the moment of each load: the cards agree but for it.
  auto without_times = [](Shown shown) {
    // Cuts from the first "Started" up to the end of that line but keeps the line break; a card
    // without the word is returned unchanged. The argument is a copy, so the caller's card is not
    // altered.
    const auto at = shown.out.find("Started");
    if (at != std::string::npos) shown.out.erase(at, shown.out.find('\n', at) - at);
    return shown;
  };
  EXPECT_EQ(without_times(card(*read, "ISS-01")), without_times(card(all, "ISS-01")));
  // The stored record has no started_at, so this value can only come from the fill in memory.
  EXPECT_TRUE(read->issues.front().started_at.has_value());
  EXPECT_EQ(base::atomic_file::read_file(file).value(), bytes) << "a read writes no record";
}

TEST(OneIssue, AnotherRecordDamagedInPlaceLeavesTheCardAsTheWholeLoadShowsIt) {
  const auto issue_file = workspace_test::issue_file;
  // ISS-04 has no link to ISS-01; ISS-03 names it as its replacement and ISS-02 is part of it. The
  // card therefore has to match both when the damage is unrelated and when it hits a record the
  // card refers to.
  for (const char* damaged : {"ISS-04", "ISS-03", "ISS-02"}) {
    SCOPED_TRACE(damaged);
    CommittedStore repo(4);
    ASSERT_TRUE(near(repo.root, "ISS-01").has_value());
    std::ofstream(issue_file(repo.root, damaged), std::ios::binary | std::ios::trunc) << "not a record";
    const Workspace all = whole(repo.root);
    // The whole load sets the damaged record aside and goes on, so there is still a card to
    // compare with.
    ASSERT_EQ(all.quarantined.size(), 1u);
    const auto read = near(repo.root, "ISS-01");
    ASSERT_TRUE(read.has_value()) << "the folder is unchanged, so the index still holds";
    EXPECT_EQ(card(*read, "ISS-01"), card(all, "ISS-01"));
  }
}

}  // namespace
