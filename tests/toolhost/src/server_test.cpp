// Request handling: lines in, exact frames out, on the fixture configurations.
#include "toolhost/src/server.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "tests/base/src/temp_dir.hpp"
#include "tests/toolhost/fixture_server/fixture_config.hpp"
#include "toolhost/src/activity.hpp"

namespace {

using toolhost::server::McpServer;
using toolhost::types::Json;
namespace server = toolhost::server;

// One request line and the exact answer it must bring. An empty frame means the server stays
// silent, which is a different outcome from an error frame, so the two cannot be mixed up in a
// table. The line is a plain C string, so a row built from a temporary string must be used within
// the same full expression.
struct Row {
  const char* line;
  std::optional<std::string> frame;  // nothing: no answer
};

// Compares whole frames byte for byte, so key order and spacing count as part of the contract. A
// mismatch prints the request line and the loop goes on, so one run shows every failing row.
void expect_rows(const McpServer& s, const std::vector<Row>& rows) {
  for (const Row& row : rows) EXPECT_EQ(s.handle_line(row.line), row.frame) << row.line;
}

// JSON fragment, not a whole value: it is spliced behind a comma into the expected initialize
// result, so it carries no braces of its own around the member.
constexpr const char* kServerInfo = R"("serverInfo":{"name":"fixture","version":"1.0.0"})";
// The two metadata entries a per-request-style call has to carry; the rows below show that leaving
// out either one is an error. The clientInfo entry is absent on purpose of these rows, since
// requests succeed without it.
constexpr const char* kModernMeta =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}})";

// Builds a line by joining raw JSON text, so an id such as 18446744073709551616 reaches the server
// digit for digit instead of passing through a C++ number. Extra params go in front of the
// metadata and must end with a comma: modern("7", "ping") gives
// {"id":7,"method":"ping","params":{"_meta":{...}}}.
std::string modern(const std::string& id, const std::string& method, const std::string& more = "") {
  return R"({"id":)" + id + R"(,"method":")" + method + R"(","params":{)" + more + kModernMeta + "}}";
}

