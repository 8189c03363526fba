// The code map server's identity, instructions and tool list, as a client reads them
// from `initialize` and `tools/list`.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <sstream>

#include "morvex/src/build_settings.hpp"
#include "morvex/src/mcp/mod.hpp"
#include "source_dir.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "toolhost/src/server.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Takes the server as an argument, unlike a helper that builds its own, so that each test can pick
// the configuration it asks about, such as hub mode on or off. A missing reply is recorded as a
// failure and gives a null Json, so the empty optional is never dereferenced.
Json answer(const toolhost::server::McpServer& server, const Json& request) {
  const auto line = server.handle_line(request.dump());
  EXPECT_TRUE(line.has_value());
  return line ? Json::parse(*line) : Json();
}

Json request(int id, std::string method, Json params = Json::object()) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", std::move(method)}, {"params", std::move(params)}};
}

// The 14 lines as agents must read them.
constexpr std::string_view kExpectedInstructions[] = {
    "This repository is mapped by morvex. The morvex_* MCP tools are the supported agent interface (DEC-11); the CLI "
    "is operator-gated and not the agent's path.",
    "Default path for every task:",
    "1. Call morvex_context \"<task>\" to rank the relevant files.",
    "2. If the top-ranked file's purpose is clear and score is strong, open source directly.",
    "3. If the score is weak or the file purpose is unclear, call morvex_cat <file> first to read the file card, then "
    "open source.",
    "When context alone is insufficient, escalate through the navigation ladder:",
    "- Orient \u2014 morvex_summary (purpose, subsystems, hotspots), morvex_tree (hierarchy)",
    "- Locate further \u2014 morvex_find \"<concept>\", morvex_where <symbol>",
    "- Assess \u2014 morvex_region <file>, morvex_inspect <file>",
    "- Focused structure \u2014 morvex_preview, morvex_analyze, morvex_callers, morvex_read <file> symbol:<name>",
    "- Cross-file flow \u2014 morvex_trace <entry>, morvex_path <from> <to>",
    "- Full source (last resort) \u2014 morvex_cat <file> source:true, morvex_concat <files>",
    "- After editing \u2014 morvex_diff_impact <git-ref> (blast radius)",
    "Run morvex_generate first if no index exists (or to refresh a stale one). Every repository tool requires an "
    "explicit absolute directory `root` on the HTTP hub; stdio defaults to its workspace. morvex_brief needs no root. "
    "Call morvex_brief for the full navigation protocol.",
};

TEST(MorvexServerConfig, InitializeNamesTheServerItsBuildAndTheInstructions) {
  morvex_test::TempRepo repo;
  const auto server = toolhost::server::McpServer::make(morvex::mcp::server_config_for(repo.root, {}));
  const Json init = answer(server, request(1, "initialize",
                                           {{"protocolVersion", "2025-06-18"},
                                            {"capabilities", Json::object()},
                                            {"clientInfo", {{"name", "t"}, {"version", "1"}}}}));
  const Json& result = init.at("result");
  EXPECT_EQ(result.at("serverInfo").at("name"), "morvex");
  const std::string version = result.at("serverInfo").at("version");
  EXPECT_EQ(version, std::string("0.6.0+") + morvex::build_settings::build_commit);
  // The equality above takes the commit from the build on both sides and would hold for a
  // malformed one too. This pins its form: forty lowercase hex digits or the word unknown.
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(0\.6\.0\+([0-9a-f]{40}|unknown))"))) << version;
  std::string expected;
  // The right-hand += runs first and joins the separator to the line, then the result is appended.
  // The separator is empty only while `expected` is, so the 14 lines get 13 newlines and none at
  // the end.
  for (std::string_view line : kExpectedInstructions) expected += std::string(expected.empty() ? "" : "\n") += line;
  EXPECT_EQ(result.at("instructions"), expected);
  EXPECT_TRUE(result.at("capabilities").contains("resources"));
  EXPECT_TRUE(result.at("capabilities").contains("tools"));

  // A build that recorded no commit still names a version.
  EXPECT_EQ(morvex::mcp::server_version(""), "0.6.0+");
  // The word is passed through like any commit. An empty commit leaves the bare plus sign, a form
  // the pattern above would not accept.
  EXPECT_EQ(morvex::mcp::server_version("unknown"), "0.6.0+unknown");
}

