// The built `morvex` as a tool server: `mcp` over its standard input/output, `serve` as
// the loopback hub with its busy refusal, and the hub's user service against a logging
// `systemctl` stand-in.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "base/src/process.hpp"
#include "source_dir.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/morvex/cli/morvex_run.hpp"
#include "tests/morvex/src/git_repo.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/toolhost/src/child.hpp"
#include "tests/toolhost/src/round_trip.hpp"
#include "toolhost/src/socket.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using morvex_cli_test::Env;
using toolhost_test::Child;

// Drives the built program from outside and checks what it gives back: JSON-RPC lines through a
// child's pipes, HTTP answers from a loopback port, and the exit status, text and files of the
// service commands. Home supplies temporary folders and the variables that point a child at them;
// Hub and Service build on it, adding a running server or a unit to install. Requests made by rpc
// and call go out through a Child's input or through post, with the token the hub left on disk.
// GatedGit holds a request open by marker files, so a Hub must be up before the gate is armed. A
// file that cannot be opened reads as an empty string here, which the token polling and the call
// log rely on.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The default is an empty object, not null, so rpc(1, "ping") dumps as
// {"id":1,"jsonrpc":"2.0","method":"ping","params":{}}.
Json rpc(int id, const std::string& method, Json params = Json::object()) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

// A tool call is one fixed method, tools/call; the tool's own name and arguments sit one level
// down, inside params.
Json call(int id, const std::string& tool, Json arguments = Json::object()) {
  return rpc(id, "tools/call", {{"name", tool}, {"arguments", std::move(arguments)}});
}

// A temporary home and configuration folder for everything the server writes.
struct Home {
  // Stays the first member: the three paths below are initialised from dir.root, and members are
  // initialised in the order they are declared.
  morvex_test::TempRepo dir;
  fs::path home = dir.root / "home";
  fs::path config = dir.root / "config";
  fs::path root = dir.root / "repo";
  Home() {
    fs::create_directories(home);
    fs::create_directories(config);
    // Has to exist before a child starts, because it is passed as --root and is also the working
    // folder of one-shot commands.
    fs::create_directories(root);
  }
  // Builds NAME=value strings, the form Child is given here; morvex_cli_test::Env holds pairs
  // instead, so the two are not interchangeable. The caller's entries come first and the two
  // folders are appended.
  std::vector<std::string> env(std::vector<std::string> more = {}) const {
    more.push_back("HOME=" + home.string());
    more.push_back("XDG_CONFIG_HOME=" + config.string());
    return more;
  }
};

TEST(MorvexStdioServer, AnswersLineByLineWithoutMakingAnIndexAndEndsWithItsInput) {
  Home h;
  // Not authorised: the server command runs all the same.
  Child child({morvex_cli_test::morvex_binary().string(), "mcp", "--root", h.root.string()},
              h.env({"MORVEX_CLI="}));
  // Four requests and a notification are written before any answer is read, so the reads below
  // pair answers with requests purely by order.
  child.send_line(rpc(1, "initialize", {{"protocolVersion", "2025-06-18"},
                                        {"capabilities", Json::object()},
                                        {"clientInfo", {{"name", "t"}, {"version", "1"}}}})
                      .dump());
  // A message without an id gets no answer in JSON-RPC, so the line read after the initialize
  // answer must belong to tools/list.
  child.send_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  child.send_line(rpc(2, "tools/list").dump());
  child.send_line(call(3, "morvex_find", {{"query", "x"}}).dump());
  child.send_line(call(4, "morvex_install_protocol").dump());
  const auto init = child.read_line();
  ASSERT_TRUE(init.has_value());
  EXPECT_EQ(Json::parse(*init)["result"]["serverInfo"]["name"], "morvex");
  const auto listed = child.read_line();
  ASSERT_TRUE(listed.has_value());
  // The exact number of tools is pinned here and again in the busy test of the hub; adding or
  // removing a tool means changing both.
  EXPECT_EQ(Json::parse(*listed)["result"]["tools"].size(), 33u);
  const auto found = child.read_line();
  ASSERT_TRUE(found.has_value());
  // The whole error object is compared, so an additional member such as data would fail the check
  // as well as a different code or text.
  EXPECT_EQ(Json::parse(*found)["error"],
            Json({{"code", -32602}, {"message", "No index found - run morvex generate first"}}));
  const auto snippet = child.read_line();
  ASSERT_TRUE(snippet.has_value());
  // The length is in bytes, not characters, so any edit to the snippet that changes its size has
  // to be matched here.
  EXPECT_EQ(Json::parse(*snippet)["result"]["content"][0]["text"].get<std::string>().size(), 1096u);
  // End of input is what tells the server to finish, so the wait has to follow this call.
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(child.stderr_text(), "");
  // The failed find above must not have created the index folder as a side effect.
  EXPECT_FALSE(fs::exists(h.root / ".morvex"));
}

