/*
 * Runs whole generations, index refreshes and staleness checks on small throwaway project trees
 * and compares the printed text and the files left behind. Generation tests mostly go through run,
 * which sets up the environment and captures the output. Refresh tests generate an index, change
 * the tree, hand the changed paths to refresh and often compare the result with a full generation
 * of a copy, after without_what_lags has cleared the fields a refresh may leave behind. refresh
 * sets up no python3 of its own, so a ToolPath has to be in place before it is called.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <regex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "base/src/file_stamp.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/embeddings.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/git_repo.hpp"
#include "morvex/src/temp_repo.hpp"
#include "morvex/src/tool_path.hpp"
#include "tests/base/src/files_read.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/parse_counter.hpp"

namespace fs = std::filesystem;
namespace gen = morvex::commands::generate_cmd;
namespace fresh = morvex::index::freshness;

namespace {

// A failed read becomes a marker text instead of stopping the test, so a comparison with the
// expected text fails and shows the marker.
std::string slurp(const fs::path& p) {
  auto text = base::atomic_file::read_file(p);
  return text.ok() ? *text : std::string("<missing>");
}

gen::GenerateOptions with_purpose() {
  gen::GenerateOptions o;
  o.purpose = "Test purpose";
  return o;
}

base_test::Printed run(const fs::path& root, const fs::path& output, const gen::GenerateOptions& options,
                       bool allow_prompt = false) {
  // The chat fallback cases below expect the clipboard to be out of reach, so the run must not
  // inherit a DISPLAY from the desktop it is started on.
  morvex_test::EnvGuard display("DISPLAY", nullptr);
  // A python3 that embeds nothing, silently.
  const morvex_test::ToolPath tools;
  // Without this the run could reach the machine's own python3, and the exact texts expected on
  // standard error would depend on what is installed there.
  tools.add_program("python3", morvex_test::kQuietPython);
  // The guards above live until the captured call has returned. allow_prompt is false unless a
  // caller asks for it, so a run without a purpose ends in an error and does not wait for input.
  return base_test::printed([&] { return gen::generate_with_purpose_prompt(root, output, options, allow_prompt); });
}

// Standard error without the dependency graph's line about a project without edges.
std::string without_edge_warning(const std::string& err) {
  // The end of the line differs per project. The pattern takes it up to and including the line
  // feed, so the rest of the output can be compared exactly.
  static const std::regex line("warning: 0 dependency edges extracted for [^\n]*\n");
  return std::regex_replace(err, line, "");
}

// A small project of Rust, TypeScript and Go sources whose files call and import each other.
void write_fixture(const morvex_test::TempRepo& repo) {
  // Two manifests lie at the root, and Cargo.toml outranks go.mod: project.json is expected to
  // name rust as the primary language.
  repo.write("Cargo.toml", "[package]\nname = \"shop\"\nversion = \"0.1.0\"\n");
  // svc/handler.go imports example.com/shop/svc/db, which leads to the folder svc/db through this
  // module path.
  repo.write("go.mod", "module example.com/shop\n\ngo 1.21\n");
  repo.write("src/main.rs",
             "mod store;\nmod net;\nmod model;\nmod util;\nuse crate::store::open_store;\n\nfn main() {\n"
             "    open_store();\n    net::connect();\n}\n");
  repo.write("src/store.rs",
             "//! Record storage.\nuse crate::util::clamp;\n\n/// Opens the store.\npub fn open_store() -> Option<u32> {\n"
             "    helper();\n    Some(clamp(1))\n}\n\nfn helper() {}\n\npub fn new() -> u32 { 1 }\n");
  repo.write("src/net.rs",
             "//! Network access.\nuse crate::store;\n\n/// Connects.\npub fn connect() {\n    store::open_store();\n}\n"
             "\n\n\n\npub fn new() -> u32 { 2 }\n");
  repo.write("src/model.rs", "/// A record.\npub struct Record {\n    pub id: u32,\n}\n\npub enum Kind {\n    A,\n    B(u32),\n}\n");
  // Refresh tests edit the condition in this body or the name clamp. src/store.rs calls clamp, so
  // a rename or removal here reaches the call lists of another file.
  repo.write("src/util.rs", "/// Clamps.\npub fn clamp(v: u32) -> u32 {\n    if v > 9 { 9 } else { v }\n}\n");
  repo.write("src/config.rs", "pub const LIMIT: u32 = 3;\npub static NAME: &str = \"shop\";\n");
  repo.write("src/errors.rs", "#[derive(Debug)]\npub enum ShopError {\n    Missing,\n}\n");
  repo.write("tests/store_test.rs", "#[test]\nfn opens() {\n    assert!(true);\n}\n");
  repo.write("web/package.json", "{\n  \"name\": \"shop-web\"\n}\n");
  repo.write("web/app.ts",
             "import { render } from './view';\nimport { fetchAll } from './api';\n\nexport function start(): void {\n"
             "  render();\n  fetchAll();\n}\n");
  repo.write("web/view.ts",
             "/** Rendering of the page. */\nexport function render(): void {\n  format('x');\n}\n\n"
             "export function format(s: string): string {\n  return s;\n}\n");
  repo.write("web/api.ts", "export async function fetchAll(): Promise<number[]> {\n  return [];\n}\n");
  repo.write("web/types.ts", "export interface Item {\n  id: number;\n}\n");
  // The import of ./types loses its target when a test moves web/types.ts into web/model.
  repo.write("web/store.ts", "import { Item } from './types';\n\nexport class Cart {\n  items: Item[] = [];\n}\n");
  repo.write("web/app.test.ts", "import { start } from './app';\n\ntest('starts', () => start());\n");
  repo.write("svc/handler.go",
             "// Package svc serves requests.\npackage svc\n\nimport \"example.com/shop/svc/db\"\n\n"
             "// Handle serves one request.\nfunc Handle() error {\n\treturn db.Query()\n}\n");
  repo.write("svc/db/db.go", "package db\n\n// Query runs a query.\nfunc Query() error {\n\treturn nil\n}\n");
  repo.write("svc/db/pool.go", "package db\n\n// Pool holds connections.\ntype Pool struct {\n\tSize int\n}\n");
  repo.write("svc/router.go", "package svc\n\n// Route picks a handler.\nfunc Route() error {\n\treturn Handle()\n}\n");
  repo.write("svc/handler_test.go", "package svc\n\nimport \"testing\"\n\nfunc TestHandle(t *testing.T) {\n\t_ = Handle()\n}\n");
  repo.write("README.md", "# Shop\n\nA small shop for the tests of the code map.\n\n## Usage\n\nRun it.\n");
}

// Every index file, with the two timestamps masked.
std::map<std::string, std::string> index_files(const fs::path& root) {
  // The raw string needs its re delimiter because the pattern itself contains a closing
  // parenthesis followed by a quote. Where generated_at matches but no quote follows, the regex
  // goes on to the longer name, so both keys are caught.
  static const std::regex stamp(R"re("(generated_at|generated_at_commit)": "[^"]*")re");
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(root / ".morvex")) {
    if (e.path().extension() != ".json") continue;
    out[e.path().filename().string()] = std::regex_replace(slurp(e.path()), stamp, "\"$1\": \"*\"");
  }
  return out;
}

void expect_same_index(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want) {
  // Sizes come first: the loop goes over want, so a surplus file in got would pass unseen without
  // this check.
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [name, text] : want) {
    const auto at = got.find(name);
    ASSERT_NE(at, got.end()) << name;
    EXPECT_EQ(at->second, text) << name;
  }
}

}  // namespace

