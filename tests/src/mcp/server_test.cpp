// The product's tool server as a client sees it: the announced tools against a golden
// file written from the tools' documented texts, the server's identity, which calls count
// as writes, and which repository each call targets.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "base/src/atomic_file.hpp"
#include "source_dir.hpp"
#include "src/mcp/mcp_fixture.hpp"
#include "src/mcp/registry.hpp"

namespace {

using mcp_test::Answer;
using mcp_test::Json;
using mcp_test::Project;
using mcp_test::Server;
namespace fs = std::filesystem;
namespace registry = olvet::mcp::registry;

// A file that cannot be read or parsed is reported by a non-fatal EXPECT and gives no tool rows;
// the size check in the calling test then stops it.
Json golden_tools() {
  const auto text = base::atomic_file::read_file(test_support::source_dir() / "tests/src/mcp/golden/tools_list.json");
  EXPECT_TRUE(text.ok()) << text.message();
  auto parsed = base::json::parse(text.ok() ? *text : std::string("{}"));
  EXPECT_TRUE(parsed.ok());
  return parsed.ok() ? (*parsed)["tools"] : Json();
}

// Rows are compared by index, so moving a tool fails just as changing its text does. A new tool
// needs a golden row and both counts raised.
TEST(McpToolsList, EveryToolInOrderWithItsDescriptionSchemaAndReadOnlyHint) {
  mcp_test::Home home;
  Server server(home.dir.root);
  const Json listed = server.request("tools/list").at("result").at("tools");
  const Json golden = golden_tools();
  // Both sizes are asserted before the loop, which indexes the two lists side by side.
  ASSERT_EQ(listed.size(), 31u);
  ASSERT_EQ(golden.size(), 31u);
  for (std::size_t i = 0; i < golden.size(); ++i) {
    const std::string name = golden[i].at("name");
    EXPECT_EQ(listed[i].at("name"), name) << "row " << i;
    EXPECT_EQ(listed[i].at("description"), golden[i].at("description")) << name;
    EXPECT_EQ(listed[i].at("inputSchema"), golden[i].at("inputSchema")) << name;
    // A tool without annotations gives null here instead of throwing, so the failure is reported
    // with the tool's name.
    EXPECT_EQ(listed[i].value("annotations", Json()), golden[i].at("annotations")) << name;
    // `root` is offered everywhere and required nowhere.
    const Json& schema = listed[i].at("inputSchema");
    EXPECT_TRUE(schema.at("properties").contains("root")) << name;
    // A schema may leave out `required`; it then counts as an empty list.
    for (const auto& required : schema.value("required", Json::array())) EXPECT_NE(required, "root") << name;
  }
  // The read-only tools are also spelled out here, apart from the golden file, so a hint changed
  // in both the server and the golden file still fails. The order is that of the listing.
  std::vector<std::string> read_only;
  for (const auto& tool : listed) {
    if (tool.at("annotations").at("readOnlyHint") == true) read_only.push_back(tool.at("name"));
  }
  EXPECT_EQ(read_only, (std::vector<std::string>{"olvet_status", "olvet_brief", "olvet_people_whoami", "olvet_show",
                                                 "olvet_list", "olvet_candidates"}));
}

TEST(McpInitialize, NamesTheServerItsBuildAndTheInstructions) {
  mcp_test::Home home;
  Server server(home.dir.root);
  const Json result = server
                          .request("initialize", Json{{"protocolVersion", "2025-06-18"},
                                                      {"capabilities", Json::object()},
                                                      {"clientInfo", {{"name", "t"}, {"version", "1"}}}})
                          .at("result");
  EXPECT_EQ(result.at("serverInfo").at("name"), "olvet");
  const std::string version = result.at("serverInfo").at("version");
  // The whole string must match: `0.8.0+` and then either 40 lower-case hex digits or the word
  // `unknown`. A short hash fails, and a new product version needs this pattern changed.
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(0\.8\.0\+([0-9a-f]{40}|unknown))"))) << version;
  EXPECT_EQ(result.at("instructions"), std::string(olvet::mcp::kInstructions));
}

// For tools that take an `op`, only the exact names of reading operations are exempt from the
// write lane. A missing op, one that is no string, or one in other letter case counts as a write,
// so an unclear call is never treated as a read.
TEST(McpMutationRules, WhichCallsRunOnTheWriteLane) {
  mcp_test::Home home;
  Server server(home.dir.root);
  struct Case {
    const char* tool;
    // Not always an object: olvet_people_use is a read with object arguments but a write with an
    // array.
    Json args;
    bool writes;
  };
  // The doctor rows show that only the boolean true makes `fix` a write. With `fix` absent, false
  // or the text "true" the call stays a read.
  const Case cases[] = {
      {"olvet_status", Json::object(), false},
      {"olvet_show", Json{{"id", "ISS-1"}}, false},
      {"olvet_new", Json::object(), true},
      {"olvet_people_use", Json{{"person", "p"}}, false},
      {"olvet_people_use", Json::array(), true},
      {"olvet_project", Json{{"op", "discover"}}, false},
      {"olvet_project", Json{{"op", "list"}, {"root", "/x"}}, false},
      {"olvet_project", Json{{"op", "Discover"}}, true},
      {"olvet_project", Json{{"op", "link"}}, true},
      {"olvet_project", Json::object(), true},
      {"olvet_plan", Json{{"op", "next"}}, false},
      {"olvet_plan", Json{{"op", "show"}}, false},
      {"olvet_plan", Json{{"op", "list"}}, false},
      {"olvet_plan", Json{{"op", "use"}}, true},
      {"olvet_plan", Json{{"op", 3}}, true},
      {"olvet_comment", Json{{"op", "list"}}, false},
      {"olvet_comment", Json{{"op", "add"}}, true},
      {"olvet_restore", Json{{"op", "preview"}}, false},
      {"olvet_restore", Json{{"op", "apply"}}, true},
      {"olvet_decision", Json{{"op", "adr"}}, false},
      {"olvet_decision", Json{{"op", "accept"}}, true},
      {"olvet_admin", Json{{"op", "inventory"}}, false},
      {"olvet_admin", Json{{"op", "lint"}, {"strict", true}}, false},
      {"olvet_admin", Json{{"op", "preflight"}}, false},
      {"olvet_admin", Json{{"op", "doctor"}}, false},
      {"olvet_admin", Json{{"op", "doctor"}, {"fix", false}}, false},
      {"olvet_admin", Json{{"op", "doctor"}, {"fix", "true"}}, false},
      {"olvet_admin", Json{{"op", "doctor"}, {"fix", true}}, true},
      {"olvet_admin", Json{{"op", "takeover"}}, true},
      {"olvet_admin", Json{{"op", "gc"}}, true},
      {"olvet_admin", Json{{"op", "resolve-store"}}, true},
      {"olvet_admin", Json::object(), true},
      {"olvet_hero_signal", Json::object(), true},
  };
  for (const auto& c : cases) {
    // The rule takes a whole serialized request line, so each case is wrapped as a complete
    // tools/call frame.
    const Json frame{{"jsonrpc", "2.0"},
                     {"id", 1},
                     {"method", "tools/call"},
                     {"params", {{"name", c.tool}, {"arguments", c.args}}}};
    EXPECT_EQ(server.server.line_calls_mutating_tool(base::json::dump_compact(frame)), c.writes)
        << c.tool << " " << base::json::dump_compact(c.args);
  }
}

TEST(McpToolTable, EveryRowHasItsHandler) {
  // A row with a null handler would still compile, so the table itself is walked.
  for (const auto& entry : olvet::mcp::registry::registry()) {
    EXPECT_NE(entry.handler, nullptr) << entry.name;
  }
}

std::string store_message(const fs::path& resolved) {
  // Compared in full, so any change to the wording must be made here too. The path is the
  // canonical one, not the form the caller sent.
  return "Repository '" + resolved.string() +
         "' has no Olvet store (.olvet/) yet. Ask the human to run `olvet enable` there \u2014 it materializes the "
         "host adapters and initializes the store \u2014 or `olvet init` for the store alone, then retry. No "
         "fallback write was attempted.";
}

// The refusal of a folder the servers do not answer for.
std::string not_a_project(const fs::path& canonical) {
  // Differs from store_message in what is lacking: here the folder is no project at all, there it
  // is one without a store.
  return "root '" + canonical.string() +
         "' is not a project this server answers for: it is not a git work tree that holds a code map (.morvex/ or "
         "morvex.toml) or an Olvet store (.olvet/), nor a folder you enabled. To enable it, run `olvet enable` in it "
         "(or `morvex generate` there, for the code map alone), then retry.";
}

// The server is started in a good project, so a root that was wrongly ignored would still reach a
// handler. The error rows therefore also show that a bad root does not fall back to the launch
// folder.
TEST(McpTargeting, EachRootFormResolvesOrFailsWithoutFallingBack) {
  Project project;
  const fs::path root = project.root();
  const fs::path outside = project.home.dir.root / "outside";
  fs::create_directories(outside);
  fs::create_directories(root / "src" / "deep");
  fs::create_symlink(root / "src", project.home.dir.root / "link-to-src");
  fs::create_symlink(project.home.dir.root / "nowhere", project.home.dir.root / "dangling");
  // A link that names itself can never be resolved, unlike the dangling one, whose target is
  // merely absent.
  fs::create_symlink(project.home.dir.root / "loop", project.home.dir.root / "loop");
  project.home.dir.write("plain-file", "x");
  // Opening a FIFO for reading blocks until a writer comes, so it has to be refused by its type
  // and not by trying to read it.
  ASSERT_EQ(::mkfifo((project.home.dir.root / "fifo").c_str(), 0600), 0);
  // A linked worktree has its own folder and branch, yet the calls below must report the main
  // repository as their target.
  git_test::git(root, {"worktree", "add", "-q", "-b", "side", (project.home.dir.root / "linked").string()});

  Server server(root);
  struct Case {
    const char* name;
    Json root;  // null: no `root` member
    // Tells a missing root from an explicit null. The "implicit" row sends no member and resolves
    // to the project; the "null" row sends `root: null` and is refused as the wrong type.
    bool omit;
    // A text equal to `cannot` is matched as a prefix only; any other text must match in full. The
    // "missing" row starts with `cannot` but goes on, so it is compared whole.
    std::string error;  // empty: resolves to the project
  };
  const std::string non_empty = "root must be a non-empty repository path";
  // Used alone for the two broken links, where the reason after the path is left open.
  const std::string cannot = "Cannot resolve Olvet target '";
  // The NUL row builds its text from a one-character std::string, because a plain literal would
  // end at the NUL.
  const Case cases[] = {
      {"implicit", Json(), true, ""},
      {"blank", "   ", false, non_empty},
      {"null", Json(), false, "field 'root' must be a string, not null; send it as text in quotes"},
      {"number", 5, false, "field 'root' must be a string, not number; send it as text in quotes"},
      {"empty", "", false, non_empty},
      {"the root", root.string(), false, ""},
      {"subdirectory", (root / "src" / "deep").string(), false, ""},
      {"linked worktree", (project.home.dir.root / "linked").string(), false, ""},
      {"symbolic link", (project.home.dir.root / "link-to-src").string(), false, ""},
      {"outside", outside.string(), false, not_a_project(fs::canonical(outside))},
      {"missing", (outside / "gone").string(), false,
       cannot + (outside / "gone").string() + "': No such file or directory"},
      {"nul", root.string() + std::string(1, '\0') + "x", false,
       "argument 'root' holds a NUL character (U+0000), which no path, id or name may hold; remove it and send the "
       "call again"},
      {"dangling link", (project.home.dir.root / "dangling").string(), false, cannot},
      {"link loop", (project.home.dir.root / "loop").string(), false, cannot},
      {"file", (project.home.dir.root / "plain-file").string(), false,
       "root '" + (project.home.dir.root / "plain-file").string() + "' is not a folder"},
      {"fifo", (project.home.dir.root / "fifo").string(), false,
       "root '" + (project.home.dir.root / "fifo").string() + "' is not a folder"},
  };
  for (const auto& c : cases) {
    // No issue has this id, so a call that reaches the handler is refused with a message that
    // names it.
    Json args{{"id", "NONE-1"}};
    if (!c.omit) args["root"] = c.root;
    const Answer a = server.call("olvet_show", args);
    // Resolved and refused roots both end in -32602, so the message has to tell them apart.
    if (c.error.empty()) {
      // The handler ran in the project: its refusal names the missing issue.
      EXPECT_EQ(a.code, -32602) << c.name;
      EXPECT_NE(a.message.find("NONE-1"), std::string::npos) << c.name << ": " << a.message;
      EXPECT_EQ(a.message.find("Cannot resolve"), std::string::npos) << c.name;
      EXPECT_EQ(a.message.find("no Olvet store"), std::string::npos) << c.name;
      continue;
    }
    EXPECT_EQ(a.code, -32602) << c.name;
    // The transport refuses a NUL before targeting, as the caller's input error it is.
    const Json data = std::string_view(c.name) == "nul" ? Json{{"kind", "invalid_input"}} : Json();
    EXPECT_EQ(a.data, data) << c.name;
    // rfind with position 0 can only match at the start, which makes it a prefix test.
    if (c.error == cannot) {
      EXPECT_EQ(a.message.rfind(cannot, 0), 0u) << c.name << ": " << a.message;
    } else {
      EXPECT_EQ(a.message, c.error) << c.name;
    }
  }

  // A successful call reports the repository's canonical root, whichever form named it.
  for (const fs::path& given : {root / "src" / "deep", project.home.dir.root / "linked",
                                project.home.dir.root / "link-to-src"}) {
    // Here the call succeeds, so the target can be read from the answer. A subdirectory, a linked
    // worktree and a symbolic link must all give the same canonical root.
    const Answer a = server.call("olvet_list", Json{{"root", given.string()}});
    ASSERT_TRUE(a.value) << given << ": " << a.message;
    EXPECT_EQ(a.value->at("target"), (Json{{"root", fs::canonical(root).string()}})) << given;
  }
}

TEST(McpTargeting, TheHubNeedsARootButForDiscovery) {
  Project project;
  // The second argument makes this server a hub, which has no repository of its own to fall back
  // on.
  Server hub(project.home.dir.root, true);
  const Answer a = hub.call("olvet_status");
  EXPECT_EQ(a.code, -32602);
  EXPECT_EQ(a.message,
            "Universal Olvet hub calls require an explicit repository `root`; only `olvet_project` with `op: "
            "\"discover\"` may omit it.");
  // The tool works on the hub once an absolute root names the project.
  const Answer b = hub.call("olvet_list", Json{{"root", project.root().string()}});
  ASSERT_TRUE(b.value) << b.message;
  EXPECT_EQ(b.value->at("target").at("root"), fs::canonical(project.root()).string());

  // A relative root means nothing on a hub, wherever it runs: refused, whatever the hub's own folder.
  const Answer relative = hub.call("olvet_list", Json{{"root", "."}});
  EXPECT_EQ(relative.code, -32602);
  EXPECT_EQ(relative.message,
            "root '.' is relative; the hub needs the repository's absolute path (such as /home/you/project)");
  // Over standard input/output a relative root is taken from the launch root, not the process's folder.
  const fs::path repo = project.root();
  const fs::path parent = repo.parent_path();
  // Called directly with a launch root other than the process's folder: the repository's bare
  // folder name, joined to its parent, must lead back to the repository. The `false` means this is
  // not a hub.
  const auto stdio = olvet::mcp::resolve_tool_target(parent, Json{{"root", repo.filename().string()}}, false,
                                                     "olvet_list");
  // Asserted first, since std::get throws when the variant holds the error instead.
  ASSERT_TRUE(std::holds_alternative<olvet::mcp::ToolTarget>(stdio));
  EXPECT_EQ(std::get<olvet::mcp::ToolTarget>(stdio).repository, fs::canonical(repo));

  // Discovery alone runs where the hub was started, unresolved and without a target.
  const fs::path launch = project.home.dir.root / "not-a-repo";
  const auto discover = olvet::mcp::resolve_tool_target(launch, Json{{"op", "discover"}}, true, "olvet_project");
  ASSERT_TRUE(std::holds_alternative<olvet::mcp::ToolTarget>(discover));
  EXPECT_EQ(std::get<olvet::mcp::ToolTarget>(discover).project_root, launch);
  EXPECT_FALSE(std::get<olvet::mcp::ToolTarget>(discover).repository);
  // The exemption hangs on the op and not on the tool: `list` on the same tool and launch folder
  // is an error.
  const auto other = olvet::mcp::resolve_tool_target(launch, Json{{"op", "list"}}, true, "olvet_project");
  EXPECT_TRUE(std::holds_alternative<toolhost::types::ToolError>(other));
}

// The steps build on one another: the folder starts as a bare-bones git repository with neither
// store nor code map, and later gains the code map. The server keeps running throughout, so the
// change must be seen without a restart.
TEST(McpTargeting, TheBriefNeedsNoStoreUnlessARootIsNamed) {
  mcp_test::Home home;
  const fs::path bare = home.dir.root / "bare";
  fs::create_directories(bare);
  git_test::GitRepo::init(bare);
  Server server(bare);
  // With no root named the brief answers even without a store, and still reports a target.
  const Answer implicit = server.call("olvet_brief");
  ASSERT_TRUE(implicit.value) << implicit.message;
  EXPECT_TRUE(implicit.value->contains("target"));
  const Answer explicit_call = server.call("olvet_brief", Json{{"root", bare.string()}});
  EXPECT_EQ(explicit_call.code, -32602);
  EXPECT_EQ(explicit_call.message, not_a_project(fs::canonical(bare)));
  // A repository that holds a code map is a project: the store is what it lacks.
  fs::create_directories(bare / ".morvex");
  // The empty .morvex folder is enough to turn the refusal from "not a project" into "no store".
  EXPECT_EQ(server.call("olvet_brief", Json{{"root", bare.string()}}).message, store_message(fs::canonical(bare)));
  // Unlike the brief, the status needs a store even when no root is named.
  const Answer status = server.call("olvet_status");
  EXPECT_EQ(status.message, store_message(fs::canonical(bare)));
}

TEST(McpPipelineValues, RootSelectorTargetAndGuidance) {
  // Only an object member called `root` is taken out; an array that merely holds the text "root"
  // comes back unchanged.
  EXPECT_EQ(olvet::mcp::without_root_selector(Json{{"root", "/r"}, {"id", "A-1"}}), (Json{{"id", "A-1"}}));
  EXPECT_EQ(olvet::mcp::without_root_selector(Json::array({"root"})), Json::array({"root"}));

  Json object{{"target", 1}, {"x", 2}};
  // A `target` the tool itself returned is overwritten, while its other members stay.
  olvet::mcp::attach_target(object, "/repo");
  EXPECT_EQ(object, (Json{{"target", {{"root", "/repo"}}}, {"x", 2}}));
  // A result that is no object is wrapped to make room for the target: [1,2] becomes an object
  // with `target` and with `value` [1,2]. Null is wrapped as well.
  for (Json value : {Json::array({1, 2}), Json("text"), Json()}) {
    // attach_target changes its argument in place, so the old value is copied first.
    const Json before = value;
    olvet::mcp::attach_target(value, "/repo");
    EXPECT_EQ(value, (Json{{"target", {{"root", "/repo"}}}, {"value", before}}));
  }

  Json guided{{"guidance", "first"}};
  // Texts are added after the existing one in call order, with a blank line between them.
  registry::insert_guidance(guided, "second");
  registry::insert_guidance(guided, "third");
  EXPECT_EQ(guided.at("guidance"), "first\n\nsecond\n\nthird");
  // Guidance that is not text is replaced, not joined.
  Json fresh{{"guidance", 4}};
  registry::insert_guidance(fresh, "only");
  EXPECT_EQ(fresh.at("guidance"), "only");
  // A list has no place for guidance, so the text is dropped and the list stays as it was.
  Json list = Json::array();
  registry::insert_guidance(list, "dropped");
  EXPECT_EQ(list, Json::array());
}

// Returns the arguments it was given, which lets the test see exactly what the dispatcher passes
// on.
registry::ToolResult<Json> echo_args(const fs::path&, const Json& args) { return Json{{"args", args}}; }
registry::ToolResult<Json> say_second(const fs::path&, const Json&) { return Json("second"); }

TEST(McpDispatchOp, ExactNamesTheRestWithoutOpAndTheChoicesOnAMiss) {
  // `first` appears twice on purpose: the earlier row must win, and the echoed arguments show that
  // it did, since the later row would return "second".
  const registry::Operation table[] = {{"first", echo_args}, {"second", say_second}, {"first", say_second}};
  const fs::path root = "/r";
  auto first = registry::dispatch_op("olvet_demo", table, root, Json{{"op", "first"}, {"id", "A-1"}});
  ASSERT_TRUE(first.ok());
  // The handler gets the arguments without `op`: only the id is left.
  EXPECT_EQ(*first, (Json{{"args", {{"id", "A-1"}}}}));
  EXPECT_EQ(*registry::dispatch_op("olvet_demo", table, root, Json{{"op", "second"}}), Json("second"));
  // An absent op, a null op and arguments that are no object all count as a missing op. A null
  // `root` is treated differently and gets the wrong-type message.
  for (const Json& args : {Json::object(), Json{{"op", nullptr}}, Json::array()}) {
    auto missing = registry::dispatch_op("olvet_demo", table, root, args);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "olvet_demo requires an `op` field");
  }
  // An op that is no text says so, as every other field does.
  auto typed = registry::dispatch_op("olvet_demo", table, root, Json{{"op", 1}});
  ASSERT_FALSE(typed.ok());
  EXPECT_EQ(typed.error().message, "field 'op' must be a string, not number; send it as text in quotes");
  // Names are matched with their letter case, so `First` is unknown.
  auto unknown = registry::dispatch_op("olvet_demo", table, root, Json{{"op", "First"}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().code, -32602);
  // The choices are listed row by row in table order, so the repeated name appears twice.
  EXPECT_EQ(unknown.error().message, "olvet_demo: unknown op 'First'; expected one of first/second/first");
}

}  // namespace