TEST(HandleLine, ClassicRequests) {
  base_test::TempDir dir;
  const McpServer s = McpServer::make(toolhost_fixture::product_like(dir.path));
  // The members stand in alphabetical order because the answer is compared as text and the server
  // writes its keys sorted. The %s marks where each row's protocol version goes.
  const std::string init_result = std::string(R"({"capabilities":{"tools":{}},"instructions":"A test server.",)") +
                                  R"("protocolVersion":"%s",)" + kServerInfo + "}";
  // Works on a copy, so the template keeps its %s for the next call. The two characters of the
  // marker are replaced by the version: init("1999-01-01") yields "protocolVersion":"1999-01-01".
  auto init = [&](const std::string& version) {
    std::string r = init_result;
    r.replace(r.find("%s"), 2, version);
    return r;
  };
  // What decides between an answer and silence is whether an id is present, not its value: id null
  // is answered, a missing id is not, and notifications/initialized stays silent even with an id.
  // Ids come back with their value intact, including 2^64, which no 64-bit integer holds, though
  // an object id has its keys sorted. Initialize falls back to 2025-06-18 when the version is
  // missing or not a string, and repeats a string it does not know. Left-out tool arguments become
  // {}, while an explicit null reaches echo as null.
  expect_rows(s, {
      {R"({"id":1})", R"({"error":{"code":-32600,"data":{"kind":"invalid_input"},"message":"Invalid Request: missing method"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"method":5})", std::nullopt},
      {R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":"s","method":"ping"})", R"({"id":"s","jsonrpc":"2.0","result":{}})"},
      {R"({"id":{"b":[1,2.5],"a":true},"method":"ping"})", R"({"id":{"a":true,"b":[1,2.5]},"jsonrpc":"2.0","result":{}})"},
      {R"({"id":18446744073709551616,"method":"ping"})", R"({"id":18446744073709551616,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":-9223372036854775808,"method":"ping"})", R"({"id":-9223372036854775808,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":2,"method":"notifications/initialized"})", std::nullopt},
      {R"({"method":"notifications/initialized"})", std::nullopt},
      {R"({"id":3,"method":"initialize"})", R"({"id":3,"jsonrpc":"2.0","result":)" + init("2025-06-18") + "}"},
      {R"({"id":3,"method":"initialize","params":{"protocolVersion":5}})", R"({"id":3,"jsonrpc":"2.0","result":)" + init("2025-06-18") + "}"},
      {R"({"id":3,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})", R"({"id":3,"jsonrpc":"2.0","result":)" + init("1999-01-01") + "}"},
      {R"({"id":4,"method":"resources/list"})", R"({"error":{"code":-32601,"data":{"kind":"invalid_input","method":"resources/list"},"message":"Method not found: resources/list"},"id":4,"jsonrpc":"2.0"})"},
      {R"({"id":4,"method":"resources/read","params":{"uri":"test://static-text"}})", R"({"error":{"code":-32601,"data":{"kind":"invalid_input","method":"resources/read"},"message":"Method not found: resources/read"},"id":4,"jsonrpc":"2.0"})"},
      {R"({"id":5,"method":"tools/call"})", R"({"error":{"code":-32602,"data":{"kind":"invalid_input"},"message":"Missing tool name in params"},"id":5,"jsonrpc":"2.0"})"},
      {R"({"id":5,"method":"tools/call","params":{"name":"nope"}})", R"({"error":{"code":-32602,"data":{"kind":"invalid_input","tool":"nope"},"message":"Unknown tool: nope"},"id":5,"jsonrpc":"2.0"})"},
      {R"({"id":6,"method":"tools/call","params":{"name":"echo"}})", R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"{}","type":"text"}],"isError":false,"structuredContent":{}}})"},
      {R"({"id":6,"method":"tools/call","params":{"name":"echo","arguments":null}})", R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"null","type":"text"}],"isError":false,"structuredContent":null}})"},
      {R"({"id":7,"method":"tools/call","params":{"name":"test_simple_text"}})", R"({"id":7,"jsonrpc":"2.0","result":{"content":[{"text":"This is a simple text response for testing.","type":"text"}],"isError":false}})"},
      {R"({"id":8,"method":"tools/call","params":{"name":"tool_error"}})", R"({"error":{"code":-32050,"data":{"kind":"refused","why":"always"},"message":"refused by the tool"},"id":8,"jsonrpc":"2.0"})"},
      {R"({"id":9,"method":"tools/call","params":{"name":"throws"}})", R"({"error":{"code":-32603,"data":{"kind":"internal","tool":"throws"},"message":"Tool 'throws' panicked while executing: boom"},"id":9,"jsonrpc":"2.0"})"},
      {R"({"id":10,"method":"activity/list"})", R"({"id":10,"jsonrpc":"2.0","result":{"activities":[]}})"},
      {R"({"id":11,"method":"nope"})", R"({"error":{"code":-32601,"data":{"kind":"invalid_input","method":"nope"},"message":"Method not found: nope"},"id":11,"jsonrpc":"2.0"})"},
  });
  // Three ways to fail parsing: a cut-off array, 100000 nested brackets, and an object without its
  // closing brace. The nested one is balanced, so it is refused for its depth; the test also shows
  // that such input ends in an ordinary error frame and not in an exhausted stack.
  for (const std::string& bad : {std::string("[1,"), std::string(100000, '[') + std::string(100000, ']'), std::string("{\"id\":1,\"method\":\"ping\"")}) {
    const auto frame = s.handle_line(bad);
    // Must stop the test here on failure, because the next line dereferences the optional.
    ASSERT_TRUE(frame);
    const Json f = Json::parse(*frame);
    // The third input spells out id 1, yet the id is null in all three answers: a line that does
    // not parse yields no id to repeat.
    EXPECT_EQ(f["id"], nullptr);
    EXPECT_EQ(f["error"]["code"], -32700);
    EXPECT_EQ(f["error"]["data"], (Json{{"kind", "invalid_input"}}));
    // Only the prefix is fixed; rfind with position 0 can match nowhere but at the start. The rest
    // is the parser's own wording.
    EXPECT_EQ(f["error"]["message"].get<std::string>().rfind("Parse error: ", 0), 0u);
  }
  // No id: nothing runs.
  EXPECT_FALSE(s.handle_line(R"({"method":"tools/call","params":{"name":"append_line","arguments":{"line":"x"}}})"));
  // The missing file is the proof that append_line did not run; an absent answer alone would not
  // show that, since a notification gets none either way.
  EXPECT_FALSE(std::filesystem::exists(toolhost_fixture::appended_file(dir.path)));
  const Json list = Json::parse(*s.handle_line(R"({"id":1,"method":"tools/list"})"));
  // A second server built from the same fixture supplies the expected list, so the test need not
  // repeat each tool's schema. The name check after it pins the order: the first tool registered
  // comes first.
  EXPECT_EQ(list["result"], McpServer::make(toolhost_fixture::product_like(dir.path)).config().registry.tools_list_result());
  EXPECT_EQ(list["result"]["tools"][0]["name"], "test_simple_text");
}

