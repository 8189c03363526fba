// The tools end to end through the server over a real repository: each runs its command
// as the command line does, under the capture, and shapes what it printed.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "morvex/src/commands/install_protocol_cmd.hpp"
#include "morvex/src/dispatch.hpp"
#include "tests/morvex/src/mcp/tool_call.hpp"
#include "tests/morvex/src/shop_crate.hpp"
#include "toolhost/src/capture.hpp"

namespace {

namespace fs = std::filesystem;
namespace reg = morvex::mcp::registry;
using Json = nlohmann::json;

using morvex_test::Answer;
using morvex_test::call;
using morvex_test::expect;
using morvex_test::Mapped;
using morvex_test::slurp;

// Tests first the function that turns a command's captured output into a tool result, then the
// tools that answer through it. The first test feeds `shape_captured` hand-made values; the others
// send calls through the server and look at code, text and standard error. Successful output
// becomes the text, led by a note when the index is borrowed from the main worktree. A failure
// becomes code -32602 with the command's message, followed by whatever it had printed. Several
// tests change the repository as they go, so their calls must stay in order.
TEST(MorvexResultShaping, CaptureFailuresCommandFailuresAndTheBorrowedNote) {
  using toolhost::capture::Captured;
  // `std::get` throws when the result is a success, so a wrong outcome fails the test at this
  // point.
  const auto failed = [](const reg::HandlerResult& r) { return std::get<reg::ToolError>(r); };
  // Here the capture itself failed and no command result exists, which is why the message gets a
  // prefix. In the cases below the capture worked and the command inside it failed, so its message
  // stands unprefixed.
  const reg::ToolError capture = failed(reg::shape_captured(base::error("could not enter root /x: gone"), std::nullopt));
  EXPECT_EQ(capture.code, -32602);
  EXPECT_EQ(capture.message, "stdout capture failed: could not enter root /x: gone");
  // A set main root means that the index is borrowed from there; `nullopt` means that the worktree
  // has its own.
  const std::optional<fs::path> main_root = fs::path("/main");
  // The main root is given, yet the message is bare: a failure does not carry the note.
  EXPECT_EQ(failed(reg::shape_captured(Captured{"", base::error("boom")}, main_root)).message, "boom");
  // Output of nothing but white space is dropped, so the message is not followed by empty lines.
  EXPECT_EQ(failed(reg::shape_captured(Captured{" \n\t\n", base::error("boom")}, std::nullopt)).message, "boom");
  // Output with any text is kept as printed, leading blanks included, after the message and one
  // blank line: "boom", "\n\n", "  partial\n".
  EXPECT_EQ(failed(reg::shape_captured(Captured{"  partial\n", base::error("boom")}, main_root)).message,
            "boom\n\n  partial\n");
  EXPECT_EQ(std::get<std::string>(reg::shape_captured(Captured{"", base::ok()}, std::nullopt)), "");
  // A successful text is not trimmed at either end, so a client gets exactly the command's bytes.
  EXPECT_EQ(std::get<std::string>(reg::shape_captured(Captured{" text \n", base::ok()}, std::nullopt)), " text \n");
  // The note ends in a newline of its own, so output can follow directly. With empty output the
  // note is the whole answer.
  EXPECT_EQ(std::get<std::string>(reg::shape_captured(Captured{"", base::ok()}, main_root)),
            "[INDEX: borrowed from the main worktree at /main \u2014 this worktree has no .morvex/ of its own. Source "
            "still comes from this worktree; run morvex generate here for a worktree-local map]\n");
}

// Scores are computed values, so the checks stop at "score=" and fix just the file, the line and
// the order of the first hit.
TEST(MorvexTools, TheQueriesAnswerFromTheGeneratedIndex) {
  Mapped m;
  const Answer context = call(m.root, "morvex_context", {{"task", "open the record store"}});
  EXPECT_EQ(context.code, 0);
  EXPECT_TRUE(context.text.starts_with("src/store.rs   score=")) << context.text;
  const Answer find = call(m.root, "morvex_find", {{"query", "open store"}});
  EXPECT_NE(find.text.find("src/store.rs:4   score="), std::string::npos) << find.text;
  // A blank `file` is no filter, so both functions called `open_store` are found, the one in the
  // source and the one in the tests.
  const Answer where = call(m.root, "morvex_where", {{"symbol", "open_store"}, {"file", "  "}});
  EXPECT_TRUE(where.text.starts_with("2 matches for 'open_store':\n")) << where.text;
  const Answer one = call(m.root, "morvex_where", {{"symbol", "open_store"}, {"file", " src/store.rs "}});
  EXPECT_EQ(one.code, 0) << one.text;
  // The padded path was trimmed and used as a filter, which leaves out the match under `tests/`.
  EXPECT_EQ(one.text.find("tests/"), std::string::npos) << one.text;
  const Answer missing = call(m.root, "morvex_where", {{"symbol", "nothing_here"}});
  EXPECT_EQ(missing.code, -32602);
  EXPECT_EQ(missing.text, "symbol 'nothing_here' not found in index");
  const Answer search = call(m.root, "morvex_search", {{"query", "record store"}});
  EXPECT_TRUE(search.text.starts_with("1. docs/storage.md [score=")) << search.text;
  // The map named here does not exist and the trace still answers, so a missing map does not fail
  // this mode.
  const Answer trace = call(m.root, "morvex_trace", {{"entry", "main.rs"}, {"file", "no-such-map.md"}});
  EXPECT_TRUE(trace.text.starts_with("Dependency trace from main.rs\n\n")) << trace.text;
  EXPECT_EQ(call(m.root, "morvex_trace", {{"entry", "main.rs"}, {"mode", " execution "}}).code, 0);
  // The mode is trimmed, as the call above shows, but its case counts: " execution " is accepted
  // and "Execution" is refused with the list of valid modes.
  const Answer mode = call(m.root, "morvex_trace", {{"entry", "main.rs"}, {"mode", "Execution"}});
  EXPECT_EQ(mode.code, -32602);
  EXPECT_EQ(mode.text, "Unknown trace mode 'Execution'. Valid modes: dependency, execution");
  // Without an index, the command's own message alone.
  morvex_test::TempRepo empty;
  // This message has a plain hyphen where the one for `morvex_context` below has a long dash. The
  // two are compared whole and cannot share a constant.
  EXPECT_EQ(call(empty.root, "morvex_find", {{"query", "x"}}).text, "No index found - run morvex generate first");
  EXPECT_EQ(call(empty.root, "morvex_context", {{"task", "x"}}).text, "No index found \u2014 run morvex generate first");
}

// Follows the relation between `main.rs` and `store.rs` through callers, text search, dependency
// paths and finally a real commit. The language-server log is checked for absence before the one
// call that may create it.
TEST(MorvexTools, CallersGrepPathInspectAndDiffImpact) {
  Mapped m;
  // A logging stand-in language server: only the JSON value true asks for it.
  const fs::path lsp_log = m.tools.dir.root / "rust-analyzer.log";
  m.tools.add_program("rust-analyzer", "#!/bin/sh\necho started >> '" + lsp_log.string() + "'\n");
  const Answer callers = call(m.root, "morvex_callers", {{"symbol", "open_store"}});
  EXPECT_TRUE(callers.text.starts_with("Caller candidates for 'open_store' (name matches, depth=1):\nResolution: 2 "
                                       "candidates, 2 call sites unresolved/opaque\n"))
      << callers.text;
  // This text is kept as the baseline for the later call with `lsp` set to false, which must match
  // it completely.
  EXPECT_TRUE(callers.text.ends_with("src/main.rs:5 [production] [src] open_store();\n")) << callers.text;
  // A number is a depth like its text: the tool walks to the callers of callers too.
  const Answer two = call(m.root, "morvex_callers", {{"symbol", "open_store"}, {"depth", 2}});
  // The number 2 and the text "2" must give the same answer. The checks below then show that the
  // depth was used: the header names it, and a second level lists the callers of `main`, the
  // caller found at the first level.
  EXPECT_EQ(two.text, call(m.root, "morvex_callers", {{"symbol", "open_store"}, {"depth", "2"}}).text);
  EXPECT_TRUE(two.text.starts_with("Caller candidates for 'open_store' (name matches, depth=2):\n")) << two.text;
  EXPECT_NE(two.text.find("\nDepth 2: callers of main\n"), std::string::npos) << two.text;
  EXPECT_EQ(call(m.root, "morvex_callers", {{"symbol", "open_store"}, {"lsp", "true"}}).text,
            "field 'lsp' must be a boolean, not string; send true or false without quotes");
  EXPECT_EQ(call(m.root, "morvex_callers", {{"symbol", "open_store"}, {"lsp", false}}).text, callers.text);
  // Covers the default, the refused "true" and the explicit false. It has to come before the call
  // with `lsp` set to true.
  EXPECT_FALSE(fs::exists(lsp_log));
  // The depth is trimmed before it is read, and the header shows the cleaned word "all".
  const Answer all = call(m.root, "morvex_callers", {{"symbol", "open_store"}, {"depth", " all "}});
  EXPECT_TRUE(all.text.starts_with("Caller candidates for 'open_store' (name matches, depth=all):\n")) << all.text;
  EXPECT_EQ(call(m.root, "morvex_callers", {{"symbol", "open_store"}, {"lsp", true}}).code, 0);
  EXPECT_TRUE(fs::exists(lsp_log)) << "the language-server pass was tried";

  // Shared by two answers: the definition comes first, then the two lines of `main.rs`, where the
  // `use` line is also marked as a call.
  const std::string hits = "src/store.rs:4 [def] pub fn open_store() -> u32 {\nsrc/main.rs:2 [call] use "
                           "crate::store::open_store;\nsrc/main.rs:5 [call] open_store();\n";
  const Answer grep = call(m.root, "morvex_grep", {{"pattern", "open_store"}});
  EXPECT_EQ(grep.text, "src/store.rs (1 hit, 1 def)\nsrc/main.rs (2 hits)\n\n" + hits);
  EXPECT_EQ(call(m.root, "morvex_grep", {{"pattern", "open_store"}, {"include_all", 1}}).text,
            "field 'include_all' must be a boolean, not number; send true or false without quotes");
  EXPECT_EQ(call(m.root, "morvex_grep", {{"pattern", "open_store"}, {"include_all", false}}).text, grep.text);
  // The test file's hit is added behind the same production hits, so the flag widens the answer
  // without reordering it.
  EXPECT_TRUE(call(m.root, "morvex_grep", {{"pattern", "open_store"}, {"include_tests", true}})
                  .text.ends_with(hits + "tests/store_test.rs:2 [test] fn open_store() {}\n"));

  const Answer inspect = call(m.root, "morvex_inspect", {{"file", "store.rs"}});
  EXPECT_TRUE(inspect.text.starts_with("File:        src/store.rs\nLanguage:    Rust (capability: 1.00)\n"))
      << inspect.text;
  EXPECT_NE(inspect.text.find("\nExports (1):\n  open_store\n"), std::string::npos) << inspect.text;

  // An unfound symbol or pattern is an error, but a missing forward path is not: from `store.rs`
  // to `main.rs` the tool looks the other way and still returns 0. "store.rs" and "src/store.rs"
  // resolve to one file, hence "same node". Names with a leading blank are looked up as sent and
  // not found.
  expect(m.root, {
      {"morvex_callers", {{"symbol", "open_store"}, {"depth", "0"}}, -32602,
       "--depth must be a positive integer or 'all', got '0'", true},
      {"morvex_callers", {{"symbol", " open_store"}}, -32602, "symbol ' open_store' not found in index", true},
      {"morvex_grep", {{"pattern", "no_such_text_anywhere"}}, -32602, "No matches found.", true},
      {"morvex_grep", {{"pattern", "("}}, -32602, "invalid regex pattern: "},
      {"morvex_path", {{"from", "main.rs"}, {"to", "store.rs"}}, 0, "main.rs\n  \u2192 store.rs [import]\n", true},
      {"morvex_path", {{"from", "store.rs"}, {"to", "main.rs"}}, 0,
       "No forward dependency path found from src/store.rs to src/main.rs.\nReverse impact path: src/main.rs depends "
       "on src/store.rs\nstore.rs\n  \u2190 main.rs [import]\n",
       true},
      {"morvex_path", {{"from", "store.rs"}, {"to", "src/store.rs"}}, 0, "src/store.rs (same node)\n", true},
      {"morvex_path", {{"from", "main.rs"}, {"to", " store.rs"}}, -32602, "' store.rs' not found in index", true},
      {"morvex_path", {{"from", "main.rs"}}, -32602, "missing required field 'to'", true},
      {"morvex_inspect", {{"file", " store.rs"}}, -32602,
       "' store.rs' not found in index \u2014 run morvex generate first", true},
      {"morvex_diff_impact", {{"git_ref", "HEAD"}}, 0, "No changed files between HEAD and HEAD.\n", true},
  });

  // A ref that git would take as an option is refused before git runs; one that only
  // looks like one after a blank is a revision git does not know. Neither writes.
  const fs::path written = m.tools.dir.root / "written.txt";
  // `--output=` is a real option of `git diff` that writes to the named file, so the absence of
  // `written.txt` at the end shows that it did not take effect.
  const Answer option = call(m.root, "morvex_diff_impact", {{"git_ref", "--output=" + written.string()}});
  EXPECT_EQ(option.code, -32602);
  EXPECT_EQ(option.text, "refusing git ref '--output=" + written.string() + "': a ref may not begin with '-'");
  const Answer blank = call(m.root, "morvex_diff_impact", {{"git_ref", " --output=" + written.string()}});
  EXPECT_EQ(blank.code, -32602);
  // The leading blank is kept, so the value passes the check for '-' and git itself rejects it.
  // Just the start is compared, since the rest of the wording is git's.
  EXPECT_TRUE(blank.text.starts_with("git diff failed: fatal: ambiguous argument ' --output=")) << blank.text;
  EXPECT_FALSE(fs::exists(written));

  // A change since the ref: the hook refreshes the changed file first.
  m.git.write("src/store.rs", std::string(morvex_test::kShopStore) + "\n/// Closes it.\npub fn close_store() {}\n");
  // The commit makes HEAD~1 the state before the new function, so the range HEAD~1..HEAD holds
  // exactly this change.
  m.git.commit("close");
  const Answer impact = call(m.root, "morvex_diff_impact", {{"git_ref", "HEAD~1"}});
  EXPECT_TRUE(impact.text.starts_with("Impact analysis: HEAD~1..HEAD\n\nImpact summary:\n")) << impact.text;
  // `main.rs` was not changed. It is listed because it calls into the changed file, which is the
  // link the analysis has to find.
  EXPECT_NE(impact.text.find("\n  src/store.rs [HIGH RISK]   subsystem: src\n    Callers:\n      main.rs   (src)\n"),
            std::string::npos)
      << impact.text;
}

// Map generation writes into the repository, so the validation of the original map comes first.
// The two repositories at the end have no map and show when none is made.
TEST(MorvexTools, GenerateAndValidate) {
  Mapped m;
  EXPECT_EQ(call(m.root, "morvex_validate", Json::object()).text, "* MORVEX is valid\n");
  // A relative map file is read under the target root.
  EXPECT_EQ(call("/", "morvex_validate", {{"root", m.root.string()}, {"file", "MORVEX.md"}}).text,
            "* MORVEX is valid\n");
  // The failure repeats the relative name as sent; the system's reason after it is left open.
  const Answer unread = call(m.root, "morvex_validate", {{"file", "nothing.md"}});
  EXPECT_EQ(unread.code, -32602);
  EXPECT_TRUE(unread.text.starts_with("Failed to read nothing.md: ")) << unread.text;

  // Any format but json and toml is Markdown; the file name does not follow the format.
  EXPECT_EQ(call(m.root, "morvex_generate", {{"format", "yaml"}}).code, 0);
  // An unknown format is not refused, so the file's first characters are what shows the format
  // used: "# " for Markdown here, "{" for JSON after the next call, which replaces the same file.
  EXPECT_TRUE(slurp(m.root / "MORVEX.md").starts_with("# ")) << slurp(m.root / "MORVEX.md");
  EXPECT_EQ(call(m.root, "morvex_generate", {{"format", "json"}}).code, 0);
  EXPECT_TRUE(slurp(m.root / "MORVEX.md").starts_with("{")) << slurp(m.root / "MORVEX.md");
  // The chat bundle is the result; the status line goes to standard error.
  const Answer chat = call(m.root, "morvex_generate", {{"chat", true}});
  EXPECT_EQ(chat.code, 0);
  EXPECT_EQ(chat.text.find("* Generated"), std::string::npos) << chat.text;
  // Status and bundle are checked on separate streams, as a client would otherwise get the status
  // line as part of the bundle.
  EXPECT_NE(chat.err.find(" - wrote chat bundle to stdout"), std::string::npos) << chat.err;
  EXPECT_EQ(call(m.root, "morvex_generate", {{"chat", "true"}}).text,
            "field 'chat' must be a boolean, not string; send true or false without quotes");
  // `rfind` with position 0 can match only at the very start, so 0 means that the answer begins
  // with this text.
  EXPECT_EQ(call(m.root, "morvex_generate", {{"chat", false}}).text.rfind("* Generated ", 0), 0u);
  // A relative output is written under the target root.
  const Answer out = call("/", "morvex_generate", {{"root", m.root.string()}, {"output", " other.md "}});
  // The padded name is trimmed and reported in its relative form, while the file itself appears
  // under `root` and not under the server's "/".
  EXPECT_TRUE(out.text.starts_with("* Generated other.md (")) << out.text;
  EXPECT_TRUE(fs::is_regular_file(m.root / "other.md"));

  // Never a question: without a purpose anywhere the call fails and writes nothing.
  morvex_test::TempRepo bare;
  // A source file is present but no manifest, so there is no description from which a purpose
  // could be taken.
  bare.write("src/lib.rs", "pub fn run() {}\n");
  // A purpose of blanks counts as none, so the call gets the same refusal as a missing one.
  const Answer purpose = call(bare.root, "morvex_generate", {{"purpose", "   "}});
  EXPECT_EQ(purpose.code, -32602);
  EXPECT_EQ(purpose.text,
            "Purpose is required: pass --purpose (or `purpose` for the MCP tool), or add a description to the project "
            "manifest");
  EXPECT_FALSE(fs::exists(bare.root / "MORVEX.md"));
  // The index folder is checked as well as the map, because a refusal must come before either is
  // written.
  EXPECT_FALSE(fs::exists(bare.root / ".morvex"));
  // No source file: an empty success, and no map.
  morvex_test::TempRepo nothing;
  // The purpose is supplied in the call below, so its absence cannot be the reason why no map
  // appears.
  nothing.write("notes.txt", "hello\n");
  const Answer empty = call(nothing.root, "morvex_generate", {{"purpose", "Notes."}});
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.text, "");
  EXPECT_FALSE(fs::exists(nothing.root / "MORVEX.md"));
}

