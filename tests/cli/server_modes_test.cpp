// The tool server's modes as agents run them: `olvet mcp` over standard input/output
// with the repository's resident owner, `olvet mcp` where there is no store, `olvet
// serve` over loopback HTTP, concurrent writers through one owner and through one hub,
// and the hub's user service through the logging `systemctl` stand-in.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "cli/cli_fixture.hpp"
#include "cli/mcp_session.hpp"
#include "source_dir.hpp"
#include "src/mcp/mod.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/workspace.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Tests push the pids of processes they start directly into `started`. The resident owner is a
// grandchild that `olvet mcp` launches by itself, so it is found through its registered endpoint
// instead.
class ServerModesLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // 60000 ms keeps an idle owner alive for a minute, long enough for a test to look at its
    // endpoint and its /proc entry after the last call.
    env.push_back({"OLVET_OWNER_IDLE_TIMEOUT_MS", "60000"});
  }
  // Recorded processes go first, then the owner of `repo`. Both steps come before the base
  // teardown because the owner's pid is looked up through `repo`.
  void TearDown() override {
    for (pid_t pid : started) stop(pid);
    stop_owner();
    CliTest::TearDown();
  }

  Session mcp(const fs::path& path) { return Session{start({"--path", path.string(), "mcp"})}; }

  // Makes the plan named P, which `olvet new --plan P` in the terminal loop below relies on.
  void plan_p() { ASSERT_EQ(olvet({"plan", "new-plan", "P"}).status, 0); }

  std::optional<toolhost::sidecar::OwnerEndpoint> owner() const {
    return toolhost::sidecar::read_endpoint(olvet::mcp::sidecar_config(repo));
  }
  // Ends the owner this test's `olvet mcp` started, by its pid.
  void stop_owner() {
    // The pid must be above zero: `kill` with pid 0 would signal the test's own process group, and
    // a negative pid would name another group.
    if (const auto endpoint = owner(); endpoint && endpoint->pid > 0) stop(static_cast<pid_t>(endpoint->pid));
  }
  // Returns at once when the process is already gone, since `kill` then fails. Otherwise it waits
  // up to 100 polls of 50 ms, about 5 s, before falling back to SIGKILL.
  static void stop(pid_t pid) {
    if (::kill(pid, SIGTERM) != 0) return;
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(50ms);
    if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
  }
  // The issues of the store as its files hold them.
  std::size_t issue_count() const {
    // Loading from disk keeps the count independent of what the servers answered. A store that
    // does not load is recorded as a test failure and counts as 0 issues.
    const auto ws = olvet::model::workspace::Workspace::load(repo);
    EXPECT_TRUE(ws.ok()) << ws.message();
    return ws.ok() ? ws->issues.size() : 0;
  }
  // Looks for an exact commit subject in origin's store log up to 600 times, 50 ms apart, so a
  // push that lands some time after the answer is still found. That is about 30 s plus the time
  // git takes.
  bool origin_has(const std::string& subject) {
    for (int i = 0; i < 600; ++i) {
      for (const auto& s : store_log(origin)) {
        if (s == subject) return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // `olvet serve` on a port of the system's choice: its port and token, once it is up.
  std::optional<std::pair<std::uint16_t, std::string>> serve() {
    // The hub runs from `tmp`, not from the repository, so a call has to name the repository it
    // means through `root`.
    Child hub = start({"serve", "--port", "0"}, tmp);
    started.push_back(hub.pid);
    const auto port = hub_port(hub);
    // The token is read after `hub_port` returns, when the hub is up. A missing file becomes an
    // empty string, which the length check of 64 characters below turns into an empty result.
    std::string token(base::unicode::trim_view(
        base::atomic_file::read_file(tmp / "xdg-config" / "olvet" / "serve-token").value_or("")));
    if (!port || token.size() != 64) return std::nullopt;
    return std::pair{*port, std::move(token)};
  }

  std::vector<pid_t> started;
};

TEST_F(ServerModesLongTest, McpForwardsToAnOwnerStartedOnTheCanonicalRoot) {
  init_store();
  plan_p();
  const fs::path link = tmp / "link";
  fs::create_directory_symlink(repo, link);
  // The path goes through a symbolic link and ends in a dot. The owner must still be started on
  // the canonical root, or two spellings of one repository could end up with two owners.
  Session s = mcp(link / ".");
  s.open();
  const Json created = Session::value(s.ask(tool_call(1, "olvet_new", new_args("Filed by an agent"))));
  ASSERT_TRUE(created.is_object());
  EXPECT_EQ(created.at("target").at("root"), fs::canonical(repo).string());
  EXPECT_EQ(created.at("publish").at("state"), "pushed");
  const Json shown = Session::value(s.ask(tool_call(2, "olvet_show", Json{{"id", created.at("id")}})));
  EXPECT_EQ(shown.at("issue").at("title"), "Filed by an agent");
  EXPECT_TRUE(origin_has("chore(olvet): mcp olvet_new mutation"));

  const auto endpoint = owner();
  ASSERT_TRUE(endpoint);
  const std::string cmdline =
      base::atomic_file::read_file(fs::path("/proc") / std::to_string(endpoint->pid) / "cmdline").value_or("");
  std::vector<std::string> args;
  // /proc gives the arguments as one string with a NUL after each. For "a\0b\0" the first NUL is
  // at 1, so "a" is taken and start becomes 2; the next is at 3, so "b" is taken and start becomes
  // 4, the size, which ends the loop. A last argument without a NUL runs to the end of the string.
  for (std::size_t start = 0, end; start < cmdline.size(); start = end + 1) {
    end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    args.push_back(cmdline.substr(start, end - start));
  }
  ASSERT_EQ(args.size(), 4u) << cmdline;
  EXPECT_EQ(args[1], "--path");
  EXPECT_EQ(args[2], fs::canonical(repo).string());
  EXPECT_EQ(args[3], "mcp-owner");
  // The exe link shows which file the process really runs, whereas the first argument is just text
  // chosen by whoever started it.
  EXPECT_EQ(fs::read_symlink(fs::path("/proc") / std::to_string(endpoint->pid) / "exe"),
            fs::canonical(olvet_binary()));
  const RunResult r = s.close();
  EXPECT_EQ(r.status, 0) << r.err;
}

// Without a store the session still opens and the brief still works, while a tool that needs the
// store answers with an error. Neither call may create a store as a side effect, which the last
// line checks.
TEST_F(ServerModesLongTest, McpWithoutAStoreAnswersTheBriefAndTheStoreMessage) {
  Session s = mcp(repo);
  s.open();
  const Json brief = Session::value(s.ask(tool_call(1, "olvet_brief", Json::object())));
  EXPECT_FALSE(brief.value("brief", "").empty());
  const Json status = s.ask(tool_call(2, "olvet_status", Json::object()));
  ASSERT_TRUE(status.contains("error")) << status.dump();
  // -32602 is the JSON-RPC code for invalid params, so the refusal arrives as a protocol error and
  // not as a tool result.
  EXPECT_EQ(status.at("error").at("code"), -32602);
  EXPECT_NE(status.at("error").at("message").get<std::string>().find("has no Olvet store (.olvet/) yet"),
            std::string::npos);
  const RunResult r = s.close();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(olvet::model::model_paths::store_present(repo));
}

TEST_F(ServerModesLongTest, ConcurrentWritersThroughOneOwnerAllSucceed) {
  init_store();
  plan_p();
  constexpr int kSessions = 3, kEach = 4;
  std::vector<Session> sessions;
  for (int i = 0; i < kSessions; ++i) {
    sessions.push_back(mcp(repo));
    sessions.back().open();
  }
  // Every session sends all its calls before any answer is read.
  for (int i = 0; i < kSessions; ++i) {
    // Request ids run from 1 to 4 and repeat across sessions, which works because each session has
    // its own pipe. Sending 3 times 4 calls up front makes the owner hold several open requests at
    // once.
    for (int j = 0; j < kEach; ++j) sessions[i].send(tool_call(j + 1, "olvet_new", new_args(fmt::format("S{} W{}", i, j))));
  }
  for (auto& s : sessions) {
    // Answers are counted, not matched to their calls, so the order in which the owner finishes
    // them does not matter here.
    for (int j = 0; j < kEach; ++j) {
      const Json answer = s.next();
      EXPECT_FALSE(answer.contains("error")) << answer.dump();
    }
  }
  for (auto& s : sessions) EXPECT_EQ(s.close().status, 0);
  // 3 sessions times 4 calls must leave 12 issues on disk; a smaller number would mean that one
  // write replaced another although both were answered without an error.
  EXPECT_EQ(issue_count(), static_cast<std::size_t>(kSessions * kEach));
}

TEST_F(ServerModesLongTest, ARealOwnerIsRetired) {
  init_store();
  // The owner as `olvet mcp` starts it, serving until it is told to go.
  Child child = start({"--path", fs::canonical(repo).string(), "mcp-owner"});
  started.push_back(child.pid);
  std::optional<toolhost::sidecar::OwnerEndpoint> endpoint;
  // The assignment in the loop condition stops the wait as soon as an endpoint can be read. The
  // limit is 600 polls of 50 ms, about 30 s.
  for (int i = 0; i < 600 && !(endpoint = owner()); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(endpoint) << "the owner registered no endpoint";
  EXPECT_EQ(endpoint->pid, static_cast<std::uint32_t>(child.pid));

  const auto retired = olvet::mcp::retire_resident_owner(repo);
  ASSERT_TRUE(retired.ok()) << retired.message();
  // True means that an owner was there and was retired. The second call below must give false,
  // because by then none is left.
  EXPECT_TRUE(*retired);
  const RunResult r = child.finish_within(10s);
  // 137 is 128 plus 9, the status of a process ended by SIGKILL. Seeing it would mean that the
  // owner outlived the 10 s and had to be killed by the test.
  EXPECT_NE(r.status, 137) << "the owner was still running";
  const auto again = olvet::mcp::retire_resident_owner(repo);
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_FALSE(*again);
}

// One POST to the hub; the body of its answer.
std::string post(std::uint16_t port, const std::string& token, const std::string& body) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connection gives an empty body. Callers that parse without exceptions then hold a
  // discarded JSON value, which is not an object and so counts as a failed answer.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  // Content-Length is the body's size in bytes, and the blank line before the body ends the
  // headers. The hub needs both to know where the request stops.
  const std::string bytes = fmt::format(
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {}\r\nContent-Type: application/json\r\n"
      "Accept: application/json, text/event-stream\r\nContent-Length: {}\r\n\r\n{}",
      token, body.size(), body);
  (void)base::atomic_file::write_all(fd, bytes);
  std::string all;
  char chunk[8192];
  // Reading goes on until `read` returns 0 or fails, so the end of the answer is the moment the
  // hub closes the connection. The Content-Length of the answer is not looked at.
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) all.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  const auto split = all.find("\r\n\r\n");
  // Adding 4 skips the two line ends that close the headers. The HTTP status is dropped, so
  // callers judge an answer by its JSON alone; an answer without a header end gives an empty
  // string.
  return split == std::string::npos ? std::string() : all.substr(split + 4);
}

TEST_F(ServerModesLongTest, ConcurrentWritersThroughOneHubAllSucceed) {
  init_store();
  plan_p();
  const auto hub = serve();
  ASSERT_TRUE(hub);
  const std::uint16_t port = hub->first;
  const std::string token = hub->second;

  // Without `root` the hub refuses; with it, every concurrent write lands.
  const Json refused = Json::parse(post(port, token, tool_call(1, "olvet_status", Json::object()).dump()));
  EXPECT_NE(refused.at("error").at("message").get<std::string>().find("require an explicit repository `root`"),
            std::string::npos);
  constexpr int kWriters = 6;
  std::vector<std::thread> writers;
  std::atomic<int> ok{0};
  // The vector has its full size before the threads start and each writer touches just its own
  // slot, so it needs no lock. The success counter is shared and therefore atomic.
  std::vector<std::string> failures(kWriters);
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      Json args = new_args(fmt::format("Hub write {}", i));
      args["root"] = repo.string();
      // The `false` makes bad JSON a discarded value instead of an exception; an exception leaving
      // a thread's function would end the whole test program.
      const Json answer = Json::parse(post(port, token, tool_call(i + 1, "olvet_new", args).dump()), nullptr, false);
      if (answer.is_object() && answer.contains("result")) {
        ++ok;
      } else {
        failures[i] = answer.dump();
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(ok.load(), kWriters) << fmt::format("{}", fmt::join(failures, "\n"));
  EXPECT_EQ(issue_count(), static_cast<std::size_t>(kWriters));
  EXPECT_TRUE(origin_has("chore(olvet): mcp olvet_new mutation"));
}

// Three stdio sessions (through the resident owner), three HTTP clients of one hub and a
// terminal looping `olvet new`, all filing into one repository at once.
TEST_F(ServerModesLongTest, EveryDoorFilesIntoOneRepositoryWithoutCollisions) {
  init_store();
  plan_p();
  const auto hub = serve();
  ASSERT_TRUE(hub);
  const std::uint16_t port = hub->first;
  const std::string token = hub->second;
  // The contract file is written once, before the threads start, so the terminal loop only has to
  // name it.
  const fs::path contract = contract_file();

  // One filing attempt as its door reported it, in one shape for the terminal, the HTTP clients
  // and the stdio sessions, so that the comparison with the store below can treat them alike.
  struct Answer {
    std::string title;
    bool ok = false;
    std::string id;
    std::string text;  // what the door said
  };
  constexpr int kSessions = 3, kClients = 3, kEach = 15;
  std::vector<Session> sessions;
  for (int i = 0; i < kSessions; ++i) {
    sessions.push_back(mcp(repo));
    sessions.back().open();
  }
  std::atomic<bool> finished{false};
  std::vector<Answer> terminal_answers;
  std::thread terminal([&] {
    // The terminal has no fixed count: it keeps filing until the other two doors are done, so that
    // it competes with them for the whole run.
    for (int i = 0; !finished.load(); ++i) {
      Answer a;
      a.title = fmt::format("Terminal {}", i);
      const RunResult r = olvet({"new", a.title, "--description-file", contract.string(), "--plan", "P", "--labels",
                                 "mid", "--decisions", "none", "--depends-on", "none"});
      a.ok = r.status == 0;
      // Takes the id from between the brackets. In "Created [ISS-03] ..." the brackets are at 8
      // and 15, so 6 characters from position 9 give "ISS-03".
      if (const auto open = r.out.find('['), close = r.out.find(']'); a.ok && close != std::string::npos) {
        a.id = r.out.substr(open + 1, close - open - 1);
      }
      a.text = r.out + r.err;
      terminal_answers.push_back(std::move(a));
    }
  });
  // A tool call can fail in two ways: a frame without `result`, or a result with `isError` set.
  // Both leave `ok` false, and the whole frame is kept as text for the failure message.
  auto tool_answer = [](std::string title, const Json& frame) {
    Answer a;
    a.title = std::move(title);
    a.text = frame.dump();
    if (frame.is_object() && frame.contains("result") && !frame.at("result").value("isError", false)) {
      a.ok = true;
      a.id = frame.at("result").at("structuredContent").value("id", "");
    }
    return a;
  };
  std::vector<std::vector<Answer>> client_answers(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      for (int j = 0; j < kEach; ++j) {
        const std::string title = fmt::format("Hub {} call {}", i, j);
        Json args = new_args(title);
        args["root"] = repo.string();
        client_answers[i].push_back(
            tool_answer(title, Json::parse(post(port, token, tool_call(j + 1, "olvet_new", args).dump()), nullptr, false)));
      }
    });
  }
  // Every session sends all its calls before any answer is read.
  for (int i = 0; i < kSessions; ++i) {
    for (int j = 0; j < kEach; ++j) {
      sessions[i].send(tool_call(j + 1, "olvet_new", new_args(fmt::format("Session {} call {}", i, j))));
    }
  }
  std::vector<Answer> answers;
  for (int i = 0; i < kSessions; ++i) {
    for (int j = 0; j < kEach; ++j) {
      const Json frame = sessions[i].next();
      // Answers may come back in another order than the calls, so the title is rebuilt from the
      // request id: id 5 in session 2 belongs to "Session 2 call 4". A frame without an id falls
      // back to the reading position.
      const int call = frame.is_object() && frame.contains("id") ? frame.at("id").get<int>() - 1 : j;
      answers.push_back(tool_answer(fmt::format("Session {} call {}", i, call), frame));
    }
  }
  for (auto& c : clients) c.join();
  // The flag is set after the sessions have been read and the clients joined, and the terminal is
  // joined before its answers are used. Until that join its vector belongs to the terminal thread.
  finished = true;
  terminal.join();
  for (auto& s : sessions) EXPECT_EQ(s.close().status, 0);
  for (auto& list : client_answers) answers.insert(answers.end(), list.begin(), list.end());
  answers.insert(answers.end(), terminal_answers.begin(), terminal_answers.end());

  const auto ws = olvet::model::workspace::Workspace::load(repo);
  ASSERT_TRUE(ws.ok()) << ws.message();
  std::map<std::string, std::string> stored;  // title to id
  // `emplace` reports false when the title is already there, so an issue stored twice fails here.
  // The next loop does the same for ids, which catches two issues sharing one.
  for (const auto& issue : ws->issues) EXPECT_TRUE(stored.emplace(issue.title, issue.id).second) << issue.title;
  std::set<std::string> ids;
  for (const auto& issue : ws->issues) EXPECT_TRUE(ids.insert(issue.id).second) << "two issues are " << issue.id;
  int failed = 0;
  for (const Answer& a : answers) {
    const auto it = stored.find(a.title);
    // The answer and the store must agree both ways: a success that was not stored and a refusal
    // that was stored after all each fail this line.
    EXPECT_EQ(a.ok, it != stored.end()) << a.title << " answered " << a.text;
    if (a.ok && it != stored.end()) {
      EXPECT_EQ(a.id, it->second) << a.title;
    }
    if (!a.ok) ++failed;
  }
  EXPECT_EQ(failed, 0);
  EXPECT_GE(terminal_answers.size(), 1u);
  // The sessions and the clients bring 45 answers each, and the terminal adds as many as it
  // managed. The store must hold exactly the ones that succeeded.
  EXPECT_EQ(stored.size(), answers.size() - static_cast<std::size_t>(failed));

  // The bare origin ends up holding every stored issue.
  std::set<std::string> missing;
  for (int i = 0; i < 1200; ++i) {
    // The set is filled again on each pass and reduced by what origin lists now. The loop allows
    // 1200 passes, 50 ms apart, for the last pushes to land.
    missing = ids;
    std::stringstream listing(git_result(origin, {"ls-tree", "-r", "--name-only", "refs/olvet/store"}).out);
    for (std::string path; std::getline(listing, path);) {
      const auto slash = path.rfind('/');
      // Cuts the id out of the path. In ".olvet/records/issues/ISS-07.rec" the last slash is at 21
      // and the length is 32, so 32 - 21 - 5 = 6 characters remain: "ISS-07". Ids of other record
      // kinds are simply not in the set.
      if (path.ends_with(".rec")) missing.erase(path.substr(slash + 1, path.size() - slash - 5));
    }
    if (missing.empty()) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(missing.empty()) << fmt::format("origin lacks {}", fmt::join(missing, ", "));
}

// Clone B is one fetch behind when its agent files through `olvet mcp`: the id counts what
// origin holds, and an issue B filed while origin was away, met on origin under the same id,
// moves to the next free id in the same call's publish.
TEST_F(ServerModesLongTest, IssuesFiledThroughTheToolServerNeverTakeAnIdFiledInAnotherClone) {
  init_with_two_planned_issues();
  const fs::path b = tmp / "b";
  git(tmp, {"clone", "-q", origin.string(), b.string()});
  const auto a_env = env;
  // B's session must start with B's own home, so `env` is swapped just for the first `list` and
  // the start of `olvet mcp`. It is put back before A files anything, because the other helpers
  // run with the current `env`.
  env = own_home(tmp, env, "b");
  ASSERT_EQ(olvet({"list"}, "", b).status, 0);
  Session s = mcp(b);
  env = a_env;
  s.open();

  EXPECT_EQ(file_issue("Third from A", "P"), "ISS-03");
  const Json behind = Session::value(s.ask(tool_call(1, "olvet_new", new_args("Fourth from B"))));
  ASSERT_TRUE(behind.is_object());
  EXPECT_EQ(behind.at("id"), "ISS-04") << behind.dump();
  EXPECT_EQ(behind.at("publish").at("state"), "pushed") << behind.dump();

  const fs::path away = tmp / "origin-away.git";
  // With the bare repository renamed, B can neither fetch nor push. The issue is then committed in
  // B alone, as ISS-05, and its publish is reported as deferred.
  fs::rename(origin, away);
  const Json offline = Session::value(s.ask(tool_call(2, "olvet_new", new_args("Filed offline in B"))));
  ASSERT_TRUE(offline.is_object());
  EXPECT_EQ(offline.at("id"), "ISS-05") << offline.dump();
  EXPECT_EQ(offline.at("publish").at("state"), "deferred") << offline.dump();
  fs::rename(away, origin);
  EXPECT_EQ(file_issue("Fifth from A", "P"), "ISS-05");

  const Json next = Session::value(s.ask(tool_call(3, "olvet_new", new_args("Sixth from B"))));
  ASSERT_TRUE(next.is_object());
  // The new issue gets ISS-06, as B already holds an ISS-05 of its own. The offline issue then has
  // to give way to A's ISS-05 and takes the next free id, ISS-07.
  EXPECT_EQ(next.at("id"), "ISS-06") << next.dump();
  const Json& publish = next.at("publish");
  EXPECT_EQ(publish.at("state"), "pushed") << next.dump();
  EXPECT_EQ(publish.at("renumbered"), Json::parse(R"([{"from":"ISS-05","to":"ISS-07"}])")) << next.dump();
  EXPECT_EQ(publish.at("notes"), Json::array({"Note: ISS-05 was filed on origin by another clone meanwhile (a different "
                                              "issue); this clone's ISS-05 is now ISS-07."}));
  const Json shown = Session::value(s.ask(tool_call(4, "olvet_show", Json{{"id", "ISS-07"}})));
  EXPECT_EQ(shown.at("issue").at("title"), "Filed offline in B") << shown.dump();
  EXPECT_EQ(s.close().status, 0);
  if (const auto endpoint = toolhost::sidecar::read_endpoint(olvet::mcp::sidecar_config(b));
      endpoint && endpoint->pid > 0) {
    // The fixture's `stop_owner` looks up the owner of `repo` only. B's owner is a second process,
    // so its pid is handed to TearDown through `started`.
    started.push_back(static_cast<pid_t>(endpoint->pid));
  }

  std::vector<std::string> ids;
  std::stringstream listing(git_result(origin, {"ls-tree", "-r", "--name-only", "refs/olvet/store"}).out);
  for (std::string path; std::getline(listing, path);) {
    // The folder prefix is 22 characters long and the ids here are 6, so this cut fits ids with
    // two digits. The comparison below also relies on `ls-tree` listing names in sorted order.
    if (path.starts_with(".olvet/records/issues/") && path.ends_with(".rec")) ids.push_back(path.substr(22, 6));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"ISS-01", "ISS-02", "ISS-03", "ISS-04", "ISS-05", "ISS-06", "ISS-07"}));
  const fs::path fresh = tmp / "fresh";
  git(tmp, {"clone", "-q", origin.string(), fresh.string()});
  const RunResult listed = olvet({"list"}, "", fresh);
  EXPECT_EQ(listed.status, 0) << listed.err;
  for (const char* line : {"[ISS-03] Third from A", "[ISS-04] Fourth from B", "[ISS-05] Fifth from A",
                           "[ISS-06] Sixth from B", "[ISS-07] Filed offline in B"}) {
    EXPECT_NE(listed.out.find(line), std::string::npos) << listed.out;
  }
}

class ServiceCommandTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    const char* path = std::getenv("PATH");
    env.push_back({"PATH", (test_support::source_dir() / "tests/toolhost/stand_ins").string() + ":" +
                               (path != nullptr ? path : "/usr/bin:/bin")});
    env.push_back({"STANDIN_SYSTEMCTL_LOG", (tmp / "systemctl.log").string()});
  }
  fs::path unit() const { return tmp / "xdg-config" / "systemd" / "user" / "olvet-serve.service"; }
};

TEST_F(ServiceCommandTest, InstallAndRemoveSayWhatHappened) {
  // Removing a service that was not installed counts as success, but the message differs from the
  // one for a real removal further down.
  const RunResult none = olvet({"serve", "--uninstall-service"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "No olvet-serve.service was installed (" + unit().string() +
                          ")\n`olvet serve` no longer starts automatically.\n");

  const RunResult installed = olvet({"serve", "--install-service", "--port", "8321"});
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(installed.out, "Installed olvet-serve.service\n  unit:    " + unit().string() +
                               "\n  enabled: enabled\n  active:  active\n  serving: http://127.0.0.1:8321/mcp\n\nThe "
                               "hub now survives reboots and restarts if it ever crashes.\n");
  // The port must reach the command in the unit file, not just the printed address, or the
  // supervised hub would start on another port than announced.
  EXPECT_NE(read(unit()).find("serve --port 8321"), std::string::npos);

  const RunResult removed = olvet({"serve", "--uninstall-service"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Removed olvet-serve.service (" + unit().string() +
                             ")\n`olvet serve` no longer starts automatically.\n");
  EXPECT_FALSE(fs::exists(unit()));
}

TEST_F(ServiceCommandTest, ASupervisorThatDoesNotServeOrIsAbsentFails) {
  env.push_back({"STANDIN_SYSTEMCTL_ACTIVE", "inactive"});
  const RunResult idle = olvet({"serve", "--install-service"});
  // The unit is written here, yet the status is 1, because the supervisor reports the service as
  // inactive. Standard output leaves out the closing sentence about surviving reboots.
  EXPECT_EQ(idle.status, 1);
  EXPECT_EQ(idle.out, "Installed olvet-serve.service\n  unit:    " + unit().string() +
                          "\n  enabled: enabled\n  active:  inactive\n  serving: http://127.0.0.1:7977/mcp\n");
  EXPECT_NE(idle.err.find("\nThe supervisor was written but reports enabled=enabled, active=inactive, so the hub is "
                          "not being supervised.\n"),
            std::string::npos)
      << idle.err;

  // In the offline state the install stops before it reports anything, so standard output is empty
  // and the reason goes to standard error.
  env.push_back({"STANDIN_SYSTEMCTL_STATE", "offline"});
  const RunResult absent = olvet({"serve", "--install-service"});
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.out, "");
  // `rfind` with position 0 can match at the start only, so this is a prefix test.
  EXPECT_EQ(absent.err.rfind("olvet serve: ", 0), 0u) << absent.err;
}

}  // namespace
}  // namespace cli_test
