#include "morvex/src/walk.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/src/file_stamp.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace {

// The stamp a walk takes is the one a later look at the file takes, so that a check
// after the walk may trust what was kept under it.
TEST(WalkFiles, EachFileCarriesTheStampALaterLookTakes) {
  morvex_test::TempRepo repo;
  repo.write("a.rs", "fn a() {}\n");
  repo.write("src/b.rs", "fn b() {}\n");
  std::map<std::string, base::file_stamp::FileStamp> met;
  morvex::walk::walk_files(repo.root, [](std::string_view, std::string_view) { return false; },
                           [&](const morvex::walk::FileMet& f) { met.emplace(std::string(f.relative), f.stamp); });
  ASSERT_EQ(met.size(), 2u);
  for (const auto& [relative, stamp] : met) {
    EXPECT_EQ(base::file_stamp::stamp_of(repo.root / relative), stamp) << relative;
  }
}

}  // namespace
