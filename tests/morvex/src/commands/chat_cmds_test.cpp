// The commands that prepare text for an AI chat (concat, preview, analyze, style) and
// deps, on real files, with the clipboard of a real X server.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "base/src/json.hpp"
#include "base/src/json/codec.hpp"
#include "morvex/src/analyze.hpp"
#include "morvex/src/commands/analyze_cmd.hpp"
#include "morvex/src/commands/deps_cmd.hpp"
#include "morvex/src/commands/io_cmd.hpp"
#include "morvex/src/commands/preview_cmd.hpp"
#include "morvex/src/commands/style_cmd.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/preview.hpp"
#include "morvex/src/skeleton.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/morvex/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
namespace cmd = morvex::commands;
using base_test::printed;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;
using morvex_test::Xvfb;

// Passed where a test asks for no output file, which leaves standard output or the clipboard as
// the target.
const std::optional<fs::path> kNoFile = std::nullopt;
// With DISPLAY unset, a clipboard attempt puts this line first on standard error. Tests compare
// that stream whole and append the "Wrote" line that follows it.
constexpr std::string_view kNoDisplay =
    "! Clipboard unavailable: Failed to access clipboard: no X display (DISPLAY is not set)\n";

// Reads in binary mode so that the bytes compare exactly with what a command printed. A file that
// cannot be opened yields an empty string, so a comparison with non-empty text still fails.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The function has a body, so that the skeleton of this source can differ from the source itself.
constexpr std::string_view kLib =
    "//! Keeps the records.\n"
    "pub struct Store {\n    name: String,\n}\n\n"
    "impl Store {\n    pub fn open(path: &str) -> Store {\n        Store { name: path.to_string() }\n    }\n}\n";

