/*
 * Checks the guard that stops an emptied record from being committed over a non-empty one in the
 * store ref. One clone is taken through the stages in order: no ref, a clean commit, emptied
 * records, a refused commit, a repair and an accepted commit. Each stage builds on the files and
 * the tip left by the one before, so the steps cannot be reordered.
 */
#include "src/model/git_remote/zero_byte.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/model/git_remote/store_sharing_fixture.hpp"

namespace fs = std::filesystem;
namespace zb = olvet::model::git_remote::zero_byte;
using git_test::git;
using morvex_test::TempRepo;
using sharing_test::Clone;
using sharing_test::commit;

TEST(ZeroByteGuard, EmptyRecordsOverPublishedOnesAreRegressions) {
  Clone c;
  // ISS-3 is empty from the start, so its predecessor is empty too and it never counts as a
  // regression.
  c.put_store({{"records/issues/ISS-1.rec", "one"},
               {"records/issues/ISS-2.rec", "two!"},
               {"records/issues/ISS-3.rec", ""},
               {"records/deep/er/ISS-4.rec", "four"}});
  EXPECT_EQ(zb::zero_byte_store_regressions(c.root)->size(), 0u) << "no store ref yet";
  commit(c);
  const std::string tip = c.tip();
  EXPECT_TRUE(zb::zero_byte_store_regressions(c.root)->empty());

  c.put("records/issues/ISS-2.rec", "");
  c.put("records/deep/er/ISS-4.rec", "");
  c.put("records/issues/ISS-5.rec", "");               // new and empty
  c.put("records/issues/ISS-1.rec.tmp.4711", "");      // not a record file
  c.put("records/issues/ISS-1.lock", "");
  fs::create_symlink("/nonexistent", c.root / ".olvet/records/issues/ISS-6.rec");  // links are not followed
  // Asked from a path below the root, the paths found still start at the repository root.
  auto found = zb::zero_byte_store_regressions(c.root / "sub");
  ASSERT_TRUE(found.ok()) << found.message();
  const std::string blob2 = git(c.root, {"rev-parse", tip + ":.olvet/records/issues/ISS-2.rec"});
  const std::string blob4 = git(c.root, {"rev-parse", tip + ":.olvet/records/deep/er/ISS-4.rec"});
  // Ordered by path, so `deep` comes before `issues`; the 4 is the size of the committed content,
  // "four" and "two!".
  const std::vector<zb::ZeroByteStoreRegression> expected = {
      {".olvet/records/deep/er/ISS-4.rec", tip, blob4, 4},
      {".olvet/records/issues/ISS-2.rec", tip, blob2, 4},
  };
  EXPECT_EQ(*found, expected);

  auto refused = zb::commit_doctor_store_mutation(c.root, "doctor");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(),
            "DOCTOR_ZERO_BYTE_REGRESSION: refusing to snapshot zero-byte record(s) over non-empty refs/olvet/store "
            "predecessors: .olvet/records/deep/er/ISS-4.rec (predecessor 4 bytes, blob " + blob4 + ", commit " + tip +
                "), .olvet/records/issues/ISS-2.rec (predecessor 4 bytes, blob " + blob2 + ", commit " + tip + ")");
  EXPECT_EQ(c.tip(), tip) << "nothing committed";

  // With both contents restored, the symbolic link is the only thing left to refuse.
  c.put("records/issues/ISS-2.rec", "two!");
  c.put("records/deep/er/ISS-4.rec", "four");
  auto linked = zb::commit_doctor_store_mutation(c.root, "doctor");
  ASSERT_FALSE(linked.ok()) << "a link among the records is never committed";
  EXPECT_NE(linked.message().find("ISS-6.rec is a symbolic link"), std::string::npos) << linked.message();
  EXPECT_EQ(c.tip(), tip);
  fs::remove(c.root / ".olvet/records/issues/ISS-6.rec");
  // The new empty ISS-5 is still there and does not block the commit, as it has no predecessor.
  ASSERT_TRUE(zb::commit_doctor_store_mutation(c.root, "doctor").ok());
  EXPECT_NE(c.tip(), tip);

  TempRepo outside;
  // Nothing to compare is a success with an empty list, and so is a missing directory.
  EXPECT_TRUE(zb::zero_byte_store_regressions(outside.root)->empty());
  std::vector<fs::path> none;
  EXPECT_TRUE(zb::collect_zero_byte_record_paths(outside.root / "missing", none).ok());
  EXPECT_TRUE(none.empty());
}