TEST(MorvexStdioServer, AHostThatClosesItsPipeCostsAWriteNotTheServer) {
  Home h;
  Child child({morvex_cli_test::morvex_binary().string(), "mcp", "--root", h.root.string()}, h.env());
  // Closed before the requests go out, so the server's answers meet a pipe without a reader. By
  // default such a write raises SIGPIPE and kills the process; exit status 0 with no signal shows
  // that it was survived.
  child.close_stdout();
  child.send_line(rpc(1, "ping").dump());
  child.send_line(call(2, "morvex_brief").dump());
  child.close_stdin();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(child.signal(), std::nullopt);
}

// Four servers on one indexed root, each asked after an edit: every answer comes from the
// refreshed index, and the index is left fresh and whole.
TEST(MorvexStdioServer, FourServersAfterOneEditEachAnswerFromTheRefreshedIndex) {
  Home h;
  const std::string bin = morvex_cli_test::morvex_binary().string();
  // Replaces a file under the root, creating its parent folders. The stream is a temporary that
  // closes at the end of the statement, so the text has left the stream's buffer before the next
  // step runs.
  const auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((h.root / rel).parent_path());
    std::ofstream(h.root / rel, std::ios::binary | std::ios::trunc) << text;
  };
  write("Cargo.toml", "[package]\nname = \"shop\"\nversion = \"0.1.0\"\ndescription = \"A shop.\"\n");
  // Doubled braces are fmt's escape for single ones: i = 3 writes src/m3.rs holding "pub fn
  // step_3() {}".
  for (int i = 0; i < 6; ++i) write(fmt::format("src/m{}.rs", i), fmt::format("/// Step {}.\npub fn step_{}() {{}}\n", i, i));
  // Used for the one-shot generate and where commands, which get the operator gate; the servers
  // below are started from Home's own list without it.
  const Env env = {{"MORVEX_CLI", "1"}, {"MORVEX_EMBEDDINGS", "off"}, {"HOME", h.home.string()},
                   {"XDG_CONFIG_HOME", h.config.string()}};
  // The index has to exist before the servers start, since a server without one answers with an
  // error instead of making it.
  ASSERT_EQ(morvex_cli_test::morvex({"generate"}, h.root, env).status, 0);
  // Pointers keep each Child at a fixed address while the vector grows.
  std::vector<std::unique_ptr<Child>> servers;
  for (int i = 0; i < 4; ++i) {
    servers.push_back(std::make_unique<Child>(std::vector<std::string>{bin, "mcp", "--root", h.root.string()},
                                              h.env({"MORVEX_EMBEDDINGS=off"})));
    servers.back()->send_line(rpc(1, "initialize", {{"protocolVersion", "2025-06-18"},
                                                     {"capabilities", Json::object()},
                                                     {"clientInfo", {{"name", "t"}, {"version", "1"}}}})
                                  .dump());
    servers.back()->send_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    // Waiting for the initialize answer proves this server is up, so the edit below happens under
    // four servers that are already running.
    ASSERT_TRUE(servers.back()->read_line().has_value());
  }
  // Overwrites the one file that declared step_3, so a correct refresh must both gain weigh_parcel
  // and lose step_3.
  write("src/m3.rs", "/// Weighs a parcel.\npub fn weigh_parcel() {}\n");
  // All four questions are sent before any answer is read, which lets the servers' refreshes
  // overlap; asking and reading in one loop would run them one after another.
  for (auto& s : servers) s->send_line(call(2, "morvex_where", {{"symbol", "weigh_parcel"}}).dump());
  for (auto& s : servers) {
    const auto answer = s->read_line(std::chrono::seconds(60));
    ASSERT_TRUE(answer.has_value());
    const Json reply = Json::parse(*answer);
    ASSERT_TRUE(reply.contains("result")) << *answer;
    EXPECT_NE(reply["result"]["content"][0]["text"].get<std::string>().find("src/m3.rs"), std::string::npos) << *answer;
    s->close_stdin();
    EXPECT_EQ(s->wait(), 0);
  }
  // Runs after the four servers have exited, so it sees the index they left behind.
  const auto where = morvex_cli_test::morvex({"where", "step_3"}, h.root, env);
  EXPECT_NE(where.status, 0) << "the old symbol is gone: " << where.out;
  // Looks for leftover temporary files directly in the index folder; the iterator does not descend
  // into subfolders.
  for (const auto& e : fs::directory_iterator(h.root / ".morvex")) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// -- the hub over raw HTTP ------------------------------------------------------------

