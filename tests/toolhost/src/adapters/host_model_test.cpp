// The host installation model: builders, the ownership matchers of both hosts, and
// Claude Code's project keys.
#include "toolhost/src/adapters/host_model.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace a = toolhost::adapters;
using base::json::Json;

// The first member stays empty, so the matching tests turn on the URL alone.
a::HttpTransport http(std::string url) { return {{}, std::move(url)}; }
a::StdioTransport stdio(std::string command, std::vector<std::string> args) { return {std::move(command), std::move(args)}; }

// Uses EXPECT because the fatal ASSERT macros need a function that returns void. After a parse
// failure the test goes on with an empty table.
base::toml::toml_value::Table toml(std::string_view text) {
  auto parsed = base::toml::toml_value::parse_document(text);
  EXPECT_TRUE(parsed) << parsed.message();
  return parsed ? *parsed : base::toml::toml_value::Table{};
}

// Repeated calls differ by builder: a second header of the same name replaces the first, while a
// tool approved twice is listed twice. A new server applies to all hosts until its list is
// narrowed.
TEST(HostModel, Builders) {
  a::HostServer s = a::HostServer::http("olvet", "http://h/mcp")
                        .header("Authorization", "Bearer 1")
                        .header("Authorization", "Bearer 2")
                        .approve_tool("t")
                        .approve_tool("t")
                        .add_supersedes(stdio("olvet", {"mcp"}));
  EXPECT_EQ(std::get<a::HttpTransport>(s.transport).headers, (std::map<std::string, std::string>{{"Authorization", "Bearer 2"}}));
  EXPECT_EQ(s.approved_tools, (std::vector<std::string>{"t", "t"}));
  EXPECT_EQ(s.hosts, a::all_hosts());
  a::HostServer plain = a::HostServer::stdio("m", "morvex", {"mcp"});
  // A header on a stdio server changes nothing, so the result equals the plain one.
  EXPECT_EQ(a::HostServer::stdio("m", "morvex", {"mcp"}).header("X", "y"), plain);

  a::HostServer codex_only = a::HostServer::http("x", "u");
  codex_only.hosts = {a::Host::Codex};
  // The first server applies to both hosts and the second to one, which gives the counts 1 and 2
  // below.
  const a::HostInstall install = a::HostInstall("p").server(s).server(codex_only).add_claude_allow("Bash(ls)");
  ASSERT_EQ(install.repo_servers_for(a::Host::ClaudeCode).size(), 1u);
  EXPECT_EQ(install.repo_servers_for(a::Host::Codex).size(), 2u);
  EXPECT_EQ(install.markers(), (std::pair<std::string, std::string>{"<!-- toolhost:begin -->", "<!-- toolhost:end -->"}));
  EXPECT_EQ(base::enum_words::label(a::Host::ClaudeCode), "Claude Code");
  EXPECT_EQ(a::AdapterAction::skipped("r").word(), "skipped");
}

TEST(HostModel, CommandNamesAndUrls) {
  // The cut is at the first question mark; the second one belongs to the query and goes with it.
  EXPECT_EQ(a::http_identity("http://h/mcp?root=/r?x"), "http://h/mcp");
  EXPECT_EQ(a::http_identity("http://h/mcp"), "http://h/mcp");
  // Only the last path component counts, and a trailing slash is ignored: "/usr/bin/" and
  // "/opt/bin" both give "bin". Paths without a name, such as "/", ".." and "", match one another.
  // The bytes FF and FE differ, but neither is valid UTF-8 and the two names still count as equal.
  struct Case {
    const char* a;
    const char* b;
    bool match;
  } cases[] = {
      {"olvet", "olvet", true},        {"/usr/bin/olvet", "olvet", true}, {"/a/olvet", "/b/olvet", true},
      {"olvetx", "olvet", false},      {"olvet", "olv", false},           {"/usr/bin/", "/opt/bin", true}, {"/", "..", true},
      {"..", "", true},                {"/a/olvet/", "olvet", true},      {"a/\xFF", "b/\xFE", true},
      {"/usr/bin/olvet", "morvex", false},
  };
  for (const Case& c : cases) EXPECT_EQ(a::command_name_matches(c.a, c.b), c.match) << c.a << " " << c.b;
}

