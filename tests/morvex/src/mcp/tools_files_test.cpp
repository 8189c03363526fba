// The file, text, documentation, dependency, style and override tools end to end through
// the server over a real repository: what each command printed is the whole result, with
// the tools' own defaults and fixed values, and never a file or the clipboard besides.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/morvex/src/mcp/tool_call.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using morvex_test::Answer;
using morvex_test::call;
using morvex_test::expect;
using morvex_test::Mapped;
using morvex_test::slurp;

// Runs the tools through the server call and compares code, text and standard error with fixed
// answers. Each test builds its own mapped repository and names it either as the server's
// directory or, with the server at "/", as the `root` argument, so that relative paths must be
// resolved against the target. Tables handed to `expect` list tool, arguments, code and text,
// while `call` serves where two answers are compared or standard error matters. Steps inside a
// test are ordered: files written midway change what later calls see, and checks that a file is
// absent come before the call that creates it.
constexpr std::string_view kStore = morvex_test::kShopStore;
// Compared as the whole answer, so the long dash counts. `morvex_read` and `morvex_deps` do not
// give this text when there is no index: they fail on the file they try to open.
constexpr std::string_view kNoIndex = "No index found \u2014 run morvex generate first";

// Covers the four views over one small crate, first with an index and then in a repository without
// one. The rows show which arguments are trimmed, which are taken as sent, and which are refused
// for their JSON type.
TEST(MorvexTools, TheIndexViewsReadTreeRegionAndCat) {
  Mapped m;
  // Shared by the rows with no depth, 0 and -1: all three give the depth 1 view, one line for the
  // subsystem and none for its files.
  const std::string listing = "src   Directory fallback subsystem for src.\n";
  const std::string card = "store.rs [authored] \u2014 Record storage for the shop.\n[computed] Exports: open_store\n";
  // Expected when `file` is blank and only `symbol` has text: a trimmed-out file counts as absent,
  // and a symbol alone selects nothing.
  const std::string either = "provide either 'file' or 'region'";
  // The code -32602 is JSON-RPC's "invalid params". Rows ending in `true` state the whole answer,
  // the others only a part of it. The last row has a number for `file` and an empty `region`: the
  // complaint is about the type, so types are checked before the rule that one of the two must be
  // given.
  expect(m.root, {
      // Depth 1 unless an integer, at most 255: from 2 on each subsystem lists its files; a
      // value that is no whole number is refused, never taken for the default.
      {"morvex_tree", Json::object(), 0, listing, true},
      {"morvex_tree", {{"depth", 0}}, 0, listing, true},
      {"morvex_tree", {{"depth", -1}}, 0, listing, true},
      {"morvex_tree", {{"depth", 2.5}}, -32602,
       "field 'depth' must be a non-negative integer, not 2.5; send a whole number without quotes", true},
      {"morvex_tree", {{"depth", "3"}}, -32602,
       "field 'depth' must be a non-negative integer, not string; send a whole number without quotes", true},
      {"morvex_tree", {{"depth", 300}}, 0, "src/\n  store.rs [HOTSPOT]   Record storage for the shop.\n"},
      // Required texts reach the command untrimmed.
      {"morvex_read", {{"file", "store.rs"}, {"symbol", "open_store"}}, 0,
       "// src/store.rs:4-6\npub fn open_store() -> u32 {\n    7\n}\n", true},
      {"morvex_read", {{"file", "store.rs"}, {"symbol", " open_store"}}, -32602,
       "symbol ' open_store' not found in live parse of src/store.rs. Available: open_store", true},
      {"morvex_read", {{"file", "store.rs"}, {"symbol", " "}}, -32602, "field 'symbol' must not be empty", true},
      {"morvex_region", {{"file", "store.rs"}}, 0,
       "store.rs [HOTSPOT] [computed]\nSubsystem: src [proposed] \u2014 Directory fallback subsystem for src.\n"},
      {"morvex_region", {{"file", " store.rs"}}, -32602,
       "' store.rs' not found in index \u2014 run morvex generate first", true},
      // The optional texts of cat are trimmed; only the JSON value true adds the source, and a
      // text where the flag belongs is refused.
      {"morvex_cat", {{"file", " src/store.rs "}}, 0, card},
      {"morvex_cat", {{"file", "store.rs"}, {"source", "true"}}, -32602,
       "field 'source' must be a boolean, not string; send true or false without quotes", true},
      {"morvex_cat", {{"file", "store.rs"}, {"source", false}}, 0, card},
      {"morvex_cat", {{"region", " src "}}, 0, "src [proposed] \u2014 Directory fallback subsystem for src.\n"},
      {"morvex_cat", {{"file", "store.rs"}, {"symbol", "open_store"}}, 0,
       "open_store [function] [public] lines 4-6\nCallers: 1\n"},
      {"morvex_cat", {{"file", "  "}, {"symbol", "open_store"}}, -32602, either, true},
      {"morvex_cat", {{"file", 5}, {"region", ""}}, -32602,
       "field 'file' must be a string, not number; send it as text in quotes", true},
  });
  // Fetched again outside the table because the answer with source is checked against this very
  // text. The "---" line is the mark that source follows, so it must be absent here.
  const Answer plain = call(m.root, "morvex_cat", {{"file", "store.rs"}, {"source", false}});
  EXPECT_EQ(plain.text.find("---\n"), std::string::npos) << plain.text;
  const Answer source = call(m.root, "morvex_cat", {{"file", "store.rs"}, {"source", true}});
  // Whole equality proves that the flag only appends: the same card, the separator, then the
  // file's exact text.
  EXPECT_EQ(source.text, plain.text + "---\n" + std::string(kStore));

  // Without an index three tools give the common message, but `morvex_read` gets as far as opening
  // the file, since it parses the live source. Its message holds the absolute path although the
  // argument was the bare name `a.rs`.
  morvex_test::TempRepo empty;
  expect(empty.root, {
      {"morvex_tree", Json::object(), -32602, std::string(kNoIndex), true},
      {"morvex_cat", {{"file", "a.rs"}}, -32602, std::string(kNoIndex), true},
      {"morvex_region", {{"file", "a.rs"}}, -32602, std::string(kNoIndex), true},
      {"morvex_read", {{"file", "a.rs"}, {"symbol", "x"}}, -32602,
       "cannot read " + (empty.root / "a.rs").string() + ": No such file or directory", true},
  });
}

