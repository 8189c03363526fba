#pragma once
// One repository with a bare `origin`: a clone whose `main` has one pushed commit and
// whose refs/olvet/store has one, pushed too; git reads no global or system
// configuration while the fixture lives.

#include <filesystem>
#include <string>

#include "src/model/git_remote/git_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/prepared_copy.hpp"

namespace git_test {

// Stands for the origin's path in a prepared clone's configuration.
inline constexpr std::string_view kOriginPlaceholder = "@ORIGIN@";

struct OriginFixture {
  morvex_test::EnvGuard global{"GIT_CONFIG_GLOBAL", "/dev/null"};
  morvex_test::EnvGuard nosystem{"GIT_CONFIG_NOSYSTEM", "1"};
  morvex_test::TempRepo place;
  std::filesystem::path origin;
  std::filesystem::path root;

  explicit OriginFixture(bool with_origin = true) {
    origin = place.root / "origin.git";
    root = place.root / "work";
    // Made once per build of the test program and copied: the origin's absolute path is
    // the copy's own.
    const bool copied = test_support::copy_prepared(
        with_origin ? "origin-fixture" : "origin-fixture-alone",
        [with_origin](const std::filesystem::path& made) {
          const std::filesystem::path bare = made / "origin.git";
          const std::filesystem::path work = made / "work";
          git(made, {"init", "-q", "--bare", "-b", "main", bare.string()});
          std::filesystem::create_directories(work);
          GitRepo::init(work);
          commit_file(work, "a.txt", "a\n", "first");
          const std::string store = git(work, {"commit-tree", "HEAD^{tree}", "-m", "store"});
          git(work, {"update-ref", "refs/olvet/store", store});
          if (with_origin) {
            git(work, {"remote", "add", "origin", bare.string()});
            git(work, {"push", "-q", "-u", "origin", "main", "refs/olvet/store"});
          }
          return !::testing::Test::HasFailure() &&
                 test_support::replace_in_file(work / ".git" / "config", bare.string(), std::string(kOriginPlaceholder));
        },
        place.root);
    EXPECT_TRUE(copied) << "could not prepare the origin and its clone";
    EXPECT_TRUE(test_support::replace_in_file(root / ".git" / "config", std::string(kOriginPlaceholder), origin.string()));
  }

  // A second clone of origin, with an identity, in place/<name>.
  std::filesystem::path clone(const std::string& name) const {
    const auto dir = place.root / name;
    git(place.root, {"clone", "-q", origin.string(), dir.string()});
    git(dir, {"config", "user.name", "Other"});
    git(dir, {"config", "user.email", "other@example.com"});
    return dir;
  }

  static std::string commit_file(const std::filesystem::path& dir, const std::string& path, const std::string& text,
                                 const std::string& message) {
    std::filesystem::create_directories((dir / path).parent_path());
    EXPECT_TRUE(base::atomic_file::write_file_atomic(dir / path, text).ok());
    git(dir, {"add", "-A", "--", path});
    git(dir, {"commit", "-q", "-m", message});
    return git(dir, {"rev-parse", "HEAD"});
  }

  std::string head(const std::filesystem::path& dir) const { return git(dir, {"rev-parse", "HEAD"}); }
  std::string origin_ref(const std::string& ref) const {
    const auto f = git_outcome(origin, {"rev-parse", "--verify", "--quiet", ref});
    return f.success() ? trimmed(f.out) : std::string();
  }
};

}  // namespace git_test
