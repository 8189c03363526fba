// The before-tool hook: the hub's rules on `root`, and the refresh of a stale index,
// incremental or in full, before the tool reads it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/mcp/mod.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/git_repo.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/morvex/src/tool_path.hpp"
#include "toolhost/src/server.hpp"

namespace {

namespace fs = std::filesystem;
namespace fresh = morvex::index::freshness;
namespace gen = morvex::commands::generate_cmd;
using Json = nlohmann::json;

constexpr std::string_view kRootRequired =
    "Universal MORVEX hub calls require an explicit absolute directory `root`; morvex_brief may omit it.";
constexpr std::string_view kRootInvalid = "root must be an existing absolute directory path";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Calls the hook directly, without a server or a tool run. An empty result lets the call go on;
// otherwise the error is the refusal the caller would get.
std::optional<toolhost::types::ToolError> hook(morvex::mcp::RootRules rules, const fs::path& server_root,
                                               std::string_view tool, const Json& arguments) {
  return morvex::mcp::before_tool_hook(rules, toolhost::types::ToolContext{"morvex", server_root}, tool, arguments);
}
// Shorthand for the two plain settings: true applies the hub's rules, false the rules of a server
// with its one launch root.
std::optional<toolhost::types::ToolError> hook(bool hub, const fs::path& server_root, std::string_view tool,
                                               const Json& arguments) {
  return hook(morvex::mcp::RootRules{.hub = hub}, server_root, tool, arguments);
}

// The start of the refusal of a folder that is no served project.
std::string not_a_project(const fs::path& root) {
  // The message shows the path with its links resolved, so the expected text does the same.
  // `fs::canonical` throws for a path that does not exist, so the folder must be there before this
  // is called.
  return "root '" + fs::canonical(root).string() + "' is not a project this server answers for";
}

// A missing, null or blank `root`, like arguments that are not an object, gets the text that asks
// for one; a relative path, a missing path and a plain file are called invalid. The brief passes
// even with a number as `root`, while morvex_install_protocol still needs a root although it
// causes no refresh.
TEST(MorvexHookHubRules, RootMustBeGivenAbsoluteAndAnExistingDirectory) {
  morvex_test::GitRepo repo;
  repo.write("plain.txt", "x");
  repo.write("morvex.toml", "# settings\n");
  morvex_test::TempRepo foreign;
  const std::string root = repo.root().string();
  // Built by appending, because a literal with a NUL inside would end there when made into a
  // string. Read as a C string, the path would be the existing `root`, and the check would judge
  // the wrong text.
  const std::string nul_root = root + std::string(1, '\0') + "x";
  const std::string wrong_type = "field 'root' must be a string, not number; send it as text in quotes";
  const struct {
    std::string_view tool;
    Json args;
    std::optional<std::string> refusal;
  } cases[] = {
      {"morvex_find", Json::object(), std::string(kRootRequired)},
      {"morvex_find", {{"root", ""}}, std::string(kRootRequired)},
      {"morvex_find", {{"root", "   "}}, std::string(kRootRequired)},
      {"morvex_find", {{"root", 5}}, wrong_type},
      {"morvex_find", {{"root", nullptr}}, std::string(kRootRequired)},
      {"morvex_find", Json::array(), std::string(kRootRequired)},
      {"morvex_find", {{"root", "src"}}, std::string(kRootInvalid)},
      {"morvex_find", {{"root", "/no/such/dir/here"}}, std::string(kRootInvalid)},
      // "Not a directory"
      {"morvex_find", {{"root", (repo.root() / "plain.txt").string()}}, std::string(kRootInvalid)},
      {"morvex_find", {{"root", " " + root}}, std::string(kRootInvalid)},  // the rule reads the text untrimmed
      // A NUL would cut the path to an existing one.
      {"morvex_find", {{"root", nul_root}}, std::string(kRootInvalid)},
      {"morvex_find", {{"root", foreign.root.string()}}, not_a_project(foreign.root)},
      {"morvex_find", {{"root", root}}, std::nullopt},
      {"morvex_brief", Json::object(), std::nullopt},
      {"morvex_brief", {{"root", 5}}, std::nullopt},
      {"morvex_install_protocol", Json::object(), std::string(kRootRequired)},
      {"morvex_generate", {{"root", "relative"}}, std::string(kRootInvalid)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.tool) + " " + k.args.dump());
    // The server root `/` is no fallback here: the hub refuses a call without `root` instead of
    // using it.
    const auto refused = hook(true, "/", k.tool, k.args);
    ASSERT_EQ(refused.has_value(), k.refusal.has_value()) << (refused ? refused->message : "");
    if (!refused) continue;
    // -32602 is JSON-RPC's code for invalid parameters. The text is compared by its start, because
    // `not_a_project` gives the beginning of the message and not all of it.
    EXPECT_EQ(refused->code, -32602);
    EXPECT_TRUE(refused->message.starts_with(*k.refusal)) << refused->message;
    EXPECT_FALSE(refused->error_data().has_value());
  }
  // No index: nothing is refreshed, nothing made.
  EXPECT_FALSE(fs::exists(repo.root() / ".morvex"));
}