// A stand-in xclip on PATH and a display: any clipboard access leaves a line in the log.
struct Clipboard {
  // With a display set, a missing log cannot be put down to a clipboard step that was skipped for
  // want of one.
  morvex_test::EnvGuard display{"DISPLAY", ":93"};
  fs::path log;
  // `log` is set in the initializer list because the body pastes its path into the script. `tools`
  // is used during construction alone and not kept.
  explicit Clipboard(const morvex_test::ToolPath& tools) : log(tools.dir.root / "xclip.log") {
    // The script appends its arguments, so several runs leave several lines. The single quotes
    // keep a temporary path with blanks in one piece.
    tools.add_program("xclip", "#!/bin/sh\necho \"$@\" >> '" + log.string() + "'\n");
  }
};

// The result carries the document and standard error carries the status line. Both are checked,
// because a status line that slipped into the text would corrupt what the client receives.
TEST(MorvexTools, ConcatPreviewAndAnalyzeAnswerOnStandardOutputOnly) {
  Mapped m;
  // Must exist before the first call, as it changes the environment and the tools folder that the
  // commands run with.
  Clipboard clipboard(m.tools);
  // The missing final newline is the point: the concatenated answer has to end the file's last
  // line itself.
  m.git.write("notes.txt", "no newline");
  const std::string store(kStore);

  // Relative paths are opened under the target root, not the server's directory.
  const Json both = {{"root", m.root.string()}, {"paths", {"src/store.rs", "notes.txt"}}};
  const Answer concat = call("/", "morvex_concat", both);
  EXPECT_EQ(concat.code, 0) << concat.text;
  // Each file follows its own heading, with a newline put between the parts. `notes.txt` holds "no
  // newline" and comes out as "no newline\n".
  EXPECT_EQ(concat.text, "==> src/store.rs <==\n" + store + "\n==> notes.txt <==\nno newline\n");
  EXPECT_NE(concat.err.find("* Wrote 2 files to stdout\n"), std::string::npos) << concat.err;
  const Answer skeleton = call(m.root, "morvex_concat", {{"paths", {"src/store.rs"}}, {"skeleton", true}});
  EXPECT_TRUE(skeleton.text.starts_with("==> src/store.rs <==\n")) << skeleton.text;
  // "    7" is the body of `open_store`. A skeleton drops it yet still closes the function, which
  // the check on the final brace confirms.
  EXPECT_EQ(skeleton.text.find("    7\n"), std::string::npos) << skeleton.text;
  EXPECT_TRUE(skeleton.text.ends_with("}\n")) << skeleton.text;

  const Json two = {{"paths", {"src/store.rs", "src/main.rs"}}};
  const Answer preview = call(m.root, "morvex_preview", two);
  EXPECT_TRUE(preview.text.starts_with("## src/store.rs\n\n")) << preview.text;
  // The second heading comes after the first file's section, so the answer keeps the order of
  // `paths`.
  EXPECT_NE(preview.text.find("\n## src/main.rs\n\n"), std::string::npos) << preview.text;
  EXPECT_NE(preview.err.find("* Wrote preview of 2 files to stdout\n"), std::string::npos) << preview.err;
  // Only the JSON value true expands: the private `main` is listed then.
  const Answer stringly = call(m.root, "morvex_preview", {{"paths", {"src/main.rs"}}, {"expand", "true"}});
  const Answer expanded = call(m.root, "morvex_preview", {{"paths", {"src/main.rs"}}, {"expand", true}});
  // `main` is private, so its signature tells the two answers apart. For the text "true" just the
  // absence of that signature is checked, not the code.
  EXPECT_EQ(stringly.text.find("`fn main()`"), std::string::npos) << stringly.text;
  EXPECT_NE(expanded.text.find("`fn main()`"), std::string::npos) << expanded.text;

  const Answer analysis = call("/", "morvex_analyze", {{"root", m.root.string()}, {"file", "src/store.rs"}});
  EXPECT_TRUE(analysis.text.starts_with("## Intra-file analysis: src/store.rs\n")) << analysis.text;
  // Unlike concat and preview, this command prints no status line, so standard error has to be
  // empty.
  EXPECT_EQ(analysis.err, "");

  // In the second row the first path is readable and the second is not. The whole answer is the
  // failure message, so no part of `src/store.rs` is handed out with it.
  expect(m.root, {
      {"morvex_analyze", {{"file", "gone.rs"}}, -32602, "Failed to read gone.rs: No such file or directory", true},
      {"morvex_concat", {{"paths", {"src/store.rs", "gone.rs"}}}, -32602,
       "Failed to read gone.rs: No such file or directory", true},
      {"morvex_preview", {{"paths", {"gone.rs"}}}, -32602, "Failed to read gone.rs: No such file or directory", true},
      {"morvex_concat", {{"paths", Json::array()}}, -32602, "'paths' must not be empty", true},
  });
  // Checked last so that it covers every call above, the failing ones included.
  EXPECT_FALSE(fs::exists(clipboard.log)) << slurp(clipboard.log);
}

