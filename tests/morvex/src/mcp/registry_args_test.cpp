// The argument readers and the argument stage of every tool: what a call's arguments
// become (the command line's parsed command with its target root) or which -32602
// failure refuses them, before anything runs.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "morvex/src/mcp/registry.hpp"

namespace {

namespace fs = std::filesystem;
namespace reg = morvex::mcp::registry;
namespace c = morvex::cli::commands;
namespace a = morvex::cli::architecture;
using Json = nlohmann::json;

// The server root handed to the argument stage. No test here creates it, and the expected requests
// are built from the same value, so the results must not depend on what is on the disk.
const fs::path kServer = "/srv/work";
// The map file that tools fall back to when a call names none. This default is joined to the root,
// while a path given in the call is passed on without joining.
const fs::path kMap = kServer / "MORVEX.md";

// Finds the tool by name and runs its argument reader alone, so no command is executed. An unknown
// name records a failure and returns an error with code 0, which cannot pass for the -32602 that
// `run_cases` expects.
reg::ArgumentOutcome stage(std::string_view tool, const Json& args) {
  for (const reg::ToolSpec& spec : reg::registry()) {
    if (spec.name == tool) return spec.arguments(kServer, args);
  }
  ADD_FAILURE() << "no tool " << tool;
  return reg::ToolError::make(0, "no tool");
}

// Wraps a command with the root it is for. The root is given separately because some commands,
// such as Concat and Analyze, are built here without one; a case that sends `root` must therefore
// name it twice when the command holds it too.
reg::Request command(morvex::cli::Commands command, fs::path root = kServer) {
  return reg::CommandRequest{std::move(root), std::move(command)};
}

// One call and what it must become. The second alternative of `expected` is a text, so a plain
// string in a case means a refusal and anything made by `command` means a request.
struct Case {
  std::string_view tool;
  std::string args;  // JSON text
  std::variant<reg::Request, std::string> expected;  // the request, or the -32602 message
};

// Checks each case exactly: a refusal by its code, its full text and the absence of extra data, a
// request by equality with the expected one. A failed ASSERT leaves this function, so the cases
// after it in the same list are not run.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.tool) + " " + k.args);
    const reg::ArgumentOutcome got = stage(k.tool, Json::parse(k.args));
    if (const auto* message = std::get_if<std::string>(&k.expected)) {
      const auto* failed = std::get_if<reg::ToolError>(&got);
      ASSERT_NE(failed, nullptr);
      EXPECT_EQ(failed->code, -32602);
      EXPECT_EQ(failed->message, *message);
      EXPECT_FALSE(failed->error_data().has_value());
      continue;
    }
    const auto* request = std::get_if<reg::Request>(&got);
    // The text after `<<` is evaluated when the assertion fails; `got` then holds the error, so
    // reading it is valid.
    ASSERT_NE(request, nullptr) << std::get<reg::ToolError>(got).message;
    EXPECT_TRUE(*request == std::get<reg::Request>(k.expected));
  }
}

// An absolute path replaces the server root, a relative one is joined to it, and a blank one falls
// back to it: ` sub/dir ` becomes `/srv/work/sub/dir`. A value of another type, or arguments that
// are no object, also gives the server root without an error; refusing a wrong type is left to the
// hook that runs before the tool.
TEST(MorvexToolReaders, RootArgTrimsAnchorsAndFallsBack) {
  const struct {
    std::string args;
    fs::path root;
  } cases[] = {
      {R"({"root": "  /abs/repo  "})", "/abs/repo"},
      {"{\"root\": \"\u3000/abs/repo\u2003\"}", "/abs/repo"},  // Unicode white space
      {R"({"root": ""})", kServer},
      {R"({"root": " \t\n "})", kServer},
      {R"({"root": 5})", kServer},
      {R"({"root": null})", kServer},
      {R"({"root": ["/abs"]})", kServer},
      {R"({})", kServer},
      {R"([1, 2])", kServer},
      {R"("root")", kServer},
      {R"({"root": "sub"})", kServer / "sub"},
      {R"({"root": " sub/dir "})", kServer / "sub/dir"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args);
    EXPECT_EQ(reg::root_arg(kServer, Json::parse(k.args)), k.root);
  }
}

