// The language-server pass of `callers`, against a scripted server standing in for
// rust-analyzer (which this machine lacks): what it is sent, how its answers mark the
// candidates, and how it degrades when the server is missing, slow or broken.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "morvex/src/commands/callers_cmd.hpp"
#include "morvex/src/index/files.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/commands/generated_index.hpp"
#include "tests/morvex/src/commands/query_index.hpp"
#include "tests/source_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace cc = morvex::commands::callers_cmd;
using base::json::Json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A Rust repository under `name` (which may hold a space or "#"), with its index.
struct RustRepo {
  // Must be declared before `root`: members are initialized in order of declaration, and `root` is
  // built from `parent.root`. The extra directory level lets a test choose the repository's name.
  morvex_test::TempRepo parent;
  fs::path root;
  explicit RustRepo(const std::string& name = "calc") : root(parent.root / name) {
    write("Cargo.toml", "[package]\nname = \"calc\"\nversion = \"0.1.0\"\ndescription = \"A calculator.\"\n");
    write("src/lib.rs", "/// Parses.\npub fn parse(input: &str) -> u32 {\n    input.len() as u32\n}\n");
    write("src/main.rs",
          "fn main() {\n    let n = calc::parse(\"1\");\n    // parse it\n    println!(\"{}\", calc::parse(\"2\"));\n}\n");
    // The index reflects the sources as they are now, so a test that rewrites one must generate it
    // again.
    morvex_test::generate_index(root);
  }
  // Binary mode keeps the bytes as given. The temporary stream closes at the end of its statement,
  // so the text is complete on disk before anything reads it.
  void write(const std::string& rel, std::string_view text) const {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  }
  std::string uri(const std::string& rel) const { return *cc::path_uri(root / rel); }
};

// The stand-in as `rust-analyzer` on a PATH of its own, acting as `on` says.
struct StandIn {
  // Declared first because the log and the script lie in its directory; `env` comes last because
  // it needs the script's path.
  morvex_test::ToolPath tools;
  fs::path log = tools.dir.root / "lsp.log";
  fs::path script = tools.dir.root / "script.json";
  morvex_test::EnvGuard env{"MORVEX_LSP_SCRIPT", script.c_str()};

  // Puts script and program in place, so it has to run before the pass does. `on` maps the name of
  // a method to the actions its arrival sets off.
  explicit StandIn(const Json& on, bool detach = false) {
    std::ofstream(script) << Json{{"log", log.string()}, {"on", on}, {"detach", detach}, {"linger", detach ? 20 : 0}}
                                 .dump();
    // EXPECT does not leave the constructor, so the check of `text.ok()` below is still needed
    // before the value is used.
    auto text = base::atomic_file::read_file(test_support::source_dir() / "tests/morvex/src/commands/lsp_stand_in.py");
    EXPECT_TRUE(text.ok()) << text.message();
    tools.add_program("rust-analyzer", text.ok() ? *text : "");
  }
  bool started() const { return fs::exists(log); }
  // Returns the log lines that begin with `prefix`, with the prefix cut off: `recv {...}` gives
  // the bare JSON. An empty prefix gives every line whole, and a missing log gives none.
  std::vector<std::string> lines(std::string_view prefix) const {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    }
    return out;
  }
  std::vector<std::string> received() const { return lines("recv "); }
  // Waits for the detached server's last line.
  bool ended() const {
    // 500 rounds with 10 ms between them wait about five seconds before giving up. The log is read
    // afresh each time because another process is writing it.
    for (int i = 0; i < 500; ++i) {
      const auto all = lines("");
      if (!all.empty() && (all.back() == "exit" || all.back() == "end of input")) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const std::string& r : received()) out.push_back(Json::parse(r).value("method", std::string("(answer)")));
    return out;
  }
};

// One list of actions inside an outer array, with a single action in it. Json::array is spelled
// out because bare braces leave it to the JSON library to choose between array and object.
Json reply(Json result) { return Json::array({Json::array({Json{{"reply", std::move(result)}}})}); }

// Without an id this is a notification, so no answer is due. `health` can be set to show that an
// idle server is not accepted when it reports an error.
Json quiescent_status(std::string_view health = "ok") {
  return Json{{"jsonrpc", "2.0"},
              {"method", "experimental/serverStatus"},
              {"params", {{"quiescent", true}, {"health", health}}}};
}