// One POST /mcp with the hub's token.
toolhost_test::Answer post(std::uint16_t port, const std::string& token, const std::string& body) {
  return toolhost_test::round_trip(port, toolhost_test::post("/mcp", body, toolhost_test::bearer(token)));
}

// A hub started on a fresh Home, ready for requests once the constructor returns with a port. A
// failed start is not thrown: port stays 0, so tests assert on it before they send anything. The
// child is declared after the Home and is therefore destroyed before the folders it uses.
struct Hub {
  Home h;
  std::unique_ptr<Child> child;
  std::uint16_t port = 0;
  std::string token;
  std::vector<std::string> banner;

  explicit Hub(std::vector<std::string> env = {}) {
    // A project the hub answers for: a git work tree that holds its settings, no index yet.
    (void)morvex_test::run_git(h.root, {"init", "-q"});
    { std::ofstream(h.root / "morvex.toml") << "# settings\n"; }
    // Port 0 lets the system pick a free one, so hubs in parallel test runs do not collide; the
    // real number is learnt from the banner.
    child = std::make_unique<Child>(
        std::vector<std::string>{morvex_cli_test::morvex_binary().string(), "serve", "--port", "0", "--root",
                                 h.root.string()},
        h.env(std::move(env)));
    // Each line may take up to 10 s. If one is missing the constructor stops here, leaving port at
    // 0 and the token empty.
    for (int i = 0; i < 3; ++i) {
      auto line = child->read_line(10s);
      if (!line) return;
      banner.push_back(*line);
    }
    const std::string prefix = "morvex serve \u2014 MCP over HTTP at http://127.0.0.1:";
    // A match at position 0 means the line starts with the prefix. stoi stops at the first
    // character that is not a digit, so a rest of "43121/mcp" gives 43121.
    if (banner[0].rfind(prefix, 0) == 0) port = static_cast<std::uint16_t>(std::stoi(banner[0].substr(prefix.size())));
    // Read after the banner, whose second line names this file. Trailing newlines are stripped
    // below because the token is used as a bearer token in a request.
    std::string text = slurp(h.config / "morvex" / "serve-token");
    while (!text.empty() && (text.back() == '\n')) text.pop_back();
    token = text;
  }
  toolhost_test::Answer send(const Json& body) const { return post(port, token, body.dump()); }
  // Sends the body exactly as spelt, for messages that rpc does not build, such as notifications
  // without an id.
  toolhost_test::Answer send_text(const std::string& body) const { return post(port, token, body); }
};