TEST(MorvexToolReaders, RequiredTextsPathListsOptionalTextsFlagsAndDepth) {
  // The key is fixed to `query`. Blank text is refused, but text with content keeps its outer
  // blanks, so a caller that wants it trimmed has to do so itself.
  const auto text = [](const char* args) { return reg::required_str(Json::parse(args), "query"); };
  EXPECT_EQ(std::get<std::string>(text(R"({"query": "  two words "})")), "  two words ");
  EXPECT_EQ(std::get<reg::ToolError>(text(R"({"query": " \t "})")).message, "field 'query' must not be empty");
  EXPECT_EQ(std::get<reg::ToolError>(text(R"({"query": ""})")).message, "field 'query' must not be empty");
  for (const char* args : {R"({"query": null})", R"({})", R"([])", R"("query")"}) {
    EXPECT_EQ(std::get<reg::ToolError>(text(args)).message, "missing required field 'query'") << args;
  }
  // A value of another type says so, as every tool of both servers words it.
  EXPECT_EQ(std::get<reg::ToolError>(text(R"({"query": 5})")).message,
            "field 'query' must be a string, not number; send it as text in quotes");
  EXPECT_EQ(std::get<reg::ToolError>(text(R"({"query": ["a"]})")).message,
            "field 'query' must be a string, not array; send it as text in quotes");

  const auto paths = [](const char* args) { return reg::path_array(Json::parse(args)); };
  // Order and blanks are kept: ` a.rs ` and `a.rs` stay two entries.
  EXPECT_EQ(std::get<std::vector<fs::path>>(paths(R"({"paths": [" a.rs ", "a.rs"]})")),
            (std::vector<fs::path>{" a.rs ", "a.rs"}));
  // The wording tells the kinds of refusal apart: a missing list, a wrong type, an empty list and
  // a bad entry. Entries are counted from zero, so the number in second place is reported as
  // `paths[1]`.
  const std::pair<const char*, const char*> refused[] = {
      {R"({})", "missing required array field 'paths'"},
      {R"(7)", "missing required array field 'paths'"},
      {R"({"paths": "a.rs"})",
       "field 'paths' must be an array of strings, not string; send a JSON list of texts such as [\"a\"]"},
      {R"({"paths": null})", "missing required array field 'paths'"},
      {R"({"paths": []})", "'paths' must not be empty"},
      {R"({"paths": ["a.rs", ""]})", "every entry in 'paths' must be a non-empty string"},
      {R"({"paths": ["a.rs", 1]})", "field 'paths[1]' must be a string, not number; send it as text in quotes"},
      {R"({"paths": ["  "]})", "every entry in 'paths' must be a non-empty string"},
  };
  for (const auto& [args, message] : refused) {
    const auto got = paths(args);
    ASSERT_TRUE(std::holds_alternative<reg::ToolError>(got)) << args;
    EXPECT_EQ(std::get<reg::ToolError>(got).message, message) << args;
    EXPECT_EQ(std::get<reg::ToolError>(got).code, -32602);
  }

  // Optional texts are trimmed, and a blank or wrongly typed value counts as absent without an
  // error, unlike in `required_str`.
  EXPECT_EQ(reg::optional_text(Json::parse(R"({"f": " x y "})"), "f"), "x y");
  for (const char* args : {R"({"f": "  "})", R"({"f": ""})", R"({"f": 1})", R"({"f": true})", R"({})", R"(null)"}) {
    EXPECT_EQ(reg::optional_text(Json::parse(args), "f"), std::nullopt) << args;
  }

  // The JSON value true sets a flag; the text "true" and the number 1 leave it off, as do null and
  // an absent key.
  EXPECT_TRUE(reg::flag(Json::parse(R"({"f": true})"), "f"));
  for (const char* args : {R"({"f": "true"})", R"({"f": 1})", R"({"f": false})", R"({"f": null})", R"({})", R"([true])"}) {
    EXPECT_FALSE(reg::flag(Json::parse(args), "f")) << args;
  }

  // Whole numbers from 0 to 255 pass, and greater ones are capped at 255, up to
  // 18446744073709551615, the largest unsigned 64-bit number. Negative numbers, texts and numbers
  // written with a fraction or exponent give the default 1, even 2.0 and 1e300, since the JSON
  // parser holds those two as floating point.
  const std::pair<const char*, int> depths[] = {
      {R"({})", 1},          {R"({"depth": 0})", 0},        {R"({"depth": 3})", 3},
      {R"({"depth": 255})", 255}, {R"({"depth": 300})", 255}, {R"({"depth": 18446744073709551615})", 255},
      {R"({"depth": -1})", 1},  {R"({"depth": 2.5})", 1},      {R"({"depth": 2.0})", 1},
      {R"({"depth": "3"})", 1}, {R"({"depth": 1e300})", 1},    {R"({"depth": null})", 1},
  };
  for (const auto& [args, level] : depths) {
    EXPECT_EQ(reg::depth_level(Json::parse(args), "depth"), level) << args;
  }
}