// Over standard input/output the launch root is the default, and the only root answered
// for, unless the server takes other roots: then a served project, and no other folder.
TEST(MorvexHookStdioRules, TheLaunchRootAloneUnlessOtherRootsAreAllowed) {
  morvex_test::GitRepo repo;
  repo.write("src/a.rs", "pub fn a() {}\n");
  morvex_test::GitRepo other;
  other.write("morvex.toml", "# settings\n");
  morvex_test::TempRepo foreign;
  const fs::path launch = repo.root();
  // The part of the refusal after the path. A case puts the path in front as the server resolved
  // it, so the relative `src` appears as the launch root joined with `src`.
  const std::string launch_only = "' is not the project this server answers for: `morvex mcp` serves " +
                                  launch.string() +
                                  " alone; omit `root`, or start the server with --allow-other-roots to serve other "
                                  "projects";
  // `one` keeps the defaults and answers for the launch root; `many` also takes other served
  // projects.
  const morvex::mcp::RootRules one{}, many{.other_roots = true};
  const struct {
    morvex::mcp::RootRules rules;
    Json args;
    std::optional<std::string> refusal;
  } cases[] = {
      {one, Json::object(), std::nullopt},
      {one, {{"root", 5}}, "field 'root' must be a string, not number; send it as text in quotes"},
      {many, {{"root", Json::array()}}, "field 'root' must be a string, not array; send it as text in quotes"},
      {one, {{"root", nullptr}}, std::nullopt},
      {one, {{"root", "."}}, std::nullopt},
      {one, {{"root", " " + launch.string() + " "}}, std::nullopt},
      {one, {{"root", "src"}}, "root '" + (launch / "src").string() + launch_only},
      {one, {{"root", other.root().string()}}, "root '" + other.root().string() + launch_only},
      {many, {{"root", other.root().string()}}, std::nullopt},
      {many, {{"root", "src"}}, not_a_project(launch / "src")},
      {many, {{"root", foreign.root.string()}}, not_a_project(foreign.root)},
      {many, {{"root", "/"}}, "root '/' is refused: it is the whole filesystem"},
  };
  // Here blanks around `root` are trimmed and null takes the default, unlike under the hub's
  // rules. Being below the launch root is not enough: `src` exists there and is still refused, by
  // `one` as another folder and by `many` as no project. Even `many` refuses the whole filesystem.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args.dump() + (k.rules.other_roots ? " other roots" : ""));
    const auto refused = hook(k.rules, launch, "morvex_find", k.args);
    ASSERT_EQ(refused.has_value(), k.refusal.has_value()) << (refused ? refused->message : "");
    if (!refused) continue;
    EXPECT_EQ(refused->code, -32602);
    EXPECT_TRUE(refused->message.starts_with(*k.refusal)) << refused->message;
  }
  EXPECT_FALSE(hook(one, launch, "morvex_brief", {{"root", other.root().string()}}).has_value());
  // A launch root no server answers for is refused for every call that takes the default.
  for (const fs::path& never : {fs::path("/"), launch / ".git"}) {
    SCOPED_TRACE(never.string());
    // No `root` is sent, so the launch root itself is judged. The refusal then has to tell how to
    // start the server, since the call named no path that could be corrected.
    const auto refused = hook(one, never, "morvex_find", Json::object());
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->message.starts_with("root '" + never.string() + "' is refused: ")) << refused->message;
    EXPECT_NE(refused->message.find("start `morvex mcp` with --root naming the project"), std::string::npos);
  }
}

