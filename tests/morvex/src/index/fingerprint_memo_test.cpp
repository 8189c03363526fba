#include "morvex/src/index/fingerprint_memo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvex/src/temp_repo.hpp"

namespace fresh = morvex::index::freshness;
namespace fs = std::filesystem;
using morvex_test::TempRepo;

namespace {

constexpr char kRule = '\1';

struct Files {
  TempRepo repo;
  std::vector<fs::path> paths;
  explicit Files(int count) {
    for (int i = 0; i < count; ++i) {
      repo.write("f" + std::to_string(i), "bytes " + std::to_string(i));
      paths.push_back(repo.root / ("f" + std::to_string(i)));
    }
  }
  fresh::FileStamp stamp(std::size_t i) const { return *base::file_stamp::stamp_of(paths[i]); }
  // One pass over every file as the freshness check makes it: a miss is hashed and kept.
  int pass(fresh::FingerprintMemo& memo) const {
    int hits = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (memo.find(paths[i], kRule, stamp(i))) {
        ++hits;
      } else {
        memo.keep(paths[i], kRule, stamp(i), "digest " + std::to_string(i));
      }
    }
    return hits;
  }
};

// A tree one file larger than the memo: every later pass still finds all but the files
// beyond the limit, instead of starting over at each fill and finding none.
TEST(FingerprintMemo, ATreeLargerThanTheLimitKeepsHittingUpToTheLimit) {
  Files files(5);
  fresh::FingerprintMemo memo(4);
  EXPECT_EQ(files.pass(memo), 0);
  for (int round = 0; round < 3; ++round) EXPECT_EQ(files.pass(memo), 4) << "round " << round;
  EXPECT_EQ(memo.size(), 4u);
  EXPECT_EQ(memo.find(files.paths[0], kRule, files.stamp(0)), "digest 0");
  EXPECT_EQ(memo.find(files.paths[0], '\0', files.stamp(0)), std::nullopt) << "another rule is another entry";
}

// A changed or removed file's entry answers nothing, and a full memo makes room by
// dropping such entries before it refuses files.
TEST(FingerprintMemo, ChangedAndRemovedFilesAnswerNothingAndMakeRoom) {
  Files files(4);
  fresh::FingerprintMemo memo(3);
  files.pass(memo);
  ASSERT_EQ(memo.size(), 3u);
  const fresh::FileStamp old = files.stamp(0);
  files.repo.write("f0", "other and longer bytes");
  EXPECT_EQ(memo.find(files.paths[0], kRule, files.stamp(0)), std::nullopt);
  EXPECT_EQ(memo.find(files.paths[0], kRule, old), "digest 0") << "only the stamp it was kept under";
  fs::remove(files.paths[1]);
  // Room is looked for once in as many new files as the limit, so that a full memo costs
  // no sweep per file.
  for (int offered = 0; offered < 3 && !memo.find(files.paths[3], kRule, files.stamp(3)); ++offered) {
    memo.keep(files.paths[3], kRule, files.stamp(3), "digest 3");
  }
  EXPECT_EQ(memo.find(files.paths[3], kRule, files.stamp(3)), "digest 3");
  EXPECT_EQ(memo.find(files.paths[2], kRule, files.stamp(2)), "digest 2") << "a live entry stays";
  EXPECT_EQ(memo.size(), 2u);
}

}  // namespace
