/*
 * Ranks a project's issues against a query. A search hashes the loaded issues and compares them
 * with the embedding cache; those without a current vector go to the store owner's worker, and the
 * rest are scored against the embedded query. When the cache holds nothing current, the model
 * cannot be used or the vector sizes differ, the keyword match answers instead, with the reason.
 * The cache state is worked out before the ranking and goes with either kind of answer.
 */
#include "src/model/issue_search.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <unordered_set>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/owned_fd.hpp"
#include "base/src/total_order.hpp"
#include "base/src/json/writer.hpp"
#include "src/mcp/mod.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/issue_search/embed.hpp"
#include "src/model/store_owner_embed.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::issue_search {

namespace fs = std::filesystem;
using model_types::Issue;
using base::total_order::total_order_key;

namespace {

// Bounds how long a search can be held up by an owner that does not answer.
constexpr auto kProbeTimeout = std::chrono::milliseconds(150);

// Splits "host:port" or "[v6]:port".
bool split_addr(std::string_view addr, std::string& host, std::string& port) {
  // The last colon divides, so the colons of a bracketed address stay in the host: "[::1]:8080"
  // gives "[::1]" and "8080".
  const auto colon = addr.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == addr.size()) return false;
  std::string_view h = addr.substr(0, colon);
  // getaddrinfo takes a numeric IPv6 address without brackets, so "[::1]" becomes "::1".
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (h.empty()) return false;
  host = std::string(h);
  port = std::string(addr.substr(colon + 1));
  return true;
}

// Connects without blocking and waits at most the probe time; closes at once.
bool owner_answers(std::string_view addr) {
  std::string host, port;
  if (!split_addr(addr, host, port)) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Numbers only: a name lookup could block far longer than the probe time, which covers just the
  // connection. A host name therefore counts as no answer.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) return false;
  bool connected = false;
  const base::owned_fd::OwnedFd probe(::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (const int fd = probe.get(); fd >= 0) {
    int rc = ::connect(fd, found->ai_addr, found->ai_addrlen);
    if (rc == 0) {
      connected = true;
    } else if (errno == EINPROGRESS) {
      // Fixed once, so that a poll started again after a signal waits only for what is left of the
      // time.
      const auto deadline = std::chrono::steady_clock::now() + kProbeTimeout;
      for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) break;
        pollfd p{fd, POLLOUT, 0};
        rc = ::poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc == 1) {
          // A socket also becomes ready when its connection was refused; only a pending error of 0
          // means that somebody accepted it.
          int err = 0;
          socklen_t len = sizeof err;
          connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
        break;
      }
    }
  }
  ::freeaddrinfo(found);
  return connected;
}

// The positions must lie within `issues`; they are not checked here.
std::vector<std::string> ids_at(const std::vector<Issue>& issues, const std::vector<std::size_t>& positions) {
  std::vector<std::string> ids;
  ids.reserve(positions.size());
  for (std::size_t i : positions) ids.push_back(issues[i].id);
  return ids;
}

// Best effort: when no owner can be had the ids are dropped without a word, and a later search
// finds the same issues missing and hands them over again.
void enqueue(const fs::path& root, std::vector<std::string> ids) {
  auto owner = store_owner::start(root);
  if (owner.ok()) store_owner::enqueue_embed(*owner, std::move(ids));
}

}  // namespace

// Bytes outside ASCII letters and digits end a run, those of UTF-8 letters included. "Fix ISS-02,
// a fix" gives "02", "fix" and "iss": the single letter is dropped and the repeated word kept
// once.
std::set<std::string> tokenize(std::string_view text) {
  std::set<std::string> out;
  std::string run;
  auto flush = [&] {
    if (run.size() > 1) out.insert(run);
    run.clear();
  };
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      run.push_back(ch);
    } else if (c >= 'A' && c <= 'Z') {
      run.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      flush();
    }
  }
  // A run that reaches the end of the text has no separator after it to close it.
  flush();
  return out;
}

// A term earns 2 points in the title and 1 in the other texts, so 3 per term is the most and
// scores stay at or below 1. For "cache lock" the most is 6: "cache" in both places and "lock"
// only in the description make 4 points, a score of about 0.67.
SearchIssueSet lexical_fallback(const std::vector<Issue>& issues, std::string_view query, std::size_t limit,
                                SearchCacheState state, std::string reason) {
  SearchIssueSet out{std::move(state), {}, std::move(reason)};
  const auto terms = tokenize(query);
  // Without terms the division below would be by zero; the state and the reason are still handed
  // back.
  if (limit == 0 || terms.empty()) return out;
  const float max = 3.0f * static_cast<float>(terms.size());
  for (const auto& issue : issues) {
    const auto title = tokenize(issue.title);
    const auto body = tokenize(issue.description + "\n" + issue.resolution + "\n" + issue.retire_reason + "\n" +
                               issue.superseded_by.value_or(""));
    int points = 0;
    for (const auto& t : terms) points += (title.contains(t) ? 2 : 0) + (body.contains(t) ? 1 : 0);
    if (points != 0) out.hits.push_back(ScoredIssue{issue.id, issue.title, static_cast<float>(points) / max});
  }
  // Few distinct scores are possible, so ties are common; the id settles them.
  std::stable_sort(out.hits.begin(), out.hits.end(), [](const ScoredIssue& a, const ScoredIssue& b) {
    if (total_order_key(a.score) != total_order_key(b.score)) return total_order_key(a.score) > total_order_key(b.score);
    return a.id < b.id;
  });
  if (out.hits.size() > limit) out.hits.resize(limit);
  return out;
}