// The launch root is the folder it named at start: a link swapped afterwards to another
// folder leads the server nowhere new.
TEST(MorvexHookStdioRules, ALaunchRootLinkSwappedAfterStartStillServesTheFolderItNamed) {
  morvex_test::GitRepo repo;
  repo.write("morvex.toml", "# settings\n");
  repo.write("src/a.rs", "pub fn a() {}\n");
  morvex_test::TempRepo outside;
  {
    std::ofstream(outside.root / "secret.txt") << "not the project's\n";
  }
  const fs::path link = outside.root / "link";
  fs::create_directory_symlink(repo.root(), link);
  // The server has to be made while the link still points to the project; the swap below must come
  // afterwards.
  const auto server = toolhost::server::McpServer::make(morvex::mcp::server_config_for(link, {}));
  fs::remove(link);
  fs::create_directory_symlink(outside.root, link);
  // Each file exists in one of the two folders. Following the new link would return the secret
  // text and lose `src/a.rs`; the second file also shows that the server still reads its project
  // and does not merely refuse everything.
  for (const char* file : {"secret.txt", "src/a.rs"}) {
    SCOPED_TRACE(file);
    const Json call = {{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"method", "tools/call"},
                       {"params", {{"name", "morvex_concat"}, {"arguments", {{"paths", {file}}}}}}};
    std::optional<std::string> line;
    (void)base_test::printed([&] {
      line = server.handle_line(call.dump());
      return base::ok();
    });
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->find("not the project's"), std::string::npos) << *line;
    if (std::string_view(file) == "src/a.rs") {
      EXPECT_NE(line->find("pub fn a()"), std::string::npos) << *line;
    }
  }
}

// A small Rust crate with `files` source files, generated once.
struct Indexed {
  morvex_test::TempRepo repo;
  morvex_test::EnvGuard display{"DISPLAY", nullptr};
  morvex_test::ToolPath tools;

  // The manifest's description serves as the purpose, without which the first generation fails.
  // The settings file, if wanted, is written before that generation, so a later edit is a change
  // to an already indexed project.
  explicit Indexed(int files, bool with_config = false) {
    tools.add_program("python3", morvex_test::kQuietPython);
    repo.write("Cargo.toml", "[package]\nname = \"shop\"\nversion = \"0.1.0\"\ndescription = \"A shop.\"\n");
    if (with_config) repo.write("morvex.toml", "# settings\n");
    std::string lib;
    for (int i = 0; i < files; ++i) {
      repo.write(name(i), "/// Step " + std::to_string(i) + ".\npub fn step_" + std::to_string(i) + "() {}\n");
      lib += "pub mod m" + std::to_string(i) + ";\n";
    }
    gen::clear_kept_results();
    const auto made = base_test::printed([&] { return morvex::mcp::full_generate(repo.root); });
    EXPECT_EQ(made.error, "") << made.err;
    EXPECT_EQ(made.out, "");  // captured and dropped
    // Marks the map: only a full generation writes it again.
    repo.write("MORVEX.md", slurp(repo.root / "MORVEX.md") + "<!-- marked -->\n");
    // The mark itself must not make the index stale, or the tests would not start from a fresh
    // one.
    EXPECT_EQ(fresh::staleness_mode(repo.root), fresh::StalenessMode{fresh::StalenessMode::Fresh{}});
  }
  static std::string name(int i) { return "src/m" + std::to_string(i) + ".rs"; }
  // Each call writes new text.
  void change(int count) const {
    // Shared by all projects of the run, so two calls give different function names, such as
    // `changed_0_1` and then `changed_0_2`. Writing equal text again could leave the index fresh.
    static int round = 0;
    ++round;
    for (int i = 0; i < count; ++i) {
      repo.write(name(i), "/// Changed.\npub fn changed_" + std::to_string(i) + "_" + std::to_string(round) + "() {}\n");
    }
  }
  bool marked() const { return slurp(repo.root / "MORVEX.md").ends_with("<!-- marked -->\n"); }
  fresh::StalenessMode mode() const { return fresh::staleness_mode(repo.root); }
};

const fresh::StalenessMode kFresh{fresh::StalenessMode::Fresh{}};

