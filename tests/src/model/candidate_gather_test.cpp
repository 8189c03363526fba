// Candidate gathering on a real project whose search falls back to keywords, so the
// concept scores are known exactly.
#include "src/model/candidate_gather.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "base/src/atomic_file.hpp"

#include "tests/src/model/issue_search/search_fixture.hpp"

namespace {

using namespace olvet::model::candidate_gather;
using search_test::IssueStatus;
using search_test::Project;
namespace fs = std::filesystem;

std::vector<std::string> ids(const std::vector<Candidate>& c) {
  std::vector<std::string> out;
  for (const auto& x : c) out.push_back(x.id);
  return out;
}

Project demo() {
  return Project({
      {"ISS-01", "login crash"},
      {"ISS-02", "login breaking change", "", IssueStatus::Done, {"breaking"}},
      {"ISS-03", "safety cleanup", "", IssueStatus::Backlog, {"safety"}, {"ISS-01"}},
      {"ISS-04", "login token refresh", "", IssueStatus::Active, {"breaking"}},
      {"ISS-05", "unrelated", "", IssueStatus::Backlog, {"safety"}},
      {"ISS-06", "Login docs", "", IssueStatus::Backlog, {"Safety"}},
  });
}

const std::string kNotes =
    "semantic issue search fell back to simple keyword matching: semantic embeddings are not cached yet; using simple "
    "keyword fallback while the local index warms; semantic issue embeddings are missing 6 of 6 (0 cached) and no "
    "resident owner is running; concept recall is partial until an Olvet session (MCP or desktop) embeds them";

TEST(CandidateGather, ConceptHitsAnchorsBlockedIssuesAndRanking) {
  Project p = demo();
  auto r = gather_candidates(p.root(), "login token", 2);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->lens, "login token");
  EXPECT_EQ(r->total_live, 5u);
  EXPECT_TRUE(r->concept_search_ran);
  // Keyword scores: ISS-04 4/6; ISS-01, the Done ISS-02 and ISS-06 2/6. The Done one is
  // skipped without counting, and top 2 stops before ISS-06.
  EXPECT_EQ(r->concept_hits, 2u);
  EXPECT_EQ(r->dropped_blocked, std::vector<std::string>{"ISS-03"});
  EXPECT_EQ(ids(r->candidates), (std::vector<std::string>{"ISS-04", "ISS-01", "ISS-05"}));
  EXPECT_EQ(r->note, kNotes);

  const float idf_login = std::log(4.0f / 3.0f) + 1.0f, idf_token = std::log(2.0f) + 1.0f;
  const auto& c = r->candidates;
  EXPECT_TRUE(c[0].by_concept && c[0].by_anchor);
  EXPECT_FLOAT_EQ(*c[0].concept_score, 4.0f / 6.0f);
  EXPECT_FLOAT_EQ(c[0].rank_score, 0.8f * (4.0f / 6.0f) + 0.2f);
  EXPECT_TRUE(c[1].by_concept && !c[1].by_anchor);
  EXPECT_FLOAT_EQ(c[1].rank_score, 0.8f * (2.0f / 6.0f) + 0.2f * idf_login / (idf_login + idf_token));
  EXPECT_EQ(c[2], (Candidate{"ISS-05", "unrelated", {"safety"}, std::nullopt, 0.0f, false, true}));
}