TEST(MorvexHub, PrintsTheLibrarysBannerAndHoldsTheRootRules) {
  Hub hub;
  ASSERT_NE(hub.port, 0);
  const std::string url = fmt::format("http://127.0.0.1:{}/mcp", hub.port);
  // All three lines are compared in order, with the port the hub chose put into the expected text.
  EXPECT_EQ(hub.banner, (std::vector<std::string>{"morvex serve \u2014 MCP over HTTP at " + url,
                                                  "  token: " + (hub.h.config / "morvex/serve-token").string(),
                                                  "  host config: url = \"" + url + "\""}));
  EXPECT_EQ(hub.token.size(), 64u);
  // The hub was started with --root, yet a call that leaves root out is still refused: the start
  // folder is no default for it.
  const Json missing = Json::parse(hub.send(call(1, "morvex_find", {{"query", "x"}})).body);
  EXPECT_EQ(missing["error"]["message"],
            "Universal MORVEX hub calls require an explicit absolute directory `root`; morvex_brief may omit it.");
  // A folder named repo does exist in the temporary home, so it is the relative form that is
  // turned down.
  const Json relative = Json::parse(hub.send(call(2, "morvex_find", {{"query", "x"}, {"root", "repo"}})).body);
  EXPECT_EQ(relative["error"]["message"], "root must be an existing absolute directory path");
  const Json nul = Json::parse(hub.send_text(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"morvex_find","arguments":{"query":"x","root":")" +
      hub.h.root.string() + R"(\u0000x"}}})").body);
  EXPECT_EQ(nul["error"]["message"],
            "argument 'root' holds a NUL character (U+0000), which no path, id or name may hold; remove it and send "
            "the call again");
  // A valid root gets past the root rules and reaches the tool, which then fails for want of an
  // index.
  const Json found = Json::parse(hub.send(call(4, "morvex_find", {{"query", "x"}, {"root", hub.h.root.string()}})).body);
  EXPECT_EQ(found["error"]["message"], "No index found - run morvex generate first");
  EXPECT_EQ(Json::parse(hub.send(call(5, "morvex_brief")).body)["result"]["isError"], false);
}

// `morvex serve | head -1` leaves the banner nowhere to go: the hub serves on.
TEST(MorvexHub, AHubWhoseOutputIsClosedServesOn) {
  // With its output closed the hub cannot report a port, so the test has to choose one in advance:
  // it binds port 0, notes the number, and gives the port up at the end of the block so the hub
  // can bind it.
  std::uint16_t port = 0;
  {
    auto listener = toolhost::socket::listen_on(*toolhost::socket::parse_address("127.0.0.1:0"));
    ASSERT_TRUE(listener.ok());
    const std::string address = toolhost::socket::local_address(listener->get())->text();
    port = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
  }
  Home h;
  Child child({morvex_cli_test::morvex_binary().string(), "serve", "--port", std::to_string(port), "--root",
               h.root.string()},
              h.env());
  child.close_stdout();
  std::string token;
  // There is no banner to wait for, so the token file is polled instead, up to 100 times 50 ms,
  // about 5 s.
  for (int i = 0; i < 100 && token.empty(); ++i) {
    std::this_thread::sleep_for(50ms);
    token = slurp(h.config / "morvex" / "serve-token");
  }
  while (!token.empty() && token.back() == '\n') token.pop_back();
  // The hub writes its banner before it accepts: an answer comes after the failed write.
  EXPECT_EQ(Json::parse(post(port, token, rpc(1, "ping").dump()).body)["result"], Json::object());
  // A wait of zero only looks: no value means the hub has not exited.
  EXPECT_EQ(child.wait(0ms), std::nullopt);
  EXPECT_EQ(child.signal(), std::nullopt);
}

TEST(MorvexHub, StartFailuresAreTheLibrarysLineWithStatusOne) {
  Home h;
  // Both variables are passed empty in place of Home's folders, which leaves the program no place
  // for its files. It ends by itself, so nothing has to be closed before the wait.
  Child child({morvex_cli_test::morvex_binary().string(), "serve", "--port", "0", "--root", h.root.string()},
              {"HOME=", "XDG_CONFIG_HOME="});
  EXPECT_EQ(child.wait(), 1);
  EXPECT_EQ(child.stderr_text(), "morvex serve: cannot resolve a home directory\n");
}