TEST(HandleLine, PerRequestStyle) {
  base_test::TempDir dir;
  const McpServer s = McpServer::make(toolhost_fixture::product_like(dir.path));
  const std::string meta_info = R"({"io.modelcontextprotocol/serverInfo":{"name":"fixture","version":"1.0.0"}})";
  // The checks run in a fixed order: protocol version present, version accepted, client
  // capabilities present, client info well formed. One io.modelcontextprotocol key in _meta is
  // enough to put a ping under these rules, while server/discover demands the metadata even when
  // there is none. A faulty request without an id still gets no answer. Good results gain
  // serverInfo and resultType, and initialize does not exist in this style. The strings behind
  // c_str() are temporaries that live until expect_rows returns, so the calls must stay inside
  // this one expression.
  expect_rows(s, {
      {R"({"id":1,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/clientInfo":{"name":"a","version":"1"}}}})", R"({"error":{"code":-32602,"message":"Missing io.modelcontextprotocol/protocolVersion"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"method":"ping","params":{"_meta":{"io.modelcontextprotocol/clientInfo":{}}}})", std::nullopt},
      {R"({"id":2,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-06-18"}}})", R"({"error":{"code":-32022,"data":{"requested":"2025-06-18","supported":["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"]},"message":"Unsupported protocol version"},"id":2,"jsonrpc":"2.0"})"},
      {R"({"id":3,"method":"server/discover"})", R"({"error":{"code":-32602,"message":"Missing modern request metadata"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"id":3,"method":"server/discover","params":{"_meta":[]}})", R"({"error":{"code":-32602,"message":"Missing modern request metadata"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"id":4,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})", R"({"error":{"code":-32602,"message":"Missing io.modelcontextprotocol/clientCapabilities"},"id":4,"jsonrpc":"2.0"})"},
      {R"({"id":5,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{},"io.modelcontextprotocol/clientInfo":{"name":"a"}}}})", R"({"error":{"code":-32602,"message":"Invalid io.modelcontextprotocol/clientInfo"},"id":5,"jsonrpc":"2.0"})"},
      {modern("7", "ping").c_str(), R"({"id":7,"jsonrpc":"2.0","result":{"_meta":)" + meta_info + R"(,"resultType":"complete"}})"},
      {modern("8", "initialize").c_str(), R"({"error":{"code":-32601,"data":{"kind":"invalid_input","method":"initialize"},"message":"Method not found: initialize"},"id":8,"jsonrpc":"2.0"})"},
      {modern("9", "server/discover").c_str(), R"({"id":9,"jsonrpc":"2.0","result":{"_meta":)" + meta_info + R"(,"cacheScope":"private","capabilities":{"tools":{}},"instructions":"A test server.","resultType":"complete","supportedVersions":["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"],"ttlMs":0}})"},
      {modern("18446744073709551616", "tools/call", R"("name":"test_simple_text",)").c_str(), R"({"id":18446744073709551616,"jsonrpc":"2.0","result":{"_meta":)" + meta_info + R"(,"content":[{"text":"This is a simple text response for testing.","type":"text"}],"isError":false,"resultType":"complete"}})"},
  });
  // The long tool list is checked member by member instead of as one frame: the cache fields and
  // metadata are added beside the tools, and the tool count must equal the registry's, so nothing
  // is dropped on the way.
  const Json list = Json::parse(*s.handle_line(modern("6", "tools/list")));
  EXPECT_EQ(list["result"]["resultType"], "complete");
  EXPECT_EQ(list["result"]["ttlMs"], 0);
  EXPECT_EQ(list["result"]["cacheScope"], "private");
  EXPECT_EQ(list["result"]["_meta"], Json::parse(meta_info));
  EXPECT_EQ(list["result"]["tools"].size(), s.config().registry.tools.size());
}