// The loose comparison ignores the query of a URL and the exact one does not; for commands the two
// agree in each row. An HTTP entry must state its type. For a command the type may be missing or
// not a string, but a string naming another transport rules the entry out. Arguments that are not
// strings are skipped, so ["mcp",3,"--hub"] equals ["mcp","--hub"], while a missing or shorter
// list does not match.
TEST(HostModel, ClaudeMatching) {
  const a::HostTransport url = http("http://127.0.0.1:7977/mcp");
  const a::HostTransport cmd = stdio("olvet", {"mcp", "--hub"});
  struct Case {
    const char* entry;
    const a::HostTransport* transport;
    // What the matcher must return with its last argument false and true, in that order.
    bool loose, exact;
  } cases[] = {
      {R"({"type":"http","url":"http://127.0.0.1:7977/mcp"})", &url, true, true},
      {R"({"type":"http","url":"http://127.0.0.1:7977/mcp?root=/r"})", &url, true, false},
      {R"({"type":"sse","url":"http://127.0.0.1:7977/mcp"})", &url, false, false},
      {R"({"url":"http://127.0.0.1:7977/mcp"})", &url, false, false},
      {R"({"type":"http","url":5})", &url, false, false},
      {R"(["http"])", &url, false, false},
      {R"({"command":"/usr/bin/olvet","args":["mcp",3,"--hub"]})", &cmd, true, true},
      {R"({"type":"stdio","command":"olvet","args":["mcp","--hub"]})", &cmd, true, true},
      {R"({"type":7,"command":"olvet","args":["mcp","--hub"]})", &cmd, true, true},
      {R"({"type":"http","command":"olvet","args":["mcp","--hub"]})", &cmd, false, false},
      {R"({"command":"olvet","args":["mcp"]})", &cmd, false, false},
      {R"({"command":"olvet"})", &cmd, false, false},
      {R"({"command":"olvetd","args":["mcp","--hub"]})", &cmd, false, false},
  };
  for (const Case& c : cases) {
    const Json entry = Json::parse(c.entry);
    EXPECT_EQ(a::claude_matches_transport(entry, *c.transport, false), c.loose) << c.entry;
    EXPECT_EQ(a::claude_matches_transport(entry, *c.transport, true), c.exact) << c.entry;
  }
  // An entry is owned when it matches the server's own transport or one that it supersedes. The
  // old stdio entry qualifies through the second way. The URL without "?root=/r" qualifies through
  // the first, which shows that ownership uses the loose comparison.
  const a::HostServer server =
      a::HostServer::http("olvet", "http://127.0.0.1:7977/mcp?root=/r").add_supersedes(stdio("olvet", {"mcp"}));
  EXPECT_TRUE(a::claude_entry_owned(Json::parse(R"({"command":"olvet","args":["mcp"]})"), server));
  EXPECT_TRUE(a::claude_entry_owned(Json::parse(R"({"type":"http","url":"http://127.0.0.1:7977/mcp"})"), server));
  EXPECT_FALSE(a::claude_entry_owned(Json::parse(R"({"command":"other","args":["mcp"]})"), server));
}

// Here no type field tells the transports apart, so a table with both a url and a command is
// ambiguous and matches neither. Arguments must be an array: [ "mcp", 1 ] loses its number and
// matches, but the plain string "mcp" does not. The exact comparison still accepts "/opt/olvet"
// for "olvet", since it is stricter about the URL query only.
TEST(HostModel, CodexMatching) {
  const a::HostTransport url = http("http://127.0.0.1:7977/mcp");
  const a::HostTransport cmd = stdio("olvet", {"mcp"});
  struct Case {
    const char* table;
    const a::HostTransport* transport;
    bool loose, exact;
  } cases[] = {
      {R"(url = "http://127.0.0.1:7977/mcp")", &url, true, true},
      {R"(url = "http://127.0.0.1:7977/mcp?root=/x")", &url, true, false},
      {"url = \"http://127.0.0.1:7977/mcp\"\ncommand = \"olvet\"\nargs = [\"mcp\"]", &url, false, false},
      {"url = \"http://127.0.0.1:7977/mcp\"\ncommand = \"olvet\"\nargs = [\"mcp\"]", &cmd, false, false},
      {"url = 7", &url, false, false},
      {"command = \"/opt/olvet\"\nargs = [\"mcp\", 1]", &cmd, true, true},
      {"command = \"olvet\"\nargs = \"mcp\"", &cmd, false, false},
      {"command = \"olvet\"", &cmd, false, false},
  };
  for (const Case& c : cases) {
    const auto table = toml(c.table);
    EXPECT_EQ(a::codex_matches_transport(table, *c.transport, false), c.loose) << c.table;
    EXPECT_EQ(a::codex_matches_transport(table, *c.transport, true), c.exact) << c.table;
  }
}

// A project can be spelled in several ways, through a link, with ".." or with a final slash, and
// the key must be the same for those that exist. The comparisons with project.string() need the
// temporary directory's own path to be free of links.
TEST(HostModel, ProjectKeys) {
  base_test::TempDir tmp;
  const fs::path project = tmp.path / "proj";
  fs::create_directories(project / "sub");
  fs::create_symlink(project, tmp.path / "link");
  // Nothing can be resolved below a directory that does not exist, so the path comes back as
  // given, with its ".." still in place.
  EXPECT_EQ(a::project_scope_key(tmp.path / "missing" / ".."), (tmp.path / "missing" / "..").string());
  EXPECT_EQ(a::project_scope_key(tmp.path / "link"), project.string());
  EXPECT_EQ(a::project_scope_key(project / "sub" / ".."), project.string());

  const fs::path config = tmp.path / ".claude.json";
  // Three of the four keys lead to the same directory, and "/elsewhere" must be left out. The keys
  // are returned as the file spells them, final slash included, so that a caller can find them
  // again. "link" sorts before "proj", and "proj" before "proj/".
  const Json doc = {{"projects",
                     {{project.string() + "/", Json::object()},
                      {(tmp.path / "link").string(), Json::object()},
                      {"/elsewhere", Json::object()},
                      {project.string(), Json::object()}}}};
  ASSERT_TRUE(base::atomic_file::write_file_atomic(config, doc.dump()).ok());
  // Key order: the object's, which is ascending.
  EXPECT_EQ(a::equivalent_project_keys(config, project),
            (std::vector<std::string>{(tmp.path / "link").string(), project.string(), project.string() + "/"}));
  // A wrong top level, a "projects" that is no object, text that does not parse and a missing
  // "projects" all give an empty list instead of an error, as does the missing file below.
  for (const char* bad : {"[1]", "{\"projects\":[]}", "not json", "{}"}) {
    ASSERT_TRUE(base::atomic_file::write_file_atomic(config, bad).ok());
    EXPECT_TRUE(a::equivalent_project_keys(config, project).empty()) << bad;
  }
  EXPECT_TRUE(a::equivalent_project_keys(tmp.path / "none.json", project).empty());
}

// Reading keeps "missing" apart from "unreadable": a path that holds something which cannot be
// used as text must not look like a free place for a new file.
TEST(HostModel, ConfigFiles) {
  base_test::TempDir tmp;
  EXPECT_TRUE(a::read_config_text(tmp.path / "none").missing());
  fs::create_directories(tmp.path / "dir");
  const a::ConfigText dir = a::read_config_text(tmp.path / "dir");
  EXPECT_EQ(dir.state, a::ConfigText::State::Unreadable);
  EXPECT_EQ(a::unreadable_reason(tmp.path / "dir", dir), (tmp.path / "dir").string() + " could not be read: Is a directory");
  // The link itself exists, so this is not the missing case although its target is absent.
  fs::create_symlink(tmp.path / "gone", tmp.path / "dangling");
  EXPECT_EQ(a::read_config_text(tmp.path / "dangling").state, a::ConfigText::State::Unreadable);
  // A lone E9 byte opens a three-byte UTF-8 sequence that never continues, so the file is not
  // valid text.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(tmp.path / "latin1", "caf\xE9").ok());
  EXPECT_EQ(a::read_config_text(tmp.path / "latin1").state, a::ConfigText::State::Unreadable);
  // The parser limits nesting: 200 levels are refused and 100 accepted, so the limit lies
  // somewhere between.
  EXPECT_FALSE(a::parse_config_json(std::string(200, '[') + std::string(200, ']')));
  EXPECT_TRUE(a::parse_config_json(std::string(100, '[') + std::string(100, ']')));

  // A link stays a link; a token file is the owner's alone.
  const fs::path target = tmp.path / "real.json";
  ASSERT_TRUE(base::atomic_file::write_file_atomic(target, "{}").ok());
  // Starts from a mode that others can read, so the 0600 expected below proves that the write
  // tightened it.
  fs::permissions(target, fs::perms(0644));
  // The target is relative and so is resolved against the link's directory, not the working
  // directory of the test.
  fs::create_symlink("real.json", tmp.path / "link.json");
  ASSERT_TRUE(a::write_config_file(tmp.path / "link.json", "{\"a\":1}", a::FileAccess::OwnerOnly));
  EXPECT_TRUE(fs::is_symlink(tmp.path / "link.json"));
  EXPECT_EQ(base::atomic_file::read_file(target).value_or(""), "{\"a\":1}");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0600));
  // A file that did not exist gets the same owner-only mode as one that is replaced.
  ASSERT_TRUE(a::write_config_file(tmp.path / "new.json", "x", a::FileAccess::OwnerOnly));
  EXPECT_EQ(fs::status(tmp.path / "new.json").permissions() & fs::perms::all, fs::perms(0600));
  // 0640 is neither the owner-only mode nor the 0644 used above, so finding it unchanged shows
  // that a shared write keeps the mode the file had.
  fs::permissions(target, fs::perms(0640));
  ASSERT_TRUE(a::write_config_file(target, "y", a::FileAccess::Shared));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
  // The parent is a regular file, so the write fails even for root, whom a permission bit would
  // not stop. Only the start of the message is compared, because the rest is the reason for the
  // failure.
  const auto failed = a::write_config_file(tmp.path / "latin1" / "x.json", "z", a::FileAccess::Shared);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.message().rfind("failed to write " + (tmp.path / "latin1" / "x.json").string() + ": ", 0), 0u)
      << failed.message();
}

}  // namespace