SearchCacheState derive_cache_state(const fs::path& root, std::uint64_t cached, std::uint64_t missing,
                                    std::uint64_t total) {
  const SearchCacheState::Counts counts{cached, missing, total};
  const auto endpoint = toolhost::sidecar::read_endpoint(mcp::sidecar_config(root));
  // An endpoint on record does not prove that its process still runs, so a connection decides.
  if (endpoint && owner_answers(endpoint->addr)) return {SearchCacheState::OwnerEmbedding{counts}};
  return {SearchCacheState::NoOwner{counts}};
}

void record_search_diagnostic(const fs::path& root, std::string_view stage, std::string_view detail) {
  const fs::path dir = git_remote::runtime::canonical_workspace_root(root) / ".olvet" / "cache";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 would give a negative time; it is written as 0.
  const auto ms = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  std::string line = "{\"detail\":";
  base::json::writer::append_string(line, detail);
  line += ",\"stage\":";
  base::json::writer::append_string(line, stage);
  line += fmt::format(",\"ts_ms\":{}}}\n", ms);
  // One write on an appending descriptor: lines of concurrent writers never interleave.
  const base::owned_fd::OwnedFd fd(
      ::open((dir / "issue-search-diagnostics.jsonl").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (fd) (void)::write(fd.get(), line.data(), line.size());
}

base::Result<SearchIssueSet> search_issues_with_status(const fs::path& root, std::string_view query,
                                                       std::size_t limit) {
  auto ws = workspace::Workspace::load(root);
  if (!ws.ok()) return ws.error();
  const std::vector<Issue>& issues = ws->issues;
  const std::uint64_t n = issues.size();
  if (n == 0) return SearchIssueSet{};

  // Taken once and used for both the partition and the scoring, so the two agree on which entries
  // are current.
  const auto hashes = cache::issue_hashes(issues);
  const fs::path path = cache::cache_path(root);
  auto loaded = cache::EmbeddingCache::load_with_note(path, kModelId);
  // A note comes with an empty cache, so every issue then counts as missing and the note becomes
  // the fallback reason below.
  if (loaded.note) record_search_diagnostic(root, "cache_load", *loaded.note);
  cache::EmbeddingCache& cached = loaded.cache;
  const auto parts = cached.partition_current(issues, hashes);

  SearchCacheState state{SearchCacheState::Complete{}};
  if (!parts.need.empty()) {
    // With 10 issues of which 7 are current, 3 ids are queued and the counts read 7, 3 and 10.
    enqueue(root, ids_at(issues, parts.need));
    state = derive_cache_state(root, parts.current.size(), parts.need.size(), n);
  }
  // With nothing to compare the query with, the model is not even loaded. A partly filled cache
  // goes on: only its current issues are ranked, and the state tells how many are left out.
  if (parts.current.empty()) {
    return lexical_fallback(issues, query, limit, state, loaded.note.value_or(std::string(kNotCachedYet)));
  }

  auto backend = embed::EmbeddingBackend::load();
  if (!backend.ok()) {
    record_search_diagnostic(root, "backend_load", backend.message());
    return lexical_fallback(issues, query, limit, state, fmt::format("semantic model unavailable: {}", backend.message()));
  }
  auto vectors = backend->embed({std::string(query)});
  if (!vectors.ok()) {
    record_search_diagnostic(root, "query_embedding", vectors.message());
    return lexical_fallback(issues, query, limit, state, fmt::format("query embedding failed: {}", vectors.message()));
  }
  if (vectors->empty()) {
    static constexpr std::string_view kNoVector = "the query produced no embedding";
    record_search_diagnostic(root, "query_embedding", kNoVector);
    return lexical_fallback(issues, query, limit, state, std::string(kNoVector));
  }
  const std::vector<float>& q = vectors->front();

  // A dimension of 0 means that none is recorded, as in a fresh cache, and is not compared.
  if (cached.dim != 0 && cached.dim != q.size()) {
    std::string message = fmt::format(
        "embedding dimension mismatch: cache has {}, model returned {}; rebuilding cache", cached.dim, q.size());
    record_search_diagnostic(root, "dimension_mismatch", message);
    // `select_to_embed` passes over ids whose entry has a matching hash, so the old entries must
    // go before the issues are queued again.
    cache::EmbeddingCache::fresh(kModelId, q.size()).save(path);
    std::vector<std::size_t> all(issues.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    enqueue(root, ids_at(issues, all));
    return lexical_fallback(issues, query, limit, derive_cache_state(root, 0, n, n), std::move(message));
  }

  SearchIssueSet out{std::move(state), cached.score_cached(parts.current, issues, hashes, q), std::nullopt};

  std::unordered_set<std::string_view> live;
  live.reserve(issues.size());
  for (const auto& issue : issues) live.insert(issue.id);
  const std::size_t before = cached.entries.size();
  // Entries of issues no longer in the project are dropped. An outdated entry of an issue that
  // still exists stays, and the file is written only when something went.
  std::erase_if(cached.entries, [&](const auto& entry) { return !live.contains(entry.first); });
  if (cached.entries.size() != before) cached.save(path);

  // Equal scores keep the order of the project's issues, which the partition and the scoring both
  // preserve.
  std::stable_sort(out.hits.begin(), out.hits.end(), [](const ScoredIssue& a, const ScoredIssue& b) {
    return total_order_key(a.score) > total_order_key(b.score);
  });
  if (out.hits.size() > limit) out.hits.resize(limit);
  return out;
}

}  // namespace olvet::model::issue_search
