/*
 * Tests generating, checking, printing and listing an architecture documentation bundle, run
 * against real Git repositories that hold a small source fixture and an index of it. Most cases
 * follow one path: build a Mapped repository, generate a bundle, disturb a source file, page,
 * manifest, commit or index, then compare the exact message or outcome. The index must describe
 * the files as they stand before generation, since the manifest's digests are later compared with
 * the disk. Expected texts are spelled out in full, so a change of wording, order or count in the
 * commands shows up here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/architecture_fixture.hpp"
#include "morvex/src/commands/architecture_generate_cmd.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/git_repo.hpp"
#include "morvex/src/index/freshness.hpp"

namespace ag = morvex::commands::architecture_generate_cmd;
namespace ch = morvex::commands::chapters_cmd;
namespace fx = morvex_test::architecture_fixture;
namespace fs = std::filesystem;
using morvex_test::GitRepo;

namespace {

// Reads the bytes unconverted, so comparisons also cover line endings and a missing final newline.
// A file that cannot be opened reads as empty text.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string commit_of(const GitRepo& repo) {
  std::string id = repo.git({"rev-parse", "HEAD"});
  // Git ends the id with a newline, which would break the comparisons that embed the id in the
  // middle of a line.
  if (!id.empty() && id.back() == '\n') id.pop_back();
  return id;
}

// The architecture fixture in a real repository, committed, with an index whose hashes
// cover every indexable file and whose commit is the real one.
struct Mapped {
  GitRepo repo;
  fx::Records records;
  // The order matters: HEAD exists only after the commit, and `edit` changes the records after the
  // sources are written, so it reaches the index but not the files. With `with_commit` false the
  // repository still has its commit; just the recorded id is blank.
  explicit Mapped(void (*edit)(fx::Records&) = nullptr, bool with_commit = true) {
    records = fx::write(repo.root());
    repo.commit("fixture");
    if (edit != nullptr) edit(records);
    records.project.generated_at_commit = with_commit ? commit_of(repo) : "";
    reindex();
  }
  const fs::path& root() const { return repo.root(); }
  fs::path bundle() const { return root() / "docs/architecture"; }
  // Records the current hash of every indexable file.
  void reindex() {
    // Starts from nothing, so a file that is no longer indexable leaves no hash behind. Call this
    // again after changing a source, once the file has its final text, or the index will describe
    // the earlier one.
    records.project.file_hashes.clear();
    for (const std::string& f : morvex::index::freshness::current_indexable_files(root())) {
      records.project.file_hashes[f] = *morvex::index::freshness::hash_current_file(root() / f);
    }
    fx::write_index(root(), records);
  }
};

ag::ArchitectureGenerateOptions options(std::string profile, std::string format, bool clean = false) {
  return {std::move(profile), std::move(format), clean};
}

// Runs generate; its standard output.
std::string generate(const fs::path& root, const fs::path& out, const ag::ArchitectureGenerateOptions& o) {
  // Capture ends before the status is examined, so a failure message is not swallowed. The check
  // is an EXPECT because GoogleTest's ASSERT macros return without a value and do not compile in a
  // function that returns a string.
  testing::internal::CaptureStdout();
  const base::Status s = ag::architecture_generate_cmd(root, out, o);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(s.ok()) << s.message();
  return printed;
}

std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory iteration has no fixed order. Sorting is by byte, so capitals come first: SYSTEM.md
  // precedes api.md.
  std::sort(out.begin(), out.end());
  return out;
}

// Folds the three results of a check into one comparable string: "fresh", or the message behind
// "stale: " or "usage: ". Both policy flags are off, so documentation health plays no part in it.
std::string stale_message(const fs::path& root, const fs::path& out, std::string profile = "ai") {
  const auto r = ag::architecture_check(root, out, {std::move(profile), false, false});
  const auto* e = std::get_if<ag::ArchitectureCheckError>(&r);
  if (e == nullptr) return "fresh";
  return (e->kind == ag::ArchitectureCheckError::Stale ? "stale: " : "usage: ") + e->message;
}

// Reads, changes and rewrites the manifest, so successive edits add up. `edit` is a plain function
// pointer and takes only lambdas without captures. A failed ASSERT leaves this helper, not the
// calling test.
void edit_manifest(const fs::path& bundle, void (*edit)(ag::ArchitectureManifest&)) {
  auto m = ag::read_manifest(bundle / "manifest.json");
  ASSERT_TRUE(m.ok()) << m.message();
  edit(*m);
  // The temporary stream closes at the end of this statement, so the new text is on disk before
  // the next check reads it.
  std::ofstream(bundle / "manifest.json", std::ios::binary | std::ios::trunc) << *ag::manifest_json(*m);
}

// Runs the command in a child with both streams sent to files; its exit is checked
// by the caller's EXPECT_EXIT.
void run_check_in_child(const fs::path& root, const fs::path& dir, const ag::ArchitectureCheckOptions& o) {
  // Opening with "w" empties the log of the previous run. The codes 90 and 91 differ from the 0,
  // 1, 3 and 4 that the tests expect, so a failed redirection cannot pass for a result of the
  // command.
  if (std::freopen((dir / "out.txt").c_str(), "w", stdout) == nullptr) std::_Exit(90);
  if (std::freopen((dir / "err.txt").c_str(), "w", stderr) == nullptr) std::_Exit(91);
  const base::Status s = ag::architecture_check_cmd(root, "docs/architecture", o);
  // This marker shows that the command returned to its caller. When the command ends the process
  // itself, as with exit codes 3 and 4, the error log holds just the command's own text.
  std::fputs(s ? "returned ok" : ("returned error: " + s.message()).c_str(), stderr);
  // `_Exit` does not flush C streams, so without this the buffered output could be missing from
  // the logs that the parent reads.
  std::fflush(nullptr);
  std::_Exit(s ? 0 : 1);
}

}  // namespace

TEST(ArchitectureGenerate, DocumentSetsPerFormat) {
  const Mapped m;
  const std::string commit = commit_of(m.repo);
  struct Case {
    std::string format;
    std::size_t documents;
  };
  // The counts include manifest.json. Markdown gives five fixed pages, three subsystem pages and
  // the manifest, 9 in all; json gives architecture.json and the manifest, 2; both gives 8 + 1 + 1
  // = 10.
  for (const Case& c : {Case{"json", 2}, Case{"markdown", 9}, Case{"both", 10}}) {
    SCOPED_TRACE(c.format);
    const fs::path out = m.root() / ("out-" + c.format);
    // The output directory is passed as a relative path, while the message must show it resolved
    // against the repository root.
    EXPECT_EQ(generate(m.root(), "out-" + c.format, options("ai", c.format)),
              "Wrote " + std::to_string(c.documents) + " architecture document(s) to " + out.string() +
                  " (source commit: " + commit + ")\n");
    EXPECT_EQ(files_in(out).size(), c.documents);
    const auto manifest = ag::read_manifest(out / "manifest.json");
    ASSERT_TRUE(manifest.ok()) << manifest.message();
    EXPECT_EQ(manifest->format, c.format);
    EXPECT_EQ(manifest->source_commit, commit);
    EXPECT_TRUE(ag::manifest_contract_problems(*manifest, "ai").empty());
    EXPECT_TRUE(read_text(out / "manifest.json").ends_with("}"));
  }
  // architecture.json must hold the same text as the chapters command's data document plus one
  // final newline, whereas the manifest ends directly at its closing brace.
  const auto builder = ch::render_data_json(m.root(), std::nullopt, ch::Document::ArchitectureData);
  ASSERT_TRUE(builder.ok());
  EXPECT_EQ(read_text(m.root() / "out-json/architecture.json"), *builder + "\n");
  EXPECT_EQ(files_in(m.root() / "out-markdown"),
            (std::vector<std::string>{"DEPENDENCIES.md", "FLOWS.md", "HEALTH.md", "README.md", "SYSTEM.md", "api.md",
                                      "core.md", "manifest.json", "web.md"}));
}

TEST(ArchitectureGenerate, FailuresBeforeWriting) {
  const Mapped m;
  struct Case {
    ag::ArchitectureGenerateOptions o;
    std::string error;
  };
  // The first case has both values wrong and pins that the profile is judged first. In the second,
  // " Reference" passes once trimmed and lowercased, so the format is the one reported, in lower
  // case as 'xml'.
  const Case cases[] = {
      {options("wide", "xml"), "unsupported architecture profile 'wide' \u2014 expected ai, human, or reference"},
      {options(" Reference", "XML"), "unsupported architecture format 'xml' \u2014 expected markdown, json, or both"},
  };
  for (const Case& c : cases) EXPECT_EQ(ag::architecture_generate(m.root(), "out", c.o).error().message, c.error);
  EXPECT_FALSE(fs::exists(m.root() / "out"));

  // --out naming a plain file, relative and absolute.
  fx::write_file(m.root() / "plain", "x");
  // "plain/sub" fails because its parent is a file, the absolute path because it is itself a file.
  // The message names the resolved path in both cases; the text after the colon is left open.
  for (const fs::path& out : {fs::path("plain/sub"), m.root() / "plain"}) {
    const auto r = ag::architecture_generate(m.root(), out, options("ai", "markdown"));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.message().starts_with("failed to create " + (out.is_absolute() ? out : m.root() / out).string() +
                                        ": "))
        << r.message();
  }

  // No index of its own.
  GitRepo bare;
  EXPECT_EQ(ag::architecture_generate(bare.root(), "out", options("ai", "markdown")).message(),
            "No index found \u2014 run morvex generate first");
}

// Page names can coincide. The subsystem README shares README.md with the fixed page, and "co.re"
// and "co-re" both become co-re.md, so the five fixed pages, one subsystem page and the manifest
// make 7 documents instead of 9.
TEST(ArchitectureGenerate, CollidingPageNamesAndNoHistory) {
  const Mapped m(
      [](fx::Records& r) {
        r.subsystems[0].name = "README";  // web
        r.subsystems[1].name = "co.re";
        r.subsystems[2].name = "co-re";
      },
      false);
  EXPECT_EQ(generate(m.root(), m.bundle(), options("Reference", "markdown")),
            "Wrote 7 architecture document(s) to " + m.bundle().string() +
                " (source commit: (no git history at index generation))\n");
  // The surviving README.md carries a heading with the subsystem's name.
  EXPECT_TRUE(read_text(m.bundle() / "README.md").find("\n# README\n") != std::string::npos);
  // The profile was given as "Reference"; the manifest stores the normalized spelling.
  EXPECT_EQ(ag::read_manifest(m.bundle() / "manifest.json")->profile, "reference");
}

TEST(ArchitectureGenerate, HalfRenewedBundleIsStale) {
  const Mapped m;
  generate(m.root(), "docs/architecture", options("ai", "markdown"));
  const std::string old_manifest = read_text(m.bundle() / "manifest.json");
  const std::string old_api = read_text(m.bundle() / "api.md");
  // A directory in the page's place makes the write fail partway through the bundle, whatever
  // rights the test runs with.
  fs::remove(m.bundle() / "SYSTEM.md");
  fs::create_directories(m.bundle() / "SYSTEM.md");
  // Another profile is used so that a renewed page differs from the one the old manifest
  // describes.
  const auto r = ag::architecture_generate(m.root(), "docs/architecture", options("human", "markdown"));
  EXPECT_EQ(r.message(), "failed to write SYSTEM.md: Is a directory");
  // Earlier documents were renewed, later ones and the manifest kept.
  EXPECT_NE(read_text(m.bundle() / "README.md").find("Provenance legend"), std::string::npos);
  EXPECT_EQ(read_text(m.bundle() / "api.md"), old_api);
  EXPECT_EQ(read_text(m.bundle() / "manifest.json"), old_manifest);
  // The kept manifest still says "ai", so the profile agrees and the digests alone reveal the
  // mixture. README.md was replaced before the failure and SYSTEM.md is now a directory; the other
  // pages still match.
  EXPECT_EQ(stale_message(m.root(), "docs/architecture"),
            "stale: architecture bundle check failed:\n- modified document: README.md (digest mismatch)\n- modified "
            "document: SYSTEM.md (could not read: Is a directory)");
}

TEST(ArchitectureGenerate, CleanRemovesOnlyOrphans) {
  const Mapped m;
  generate(m.root(), "docs/architecture", options("ai", "both"));
  fx::write_file(m.bundle() / "notes.md", "mine");
  generate(m.root(), "docs/architecture", options("ai", "markdown"));
  EXPECT_TRUE(fs::exists(m.bundle() / "architecture.json"));  // without --clean it stays
  // The markdown run before this left architecture.json out of the manifest. Generating both
  // formats again lists it once more, so the clean run that follows finds it as a document it no
  // longer produces. notes.md was not generated and must survive.
  generate(m.root(), "docs/architecture", options("ai", "both"));
  generate(m.root(), "docs/architecture", options("ai", "markdown", true));
  EXPECT_FALSE(fs::exists(m.bundle() / "architecture.json"));
  EXPECT_TRUE(fs::exists(m.bundle() / "notes.md"));
  // The extra notes.md does not make the bundle stale: the check looks at listed documents, not at
  // whatever else lies in the directory.
  EXPECT_EQ(stale_message(m.root(), "docs/architecture"), "fresh");
}

// Each edit is tried alone in its own repository, then all are applied to one. A new case must
// therefore work on a path that the others leave alone, and its finding must also be added to the
// combined text at the end.
TEST(ArchitectureCheck, StaleFindings) {
  using Edit = void (*)(const Mapped&);
  struct Case {
    std::string what;
    Edit edit;
    std::string findings;
  };
  const Case cases[] = {
      {"edited input", [](const Mapped& m) { fx::write_file(m.root() / "api/server.rs", "// changed\n"); },
       "- changed input: api/server.rs (digest mismatch)"},
      {"deleted input", [](const Mapped& m) { fs::remove(m.root() / "core/store.rs"); },
       "- changed input: core/store.rs (missing)"},
      {"new input", [](const Mapped& m) { fx::write_file(m.root() / "core/extra.rs", "pub fn extra() {}\n"); },
       "- changed input: core/extra.rs (new indexable file)"},
      {"morvex.toml not among the inputs",
       [](const Mapped& m) {
         // The file stays on disk and only its manifest entry goes, so the check meets it as a
         // file the bundle does not know.
         edit_manifest(m.bundle(), [](ag::ArchitectureManifest& x) {
           std::erase_if(x.inputs, [](const ag::ManifestInput& i) { return i.path == "morvex.toml"; });
         });
       },
       "- changed input: morvex.toml (new indexable file)"},
      {"edited page", [](const Mapped& m) { fx::write_file(m.bundle() / "api.md", "edited"); },
       "- modified document: api.md (digest mismatch)"},
      {"deleted page", [](const Mapped& m) { fs::remove(m.bundle() / "HEALTH.md"); },
       "- modified document: HEALTH.md (missing)"},
      {"page made a directory",
       [](const Mapped& m) {
         fs::remove(m.bundle() / "FLOWS.md");
         fs::create_directories(m.bundle() / "FLOWS.md");
       },
       "- modified document: FLOWS.md (could not read: Is a directory)"},
      {"page made a FIFO",
       [](const Mapped& m) {
         // Opening a FIFO for reading normally blocks until a writer appears, so the check has to
         // look at the file type before reading. The ASSERT below leaves just this lambda.
         fs::remove(m.bundle() / "core.md");
         ASSERT_EQ(::mkfifo((m.bundle() / "core.md").c_str(), 0600), 0);
       },
       "- modified document: core.md (could not read: not a regular file)"},
      {"duplicate input and document",
       [](const Mapped& m) {
         edit_manifest(m.bundle(), [](ag::ArchitectureManifest& x) {
           // The repeated entry has a digest that cannot match, yet the expected findings show no
           // mismatch: a repeated path is reported as such and its digest is not compared.
           x.inputs.push_back({x.inputs.front().path, "not compared"});
           x.documents.push_back(x.documents.front());
         });
       },
       "- duplicate manifest input: Cargo.toml\n- duplicate generated document: DEPENDENCIES.md"},
      {"unsafe paths",
       [](const Mapped& m) {
         edit_manifest(m.bundle(), [](ag::ArchitectureManifest& x) {
           // One path is absolute and the other climbs out of the bundle. Each is reported for its
           // form alone, without a "missing" or digest finding.
           x.inputs.push_back({"/etc/passwd", "x"});
           x.documents.push_back({"../outside.md", "x"});
         });
       },
       "- unsafe generated path in prior manifest: '/etc/passwd'\n- unsafe generated path in prior manifest: "
       "'../outside.md'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Mapped m;
    generate(m.root(), "docs/architecture", options("ai", "markdown"));
    // Confirms the bundle was fresh before the edit, so the finding below can come from nothing
    // else.
    ASSERT_EQ(stale_message(m.root(), "docs/architecture"), "fresh");
    c.edit(m);
    EXPECT_EQ(stale_message(m.root(), "docs/architecture"), "stale: architecture bundle check failed:\n" + c.findings);
  }

  // All together, in the fixed order, after the contract problems.
  const Mapped m;
  // Generated as "human" and checked as "ai": the profile mismatch is listed first and does not
  // stop the comparison of files.
  generate(m.root(), "docs/architecture", options("human", "markdown"));
  for (const Case& c : cases) c.edit(m);
  const std::string all = stale_message(m.root(), "docs/architecture", "ai");
  // Inputs come in manifest order, which puts the appended Cargo.toml duplicate and '/etc/passwd'
  // after core/store.rs. Files on disk that the manifest lacks follow, then the documents in
  // manifest order, again with the appended entries last.
  EXPECT_EQ(all,
            "stale: architecture bundle check failed:\n- rendering profile mismatch: manifest 'human', expected 'ai'\n"
            "- changed input: api/server.rs (digest mismatch)\n- changed input: core/store.rs (missing)\n"
            "- duplicate manifest input: Cargo.toml\n- unsafe generated path in prior manifest: '/etc/passwd'\n"
            "- changed input: core/extra.rs (new indexable file)\n- changed input: morvex.toml (new indexable "
            "file)\n- modified document: FLOWS.md (could not "
            "read: Is a directory)\n- modified document: HEALTH.md (missing)\n- modified document: api.md (digest "
            "mismatch)\n- modified document: core.md (could not read: not a regular file)\n- duplicate generated "
            "document: DEPENDENCIES.md\n- unsafe generated path in prior manifest: '../outside.md'");
}

TEST(ArchitectureCheck, ProfileUsageAndAbsoluteOut) {
  const Mapped m;
  // The bundle lies beside the repository, not inside it, so the test has to remove it itself at
  // the end.
  const fs::path out = m.root().parent_path() / (m.root().filename().string() + "-bundle");
  generate(m.root(), out, options("ai", "markdown"));
  // A valid profile that differs from the manifest's makes the bundle stale, after trimming and
  // lowercasing. An unknown profile or an absent manifest is a usage error instead, as the next
  // two checks show.
  EXPECT_EQ(stale_message(m.root(), out, " HUMAN "),
            "stale: architecture bundle check failed:\n- rendering profile mismatch: manifest 'ai', expected 'human'");
  EXPECT_EQ(stale_message(m.root(), out, "wide"),
            "usage: unsupported architecture profile 'wide' \u2014 expected ai, human, or reference");
  EXPECT_EQ(stale_message(m.root(), "docs/architecture"),
            "usage: failed to read architecture manifest " + m.bundle().string() +
                "/manifest.json: No such file or directory");
  const auto r = ag::architecture_check(m.root(), out, {"ai", false, false});
  ASSERT_TRUE(std::holds_alternative<ag::ArchitectureCheckReport>(r)) << stale_message(m.root(), out);
  const auto& report = std::get<ag::ArchitectureCheckReport>(r);
  EXPECT_EQ(report.manifest, out / "manifest.json");
  // The manifest does not list itself, so this is 8 where generate reports 9 written.
  EXPECT_EQ(report.documents, 8u);
  EXPECT_EQ(report.inputs, m.records.project.file_hashes.size());
  fs::remove_all(out);
}

TEST(ArchitectureCheck, EvaluateFreshAndModelFailure) {
  const Mapped m;
  generate(m.root(), "docs/architecture", options("ai", "markdown"));
  const auto fresh = ag::architecture_check_evaluate(m.root(), "docs/architecture", {"ai", false, false});
  ASSERT_TRUE(fresh.ok()) << fresh.message();
  const auto& f = std::get<ag::outcome::Fresh>(*fresh);
  // The number of proposed descriptions is taken from the summary, while the other health figures
  // are fixed by the fixture: 9 fresh comments and one unassigned file out of five.
  EXPECT_EQ(ag::render_fresh_check(f.report, f.summary),
            "Architecture bundle is fresh: " + std::to_string(f.report.inputs) + " input(s), 8 document(s), manifest " +
                m.bundle().string() +
                "/manifest.json\nDocumentation health (advisory unless a --fail-on-* flag is set):\n- Authored docs: "
                "9 fresh, 0 stale, 0 unavailable, 0 unsupported\n- Production files unassigned to a subsystem: 1/5\n- "
                "Proposed (heuristic) file descriptions: " +
                std::to_string(f.summary.proposed_descriptions));
  // The unassigned policy fails on the fixture's one unassigned file; the stale-docs one
  // passes without stale documentation.
  const auto policy = ag::architecture_check_evaluate(m.root(), "docs/architecture", {"ai", true, true});
  ASSERT_TRUE(policy.ok());
  EXPECT_EQ(std::get<ag::outcome::PolicyFailed>(*policy).violations,
            (std::vector<std::string>{
                "--fail-on-unassigned: 1 of 5 production file(s) are not assigned to a declared subsystem"}));
  EXPECT_TRUE(std::holds_alternative<ag::outcome::Fresh>(
      *ag::architecture_check_evaluate(m.root(), "docs/architecture", {"ai", true, false})));

  // The bundle itself is still intact here; a full evaluation needs the index as well and reports
  // its absence as an error, not as staleness.
  fs::remove(m.root() / ".morvex/project.json");
  EXPECT_EQ(ag::architecture_check_evaluate(m.root(), "docs/architecture", {"ai", false, false}).message(),
            "No index found \u2014 run morvex generate first");
}

using ArchitectureCheckDeathTest = testing::Test;

// GoogleTest runs suites whose names end in DeathTest ahead of the others, which is why this one
// has its own alias. Output goes to files because the two streams are compared separately and in
// full, so the pattern given to EXPECT_EXIT stays empty.
TEST_F(ArchitectureCheckDeathTest, ExitCodesAndStreams) {
  const Mapped m;
  generate(m.root(), "docs/architecture", options("ai", "markdown"));
  // The logs sit inside the repository, and the first run below still finds the bundle fresh, so
  // they do not count as new inputs.
  const fs::path logs = m.root() / ".logs";
  fs::create_directories(logs);
  auto out = [&] { return read_text(logs / "out.txt"); };
  auto err = [&] { return read_text(logs / "err.txt"); };

  EXPECT_EXIT(run_check_in_child(m.root(), logs, {"ai", false, false}), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(out().starts_with("Architecture bundle is fresh: ")) << out();
  EXPECT_EQ(err(), "returned ok");

  // A policy failure still prints the health summary on standard output; the reason goes to
  // standard error and the exit code is 4.
  EXPECT_EXIT(run_check_in_child(m.root(), logs, {"ai", false, true}), testing::ExitedWithCode(4), "");
  EXPECT_EQ(out(),
            "Documentation health (advisory unless a --fail-on-* flag is set):\n- Authored docs: 9 fresh, 0 stale, 0 "
            "unavailable, 0 unsupported\n- Production files unassigned to a subsystem: 1/5\n- Proposed (heuristic) "
            "file descriptions: " +
                std::to_string(std::get<ag::outcome::Fresh>(
                                   *ag::architecture_check_evaluate(m.root(), "docs/architecture", {"ai", false, false}))
                                   .summary.proposed_descriptions) +
                "\n");
  EXPECT_EQ(err(),
            "architecture check: documentation-health policy FAILED (exit 4)\n- --fail-on-unassigned: 1 of 5 "
            "production file(s) are not assigned to a declared subsystem\n");

  // With both policies switched on and one of them bound to fail, staleness still wins: exit code
  // 3, nothing on standard output and no word of the policy.
  fx::write_file(m.bundle() / "api.md", "edited");
  EXPECT_EXIT(run_check_in_child(m.root(), logs, {"ai", true, true}), testing::ExitedWithCode(3), "");
  EXPECT_EQ(out(), "");
  EXPECT_EQ(err(),
            "architecture check: projection is STALE (exit 3) \u2014 regenerate with `morvex architecture generate`\n"
            "architecture bundle check failed:\n- modified document: api.md (digest mismatch)\n");

  EXPECT_EXIT(run_check_in_child(m.root(), logs, {"wide", false, false}), testing::ExitedWithCode(1), "");
  EXPECT_EQ(err(), "returned error: unsupported architecture profile 'wide' \u2014 expected ai, human, or reference");
}

TEST(ArchitecturePrint, PagesAndSubsystems) {
  const Mapped m([](fx::Records& r) { r.subsystems[0].name = "web.front"; });
  generate(m.root(), "docs/architecture", options("ai", "markdown"));
  std::string joined;
  // This is the print order, which differs from the sorted directory listing: the fixed pages in
  // their own sequence, then the subsystems by name.
  for (const char* name : {"README.md", "SYSTEM.md", "DEPENDENCIES.md", "FLOWS.md", "HEALTH.md", "api.md",
                                  "core.md", "web-front.md"}) {
    // The separator goes between pages, so none stands before the first or after the last.
    if (!joined.empty()) joined += "\n---\n\n";
    joined += read_text(m.bundle() / name);
  }
  // Default options give the same text as the bundle generated with the "ai" profile.
  EXPECT_EQ(*ag::architecture_print(m.root(), {}), joined);

  const std::string page = read_text(m.bundle() / "web-front.md");
  EXPECT_EQ(*ag::architecture_print(m.root(), {"ai", "web.front"}), page);
  EXPECT_EQ(*ag::architecture_print(m.root(), {"ai", "web front"}), page);  // the same stem
  EXPECT_EQ(ag::architecture_print(m.root(), {"ai", "nosuch"}).message(),
            "unknown subsystem 'nosuch' \u2014 not present in the architecture model");
  EXPECT_EQ(ag::architecture_print(m.root(), {"XL", std::nullopt}).message(),
            "unsupported architecture profile 'xl' \u2014 expected ai, human, or reference");
  GitRepo bare;
  EXPECT_EQ(ag::architecture_print(bare.root(), {}).message(), "No index found \u2014 run morvex generate first");
}

TEST(ArchitectureManifestCmd, PrintsTheDecodedManifest) {
  const Mapped m;
  const fs::path out = m.root() / "elsewhere";
  generate(m.root(), out, options("ai", "markdown"));
  const std::string written = read_text(out / "manifest.json");
  // Puts an unknown key in front by replacing the opening brace. The command must print the
  // original text without that key, which shows that it decodes and encodes the manifest again
  // instead of copying the file.
  fx::write_file(out / "manifest.json", "{\"extra\": 1," + written.substr(1));
  testing::internal::CaptureStdout();
  // An absolute --out ignores the root.
  const base::Status s = ag::architecture_manifest_cmd("/nonexistent", out, " AI");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), written + "\n");
  EXPECT_TRUE(s.ok()) << s.message();

  EXPECT_EQ(ag::architecture_manifest_cmd(m.root(), out, "human").message(),
            "invalid architecture manifest:\n- rendering profile mismatch: manifest 'ai', expected 'human'");
  // A manifest without inputs could not reveal a changed source, so it breaks the contract even
  // though it decodes.
  edit_manifest(out, [](ag::ArchitectureManifest& x) { x.inputs.clear(); });
  EXPECT_EQ(ag::architecture_manifest_cmd(m.root(), out, "ai").message(),
            "invalid architecture manifest:\n- manifest contains no source/config input digests");
  // The manifest still has no inputs at this point, so this also pins that the profile is judged
  // before the manifest's contents.
  EXPECT_EQ(ag::architecture_manifest_cmd(m.root(), out, "wide").message(),
            "unsupported architecture profile 'wide' \u2014 expected ai, human, or reference");
}

TEST(ArchitectureCheck, StaleDocumentationPolicy) {
  // Not const, unlike most fixtures here, because the records and the index are renewed after the
  // second commit.
  Mapped m;
  // A later commit changes the body of `count` under its unchanged doc comment.
  std::string model = read_text(m.root() / "core/model.rs");
  const std::size_t at = model.find("    0\n");
  ASSERT_NE(at, std::string::npos);
  // Six characters are replaced by six: four spaces, the digit and the newline. The doc comment
  // above is left untouched, which is what makes it stale.
  model.replace(at, 6, "    1\n");
  fx::write_file(m.root() / "core/model.rs", model);
  // Commit first, then record the new id and the new hashes, then generate. The index would
  // otherwise describe the text and commit from before the change.
  m.repo.commit("count changes");
  m.records.project.generated_at_commit = commit_of(m.repo);
  m.reindex();
  generate(m.root(), "docs/architecture", options("ai", "markdown"));

  const auto advisory = ag::architecture_check_evaluate(m.root(), "docs/architecture", {"ai", false, false});
  ASSERT_TRUE(advisory.ok()) << advisory.message();
  const auto& fresh = std::get<ag::outcome::Fresh>(*advisory);
  // Guards the rest of the test: with a count of zero the stale-docs policy would have nothing to
  // fail on.
  ASSERT_GT(fresh.summary.authored_stale, 0u);
  const std::string stale = std::to_string(fresh.summary.authored_stale);
  EXPECT_NE(ag::render_fresh_check(fresh.report, fresh.summary).find(", " + stale + " stale, "), std::string::npos);

  const std::string stale_docs = "--fail-on-stale-docs: " + stale +
                                 " authored documentation comment(s) are stale (unavailable and unsupported evidence "
                                 "is not counted)";
  const std::string unassigned = "--fail-on-unassigned: 1 of 5 production file(s) are not assigned to a declared "
                                 "subsystem";
  const auto one = ag::architecture_check_evaluate(m.root(), "docs/architecture", {"ai", true, false});
  // The unassigned file is still there, but a violation is listed only for a policy that is
  // switched on. With both on, the stale-docs line comes first.
  EXPECT_EQ(std::get<ag::outcome::PolicyFailed>(*one).violations, std::vector<std::string>{stale_docs});
  const auto both = ag::architecture_check_evaluate(m.root(), "docs/architecture", {"ai", true, true});
  EXPECT_EQ(std::get<ag::outcome::PolicyFailed>(*both).violations, (std::vector<std::string>{stale_docs, unassigned}));
  EXPECT_EQ(std::get<ag::outcome::PolicyFailed>(*both).summary, fresh.summary);
}

// A bundle records the documentation health of its model with the commit whose history
// it read. A check of the fresh bundle reports that record, without reading the history
// again, while the index describes the bundle's inputs and no commit since the recorded
// one touched an input; otherwise it builds the model. The record is marked with a count
// the model never gives, to tell which one a check reported.
TEST(ArchitectureCheck, ReportsTheRecordedHealthWhileTheInputsHistoryStands) {
  Mapped m;
  generate(m.root(), "docs/architecture", options("ai", "markdown"));
  auto manifest = ag::read_manifest(m.bundle() / "manifest.json");
  ASSERT_TRUE(manifest.ok());
  ASSERT_TRUE(manifest->documentation_health.has_value());
  EXPECT_EQ(manifest->documentation_health->commit, commit_of(m.repo));
  // Returns the health reported by a fresh check. For an error or another outcome it gives a
  // default summary, so the test continues to its comparison instead of throwing from std::get.
  const auto summary = [&] {
    const auto r = ag::architecture_check_evaluate(m.root(), "docs/architecture", {"ai", false, false});
    EXPECT_TRUE(r.ok()) << r.message();
    return r.ok() && std::holds_alternative<ag::outcome::Fresh>(*r) ? std::get<ag::outcome::Fresh>(*r).summary
                                                                    : ag::DocumentationHealthSummary{};
  };
  const ag::DocumentationHealthSummary computed = summary();
  EXPECT_EQ(manifest->documentation_health->summary, computed);
  // The manifest holds no digest of itself, so altering the recorded summary leaves the bundle
  // fresh. The literal here must equal kMarked below.
  const auto mark = [&] {
    edit_manifest(m.bundle(), [](ag::ArchitectureManifest& x) { x.documentation_health->summary.authored_unsupported = 777; });
  };
  constexpr std::uint64_t kMarked = 777;

  mark();
  EXPECT_EQ(summary().authored_unsupported, kMarked) << "same commit";
  // HEAD now moves past the recorded commit twice, once with the bundle and once with a file that
  // is not an input. Comparing HEAD with the recorded id alone would drop a record that still
  // holds.
  m.repo.commit("the bundle");
  fx::write_file(m.root() / "notes.txt", "not an input\n");
  m.repo.commit("notes");
  EXPECT_EQ(summary().authored_unsupported, kMarked) << "commits that touch no input";

  // An input edited and put back: its text is the bundle's, its history is not.
  const std::string model = read_text(m.root() / "core/model.rs");
  // Two commits touch the input while its final text matches the bundle's digest. The bundle stays
  // fresh, but the age of its documentation has to be read from the history again.
  fx::write_file(m.root() / "core/model.rs", model + "// edited\n");
  m.repo.commit("edit");
  fx::write_file(m.root() / "core/model.rs", model);
  m.repo.commit("put back");
  EXPECT_EQ(summary(), computed) << "an input's history moved";

  // The recorded commit is no ancestor of HEAD.
  generate(m.root(), "docs/architecture", options("ai", "markdown"));
  mark();
  // An orphan branch keeps the files but has no parent commits, so the bundle still matches while
  // the recorded commit cannot be reached from HEAD.
  m.repo.git({"checkout", "-q", "--orphan", "elsewhere"});
  m.repo.commit("the same tree, another history");
  EXPECT_NE(summary().authored_unsupported, kMarked) << "another history";

  // No record (an older bundle), or an index of other inputs.
  m.repo.git({"checkout", "-q", "main"});
  generate(m.root(), "docs/architecture", options("ai", "markdown"));
  // Without the optional record the check falls back on building the model, and the bundle still
  // counts as fresh.
  edit_manifest(m.bundle(), [](ag::ArchitectureManifest& x) { x.documentation_health.reset(); });
  EXPECT_EQ(summary(), computed) << "no record";
  generate(m.root(), "docs/architecture", options("ai", "markdown"));
  mark();
  // Changes the hash in the index alone; the source on disk still matches the bundle, so the
  // result is fresh but the record may not be used. The index is written directly because
  // reindex() would restore the real hash.
  m.records.project.file_hashes["core/model.rs"] = std::string(64, '0');
  fx::write_index(m.root(), m.records);
  EXPECT_NE(summary().authored_unsupported, kMarked) << "the index describes other inputs";
}
