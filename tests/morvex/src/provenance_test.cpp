/*
 * Checks when a text counts as authored, meaning that the repository already says it, and when it
 * is only proposed. The project test compares a purpose with the manifests and the README, and the
 * file test compares a description with the source file it names. Each case builds its files in a
 * temporary repository and then asks for the verdict. Missing or unreadable sources must lead to a
 * proposed verdict, not to an error.
 */
#include "morvex/src/provenance.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "morvex/src/temp_repo.hpp"

namespace pv = morvex::provenance;
using morvex_test::TempRepo;
using pv::Provenance;

TEST(ProjectPurpose, EachSourceAndNone) {
  constexpr const char* kPurpose = "Maps code for agents and people.";
  struct Case {
    const char* name;
    std::function<void(const TempRepo&)> setup;
    const char* purpose;
    Provenance want;
  };
  // Returns a setup step for the table. The strings are captured by value because the step runs
  // later, after these parameters are gone.
  const auto write = [](std::string rel, std::string text) {
    return [rel, text](const TempRepo& r) { r.write(rel, text); };
  };
  // White space around either text is ignored, but the words must be equal: `people!` against
  // `people.` is enough to make the purpose proposed. The unreadable manifest is a directory with
  // the manifest's name.
  const Case cases[] = {
      {"Cargo.toml", write("Cargo.toml", "[package]\nname = \"m\"\ndescription = \"Maps code for agents and people.\"\n"),
       kPurpose, Provenance::Authored},
      {"pyproject.toml", write("pyproject.toml", "[project]\ndescription = \"Maps code for agents and people.\"\n"),
       kPurpose, Provenance::Authored},
      {"package.json", write("package.json", "{\n  \"description\": \"Maps code for agents and people.\"\n}\n"),
       kPurpose, Provenance::Authored},
      {"CMakeLists.txt", write("CMakeLists.txt", "project(M DESCRIPTION \"Maps code for agents and people.\")\n"),
       kPurpose, Provenance::Authored},
      {"README", write("README.md", "# M\n\nMaps code for agents and people.\n"), kPurpose, Provenance::Authored},
      {"white space on both sides", write("README.md", "   Maps code for agents and people.  \n"),
       "\t Maps code for agents and people.\n", Provenance::Authored},
      {"one character differs", write("README.md", "Maps code for agents and people!\n"), kPurpose,
       Provenance::Proposed},
      {"no source at all", [](const TempRepo&) {}, kPurpose, Provenance::Proposed},
      {"go.mod is not consulted", write("go.mod", "// Maps code for agents and people.\nmodule m\n"), kPurpose,
       Provenance::Proposed},
      {"an unreadable manifest", [](const TempRepo& r) { r.mkdir("Cargo.toml"); }, kPurpose, Provenance::Proposed},
      // An empty description is no description: an empty purpose matches nothing.
      {"a manifest with a name only", write("Cargo.toml", "[package]\nname = \"m\"\n"), "", Provenance::Proposed},
      {"an empty description", write("pyproject.toml", "[project]\nname = \"m\"\ndescription = \"\"\n"), "  ",
       Provenance::Proposed},
  };
  for (const Case& c : cases) {
    // A new repository for each case keeps one case's manifest from answering for the next.
    TempRepo repo;
    c.setup(repo);
    EXPECT_EQ(pv::project_purpose(repo.root, c.purpose), c.want) << c.name;
  }
}

TEST(ProjectPurpose, AnyOneSourceSuffices) {
  // The two sources disagree, and a purpose equal to either is authored, so a source that differs
  // does not veto one that matches.
  TempRepo repo;
  repo.write("Cargo.toml", "[package]\ndescription = \"The crate.\"\n");
  repo.write("README.md", "The README says something else entirely.\n");
  EXPECT_EQ(pv::project_purpose(repo.root, "The crate."), Provenance::Authored);
  EXPECT_EQ(pv::project_purpose(repo.root, "The README says something else entirely."), Provenance::Authored);
  EXPECT_EQ(base::enum_words::word(Provenance::Proposed), "proposed");
}

TEST(FileDescriptionProvenance, AuthoredOnlyWhenTheFileSaysSo) {
  morvex_test::TempRepo repo;
  repo.write("src/store.rs", "//! Keeps the records on disk.\npub fn open() {}\n");
  repo.write("src/plain.rs", "pub fn open() {}\n");
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  // The lookup must give its verdict without waiting, or this test would hang.
  ASSERT_EQ(::mkfifo((repo.root / "src/fifo.rs").c_str(), 0600), 0);
  using morvex::provenance::Provenance;
  // `disc` against `disk` shows that a near match is not enough. A file without a doc comment, a
  // missing file and the FIFO all give the proposed verdict.
  struct Case {
    const char* path;
    const char* description;
    Provenance expected;
  } cases[] = {
      {"src/store.rs", "  Keeps the records on disk.  ", Provenance::Authored},
      {"src/store.rs", "Keeps the records on disc.", Provenance::Proposed},
      {"src/plain.rs", "Opens things.", Provenance::Proposed},
      {"src/missing.rs", "Keeps the records on disk.", Provenance::Proposed},
      {"src/fifo.rs", "Anything.", Provenance::Proposed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(morvex::provenance::file_description(repo.root, c.path, c.description), c.expected);
  }
}