// The order matters here: the passing documentation check must run before `src/weak.rs` is
// written, and the layer map is added after that.
TEST(MorvexTools, SummaryStyleDocsAndDeps) {
  Mapped m;
  // The blanks around the root must be trimmed, or the path would name no folder.
  const Answer summary = call(m.root, "morvex_summary", {{"root", " " + m.root.string() + " "}});
  EXPECT_TRUE(summary.text.starts_with("shop [authored] \u2014 A shop. ([computed] rust, ")) << summary.text;

  // Only the document: the count line goes to standard error.
  const Answer style = call(m.root, "morvex_style", Json::object());
  EXPECT_TRUE(style.text.starts_with("# Conventions Template\n")) << style.text.substr(0, 200);
  EXPECT_NE(style.text.find("#### src/store.rs\n"), std::string::npos);
  EXPECT_EQ(style.text.find("* Style sample"), std::string::npos);
  // The count line is looked for in both streams: missing from the text and present in standard
  // error.
  EXPECT_NE(style.err.find("* Style sample: "), std::string::npos) << style.err;

  // Blank filters are no filters; a language filter is trimmed.
  const Answer docs = call(m.root, "morvex_docs", Json::object());
  EXPECT_TRUE(docs.text.starts_with("## src/store.rs \u2014 Record storage for the shop.\n\n### open_store (fn)\n"))
      << docs.text;
  // Compared with the unfiltered answer, so a blank value has to act exactly like a missing one
  // and not as a filter that matches nothing.
  EXPECT_EQ(call(m.root, "morvex_docs", {{"file", "  "}, {"lang", ""}}).text, docs.text);
  // The documented symbol is Rust code, so this filter leaves the document unchanged. The python
  // filter on the next line takes `open_store` out, which shows that the filter does work.
  EXPECT_EQ(call(m.root, "morvex_docs", {{"lang", " rust "}}).text, docs.text);
  EXPECT_EQ(call(m.root, "morvex_docs", {{"lang", "python"}}).text.find("### open_store"), std::string::npos);
  EXPECT_EQ(Json::parse(call(m.root, "morvex_docs", {{"json", true}}).text)["schema"], "morvex-docs/1");
  // The count of 1 holds for the crate as first written and would change with another public
  // symbol.
  EXPECT_TRUE(call(m.root, "morvex_docs", {{"check", true}})
                  .text.ends_with("docs --check: OK (1 public symbols counted; 0 trait-impl and 0 non-production "
                                  "excluded)\n"));
  // A new file refreshes the index before the check, which fails after printing.
  m.git.write("src/weak.rs", "/// Runs.\npub fn run_weak() {}\n");
  // The comment "Runs." counts as one word and is quoted without its full stop. The failure
  // message comes first, then a blank line, then the report the command had already printed, so
  // the caller still sees which symbol failed.
  const Answer weak = call(m.root, "morvex_docs", {{"check", true}});
  EXPECT_EQ(weak.code, -32602);
  EXPECT_TRUE(weak.text.starts_with("1 quality violation(s) \u2014 see docs/comment-conventions.md\n\n"
                                    "Documentation health ["))
      << weak.text;
  EXPECT_TRUE(weak.text.ends_with("\nVIOLATION: src/weak.rs::run_weak \u2014 comment too short (1 words): \"Runs\"\n"))
      << weak.text;

  // Two layers whose one edge runs upwards.
  m.git.write("maps/upward.md",
              "# shop -- morvex\n\n## Layer 1 -- Domain (Engine)\n\n`src/main.rs`\nEntry.\n\n## Layer 2 -- Adapters\n\n"
              "`src/store.rs`\nKeeps.\n");
  // Beginning of the default graph. `mermaid` set to false must give it too, and a passing layer
  // check prints its own line ahead of it.
  const std::string graph = "DependencyGraph:\n";
  // With no `file` the generated map is used, and it has no layer violation. The missing map in
  // the last row is reported under the relative name that was sent.
  expect(m.root, {
      {"morvex_deps", Json::object(), 0, graph},
      {"morvex_deps", {{"format", " json "}}, 0, "{\n  \"nodes\": [\n"},
      {"morvex_deps", {{"mermaid", "true"}}, -32602,
       "field 'mermaid' must be a boolean, not string; send true or false without quotes", true},
      {"morvex_deps", {{"mermaid", false}}, 0, graph},
      {"morvex_deps", {{"mermaid", true}}, 0, "graph TD\n"},
      {"morvex_deps", {{"check", true}}, 0, "* No layer violations\n" + graph},
      {"morvex_deps", {{"file", "maps/gone.md"}}, -32602,
       "Failed to read maps/gone.md: No such file or directory", true},
  });
  // In `maps/upward.md` `src/main.rs` is in layer 1 and `src/store.rs` in layer 2. The entry file
  // uses the store, so the edge goes from 1 to 2, and 1 < 2 is a violation. The server stands at
  // "/", so the relative map path must be resolved under `root`.
  expect("/", {
      {"morvex_deps", {{"root", m.root.string()}, {"file", "maps/upward.md"}, {"check", true}}, -32602,
       "1 layer violations\n\n! Rule: violation when from_layer < to_layer (tests exempt)\n"
       "X Layer violation: src/main.rs (L1) depends on src/store.rs (L2)\n",
       true},
  });

  // Summary and docs need the index, while deps needs the map file, so its failure names the
  // absolute path of the default map.
  morvex_test::TempRepo empty;
  expect(empty.root, {
      {"morvex_summary", Json::object(), -32602, std::string(kNoIndex), true},
      {"morvex_docs", Json::object(), -32602, std::string(kNoIndex), true},
      {"morvex_deps", Json::object(), -32602,
       "Failed to read " + (empty.root / "MORVEX.md").string() + ": No such file or directory", true},
  });
}

