// Issue search on real projects: the semantic ranking over the cache, each keyword
// fallback with its reason and diagnostics stage, the owner probe and the log.
#include "src/model/issue_search.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "tests/src/model/issue_search/search_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace embed = olvet::model::issue_search::embed;
using namespace olvet::model::issue_search;
using search_test::IssueSpec;
using search_test::Project;
using State = SearchCacheState;

// Keeps the order of the hits, so comparing the result also checks the ranking.
std::vector<std::string> ids(const std::vector<ScoredIssue>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.id);
  return out;
}

// Uses EXPECT because the fatal ASSERT macros need a function returning void; a failed search
// yields an empty set and the test goes on.
SearchIssueSet search_ok(const fs::path& root, std::string_view query, std::size_t limit) {
  auto r = search_issues_with_status(root, query, limit);
  EXPECT_TRUE(r.ok()) << r.message();
  return r.ok() ? *r : SearchIssueSet{};
}

// A listening loopback socket and its port; closed at the end.
struct Listener {
  int fd = -1;
  int port = 0;
  // The zeroed port lets the kernel choose a free one, read back by getsockname. Nobody calls
  // accept: the kernel completes connections into the backlog, which is enough for a probe that
  // connects.
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
};

TEST(IssueSearch, TokensAreLowerCasedAsciiRunsOfTwoOrMore) {
  // The single letters "x" and "a" are dropped, and the non-ASCII "ü" separates like punctuation,
  // which leaves "ber" of "über".
  EXPECT_EQ(tokenize("Fix the LOGIN-bug_x a 42 über"), (std::set<std::string>{"fix", "the", "login", "bug", "42", "ber"}));
  EXPECT_TRUE(tokenize("a b ü").empty());
}

// The query has four terms worth at most 3 each, so scores are out of 12. An issue without a match
// is left out, and equal scores are ordered by id as text, which puts "ISS-10" before "ISS-9".
TEST(IssueSearch, KeywordScoresAndOrder) {
  const std::vector<olvet::model::model_types::Issue> issues = [] {
    std::vector<olvet::model::model_types::Issue> v(5);
    v[0].id = "ISS-9", v[0].title = "Login bug";
    v[1].id = "ISS-10", v[1].title = "Login bug";
    v[2].id = "ISS-03", v[2].title = "Other", v[2].description = "the login bug again";
    v[3].id = "ISS-04", v[3].title = "Nothing in common";
    v[4].id = "ISS-05", v[4].title = "x", v[4].superseded_by = "fix";
    return v;
  }();
  const State none{State::Complete{}};
  const auto r = lexical_fallback(issues, "fix the login bug", 10, none, "why");
  EXPECT_EQ(r.fallback_reason, "why");
  // Title hits count 2, body hits 1, out of 3 per query term.
  EXPECT_EQ(ids(r.hits), (std::vector<std::string>{"ISS-10", "ISS-9", "ISS-03", "ISS-05"}));
  // "login" and "bug" in the title: 2 + 2.
  EXPECT_FLOAT_EQ(r.hits[0].score, 4.0f / 12.0f);
  EXPECT_FLOAT_EQ(r.hits[2].score, 3.0f / 12.0f);  // the, login, bug in the description
  // Its one match is "fix" in `superseded_by`, which counts like a body hit.
  EXPECT_FLOAT_EQ(r.hits[3].score, 1.0f / 12.0f);

  struct Case {
    const char* query;
    std::size_t limit;
    std::size_t hits;
  };
  // "a" is too short to be a term, so nothing can match. "login BUG" finds the two titles and the
  // description, but not ISS-05, which matched on "fix" alone.
  for (const Case c : {Case{"a", 10, 0}, Case{"login", 0, 0}, Case{"login", 1, 1}, Case{"login BUG", 10, 3}}) {
    EXPECT_EQ(lexical_fallback(issues, c.query, c.limit, none, "r").hits.size(), c.hits) << c.query << c.limit;
  }
  // Two terms make the maximum 6, and both occur in the description alone.
  EXPECT_FLOAT_EQ(lexical_fallback({issues[2]}, "login bug", 1, none, "r").hits.at(0).score, 2.0f / 6.0f);
}