// Arguments two and three of cat are the skeleton switch and the standard output switch. The test
// goes through the successful forms first, then a table of refused paths.
TEST(ConcatCmd, HeadersSeparatorsSkeletonsAndFailures) {
  const morvex_test::RepoWithAWayOut fixture;
  const TempRepo& repo = fixture.repo;
  // The three files cover the ways a text can end: without a newline, with one, and with no bytes
  // at all.
  repo.write("a", "x");
  repo.write("b", "y\n");
  repo.write("e", "");
  repo.write("src\\lib.rs", kLib);  // a backslash in the name: shown as "/"
  // The byte 0xff cannot occur in valid UTF-8, so this file exists and opens but must be refused
  // as text.
  repo.write("bad", "\xff");
  // Opening a pipe for reading normally waits for a writer, and none exists here. A command that
  // opened it like a plain file could hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((repo.root / "pipe").c_str(), 0600), 0);
  // cat is given no root, so the working folder decides both how relative names such as "pipe"
  // resolve and what counts as outside.
  const morvex_test::InFolder in_repo(repo.root);
  const std::string outside = fixture.refusal();
  EnvGuard display("DISPLAY", nullptr);
  const fs::path a = repo.root / "a", b = repo.root / "b", e = repo.root / "e", lib = repo.root / "src\\lib.rs";
  const std::string shown = (repo.root / "src/lib.rs").string();
  auto p = printed([&] { return cmd::io_cmd::cat({a, b, e}, false, true, kNoFile); });
  EXPECT_EQ(p.error, "");
  // The "x" gains the newline it lacks, while "y\n" is not given a second one. A blank line parts
  // the sections, and the empty file still gets its heading, followed by a single newline.
  EXPECT_EQ(p.out, "==> " + a.string() + " <==\nx\n\n==> " + b.string() + " <==\ny\n\n==> " + e.string() + " <==\n\n");
  EXPECT_EQ(p.err, "* Wrote 3 files to stdout\n");

  p = printed([&] { return cmd::io_cmd::cat({lib}, true, true, kNoFile); });
  EXPECT_EQ(p.out, "==> " + shown + " <==\n" + morvex::skeleton::generate_skeleton(kLib, "rs"));
  // If the skeleton equalled the source, the check above would pass even with the skeleton switch
  // ignored. This line rules that out.
  EXPECT_NE(p.out, "==> " + shown + " <==\n" + std::string(kLib));

  // Without a display the text falls back to standard output.
  p = printed([&] { return cmd::io_cmd::cat({b}, false, false, kNoFile); });
  // With a single file there is no trailing blank line, which shows that the blank line separates
  // sections and does not end them.
  EXPECT_EQ(p.out, "==> " + b.string() + " <==\ny\n");
  EXPECT_EQ(p.err, std::string(kNoDisplay) + "* Wrote 1 files to stdout\n");

  // A file and standard output together: the report names the file.
  const fs::path out = repo.root / "out.md";
  // Both targets receive the same text, so the printed output is compared with the file's content.
  p = printed([&] { return cmd::io_cmd::cat({a}, false, true, out); });
  EXPECT_EQ(p.out, read_file(out));
  EXPECT_EQ(p.err, "* Wrote 1 files to " + out.string() + "\n");

  // Pairs a list of paths with the exact error expected. Messages repeat the path as the caller
  // gave it, so "pipe" stays relative while the others built from the root stay absolute.
  struct Failure {
    std::vector<fs::path> paths;
    std::string error;
  } failures[] = {
      {{}, "No file paths provided"},
      {{a, repo.root / "missing"},
       "Failed to read " + (repo.root / "missing").string() + ": No such file or directory"},
      {{repo.root / "bad"}, "Failed to read " + (repo.root / "bad").string() + ": stream did not contain valid UTF-8"},
      {{"pipe"}, "Failed to read pipe: not a regular file"},
      // Nothing outside the working folder: no absolute path, no "../", no link out of it.
      {{"/dev/zero"}, "Failed to read /dev/zero: " + outside},
      {{a, fixture.secret}, "Failed to read " + fixture.secret.string() + ": " + outside},
      {{fixture.upward()}, "Failed to read " + fixture.upward() + ": " + outside},
      {{"out"}, "Failed to read out: " + outside},
      {{"outdir/secret"}, "Failed to read outdir/secret: " + outside},
  };
  // Some lists begin with the readable file "a" and fail on the second path. Empty output on both
  // streams shows that no text or report is sent before every path has been read.
  for (const Failure& f : failures) {
    p = printed([&] { return cmd::io_cmd::cat(f.paths, false, false, out); });
    EXPECT_EQ(p.error, f.error);
    EXPECT_EQ(p.out + p.err, "");
  }
}

