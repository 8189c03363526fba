// The renderers and writers: Claude Code entries, Codex blocks and their quoting, block
// replacement inside a user's text, the TOML parse, the JSON writer's form and the merge
// into an `mcpServers` object.
#include "toolhost/src/adapters/render.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace a = toolhost::adapters;
using base::json::Json;

TEST(HostRender, ClaudeEntries) {
  // Without headers or environment the keys are left out, not written as empty objects.
  EXPECT_EQ(a::claude_server_json(a::HostServer::http("o", "http://u")), Json::parse(R"({"type":"http","url":"http://u"})"));
  a::HostServer with_env = a::HostServer::http("o", "http://u").header("Authorization", "Bearer t");
  with_env.env = {{"K", "v"}};
  EXPECT_EQ(a::claude_server_json(with_env),
            Json::parse(R"({"headers":{"Authorization":"Bearer t"},"type":"http","url":"http://u","env":{"K":"v"}})"));
  // An empty argument list is still written as [], unlike empty headers or env.
  EXPECT_EQ(a::claude_server_json(a::HostServer::stdio("o", "olvet", {})), Json::parse(R"({"args":[],"command":"olvet"})"));
}

TEST(HostRender, CodexBlocksAndQuoting) {
  // The order is fixed: the server's own table, then the headers, then one table per approved
  // tool, each followed by a blank line. Header names are quoted as keys, and the quote inside the
  // token is escaped.
  EXPECT_EQ(a::render_codex_server(a::HostServer::http("olvet", "http://127.0.0.1:7977/mcp?root=/r")
                                       .header("Authorization", "Bearer a\"b")
                                       .header("X-B", "2")
                                       .approve_tool("olvet_candidates")),
            "[mcp_servers.olvet]\nurl = \"http://127.0.0.1:7977/mcp?root=/r\"\n\n"
            "[mcp_servers.olvet.http_headers]\n\"Authorization\" = \"Bearer a\\\"b\"\n\"X-B\" = \"2\"\n\n"
            "[mcp_servers.olvet.tools.olvet_candidates]\napproval_mode = \"approve\"\n\n");
  // A stdio server gets command and args in place of url.
  EXPECT_EQ(a::render_codex_server(a::HostServer::stdio("m", "/bin/morvex", {"mcp", "--x"})),
            "[mcp_servers.m]\ncommand = \"/bin/morvex\"\nargs = [\"mcp\", \"--x\"]\n\n");
  EXPECT_EQ(a::render_codex_server(a::HostServer::stdio("m", "morvex", {})), "[mcp_servers.m]\ncommand = \"morvex\"\nargs = []\n\n");
  struct Case {
    std::string text, quoted;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\\b\"c", "\"a\\\\b\\\"c\""},
      {"t\tn\nr\r", "\"t\\tn\\nr\\r\""},
      {std::string("nul\0x", 5) + "\x1b\x7f\b", "\"nul\\u0000x\\u001B\\u007F\\u0008\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a::codex_quote(c.text), c.quoted);
    // Every form is a valid TOML string holding the same text (U+FFFD for invalid bytes).
    const auto parsed = base::toml::toml_value::parse_document("k = " + c.quoted);
    // This checks only that the TOML parser accepts the quoted form. The exact bytes are pinned by
    // the comparison above.
    ASSERT_TRUE(parsed) << c.quoted << ": " << parsed.message();
  }
}

TEST(HostRender, BlockReplacement) {
  // Ends with a blank line, as the renderer's output does. At the end of a file the expected
  // results drop that blank line and keep a single newline.
  const std::string block = "[mcp_servers.olvet]\nurl = \"new\"\n\n";
  struct Case {
    // Printed when a row fails, since the texts are hard to tell apart in the output.
    const char* name;
    // The first row shows the extent of a block: the server's table and its sub-tables go
    // together, up to the next foreign header. Comments and blank lines in between go too, like "#
    // inside". An own section further down is dropped, and the replacement is put in once, at the
    // first one.
    std::string text, replacement;
    // nullopt means that no header line matched. A line matches only after trimming its outer
    // blanks, so inner spaces or a trailing comment prevent it, and olvetx is not mistaken for
    // olvet.
    std::optional<std::string> expected;
  } cases[] = {
      {"between two tables", "[a]\nx = 1\n\n[mcp_servers.olvet]\nurl = \"old\"\n[mcp_servers.olvet.http_headers]\nA = \"b\"\n\n[b]\ny = 2\n",
       block, "[a]\nx = 1\n\n[mcp_servers.olvet]\nurl = \"new\"\n\n[b]\ny = 2\n"},
      {"removed with sub-tables and blank lines",
       "# top\n[mcp_servers.olvet]\nurl = \"old\"\n\n# inside\n[mcp_servers.olvet.tools.t]\napproval_mode = \"approve\"\n\n",
       "", "# top\n"},
      {"only block removed", "[mcp_servers.olvet]\nurl = \"old\"\n", "  \n", "\n"},
      {"later own section removed", "[mcp_servers.olvet]\nurl = \"o\"\n[x]\nk = 1\n[mcp_servers.olvet.tools.t]\na = 1\n[y]\n",
       block, "[mcp_servers.olvet]\nurl = \"new\"\n\n[x]\nk = 1\n[y]\n"},
      {"carriage returns dropped", "[a]\r\nx = 1\r\n[mcp_servers.olvet]\r\nurl = \"o\"\r\n", block,
       "[a]\nx = 1\n[mcp_servers.olvet]\nurl = \"new\"\n"},
      {"indented header is its own", "  [mcp_servers.olvet]  \nurl = \"o\"\n", block, "[mcp_servers.olvet]\nurl = \"new\"\n"},
      {"spaces inside brackets", "[ mcp_servers.olvet ]\nurl = \"o\"\n", block, std::nullopt},
      {"comment after header", "[mcp_servers.olvet] # mine\nurl = \"o\"\n", block, std::nullopt},
      {"other server", "[mcp_servers.olvetx]\nurl = \"o\"\n", block, std::nullopt},
      {"no block", "[a]\n", block, std::nullopt},
  };
  // Carriage returns are dropped from the whole text, not only from the block, so a CRLF file
  // comes back with plain newlines once a block is replaced.
  for (const Case& c : cases) EXPECT_EQ(a::replace_codex_server_block(c.text, "olvet", c.replacement), c.expected) << c.name;
}

TEST(HostRender, TomlParseAndWriters) {
  // A file of nothing but blanks counts as an empty table, not as an error.
  auto blank = a::parse_toml_materialized(" \n\t\n", ".codex/config.toml");
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->empty());
  // The label goes into the message as given, and no file is read, so the caller decides how the
  // path is shown to the user.
  EXPECT_EQ(a::parse_toml_materialized("[a\n", ".codex/config.toml").message(), ".codex/config.toml is not parseable TOML");
  // A repeated key is a parse error in TOML, although each line is valid alone.
  EXPECT_EQ(a::parse_toml_materialized("a = 1\na = 2\n", "L").message(), "L is not parseable TOML");

  base_test::TempDir tmp;
  // Keys go in as z, b, a and come out sorted, so the same content always gives the same bytes.
  // Empty containers stay on one line and non-ASCII text is not escaped.
  Json value = Json::object();
  value["z"] = Json::object();
  value["b"] = Json::array();
  value["a"] = {{"y", "\xC3\xA9"}, {"x", Json::array({1, "two"})}};
  const fs::path file = tmp.path / "d" / "e" / "f.json";
  // Neither d nor e exists, so write_json has to create the parent folders.
  ASSERT_TRUE(a::write_json(file, value));
  EXPECT_EQ(base::atomic_file::read_file(file).value_or(""),
            "{\n  \"a\": {\n    \"x\": [\n      1,\n      \"two\"\n    ],\n    \"y\": \"\xC3\xA9\"\n  },\n  \"b\": [],\n"
            "  \"z\": {}\n}\n");
  ASSERT_TRUE(base::atomic_file::write_file_atomic(tmp.path / "file", "x").ok());
  // rfind from position 0 is a starts-with test. What follows the colon is left open, as it may
  // differ between systems.
  EXPECT_EQ(a::write_json(tmp.path / "file" / "x.json", value).message().rfind(
                "failed to create " + (tmp.path / "file").string() + ": ", 0),
            0u);
  auto table = base::toml::toml_value::parse_document("[mcp_servers.o]\nurl = \"u\"\n[mcp_servers.o.tools.t]\nx = 1\n");
  ASSERT_TRUE(table);
  ASSERT_TRUE(a::write_toml(tmp.path / "c.toml", *table));
  const std::string written = base::atomic_file::read_file(tmp.path / "c.toml").value_or("");
  EXPECT_TRUE(written.ends_with("\n"));
  // A failed parse falls back to an empty table, which cannot equal this one, so it fails the test
  // too.
  EXPECT_EQ(base::toml::toml_value::parse_document(written).value_or(base::toml::toml_value::Table{}), *table);
}

TEST(HostRender, UpsertClaudeServers) {
  const a::HostServer first = a::HostServer::http("olvet", "http://127.0.0.1:7977/mcp");
  const a::HostServer second = a::HostServer::http("morvex", "http://127.0.0.1:7978/mcp");
  // olvet has the same URL up to "?" and is owned, while morvex runs another command and is not.
  Json servers = Json::parse(R"({"olvet":{"type":"http","url":"http://127.0.0.1:7977/mcp?root=/x","extra":1},
                                  "morvex":{"command":"npx","args":["other"]},"mine":{"command":"x","args":[]}})");
  // The servers are handled in order and the call stops at morvex, after olvet was already
  // replaced and lost its extra key. On failure the object is half merged, so a caller must not
  // write it out.
  const auto merged = a::upsert_claude_servers(servers, {first, second});
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.message(), "Claude already has a non-owned `morvex` MCP server; leaving it untouched");
  EXPECT_EQ(servers["olvet"], a::claude_server_json(first)) << "the first server was replaced in memory";
  // Into an empty object both servers are simply added.
  Json fresh = Json::object();
  ASSERT_TRUE(a::upsert_claude_servers(fresh, {first, second}));
  EXPECT_EQ(fresh.size(), 2u);
}

}  // namespace