// A git that, once armed (after the hub has started, which runs git too), waits for the
// test's word before it runs the real one: it holds the brief, the one application
// request, as long as the test needs.
struct GatedGit {
  // The paths below and the script text are built from this folder and from one another, so the
  // order of the members matters.
  morvex_test::TempRepo dir;
  fs::path armed = dir.root / "git.armed";
  fs::path started = dir.root / "git.started";
  fs::path release = dir.root / "git.release";
  // Until the armed file exists the script goes straight to the real git. Once armed it creates
  // the started file and polls for the release file every 0.01 s, at most 6000 times, so a test
  // that never lets go holds it for about 60 s. It then runs the real git with the same arguments.
  fs::path bin = morvex_test::stand_in_git(
      dir.root, fmt::format("if [ -e '{0}' ]; then\n  touch '{1}'\n  i=0\n"
                            "  while [ ! -e '{2}' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done\nfi\n"
                            "exec '{3}' \"$@\"",
                            armed.string(), started.string(), release.string(), morvex_test::real_git()));
  // The script tests only whether the file exists, so an empty one is enough.
  void arm() const { std::ofstream(armed) << ""; }
  std::string path_entry() const { return "PATH=" + bin.string() + ":" + std::getenv("PATH"); }
  // Whether a git run has begun (the request it serves is running), within 30 s.
  bool running() const {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(started)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  // The file stays in place, so later git runs pass through without waiting even though the gate
  // is still armed.
  void open() const { std::ofstream(release) << ""; }
};

TEST(MorvexHub, RefusesApplicationRequestsWhileOneRunsAndAnswersTheLightMethods) {
  const GatedGit git;
  Hub hub({git.path_entry()});
  ASSERT_NE(hub.port, 0);
  git.arm();
  toolhost_test::Answer slow;
  // Sending blocks until the answer arrives, so the brief needs a thread of its own. That thread
  // writes slow, which may be read only after the join.
  std::thread runner([&] { slow = hub.send(call(1, "morvex_brief")); });
  ASSERT_TRUE(git.running()) << "the brief never ran git";

  // Sent while git is held. With the hub idle the same call would reach the tool and report a
  // missing index, so the busy answer shows that it was never run.
  const toolhost_test::Answer refused = hub.send(call(7, "morvex_find", {{"query", "x"}, {"root", hub.h.root.string()}}));
  EXPECT_EQ(refused.status, 200);
  // Compared as text: the members are in alphabetical order, the id of the refused request is
  // echoed, and data tells the client that a retry is possible. The refusal is a JSON-RPC error
  // under HTTP status 200.
  EXPECT_EQ(refused.body,
            R"({"error":{"code":-32000,"data":{"executed":false,"kind":"busy","retryable":true},"message":"Server )"
            R"(busy: another application request is running; this request was not executed. Retry after it )"
            R"(completes."},"id":7,"jsonrpc":"2.0"})");
  // Ping, initialize and tools/list are answered while the brief is still held, so they do not
  // wait for the application slot.
  EXPECT_EQ(Json::parse(hub.send(rpc(8, "ping")).body)["result"], Json::object());
  EXPECT_EQ(Json::parse(hub.send(rpc(9, "initialize", {{"protocolVersion", "2025-06-18"},
                                                       {"capabilities", Json::object()},
                                                       {"clientInfo", {{"name", "t"}, {"version", "1"}}}}))
                            .body)["result"]["serverInfo"]["name"],
            "morvex");
  EXPECT_EQ(Json::parse(hub.send(rpc(10, "tools/list")).body)["result"]["tools"].size(), 33u);
  // Method names are matched exactly: another case or a trailing space does not make a light
  // method, and such a request is refused as busy like any other.
  for (const char* method : {"resources/list", "Ping", "tools/list "}) {
    const Json busy = Json::parse(hub.send(rpc(11, method)).body);
    EXPECT_EQ(busy["error"]["code"], -32000) << method;
    EXPECT_EQ(busy["id"], 11) << method;
  }
  // Notifications carry no id, so they are accepted with status 202 and an empty body, even now.
  for (const char* method : {"notifications/initialized", "notifications/cancelled"}) {
    const toolhost_test::Answer note = hub.send_text(fmt::format(R"({{"jsonrpc":"2.0","method":"{}"}})", method));
    EXPECT_EQ(note.status, 202) << method;
    EXPECT_EQ(note.body, "") << method;
  }
  // Comes before the join, which would otherwise wait until the script's own limit ran out.
  git.open();
  runner.join();
  const Json brief = Json::parse(slow.body);
  EXPECT_TRUE(brief["result"]["content"][0]["text"].get<std::string>().starts_with("# morvex navigation protocol\n"));
  // Once the slow call is done, the next one runs.
  EXPECT_EQ(Json::parse(hub.send(call(12, "morvex_install_protocol", {{"root", hub.h.root.string()}})).body)
                ["result"]["isError"],
            false);
}