TEST(MorvexToolArguments, QueryTools) {
  // For morvex_callers the depth travels as text: the number 2 becomes "2", -1 stays "-1", the
  // text ` all ` is trimmed, and the fraction 2.5 falls back to "1". Required texts such as
  // `symbol` keep their blanks, while optional ones such as `file` lose them, or count as absent
  // when blank. A mode passes in its given case, so `Execution` is not turned into `execution` at
  // this stage. When morvex_path lacks both fields, `from` is the one reported.
  run_cases({
      {"morvex_callers", R"({"symbol": "run"})", command(c::Callers{"run", "1", std::nullopt, false, kServer})},
      {"morvex_callers", R"({"symbol": " run ", "depth": 2})", command(c::Callers{" run ", "2", std::nullopt, false, kServer})},
      {"morvex_callers", R"({"symbol": "run", "depth": -1})", command(c::Callers{"run", "-1", std::nullopt, false, kServer})},
      {"morvex_callers", R"({"symbol": "run", "depth": 2.5})", command(c::Callers{"run", "1", std::nullopt, false, kServer})},
      {"morvex_callers", R"({"symbol": "run", "depth": " all "})", command(c::Callers{"run", "all", std::nullopt, false, kServer})},
      {"morvex_callers", R"({"symbol": "run", "depth": "0"})", command(c::Callers{"run", "0", std::nullopt, false, kServer})},
      {"morvex_callers", R"({"symbol": "run", "lsp": "true", "file": " a.rs "})", command(c::Callers{"run", "1", "a.rs", false, kServer})},
      {"morvex_callers", R"({"symbol": "run", "lsp": true, "root": "/r"})", command(c::Callers{"run", "1", std::nullopt, true, "/r"}, "/r")},
      {"morvex_where", R"({"symbol": "run", "file": ""})", command(c::Where{"run", std::nullopt, kServer})},
      {"morvex_where", R"({"symbol": "run", "file": "   "})", command(c::Where{"run", std::nullopt, kServer})},
      {"morvex_where", R"({"symbol": "run", "file": " src/a.rs "})", command(c::Where{"run", "src/a.rs", kServer})},
      {"morvex_find", R"({"query": "  "})", "field 'query' must not be empty"},
      {"morvex_find", R"({"query": 5})", "field 'query' must be a string, not number; send it as text in quotes"},
      {"morvex_find", R"({"query": " size calc ", "root": " /r "})", command(c::Find{" size calc ", "/r"}, "/r")},
      {"morvex_search", R"({"query": "cache", "root": "docs"})", command(c::Search{"cache", kServer / "docs"}, kServer / "docs")},
      {"morvex_context", R"({"task": "open the store"})", command(c::Context{"open the store", kServer})},
      {"morvex_inspect", R"({"file": " a.rs "})", command(c::Inspect{" a.rs ", kServer})},
      {"morvex_path", R"({"from": "a.rs"})", "missing required field 'to'"},
      {"morvex_path", R"({})", "missing required field 'from'"},
      {"morvex_path", R"({"from": "a.rs", "to": "b.rs"})", command(c::Path{"a.rs", "b.rs", kServer})},
      {"morvex_trace", R"({"entry": "main.rs"})", command(c::Trace{kMap, kServer, "dependency", "main.rs"})},
      {"morvex_trace", R"({"entry": "main.rs", "mode": " execution ", "file": " x.md "})",
       command(c::Trace{"x.md", kServer, "execution", "main.rs"})},
      {"morvex_trace", R"({"entry": "main.rs", "mode": "Execution"})", command(c::Trace{kMap, kServer, "Execution", "main.rs"})},
      // The ref reaches the command unchanged; the command refuses one that is an option.
      {"morvex_diff_impact", R"({"git_ref": "--output=/tmp/x"})", command(c::DiffImpact{"--output=/tmp/x", kServer})},
      {"morvex_diff_impact", R"({"git_ref": " HEAD~1 "})", command(c::DiffImpact{" HEAD~1 ", kServer})},
  });
  // Arguments that are not an object name each tool's first required field.
  const std::pair<std::string_view, std::string_view> firsts[] = {
      {"morvex_find", "query"},       {"morvex_search", "query"},  {"morvex_context", "task"},
      {"morvex_inspect", "file"},     {"morvex_diff_impact", "git_ref"}, {"morvex_where", "symbol"},
      {"morvex_callers", "symbol"},   {"morvex_path", "from"},      {"morvex_trace", "entry"},
  };
  // Nine tools with five kinds of non-object arguments make 45 lists of one case, so a failed
  // ASSERT in `run_cases` stops one combination and not the others.
  for (const auto& [tool, key] : firsts) {
    for (const char* args : {"[]", "\"x\"", "3", "null", "true"}) {
      run_cases({{tool, args, "missing required field '" + std::string(key) + "'"}});
    }
  }
}