// Ten changes are the limit, and new and deleted files count with the changed ones: nine changed,
// one new and one deleted make eleven, which regenerates. File 11 is deleted there because
// `change(9)` writes files 0 to 8, so no file counts twice. A new manifest or changed settings
// regenerate even as a single change.
TEST(MorvexHookRefresh, TenChangesRefreshIncrementallyMoreOrAManifestOrConfigRegenerate) {
  const struct {
    std::string what;
    std::function<void(const Indexed&)> edit;
    bool incremental;
  } cases[] = {
      {"ten changed files", [](const Indexed& x) { x.change(10); }, true},
      {"one changed file", [](const Indexed& x) { x.change(1); }, true},
      {"eleven changed files", [](const Indexed& x) { x.change(11); }, false},
      {"a new source file", [](const Indexed& x) { x.repo.write("src/extra.rs", "pub fn extra() {}\n"); }, true},
      {"a deleted file", [](const Indexed& x) { fs::remove(x.repo.root / Indexed::name(3)); }, true},
      {"nine changed files, one new and one deleted",
       [](const Indexed& x) {
         x.change(9);
         x.repo.write("src/extra.rs", "pub fn extra() {}\n");
         fs::remove(x.repo.root / Indexed::name(11));
       },
       false},
      {"a new manifest below the root", [](const Indexed& x) { x.repo.write("src/sub/Cargo.toml", "[package]\n"); }, false},
      {"a changed morvex.toml", [](const Indexed& x) { x.repo.write("morvex.toml", "# other settings\n"); }, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Indexed x(12, true);
    k.edit(x);
    // Checks that the edit was noticed; otherwise a fresh index after the call would prove
    // nothing.
    ASSERT_NE(x.mode(), kFresh);
    const auto p = base_test::printed([&]() -> base::Status {
      auto refused = hook(false, x.repo.root, "morvex_find", Json::object());
      return refused ? base::Status(base::error(refused->message)) : base::ok();
    });
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.out, "");  // nothing reaches standard output, the stdio channel
    EXPECT_EQ(p.err.find("! Incrementally refreshed") != std::string::npos, k.incremental) << p.err;
    // The mark is a second witness besides the printed line: it survives an incremental refresh
    // and is lost when the map is written anew.
    EXPECT_EQ(x.marked(), k.incremental);
    EXPECT_EQ(x.mode(), kFresh);
  }
}

TEST(MorvexHookRefresh, TheFourToolsThatNeedNoIndexNeverRefreshAndEveryOtherDoes) {
  Indexed x(3);
  x.change(1);
  for (std::string_view tool : {"morvex_brief", "morvex_install_protocol", "morvex_generate", "morvex_validate"}) {
    EXPECT_FALSE(hook(false, x.repo.root, tool, Json::object()).has_value()) << tool;
    EXPECT_NE(x.mode(), kFresh) << tool;
  }
  const auto table = morvex::mcp::registry::registry();
  // Walks the registry itself, so a tool added later is tested without a change here. The
  // arguments stay empty even for tools with required fields, because the hook refreshes before
  // those fields are read.
  for (const auto& spec : table) {
    if (spec.name == "morvex_brief" || spec.name == "morvex_install_protocol" || spec.name == "morvex_generate" ||
        spec.name == "morvex_validate") {
      continue;
    }
    SCOPED_TRACE(spec.name);
    // The previous tool's call left the index fresh, so it is made stale again for each tool.
    x.change(1);
    ASSERT_NE(x.mode(), kFresh);
    (void)base_test::printed([&] {
      EXPECT_FALSE(hook(false, x.repo.root, spec.name, Json::object()).has_value());
      return base::ok();
    });
    EXPECT_EQ(x.mode(), kFresh);
  }
}

TEST(MorvexHookRefresh, TheRefreshedRootIsTheOneTheHandlerServes) {
  Indexed x(2);
  (void)morvex_test::run_git(x.repo.root, {"init", "-q"});
  // The server's root is the parent folder, so the project's bare name resolves to the project. A
  // hook that refreshed the server's root instead would leave this index stale.
  const fs::path server = x.repo.root.parent_path();
  x.change(1);
  // A `root` with blanks around it, and one relative to the server's root.
  for (const std::string& root : {"  " + x.repo.root.string() + " ", x.repo.root.filename().string()}) {
    SCOPED_TRACE(root);
    x.change(1);
    (void)base_test::printed([&] {
      const morvex::mcp::RootRules many{.other_roots = true};
      EXPECT_FALSE(hook(many, server, "morvex_find", {{"root", root}}).has_value());
      return base::ok();
    });
    EXPECT_EQ(x.mode(), kFresh);
  }
}