Json location(const std::string& uri, std::uint64_t line) {
  return Json{{"uri", uri}, {"range", {{"start", {{"line", line}, {"character", 4}}}, {"end", {{"line", line}}}}}};
}

// A server that answers the handshake, says it is idle, and answers the references.
Json answering(const Json& references) {
  // The idle status follows `initialized` directly, so the pass can ask for references without
  // waiting out its settling time.
  return Json{{"initialize", reply(Json{{"capabilities", Json::object()}})},
              {"initialized", Json::array({Json::array({Json{{"send", quiescent_status()}}})})},
              {"textDocument/references", reply(references)}};
}

// `took` lets a test tell an early end from a wait that ran to its limit.
struct Pass {
  cc::ResolvedSet resolved;
  Clock::duration took;
};

// The pass over the repository's seeds of `parse` and its real candidates.
Pass run_pass(const RustRepo& repo, const cc::LspLimits& limits) {
  // Has to outlive the call below, because the seeds are pointers to its entries.
  const auto symbols = morvex::index::files::or_empty(morvex::index::files::read_symbols(repo.root / ".morvex"));
  const auto seeds = cc::matching_seed_symbols(symbols, "parse", std::nullopt);
  const std::vector<cc::CallerCandidate> candidates = {
      {"src/main.rs", 2, "production"}, {"src/main.rs", 3, "comment"}, {"src/main.rs", 4, "production"}};
  // Taken after the index is read, so only the pass itself is timed.
  const auto start = Clock::now();
  cc::ResolvedSet resolved = cc::resolve_candidates_with_lsp(repo.root, "parse", seeds, candidates, limits);
  return Pass{std::move(resolved), Clock::now() - start};
}

const cc::ResolvedSet kBoth = {{"src/main.rs", 2}, {"src/main.rs", 4}};