// The first half follows the draft file, the second the audit log. Both are files in `.morvex`,
// and for both the test first shows that they are absent and then makes the call that writes them.
TEST(MorvexTools, GapsWritesItsDraftOnlyWhenAskedAndOverrideCatAuditsItsReads) {
  Mapped m;
  const fs::path draft = m.root / ".morvex/subsystems.draft.toml";
  EXPECT_EQ(call(m.root, "morvex_gaps", {{"draft", "true"}}).text,
            "field 'draft' must be a boolean, not string; send true or false without quotes");
  const Answer queue = call(m.root, "morvex_gaps", {{"draft", false}});
  EXPECT_TRUE(queue.text.starts_with("Documentation health [")) << queue.text;
  // The number of targets belongs to this crate; adding files or documentation to it changes the
  // count.
  EXPECT_NE(queue.text.find("\nMeaning gaps (2 actionable targets):\n"), std::string::npos) << queue.text;
  EXPECT_EQ(queue.text.find("Draft subsystem declarations"), std::string::npos);
  // Covers both calls above, the refused text "true" and the plain false. It has to stand before
  // the next call, which creates the file.
  EXPECT_FALSE(fs::exists(draft));
  const Answer drafted = call(m.root, "morvex_gaps", {{"draft", true}});
  EXPECT_NE(drafted.text.find("\nDraft subsystem declarations: " + draft.string() + "\n"), std::string::npos)
      << drafted.text;
  // The answer gives just the path, so the file is read to see that it declares the `src`
  // subsystem.
  EXPECT_NE(slurp(draft).find("[subsystem.src]"), std::string::npos) << slurp(draft);

  const fs::path audit = m.root / ".morvex/session-audit.jsonl";
  morvex_test::TempRepo outside;
  outside.write("secret.txt", "outside the root\n");
  // Canonical because the audit log is compared with this string, and a temporary folder may
  // itself be reached through a link.
  const fs::path secret = fs::canonical(outside.root / "secret.txt");
  // Built by count, since a string made from the literal "\0" would end at the NUL and be empty.
  const std::string nul(1, '\0');
  // The first row succeeds, yet the log is still absent further down, so the read of `Cargo.toml`
  // leaves no audit line. The NUL row is refused before the name could be cut to the existing
  // `Cargo.toml`.
  expect(m.root, {
      {"morvex_override_cat", {{"file", "Cargo.toml"}}, 0, slurp(m.root / "Cargo.toml"), true},
      {"morvex_override_cat", {{"file", "  "}}, -32602, "field 'file' must not be empty", true},
      {"morvex_override_cat", {{"file", "Cargo.toml" + nul + "x"}}, -32602,
       "argument 'file' holds a NUL character (U+0000), which no path, id or name may hold; remove it and send the "
       "call again",
       true},
  });
  // The escape hatch never reaches a hub's token, however the path leads there.
  const fs::path ours = fs::path(std::getenv("XDG_CONFIG_HOME")) / "olvet";
  // The folder must exist before the token is written and before `fs::canonical` is asked for it
  // below. The path is built from XDG_CONFIG_HOME, which therefore has to be set.
  fs::create_directories(ours);
  { std::ofstream(ours / "serve-token") << "the hub token\n"; }
  // By its text this path stays inside the target root. Only following the link shows that it ends
  // in the configuration folder.
  fs::create_directory_symlink(ours, m.root / "config-link");
  // Starts with the quote that closes the file name, so each row puts "file '" and its path in
  // front. The folder is named by its canonical path, the file as it was sent.
  const std::string refusal = "' lies in " + fs::canonical(ours).string() +
                              ", where olvet and morvex keep their configuration, tokens, data or caches; no tool "
                              "shows those";
  expect(m.root, {
      {"morvex_override_cat", {{"file", (ours / "serve-token").string()}}, -32602,
       "file '" + (ours / "serve-token").string() + refusal, true},
      {"morvex_override_cat", {{"file", "config-link/serve-token"}}, -32602, "file 'config-link/serve-token" + refusal,
       true},
  });
  // `fs::remove` takes away the link itself and leaves the folder it points to.
  fs::remove(m.root / "config-link");
  // Neither the refused reads nor the one of `Cargo.toml` has been recorded so far, so the log
  // starts with the calls below.
  EXPECT_FALSE(fs::exists(audit)) << slurp(audit);
  // The second file lies outside the root and is still returned: the root does not bound this
  // tool, but the read is recorded.
  expect("/", {
      {"morvex_override_cat", {{"root", m.root.string()}, {"file", "src/store.rs"}}, 0, std::string(kStore), true},
      {"morvex_override_cat", {{"root", m.root.string()}, {"file", secret.string()}}, 0, "outside the root\n", true},
  });
  const std::string lines = slurp(audit);
  const std::size_t first_end = lines.find('\n');
  // Stops the test here, because `npos + 1` wraps to 0 and the second parse would start again at
  // the first line.
  ASSERT_NE(first_end, std::string::npos) << lines;
  EXPECT_EQ(Json::parse(lines.substr(0, first_end))["file"], "src/store.rs");
  // The parser throws on text after a complete value, so parsing all that remains also proves that
  // there are exactly two records. A file in the root is logged by its relative path, one outside
  // by its absolute path.
  EXPECT_EQ(Json::parse(lines.substr(first_end + 1))["file"], secret.string());
  EXPECT_EQ(Json::parse(lines.substr(first_end + 1))["command"], "override cat");
}