TEST(MorvexToolArguments, FileAndTextTools) {
  const std::string provide = "provide either 'file' or 'region'";
  // For morvex_cat a blank or wrongly typed `file` counts as absent, and the call is refused if it
  // has no `region` either. A blank `symbol` sent to morvex_read is refused instead of being
  // ignored. The depth of morvex_tree is a number that follows the rules of `depth_level`, so 300
  // becomes 255 and the text "3" becomes 1. Concat and Analyze carry no root themselves; it goes
  // beside them in the request.
  run_cases({
      {"morvex_cat", R"({"file": " src/a.rs "})", command(c::Cat{"src/a.rs", std::nullopt, std::nullopt, false, kServer})},
      {"morvex_cat", R"({"file": ""})", provide},
      {"morvex_cat", R"({"file": "   ", "symbol": "run"})", provide},
      {"morvex_cat", R"({"file": 5})", provide},
      {"morvex_cat", R"({})", provide},
      {"morvex_cat", R"("src/a.rs")", provide},
      {"morvex_cat", R"({"file": "a.rs", "source": "true"})", command(c::Cat{"a.rs", std::nullopt, std::nullopt, false, kServer})},
      {"morvex_cat", R"({"file": "a.rs", "symbol": " run ", "source": true})", command(c::Cat{"a.rs", std::nullopt, "run", true, kServer})},
      {"morvex_cat", R"({"file": "a.rs", "region": " core "})", command(c::Cat{"a.rs", "core", std::nullopt, false, kServer})},
      {"morvex_cat", R"({"region": "core"})", command(c::Cat{std::nullopt, "core", std::nullopt, false, kServer})},
      {"morvex_tree", R"({})", command(c::Tree{kServer, 1})},
      {"morvex_tree", R"({"depth": 0})", command(c::Tree{kServer, 0})},
      {"morvex_tree", R"({"depth": 300})", command(c::Tree{kServer, 255})},
      {"morvex_tree", R"({"depth": -1})", command(c::Tree{kServer, 1})},
      {"morvex_tree", R"({"depth": 2.5})", command(c::Tree{kServer, 1})},
      {"morvex_tree", R"({"depth": "3"})", command(c::Tree{kServer, 1})},
      {"morvex_grep", R"({"pattern": " fn ", "include_all": 1, "include_tests": true})",
       command(c::Grep{" fn ", kServer, true, false, false, false, false})},
      {"morvex_grep", R"({"pattern": "x", "include_vendor": true, "include_generated": true, "include_config": true, "include_all": true})",
       command(c::Grep{"x", kServer, false, true, true, true, true})},
      {"morvex_grep", R"({})", "missing required field 'pattern'"},
      {"morvex_read", R"({"file": "a.rs", "symbol": "  "})", "field 'symbol' must not be empty"},
      {"morvex_read", R"({})", "missing required field 'file'"},
      {"morvex_read", R"({"file": " a.rs", "symbol": "run "})", command(c::Read{" a.rs", "run ", kServer})},
      {"morvex_region", R"({"file": " a.rs "})", command(c::Region{" a.rs ", kServer})},
      // Standard output is the only destination of the three delivering commands.
      {"morvex_concat", R"({"paths": []})", "'paths' must not be empty"},
      {"morvex_concat", R"({"paths": ["src/a.rs"], "skeleton": true})", command(c::Concat{{"src/a.rs"}, true, true, std::nullopt})},
      {"morvex_preview", R"({"paths": ["b.rs", "a.rs"], "expand": "true"})",
       command(c::Preview{{"b.rs", "a.rs"}, false, kServer, true, std::nullopt})},
      {"morvex_preview", R"({"paths": ["a.rs"], "expand": true, "root": "/r"})",
       command(c::Preview{{"a.rs"}, true, "/r", true, std::nullopt}, "/r")},
      {"morvex_analyze", R"({"file": " a.rs"})", command(c::Analyze{" a.rs", std::nullopt, true})},
      {"morvex_analyze", R"({"file": "/abs/a.rs", "root": "/r"})", command(c::Analyze{"/abs/a.rs", std::nullopt, true}, "/r")},
  });
}