// Checks one source text in the short form and then in the expanded form, section by section.
TEST(PreviewFile, SectionsOfOneFile) {
  TempRepo repo;
  // Each item sits at a boundary of the short form: five module doc lines, one private type, one
  // private static, one private function, and methods with five and six parameters.
  const std::string text =
      "//! Keeps the records\n//! on disk,\n//! one file each,\n//! in order,\n//! forever.\n"
      "use std::fs;\n\n"
      "/// A store.\npub struct Store {\n    name: String,\n    size: u64,\n}\n\n"
      "struct Hidden;\n\n"
      "pub const LIMIT: u32 = 5;\npub static NAME: &str = \"x\";\nstatic mut COUNT: u32 = 0;\n\n"
      "impl Store {\n"
      "    /// Opens it.\n    pub fn open(&self, a: u8, b: u8, c: u8, d: u8) -> Store { std::fs::read(\"a\"); "
      "os.path(); }\n"
      "    pub fn wide(a: u8, b: u8, c: u8, d: u8, e: u8, f: u8) {}\n"
      "}\n\n"
      "fn private_helper() {}\n";
  repo.write("src/store.rs", text);
  const std::string plain = morvex::preview::generate_preview("src/store.rs", text, false, repo.root);
  // Cuts out one section, from its heading up to the next "### " line, including the newline
  // before it. A missing heading gives an empty string, and the last section runs to the end of
  // the text.
  const auto section = [](const std::string& all, std::string_view heading) {
    const std::size_t at = all.find(heading);
    if (at == std::string::npos) return std::string();
    const std::size_t next = all.find("\n### ", at + 1);
    return all.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
  };
  // The counts come from different places: fields from the struct (name, size), methods from its
  // impl block (open, wide). Hidden is not public and is left out.
  EXPECT_EQ(section(plain, "### Types"), "### Types\n\n- `pub struct Store` (2 fields, 2 methods)\n\n");
  // Five parameters, the receiver included, are shown in full. With six, the first four are kept
  // and the rest become a count: 6 - 4 = 2. The receiver loses its "&", and private_helper is
  // absent.
  EXPECT_EQ(section(plain, "### Functions"),
            "### Functions\n\n"
            "- `pub fn Store::open(self, a: u8, b: u8, c: u8, d: u8) -> Store`\n"  // 5 parameters: all of them
            "- `pub fn Store::wide(a: u8, b: u8, c: u8, d: u8, ...+2)`\n\n");
  // The value is replaced by its kind, so 5 reads as numeric. COUNT has no pub and does not
  // appear.
  EXPECT_EQ(section(plain, "### Constants/Statics"),
            "### Constants/Statics\n\n- `const LIMIT` (numeric)\n- `static NAME` (string)\n\n");
  // Of the five doc lines three are kept, and the remaining 5 - 3 = 2 are reported as a count.
  EXPECT_EQ(section(plain, "### Module Doc"),
            "### Module Doc\n\n> Keeps the records\n> on disk,\n> one file each,\n> *...2 more lines*\n\n");
  // Unlike the sections, the shape line also counts private items: open, wide and private_helper
  // are the three functions, Store and Hidden the two types.
  EXPECT_NE(plain.find("**Shape:** 3 fn (2 pub, 1 priv), 2 types (1 pub), "), std::string::npos) << plain;

  // The third argument turns on the expanded form, which adds private items, field lists and doc
  // comments and lifts the cut of the module doc.
  const std::string expanded = morvex::preview::generate_preview("src/store.rs", text, true, repo.root);
  // Store's fields follow its line and its doc sentence comes last. Hidden has neither fields nor
  // methods and is listed without a count.
  EXPECT_EQ(
      section(expanded, "### Types"),
      "### Types\n\n- `pub struct Store` (2 fields, 2 methods)\n  - `name: String`\n  - `size: u64`\n  > A store.\n"
      "- `struct Hidden`\n\n");
  EXPECT_NE(expanded.find("- `fn private_helper()`\n"), std::string::npos) << expanded;
  EXPECT_NE(expanded.find("-> Store`\n  > Opens it.\n"), std::string::npos) << expanded;
  EXPECT_NE(expanded.find("- `static COUNT`"), std::string::npos);
  // The last two doc lines, replaced by a count in the short form, are now written out.
  EXPECT_NE(expanded.find("> in order,\n> forever.\n\n"), std::string::npos);

  // No public items and no calls: nothing but the badge and shape lines.
  const std::string quiet = morvex::preview::generate_preview("q.rs", "fn a() {}\n", false, repo.root);
  EXPECT_EQ(quiet.find("###"), std::string::npos) << quiet;
  // A plain text file yields an empty string, without even the badge and shape lines.
  EXPECT_EQ(morvex::preview::generate_preview("notes.txt", "just words\n", false, repo.root), "");
}