// The client leaves while its call runs; the hub writes the answer into the closed
// connection once git is let go, and the next application request runs as soon as the
// hub is free again (it is refused as busy until then).
TEST(MorvexHub, AClientThatLeavesBeforeItsAnswerCostsAWriteNotTheHub) {
  const GatedGit git;
  Hub hub({git.path_entry()});
  ASSERT_NE(hub.port, 0);
  git.arm();
  {
    auto address = toolhost::socket::parse_address(fmt::format("127.0.0.1:{}", hub.port));
    auto conn = toolhost::socket::connect_within(*address, 5000ms);
    ASSERT_TRUE(conn.ok());
    (void)toolhost::socket::send_all(
        conn->get(), toolhost_test::post("/mcp", call(1, "morvex_brief").dump(), toolhost_test::bearer(hub.token)));
    // The connection is kept open until git has begun, so the hub is surely at work on the call
    // when the client leaves.
    ASSERT_TRUE(git.running()) << "the brief never ran git";
  }  // closed before the answer
  git.open();
  Json next;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  do {
    next = Json::parse(hub.send(call(3, "morvex_install_protocol", {{"root", hub.h.root.string()}})).body);
    // Only the busy code leads to another try; any other answer ends the loop. The contains check
    // goes first because indexing a non-const Json with a missing key would insert it.
    if (!next.contains("error") || next["error"]["code"] != -32000) break;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < deadline);
  // If the 60 s run out, next still holds the busy error, so this check fails and prints it.
  EXPECT_EQ(next["result"]["isError"], false) << next.dump();
  EXPECT_EQ(Json::parse(hub.send(rpc(2, "ping")).body)["result"], Json::object());
  EXPECT_EQ(hub.child->wait(0ms), std::nullopt);
  EXPECT_EQ(hub.child->signal(), std::nullopt);
}

// -- the user service ---------------------------------------------------------------

// The program the unit starts is a link to (else a copy of) the built one at a path the
// test chooses, in its temporary folder, so the durability warning names that path
// wherever the checkout is.
fs::path placed_program(const fs::path& dir) {
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const fs::path program = bin / "morvex";
  std::error_code ec;
  // The error code overload keeps a failed link, for instance across file systems, from throwing,
  // so the copy can take its place.
  fs::create_hard_link(morvex_cli_test::morvex_binary(), program, ec);
  if (ec) fs::copy_file(morvex_cli_test::morvex_binary(), program);
  return program;
}

// A Home with a program placed in it and a logging systemctl first on the path, so installing and
// removing the unit touch only temporary folders.
struct Service {
  Home h;
  fs::path log = h.dir.root / "systemctl.log";
  fs::path unit = h.config / "systemd/user/morvex-serve.service";
  // Must be initialised before the guard below: placed_program asks morvex_binary for its source,
  // and with MORVEX_BIN already changed that would be the target itself.
  fs::path program = placed_program(h.dir.root);
  // From here on morvex_binary returns the placed program, so run starts that copy and the unit is
  // expected to name it.
  base_test::EnvGuard placed{"MORVEX_BIN", program.c_str()};
  std::string warning = "\nwarning: the unit will start " + program.string() +
                        ", which is a build/temporary location \u2014 reinstall morvex and re-run "
                        "`morvex serve --install-service` so the service points at the installed binary\n";
  Env env(Env more = {}) const {
    const fs::path stand_ins = test_support::source_dir() / "tests/toolhost/stand_ins";
    more.push_back({"PATH", stand_ins.string() + ":" + std::getenv("PATH")});
    more.push_back({"STANDIN_SYSTEMCTL_LOG", log.string()});
    more.push_back({"HOME", h.home.string()});
    more.push_back({"XDG_CONFIG_HOME", h.config.string()});
    more.push_back({"MORVEX_CLI", std::nullopt});
    return more;
  }
  morvex_cli_test::Outcome run(const std::vector<std::string>& args, Env more = {}) const {
    return morvex_cli_test::morvex(args, h.root, env(std::move(more)));
  }
  std::string calls() const { return slurp(log); }
};