// The borrowed note leads every successful result in a linked worktree, never a failure.
TEST(MorvexTools, TheFileAndDocumentToolsInALinkedWorktree) {
  Mapped m;
  // A sibling of the repository, not a folder in it, with a name derived from the repository's
  // own.
  const fs::path linked = m.root.parent_path() / (m.root.filename().string() + "-linked");
  m.git.git({"worktree", "add", "-q", linked.string(), "-b", "linked"});
  // Built from the canonical root, as the note contains the path and is compared character by
  // character.
  const std::string note = morvex::mcp::registry::borrowed_note(fs::canonical(m.root));
  // A map file is read inside the target root only.
  fs::copy_file(m.root / "MORVEX.md", linked / "map.md");
  // Most of the file and document tools, each with arguments that succeed. `morvex_deps` needs the
  // copied map by its absolute path, because its default map does not exist in this worktree.
  const std::vector<std::pair<std::string, Json>> succeeding = {
      {"morvex_read", {{"file", "store.rs"}, {"symbol", "open_store"}}},
      {"morvex_region", {{"file", "store.rs"}}},
      {"morvex_tree", Json::object()},
      {"morvex_cat", {{"file", "store.rs"}}},
      {"morvex_docs", Json::object()},
      {"morvex_summary", Json::object()},
      {"morvex_gaps", Json::object()},
      {"morvex_override_cat", {{"file", "Cargo.toml"}}},
      {"morvex_style", Json::object()},
      {"morvex_preview", {{"paths", {"src/store.rs"}}}},
      {"morvex_concat", {{"paths", {"src/store.rs"}}}},
      {"morvex_analyze", {{"file", "src/store.rs"}}},
      {"morvex_deps", {{"file", (linked / "map.md").string()}}},
  };
  for (const auto& [tool, arguments] : succeeding) {
    SCOPED_TRACE(tool);
    const Answer r = call(linked, tool, arguments);
    EXPECT_EQ(r.code, 0) << r.text;
    EXPECT_TRUE(r.text.starts_with(note)) << r.text.substr(0, 400);
    // The note alone would pass the check above, so the answer must also be longer than the note.
    EXPECT_GT(r.text.size(), note.size());
  }
  // The linked worktree has no map of its own; the index is still the main worktree's.
  expect(linked, {
      {"morvex_deps", Json::object(), -32602,
       "Failed to read " + (linked / "MORVEX.md").string() + ": No such file or directory", true},
      {"morvex_region", {{"file", "nope.rs"}}, -32602, "'nope.rs' not found in index \u2014 run morvex generate first",
       true},
  });
  // `--force` is needed because git will not remove a worktree holding untracked files, and
  // `map.md` is one.
  m.git.git({"worktree", "remove", "--force", linked.string()});
}

}  // namespace