TEST(HandleLine, ResourcesOnTheCodeMapConfiguration) {
  base_test::TempDir dir;
  // The stream is a temporary, so it is flushed and closed at the end of this statement; the file
  // is complete before the server is built from the directory.
  std::ofstream(dir.path / "map.md") << "# map";
  const McpServer s = McpServer::make(toolhost_fixture::codemap_like(dir.path));
  // A uri of only a space and a tab counts as missing. Otherwise the match is exact: one trailing
  // slash turns a known uri into an unknown one, and that error carries no data member.
  expect_rows(s, {
      {R"({"id":1,"method":"resources/read"})", R"({"error":{"code":-32602,"data":{"kind":"invalid_input"},"message":"Missing resource uri in params"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"resources/read","params":{"uri":" \t"}})", R"({"error":{"code":-32602,"data":{"kind":"invalid_input"},"message":"Missing resource uri in params"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":2,"method":"resources/read","params":{"uri":"test://static-text/"}})", R"({"error":{"code":-32602,"message":"unknown resource uri: test://static-text/"},"id":2,"jsonrpc":"2.0"})"},
      {R"({"id":3,"method":"resources/read","params":{"uri":"test://static-text"}})", R"({"id":3,"jsonrpc":"2.0","result":{"contents":[{"mimeType":"text/plain","text":"This is the content of the static text resource.","uri":"test://static-text"}]}})"},
  });
  const Json init = Json::parse(*s.handle_line(R"({"id":1,"method":"initialize"})"));
  // Unlike the other fixture, this configuration offers resources, and the capability shows up
  // beside tools. Clients see an empty object for each.
  EXPECT_EQ(init["result"]["capabilities"], (Json{{"resources", Json::object()}, {"tools", Json::object()}}));
  EXPECT_FALSE(init["result"].contains("instructions"));
  const Json listed = Json::parse(*s.handle_line(R"({"id":1,"method":"resources/list"})"));
  // Stops the test unless two entries exist, because indexing a const JSON array past its end is
  // undefined. The second entry is the file written above, addressed by its full path.
  ASSERT_EQ(listed["result"]["resources"].size(), 2u);
  EXPECT_EQ(listed["result"]["resources"][1]["uri"], "file://" + (dir.path / "map.md").string());
}