// Calls the section writers directly with records built by hand, because limits such as a
// complexity of exactly 9 or 10 are awkward to reach through source text.
TEST(PreviewFile, ComplexityMarkQualifiersAndTheParameterCap) {
  using tarnwick::functions::model::FunctionDef;
  using tarnwick::functions::model::ParameterDef;
  using tarnwick::functions::model::ParameterKind;
  FunctionDef nine;
  nine.name = "nine";
  nine.visibility = tarnwick::visibility::Visibility::Public;
  nine.cognitive_complexity = 9;
  // Copying keeps the public visibility, so ten differs from nine just in the fields set below.
  FunctionDef ten = nine;
  ten.name = "ten";
  ten.cognitive_complexity = 10;
  ten.scope = "Owner";
  ten.return_type = tarnwick::functions::model::ReturnType{"bool", tarnwick::functions::model::ReturnCategory::Bool};
  std::string out;
  morvex::preview::write_functions(out, {nine, ten}, {}, false);
  // The complexity mark starts at 10: nine stays unmarked and ten gets it. The scope goes before
  // the name with "::", and a function without a return type has no arrow.
  EXPECT_EQ(out, "### Functions\n\n- `pub fn nine()`\n- `pub fn Owner::ten() -> bool` *cc=10*\n\n");

  // A receiver is shown without its type, a missing name becomes "_", and a missing type leaves
  // the bare name without a colon.
  EXPECT_EQ(morvex::preview::format_params({ParameterDef{"self", "Self", ParameterKind::Receiver},
                                            ParameterDef{std::nullopt, "u8", ParameterKind::Positional},
                                            ParameterDef{"x", std::nullopt, ParameterKind::Positional}}),
            "self, _: u8, x");

  // Builds a call record in which the receiver text and the qualified flag vary independently, so
  // that a receiver can be present while the flag says there is none.
  const auto site = [](std::optional<std::string> receiver, bool qualified = true) {
    tarnwick::calls::model::CallSite c;
    c.callee = "f";
    c.receiver = std::move(receiver);
    c.has_receiver = qualified;
    return c;
  };
  out.clear();
  morvex::preview::write_call_anchors(
      out,
      {site("std::fs"), site("os.path"), site("std::fs"), site("fs"), site("self"), site("Self"), site("Path::new"),
       site("a.b", false), site(std::nullopt), site("")},
      false);
  // Two of the ten sites survive. The repeated std::fs is listed once and os.path comes first
  // although it was given second. Plain "fs", self, Self, "Path::new", the unqualified "a.b" and
  // the missing or empty receivers are dropped.
  EXPECT_EQ(out, "### Key Dependencies (calls into)\n\n- `os.path`\n- `std::fs`\n\n");
  std::vector<tarnwick::calls::model::CallSite> nine_distinct;
  // Builds a.x to i.x, nine distinct receivers, one more than the short list holds.
  for (char c = 'a'; c <= 'i'; ++c) nine_distinct.push_back(site(std::string(1, c) + ".x"));
  out.clear();
  morvex::preview::write_call_anchors(out, nine_distinct, false);
  // h.x is the eighth and last entry shown, leaving 9 - 8 = 1 for the closing count.
  EXPECT_TRUE(out.ends_with("- `h.x`\n- *...1 more*\n\n")) << out;
  out.clear();
  morvex::preview::write_call_anchors(out, nine_distinct, true);
  EXPECT_TRUE(out.ends_with("- `i.x`\n\n")) << out;
  out.clear();
  morvex::preview::write_inline_doc(out, "\nsecond line");
  // Just the first line of a doc comment is used. When that line is empty nothing is written, and
  // the second line does not take its place.
  EXPECT_EQ(out, "");
  morvex::preview::write_inline_doc(out, "first\nsecond");
  EXPECT_EQ(out, "  > first\n");
}