TEST(MorvexHookRefresh, AFailedIncrementalRefreshIsRescuedByAFullGeneration) {
  Indexed x(3);
  // The damaged symbols break the incremental refresh, which has to read them, while the one
  // changed file still selects that refresh, as the assertion below confirms.
  x.repo.write(".morvex/symbols.json", "{not json");
  x.change(1);
  ASSERT_TRUE(std::holds_alternative<fresh::StalenessMode::Incremental>(x.mode().value));
  const auto p = base_test::printed([&]() -> base::Status {
    auto refused = hook(false, x.repo.root, "morvex_tree", Json::object());
    return refused ? base::Status(base::error(refused->message)) : base::ok();
  });
  EXPECT_EQ(p.error, "");
  EXPECT_FALSE(x.marked());
  EXPECT_EQ(x.mode(), kFresh);
  // `change(1)` rewrites file 0 alone, so `step_1` comes from an untouched file: finding it shows
  // that the symbols were rebuilt for the whole project.
  EXPECT_NE(slurp(x.repo.root / ".morvex/symbols.json").find("step_1"), std::string::npos);
}

TEST(MorvexHookRefresh, FailedGenerationsCarryTheirTextsAsInternalErrors) {
  // A full generation that prints and then fails: the map's path is a folder.
  {
    Indexed x(3);
    x.repo.write("src/sub/Cargo.toml", "[package]\n");
    fs::remove(x.repo.root / "MORVEX.md");
    // Runs in the middle of the generation. The printed text must end up in the error and not on
    // standard output, and the folder made at the map's path makes the later write fail.
    gen::after_map_pass_hook = [](const fs::path& root) {
      std::fputs("partial report\n", stdout);
      fs::create_directories(root / "MORVEX.md");
    };
    const auto p = base_test::printed([&]() -> base::Status {
      auto refused = hook(false, x.repo.root, "morvex_find", Json::object());
      EXPECT_TRUE(refused.has_value());
      if (refused) {
        EXPECT_EQ(refused->code, -32603);
        return base::error(refused->message);
      }
      return base::ok();
    });
    // The hook is a global, so it is cleared before the next generation; left in place it would
    // interfere with that one too.
    gen::after_map_pass_hook = nullptr;
    const std::string path = (x.repo.root / "MORVEX.md").string();
    EXPECT_TRUE(p.error.starts_with("Auto-refresh failed: Failed to write " + path + ": ")) << p.error;
    EXPECT_TRUE(p.error.ends_with("\n\npartial report\n")) << p.error;
    EXPECT_EQ(p.out, "");
  }
  // Incremental and full both fail: no purpose can be found once the manifest lost it
  // and the map is gone.
  {
    Indexed x(3);
    x.repo.write("Cargo.toml", "[package]\nname = \"shop\"\nversion = \"0.1.0\"\n");
    fs::remove(x.repo.root / "MORVEX.md");
    x.repo.write(".morvex/symbols.json", "[");
    x.change(1);
    const auto refused = hook(false, x.repo.root, "morvex_find", Json::object());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code, -32603);
    // Both attempts are named, the incremental one first, so the cause of the first failure is
    // kept when the full generation fails as well.
    EXPECT_TRUE(refused->message.starts_with("Auto-refresh failed (incremental: Cannot parse symbols.json: "))
        << refused->message;
    EXPECT_TRUE(refused->message.ends_with(
        "; full: Auto-refresh failed: Purpose is required: pass --purpose (or `purpose` for the MCP tool), or add a "
        "description to the project manifest)"))
        << refused->message;
  }
}

TEST(MorvexHookRefresh, AStaleIndexIsRefreshedBeforeTheToolAnswersThroughTheServer) {
  Indexed x(2);
  x.repo.write(Indexed::name(0), "/// Weighs a parcel.\npub fn weigh_parcel() {}\n");
  const auto server = toolhost::server::McpServer::make(morvex::mcp::server_config_for(x.repo.root, {}));
  const Json call = {{"jsonrpc", "2.0"},
                     {"id", 1},
                     {"method", "tools/call"},
                     {"params", {{"name", "morvex_where"}, {"arguments", {{"symbol", "weigh_parcel"}}}}}};
  std::optional<std::string> line;
  (void)base_test::printed([&] {
    line = server.handle_line(call.dump());
    return base::ok();
  });
  ASSERT_TRUE(line.has_value());
  const Json answer = Json::parse(*line);
  ASSERT_TRUE(answer.contains("result")) << answer.dump();
  EXPECT_NE(answer["result"]["content"][0]["text"].get<std::string>().find("src/m0.rs:2"), std::string::npos)
      << answer.dump();
}

}  // namespace