TEST(CallersLspPass, SendsTheHandshakeDocumentsReferencesAndShutdownAndMarksTheCandidates) {
  RustRepo repo;
  // Detached, the server outlives the kill and logs the closing messages; the output it
  // then keeps open for a while does not hold the pass.
  const StandIn server(answering(Json::array({location(repo.uri("src/main.rs"), 1),
                                              location(repo.uri("src/main.rs"), 3), location(repo.uri("src/lib.rs"), 0)})),
                       true);
  const auto start = Clock::now();
  const auto p = base_test::printed([&] { return cc::callers_cmd(repo.root, "parse", "1", std::nullopt, true); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out,
            "Caller candidates for 'parse' (name matches, depth=1):\n"
            "Resolution: 3 candidates, 2 resolved by rust-analyzer, 1 unresolved/opaque\n"
            "Candidate summary: production=2, tests=0, comments=1, strings=0\n"
            "src/main.rs:2 [production] [src] [resolved:rust-analyzer] let n = calc::parse(\"1\");\n"
            "src/main.rs:3 [comment] [src] // parse it\n"
            "src/main.rs:4 [production] [src] [resolved:rust-analyzer] println!(\"{}\", calc::parse(\"2\"));\n");
  EXPECT_LT(Clock::now() - start, 5s);
  // The server may still be writing when the command returns, and the comparisons below need the
  // finished log.
  ASSERT_TRUE(server.ended());

  const std::string root_uri = repo.uri("");
  const std::string lib = *base::atomic_file::read_file(repo.root / "src/lib.rs");
  // The whole traffic in order. Only the seed's file is opened, with its full text; src/main.rs is
  // not sent. Requests take the ids 1, 2 and 3 and notifications none. The process id is the
  // test's own, because the pass runs inside it.
  const std::vector<std::string> expected = {
      Json{{"jsonrpc", "2.0"},
           {"id", 1},
           {"method", "initialize"},
           {"params",
            {{"processId", ::getpid()},
             {"rootUri", root_uri},
             {"capabilities",
              {{"window", {{"workDoneProgress", true}}}, {"experimental", {{"serverStatusNotification", true}}}}}}}}
          .dump(),
      R"({"jsonrpc":"2.0","method":"initialized","params":{}})",
      Json{{"jsonrpc", "2.0"},
           {"method", "textDocument/didOpen"},
           {"params",
            {{"textDocument", {{"uri", repo.uri("src/lib.rs")}, {"languageId", "rust"}, {"version", 1}, {"text", lib}}}}}}
          .dump(),
      Json{{"jsonrpc", "2.0"},
           {"id", 2},
           {"method", "textDocument/references"},
           {"params",
            {{"textDocument", {{"uri", repo.uri("src/lib.rs")}}},
             {"position", {{"line", 1}, {"character", 7}}},
             {"context", {{"includeDeclaration", false}}}}}}
          .dump(),
      R"({"id":3,"jsonrpc":"2.0","method":"shutdown","params":null})",
      R"({"jsonrpc":"2.0","method":"exit","params":null})",
  };
  // Compared as text. dump() sorts the members, so the order in which they are written above does
  // not matter.
  EXPECT_EQ(server.received(), expected);
  EXPECT_TRUE(expected[0].starts_with(R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":)"))
      << "compact, members in byte order";
  // `exit` and not `end of input`: the server was told to stop before its input closed.
  EXPECT_EQ(server.lines("").back(), "exit");
}

TEST(CallersLspPass, DegradesToNothingWithoutARustSeedOrAServer) {
  RustRepo repo;
  {
    // No server on PATH.
    const morvex_test::ToolPath tools;
    EXPECT_EQ(run_pass(repo, {}).resolved, cc::ResolvedSet{});
  }
  // Seeds only in Go and Python files: nothing is started.
  const StandIn server(answering(Json::array({location(repo.uri("src/main.rs"), 1)})));
  // This server would answer with a location that is a candidate, so an empty result cannot come
  // from a poor answer.
  morvex::index::SymbolEntry go;
  go.name = "parse";
  go.file = "src/parse.go";
  morvex::index::SymbolEntry py = go;
  py.file = "tools/parse.py";
  const std::vector<cc::CallerCandidate> candidates = {{"src/main.rs", 2, "production"}};
  EXPECT_EQ(cc::resolve_candidates_with_lsp(repo.root, "parse", {&go, &py}, candidates), cc::ResolvedSet{});
  EXPECT_EQ(cc::resolve_candidates_with_lsp(repo.root, "parse", {}, candidates), cc::ResolvedSet{});
  EXPECT_FALSE(server.started());
  // A found `rust-analyzer` that is not executable is passed over.
  fs::permissions(server.tools.bin / "rust-analyzer", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(run_pass(repo, {}).resolved, cc::ResolvedSet{});
  EXPECT_FALSE(server.started());
}

TEST(CallersLspPass, OneLocationOutsideTheRootOrNotAFileVoidsTheWholeAnswer) {
  RustRepo repo;
  const std::string inside = repo.uri("src/main.rs");
  const struct {
    Json locations;
    cc::ResolvedSet resolved;
  } cases[] = {
      {Json::array({location(inside, 1), location(inside, 3)}), kBoth},
      {Json::array({location(inside, 1), location("file:///home/me/.cargo/registry/dep.rs", 3)}), {}},
      {Json::array({location(inside, 1), location(inside.substr(0, inside.size() - 8) + "x/../../outside.rs", 3)}),
       {}},
      {Json::array({location(inside, 1), location("untitled:main.rs", 3)}), {}},
      {Json::array({location(inside, 1), Json{{"uri", inside}}}), {}},
      {Json::array({location(inside, 1), Json{{"uri", inside}, {"range", {{"start", {{"line", -1}}}}}}}), {}},
      {Json::array({location(inside, 0)}), {}},  // a line that is no candidate
      {Json{{"uri", inside}}, {}},                // not an array
      {Json::array(), {}},
  };
  for (const auto& c : cases) {
    const StandIn server(answering(c.locations));
    EXPECT_EQ(run_pass(repo, {}).resolved, c.resolved) << c.locations.dump();
  }
}

TEST(CallersLspPass, ServerRequestsAreAnsweredWithNullAndIdsCompareAsIntegers) {
  RustRepo repo;
  // A request of the server's own before its initialize answer; a stray answer and an
  // answer with the right id as a string before the real one.
  const Json on = {
      {"initialize",
       Json::array({Json::array({Json{{"ask", "client/registerCapability"}, {"id", "reg-1"}},
                                 Json{{"send", {{"jsonrpc", "2.0"}, {"id", 99}, {"result", nullptr}}}},
                                 Json{{"send", {{"jsonrpc", "2.0"}, {"id", "1"}, {"result", nullptr}}}},
                                 Json{{"send", {{"jsonrpc", "2.0"}, {"id", 1.0}, {"result", nullptr}}}},
                                 Json{{"reply", Json::object()}}})})},
      {"initialized", Json::array({Json::array({Json{{"send", quiescent_status()}}})})},
      {"textDocument/references", reply(Json::array({location(repo.uri("src/main.rs"), 1)}))}};
  const StandIn server(on);
  EXPECT_EQ(run_pass(repo, {}).resolved, (cc::ResolvedSet{{"src/main.rs", 2}}));
  EXPECT_EQ(server.lines("answered "), std::vector<std::string>{"null"});
  const auto received = server.received();
  ASSERT_GE(received.size(), 2u);
  // Second in the log, right after `initialize`: the server's request is answered while the pass
  // still waits for its own answer. The id goes back as the string it was.
  EXPECT_EQ(received[1], R"({"id":"reg-1","jsonrpc":"2.0","result":null})");
}

// Each case that holds to the deadline takes it whole.
TEST(CallersLspSettlingLongTest, EndsOnQuiescenceOrSilenceAfterProgressAndElseHoldsToItsDeadline) {
  RustRepo repo;
  // The token is passed as Json because the cases use both numbers and strings.
  auto progress = [](Json token, std::string_view kind) {
    return Json{{"send",
                 {{"jsonrpc", "2.0"}, {"method", "$/progress"}, {"params", {{"token", token}, {"value", {{"kind", kind}}}}}}}};
  };
  const Json refs = reply(Json::array({location(repo.uri("src/main.rs"), 1), location(repo.uri("src/main.rs"), 3)}));
  // The second limit is the deadline for settling, the third the silence that ends it early once
  // no progress is active. The other two are long enough to stay out of play.
  const cc::LspLimits limits{10s, 2000ms, 100ms, 10s};
  // Token 7 ended as "7" matches as text, so nothing is active and 100 ms of silence suffice. If
  // "8" ends instead, 7 stays active and silence does not count. Nor does it count when no
  // progress was ever reported.
  const struct {
    const char* what;
    Json after_initialized;
    bool holds;  // settling lasts to its deadline
  } cases[] = {
      {"quiescent", Json::array({Json{{"send", quiescent_status()}}}), false},
      {"quiescent but unhealthy", Json::array({Json{{"send", quiescent_status("error")}}}), true},
      {"the number 7 ended as the string 7", Json::array({progress(7, "begin"), progress("7", "end")}), false},
      {"progress still active", Json::array({progress(7, "begin"), progress("8", "end")}), true},
      {"a report is not an end", Json::array({progress("t", "begin"), progress("t", "report")}), true},
      {"silent", Json::array(), true},
  };
  for (const auto& c : cases) {
    const StandIn server(Json{{"initialize", Json::array({Json::array({Json{{"reply", Json::object()}}})})},
                              {"initialized", Json::array({c.after_initialized})},
                              {"textDocument/references", refs}});
    const Pass pass = run_pass(repo, limits);
    // Holds for every case: reaching the settling deadline is no failure, and the references are
    // still requested.
    EXPECT_EQ(pass.resolved, kBoth) << c.what;
    if (c.holds) {
      EXPECT_GE(pass.took, 2000ms) << c.what;
    } else {
      EXPECT_LT(pass.took, 1500ms) << c.what;
    }
  }
}

TEST(CallersLspPass, BrokenFramesAndAnEarlyCloseEndThePassAtOnce) {
  RustRepo repo;
  // Three limits are far above the five seconds checked below, so a pass that ran into one of them
  // would fail the test.
  const cc::LspLimits limits{20s, 20s, 400ms, 20s};
  // `{oops` has the five bytes promised but is not JSON. The huge length must be refused from the
  // header, since waiting for its body would run into a limit. Without a length the end of the
  // body is unknown.
  const struct {
    const char* what;
    Json actions;
  } cases[] = {
      {"malformed frame", Json::array({Json{{"raw", "Content-Length: 5\r\n\r\n{oops"}}})},
      {"huge length", Json::array({Json{{"raw", "Content-Length: 99999999999\r\n\r\n{}"}}})},
      {"no length", Json::array({Json{{"raw", "Content-Type: x\r\n\r\n{}"}}})},
      {"closed early", Json::array({Json{{"close", true}}})},
  };
  for (const auto& c : cases) {
    const StandIn server(Json{{"initialize", Json::array({c.actions})}});
    const Pass pass = run_pass(repo, limits);
    EXPECT_EQ(pass.resolved, cc::ResolvedSet{}) << c.what;
    EXPECT_LT(pass.took, 5s) << c.what;
    // Tells these empty results from those of a server that was never launched.
    EXPECT_TRUE(server.started()) << c.what;
  }
  // After a broken frame later on, the references that were not answered yet count nothing.
  const StandIn late(Json{{"initialize", reply(Json::object())},
                          {"initialized", Json::array({Json::array({Json{{"send", quiescent_status()}}})})},
                          {"textDocument/references",
                           Json::array({Json::array({Json{{"raw", "Content-Length: 3\r\n\r\n{{{"}}})})}});
  const Pass pass = run_pass(repo, limits);
  // The handshake and the idle status went through this time; `{{{` has its three bytes but is not
  // JSON.
  EXPECT_EQ(pass.resolved, cc::ResolvedSet{});
  EXPECT_LT(pass.took, 5s);
}

TEST(CallersLspPass, ColumnsCountUtf16UnitsAndUrisAreEncodedBothWays) {
  for (const std::string name : {"my proj#1", "per%cent?x"}) {
    // `#` would start a fragment, `?` a query and `%` an escape if they stood unencoded in a URI.
    RustRepo repo(name);
    // A character of two UTF-16 units before the name on the definition line.
    repo.write("src/lib.rs", "/// Parses.\npub fn /*\xF0\x9D\x84\x9E*/ parse(input: &str) -> u32 {\n    0\n}\n");
    // Needed because the constructor indexed the src/lib.rs that was just replaced.
    morvex_test::generate_index(repo.root);
    const std::string main_uri = repo.uri("src/main.rs");
    EXPECT_EQ(main_uri.find(' '), std::string::npos);
    EXPECT_EQ(main_uri.find('#'), std::string::npos);
    EXPECT_EQ(main_uri.find('?'), std::string::npos);
    const StandIn server(answering(Json::array({location(main_uri, 1), location(main_uri, 3)})));
    EXPECT_EQ(run_pass(repo, {}).resolved, kBoth) << name;
    // Without this flag the loop would also pass if no references request had been sent.
    bool asked = false;
    for (const std::string& r : server.received()) {
      const Json m = Json::parse(r);
      if (m.value("method", "") != "textDocument/references") continue;
      asked = true;
      // The unit matters: UTF-8 bytes would give 16 here and code points 13.
      EXPECT_EQ(m["params"]["position"], (Json{{"line", 1}, {"character", 14}})) << "9, 2 UTF-16 units, 3";
    }
    EXPECT_TRUE(asked);
  }
  // `a` and the two-byte character count one unit each and the four-byte one counts two, so `x` is
  // at 4; in bytes it would be at 7.
  EXPECT_EQ(cc::utf16_column("a\xC3\xA9\xF0\x9D\x84\x9Ex", "x"), 4u);
  // A name that is not on the line has no column, which differs from column 0.
  EXPECT_EQ(cc::utf16_column("abc", "z"), std::nullopt);
}

TEST(CallersLspPass, LocationKeys) {
  const fs::path root = "/r/my proj";
  // Escapes are decoded, in lower-case hex too, and doubled slashes and `.` are resolved before
  // the root is compared by whole components, so `my projx` is outside. A cut-off escape, a host,
  // another scheme or a fractional line gives no key. The byte from %FF is no valid UTF-8 and
  // becomes U+FFFD.
  const struct {
    Json location;
    std::optional<std::pair<std::string, std::uint32_t>> key;
  } cases[] = {
      {location("file:///r/my%20proj/src/a.rs", 0), std::pair{std::string("src/a.rs"), 1u}},
      {location("file:///r/my%20proj/src/%23b%3f.rs", 9), std::pair{std::string("src/#b?.rs"), 10u}},
      {location("file:///r/my proj//src/./a.rs", 2), std::pair{std::string("src/a.rs"), 3u}},
      {location("file:///r/my%20projx/a.rs", 0), std::nullopt},
      {location("file:///r/my%2", 0), std::nullopt},
      {location("file://host/r/my%20proj/a.rs", 0), std::nullopt},
      {location("http:///r/my%20proj/a.rs", 0), std::nullopt},
      {location("file:///r/my%20proj/src/../../x.rs", 0), std::nullopt},
      {location("file:///r/my%20proj/bad%FF.rs", 0), std::pair{std::string("bad\xEF\xBF\xBD.rs"), 1u}},
      {Json{{"uri", "file:///r/my%20proj/a.rs"}, {"range", {{"start", {{"line", 1.5}}}}}}, std::nullopt},
      {Json::array(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cc::location_key(c.location, root), c.key) << c.location.dump();
}

}  // namespace