// The expected text is built with generate_preview itself, so this test covers what the command
// adds: headings, joining, targets and reports.
TEST(PreviewCmd, TheCommandJoinsFilesAndReports) {
  TempRepo repo;
  repo.write("a.rs", "pub fn a() {}\n");
  // On a POSIX system the backslash is an ordinary character, so this is one file in the root and
  // not a file in a folder "win".
  repo.write("win\\b.rs", "pub fn b() {}\n");
  EnvGuard display("DISPLAY", nullptr);
  const fs::path a = repo.root / "a.rs", b = repo.root / "win\\b.rs";
  auto p = printed([&] { return cmd::preview_cmd::preview({a, b}, false, repo.root, true, kNoFile); });
  EXPECT_EQ(p.error, "");
  // The heading shows the path with "/", but the preview is generated from the name as it is on
  // disk. One extra newline comes before the second heading.
  EXPECT_EQ(p.out, "## " + a.string() + "\n\n" +
                       morvex::preview::generate_preview(a.string(), "pub fn a() {}\n", false, repo.root) + "\n## " +
                       (repo.root / "win/b.rs").string() + "\n\n" +
                       morvex::preview::generate_preview(b.string(), "pub fn b() {}\n", false, repo.root));
  EXPECT_EQ(p.err, "* Wrote preview of 2 files to stdout\n");
  p = printed([&] { return cmd::preview_cmd::preview({a}, false, repo.root, false, kNoFile); });
  EXPECT_EQ(p.err, std::string(kNoDisplay) + "* Wrote preview of 1 files to stdout\n");
  const fs::path out = repo.root / "p.md";
  p = printed([&] { return cmd::preview_cmd::preview({a}, false, repo.root, false, out); });
  EXPECT_EQ(p.out, "");
  // There is no clipboard warning although DISPLAY is unset: once an output file is named, preview
  // does not try the clipboard.
  EXPECT_EQ(p.err, "* Wrote preview of 1 files to " + out.string() + "\n");
  // A missing second file: nothing delivered.
  fs::remove(out);
  p = printed([&] { return cmd::preview_cmd::preview({a, repo.root / "no.rs"}, false, repo.root, false, out); });
  EXPECT_EQ(p.error, "Failed to read " + (repo.root / "no.rs").string() + ": No such file or directory");
  // The file from the earlier run was removed beforehand, so its absence shows that the first
  // preview was not written before the second file failed to read.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(cmd::preview_cmd::preview({}, false, repo.root, true, kNoFile).message(), "No file paths provided");
}

// Unlike preview, analyze prints its result even when it also goes to a file or the clipboard. The
// last argument, when true, switches the clipboard off.
TEST(AnalyzeCmd, AlwaysOnStandardOutputWithItsReport) {
  TempRepo repo;
  repo.write("src\\lib.rs", kLib);
  const fs::path lib = repo.root / "src\\lib.rs";
  const morvex_test::InFolder in_repo(repo.root);
  const std::string rendered = morvex::analyze::render_analysis(morvex::analyze::analyze_file(lib.string(), kLib),
                                                                (repo.root / "src/lib.rs").string());
  // Pins the heading of the expected text, so that the comparisons below cannot succeed on two
  // empty strings.
  ASSERT_TRUE(rendered.starts_with("## Intra-file analysis: " + (repo.root / "src/lib.rs").string() + "\n\n"));
  EnvGuard display("DISPLAY", nullptr);
  auto p = printed([&] { return cmd::analyze_cmd::analyze_file(lib, kNoFile, true); });
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.out, rendered);
  EXPECT_EQ(p.err, "");
  const fs::path out = repo.root / "analysis.md";
  p = printed([&] { return cmd::analyze_cmd::analyze_file(lib, out, false); });
  EXPECT_EQ(p.out, rendered);
  EXPECT_EQ(read_file(out), rendered);
  // An output file does not replace the clipboard here: the attempt is still made, and its warning
  // comes before the report of the written file.
  EXPECT_EQ(p.err, std::string(kNoDisplay) + "* Wrote analysis to " + out.string() + "\n");
  p = printed([&] { return cmd::analyze_cmd::analyze_file(repo.root / "none.rs", kNoFile, true); });
  EXPECT_EQ(p.error, "Failed to read " + (repo.root / "none.rs").string() + ": No such file or directory");
  p = printed([&] { return cmd::analyze_cmd::analyze_file("/etc/hostname", kNoFile, true); });
  // The message names the root in resolved form, so the expected path is resolved too. The two
  // would differ if the temporary folder were reached through a link.
  EXPECT_EQ(p.error, "Failed to read /etc/hostname: it lies outside the root " + fs::weakly_canonical(repo.root).string() +
                         "; name a path inside the project");
  EXPECT_EQ(p.out, "");
  // The output file cannot be written: nothing printed.
  p = printed([&] { return cmd::analyze_cmd::analyze_file(lib, repo.root / "no-dir/out.md", true); });
  // The system's reason follows this prefix and is left open. The empty output below shows that
  // the file is written before anything is printed.
  EXPECT_TRUE(p.error.starts_with("Failed to write " + (repo.root / "no-dir/out.md").string() + ": ")) << p.error;
  EXPECT_EQ(p.out, "");
}