TEST(IssueSearch, AProjectWithoutIssuesIsCompleteAndTouchesNoCache) {
  Project p({});
  const auto r = search_ok(p.root(), "anything", 5);
  EXPECT_EQ(r.cache_state, State{State::Complete{}});
  EXPECT_TRUE(r.hits.empty());
  EXPECT_FALSE(r.fallback_reason);
  // The search must not create a cache file when there is nothing to embed.
  EXPECT_FALSE(fs::exists(p.cache_file()));
}

TEST(IssueSearch, WithoutACacheEveryIssueIsQueuedAndTheKeywordMatchAnswers) {
  Project p({{"ISS-01", "Login bug"}, {"ISS-02", "Render glitch"}});
  const auto r = search_ok(p.root(), "login", 5);
  // With two issues and no vectors the state carries 0, 2, 2.
  EXPECT_EQ(r.cache_state, (State{State::NoOwner{{0, 2, 2}}}));
  EXPECT_EQ(r.fallback_reason, std::string(kNotCachedYet));
  EXPECT_EQ(ids(r.hits), std::vector<std::string>{"ISS-01"});
  // The queued issues reach the worker, which cannot fetch the model here.
  EXPECT_TRUE(Project::eventually([&] { return !p.diagnostics_of("owner_embed").empty(); }));
  // rfind with position 0 is a starts-with test; the rest of the message depends on the failed
  // connection.
  EXPECT_EQ(p.diagnostics_of("owner_embed").at(0).rfind("could not fetch model config: ", 0), 0u);
  // A missing cache file is the normal first state, not a failed load, so it leaves no line.
  EXPECT_TRUE(p.diagnostics_of("cache_load").empty());
  // Limit 0: no hits, the same state.
  const auto none = search_ok(p.root(), "login", 0);
  EXPECT_TRUE(none.hits.empty());
  EXPECT_EQ(none.cache_state, (State{State::NoOwner{{0, 2, 2}}}));
}

TEST(IssueSearch, RanksCurrentIssuesByCosineAndDropsEntriesOfGoneIssues) {
  Project p({{"ISS-01", "the cat runs"}, {"ISS-02", "a sunny dog"}, {"ISS-03", "the dog is under x"}});
  // Must come before cache_all, which loads the model from the hub cache.
  p.install_model();
  p.cache_all();
  auto c = p.read_cache();
  // With the vector of ISS-01 this entry scores exactly as that issue does, so it could take a
  // place among the hits if it were not dropped.
  c.entries["ISS-99"] = c.entries.at("ISS-01");  // an issue deleted since
  c.save(p.cache_file());

  // The expected ranking is worked out apart from the search, from the cached vectors and a query
  // embedded by the same model.
  auto backend = embed::EmbeddingBackend::load();
  ASSERT_TRUE(backend.ok()) << backend.message();
  const auto q = backend->embed({"the dog"});
  ASSERT_TRUE(q.ok());
  std::vector<std::pair<float, std::string>> expected;
  // The loop binds to a member of the returned cache, which keeps the whole temporary alive until
  // the loop ends.
  for (const auto& [id, e] : p.read_cache().entries) {
    if (id != "ISS-99") expected.emplace_back(cache::cosine(q->at(0), e.vec), id);
  }
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

  const auto r = search_ok(p.root(), "the dog", 2);
  EXPECT_EQ(r.cache_state, State{State::Complete{}});
  EXPECT_FALSE(r.fallback_reason);
  ASSERT_EQ(r.hits.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(r.hits[i].id, expected[i].second);
    EXPECT_NEAR(r.hits[i].score, expected[i].first, 1e-6);
  }
  // Read from disk again: the search also removed the stale entry from the file, not just from its
  // answer.
  EXPECT_EQ(p.read_cache().entries.count("ISS-99"), 0u);
  EXPECT_EQ(p.read_cache().entries.size(), 3u);
  EXPECT_TRUE(p.diagnostics().empty());

  // A query of one letter still ranks on the semantic path; limit 0 keeps no hit.
  EXPECT_EQ(search_ok(p.root(), "x", 10).hits.size(), 3u);
  const auto none = search_ok(p.root(), "the dog", 0);
  EXPECT_TRUE(none.hits.empty());
  EXPECT_FALSE(none.fallback_reason);
  EXPECT_EQ(none.cache_state, State{State::Complete{}});
}