TEST(HandleLine, HooksWarningsAndPanics) {
  base_test::TempDir dir;
  // The hook below keeps a reference to this vector, so it has to be declared before the server
  // and outlive it.
  std::vector<std::string> before;
  // Three tools cover three endings of a call: say is a write that succeeds and meets the mutation
  // hook, guarded is stopped by the before-tool hook, and slow_throw leaves by an exception.
  auto config = server::ServerConfig::make("hooks", "1", dir.path)
                    .tool(toolhost::types::ToolSpec::write("say", "", Json::object(),
                                                           [](const auto&, const Json&) -> toolhost::types::ToolOutcome {
                                                             return Json("said");
                                                           }))
                    .tool(toolhost::types::ToolSpec::read("guarded", "", Json::object(),
                                                          [](const auto&, const Json&) -> toolhost::types::ToolOutcome {
                                                            return Json("ran");
                                                          }))
                    .tool(toolhost::types::ToolSpec::read("slow_throw", "", Json::object(),
                                                          [](const auto&, const Json&) -> toolhost::types::ToolOutcome {
                                                            // Throws a std::string, which does not derive from
                                                            // std::exception, so a handler that caught only
                                                            // std::exception would miss it. The text must still
                                                            // arrive in the error message.
                                                            throw std::string("owned text");
                                                          }))
                    .with_mutation_hook([](const auto&, std::string_view tool, Json&) -> std::optional<std::string> {
                      return "publish failed for " + std::string(tool);
                    })
                    .with_before_tool([&before](const auto&, std::string_view tool,
                                                const Json&) -> std::optional<toolhost::types::ToolError> {
                      // Records the name before deciding, so a refused call leaves its trace too.
                      // Returning an error stops the call, and returning nothing lets the tool
                      // run.
                      before.emplace_back(tool);
                      if (tool == "guarded") return toolhost::types::ToolError::make(-32099, "not now", "refused");
                      return std::nullopt;
                    });
  const McpServer s = McpServer::make(std::move(config));
  const Json said = Json::parse(*s.handle_line(R"({"id":1,"method":"tools/call","params":{"name":"say"}})"));
  // A bare string has no place for a warning, so the result is wrapped: "said" moves under value
  // and mutation_warning stands beside it. A result that is already an object keeps its members
  // and just gains the key, as the last lines of this test show.
  const Json expected_structured{
      {"mutation_warning",
       {{"reason", "publish failed for say"},
        {"recovery",
         "The tool handler completed. Do not blindly retry unless your app-level result says the operation is "
         "idempotent."},
        {"state", "failed_after_success"}}},
      {"value", "said"}};
  EXPECT_EQ(said["result"]["structuredContent"], expected_structured);
  // The text content is the structured content printed with an indent of 2, so a client reading
  // only the text sees the warning as well.
  EXPECT_EQ(said["result"]["content"][0]["text"], expected_structured.dump(2));
  // The error built by the hook becomes the answer as it is, with its own code, and "ran" appears
  // nowhere.
  EXPECT_EQ(*s.handle_line(R"({"id":2,"method":"tools/call","params":{"name":"guarded"}})"),
            R"({"error":{"code":-32099,"data":{"kind":"refused"},"message":"not now"},"id":2,"jsonrpc":"2.0"})");
  EXPECT_EQ(*s.handle_line(R"({"id":3,"method":"tools/call","params":{"name":"slow_throw"}})"),
            R"({"error":{"code":-32603,"data":{"kind":"internal","tool":"slow_throw"},"message":"Tool 'slow_throw' panicked while executing: owned text"},"id":3,"jsonrpc":"2.0"})");
  // One entry per call, in call order: the hook sees reads and writes alike.
  EXPECT_EQ(before, (std::vector<std::string>{"say", "guarded", "slow_throw"}));
  // No activity may stay listed once the calls are over, including the one that ended by throwing.
  EXPECT_EQ(toolhost::activity::snapshot(), Json::array());

  Json object{{"a", 1}};
  server::attach_mutation_warning(object, "w");
  EXPECT_EQ(object["a"], 1);
  EXPECT_EQ(object["mutation_warning"]["reason"], "w");
}