TEST(MorvexToolArguments, MapAndArchitectureTools) {
  // The fields go by position: root, output, name, purpose, format, then the two chat settings.
  // These are the values an empty call must give.
  c::Generate plain{kServer, kMap, std::nullopt, std::nullopt, "md", false, false, std::nullopt};
  c::Generate chat = plain;
  // A call has one `chat` argument, and it must set both fields at once.
  chat.chat = chat.chat_stdout = true;
  c::Generate named{kServer, "out.json", "shop", "A shop.", "json", false, false, std::nullopt};
  // The output ` out.json ` is trimmed but not joined to the root, while the default map path is.
  // Profile names are not judged here: ` Human ` is trimmed and keeps its capital. The absolute
  // `/srv/work/b` is accepted because it lies in the root, and the number 1 does not switch
  // `clean` on.
  run_cases({
      {"morvex_generate", R"({})", command(plain)},
      {"morvex_generate", R"({"purpose": "   ", "chat": "true", "name": ""})", command(plain)},
      {"morvex_generate", R"({"chat": true})", command(chat)},
      {"morvex_generate", R"({"name": " shop ", "purpose": "A shop.", "format": " json ", "output": " out.json "})",
       command(named)},
      {"morvex_validate", R"({})", command(c::Validate{kMap, kServer, false})},
      {"morvex_validate", R"({"file": " other.md ", "strict": true})", command(c::Validate{"other.md", kServer, true})},
      {"morvex_gaps", R"({"draft": true})", command(c::Gaps{kServer, true})},
      {"morvex_gaps", R"({"draft": "yes"})", command(c::Gaps{kServer, false})},
      {"morvex_chapters", R"({"subsystem": "   "})", command(c::Chapters{kServer, std::nullopt})},
      {"morvex_chapters", R"({"subsystem": " core "})", command(c::Chapters{kServer, "core"})},
      {"morvex_architecture_data", R"({})", command(c::Architecture{a::Data{kServer, true, std::nullopt}})},
      {"morvex_architecture_check", R"({"out": ""})",
       command(c::Architecture{a::Check{kServer, "docs/architecture", "ai", false, false}})},
      {"morvex_architecture_check", R"({"out": "/srv/work/b", "profile": " Human ", "fail_on_stale_docs": true, "fail_on_unassigned": true})",
       command(c::Architecture{a::Check{kServer, "/srv/work/b", "Human", true, true}})},
      {"morvex_architecture_generate", R"({"clean": 1})",
       command(c::Architecture{a::Generate{kServer, "docs/architecture", "ai", "markdown", false}})},
      {"morvex_architecture_generate", R"({"out": "b", "profile": "reference", "format": "both", "clean": true})",
       command(c::Architecture{a::Generate{kServer, "b", "reference", "both", true}})},
      {"morvex_architecture_print", R"({"subsystem": " "})",
       command(c::Architecture{a::Print{kServer, "ai", std::nullopt}})},
      {"morvex_architecture_print", R"({"profile": "web", "subsystem": "core"})",
       command(c::Architecture{a::Print{kServer, "web", "core"}})},
      {"morvex_architecture_manifest", R"({})", command(c::Architecture{a::Manifest{kServer, "docs/architecture", "ai"}})},
  });
}