// Runs the three commands against a live display. Each clipboard text is checked before the next
// command replaces it.
TEST(ChatCommands, TheClipboardOfARealXServer) {
  Xvfb xvfb;
  // Stops here if no display came up, since the clipboard checks below would all fail for that one
  // reason.
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
  TempRepo repo;
  repo.write("a.rs", "pub fn a() {}\n");
  const fs::path a = repo.root / "a.rs";
  const morvex_test::InFolder in_repo(repo.root);
  EnvGuard display("DISPLAY", xvfb.display().c_str());
  auto p = printed([&] { return cmd::io_cmd::cat({a}, false, false, kNoFile); });
  // A successful copy leaves standard output empty; the text is printed there as a fallback or on
  // request.
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "* Copied 1 files to clipboard\n");
  const std::string joined = "==> " + a.string() + " <==\npub fn a() {}\n";
  EXPECT_EQ(xvfb.clipboard_once(joined), joined);

  p = printed([&] { return cmd::preview_cmd::preview({a}, false, repo.root, false, kNoFile); });
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "* Copied preview of 1 files to clipboard\n");
  const std::string previewed =
      "## " + a.string() + "\n\n" + morvex::preview::generate_preview(a.string(), "pub fn a() {}\n", false, repo.root);
  EXPECT_EQ(xvfb.clipboard_once(previewed), previewed);

  p = printed([&] { return cmd::analyze_cmd::analyze_file(a, kNoFile, false); });
  EXPECT_EQ(p.err, "* Also copied to clipboard\n");
  // Kept in its own variable because p is overwritten by the next run, while the last check still
  // needs this text.
  const std::string analysis = p.out;
  EXPECT_EQ(xvfb.clipboard_once(analysis), analysis);
  // --stdout leaves the clipboard alone.
  p = printed([&] { return cmd::io_cmd::cat({a}, false, true, kNoFile); });
  EXPECT_EQ(p.out, joined);
  EXPECT_EQ(p.err, "* Wrote 1 files to stdout\n");
  // The clipboard still holds the analysis and not the joined text just printed, which shows that
  // the last run did not touch it.
  EXPECT_EQ(xvfb.xclip_output(), analysis);
}

// A map whose layers make two edges run upwards: main.rs and store.rs (layer 1) use util.rs
// (layer 2).
struct DepsRepo : TempRepo {
  DepsRepo() {
    // The sources give three edges: main.rs to store.rs, main.rs to util.rs, and store.rs to
    // util.rs.
    write("src/main.rs", "mod store;\nmod util;\nfn main() { store::open(); util::help(); }\n");
    write("src/store.rs", "use crate::util::help;\npub fn open() { help(); }\n");
    write("src/util.rs", "pub fn help() {}\n");
    write("MORVEX.md",
          "# demo -- morvex\n\n## Layer 1 -- Domain (Engine)\n\n`src/main.rs`\nEntry.\n\n`src/store.rs`\nKeeps.\n\n"
          "## Layer 2 -- Adapters\n\n`src/util.rs`\nHelps.\n");
    // The same files all in layer 1, so the same three edges break no rule.
    write("flat.md",
          "# demo -- morvex\n\n## Layer 1 -- Domain (Engine)\n\n`src/main.rs`\nEntry.\n\n`src/store.rs`\n"
          "Keeps.\n\n`src/util.rs`\nHelps.\n");
  }
};

