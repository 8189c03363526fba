#include "src/model/publish_state.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "base/src/datetime.hpp"
#include "morvex/src/temp_repo.hpp"
#include "src/model/git_remote/git_fixture.hpp"

namespace fs = std::filesystem;
namespace ps = olvet::model::publish_state;
using git_test::file_text;
using git_test::git;
using git_test::GitRepo;
using morvex_test::TempRepo;

namespace {

const std::string sha_a = "1111111111111111111111111111111111111111";
const std::string sha_b = "2222222222222222222222222222222222222222";

// A repository on main with a store ref and an origin whose push address differs
// from its fetch address.
struct PublishedRepo : GitRepo {
  std::string fetch_url = "/srv/origin.git";
  std::string push_url = "/srv/push.git";
  PublishedRepo() {
    git(root, {"update-ref", "refs/olvet/store", git(root, {"rev-parse", "HEAD"})});
    git(root, {"remote", "add", "origin", fetch_url});
    git(root, {"remote", "set-url", "--push", "origin", push_url});
  }
};

}  // namespace

TEST(PublishWatermarks, WrittenAsOneTablePerWatermarkAndReadBack) {
  TempRepo dir;
  ps::PublishWatermarks w;
  w.main = ps::RefWatermark{sha_a, "2025-06-01T10:00:00Z", "git@github.com:acme/tracker.git"};
  w.store_fetch = ps::RefWatermark{"", "2025-06-01T10:00:01.5Z", std::nullopt};
  ASSERT_TRUE(ps::write_watermarks(dir.root, w).ok());  // creates .olvet
  EXPECT_EQ(file_text(dir.root / ".olvet/publish-watermark.local.toml"),
            "[main]\n"
            "sha = \"" + sha_a + "\"\n"
            "at = \"2025-06-01T10:00:00Z\"\n"
            "url = \"git@github.com:acme/tracker.git\"\n"
            "\n"
            "[store_fetch]\n"
            "sha = \"\"\n"
            "at = \"2025-06-01T10:00:01.5Z\"\n");
  EXPECT_EQ(ps::load_watermarks(dir.root), w);

  w.store = ps::RefWatermark{sha_b, "2025-06-02T00:00:00Z", "/srv/o.git"};
  ASSERT_TRUE(ps::write_watermarks(dir.root, w).ok());
  EXPECT_EQ(ps::load_watermarks(dir.root), w);
}

TEST(PublishWatermarks, AnyUnreadablePartMakesTheWholeFileEmpty) {
  const std::string main_table = "[main]\nsha = \"" + sha_a + "\"\nat = \"2025-06-01T10:00:00Z\"\n";
  struct Row {
    std::string label;
    std::string text;
    bool reads;
  } rows[] = {
      {"other keys at both levels are ignored", "note = 1\n" + main_table + "extra = true\n[other]\nx = 1\n", true},
      {"a store table without at", main_table + "[store]\nsha = \"" + sha_b + "\"\n", false},
      {"a repeated key", "[main]\nsha = \"a\"\nsha = \"b\"\nat = \"x\"\n", false},
      {"a sha of another type", "[main]\nsha = 7\nat = \"2025-06-01T10:00:00Z\"\n", false},
      {"a time written as a TOML date-time", "[main]\nsha = \"a\"\nat = 2025-06-01T10:00:00Z\n", false},
      {"a url of another type", main_table + "url = false\n", false},
      {"not TOML", "[main\n", false},
      {"not UTF-8", "[main]\nsha = \"\xff\"\nat = \"x\"\n", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    TempRepo dir;
    dir.write(".olvet/publish-watermark.local.toml", row.text);
    const ps::PublishWatermarks w = ps::load_watermarks(dir.root);
    EXPECT_EQ(w.main.has_value(), row.reads);
    EXPECT_FALSE(w.store.has_value());
    EXPECT_FALSE(w.store_fetch.has_value());
  }
  TempRepo missing;
  EXPECT_EQ(ps::load_watermarks(missing.root), ps::PublishWatermarks{});
}

TEST(PublishWatermarks, WriteFailuresAreReported) {
  TempRepo dir;
  dir.write(".olvet", "a file where the folder belongs");
  EXPECT_FALSE(ps::write_watermarks(dir.root, ps::PublishWatermarks{}).ok());
}

TEST(PublishWatermarks, PushesRecordTheMainBranchAndTheStoreRefAtThePushAddress) {
  PublishedRepo repo;
  const std::string head = git(repo.root, {"rev-parse", "HEAD"});
  const std::string at = "2025-06-01T10:00:00Z";
  ps::record_published(repo.root, {"refs/heads/main:refs/heads/main", "refs/olvet/store:refs/olvet/store"}, at);
  ps::PublishWatermarks w = ps::load_watermarks(repo.root);
  EXPECT_EQ(w.main, (ps::RefWatermark{head, at, repo.push_url}));
  EXPECT_EQ(w.store, (ps::RefWatermark{head, at, repo.push_url}));
  EXPECT_FALSE(w.store_fetch.has_value());

  // Sources that do not resolve, and refs other than these two, change nothing.
  ps::record_published(repo.root,
                       {"refs/heads/missing:refs/heads/main", "refs/olvet/none:refs/olvet/store", "HEAD:refs/heads/x",
                        "refs/tags/v1:refs/tags/v1"},
                       "2025-07-01T00:00:00Z");
  EXPECT_EQ(ps::load_watermarks(repo.root), w);

  // Without origin there is no address.
  git(repo.root, {"remote", "remove", "origin"});
  ps::record_published(repo.root, {"refs/olvet/store"}, at);
  EXPECT_EQ(ps::load_watermarks(repo.root).store, (ps::RefWatermark{head, at, std::nullopt}));
}

TEST(PublishWatermarks, FetchesRecordTheTipNowAtTheMainCheckout) {
  PublishedRepo repo;
  TempRepo place;
  const fs::path worktree = place.root / "wt";
  git(repo.root, {"worktree", "add", "-q", "-b", "side", worktree.string()});
  for (const std::string& tip : {sha_a, std::string()}) {
    SCOPED_TRACE(tip.empty() ? "origin without a store ref" : "a fetched tip");
    const std::int64_t before = std::time(nullptr);
    ps::record_store_fetch(worktree, tip);
    const ps::PublishWatermarks w = ps::load_watermarks(repo.root);
    ASSERT_TRUE(w.store_fetch.has_value());
    EXPECT_EQ(w.store_fetch->sha, tip);
    EXPECT_EQ(w.store_fetch->url, repo.fetch_url);
    const auto at = base::datetime::parse_rfc3339(w.store_fetch->at);
    ASSERT_TRUE(at.has_value()) << w.store_fetch->at;
    EXPECT_TRUE(w.store_fetch->at.ends_with("Z"));
    EXPECT_GE(at->unix_seconds, before);
    EXPECT_LE(at->unix_seconds, std::time(nullptr));
    EXPECT_FALSE(fs::exists(worktree / ".olvet/publish-watermark.local.toml"));
  }
}