// A path a tool reads or writes stays inside its root; only override cat reads anywhere.
TEST(MorvexToolArguments, PathsOutsideTheRootAreRefused) {
  const auto out_of = [](std::string_view key, std::string_view path) {
    return fmt::format("{} '{}': it lies outside the root /srv/work; name a path inside the project", key, path);
  };
  // The dots are resolved before the comparison with the root: `docs/../../x` in `/srv/work` is
  // `/srv/x`, which is outside. The root itself is refused as an `output`. In the last case
  // `/r/sub/../map.md` resolves to `/r/map.md`, inside the root the call names, and the command
  // receives the path as it was sent.
  run_cases({
      {"morvex_generate", R"({"output": "/etc/passwd"})", out_of("output", "/etc/passwd")},
      {"morvex_generate", R"({"output": "../elsewhere.md"})", out_of("output", "../elsewhere.md")},
      {"morvex_generate", R"({"output": "."})", out_of("output", ".")},
      {"morvex_architecture_generate", R"({"out": "/tmp/bundle"})", out_of("out", "/tmp/bundle")},
      {"morvex_architecture_generate", R"({"out": "docs/../../x"})", out_of("out", "docs/../../x")},
      {"morvex_architecture_check", R"({"out": "/b"})", out_of("out", "/b")},
      {"morvex_architecture_manifest", R"({"out": ".."})", out_of("out", "..")},
      {"morvex_validate", R"({"file": "/etc/shadow"})", out_of("file", "/etc/shadow")},
      {"morvex_deps", R"({"file": "../m.md"})", out_of("file", "../m.md")},
      {"morvex_trace", R"({"entry": "a.rs", "file": "/srv/other/MORVEX.md"})", out_of("file", "/srv/other/MORVEX.md")},
      {"morvex_generate", R"({"root": "/r", "output": "/r/sub/../map.md"})",
       command(c::Generate{"/r", "/r/sub/../map.md", std::nullopt, std::nullopt, "md", false, false, std::nullopt}, "/r")},
  });
}

TEST(MorvexToolArguments, DocumentationDependencyStyleAndOverrideTools) {
  // InstallProtocol ignores its arguments, so even with `root` set to `/r` the request holds the
  // server root. The brief accepts a number as `root` and becomes a request of its own kind
  // instead of a command. For morvex_override_cat the file is a required text that keeps its
  // blanks, and a path outside the root passes. In morvex_docs a blank `file` or `lang` counts as
  // absent.
  run_cases({
      {"morvex_deps", R"({})", command(c::Deps{kMap, kServer, "structured", false, false})},
      {"morvex_deps", R"({"format": " json ", "mermaid": "true", "check": true, "file": "maps/m.md"})",
       command(c::Deps{"maps/m.md", kServer, "json", false, true})},
      {"morvex_docs", R"({"file": " ", "lang": ""})", command(c::Docs{kServer, false, std::nullopt, false, std::nullopt, false})},
      {"morvex_docs", R"({"undocumented": true, "file": "a.rs", "lang": " rust ", "json": true, "check": true})",
       command(c::Docs{kServer, true, "a.rs", true, "rust", true})},
      {"morvex_style", R"({"root": "/r"})", command(c::Style{"/r", true, std::nullopt}, "/r")},
      {"morvex_summary", R"([])", command(c::Summary{kServer})},
      {"morvex_override_cat", R"({"file": "  "})", "field 'file' must not be empty"},
      {"morvex_override_cat", R"({})", "missing required field 'file'"},
      {"morvex_override_cat", R"({"file": " /etc/hostname "})",
       command(c::Override{morvex::cli::override_commands::Cat{" /etc/hostname ", kServer}})},
      {"morvex_install_protocol", R"({"root": "/r", "x": 1})", command(c::InstallProtocol{})},
      {"morvex_install_protocol", R"("anything")", command(c::InstallProtocol{})},
      {"morvex_brief", R"({"root": 5})", reg::Request{reg::BriefRequest{}}},
  });
}

TEST(MorvexToolArguments, SixteenToolsRequireParametersAndTheRestRunOnAnEmptyObject) {
  const std::vector<std::string_view> required = {
      "morvex_context", "morvex_find",  "morvex_search", "morvex_where", "morvex_region",      "morvex_inspect",
      "morvex_preview", "morvex_analyze", "morvex_read",  "morvex_callers", "morvex_path",      "morvex_trace",
      "morvex_grep",    "morvex_diff_impact", "morvex_concat", "morvex_override_cat"};
  std::vector<std::string_view> refused;
  for (const reg::ToolSpec& spec : reg::registry()) {
    // With an empty object no value can have a wrong type, so a refusal here means that the tool
    // needs a parameter.
    const auto got = spec.arguments(kServer, Json::object());
    const bool failed = std::holds_alternative<reg::ToolError>(got);
    // Only morvex_cat has a check of its own besides the readers.
    if (failed && spec.name != "morvex_cat") refused.push_back(spec.name);
  }
  // Both lists are sorted, so the registry's order does not matter. A tool that gains its first
  // required parameter or loses its last one makes them differ and has to be added or removed
  // above.
  auto sorted = required;
  std::sort(sorted.begin(), sorted.end());
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused, sorted);
}

}  // namespace