// Outside input that would name another file (a NUL cuts a path at the system call) is
// refused before any hook or tool runs; an error never hands back a long argument, or a
// line or message past the limits, whatever the tool wrote into it.
TEST(HandleLine, NulArgumentsAreRefusedAndErrorsStayBounded) {
  base_test::TempDir dir;
  // Counts the hook and the handler together, so a value of 0 proves that neither was reached.
  int ran = 0;
  auto config =
      server::ServerConfig::make("bounds", "1", dir.path)
          .tool(toolhost::types::ToolSpec::read("refuse", "", Json::object(),
                                                [&ran](const auto&, const Json& args) -> toolhost::types::ToolOutcome {
                                                  ++ran;
                                                  const std::string id = args.value("id", std::string());
                                                  // Puts the caller's id into both the message and a
                                                  // nested data member, then adds a line of 5000
                                                  // letters. This gives the server three separate
                                                  // things to shorten in one error.
                                                  return toolhost::types::ToolError::make(
                                                             -32602, "issue '" + id + "' not found\n" +
                                                                         std::string(5000, 'L'))
                                                      .with_data(Json{{"asked", {{"id", id}}}});
                                                }))
          .with_before_tool(
              [&ran](const auto&, std::string_view, const Json&) -> std::optional<toolhost::types::ToolError> {
                ++ran;
                return std::nullopt;
              });
  const McpServer s = McpServer::make(std::move(config));
  const auto call = [&](const Json& arguments) {
    return Json::parse(*s.handle_line(
        Json{{"id", 1}, {"method", "tools/call"}, {"params", {{"name", "refuse"}, {"arguments", arguments}}}}.dump()));
  };
  // Joined from pieces because a plain literal would end at its first NUL when turned into a
  // std::string; adding the character on its own keeps the text behind it.
  const std::string nul = std::string("src/main.c") + '\0' + "../../outside/secret.c";
  // The expected place uses brackets for array positions, counted from 0, and dots for members:
  // the second of two paths is paths[1]. When the arguments value is itself the string, the place
  // is just "arguments". Nested values are therefore searched, not only the top level.
  const struct {
    Json arguments;
    std::string_view at;
  } nul_cases[] = {
      {{{"id", nul}}, "id"},
      {{{"paths", {"ok", nul}}}, "paths[1]"},
      {{{"review", {{"who", nul}}}}, "review.who"},
      {Json(nul), "arguments"},
  };
  for (const auto& c : nul_cases) {
    const Json f = call(c.arguments);
    EXPECT_EQ(f["error"]["code"], -32602);
    EXPECT_EQ(f["error"]["data"], (Json{{"kind", "invalid_input"}}));
    EXPECT_EQ(f["error"]["message"], fmt::format("argument '{}' holds a NUL character (U+0000), which no path, id or "
                                                 "name may hold; remove it and send the call again",
                                                 c.at));
  }
  EXPECT_EQ(ran, 0);

  const std::string big(1000000, 'x');
  const Json f = call(Json{{"id", big}});
  // A long argument is cut to its first 200 characters, followed by an ellipsis and its full
  // length.
  const std::string quoted = std::string(200, 'x') + "\u2026 (1000000 characters)";
  // The id is shortened before the line limit applies: the first line comes to 240 characters and
  // stays whole. The second line has 5000 letters, of which 1000 are kept and 4000 are reported as
  // cut.
  EXPECT_EQ(f["error"]["message"],
            "issue '" + quoted + "' not found\n" + std::string(1000, 'L') + "\u2026 [line cut: 4000 more characters]");
  // The same shortening reaches strings inside the error data, here two levels down.
  EXPECT_EQ(f["error"]["data"]["asked"]["id"], quoted);
  // The unknown tool's name and method are quoted the same way.
  const Json unknown =
      Json::parse(*s.handle_line(Json{{"id", 2}, {"method", "tools/call"}, {"params", {{"name", big}}}}.dump()));
  EXPECT_EQ(unknown["error"]["message"], "Unknown tool: " + quoted);
  const Json method = Json::parse(*s.handle_line(Json{{"id", 3}, {"method", big}}.dump()));
  EXPECT_EQ(method["error"]["message"], "Method not found: " + quoted);
}