TEST(CandidateGather, EdgeCasesOfTopAndLens) {
  Project p = demo();
  struct Case {
    const char* name;
    const char* lens;
    std::size_t top;
    std::vector<std::string> order;
    std::vector<float> ranks;
  };
  const std::vector<Case> cases = {
      // Top 0: anchors only, ranked by lens evidence (ISS-04 holds both terms).
      {"top 0", "login token", 0, {"ISS-04", "ISS-05"}, {0.2f, 0.0f}},
      // No lens terms: every evidence 0, anchors without a score by id.
      {"stop words only", "the and of it", 0, {"ISS-04", "ISS-05"}, {0.0f, 0.0f}},
      // Equal ranks and concept scores keep workspace order; the anchor alone comes last.
      {"top covering all", "login", 10, {"ISS-01", "ISS-04", "ISS-06", "ISS-05"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = gather_candidates(p.root(), c.lens, c.top);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(ids(r->candidates), c.order);
    for (std::size_t i = 0; i < c.ranks.size(); ++i) EXPECT_FLOAT_EQ(r->candidates[i].rank_score, c.ranks[i]);
    if (c.top == 0) {
      EXPECT_EQ(r->concept_hits, 0u);
    }
    EXPECT_EQ(r->dropped_blocked, std::vector<std::string>{"ISS-03"});
    EXPECT_TRUE(r->note);
  }
}

TEST(CandidateGather, NoLiveIssuesAndALoadFailure) {
  Project done(std::vector<search_test::IssueSpec>{{"ISS-01", "x", "", IssueStatus::Done, {"breaking"}}});
  auto r = gather_candidates(done.root(), "anything", 5);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->total_live, 0u);
  EXPECT_TRUE(r->candidates.empty());

  morvex_test::TempRepo bare;
  EXPECT_FALSE(gather_candidates(bare.root, "x", 1).ok());
}

// The project's store.meta replaced by bytes that are no record right after its
// `good`-th open, so that one load of the project succeeds and the next fails: a
// reader that opened the real file keeps reading it, since the replacement is renamed
// over the path. The opens are seen through inotify.
struct FlakyStoreMeta {
  fs::path path;
  std::atomic<int> opens{0};
  std::atomic<int> good{std::numeric_limits<int>::max()};
  std::atomic<bool> stop{false};
  int watch = -1;
  std::thread watcher;

  explicit FlakyStoreMeta(fs::path p) : path(std::move(p)) {
    watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(watch, 0) << std::strerror(errno);
    EXPECT_GE(::inotify_add_watch(watch, path.parent_path().c_str(), IN_OPEN), 0) << std::strerror(errno);
    watcher = std::thread([this] {
      alignas(struct inotify_event) char buf[4096];
      while (!stop) {
        struct pollfd ready {watch, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        const ssize_t n = ::read(watch, buf, sizeof buf);
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const struct inotify_event*>(buf + at);
          at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
          if (event->len == 0 || std::string_view(event->name) != path.filename().native()) continue;
          if (++opens == good) {
            const fs::path bad = path.string() + ".bad";
            EXPECT_TRUE(base::atomic_file::write_file_in_place(bad, "not a store record").ok());
            fs::rename(bad, path);
          }
        }
      }
    });
  }
  ~FlakyStoreMeta() {
    stop = true;
    watcher.join();
    if (watch >= 0) ::close(watch);
  }
  // The opens made so far, once the watcher has seen them all.
  int settled_opens() const {
    int seen = -1;
    while (seen != opens) {
      seen = opens;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return seen;
  }
};

TEST(CandidateGather, ASearchThatCannotLoadTheProjectLeavesTheAnchors) {
  morvex_test::TempRepo dir;
  std::vector<search_test::IssueSpec> specs = {
      {"ISS-01", "login crash"},
      {"ISS-03", "safety cleanup", "", IssueStatus::Backlog, {"safety"}, {"ISS-01"}},
      {"ISS-04", "login token refresh", "", IssueStatus::Active, {"breaking"}},
      {"ISS-05", "unrelated", "", IssueStatus::Backlog, {"safety"}},
  };
  // Finished issues, which no gathering offers, make each load long enough for the
  // watcher to replace the file before the next one.
  for (int i = 100; i < 700; ++i) specs.push_back({"ISS-" + std::to_string(i), "archived", "", IssueStatus::Done});
  Project::write_issues_at(dir.root, specs);
  const fs::path meta_path = dir.root / ".olvet" / "store.meta";
  const std::string real = base::atomic_file::read_file(meta_path).value();
  FlakyStoreMeta meta(meta_path);
  // How many times one load reads the file.
  ASSERT_TRUE(olvet::model::workspace::Workspace::load(dir.root).ok());
  const int per_load = meta.settled_opens();
  ASSERT_GT(per_load, 0);

  // The gathering's own load succeeds; the one inside the search does not. A search
  // that started before the watcher replaced the file is tried again.
  base::Result<CandidateSet> r = base::error("not gathered");
  for (int attempt = 0; attempt < 20; ++attempt) {
    ASSERT_TRUE(base::atomic_file::write_file_atomic(meta_path, real).ok());
    meta.settled_opens();
    meta.opens = 0;
    meta.good = per_load;
    r = gather_candidates(dir.root, "login token", 2);
    meta.settled_opens();
    meta.good = std::numeric_limits<int>::max();
    if (!r.ok() || !r->concept_search_ran) break;
  }
  ASSERT_TRUE(r.ok()) << r.message();
  const auto failed = olvet::model::workspace::Workspace::load(dir.root);
  ASSERT_FALSE(failed.ok());
  EXPECT_FALSE(r->concept_search_ran);
  EXPECT_EQ(r->concept_hits, 0u);
  EXPECT_EQ(r->total_live, 4u);
  EXPECT_EQ(r->note, "concept search unavailable — using the safety/breaking anchor backstop only: " + failed.message());
  EXPECT_EQ(r->dropped_blocked, std::vector<std::string>{"ISS-03"});
  ASSERT_EQ(ids(r->candidates), (std::vector<std::string>{"ISS-04", "ISS-05"}));
  for (const auto& c : r->candidates) {
    EXPECT_FALSE(c.by_concept);
    EXPECT_TRUE(c.by_anchor);
    EXPECT_FALSE(c.concept_score);
  }
  EXPECT_FLOAT_EQ(r->candidates[0].rank_score, 0.2f);
  EXPECT_FLOAT_EQ(r->candidates[1].rank_score, 0.0f);
}

TEST(CandidateGather, TermsKeepTheLargestFieldWeight) {
  olvet::model::model_types::Issue a, b;
  a.id = "ISS-01", a.title = "Cache rebuild", a.description = "cache";
  b.id = "ISS-02", b.title = "x", b.description = "the cache", b.files = {"src/cache.cpp"};
  b.decision_refs = {"DEC-01"}, b.source_file = "notes";
  EXPECT_FLOAT_EQ(issue_terms(a).at("cache"), 1.0f);
  const auto tb = issue_terms(b);
  EXPECT_FLOAT_EQ(tb.at("cache"), 0.8f);
  EXPECT_FLOAT_EQ(tb.at("the"), 0.35f);
  EXPECT_FLOAT_EQ(tb.at("dec"), 0.25f);
  EXPECT_FLOAT_EQ(tb.at("notes"), 0.5f);
  EXPECT_FLOAT_EQ(tb.at("x"), 1.0f);  // one-letter runs stay here
  EXPECT_EQ(significant_terms("The cache, an API for it: rebuild"), (std::set<std::string>{"api", "cache", "rebuild"}));
}

}  // namespace
