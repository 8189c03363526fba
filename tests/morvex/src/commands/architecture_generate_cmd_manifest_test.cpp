/*
 * Exercises how the manifest of a generated document bundle is read, written, checked and used.
 * The pure functions are mostly driven by tables of cases, while reading, atomic writing and
 * orphan cleanup run against real files in a TempRepo. good() supplies a manifest that passes the
 * contract check, and several tests alter their own copy of it, so a change there reaches all of
 * them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/architecture_generate_cmd.hpp"
#include "morvex/src/temp_repo.hpp"

namespace ag = morvex::commands::architecture_generate_cmd;
namespace fs = std::filesystem;
using morvex_test::TempRepo;

namespace {

// A file that cannot be opened reads as an empty string. The comparisons below use non-empty text,
// so they also prove that the file exists.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Both version strings have to equal the ones the contract check treats as current. A version bump
// also changes the texts expected in Problems and the values expected in ManifestFor.
ag::ArchitectureManifest good() {
  ag::ArchitectureManifest m;
  m.schema = "morvex-architecture-docs/1";
  m.architecture_schema = "morvex-architecture/1";
  m.source_commit = "abc";
  m.morvex_version = "0.6.0";
  m.extractor_version = "0.4.27";
  m.profile = "ai";
  m.format = "markdown";
  m.inputs = {{"src/a.rs", "d1"}};
  m.documents = {{"README.md", std::string(64, '0')}};
  return m;
}

// Leaves out morvex_version, extractor_version and inputs, the keys a manifest may lack. It must
// start with the brace: the cases cut that off with substr(1) and put their own key in front.
const std::string kMinimal = R"({"schema": "morvex-architecture-docs/1", "architecture_schema": "morvex-architecture/1",
 "source_commit": "", "profile": "ai", "format": "markdown", "documents": [{"path": "README.md", "sha256": "x"}]})";

}  // namespace

TEST(ReadManifest, DecodesAndRefuses) {
  TempRepo dir;
  const fs::path path = dir.root / "manifest.json";
  struct Case {
    std::string what;
    std::string text;
    std::string error;  // a part of the message, or "" for success
  };
  // A key put in front is met before its regular twin, and that decides the error. With schema 3
  // first, the wrong type is reported and not the duplicate; with a valid schema first, the second
  // schema is what fails. The null source_commit and the documents list holding 3 work like the
  // wrong type.
  const Case cases[] = {
      {"optional keys missing", kMinimal, ""},
      {"extra key", R"({"extra": [1, {"a": null}], )" + kMinimal.substr(1), ""},
      {"documents missing", R"({"schema": "s", "architecture_schema": "a", "source_commit": "", "profile": "ai",
        "format": "markdown"})",
       "missing field `documents`"},
      {"duplicate key", R"({"schema": "a", )" + kMinimal.substr(1), "duplicate field `schema`"},
      {"wrong type", R"({"schema": 3, )" + kMinimal.substr(1), "invalid type: integer `3`, expected a string"},
      {"not an object", "[]", "expected struct ArchitectureManifest"},
      {"bad document", R"({"documents": [3], )" + kMinimal.substr(1), "expected struct ManifestDocument"},
      {"null string", R"({"source_commit": null, )" + kMinimal.substr(1), "invalid type: null"},
      {"trailing text", kMinimal + " x", "trailing characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    const auto read = ag::read_manifest(path);
    if (c.error.empty()) {
      ASSERT_TRUE(read.ok()) << read.message();
      EXPECT_EQ(read->morvex_version, "");
      EXPECT_TRUE(read->inputs.empty());
      EXPECT_EQ(read->documents.size(), 1u);
      continue;
    }
    ASSERT_FALSE(read.ok());
    // The message is checked in three parts: a prefix with the path, the cause, and a position.
    // Only the cause comes from the table, and the exact line and column are left open.
    EXPECT_TRUE(read.message().starts_with("failed to parse architecture manifest " + path.string() + ": "))
        << read.message();
    EXPECT_NE(read.message().find(c.error), std::string::npos) << read.message();
    EXPECT_NE(read.message().find(" at line "), std::string::npos) << read.message();
  }

  EXPECT_EQ(ag::read_manifest(dir.root / "none.json").message(),
            "failed to read architecture manifest " + (dir.root / "none.json").string() +
                ": No such file or directory");
  // A FIFO is refused, not waited on.
  ASSERT_EQ(::mkfifo((dir.root / "fifo").c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so without a file type
  // check this test would hang instead of fail.
  EXPECT_EQ(ag::read_manifest(dir.root / "fifo").message(),
            "failed to read architecture manifest " + (dir.root / "fifo").string() + ": not a regular file");
}

TEST(ManifestJson, PrettyFormRoundTrips) {
  // Emptied to pin down that an empty list is still written, as [] on one line, and not dropped.
  ag::ArchitectureManifest m = good();
  m.inputs.clear();
  const std::string text = *ag::manifest_json(m);
  EXPECT_TRUE(text.starts_with("{\n  \"schema\": \"morvex-architecture-docs/1\",\n  \"architecture_schema\""));
  EXPECT_NE(text.find("\"format\": \"markdown\",\n  \"inputs\": [],\n  \"documents\": [\n    {\n      \"path\": "
                      "\"README.md\",\n      \"sha256\""),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("}"));
  EXPECT_EQ(*base::json::codec::from_json<ag::ArchitectureManifest>(text), m);
}

TEST(ManifestContract, Problems) {
  struct Case {
    std::string what;
    void (*edit)(ag::ArchitectureManifest&);
    std::string expected;
    std::vector<std::string> problems;
  };
  // Spaces count differently on the two sides. The expected profile is trimmed and lowercased, so
  // ' ai ' matches a stored 'AI'; the stored one is compared without regard to case but keeps its
  // spaces, so ' ai' is a mismatch and is quoted unchanged. The last case also fixes the order of
  // the problems, because whole vectors are compared.
  const Case cases[] = {
      {"good", [](ag::ArchitectureManifest&) {}, "ai", {}},
      {"versions missing",
       [](ag::ArchitectureManifest& m) {
         m.morvex_version.clear();
         m.extractor_version.clear();
       },
       "ai",
       {"generator version policy mismatch: manifest '(missing)', current '0.6.0'",
        "extractor version policy mismatch: manifest '(missing)', current '0.4.27'"}},
      {"profile case", [](ag::ArchitectureManifest& m) { m.profile = "AI"; }, " ai ", {}},
      {"stored with a space",
       [](ag::ArchitectureManifest& m) { m.profile = " ai"; },
       "AI",
       {"rendering profile mismatch: manifest ' ai', expected 'ai'"}},
      {"all",
       [](ag::ArchitectureManifest& m) {
         m.schema = "other";
         m.architecture_schema = "x/2";
         m.format = "XML";
         m.inputs.clear();
         m.documents.clear();
       },
       "human",
       {"manifest schema mismatch: found 'other', expected morvex-architecture-docs/1",
        "architecture schema mismatch: found 'x/2', expected morvex-architecture/1",
        "rendering profile mismatch: manifest 'ai', expected 'human'",
        "invalid manifest format: unsupported architecture format 'xml' \u2014 expected markdown, json, or both",
        "manifest contains no source/config input digests", "manifest contains no generated document digests"}},
  };
  for (const Case& c : cases) {
    ag::ArchitectureManifest m = good();
    c.edit(m);
    EXPECT_EQ(ag::manifest_contract_problems(m, c.expected), c.problems) << c.what;
  }
}

// A leading dot is refused, while one in the middle is accepted, as are doubled and trailing
// slashes. A backslash is an ordinary character in a POSIX name. The entry with a NUL needs its
// length of 3: without it the string would end at the NUL and only test a.
TEST(SafeGeneratedPath, Components) {
  const std::pair<std::string, bool> cases[] = {
      {"README.md", true},  {"a/b.md", true},     {"a//b.md", true},    {"a/./b.md", true}, {"a/", true},
      {"a\\b.md", true},    {"", false},          {"/x", false},        {"../x", false},    {"./x", false},
      {"a/../b", false},    {".", false},         {"a/..", false},      {std::string("a\0b", 3), false},
      {"\xff\xfe.md", true},
  };
  for (const auto& [path, safe] : cases) EXPECT_EQ(ag::is_safe_generated_path(path), safe) << path;
}

TEST(ProjectionOutputPaths, StripsTheRootByComponents) {
  const std::vector<std::string> docs = {"README.md", "../x.md", "./y.md", "sub//z.md"};
  using Set = std::set<std::string>;
  // Of the four documents, ../x.md and ./y.md are dropped, and sub//z.md is normalized to
  // sub/z.md. MORVEX.md is in each result, while manifest.json joins only when the output
  // directory lies within the root.
  EXPECT_EQ(ag::projection_output_paths(".", "./docs/architecture", docs),
            (Set{"MORVEX.md", "docs/architecture/README.md", "docs/architecture/manifest.json",
                 "docs/architecture/sub/z.md"}));
  EXPECT_EQ(ag::projection_output_paths("/repo/", "/repo/docs", {"a.md"}),
            (Set{"MORVEX.md", "docs/a.md", "docs/manifest.json"}));
  EXPECT_EQ(ag::projection_output_paths("/repo", "/repo", {"a.md"}), (Set{"MORVEX.md", "a.md", "manifest.json"}));
  EXPECT_EQ(ag::projection_output_paths(".", "/tmp/out", docs), (Set{"MORVEX.md"}));
  // /repository starts with the text /repo but is a different component, so the directory counts
  // as outside and only MORVEX.md remains.
  EXPECT_EQ(ag::projection_output_paths("/repo", "/repository/docs", docs), (Set{"MORVEX.md"}));
}

TEST(ManifestFor, InputsWithoutTheBundle) {
  morvex::types::ArchitectureData model;
  model.schema = "morvex-architecture/1";
  model.project.source_commit = "c1";
  morvex::index::ProjectIndex project;
  // The first two are among the output paths passed below and have to vanish from the inputs;
  // recorded there, they would make the manifest depend on files that generation itself rewrites.
  // The other two come out in path order.
  project.file_hashes = {{"MORVEX.md", "m"}, {"docs/architecture/README.md", "r"}, {"src/b.rs", "b"}, {"Cargo.toml", "c"}};
  const ag::DocumentSet docs = {{"README.md", "hello"}, {"SYSTEM.md", ""}};
  const auto m = ag::manifest_for(model, project, ag::BundleFormat{ag::BundleFormat::Both},
                                  ag::RenderProfile{ag::RenderProfile::Reference}, docs,
                                  ag::projection_output_paths(".", "./docs/architecture", {"README.md", "SYSTEM.md"}));
  EXPECT_EQ(m.inputs, (std::vector<ag::ManifestInput>{{"Cargo.toml", "c"}, {"src/b.rs", "b"}}));
  // The digests are SHA-256 in lowercase hex, taken over the page text in docs; the test puts no
  // such files on disk.
  EXPECT_EQ(m.documents, (std::vector<ag::ManifestDocument>{
                             {"README.md", "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"},
                             {"SYSTEM.md", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}));
  EXPECT_EQ(m.profile, "reference");
  EXPECT_EQ(m.format, "both");
  EXPECT_EQ(m.source_commit, "c1");
  EXPECT_EQ(m.morvex_version, "0.6.0");
  EXPECT_EQ(m.extractor_version, "0.4.27");
}

TEST(WriteAtomic, TemporaryNameFailureAndPlantedLink) {
  TempRepo dir;
  const fs::path target = dir.root / "docs/architecture/README.md";
  ASSERT_TRUE(ag::write_atomic(target, "one").ok());
  EXPECT_EQ(read_text(target), "one");
  // A single entry means that no temporary file is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

  // A link planted under a temporary-looking name is never written through.
  const fs::path outside = dir.root / "outside.txt";
  std::ofstream(outside) << "keep";
  const fs::path tmp = target.parent_path() / (".README.md.tmp." + std::to_string(::getpid()) + ".0");
  fs::create_symlink(outside, tmp);
  ASSERT_TRUE(ag::write_atomic(target, "two").ok());
  EXPECT_EQ(read_text(target), "two");
  EXPECT_EQ(read_text(outside), "keep");
  fs::remove(tmp);

  // A directory in the target's place: the rename fails and nothing is left behind.
  const fs::path blocked = target.parent_path() / "HEALTH.md";
  fs::create_directories(blocked / "inner");
  const auto failed = ag::write_atomic(blocked, "x");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "Is a directory");
  EXPECT_TRUE(fs::is_directory(blocked / "inner"));
  // The two entries are README.md and the directory HEALTH.md. The planted link was removed above,
  // so a third entry would be a leftover temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 2);
}

TEST(CleanOrphans, OnlyDeclaredFilesThroughRealDirectories) {
  TempRepo dir;
  const fs::path bundle = dir.root / "bundle";
  auto write = [](const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  };
  // Each document gets the digest x, which is not the digest of any file here, so the removal of
  // old.md below shows that content need not match the record.
  auto manifest = [&](std::vector<std::string> paths) {
    ag::ArchitectureManifest m = good();
    m.documents.clear();
    for (auto& p : paths) m.documents.push_back({std::move(p), "x"});
    write(bundle / "manifest.json", *ag::manifest_json(m));
  };

  // No prior manifest: nothing to do.
  EXPECT_TRUE(ag::clean_orphans(bundle, {}).ok());

  write(bundle / "manifest.json", "{");
  EXPECT_TRUE(ag::clean_orphans(bundle, {}).message().starts_with("cannot clean from invalid prior manifest " +
                                                                  (bundle / "manifest.json").string() + ": "));
  ag::ArchitectureManifest other = good();
  other.schema = "v2";
  write(bundle / "manifest.json", *ag::manifest_json(other));
  EXPECT_EQ(ag::clean_orphans(bundle, {}).message(),
            "cannot clean from prior manifest schema 'v2' \u2014 expected morvex-architecture-docs/1");

  // A link to a directory outside: the file behind it stays; a directory stays; the kept
  // document stays; an orphan is removed, then the unsafe path stops the run.
  const fs::path home = dir.root / "home";
  write(home / ".bashrc", "precious");
  fs::create_directories(bundle);
  // x/.bashrc has only ordinary components, so its spelling gives no reason to refuse it; what
  // protects the file is that x is a link and not a real directory.
  fs::create_symlink(home, bundle / "x");
  write(bundle / "old.md", "o");
  write(bundle / "kept.md", "k");
  write(bundle / "later.md", "l");
  fs::create_directories(bundle / "dir.md");
  fs::create_symlink(home / ".bashrc", bundle / "link.md");
  // The order matters: entries are handled in turn, so old.md is gone and later.md survives
  // because guide/../x.md stands between them. Removals made before the error are not undone, and
  // missing.md shows that an absent file does not stop the run.
  manifest({"x/.bashrc", "dir.md", "kept.md", "old.md", "link.md", "missing.md", "guide/../x.md", "later.md"});
  EXPECT_EQ(ag::clean_orphans(bundle, {"kept.md"}).message(), "unsafe generated path in prior manifest: 'guide/../x.md'");
  EXPECT_EQ(read_text(home / ".bashrc"), "precious");
  EXPECT_TRUE(fs::is_directory(bundle / "dir.md"));
  EXPECT_TRUE(fs::exists(bundle / "kept.md"));
  EXPECT_FALSE(fs::exists(bundle / "old.md"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(bundle / "link.md")));
  EXPECT_TRUE(fs::exists(bundle / "later.md"));
  EXPECT_TRUE(fs::exists(bundle / "manifest.json"));
}