TEST(GeneratePipeline, EmptyRepositoryWritesNothing) {
  morvex_test::TempRepo repo;
  // No source language is found for this extension, so the map has no entries. The run explains
  // this on standard error, returns no error and stops before creating anything.
  repo.write("notes.xyz", "nothing to map\n");
  const auto p = run(repo.root, repo.root / "MORVEX.md", with_purpose());
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err,
            "X Generated map would be empty. No source files were found matching the expected extensions.\n"
            "  (Auto-detected from project root markers like Cargo.toml or package.json)\n"
            "  If you are using a different language, please ensure files are in this directory, or run manually "
            "from the root.\n");
  EXPECT_FALSE(fs::exists(repo.root / ".morvex"));
  EXPECT_FALSE(fs::exists(repo.root / "MORVEX.md"));
  EXPECT_FALSE(fs::exists(repo.root / ".gitignore"));
}

TEST(GeneratePipeline, EngineLayerWarnings) {
  // The rows sit on both sides of two limits. Without engine files, 12 mapped files warn and 9 do
  // not. With engine files their share counts: 2 of 20 is 10 percent and passes, 1 of 20 is 5
  // percent and warns.
  struct Case {
    int tests;   // files in the Tests layer
    int engine;  // files in the engine layers
    std::string warning;
  } cases[] = {
      {12, 0, "! Warning: generated map has 12 files but 0 in engine layers (L1/L2).\n"
              "  The map may be missing core source files. Check that src/, lib/, or include/ directories are not "
              "excluded.\n"},
      {9, 0, ""},
      {18, 2, ""},
      {19, 1, "! Warning: only 1/20 files are in engine layers (L1/L2).\n"
              "  The map may be dominated by docs, configs, or test artifacts.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tests);
    morvex_test::TempRepo repo;
    for (int i = 0; i < c.tests; ++i) repo.write("tests/t" + std::to_string(i) + "_test.py", "def test_a():\n    pass\n");
    for (int i = 0; i < c.engine; ++i) repo.write("src/core" + std::to_string(i) + ".py", "def work():\n    return 1\n");
    const auto p = run(repo.root, repo.root / "MORVEX.md", with_purpose());
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(without_edge_warning(p.err), c.warning);
    // Test files fill one layer and the files under src another, so the count is 2 as soon as
    // there is one engine file.
    EXPECT_EQ(p.out, fmt::format("* Generated {} ({} layers, {} files)\n", (repo.root / "MORVEX.md").string(),
                                 c.engine > 0 ? 2 : 1, c.tests + c.engine));
  }
}

TEST(GeneratePipeline, FormatsAndTheRenderedMap) {
  morvex_test::TempRepo repo;
  write_fixture(repo);
  struct Case {
    // The name is compared with its case: JSON in capitals is not json, and the run falls back to
    // Markdown instead of failing.
    const char* format;
    const char* starts;
    bool deps_section;
  } cases[] = {
      {"md", "# shop -- morvex\n\n**Purpose:** Test purpose\n\n## Legend\n\n", true},
      {"JSON", "# shop -- morvex\n", true},
      {"json", "{\n  \"project_name\": \"shop\",\n  \"purpose\": \"Test purpose\",", false},
      {"toml", "project_name = \"shop\"\npurpose = \"Test purpose\"\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    gen::GenerateOptions o = with_purpose();
    o.format = c.format;
    const auto p = run(repo.root, repo.root / "out.txt", o);
    ASSERT_EQ(p.error, "");
    const std::string map = slurp(repo.root / "out.txt");
    EXPECT_TRUE(map.starts_with(c.starts)) << map.substr(0, 200);
    // The JSON and TOML maps leave the dependency section out; the two rows rendered as Markdown
    // must have it.
    EXPECT_EQ(map.find("\n## DependencyGraph\n\n```yaml\n") != std::string::npos, c.deps_section);
  }
  // The Markdown map reads back with its paths and exports.
  const auto p = run(repo.root, repo.root / "MORVEX.md", with_purpose());
  ASSERT_EQ(p.error, "");
  const std::string map = slurp(repo.root / "MORVEX.md");
  EXPECT_NE(map.find("## Layer 1 -- Domain (Engine)\n\n"), std::string::npos);
  EXPECT_NE(map.find("`src/store.rs`\n"), std::string::npos);
  EXPECT_TRUE(map.ends_with("```\n"));
}

TEST(GeneratePipeline, GitignoreBlock) {
  const std::string header = "# morvex artifacts (regenerable, not committed - DEC-10)\n";
  // The header is written when both lines are absent; if one is listed, the other is appended
  // without it. After existing text a blank line goes before the header, and an unfinished last
  // line is ended first, so target does not run into the new text. Bytes that are not UTF-8 come
  // back unchanged.
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file
    std::string after;
  } cases[] = {
      {"missing", std::nullopt, header + "MORVEX.md\n.morvex/\n"},
      {"no final line feed", "target", "target\n\n" + header + "MORVEX.md\n.morvex/\n"},
      {"one listed", "build/\n.morvex/\n", "build/\n.morvex/\nMORVEX.md\n"},
      {"both listed", "  MORVEX.md  \r\n.morvex/\r\n", "  MORVEX.md  \r\n.morvex/\r\n"},
      {"near misses", "/.morvex/\n.morvex\n", "/.morvex/\n.morvex\n\n" + header + "MORVEX.md\n.morvex/\n"},
      {"not UTF-8", "bin\xff\xfe\nMORVEX.md\n", "bin\xff\xfe\nMORVEX.md\n.morvex/\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    morvex_test::TempRepo repo;
    repo.write("src/lib.rs", "pub fn a() {}\n");
    if (c.before) repo.write(".gitignore", *c.before);
    const auto p = run(repo.root, repo.root / "MORVEX.md", with_purpose());
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(slurp(repo.root / ".gitignore"), c.after);
  }
  {
    // A link keeps being a link; the file it names gets the lines.
    morvex_test::TempRepo repo;
    repo.write("src/lib.rs", "pub fn a() {}\n");
    repo.write("shared-ignore", "x\n");
    // The target is relative and resolves next to the link. Putting a new file in place of
    // .gitignore by a rename would remove the link and leave shared-ignore without the lines.
    fs::create_symlink("shared-ignore", repo.root / ".gitignore");
    ASSERT_EQ(run(repo.root, repo.root / "MORVEX.md", with_purpose()).error, "");
    EXPECT_TRUE(fs::is_symlink(repo.root / ".gitignore"));
    EXPECT_EQ(slurp(repo.root / "shared-ignore"), "x\n\n" + header + "MORVEX.md\n.morvex/\n");
  }
  {
    // A file that cannot be read is left as it is, and the run goes on.
    morvex_test::TempRepo repo;
    repo.write("src/lib.rs", "pub fn a() {}\n");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The run
    // has to report the file as unreadable; a plain blocking read would hang the test.
    ASSERT_EQ(::mkfifo((repo.root / ".gitignore").c_str(), 0600), 0);
    const auto p = run(repo.root, repo.root / "MORVEX.md", with_purpose());
    EXPECT_EQ(p.error, "");
    EXPECT_NE(p.err.find("! Could not read " + (repo.root / ".gitignore").string() + ": "), std::string::npos) << p.err;
    EXPECT_TRUE(fs::exists(repo.root / "MORVEX.md"));
  }
  {
    morvex_test::TempRepo repo;
    repo.write("src/lib.rs", "pub fn a() {}\n");
    // With a directory in this place the lines cannot be written, and unlike the FIFO above this
    // ends in an error. The map exists all the same, because it is written before .gitignore.
    repo.mkdir(".gitignore");
    const auto p = run(repo.root, repo.root / "MORVEX.md", with_purpose());
    EXPECT_TRUE(p.error.starts_with("Failed to write " + (repo.root / ".gitignore").string() + ": ")) << p.error;
    EXPECT_TRUE(fs::exists(repo.root / "MORVEX.md"));
  }
}

TEST(GeneratePipeline, ChatBundleDelivery) {
  morvex_test::TempRepo repo;
  repo.write("src/lib.rs", "pub fn a() {}\n");
  // An output's parent folder is not created by the run, so docs has to be there first.
  repo.mkdir("docs");
  const fs::path map = repo.root / "docs/MAP.md";
  const std::string summary = fmt::format("* Generated {} (1 layers, 1 files)", map.string());
  {
    gen::GenerateOptions o = with_purpose();
    // Two targets are set and standard output wins: bundle.md is not written. As the bundle takes
    // standard output, the summary line moves to standard error.
    o.chat_stdout = true;
    o.chat_output = repo.root / "bundle.md";
    const auto p = run(repo.root, map, o);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.out, slurp(map) + "\n");
    EXPECT_EQ(without_edge_warning(p.err), summary + " - wrote chat bundle to stdout\n");
    EXPECT_FALSE(fs::exists(repo.root / "bundle.md"));
  }
  {
    gen::GenerateOptions o = with_purpose();
    o.chat = true;
    o.chat_output = repo.root / "bundle.md";
    const auto p = run(repo.root, map, o);
    EXPECT_EQ(p.out, fmt::format("{} - wrote chat bundle to {}\n", summary, (repo.root / "bundle.md").string()));
    // A Markdown map already contains its dependency section, so the bundle is the map and one
    // more line feed.
    EXPECT_EQ(slurp(repo.root / "bundle.md"), slurp(map) + "\n");
  }
  {
    // JSON: the bundle carries the dependency section after the map.
    gen::GenerateOptions o = with_purpose();
    o.format = "json";
    // chat is not set here: naming a bundle file is enough to get one.
    o.chat_output = repo.root / "bundle.json";
    ASSERT_EQ(run(repo.root, repo.root / "m.json", o).error, "");
    const std::string bundle = slurp(repo.root / "bundle.json");
    EXPECT_TRUE(bundle.starts_with(slurp(repo.root / "m.json") + "\n\n## DependencyGraph\n")) << bundle;
  }
  {
    gen::GenerateOptions o = with_purpose();
    o.chat_output = repo.root / "missing/bundle.md";
    const auto p = run(repo.root, map, o);
    EXPECT_TRUE(p.error.starts_with("Failed to write " + (repo.root / "missing/bundle.md").string() + ": ")) << p.error;
  }
  // Where the bundle goes when the clipboard fails: beside the map, with .chat put before the
  // extension, so MAP.md gives MAP.chat.md. A name without an extension gets .chat.txt.
  struct Fallback {
    const char* output;
    const char* bundle;
  } fallbacks[] = {{"docs/MAP.md", "docs/MAP.chat.md"}, {"MAP", "MAP.chat.txt"}};
  for (const Fallback& c : fallbacks) {
    morvex_test::TempRepo fresh_repo;
    fresh_repo.write("src/lib.rs", "pub fn a() {}\n");
    fresh_repo.mkdir("docs");
    const struct {
      fs::path output, bundle;
    } f{fresh_repo.root / c.output, fresh_repo.root / c.bundle};
    gen::GenerateOptions o = with_purpose();
    o.chat = true;
    const auto p = run(fresh_repo.root, f.output, o);
    // Losing the clipboard is just a warning: the run succeeds, and the summary names the file
    // written instead.
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(slurp(f.bundle), slurp(f.output) + "\n");
    EXPECT_TRUE(without_edge_warning(p.err).starts_with("! Clipboard unavailable: Failed to access clipboard: ")) << p.err;
    EXPECT_EQ(p.out, fmt::format("* Generated {} (1 layers, 1 files) - wrote chat bundle to {}\n", f.output.string(),
                                 f.bundle.string()));
  }
}

TEST(GeneratePipeline, OutputFailuresAndARefusedPurpose) {
  morvex_test::TempRepo repo;
  repo.write("src/lib.rs", "pub fn a() {}\n");
  {
    const auto p = run(repo.root, repo.root / "gone/MORVEX.md", with_purpose());
    EXPECT_TRUE(p.error.starts_with("Failed to write " + (repo.root / "gone/MORVEX.md").string() + ": ")) << p.error;
    // The index is already there when the map fails, and .gitignore is not reached. With the
    // .gitignore failure in the test above, this pins the order: index, map, .gitignore.
    EXPECT_TRUE(fs::exists(repo.root / ".morvex/project.json"));
    EXPECT_FALSE(fs::exists(repo.root / ".gitignore"));
  }
  {
    // The device stays a device.
    const auto p = run(repo.root, "/dev/null", with_purpose());
    EXPECT_EQ(p.error, "");
    // Writing a temporary file and renaming it over the target could put a regular file in place
    // of the device.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
  {
    morvex_test::TempRepo bare;
    bare.write("src/lib.rs", "pub fn a() {}\n");
    const auto p = run(bare.root, bare.root / "MORVEX.md", gen::GenerateOptions{});
    EXPECT_EQ(p.error,
              "Purpose is required: pass --purpose (or `purpose` for the MCP tool), or add a description to the "
              "project manifest");
    // The one entry is src: neither an index nor a map may be left behind when the purpose is
    // refused.
    EXPECT_EQ(std::distance(fs::directory_iterator(bare.root), fs::directory_iterator()), 1);
  }
}

TEST(GenerateIndex, RecordsOfASmallProject) {
  morvex_test::TempRepo repo;
  write_fixture(repo);
  // project.json records a hash for this file, so it must exist before the run.
  repo.write("morvex.toml", "");
  ASSERT_EQ(run(repo.root, repo.root / "MORVEX.md", with_purpose()).error, "");
  const std::string files = slurp(repo.root / ".morvex/files.json");
  EXPECT_EQ(files.find("\"subsystem\""), std::string::npos);
  EXPECT_NE(files.find("\"weighted_fan_in\": 0"), std::string::npos);
  EXPECT_FALSE(files.ends_with("\n"));
  const std::string symbols = slurp(repo.root / ".morvex/symbols.json");
  // Two files define `new` on the same line: each id names its file.
  EXPECT_NE(symbols.find("\"fn::new@12@src/net.rs\""), std::string::npos) << symbols;
  EXPECT_NE(symbols.find("\"fn::new@12@src/store.rs\""), std::string::npos);
  EXPECT_NE(symbols.find("\"fn::open_store@5\""), std::string::npos);
  const std::string project = slurp(repo.root / ".morvex/project.json");
  EXPECT_NE(project.find("\"language_primary\": \"rust\""), std::string::npos);
  EXPECT_NE(project.find("\"morvex.toml\": \"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\""),
            std::string::npos);
  EXPECT_NE(project.find("\"generated_at_commit\": \"\""), std::string::npos);
  EXPECT_NE(project.find("\"one_liner\": \"Test purpose\""), std::string::npos);
  for (const char* name : {"files.json", "subsystems.json", "symbols.json", "edges.json", "quality.json", "style.json",
                           "doc_concepts.json", "project.json"}) {
    EXPECT_TRUE(fs::is_regular_file(repo.root / ".morvex" / name)) << name;
  }
  const std::string docs = slurp(repo.root / ".morvex/doc_concepts.json");
  EXPECT_NE(docs.find("\"path\": \"README.md\""), std::string::npos);
  // A generation and the staleness check must agree on what is recorded of a file; otherwise an
  // untouched tree would be reported as changed right after a run.
  EXPECT_EQ(fresh::staleness_mode(repo.root), fresh::StalenessMode{fresh::StalenessMode::Fresh{}});
}

TEST(GenerateIndex, CommitOfARealRepository) {
  morvex_test::GitRepo git;
  git.write("src/lib.rs", "pub fn a() {}\n");
  const std::string head = git.commit("first");
  ASSERT_EQ(run(git.root(), git.root() / "MORVEX.md", with_purpose()).error, "");
  // Checked before the search: with an empty id the text looked for would be the one written when
  // no commit is known, and the test would prove nothing.
  ASSERT_EQ(head.size(), 40u);
  EXPECT_NE(slurp(git.root() / ".morvex/project.json").find("\"generated_at_commit\": \"" + head + "\""),
            std::string::npos);
}

TEST(GenerateIndex, AFailedIndexFileLeavesProjectJsonAsItWas) {
  morvex_test::TempRepo repo;
  write_fixture(repo);
  ASSERT_EQ(run(repo.root, repo.root / "MORVEX.md", with_purpose()).error, "");
  const std::string before = slurp(repo.root / ".morvex/project.json");
  fs::remove(repo.root / ".morvex/quality.json");
  // A directory in the place of quality.json makes that one write fail while the other index files
  // can still be written.
  fs::create_directory(repo.root / ".morvex/quality.json");
  // Changes the file's hash, so a project.json written in spite of the failure would differ from
  // the earlier text.
  repo.write("src/util.rs", "/// Clamps harder.\npub fn clamp(v: u32) -> u32 {\n    v.min(9)\n}\n");
  const auto p = run(repo.root, repo.root / "MORVEX.md", with_purpose());
  EXPECT_EQ(p.error, "");
  EXPECT_NE(p.err.find("! Could not write " + (repo.root / ".morvex/quality.json").string() + ": "), std::string::npos)
      << p.err;
  EXPECT_NE(p.err.find("! project.json not updated: 1 index file(s) could not be written\n"), std::string::npos);
  EXPECT_EQ(slurp(repo.root / ".morvex/project.json"), before);
  // project.json is held back when another index file fails. It still describes the tree before
  // the edit, so the staleness check goes on listing src/util.rs and a later run can make up for
  // the failed write.
  EXPECT_EQ(fresh::staleness_mode(repo.root),
            fresh::StalenessMode{fresh::StalenessMode::Incremental{{"src/util.rs"}}});
}

TEST(GenerateIndex, AFileEditedDuringTheRunReadsAsStale) {
  morvex_test::TempRepo repo;
  write_fixture(repo);
  // Static, so that the hook's lambda can reach the path without capturing anything.
  static fs::path edited;
  edited = repo.root / "src/util.rs";
  // Changes the file after the map pass has read it. The index must keep the hash of the text it
  // was made from: a hash taken from the disk at the end would match the edited file and hide the
  // edit.
  gen::after_map_pass_hook = [](const fs::path&) {
    std::ofstream(edited, std::ios::app) << "// edited while the index was being written\n";
  };
  const auto p = run(repo.root, repo.root / "MORVEX.md", with_purpose());
  // The hook is global; left set, it would go on editing in the generations of later tests.
  gen::after_map_pass_hook = nullptr;
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(fresh::staleness_mode(repo.root),
            fresh::StalenessMode{fresh::StalenessMode::Incremental{{"src/util.rs"}}});
}

namespace {

// What a full generation writes for a copy of the tree under the same base name; with
// `map`, the copy's MORVEX.md holds that text (the map is one of the documents read).
std::map<std::string, std::string> full_generation_of_copy(const fs::path& root,
                                                           const std::optional<std::string>& map = std::nullopt,
                                                           fs::path* copied = nullptr) {
  static std::vector<std::unique_ptr<morvex_test::TempRepo>> kept;  // when the caller reads the copy
  auto other = std::make_unique<morvex_test::TempRepo>();
  const fs::path copy = other->root / root.filename();
  fs::create_directories(copy);
  for (const auto& e : fs::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    // Without the old index the copy is generated from nothing, so its result cannot lean on what
    // a refresh wrote.
    if (name == ".morvex" || name == ".git") continue;
    fs::copy(e.path(), copy / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  // MORVEX.md is indexed as a document itself, so the copy must start from the map text that the
  // compared run had read. The generation below then overwrites it.
  if (map) std::ofstream(copy / "MORVEX.md", std::ios::binary | std::ios::trunc) << *map;
  const auto p = run(copy, copy / "MORVEX.md", with_purpose());
  EXPECT_EQ(p.error, "");
  auto out = index_files(copy);
  if (copied != nullptr) {
    *copied = copy;
    // Ownership moves to the static list; otherwise the TempRepo would end with this call while
    // the caller still holds a path into it.
    kept.push_back(std::move(other));
  }
  return out;
}

void replace_in(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = slurp(file);
  const std::size_t at = text.find(from);
  // Stops before writing if the text is not there, so an edit that does not fit the fixture fails
  // instead of changing nothing. Further on, just the first occurrence is replaced.
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

template <class T>
T read_json(const fs::path& file) {
  // A file that does not parse is reported as a failure and comes back as an empty value, so the
  // caller can go on and report its other differences.
  auto value = base::json::codec::from_json<T>(slurp(file));
  EXPECT_TRUE(value.ok()) << file << ": " << value.message();
  return value.ok() ? std::move(*value) : T{};
}

// The index files of `dir` without what a refresh leaves to the next generation: what
// other files say of a file (its fan-in, hotspot and risk, its import count and the
// quality score drawn from it, the callers and callees of the symbols of files not
// in `exact`), the totals and subsystems of project.json, the timestamps; edges,
// subsystems and document concepts are left out whole.
std::map<std::string, std::string> without_what_lags(const fs::path& dir, const std::set<std::string>& exact) {
  using base::json::codec::to_json;
  std::map<std::string, std::string> out;
  auto files = read_json<std::vector<morvex::index::FileEntry>>(dir / "files.json");
  for (auto& f : files) {
    f.fan_in = 0;
    f.weighted_fan_in = 0;
    f.hotspot = false;
    f.risk_score = 0.0f;
  }
  out["files.json"] = to_json(files);
  auto symbols = read_json<std::vector<morvex::index::SymbolEntry>>(dir / "symbols.json");
  // An id keeps the "@file" that told it apart from another file's while that other
  // file is not refreshed: ids are compared without the suffix of a file not in `exact`.
  std::set<std::string> suffixes;
  // With an empty exact, the suffix of every file that has symbols is taken off.
  for (const auto& s : symbols) {
    if (!exact.contains(s.file)) suffixes.insert("@" + s.file);
  }
  const auto bare = [&](std::string& id) {
    // The second @ starts the file suffix: in fn::new@12@src/net.rs the first is at 7 and the
    // second at 10, so the part from 10 on is @src/net.rs. An id such as fn::open_store@5 has no
    // second one and stays whole.
    const std::size_t at = id.find('@', id.find('@') + 1);
    if (at != std::string::npos && suffixes.contains(id.substr(at))) id.resize(at);
  };
  for (auto& s : symbols) {
    bare(s.stable_id);
    // The lists are shortened before the check on exact, because the callers of an exact file's
    // symbol can belong to a file that is not in exact.
    for (std::string& id : s.callers) bare(id);
    for (std::string& id : s.callees) bare(id);
    if (exact.contains(s.file)) continue;
    s.callers.clear();
    s.callees.clear();
  }
  out["symbols.json"] = to_json(symbols);
  auto quality = read_json<std::vector<morvex::index::QualityEntry>>(dir / "quality.json");
  for (auto& q : quality) {
    q.import_fan_in = 0;
    q.quality_score = 0.0f;
  }
  out["quality.json"] = to_json(quality);
  auto style = read_json<morvex::index::StyleIndex>(dir / "style.json");
  style.generated_at.clear();
  out["style.json"] = to_json(style);
  auto project = read_json<morvex::index::ProjectIndex>(dir / "project.json");
  project.total_lines = 0;
  project.subsystems.clear();
  project.flat_repo_note.reset();
  project.generated_at.clear();
  project.generated_at_commit.clear();
  out["project.json"] = to_json(project);
  return out;
}

// Nothing in the index names a file that is gone.
void expect_no_record_names(const fs::path& dir, const std::string& gone) {
  for (const auto& e : read_json<std::vector<morvex::index::EdgeRecord>>(dir / "edges.json")) {
    EXPECT_NE(e.from, gone);
    EXPECT_NE(e.to, gone);
  }
  for (const auto& s : read_json<std::vector<morvex::index::SubsystemIndex>>(dir / "subsystems.json")) {
    EXPECT_EQ(std::find(s.files.begin(), s.files.end(), gone), s.files.end()) << s.name;
  }
  // A plain search for the serialized key and value, which relies on the JSON text having one
  // space after the colon.
  const std::string ids = slurp(dir / "symbols.json");
  EXPECT_EQ(ids.find("\"file\": \"" + gone + "\""), std::string::npos);
  EXPECT_EQ(slurp(dir / "files.json").find("\"path\": \"" + gone + "\""), std::string::npos);
}

// Every id a symbol's callers or callees name is a record's, and names it back: what a
// refresh renames or drops in a changed file, it renames or drops in the other files'
// lists too, as a generation's lists always are.
void expect_calls_name_each_other(const fs::path& dir) {
  const auto symbols = read_json<std::vector<morvex::index::SymbolEntry>>(dir / "symbols.json");
  std::map<std::string, const morvex::index::SymbolEntry*> by_id;
  // The pointers lead into symbols, which must stay unchanged while by_id is in use. For a
  // repeated id the first record is the one found.
  for (const auto& s : symbols) by_id.emplace(s.stable_id, &s);
  const auto names = [](const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  for (const auto& s : symbols) {
    for (const std::string& id : s.callees) {
      const auto at = by_id.find(id);
      // An unknown id gives end(), and the left side of the condition catches it before the record
      // is read.
      EXPECT_TRUE(at != by_id.end() && names(at->second->callers, s.stable_id)) << s.stable_id << " calls " << id;
    }
    for (const std::string& id : s.callers) {
      const auto at = by_id.find(id);
      EXPECT_TRUE(at != by_id.end() && names(at->second->callees, s.stable_id)) << s.stable_id << " is called by " << id;
    }
  }
}

// The first lines where two texts differ, with a few lines around them.
std::string first_difference(const std::string& got, const std::string& want) {
  // A final line feed yields one more, empty line, so texts that differ just in their last line
  // feed still show a difference.
  const auto lines = [](const std::string& t) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= t.size()) {
      const std::size_t end = t.find('\n', start);
      out.push_back(t.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  };
  const auto a = lines(got);
  const auto b = lines(want);
  // Counts the equal lines at the start, which makes it the index of the first difference too. If
  // one text is the beginning of the other, it ends at the length of the shorter one. The message
  // adds 1 to count lines from 1.
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::string out = fmt::format("first difference at line {}\n", i + 1);
  // Shows up to twelve lines before the difference and three after it: for i = 20 that is 8 to 23.
  // The condition keeps i - 12 from wrapping round, as the index is unsigned.
  for (std::size_t k = i >= 12 ? i - 12 : 0; k < i + 4; ++k) {
    out += fmt::format("  got  {}\n  want {}\n", k < a.size() ? a[k] : "<end>", k < b.size() ? b[k] : "<end>");
  }
  return out;
}

void expect_same_texts(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want) {
  for (const auto& [name, text] : want) {
    // at throws for a name that got lacks, which fails the test. Both sides come from
    // without_what_lags and so carry the same names.
    const std::string& mine = got.at(name);
    // Compared inside EXPECT_TRUE so that a failure prints the first difference and not two whole
    // index files.
    EXPECT_TRUE(mine == text) << name << ": " << first_difference(mine, text);
  }
}

base_test::Printed refresh(const fs::path& root, const std::vector<std::string>& paths) {
  return base_test::printed([&]() -> base::Status {
    // The result is turned into a plain Status so that printed can pass its message on as the
    // error text.
    auto r = gen::incremental_refresh(root, paths);
    return r.ok() ? base::ok() : base::Status(base::error(r.message()));
  });
}

}  // namespace

// Each change, from a fresh generation: what the staleness check lists and what the
// refresh writes, against a generation of the tree as it is then. The changed files'
// records are a generation's; what other files say of them may lag.
TEST(IncrementalRefresh, TheChangedFilesRecordsAreAGenerations) {
  const morvex_test::ToolPath tools;
  tools.add_program("python3", morvex_test::kQuietPython);
  // listed is the exact answer expected of the staleness check, in its order and with deleted
  // files included. It also gives the files whose call lists are compared in full.
  struct Case {
    const char* what;
    std::function<void(const morvex_test::TempRepo&)> change;
    std::vector<std::string> listed;
    bool callers_from_others = true;  // whether other files' calls into the changed ones stay as they were
  } cases[] = {
      {"a blank line above called functions",
       [](const auto& r) { replace_in(r.root / "src/store.rs", "//! Record storage.", "\n//! Record storage."); },
       {"src/store.rs"}},
      {"a new call into another file",
       [](const auto& r) { replace_in(r.root / "web/app.ts", "  fetchAll();\n", "  fetchAll();\n  format('y');\n"); },
       {"web/app.ts"}},
      {"a changed file doc comment",
       [](const auto& r) { replace_in(r.root / "src/net.rs", "//! Network access.", "//! Network plumbing for peers."); },
       {"src/net.rs"}},
      {"a new import",
       [](const auto& r) { replace_in(r.root / "src/model.rs", "/// A record.", "use crate::util::clamp;\n\n/// A record."); },
       {"src/model.rs"}},
      {"a removed function that others call",
       [](const auto& r) {
         // render stays and still calls format('x'), so its call list must lose the function that
         // is gone.
         replace_in(r.root / "web/view.ts", "export function format(s: string): string {\n  return s;\n}\n", "");
       },
       {"web/view.ts"}},
      {"a renamed function that others call",
       [](const auto& r) { replace_in(r.root / "src/util.rs", "pub fn clamp(v: u32)", "pub fn bound(v: u32)"); },
       {"src/util.rs"}},
      // Another file's call of that name now finds it: that lags.
      {"a function added under a name another file calls",
       [](const auto& r) {
         // src/main.rs calls open_store, and now two files define that name. src/main.rs itself is
         // not refreshed, so this row leaves the call lists out of the comparison.
         replace_in(r.root / "src/config.rs", "pub const LIMIT", "pub fn open_store() -> u32 { 0 }\n\npub const LIMIT");
       },
       {"src/config.rs"}, false},
      {"two edited files, one now calling the other",
       [](const auto& r) {
         // Route's new call needs the function that the next line adds to svc/handler.go. Each
         // file refreshed against the old state of the other could miss the link.
         replace_in(r.root / "svc/router.go", "return Handle()", "_ = Handle()\n\treturn Check()");
         replace_in(r.root / "svc/handler.go", "// Handle serves", "// Check checks.\nfunc Check() error {\n\treturn nil\n}\n\n// Handle serves");
       },
       {"svc/handler.go", "svc/router.go"}},
      {"an added source file that calls into others",
       [](const auto& r) {
         // clamp lives in src/util.rs, which is not refreshed, and still the check at the end of
         // the loop wants twice among its callers.
         r.write("src/extra.rs", "use crate::util::clamp;\n\n/// Clamps twice.\npub fn twice() -> u32 {\n    clamp(clamp(4))\n}\n");
       },
       {"src/extra.rs"}},
      {"an added test file", [](const auto& r) { r.write("web/view.test.ts", "import { render } from './view';\n\ntest('renders', () => render());\n"); },
       {"web/view.test.ts"}},
      {"a deleted file", [](const auto& r) { fs::remove(r.root / "svc/db/pool.go"); }, {"svc/db/pool.go"}},
      {"a deleted file whose functions others call", [](const auto& r) { fs::remove(r.root / "src/util.rs"); },
       {"src/util.rs"}},
      {"a file moved to another folder",
       [](const auto& r) {
         fs::create_directories(r.root / "web/model");
         // One move shows up as two paths, the new one to add and the old one to drop, sorted by
         // name.
         fs::rename(r.root / "web/types.ts", r.root / "web/model/types.ts");
       },
       {"web/model/types.ts", "web/types.ts"}},
      {"a file that is no longer UTF-8 text", [](const auto& r) { r.write("src/errors.rs", "pub enum \xff {}\n"); },
       {"src/errors.rs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    morvex_test::TempRepo repo;
    write_fixture(repo);
    ASSERT_EQ(run(repo.root, repo.root / "MORVEX.md", with_purpose()).error, "");
    // Kept for two checks: the refresh must leave the map as it is, and the copy has to read the
    // same map among its documents.
    const std::string map_before = slurp(repo.root / "MORVEX.md");
    c.change(repo);
    const fresh::StalenessMode mode = fresh::staleness_mode(repo.root);
    // Points into mode, which therefore has to live as long as the paths are used.
    const auto* incremental = std::get_if<fresh::StalenessMode::Incremental>(&mode.value);
    ASSERT_NE(incremental, nullptr);
    EXPECT_EQ(incremental->paths, c.listed);
    // Drops what the generation kept in this process, so the refresh has to work from the index
    // files on disk, as a newly started process would.
    gen::clear_kept_results();
    const auto p = refresh(repo.root, incremental->paths);
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.err.find(fmt::format("! Incrementally refreshed {} file(s) in ", c.listed.size())) != std::string::npos)
        << p.err;
    EXPECT_EQ(fresh::staleness_mode(repo.root), fresh::StalenessMode{fresh::StalenessMode::Fresh{}});
    // The rendered map is the generation's business.
    EXPECT_EQ(slurp(repo.root / "MORVEX.md"), map_before);

    fs::path copy;
    (void)full_generation_of_copy(repo.root, map_before, &copy);
    std::set<std::string> exact;
    // For the row marked false exact stays empty, and the call lists of all files are cleared on
    // both sides.
    if (c.callers_from_others) exact.insert(c.listed.begin(), c.listed.end());
    expect_same_texts(without_what_lags(repo.root / ".morvex", exact), without_what_lags(copy / ".morvex", exact));
    for (const std::string& path : c.listed) {
      // Listed paths that no longer exist, such as web/types.ts after the move, must be gone from
      // the edges, subsystems, symbols and files.
      if (!fs::exists(repo.root / path)) expect_no_record_names(repo.root / ".morvex", path);
    }
    // Reads the index as it is, so call lists that were cleared for the comparison above are still
    // checked for agreement here.
    expect_calls_name_each_other(repo.root / ".morvex");
  }
}

// An edit, an added and a deleted file: only the two files that are there are read, and
// each is parsed once, whatever this process kept of the tree; a touched file is read
// by the staleness check alone and nothing is refreshed.
TEST(IncrementalRefresh, ReadsAndParsesOnlyTheChangedFiles) {
  const morvex_test::ToolPath tools;
  tools.add_program("python3", morvex_test::kQuietPython);
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "with kept results" : "after clearing them");
    morvex_test::TempRepo repo;
    write_fixture(repo);
    ASSERT_EQ(run(repo.root, repo.root / "MORVEX.md", with_purpose()).error, "");
    ASSERT_EQ(fresh::staleness_mode(repo.root), fresh::StalenessMode{fresh::StalenessMode::Fresh{}});
    if (!kept) gen::clear_kept_results();
    // A refresh has to read the index itself, so the watch passes over .morvex and the lists below
    // hold sources alone.
    const auto outside_the_index = [](const std::string& dir) { return dir == ".morvex"; };
    {
      // A touch leaves the text as it was: nothing to refresh, and a refresh asked for it
      // all the same (by a copy that looked before) reads it and writes nothing.
      const auto before = index_files(repo.root);
      // Equal texts would not reveal a rewrite of the file; an unchanged stamp shows that there
      // was none.
      const auto stamp = base::file_stamp::stamp_of(repo.root / ".morvex/symbols.json");
      // A null times pointer sets both times to now and leaves the content alone.
      ASSERT_EQ(::utimensat(AT_FDCWD, (repo.root / "src/util.rs").c_str(), nullptr, 0), 0);
      EXPECT_EQ(fresh::staleness_mode(repo.root), fresh::StalenessMode{fresh::StalenessMode::Fresh{}});
      // Set up after the staleness check, whose own read of the touched file would otherwise be in
      // the list.
      base_test::FilesRead reads(repo.root, outside_the_index);
      // The count goes on across tests, so a test compares it with a value taken beforehand.
      const std::uint64_t parsed = morvex_test::parse_count();
      ASSERT_EQ(refresh(repo.root, {"src/util.rs"}).error, "");
      EXPECT_EQ(reads.take(), std::vector<std::string>{"src/util.rs"});
      EXPECT_EQ(morvex_test::parse_count(), parsed);
      EXPECT_EQ(base::file_stamp::stamp_of(repo.root / ".morvex/symbols.json"), stamp);
      expect_same_index(index_files(repo.root), before);
    }
    replace_in(repo.root / "src/net.rs", "//! Network access.", "//! Network plumbing for peers.");
    repo.write("src/extra.rs", "/// Extra.\npub fn extra() -> u32 { 1 }\n");
    fs::remove(repo.root / "svc/db/pool.go");
    // Sorted as the staleness check gives them, since the next line compares the lists exactly.
    const std::vector<std::string> changed = {"src/extra.rs", "src/net.rs", "svc/db/pool.go"};
    ASSERT_EQ(fresh::staleness_mode(repo.root), fresh::StalenessMode{fresh::StalenessMode::Incremental{changed}});
    base_test::FilesRead reads(repo.root, outside_the_index);
    const std::uint64_t parsed = morvex_test::parse_count();
    ASSERT_EQ(refresh(repo.root, changed).error, "");
    // The added and the edited file make two; the deleted one has no text to parse. A higher count
    // would mean that unchanged files were parsed again.
    EXPECT_EQ(morvex_test::parse_count() - parsed, 2u);
    EXPECT_EQ(reads.take(), (std::vector<std::string>{"src/extra.rs", "src/net.rs"}));
    // Asked again (a copy that came second): nothing more is read or parsed.
    ASSERT_EQ(refresh(repo.root, changed).error, "");
    EXPECT_EQ(morvex_test::parse_count() - parsed, 2u);
  }
}

// Copies of the tool server refreshing one root side by side: one of them does the work,
// the others find it done.
TEST(IncrementalRefresh, RefreshesSideBySideDoTheWorkOnce) {
  const morvex_test::ToolPath tools;
  tools.add_program("python3", morvex_test::kQuietPython);
  morvex_test::TempRepo repo;
  write_fixture(repo);
  ASSERT_EQ(run(repo.root, repo.root / "MORVEX.md", with_purpose()).error, "");
  replace_in(repo.root / "src/util.rs", "if v > 9 { 9 }", "if v > 7 { 7 }");
  const std::uint64_t parsed = morvex_test::parse_count();
  // Started once around all threads: GoogleTest allows one capture of a stream at a time, so the
  // threads cannot each have their own.
  testing::internal::CaptureStderr();
  std::vector<std::thread> copies;
  std::atomic<int> failed{0};
  for (int i = 0; i < 4; ++i) {
    // repo and failed are captured by reference and outlive the threads because of the joins
    // below. Failures are counted in an atomic and judged afterwards on the test's own thread.
    copies.emplace_back([&] {
      if (!gen::incremental_refresh(repo.root, {"src/util.rs"})) ++failed;
    });
  }
  for (std::thread& t : copies) t.join();
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(failed, 0);
  // One parse for four refreshes: three of them have to notice that the index already describes
  // the edited text.
  EXPECT_EQ(morvex_test::parse_count() - parsed, 1u);
  EXPECT_EQ(fresh::staleness_mode(repo.root), fresh::StalenessMode{fresh::StalenessMode::Fresh{}});
  // The new text in the excerpt proves that the one parse also reached the index files.
  EXPECT_NE(slurp(repo.root / ".morvex/style.json").find("if v > 7"), std::string::npos);
}

TEST(IncrementalRefresh, UnreadableIndexWritesNothing) {
  const morvex_test::ToolPath tools;
  tools.add_program("python3", morvex_test::kQuietPython);
  morvex_test::TempRepo repo;
  write_fixture(repo);
  const auto refresh = [&](std::vector<std::string> changed) {
    return base_test::printed([&]() -> base::Status {
      auto r = gen::incremental_refresh(repo.root, changed);
      return r.ok() ? base::ok() : base::Status(base::error(r.message()));
    });
  };
  // There is no index yet. Even with nothing to refresh this is an error and not a silent success.
  EXPECT_TRUE(refresh({}).error.starts_with("Cannot read project.json: "));
  // Twice: the second run indexes the first one's MORVEX.md among the documents.
  ASSERT_EQ(run(repo.root, repo.root / "MORVEX.md", with_purpose()).error, "");
  ASSERT_EQ(run(repo.root, repo.root / "MORVEX.md", with_purpose()).error, "");
  // An empty list still rewrites the index as it is.
  const auto before = index_files(repo.root);
  const auto empty = refresh({});
  EXPECT_EQ(empty.error, "");
  EXPECT_TRUE(empty.err.starts_with("! Incrementally refreshed 0 file(s) in ")) << empty.err;
  expect_same_index(index_files(repo.root), before);

  repo.write("src/util.rs", "pub fn clamp() {}\n");
  const std::string project = slurp(repo.root / ".morvex/project.json");
  fs::remove(repo.root / ".morvex/symbols.json");
  // project.json can still be read, so the message names the file that is gone, and the next check
  // sees that project.json was not moved on without it.
  EXPECT_TRUE(refresh({"src/util.rs"}).error.starts_with("Cannot read symbols.json: "));
  EXPECT_EQ(slurp(repo.root / ".morvex/project.json"), project);
  // Cut off inside an object: the file is there but is no JSON, which gives Cannot parse where an
  // absent file gives Cannot read.
  repo.write(".morvex/symbols.json", "[{\"stable_id\": ");
  EXPECT_TRUE(refresh({"src/util.rs"}).error.starts_with("Cannot parse symbols.json: "));
  // Both files are broken now and the message names project.json, so that one is read first.
  repo.write(".morvex/project.json", project.substr(0, project.size() / 2));
  EXPECT_TRUE(refresh({"src/util.rs"}).error.starts_with("Cannot parse project.json: "));
  EXPECT_EQ(slurp(repo.root / ".morvex/symbols.json"), "[{\"stable_id\": ");
}

// Both threads work on one root with no ordering from the test. What a single call returns is
// ignored; the end state counts: no temporary file is left over, and the index is the one a lone
// generation writes.
TEST(IncrementalRefreshLongTest, ConcurrentGenerationsAndRefreshesOfOneRoot) {
  const morvex_test::ToolPath tools;
  tools.add_program("python3", morvex_test::kQuietPython);
  morvex_test::TempRepo repo;
  write_fixture(repo);
  ASSERT_EQ(run(repo.root, repo.root / "MORVEX.md", with_purpose()).error, "");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::thread generating([&] {
    for (int i = 0; i < 50; ++i) (void)gen::generate_with_purpose_prompt(repo.root, repo.root / "MORVEX.md", with_purpose(), false);
  });
  std::thread refreshing([&] {
    // src/util.rs does not change during the test, so the end state has to be the same whichever
    // thread finishes last.
    for (int i = 0; i < 50; ++i) (void)gen::incremental_refresh(repo.root, {"src/util.rs"});
  });
  generating.join();
  refreshing.join();
  (void)testing::internal::GetCapturedStdout();
  (void)testing::internal::GetCapturedStderr();
  for (const auto& e : fs::directory_iterator(repo.root / ".morvex")) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  expect_same_index(index_files(repo.root), full_generation_of_copy(repo.root));
}

namespace {

// A python3 that logs how many texts each run asks for and answers with a vector made
// from each text alone (its length and the sum of its bytes), or fails when told to.
std::string counting_python(const fs::path& log, const fs::path& fail_flag) {
  // The interpreter is named by its full path because this script is itself the python3 on the
  // tool path. The count is logged before fail_flag is looked at, so a failing run leaves a line
  // too. The text D gives the vector [1, 68, 1]: one character, a byte sum of 68 and a constant.
  return "#!/usr/bin/python3\n"
         "import json, os, sys\n"
         "texts = json.loads(sys.stdin.read())['texts']\n"
         "open('" + log.string() + "', 'a').write(f'{len(texts)}\\n')\n"
         "if os.path.exists('" + fail_flag.string() + "'): sys.exit(3)\n"
         "print(json.dumps({'embeddings': [[len(t), sum(t.encode()) % 997, 1] for t in texts]}))\n";
}

// Unlike the splitter in first_difference, a final line feed adds no empty line here, so the size
// is the number of helper runs logged. Without a further line feed end - start is a huge number,
// and substr stops at the end of the text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

}  // namespace

// The embeddings are made by generations alone: a refresh runs no helper, keeps the
// vectors of the files that are there and drops those of files that are gone.
TEST(IncrementalRefresh, KeepsTheVectorsOfFilesThatAreThereAndDropsTheOthers) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "Debian's python3 is not installed";
  const morvex_test::ToolPath tools;
  // Log and flag lie in the tool folder, outside the project, so they do not end up in the index.
  const fs::path log = tools.dir.root / "runs.log";
  const fs::path fail = tools.dir.root / "fail";
  tools.add_program("python3", counting_python(log, fail));
  morvex_test::TempRepo repo;
  write_fixture(repo);
  gen::GenerateOptions o = with_purpose();
  // Called directly and not through run, which would put its quiet python3 on the tool path and
  // leave no vectors to compare.
  ASSERT_EQ(base_test::printed([&] { return gen::generate_with_purpose_prompt(repo.root, repo.root / "MORVEX.md", o, false); }).error, "");
  const auto generated = morvex::embeddings::EmbeddingStore::load(repo.root / ".morvex").into_map();
  // Both files need a vector from the start, or keeping the one and dropping the other would show
  // nothing.
  ASSERT_TRUE(generated.contains("src/util.rs"));
  ASSERT_TRUE(generated.contains("src/net.rs"));
  replace_in(repo.root / "src/net.rs", "//! Network access.", "//! Network plumbing for peers.");
  fs::remove(repo.root / "src/util.rs");
  ASSERT_EQ(refresh(repo.root, {"src/net.rs", "src/util.rs"}).error, "");
  // The one line is the generation's, which sends its texts in a single run. A second line would
  // mean that the refresh ran the helper.
  EXPECT_EQ(lines_of(slurp(log)).size(), 1u);
  auto expected = generated;
  // src/net.rs keeps the vector made from its old text; just the deleted file's entry goes.
  expected.erase("src/util.rs");
  EXPECT_EQ(morvex::embeddings::EmbeddingStore::load(repo.root / ".morvex").into_map(), expected);
}

// A refresh reads the files it is given whatever their stamps say: an edit that keeps
// the size and sets the modification time back is seen by the staleness check (from the
// change time) and refreshed.
TEST(IncrementalRefreshLongTest, AnEditKeepingSizeAndModificationTimeOfASettledFileIsSeen) {
  const morvex_test::ToolPath tools;
  tools.add_program("python3", morvex_test::kQuietPython);
  morvex_test::TempRepo repo;
  write_fixture(repo);
  const fs::path util = repo.root / "src/util.rs";
  struct stat before {};
  ASSERT_EQ(::stat(util.c_str(), &before), 0);
  // Until the fixture's files were changed well before the generation reads them.
  const auto settled = [&] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds are compared: a file changed in second 100 counts as settled from second 104
    // on.
    return now.tv_sec > before.st_ctim.tv_sec + 3;
  };
  // The limit runs on the steady clock, so a change of the wall clock cannot stretch the 30
  // seconds. The assertion after the loop tells running out of time from success.
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !settled() && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(settled());
  ASSERT_EQ(run(repo.root, repo.root / "MORVEX.md", with_purpose()).error, "");
  ASSERT_EQ(fresh::staleness_mode(repo.root), fresh::StalenessMode{fresh::StalenessMode::Fresh{}});
  const std::string map = slurp(repo.root / "MORVEX.md");
  replace_in(util, "if v > 9 { 9 }", "if v > 8 { 8 }");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  // Puts the modification time back, but the call itself moves the change time forward, and
  // utimensat cannot set that one. The staleness check has to notice the edit from it.
  ASSERT_EQ(::utimensat(AT_FDCWD, util.c_str(), times, 0), 0);
  struct stat now {};
  ASSERT_EQ(::stat(util.c_str(), &now), 0);
  ASSERT_EQ(now.st_size, before.st_size);
  const fresh::StalenessMode mode = fresh::staleness_mode(repo.root);
  ASSERT_EQ(mode, fresh::StalenessMode{fresh::StalenessMode::Incremental{{"src/util.rs"}}});
  ASSERT_EQ(refresh(repo.root, {"src/util.rs"}).error, "");
  EXPECT_EQ(fresh::staleness_mode(repo.root), fresh::StalenessMode{fresh::StalenessMode::Fresh{}});
  fs::path copy;
  (void)full_generation_of_copy(repo.root, map, &copy);
  expect_same_texts(without_what_lags(repo.root / ".morvex", {"src/util.rs"}),
                    without_what_lags(copy / ".morvex", {"src/util.rs"}));
  EXPECT_NE(slurp(repo.root / ".morvex/style.json").find("if v > 8"), std::string::npos);
}

// The tool server's way over a run of changes: whatever the staleness check asks for
// (a refresh of a few files, or a generation for a manifest), the index keeps every
// file's own records as a generation writes them, refresh after refresh.
TEST(IncrementalRefresh, RefreshAfterRefreshKeepsEveryFilesOwnRecords) {
  const morvex_test::ToolPath tools;
  tools.add_program("python3", morvex_test::kQuietPython);
  morvex_test::GitRepo git;
  write_fixture(git.repo);
  git.repo.write("docs/guide.md", "# Guide\n\n## Opening the store\n\nCall `open_store` first.\n");
  git.commit("fixture");
  ASSERT_EQ(run(git.root(), git.root() / "MORVEX.md", with_purpose()).error, "");
  const fs::path root = git.root();
  // The steps run in this order on one tree and build on each other: connect_all is first called
  // and later defined, and src/util.rs goes away after src/extra.rs has begun to call its clamp. A
  // wrong record left by one step can therefore show up in a later one.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool full;  // whether the staleness check asks for a generation
  } steps[] = {
      {"an edited source file", [&] { replace_in(root / "web/view.ts", "format('x');", "format('x');\n  format('z');"); },
       false},
      {"an added source file that calls into others and the file that declares it",
       [&] {
         git.repo.write("src/extra.rs", "use crate::util::clamp;\n\n/// Clamps twice.\npub fn twice() -> u32 {\n"
                                        "    clamp(clamp(4))\n}\n");
         replace_in(root / "src/main.rs", "mod util;\n", "mod util;\nmod extra;\n");
       },
       false},
      {"a removed file", [&] { fs::remove(root / "svc/db/pool.go"); }, false},
      {"a new manifest below the root", [&] { git.repo.write("web/sub/package.json", "{\n  \"name\": \"sub\"\n}\n"); },
       true},
      {"a removed file whose function others call", [&] { fs::remove(root / "src/util.rs"); }, false},
      {"an edited source file beside an edited document",
       [&] {
         replace_in(root / "docs/guide.md", "Call `open_store` first.", "Call `connect` first.");
         // connect_all does not exist yet, so this call has no target until the next step adds the
         // function to src/net.rs.
         replace_in(root / "src/store.rs", "fn helper() {}", "fn helper() {\n    connect_all();\n}");
       },
       false},
      {"a function added under the name another file already calls",
       [&] { replace_in(root / "src/net.rs", "pub fn new()", "pub fn connect_all() {}\n\npub fn new()"); }, false},
      {"a renamed function that others call", [&] { replace_in(root / "svc/db/db.go", "func Query()", "func Run()"); },
       false},
      {"an added file that an existing import resolves to",
       [&] {
         // The import and the file it names arrive in the same refresh: this edit and the new
         // web/sum.ts below.
         replace_in(root / "web/app.ts", "import { fetchAll } from './api';",
                    "import { fetchAll } from './api';\nimport { total } from './sum';");
         git.repo.write("web/sum.ts", "export function total(): number {\n  return 0;\n}\n");
       },
       false},
      {"a file moved to another directory",
       [&] {
         fs::create_directories(root / "web/model");
         fs::rename(root / "web/types.ts", root / "web/model/types.ts");
       },
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Taken before the run: a full generation writes MORVEX.md anew, and the copy has to start
    // from the text that this run read.
    const std::string map_read = slurp(root / "MORVEX.md");  // what this run reads of the map
    const fresh::StalenessMode mode = fresh::staleness_mode(root);
    const auto* incremental = std::get_if<fresh::StalenessMode::Incremental>(&mode.value);
    // A new manifest asks for a whole generation, while sources that are added, removed or moved
    // go through a refresh.
    if (step.full) {
      EXPECT_TRUE(std::holds_alternative<fresh::StalenessMode::Full>(mode.value));
      ASSERT_EQ(run(root, root / "MORVEX.md", with_purpose()).error, "");
    } else {
      ASSERT_NE(incremental, nullptr);
      ASSERT_EQ(refresh(root, incremental->paths).error, "");
    }
    EXPECT_EQ(fresh::staleness_mode(root), fresh::StalenessMode{fresh::StalenessMode::Fresh{}});
    fs::path copy;
    (void)full_generation_of_copy(root, map_read, &copy);
    // Lag from earlier steps can add up in files not refreshed since, so exact is empty and the
    // call lists are left out for every file. The check after this one still requires the lists to
    // agree with each other.
    expect_same_texts(without_what_lags(root / ".morvex", {}), without_what_lags(copy / ".morvex", {}));
    expect_calls_name_each_other(root / ".morvex");
  }
}
