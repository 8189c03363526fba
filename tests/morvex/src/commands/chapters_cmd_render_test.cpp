/*
 * Renders the chapters and architecture documents from an index on disk and compares whole texts,
 * failure messages and printed output. Tests start from a shared fixture, committed to git or left
 * as plain files, change index files where needed, then call the renderer or the commands, whose
 * output is caught by pointing fd 1 at a file. The failure cases pin an order of steps: a missing
 * project.json wins over a broken files.json, subsystems.json is read before files.json, and the
 * subsystem filter comes after symbols.json. A broken edges.json costs only a warning. The last
 * test feeds altered documents to the validator.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include <nlohmann/json.hpp>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/architecture_fixture.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/index_records.hpp"
#include "morvex/src/git_repo.hpp"
#include "morvex/src/temp_repo.hpp"
#include "source_dir.hpp"

namespace ch = morvex::commands::chapters_cmd;
namespace fx = morvex_test::architecture_fixture;
namespace fs = std::filesystem;
using ch::Document;
using morvex_test::GitRepo;
using morvex_test::TempRepo;

namespace {

// Binary mode keeps the bytes as they are. A file that can't be opened gives an empty string, so a
// missing golden file shows up as a failed comparison.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Compares with the golden file, or writes it when MORVEX_WRITE_GOLDEN is set.
void expect_golden(const std::string& text, const std::string& name) {
  // The path leads into the source tree, not the build directory, so a rewritten golden file lands
  // where it is kept.
  const fs::path path = test_support::source_dir() / "tests/morvex/src/commands/golden" / name;
  if (std::getenv("MORVEX_WRITE_GOLDEN") != nullptr) {
    // Rendered text has no final line feed; it is added both here and in the comparison, and the
    // two must stay in step.
    fx::write_file(path, text + "\n");
    return;
  }
  EXPECT_EQ(text + "\n", read_text(path)) << name;
}

// The fixture in a git repository with everything committed.
struct Committed {
  // Members are initialized in the order of declaration: the repository has to exist before the
  // fixture is written into it, and the constructor body commits only after both.
  GitRepo repo;
  fx::Records records = fx::write(repo.root());
  Committed() { repo.commit("fixture"); }
  const fs::path& root() const { return repo.root(); }
};

// ASSERT macros can't be used in a function that returns a value, so a failure is recorded with
// EXPECT and the caller goes on with an empty string.
std::string render(const fs::path& root, Document document, std::optional<std::string> subsystem = std::nullopt) {
  auto text = ch::render_data_json(root, subsystem, document);
  EXPECT_TRUE(text.ok()) << text.message();
  return text.ok() ? *text : "";
}

}  // namespace

TEST(RenderDataJson, GoldenDocuments) {
  const Committed fixture;
  expect_golden(render(fixture.root(), Document::Chapters), "chapters.json");
  expect_golden(render(fixture.root(), Document::Chapters, "api"), "chapters_api.json");
  expect_golden(render(fixture.root(), Document::ArchitectureData), "architecture.json");
  expect_golden(render(fixture.root(), Document::ArchitectureData, "api"), "architecture_api.json");
}

namespace {

// What a command printed on standard output (fd 1 redirected to a file) and returned.
struct Printed {
  base::Status status;
  std::string out;
};

// `into` is read back unless it is a device.
Printed run_printing(const std::function<base::Status()>& run, const fs::path& into) {
  // Text still buffered from earlier output must leave through the old descriptor, or it would end
  // up in the file and be taken for the command's.
  std::fflush(stdout);
  const int saved = ::dup(1);
  // Callers reuse one path for several runs. Without O_TRUNC a shorter second output would keep
  // the tail of the first.
  const int fd = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 1);
  ::close(fd);
  base::Status status = run();
  // The command's text may still sit in the stdio buffer, so it has to be flushed before fd 1 is
  // pointed back; otherwise it would reach the real standard output and be missing here.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  // A run into /dev/full leaves the error flag set on stdout, and it would stay set for whatever
  // prints next in this process.
  std::clearerr(stdout);
  // Reading /dev/full yields zero bytes without end, so only a regular file is read back.
  return {std::move(status), fs::is_regular_file(into) ? read_text(into) : ""};
}

// The fixture without git: doc freshness is unavailable.
struct Plain {
  TempRepo repo;
  fx::Records records = fx::write(repo.root);
  const fs::path& root() const { return repo.root; }
  fs::path index_file(const std::string& name) const { return repo.root / ".morvex" / name; }
  // Const because only the disk changes, which lets the case tables take a const Plain& and still
  // damage the index.
  void write(const std::string& rel, std::string_view text) const { repo.write(rel, text); }
  void replace(const std::string& name, const std::function<void(const fs::path&)>& make) const {
    // The old entry has to go first, since creating a directory, link or FIFO fails on a name that
    // is taken. remove_all also clears a directory with content.
    fs::remove_all(index_file(name));
    make(index_file(name));
  }
};

}  // namespace

TEST(RenderDataJson, FailuresInStepOrder) {
  // The expected message is a function because most texts contain the path of the temporary repo,
  // which is known only once the Plain for that case exists.
  struct Case {
    const char* name;
    std::function<void(const Plain&)> setup;
    std::optional<std::string> subsystem;
    std::function<std::string(const Plain&)> message;
  };
  const auto path = [](const Plain& p, const char* name) { return p.index_file(name).string(); };
  const auto directory = [](const fs::path& at) { fs::create_directory(at); };
  // The ASSERT returns from this lambda alone, so after a failed mkfifo the case still runs and
  // then fails on its message.
  const auto fifo = [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
  // Each setup breaks a valid index in one place, or in several where the case is about which
  // error comes first. The first case has a missing project.json, a broken files.json, a broken
  // morvex.toml and an unknown subsystem, and only the first of these is reported.
  const Case cases[] = {
      {"no index, and everything else broken too",
       [](const Plain& p) {
         fs::remove(p.index_file("project.json"));
         p.write(".morvex/files.json", "{");
         p.write("morvex.toml", "[[[");
       },
       "nope", [](const Plain&) { return "No index found \u2014 run morvex generate first"; }},
      {"project.json a dangling link",
       [](const Plain& p) { p.replace("project.json", [](const fs::path& at) { fs::create_symlink("gone", at); }); },
       std::nullopt, [](const Plain&) { return "No index found \u2014 run morvex generate first"; }},
      {"project.json a directory", [&](const Plain& p) { p.replace("project.json", directory); }, std::nullopt,
       [&](const Plain& p) { return "failed to read " + path(p, "project.json") + ": Is a directory"; }},
      {"project.json a FIFO", [&](const Plain& p) { p.replace("project.json", fifo); }, std::nullopt,
       [&](const Plain& p) { return "failed to read " + path(p, "project.json") + ": not a regular file"; }},
      {"project.json malformed", [](const Plain& p) { p.write(".morvex/project.json", "{\"name\": "); }, std::nullopt,
       [&](const Plain& p) {
         // The text has 9 characters, and the end of input is reported one past the last of them,
         // at column 10.
         return "failed to parse " + path(p, "project.json") + ": EOF while parsing a value at line 1 column 10";
       }},
      {"subsystems.json missing, files.json broken",
       [](const Plain& p) {
         fs::remove(p.index_file("subsystems.json"));
         p.write(".morvex/files.json", "{");
       },
       std::nullopt,
       [&](const Plain& p) { return "failed to read " + path(p, "subsystems.json") + ": No such file or directory"; }},
      {"subsystems.json with a member twice",
       [](const Plain& p) {
         p.write(".morvex/subsystems.json",
                 R"([{"name": "a", "name": "b", "purpose": "", "files": [], "interface_symbols": [],
  "hotspot_files": [], "internal_edge_density": 0.0, "external_callers": 0}])");
       },
       std::nullopt,
       [&](const Plain& p) {
         // Column 16 is the opening quote of the second "name" key, so the error points at the
         // repeated key and not at its value.
         return "failed to parse " + path(p, "subsystems.json") + ": duplicate field `name` at line 1 column 16";
       }},
      {"files.json with a wrong word",
       [](const Plain& p) {
         p.write(".morvex/files.json",
                 R"([{"path": "a.rs", "layer": 1, "file_kind": "prod", "description": "", "exports": [],
  "hotspot": false, "fan_in": 0, "risk_score": 0.0}])");
       },
       std::nullopt,
       [&](const Plain& p) {
         // An unknown variant is reported where its value starts: the quote before prod is the
         // 44th character.
         return "failed to parse " + path(p, "files.json") +
                ": unknown variant `prod`, expected one of `production`, `test`, `fixture`, `generated`, `vendor`, "
                "`example`, `benchmark`, `script` at line 1 column 44";
       }},
      {"files.json with a layer above 255",
       [](const Plain& p) {
         p.write(".morvex/files.json",
                 R"([{"path": "a.rs", "layer": 256, "file_kind": "production", "description": "", "exports": [],
  "hotspot": false, "fan_in": 0, "risk_score": 0.0}])");
       },
       std::nullopt,
       [&](const Plain& p) {
         // 256 is the smallest value that doesn't fit in 8 bits; the column is that of its first
         // digit.
         return "failed to parse " + path(p, "files.json") +
                ": invalid value: integer `256`, expected u8 at line 1 column 28";
       }},
      {"symbols.json a link to a device",
       [](const Plain& p) {
         p.replace("symbols.json", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); });
       },
       std::nullopt,
       [&](const Plain& p) { return "failed to read " + path(p, "symbols.json") + ": not a regular file"; }},
      {"symbols.json without a member",
       [](const Plain& p) { p.write(".morvex/symbols.json", R"([{"stable_id": "x", "name": "n"}])"); }, std::nullopt,
       [&](const Plain& p) {
         // The record starts at column 2 and its closing brace is at column 32. Only there is it
         // certain that a member is missing, and kind is the first one absent.
         return "failed to parse " + path(p, "symbols.json") + ": missing field `kind` at line 1 column 32";
       }},
      {"symbols.json with a line past 32 bits",
       [](const Plain& p) {
         // A record may also be an array of its members in order. The sixth value is 2 to the
         // power of 32, one more than a u32 can hold.
         p.write(".morvex/symbols.json",
                 R"([["x", "n", "Function", "f", 1, 4294967296, "Public", 0, [], [], null]])");
       },
       std::nullopt,
       [&](const Plain& p) {
         return "failed to parse " + path(p, "symbols.json") +
                ": invalid value: integer `4294967296`, expected u32 at line 1 column 33";
       }},
      {"the filter comes after the index is read", [](const Plain& p) { p.write(".morvex/symbols.json", "[1]"); },
       "nope",
       [&](const Plain& p) {
         // With both an unreadable record and the unknown subsystem "nope", the parse error wins:
         // the list of available names can't be relied on before the index is loaded.
         return "failed to parse " + path(p, "symbols.json") +
                ": invalid type: integer `1`, expected struct SymbolEntry at line 1 column 2";
       }},
      {"a filter that differs in case", [](const Plain&) {}, "API",
       [](const Plain&) { return "unknown subsystem 'API' \u2014 available: api, core, web"; }},
      {"a filter on an index without subsystems", [](const Plain& p) { p.write(".morvex/subsystems.json", "[]"); },
       "api", [](const Plain&) { return "unknown subsystem 'api' \u2014 available: "; }},
  };
  // Each case goes through four calls, the renderer for both documents and then both commands, and
  // all must give the same message.
  for (const Case& c : cases) {
    // A new fixture per case, since the setup leaves this one damaged.
    const Plain p;
    c.setup(p);
    for (const Document document : {Document::Chapters, Document::ArchitectureData}) {
      const auto text = ch::render_data_json(p.root(), c.subsystem, document);
      ASSERT_FALSE(text.ok()) << c.name;
      EXPECT_EQ(text.message(), c.message(p)) << c.name;
    }
    // Nothing is printed after a failure.
    const Printed chapters = run_printing([&] { return ch::chapters_cmd(p.root(), c.subsystem); }, p.root() / "out");
    EXPECT_EQ(chapters.status.message(), c.message(p)) << c.name;
    EXPECT_EQ(chapters.out, "") << c.name;
    const Printed data =
        run_printing([&] { return ch::architecture_data_cmd(p.root(), c.subsystem, true); }, p.root() / "out");
    EXPECT_EQ(data.status.message(), c.message(p)) << c.name;
    EXPECT_EQ(data.out, "") << c.name;
  }
}

TEST(RenderDataJson, ArchitectureDataNeedsJsonBeforeAnything) {
  // This directory has no index either, so getting the --json message shows that the flag is
  // checked before the disk is looked at. chapters_cmd has no such flag and reports the missing
  // index for the same directory.
  const TempRepo empty;
  const auto status = ch::architecture_data_cmd(empty.root, std::nullopt, false);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "morvex architecture data currently requires --json");
  EXPECT_EQ(ch::chapters_cmd(empty.root, std::nullopt).message(), "No index found \u2014 run morvex generate first");
}

TEST(RenderDataJson, EdgesMissingUnreadableOrCorrupt) {
  const Plain p;
  // A valid but empty edge list gives the reference texts. The broken variants below must render
  // exactly the same, which means that they count as having no edges.
  p.write(".morvex/edges.json", "[]");
  const std::string chapters_without = render(p.root(), Document::Chapters);
  const std::string data_without = render(p.root(), Document::ArchitectureData);
  // Guards the reference itself: if it still held a dependency, equality with it would not show
  // that dependencies are dropped.
  EXPECT_EQ(chapters_without.find("\"to_subsystem\""), std::string::npos);

  const std::string edges = p.index_file("edges.json").string();
  // Builds the whole expected line, including the path and the final line feed, so that extra or
  // repeated warnings fail the comparison too.
  const auto warning = [&](const std::string& error) {
    return "warning: ignoring " + edges + ": " + error +
           "; dependencies are missing until `morvex generate` rewrites it\n";
  };
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string stderr_text;
  };
  // A missing file stays silent, while one that exists but can't be used is named in a warning.
  // Neither makes the command fail.
  const Case cases[] = {
      {"missing", [&] { fs::remove(edges); }, ""},
      {"a directory", [&] { fs::create_directory(edges); }, warning("Is a directory")},
      {"not JSON", [&] { p.write(".morvex/edges.json", "[{\"from\": "); },
       warning("EOF while parsing a value at line 1 column 11")},
      {"wrong records", [&] { p.write(".morvex/edges.json", "[{\"from\": \"a\", \"to\": \"b\", \"kind\": \"uses\"}]"); },
       warning("unknown variant `uses`, expected one of `import`, `call`, `trait` at line 1 column 35")},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left behind: the directory made by the second case would block
    // the file written by the third.
    fs::remove_all(edges);
    c.setup();
    ::testing::internal::CaptureStderr();
    const std::string chapters = render(p.root(), Document::Chapters);
    // Standard error is captured separately for the renderer and the command, so each must give
    // the warning once by itself.
    const std::string chapters_err = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    // The redirection of fd 1 sits inside the capture of standard error; they use different
    // descriptors, so the warning doesn't mix with the document.
    const Printed data = run_printing([&] { return ch::architecture_data_cmd(p.root(), std::nullopt, true); },
                                      p.root() / "out");
    const std::string data_err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(chapters, chapters_without) << c.name;
    EXPECT_EQ(chapters_err, c.stderr_text) << c.name;
    EXPECT_TRUE(data.status.ok()) << c.name;
    EXPECT_EQ(data.out, data_without + "\n") << c.name;
    EXPECT_EQ(data_err, c.stderr_text) << c.name;
  }
}

namespace {

// On a parse failure the caller receives an empty document and goes on, with the failure already
// recorded.
morvex::types::ArchitectureData parse_data(const std::string& text) {
  auto data = base::json::codec::from_json<morvex::types::ArchitectureData>(text);
  EXPECT_TRUE(data.ok()) << data.message();
  return data.ok() ? *data : morvex::types::ArchitectureData{};
}

}  // namespace

TEST(RenderDataJson, WithoutMorvexTomlOrGit) {
  const Plain p;
  // Without this file nothing is declared, so the document has to rest on the index alone.
  fs::remove(p.root() / "morvex.toml");
  const auto data = parse_data(render(p.root(), Document::ArchitectureData));
  EXPECT_EQ(data.intent.style, std::nullopt);
  // One sentence for each kind of fact that nobody declared, compared in order, so both the
  // wording and the sequence are fixed here.
  EXPECT_EQ(data.intent.gaps, (std::vector<std::string>{
                                  "Author an architectural style fact in morvex.toml.",
                                  "Author at least one entry point fact in morvex.toml.",
                                  "Author at least one persistence boundary fact in morvex.toml.",
                                  "Author at least one external interface fact in morvex.toml.",
                                  "Author at least one invariant fact in morvex.toml.",
                                  "Author at least one system non-responsibility fact in morvex.toml.",
                              }));
  ASSERT_EQ(data.subsystems.size(), 3u);
  for (const auto& s : data.subsystems) {
    // All three subsystems remain, since they come from the index. What goes is their declared
    // status, and with it the "authored" provenance of the purpose.
    EXPECT_FALSE(s.declared) << s.name;
    EXPECT_EQ(s.purpose.provenance, "proposed") << s.name;
    EXPECT_TRUE(s.non_responsibilities.empty()) << s.name;
  }
  // Declared flows vanish with the configuration, whereas reference flows are still found because
  // they don't depend on it.
  EXPECT_TRUE(data.flows.empty());
  EXPECT_FALSE(data.reference_flows.empty());
  EXPECT_TRUE(data.dependency_analysis.declared_dependency_rules.empty());
  // Not a git repository: every documented symbol's freshness is unavailable.
  EXPECT_EQ(data.freshness.authored_documentation,
            (morvex::types::ArchitectureDocumentationFreshness{"unavailable", "computed", 0, 0, 0, 9, 0}));
}

TEST(RenderDataJson, OddButValidRecords) {
  const Plain p;
  // A copy of the fixture's records is changed and written over the index, so p.records keeps its
  // original values.
  fx::Records r = p.records;
  // A later entry of a path wins; a symbol ending before it starts; a file no subsystem
  // lists and a listed path without an entry.
  auto later = r.files[0];
  later.description = "The later entry.";
  later.description_authored = false;
  r.files.push_back(later);
  // This entry belongs to no subsystem, so it gets no card below, yet it adds to the coverage
  // count.
  r.files.push_back(morvex_test::file_entry("loose/free.rs"));
  r.subsystems[2].files.push_back("api/never_indexed.rs");
  r.symbols.front().end_line = 1;
  fx::write_index(p.root(), r);
  const auto data = parse_data(render(p.root(), Document::ArchitectureData));
  ASSERT_EQ(data.subsystems.size(), 3u);
  const auto& api = data.subsystems[0];
  // The path with two entries still gives one card, and that card carries the description of the
  // entry added last.
  ASSERT_EQ(api.files.size(), 2u);
  EXPECT_EQ(api.files[1].path, "api/server.rs");
  EXPECT_EQ(api.files[1].description, (morvex::types::ArchitectureClaim{"The later entry.", "proposed"}));
  EXPECT_EQ(api.files[1].symbols.front().source.end_line, 1u);
  EXPECT_EQ(data.coverage.production_files, 7u);  // the duplicate and the loose file count

  // No subsystems at all is a valid index: both documents render, with empty lists.
  r.subsystems.clear();
  fx::write_index(p.root(), r);
  const auto none = parse_data(render(p.root(), Document::ArchitectureData));
  EXPECT_TRUE(none.subsystems.empty());
  EXPECT_NE(render(p.root(), Document::Chapters).find("\"chapters\": []"), std::string::npos);
}

TEST(RenderDataJson, LinkedWorktreeRendersTheMainIndex) {
  GitRepo repo;
  // Ignoring the index directory keeps it out of the commit, so the linked worktree is checked out
  // without one and has to fall back on the main worktree's.
  repo.write(".gitignore", ".morvex/\n");
  fx::write(repo.root());
  repo.commit("fixture");
  // The linked worktree sits beside the repository, and its name is derived from the repository's
  // own directory, which keeps it apart from those of other runs.
  const fs::path linked = repo.root().parent_path() / (repo.root().filename().string() + "-linked");
  repo.git({"worktree", "add", "-q", linked.string()});
  // If the index had been checked out here as well, equal texts would prove nothing about the
  // fallback.
  ASSERT_FALSE(fs::exists(linked / ".morvex"));
  for (const Document document : {Document::Chapters, Document::ArchitectureData}) {
    EXPECT_EQ(render(linked, document), render(repo.root(), document));
  }
  // The linked directory lies outside the repository root, so it is removed by a command of its
  // own. --force also drops a worktree that has changed or untracked files.
  repo.git({"worktree", "remove", "--force", linked.string()});
}

TEST(RenderDataJson, CommandsPrintTheTextAndOneLineFeed) {
  const Plain p;
  const fs::path out = p.root() / "stdout.txt";
  // Both runs write to the same file. The expected text comes from a separate render with the same
  // filter, so the command may add nothing but the line feed.
  const Printed chapters = run_printing([&] { return ch::chapters_cmd(p.root(), "core"); }, out);
  ASSERT_TRUE(chapters.status.ok()) << chapters.status.message();
  EXPECT_EQ(chapters.out, render(p.root(), Document::Chapters, "core") + "\n");
  const Printed data = run_printing([&] { return ch::architecture_data_cmd(p.root(), std::nullopt, true); }, out);
  ASSERT_TRUE(data.status.ok()) << data.status.message();
  EXPECT_EQ(data.out, render(p.root(), Document::ArchitectureData) + "\n");

  // A write that fails is no failure of the command.
  EXPECT_TRUE(run_printing([&] { return ch::chapters_cmd(p.root(), std::nullopt); }, "/dev/full").status.ok());
  // Writes to /dev/full fail for lack of space, yet the status stays ok. Only the status is
  // checked here, since nothing is read back from a device.
  EXPECT_TRUE(
      run_printing([&] { return ch::architecture_data_cmd(p.root(), std::nullopt, true); }, "/dev/full").status.ok());
}

TEST(ValidateArchitectureDataJson, OwnDocumentsPassForeignOnesDoNot) {
  const Plain p;
  const std::string own = render(p.root(), Document::ArchitectureData);
  EXPECT_TRUE(ch::validate_architecture_data_json(own).ok());
  // ordered_json keeps the members in their original order, and dump(2) spreads them over lines,
  // so the copy differs from the original only by the erased members.
  const auto without = [&](std::vector<std::string> keys) {
    auto doc = nlohmann::ordered_json::parse(own);
    for (const auto& k : keys) doc.erase(k);
    return doc.dump(2);
  };
  const std::string other_schema = [&] {
    auto doc = nlohmann::ordered_json::parse(own);
    // The added space at the end shows that the schema name is compared exactly, without trimming.
    doc["schema"] = "morvex-architecture/1 ";
    return doc.dump();
  }();
  // The reader names a missing member at the closing brace: the last line of the text.
  const std::string no_subsystems = without({"subsystems"});
  const std::string missing_subsystems =
      "invalid morvex-architecture/1 document: missing field `subsystems` at line " +
      std::to_string(std::count(no_subsystems.begin(), no_subsystems.end(), '\n') + 1) + " column 1";
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // none: passes
  };
  // The first case shows that intent and reference_flows may be absent, while subsystems may not.
  // Table entries point into missing_subsystems, so that string has to outlive the loop.
  const Case cases[] = {
      {"without intent and reference flows", without({"intent", "reference_flows"}), nullptr},
      {"another schema", other_schema,
       "unsupported architecture schema 'morvex-architecture/1 ' (expected morvex-architecture/1)"},
      {"without subsystems", no_subsystems, missing_subsystems.c_str()},
      {"a member twice", "{\"schema\": \"morvex-architecture/1\", \"schema\": \"x\"}",
       "invalid morvex-architecture/1 document: duplicate field `schema` at line 1 column 37"},
      {"not JSON", "{\"schema\": ", "invalid morvex-architecture/1 document: EOF while parsing a value at line 1 column 12"},
      {"not an object", "[]", "invalid morvex-architecture/1 document: invalid length 0, expected struct "
                              "ArchitectureData with 9 elements at line 1 column 2"},
  };
  // Read errors carry the "invalid" prefix with a position; a document that reads well but names
  // another schema gets the "unsupported" message instead.
  for (const Case& c : cases) {
    const auto status = ch::validate_architecture_data_json(c.text);
    if (c.message == nullptr) {
      EXPECT_TRUE(status.ok()) << c.name << ": " << status.message();
    } else {
      ASSERT_FALSE(status.ok()) << c.name;
      EXPECT_EQ(status.message(), c.message) << c.name;
    }
  }
}