// A server that checks argument types refuses one of the wrong JSON type before the hook
// and the tool run, with one wording per type; a null stands for a left-out argument.
TEST(HandleLine, ArgumentsOfTheWrongTypeAreRefusedWithOneMessage) {
  base_test::TempDir dir;
  int ran = 0;
  // Covers each kind of declaration the check has to read: plain types, a typed array beside an
  // untyped one, a list of types in level, and any, which declares nothing.
  const Json schema = Json::parse(R"({"type":"object","properties":{
      "name":{"type":"string"},"deep":{"type":"boolean"},"depth":{"type":"integer","minimum":1},
      "paths":{"type":"array","items":{"type":"string"}},"rows":{"type":"array"},"spec":{"type":"object"},
      "level":{"type":["string","integer"]},"score":{"type":"number"},"any":{}}})");
  // Together with the hook below this makes the count 2 for an accepted call and 0 for a refused
  // one; a count of 1 would mean a call stopped halfway.
  auto handler = [&ran](const auto&, const Json&) -> toolhost::types::ToolOutcome {
    ++ran;
    return Json("ran");
  };
  auto config = server::ServerConfig::make("types", "1", dir.path)
                    .tool(toolhost::types::ToolSpec::read("typed", "", schema, handler))
                    .with_before_tool([&ran](const auto&, std::string_view, const Json&) {
                      ++ran;
                      return std::optional<toolhost::types::ToolError>();
                    })
                    .with_checked_argument_types();
  const McpServer s = McpServer::make(std::move(config));
  const auto call = [&](const Json& arguments) {
    return Json::parse(*s.handle_line(
        Json{{"id", 1}, {"method", "tools/call"}, {"params", {{"name", "typed"}, {"arguments", arguments}}}}.dump()));
  };
  // The message names the JSON type that was sent, except for 2.5, where "number" would not tell
  // what is wrong, so the value is shown. A whole value written as 3.0 passes as an integer. Array
  // items are checked one by one and named by position, as in paths[1]. Values for level pass as
  // string or integer, an argument the schema does not list is let through, and null is accepted
  // for a field and for an array item.
  const struct {
    Json arguments;
    std::optional<std::string> refusal;
  } cases[] = {
      {{{"name", 5}}, "field 'name' must be a string, not number; send it as text in quotes"},
      {{{"deep", "true"}}, "field 'deep' must be a boolean, not string; send true or false without quotes"},
      {{{"depth", "3"}}, "field 'depth' must be a non-negative integer, not string; send a whole number without quotes"},
      {{{"depth", 2.5}}, "field 'depth' must be a non-negative integer, not 2.5; send a whole number without quotes"},
      {{{"paths", "a.c"}},
       "field 'paths' must be an array of strings, not string; send a JSON list of texts such as [\"a\"]"},
      {{{"paths", {"a.c", 7}}}, "field 'paths[1]' must be a string, not number; send it as text in quotes"},
      {{{"rows", Json::object()}}, "field 'rows' must be an array, not object; send a JSON list"},
      {{{"spec", Json::array()}}, "field 'spec' must be an object, not array; send a JSON object in braces"},
      {{{"name", "a"}, {"deep", true}, {"depth", 3}, {"paths", {"a"}}, {"rows", {1, "x"}}, {"spec", Json::object()}},
       std::nullopt},
      {{{"depth", 3.0}, {"level", "all"}, {"score", 0.5}, {"any", {1}}, {"unknown", 1}}, std::nullopt},
      {{{"level", 2}, {"name", nullptr}, {"paths", {nullptr}}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    // Starts each case from zero, since an accepted case leaves the count at 2.
    ran = 0;
    const Json f = call(c.arguments);
    if (!c.refusal) {
      EXPECT_EQ(f["result"]["content"][0]["text"], "ran") << f;
      EXPECT_EQ(ran, 2);
      continue;
    }
    EXPECT_EQ(f["error"]["code"], -32602) << f;
    EXPECT_EQ(f["error"]["message"], *c.refusal);
    EXPECT_EQ(ran, 0);
  }
}

TEST(HandleLine, DegradedReadsAndMutatingLines) {
  base_test::TempDir dir;
  const McpServer s = McpServer::make(toolhost_fixture::product_like(dir.path));
  // Echo returns its arguments as the structured content, so the expected object is the argument x
  // with mcp_owner added beside it.
  const Json echoed = Json::parse(*s.degraded_read_response(
      R"({"id":1,"method":"tools/call","params":{"name":"echo","arguments":{"x":1}}})", "connection refused"));
  const Json annotation{{"error", "connection refused"},
                        {"source", "toolhost_sidecar"},
                        {"state", "unreachable"},
                        {"system_action", "next_mutation_recovers_if_owner_is_dead"},
                        {"write_behavior", "fail_closed_or_reattach"}};
  EXPECT_EQ(echoed["result"]["structuredContent"], (Json{{"mcp_owner", annotation}, {"x", 1}}));
  EXPECT_EQ(echoed["result"]["content"][0]["text"], echoed["result"]["structuredContent"].dump(2));
  // Reads outside the list, string results and error frames pass unchanged.
  for (const char* line : {R"({"id":2,"method":"tools/call","params":{"name":"test_simple_text"}})",
                           R"({"id":3,"method":"tools/call","params":{"name":"tool_error"}})",
                           R"({"id":4,"method":"tools/call","params":{"name":"dynamic_append"}})"}) {
    // Each line is run twice, once on each path, and the frames must be identical. The calls used
    // here leave nothing behind that could make the second answer differ.
    EXPECT_EQ(s.degraded_read_response(line, "e"), s.handle_line(line)) << line;
  }
  auto config = toolhost_fixture::product_like(dir.path);
  // No list at all means that all reads are annotated, so dynamic_append, which passed unchanged
  // above, now carries mcp_owner. An empty list, used for the next server, means the opposite:
  // none is annotated, not even echo.
  config.degraded_reads.reset();
  const McpServer all = McpServer::make(std::move(config));
  EXPECT_TRUE(Json::parse(*all.degraded_read_response(R"({"id":4,"method":"tools/call","params":{"name":"dynamic_append"}})", "e"))
                  ["result"]["structuredContent"].contains("mcp_owner"));
  const McpServer none = McpServer::make(std::move(toolhost_fixture::product_like(dir.path)).annotate_degraded_reads({}));
  const char* echo_line = R"({"id":5,"method":"tools/call","params":{"name":"echo"}})";
  EXPECT_EQ(none.degraded_read_response(echo_line, "e"), none.handle_line(echo_line));

  struct Case {
    const char* line;
    bool mutating;
  };
  // The answer follows the tool and, for dynamic_append, its arguments: write true makes the call
  // mutating. A missing id does not matter here, though handle_line would not run such a line.
  // Another method, an unknown tool and a line that does not parse all count as not mutating.
  for (const Case c : {Case{R"({"id":1,"method":"tools/call","params":{"name":"append_line"}})", true},
                       Case{R"({"method":"tools/call","params":{"name":"append_line"}})", true},
                       Case{R"({"id":1,"method":"tools/call","params":{"name":"echo"}})", false},
                       Case{R"({"id":1,"method":"tools/call","params":{"name":"dynamic_append","arguments":{"write":true}}})", true},
                       Case{R"({"id":1,"method":"tools/call","params":{"name":"dynamic_append"}})", false},
                       Case{R"({"id":1,"method":"tools/list","params":{"name":"append_line"}})", false},
                       Case{R"({"id":1,"method":"tools/call","params":{"name":"nope"}})", false}, Case{"{", false}}) {
    EXPECT_EQ(s.line_calls_mutating_tool(c.line), c.mutating) << c.line;
  }
  // The id is kept as text, so 2^64 survives without rounding. A line without an id and a line
  // that does not parse both give null, the id an error frame then has to carry.
  EXPECT_EQ(server::request_id(R"({"id":18446744073709551616})").text, "18446744073709551616");
  EXPECT_EQ(server::request_id(R"({"x":1})").text, "null");
  EXPECT_EQ(server::request_id("[").text, "null");
}

}  // namespace