TEST(MorvexService, InstallsTheUnitOnItsPortAndReportsWhatSystemdSays) {
  Service s;
  // Differs from 7978, the port used when none is given, so finding 7979 in the output and the
  // unit shows that the option was carried through.
  const auto installed = s.run({"serve", "--install-service", "--port", "7979"});
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(installed.out, "Installed morvex-serve.service\n  unit:    " + s.unit.string() +
                               "\n  enabled: enabled\n  active:  active\n  serving: http://127.0.0.1:7979/mcp\n\n"
                               "The hub now survives reboots and restarts if it ever crashes.\n");
  // The warning goes to standard error although the install succeeds with status 0.
  EXPECT_EQ(installed.err, s.warning);
  const std::string unit = slurp(s.unit);
  // The newline in the searched text pins the end of the command: nothing may follow the port.
  EXPECT_NE(unit.find("ExecStart=" + s.program.string() + " serve --port 7979\n"),
            std::string::npos)
      << unit;
  EXPECT_NE(unit.find("Environment=MORVEX_CLI=1\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("Description=morvex MCP hub (loopback HTTP)\n"), std::string::npos) << unit;
  // The order counts: systemd has to reload its units before the new one can be enabled, and the
  // two queries at the end supply the states printed in the report.
  EXPECT_EQ(s.calls(),
            "--user is-system-running\n--user daemon-reload\n--user enable --now morvex-serve.service\n"
            "--user is-enabled morvex-serve.service\n--user is-active morvex-serve.service\n");

  // systemd's own reader accepts it, where it runs.
  morvex_test::TempRepo runtime;
  ::chmod(runtime.root.c_str(), 0700);
  base::process::Command verify{"systemd-analyze", {"verify", "--user", s.unit.string()}};
  verify.set_env("XDG_RUNTIME_DIR", runtime.root.string()).set_env("XDG_CONFIG_HOME", s.h.config.string());
  verify.set_env("HOME", s.h.home.string());
  const auto outcome = base::process::run_with_timeout(verify, 30s);
  // Only a run that finished is judged; any other outcome, such as running past the 30 s, leaves
  // the test unaffected.
  if (const auto* done = std::get_if<base::process::Finished>(&outcome); done != nullptr) {
    EXPECT_TRUE(done->success()) << done->out << done->err;
  }
}

TEST(MorvexService, AHubThatIsNotSupervisedNoUserManagerAndRemoval) {
  Service s;
  // No port is given, so the output below also pins the default, 7978.
  const auto failing = s.run({"serve", "--install-service"}, {{"STANDIN_SYSTEMCTL_ACTIVE", "failed"}});
  EXPECT_EQ(failing.status, 1);
  EXPECT_TRUE(failing.out.ends_with("  active:  failed\n  serving: http://127.0.0.1:7978/mcp\n")) << failing.out;
  EXPECT_EQ(failing.err, s.warning +
                             "\nThe supervisor was written but reports enabled=enabled, active=failed, so the hub is "
                             "not being supervised.\n");
  // Status 1 does not undo the install: the unit file stays, and the removal below has something
  // to remove.
  EXPECT_TRUE(fs::is_regular_file(s.unit));

  const auto removed = s.run({"serve", "--uninstall-service"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Removed " + s.unit.string() + "\n");
  EXPECT_FALSE(fs::exists(s.unit));
  // Removing twice is no error: the second run reports that there is nothing left and still exits
  // with 0.
  const auto again = s.run({"serve", "--uninstall-service"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "No unit at " + s.unit.string() + " \u2014 nothing to remove\n");

  for (const char* verb : {"--install-service", "--uninstall-service"}) {
    const auto none = s.run({"serve", verb}, {{"STANDIN_SYSTEMCTL_STATE", ""}});
    EXPECT_EQ(none.status, 1) << verb;
    EXPECT_EQ(none.out, "") << verb;
    // The message stands alone, without the warning about the build location, and is the same for
    // both verbs.
    EXPECT_EQ(none.err, "morvex serve: no systemd --user session is available here, so nothing was installed\n")
        << verb;
  }
  const auto broken = s.run({"serve", "--install-service"}, {{"STANDIN_SYSTEMCTL_FAIL", "enable"}});
  EXPECT_EQ(broken.status, 1);
  // Here too the failure line is the entire error output; the location warning is not printed when
  // enabling fails.
  EXPECT_EQ(broken.err,
            "morvex serve: systemctl --user enable --now morvex-serve.service failed: Failed to enable: stand-in "
            "failure\n");
}

}  // namespace