// The bundle is generated once, checked while fresh under several policies and profiles, then
// edited by hand and checked again. The two data documents at the top need no bundle on disk.
TEST(MorvexTools, TheArchitectureDocumentsAndTheBundle) {
  Mapped m;
  // A subsystem of blanks is no filter and yields the full document; "nope" below is looked up and
  // refused with the available names.
  const Answer chapters = call(m.root, "morvex_chapters", {{"subsystem", "   "}});
  EXPECT_EQ(Json::parse(chapters.text)["schema"], "morvex-chapters/1") << chapters.text.substr(0, 200);
  const Answer data = call(m.root, "morvex_architecture_data", Json::object());
  EXPECT_EQ(Json::parse(data.text)["schema"], "morvex-architecture/1") << data.text.substr(0, 200);
  const Answer unknown = call(m.root, "morvex_chapters", {{"subsystem", "nope"}});
  EXPECT_EQ(unknown.code, -32602);
  EXPECT_TRUE(unknown.text.starts_with("unknown subsystem 'nope' \u2014 available: ")) << unknown.text;

  const Answer wrote = call(m.root, "morvex_architecture_generate", Json::object());
  EXPECT_TRUE(wrote.text.starts_with("Wrote ")) << wrote.text;
  // The answer names the absolute output folder and the commit. `rev-parse` ends its line with a
  // newline, so the first 40 characters are taken, the length of a SHA-1 commit id.
  EXPECT_NE(wrote.text.find(" architecture document(s) to " + (m.root / "docs/architecture").string() +
                            " (source commit: " + m.git.git({"rev-parse", "HEAD"}).substr(0, 40) + ")\n"),
            std::string::npos)
      << wrote.text;
  // An empty `out` means the default folder, the one just written, and nothing has changed since,
  // so the bundle is fresh.
  const Answer fresh = call(m.root, "morvex_architecture_check", {{"out", ""}});
  EXPECT_TRUE(fresh.text.starts_with("Architecture bundle is fresh: ")) << fresh.text;
  EXPECT_NE(fresh.text.find("\nDocumentation health (advisory unless a --fail-on-* flag is set):\n"), std::string::npos);
  EXPECT_FALSE(fresh.text.ends_with("\n"));
  // The same bundle passed a moment ago. The flag turns the advisory health report into a failure,
  // and the report moves into the error message with the broken rule named.
  const Answer policy = call(m.root, "morvex_architecture_check", {{"fail_on_unassigned", true}});
  EXPECT_EQ(policy.code, -32602);
  EXPECT_TRUE(policy.text.starts_with("documentation-health policy failed:\nDocumentation health (advisory unless a "
                                      "--fail-on-* flag is set):\n"))
      << policy.text;
  EXPECT_NE(policy.text.find("\n- --fail-on-unassigned: "), std::string::npos) << policy.text;
  const Answer web = call(m.root, "morvex_architecture_check", {{"profile", "web"}});
  EXPECT_EQ(web.text, "unsupported architecture profile 'web' \u2014 expected ai, human, or reference");
  // Blanks and case are ignored: " Human " gets past the profile check that stopped "web" and
  // reaches the comparison with the files on disk. That fails, as they were generated without this
  // profile.
  const Answer human = call(m.root, "morvex_architecture_check", {{"profile", " Human "}});
  EXPECT_TRUE(human.text.starts_with("architecture bundle check failed:\n- ")) << human.text;
  const Answer printed = call(m.root, "morvex_architecture_print", Json::object());
  EXPECT_EQ(printed.code, 0);
  EXPECT_FALSE(printed.text.empty());
  const Answer manifest = call(m.root, "morvex_architecture_manifest", Json::object());
  EXPECT_EQ(Json::parse(manifest.text)["schema"], "morvex-architecture-docs/1") << manifest.text.substr(0, 200);
  // An edited page makes the bundle stale.
  std::ofstream(m.root / "docs/architecture/README.md", std::ios::app) << "edited\n";
  // One appended line in the README is enough: the check compares the contents of the pages and
  // does not stop at their existence.
  const Answer stale = call(m.root, "morvex_architecture_check", Json::object());
  EXPECT_EQ(stale.code, -32602);
  EXPECT_TRUE(stale.text.starts_with("architecture bundle check failed:\n- ")) << stale.text;
}