// Each case breaks one step on the way to the semantic ranking: reading the cache, loading the
// model, embedding the query. The search must still succeed, with the keyword hits, a reason and
// one diagnostics line of the matching stage.
TEST(IssueSearch, EachFallbackHasItsReasonAndDiagnosticsStage) {
  struct Case {
    const char* name;
    std::optional<tiny_model::Options> model;  // none: nothing in the hub cache
    std::string cache_text;  // empty: a full cache of vectors current by hash
    std::string query;
    std::string stage;
    std::string reason_prefix;
    // Expected keyword hits. The white-space query has no terms, so its list is empty.
    std::vector<std::string> hits;
  };
  const std::string m = std::string(cache::kModelId);
  const std::vector<std::string> login = {"ISS-01"};
  const std::vector<Case> cases = {
      {"unparsable cache", tiny_model::Options{}, "{not json", "login", "cache_load", "embedding cache is unreadable: ",
       login},
      {"cache of another model", tiny_model::Options{}, R"({"model_id":"other","dim":0,"entries":{}})", "login",
       "cache_load", "embedding cache model mismatch: cache has other, expected " + m, login},
      {"model unavailable", std::nullopt, "", "login", "backend_load",
       "semantic model unavailable: could not fetch model config: ", login},
      // Without special tokens a query of white space alone has no tokens to embed.
      {"query not embedded", tiny_model::Options{.no_post_processor = true}, "", " \t ", "query_embedding",
       "query embedding failed: tokenize: text 1 gives no tokens", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project p(std::vector<IssueSpec>{{"ISS-01", "Login bug"}});
    if (c.model) p.install_model(*c.model);
    if (c.cache_text.empty()) {
      // Vectors of another length, current by hash, so the search reaches the backend.
      auto full = cache::EmbeddingCache::fresh(cache::kModelId, 2);
      // The hash of the present content makes the entry count as current, hence the Complete state
      // below. The length of 2 does not matter, as both cases fail before a query vector could be
      // compared.
      full.entries["ISS-01"] = {{1.0f, 0.0f}, cache::issue_hashes(p.issues()).at(0)};
      full.save(p.cache_file());
    } else {
      p.repo.write(".olvet/cache/issue-embeddings.json", c.cache_text);
    }
    const auto r = search_ok(p.root(), c.query, 5);
    // Fatal, because the lines below dereference the reason.
    ASSERT_TRUE(r.fallback_reason);
    EXPECT_EQ(r.fallback_reason->rfind(c.reason_prefix, 0), 0u) << *r.fallback_reason;
    // An unusable cache leaves the issue to the worker; the others stop after the cache.
    const State state = c.cache_text.empty() ? State{State::Complete{}} : State{State::NoOwner{{0, 1, 1}}};
    EXPECT_EQ(r.cache_state, state);
    EXPECT_EQ(ids(r.hits), c.hits);
    // Filtered by stage, since the worker may add lines of its own stage meanwhile.
    const auto logged = p.diagnostics_of(c.stage);
    ASSERT_EQ(logged.size(), 1u);
    // The cache note is the reason itself; the backend's message follows the prefix.
    EXPECT_NE(r.fallback_reason->find(logged[0]), std::string::npos);
  }
}

// The cache claims 384 values per vector while the tiny model returns 8. The search notices this
// once it has the query vector, answers by keywords and starts the cache afresh.
TEST(IssueSearch, ACacheOfOtherLengthIsRebuiltForTheModel) {
  Project p({{"ISS-01", "the cat"}, {"ISS-02", "the dog"}});
  p.install_model();
  const auto hashes = cache::issue_hashes(p.issues());
  auto wide = cache::EmbeddingCache::fresh(cache::kModelId, 384);
  // The hash is current, so the length is the one thing wrong with this entry.
  wide.entries["ISS-01"] = {std::vector<float>(384, 0.05f), hashes[0]};
  wide.save(p.cache_file());

  const auto r = search_ok(p.root(), "cat", 5);
  const std::string message = "embedding dimension mismatch: cache has 384, model returned 8; rebuilding cache";
  EXPECT_EQ(r.fallback_reason, message);
  // Both issues are pending, including ISS-01, whose hash was current: a vector of the wrong
  // length is of no use.
  EXPECT_EQ(r.cache_state, (State{State::NoOwner{{0, 2, 2}}}));
  EXPECT_EQ(ids(r.hits), std::vector<std::string>{"ISS-01"});
  EXPECT_EQ(p.diagnostics_of("dimension_mismatch"), std::vector<std::string>{message});
  // The file now holds the model's length; the worker refills it with both issues.
  EXPECT_EQ(p.read_cache().dim, 8u);
  // The worker writes from its own thread, so the file is polled until both entries are there.
  EXPECT_TRUE(Project::eventually([&] { return p.read_cache().entries.size() == 2; }));
  for (const auto& [_, e] : p.read_cache().entries) EXPECT_EQ(e.vec.size(), 8u);
  // Comes after the wait, so both vectors are in the file and the ranking no longer falls back.
  const auto again = search_ok(p.root(), "cat", 5);
  EXPECT_FALSE(again.fallback_reason);
  EXPECT_EQ(again.cache_state, State{State::Complete{}});
}

TEST(IssueSearch, TheOwnerProbeAnswersOnlyForAListeningEndpoint) {
  Project p({});
  // No owner file exists yet. The three counts come back unchanged in either state.
  EXPECT_EQ(derive_cache_state(p.root(), 1, 2, 3), (State{State::NoOwner{{1, 2, 3}}}));
  // Lives to the end of the test, so its port accepts connections during all the cases.
  Listener listening;
  struct Case {
    const char* name;
    std::string file;
    bool owner;
  };
  // The listener is closed when the lambda returns, which leaves a port that was valid a moment
  // ago but now has no listener.
  const int closed_port = [] {
    Listener l;
    return l.port;
  }();
  // Doubled braces are fmt's escape for literal ones. The cases with no token and with a repeated
  // "addr" name the listening port, so their refusal must come from reading the file and not from
  // a failed connection.
  const std::vector<Case> cases = {
      {"listening", fmt::format(R"({{"addr":"127.0.0.1:{}","token":"t","pid":1}})", listening.port), true},
      {"closed port", fmt::format(R"({{"addr":"127.0.0.1:{}","token":"t","pid":1}})", closed_port), false},
      {"no token", fmt::format(R"({{"addr":"127.0.0.1:{}","pid":1}})", listening.port), false},
      {"repeated addr",
       fmt::format(R"({{"addr":"127.0.0.1:{0}","addr":"127.0.0.1:{0}","token":"t","pid":1}})", listening.port), false},
      {"not an address", R"({"addr":"nowhere","token":"t","pid":1})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.repo.write(".olvet/cache/mcp-owner.json", c.file);
    // The path given is the `.olvet` folder; the listening case shows that the owner file beneath
    // it is found from there.
    const auto state = derive_cache_state(p.root() / ".olvet", 1, 2, 3);
    if (c.owner) {
      EXPECT_EQ(state, (State{State::OwnerEmbedding{{1, 2, 3}}}));
    } else {
      EXPECT_EQ(state, (State{State::NoOwner{{1, 2, 3}}}));
    }
  }
}

TEST(IssueSearch, DiagnosticsLinesAreWholeAndInKeyOrder) {
  Project p({});
  record_search_diagnostic(p.root(), "cache_load", "a \"quoted\"\nline");
  const auto text = base::atomic_file::read_file(p.root() / ".olvet/cache/issue-search-diagnostics.jsonl").value();
  // The time stamp varies, so the comparison stops right before its value. The newline in the
  // detail is stored as an escape, which keeps the record on one physical line.
  EXPECT_EQ(text.rfind(R"({"detail":"a \"quoted\"\nline","stage":"cache_load","ts_ms":)", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n');

  // Long lines from several threads at once: if a record were written in pieces, others could land
  // between them and the mixed line would fail to parse.
  const std::string long_detail(5000, 'z');
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) record_search_diagnostic(p.root(), "owner_embed", long_detail);
    });
  }
  // The threads must have finished before the file is read and before the locals they hold by
  // reference go away.
  for (auto& w : writers) w.join();
  const auto lines = p.diagnostics();  // each line parses on its own
  // 4 threads with 50 records each, plus the quoted one from above.
  ASSERT_EQ(lines.size(), 201u);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].second, long_detail);
}

}  // namespace