TEST(MorvexServerConfig, ToolsListIsTheHandWrittenCatalogue) {
  std::ifstream file(test_support::source_dir() / "tests/morvex/src/mcp/tools_list.json");
  std::stringstream text;
  text << file.rdbuf();
  // If the file could not be opened, the text is empty and parse throws, so the test fails instead
  // of comparing against nothing.
  const Json expected = Json::parse(text.str());
  morvex_test::TempRepo repo;
  // Both modes are held to the same expected file, so the hub setting must not change a tool's
  // name, schema or place in the list.
  for (bool hub : {false, true}) {
    const auto server = toolhost::server::McpServer::make(morvex::mcp::server_config_for(repo.root, {.hub = hub}));
    const Json listed = answer(server, request(2, "tools/list")).at("result");
    // Must be an ASSERT: the loop indexes both arrays with one counter, and a shorter expected
    // list would be read past its end.
    ASSERT_EQ(listed.at("tools").size(), expected.at("tools").size());
    for (std::size_t i = 0; i < listed.at("tools").size(); ++i) {
      const Json& got = listed.at("tools")[i];
      const Json& want = expected.at("tools")[i];
      SCOPED_TRACE(want.at("name").get<std::string>());
      EXPECT_EQ(got, want) << got.dump(1);
    }
    // The loop names the tool that differs, which one large comparison would bury. This one then
    // covers what the loop leaves out, namely keys beside "tools" in the result.
    EXPECT_EQ(listed, expected);
  }
}

TEST(MorvexServerConfig, OnlyTheThreeWriteToolsMutateAndEveryCallIsAnsweredInline) {
  morvex_test::TempRepo repo;
  const auto config = morvex::mcp::server_config_for(repo.root, {});
  std::vector<std::string> writes;
  for (const auto& tool : config.registry.tools) {
    // Asked with empty arguments, so this shows how a call that passes none is classed. The names
    // are gathered in registry order, and the vector comparison below depends on that order.
    if (config.registry.mutates(tool.name, Json::object())) writes.push_back(tool.name);
    EXPECT_FALSE(tool.execution.has_value()) << tool.name;
  }
  EXPECT_EQ(writes, (std::vector<std::string>{"morvex_architecture_generate", "morvex_gaps", "morvex_generate"}));
  // The escape hatch runs as a read, yet a host is never told it only reads.
  const Json listed = answer(toolhost::server::McpServer::make(config), request(1, "tools/list")).at("result");
  // The hint a host sees and the answer of mutates() are separate facts about a tool.
  // morvex_override_cat is absent from `writes` and present here, so neither list can be derived
  // from the other.
  std::vector<std::string> not_read_only;
  for (const Json& tool : listed.at("tools")) {
    // at() throws when a key is absent, so a tool without annotations or without the hint fails
    // the test and does not pass as read-only.
    if (tool.at("annotations").at("readOnlyHint") != true) not_read_only.push_back(tool.at("name"));
  }
  EXPECT_EQ(not_read_only, (std::vector<std::string>{"morvex_architecture_generate", "morvex_gaps", "morvex_generate",
                                                     "morvex_override_cat"}));
  EXPECT_TRUE(config.inline_dispatch);
  EXPECT_FALSE(config.sidecar.has_value());
  EXPECT_EQ(config.env_prefix, "MORVEX");
  EXPECT_TRUE(config.tool_context.root.is_absolute());
  // A relative root is made absolute at start.
  const fs::path cwd = fs::current_path();
  // The working directory belongs to the whole process. The relative roots below are resolved
  // against it, and it is put back at the end because later tests in the same process would
  // otherwise resolve their paths here.
  fs::current_path(repo.root);
  // The test never creates "sub", so making the root absolute must not depend on the directory
  // being there.
  EXPECT_EQ(morvex::mcp::server_config_for("sub", {}).tool_context.root, repo.root / "sub");
  // Trailing "." components go; ".." stays, since a link may stand before it.
  const std::pair<const char*, fs::path> roots[] = {
      {".", repo.root},         {"./", repo.root},
      {"././", repo.root},      {"sub/.", repo.root / "sub"},
      {"sub/..", repo.root / "sub/.."}, {"/", "/"},
  };
  // Paths compare component by component, so a leftover trailing slash or "." would count as a
  // difference: "././" must give exactly repo.root. If "sub" were a link to /x/y, "sub/.." would
  // mean /x and not repo.root, so folding it away by text alone could serve another directory.
  for (const auto& [given, served] : roots) {
    EXPECT_EQ(morvex::mcp::server_config_for(given, {}).tool_context.root, served) << given;
  }
  fs::current_path(cwd);
}

}  // namespace