// Uses a second worktree that shares the repository but has no index, until the last step creates
// one and the borrowing ends.
TEST(MorvexTools, ALinkedWorktreeSaysItBorrowsTheIndexOnSuccessOnly) {
  Mapped m;
  // Placed next to the repository under a name derived from it, so the worktree is not a folder
  // inside the tree that it borrows from.
  const fs::path linked = m.root.parent_path() / (m.root.filename().string() + "-linked");
  m.git.git({"worktree", "add", "-q", linked.string(), "-b", "linked"});
  const std::string note = reg::borrowed_note(fs::canonical(m.root));
  const Answer find = call(linked, "morvex_find", {{"query", "open store"}});
  // The answer follows the note directly. For `morvex_chapters` this means that the text as a
  // whole is no longer plain JSON: a reader must skip the note's line first.
  EXPECT_TRUE(find.text.starts_with(note + "src/store.rs:")) << find.text;
  const Answer chapters = call(linked, "morvex_chapters", Json::object());
  EXPECT_TRUE(chapters.text.starts_with(note + "{")) << chapters.text.substr(0, 300);
  // The first rows succeed and carry the note; the last three fail and are compared whole, so a
  // note in front would break them. The branch `linked` was just made from `main`, which is why
  // the diff against `main` is empty.
  expect(linked, {
      {"morvex_callers", {{"symbol", "open_store"}}, 0, note + "Caller candidates for 'open_store' "},
      {"morvex_grep", {{"pattern", "open_store"}}, 0, note + "src/store.rs (1 hit, 1 def)\n"},
      {"morvex_path", {{"from", "store.rs"}, {"to", "store.rs"}}, 0, note + "src/store.rs (same node)\n", true},
      {"morvex_inspect", {{"file", "store.rs"}}, 0, note + "File:        src/store.rs\n"},
      {"morvex_diff_impact", {{"git_ref", "main"}}, 0, note + "No changed files between main and HEAD.\n", true},
      {"morvex_where", {{"symbol", "nothing_here"}}, -32602, "symbol 'nothing_here' not found in index", true},
      {"morvex_callers", {{"symbol", "open_store"}, {"depth", "0"}}, -32602,
       "--depth must be a positive integer or 'all', got '0'", true},
      {"morvex_diff_impact", {{"git_ref", "-x"}}, -32602, "refusing git ref '-x': a ref may not begin with '-'", true},
  });
  // Generation makes a worktree-local map and says nothing of the main one.
  const Answer made = call(linked, "morvex_generate", Json::object());
  // Must come last, because from here on the worktree has its own index and the answers above
  // would lose their note.
  EXPECT_EQ(made.text.find("[INDEX:"), std::string::npos) << made.text;
  // The generated files are untracked or changed, and git refuses to remove such a worktree
  // without `--force`.
  m.git.git({"worktree", "remove", "--force", linked.string()});
}