// The run helper takes the format, then the mermaid switch, then the layer check switch.
TEST(DepsCmd, FormatsAndTheLayerCheck) {
  DepsRepo repo;
  const fs::path map = repo.root / "MORVEX.md";
  const auto run = [&](const fs::path& file, std::string_view format, bool mermaid, bool check) {
    return printed([&] { return cmd::deps_cmd::deps(file, repo.root, format, mermaid, check); });
  };
  const auto json = run(map, "json", true, false);  // "json" wins over --mermaid
  EXPECT_EQ(json.error, "");
  ASSERT_TRUE(json.out.starts_with("{\n  \"nodes\": [\n")) << json.out;
  EXPECT_TRUE(base::json::parse(json.out).ok());
  // The switch overrides the "structured" format, and the next check shows that naming the format
  // gives the same text.
  const auto mermaid = run(map, "structured", true, false);
  EXPECT_TRUE(mermaid.out.starts_with("graph TD\n")) << mermaid.out;
  EXPECT_EQ(run(map, "mermaid", false, false).out, mermaid.out);
  // A format name that is not recognised, here by its case and below by being empty, falls back to
  // the structured form without an error.
  const auto structured = run(map, "MERMAID", false, false);  // compared exactly
  EXPECT_TRUE(structured.out.starts_with("DependencyGraph:\n")) << structured.out;
  EXPECT_TRUE(structured.out.ends_with("\n\n"));
  EXPECT_EQ(run(map, "", false, false).out, structured.out);

  auto p = run(map, "structured", false, true);
  // An edge breaks the rule when 1 < 2, as for both uses of util.rs. main.rs to store.rs is 1 to 1
  // and passes. After violations the graph itself is not printed.
  EXPECT_EQ(p.out,
            "! Rule: violation when from_layer < to_layer (tests exempt)\n"
            "X Layer violation: src/main.rs (L1) depends on src/util.rs (L2)\n"
            "X Layer violation: src/store.rs (L1) depends on src/util.rs (L2)\n");
  EXPECT_EQ(p.error, "2 layer violations");
  p = run(repo.root / "flat.md", "json", false, true);
  EXPECT_EQ(p.error, "");
  // When the check passes, the graph follows the message in the requested format.
  EXPECT_TRUE(p.out.starts_with("* No layer violations\n{\n  \"nodes\"")) << p.out;

  // --file is read from the working directory, not from the root.
  TempRepo elsewhere;
  // This map is deliberately malformed. A parse error proves that it was read, because the map of
  // the same name in the root is valid.
  elsewhere.write("MORVEX.md", "not a map\n");
  const fs::path before = fs::current_path();
  fs::current_path(elsewhere.root);
  p = run("MORVEX.md", "structured", false, false);
  const auto missing = run("gone.md", "structured", false, false);
  // Goes back before the temporary folder is removed, so that the process is not left in a deleted
  // working directory.
  fs::current_path(before);
  EXPECT_EQ(p.error, "Parse error: Parse error at line 1: Missing project title (# name - morvex)");
  EXPECT_EQ(missing.error, "Failed to read gone.md: No such file or directory");
}

TEST(StyleCmd, HandsOverToTheStyleSampler) {
  TempRepo repo;
  auto p = printed([&] { return cmd::style_cmd::style_cmd(repo.root, true, kNoFile); });
  // The first run has no index at all and must fail with this message before the files below are
  // put in place.
  EXPECT_TRUE(p.error.starts_with("No style index found")) << p.error;
  morvex::index::StyleIndex style;
  style.entries.push_back({"src/a.rs", "rust", "error-handling", {"fn a() -> Result<(), E> { Ok(()) }"}, {}});
  repo.write(".morvex/project.json", "{}");
  // Written with the project's own JSON codec, so the test does not fix the field names of the
  // index by hand.
  repo.write(".morvex/style.json", base::json::codec::to_json(style));
  p = printed([&] { return cmd::style_cmd::style_cmd(repo.root, true, kNoFile); });
  EXPECT_EQ(p.error, "");
  EXPECT_NE(p.out.find("fn a() -> Result<(), E> { Ok(()) }"), std::string::npos) << p.out;
  EXPECT_EQ(p.err, "* Style sample: 1 files written to stdout\n");
}

}  // namespace