// A root that names a file is refused before any capture enters it.
TEST(MorvexTools, ARootThatIsNoFolderIsRefusedAndTheDirectoryStays) {
  // A plain repository is enough, since the root is refused before an index is looked for.
  morvex_test::TempRepo repo;
  repo.write("plain.txt", "x");
  // Taken before the call, because the working directory belongs to the whole process: a capture
  // that entered a root and did not return would move every later test.
  const fs::path cwd = fs::current_path();
  const fs::path file = repo.root / "plain.txt";
  const Answer r = call("/", "morvex_find", {{"root", file.string()}, {"query", "x"}});
  EXPECT_EQ(r.code, -32602);
  // The message is about the folder, not about a missing index, which shows that the root is
  // examined first.
  EXPECT_EQ(r.text, "root '" + file.string() + "' is not a folder");
  EXPECT_EQ(fs::current_path(), cwd);
}

// Cut at the NUL, each would name what exists: the mapped root, its map. The call is
// refused naming the argument, and nothing is read or written.
TEST(MorvexTools, ARootOrPathHoldingNulNamesNothing) {
  Mapped m;
  const std::string nul(1, '\0');
  // Kept as the baseline for the end of the test. The `output` case names this very file up to the
  // NUL, so a shortened name would have overwritten it.
  const std::string map = morvex_test::slurp(m.root / "MORVEX.md");
  // `server` is the directory the server is given and `at` the argument that the message must
  // name. An element of a list is named with its zero-based position: the second path is
  // `paths[1]`.
  const struct {
    fs::path server;
    std::string tool;
    Json arguments;
    std::string_view at;
  } cases[] = {
      {"/", "morvex_find", {{"root", m.root.string() + nul + "x"}, {"query", "open store"}}, "root"},
      {m.root, "morvex_validate", {{"file", "MORVEX.md" + nul + "x"}}, "file"},
      {m.root, "morvex_generate", {{"output", "MORVEX.md" + nul + "x"}}, "output"},
      {m.root, "morvex_concat", {{"paths", {"src/main.rs", "src/store.rs" + nul + "../../x"}}}, "paths[1]"},
  };
  for (const auto& c : cases) {
    const Answer r = call(c.server, c.tool, c.arguments);
    EXPECT_EQ(r.code, -32602) << c.tool;
    // The whole text is compared, so the name in `at` must be exact, including the index of the
    // list element.
    EXPECT_EQ(r.text, fmt::format("argument '{}' holds a NUL character (U+0000), which no path, id or name may hold; "
                                  "remove it and send the call again",
                                  c.at));
  }
  // The refused calls include one that generates, so equal text proves that the map was left as it
  // was.
  EXPECT_EQ(morvex_test::slurp(m.root / "MORVEX.md"), map);
}

// Both texts come without an index or any file in the repository, so an empty folder is all the
// test needs.
TEST(MorvexTools, TheTwoFixedTexts) {
  morvex_test::TempRepo repo;
  const Answer snippet = call(repo.root, "morvex_install_protocol", Json::object());
  EXPECT_EQ(snippet.text, morvex::commands::install_protocol_cmd::navigation_snippet());
  // The comparison above follows the snippet wherever it goes, as both sides come from the same
  // source. The fixed size in bytes fails when its length changes and must then be updated with
  // it.
  EXPECT_EQ(snippet.text.size(), 1096u);
  // The arguments are an empty array where the other calls send an object, and the tool still
  // answers with its text.
  EXPECT_TRUE(call(repo.root, "morvex_brief", Json::array()).text.starts_with("# morvex navigation protocol\n"));
  // The folder is still empty after both calls, so installing the protocol through this tool
  // returns the text and writes no file there.
  EXPECT_TRUE(fs::is_empty(repo.root));
}

}  // namespace
