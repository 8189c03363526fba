// The Go annotator of map entries and the header a C or C++ source file is paired with.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "morvex/src/generator_cpp.hpp"
#include "morvex/src/generator_go.hpp"
#include "tests/morvex/src/temp_repo.hpp"

using morvex::types::BehaviorTag;
using morvex::types::FileEntry;

namespace {

// Runs the annotator on an entry with a fixed description. The annotator changes the entry in
// place, so a build suffix shows up as text after "Runs jobs." and a marker as text after the
// given stereotype.
FileEntry annotated(std::optional<std::string> stereotype, std::string_view text) {
  FileEntry e;
  e.description = "Runs jobs.";
  e.stereotype = std::move(stereotype);
  morvex::generator_go::annotate_entry(e, text);
  return e;
}

// Reduces a pairing to its symbol. No value can mean either that no header was paired or that the
// paired header gave no symbol, so tests that must tell the two apart compare the whole Pairing.
std::optional<std::string> paired_symbol(const std::filesystem::path& root, const std::filesystem::path& source) {
  const auto pairing = morvex::generator_cpp::pairing(root, source);
  return pairing ? pairing->symbol : std::nullopt;
}

}  // namespace

TEST(GoAnnotator, InterfacesConstraintsGoroutinesAndChannels) {
  EXPECT_EQ(annotated(std::nullopt, "package a\ntype Store interface {}\n").stereotype, "INTERFACE");
  EXPECT_EQ(annotated("CORE", "package a\ntype Store interface {}\n").stereotype, "CORE INTERFACE");
  // A lower-case name is not exported in Go, so this interface leaves the stereotype as it was.
  EXPECT_EQ(annotated("CORE", "package a\ntype store interface {}\n").stereotype, "CORE");
  // The constraint is copied as written into a bracketed suffix. The older "// +build" form on the
  // next check gives the same kind of suffix.
  EXPECT_EQ(annotated(std::nullopt, "//go:build linux && amd64\n\npackage a\n").description,
            "Runs jobs. [build: linux && amd64]");
  EXPECT_EQ(annotated(std::nullopt, "// +build linux\n\npackage a\n").description, "Runs jobs. [build: linux]");
  std::string eleventh;
  for (int i = 0; i < 10; ++i) eleventh += "// line\n";
  eleventh += "//go:build linux\npackage a\n";
  EXPECT_EQ(annotated(std::nullopt, eleventh).description, "Runs jobs.");
  EXPECT_EQ(annotated(std::nullopt, "go func() {}()\nc := make(chan int)\n").behavior_tags,
            (std::vector<BehaviorTag>{BehaviorTag::SpawnsWorker, BehaviorTag::SyncPrimitives}));
  // Variants in spacing that must still match: a blank between func and its parameters, and a tab
  // after chan.
  EXPECT_EQ(annotated(std::nullopt, "go func (x int) {}(1)\nc := make(chan\tint)\n").behavior_tags,
            (std::vector<BehaviorTag>{BehaviorTag::SpawnsWorker, BehaviorTag::SyncPrimitives}));
  // Near misses: "gofunc" has no blank after go, and "make(chan)" has no element type after chan.
  EXPECT_TRUE(annotated(std::nullopt, "gofunc() make(chan)\n").behavior_tags.empty());
}

// Adds headers one at a time to show their precedence: .hpp replaces .h, and a later .hxx does not
// replace .hpp. The gadget files add that .hh comes before .h.
TEST(PairedHeader, FirstHeaderBesideTheSource) {
  morvex_test::TempRepo repo;
  namespace fs = std::filesystem;
  const fs::path source = repo.root / "src/widget.cpp";
  repo.write("src/widget.cpp", "#include \"widget.h\"\n");
  // The source includes widget.h, but an include line alone is not enough: the header has to
  // exist.
  EXPECT_EQ(paired_symbol(repo.root, source), std::nullopt);
  repo.write("src/widget.h", "class FromH {};\n");
  EXPECT_EQ(paired_symbol(repo.root, source), "FromH");
  repo.write("src/widget.hpp", "class FromHpp {};\n");
  EXPECT_EQ(paired_symbol(repo.root, source), "FromHpp");
  repo.write("src/widget.hxx", "class FromHxx {};\n");
  EXPECT_EQ(paired_symbol(repo.root, source), "FromHpp");
  EXPECT_EQ(paired_symbol(repo.root, repo.root / "src/widget.hpp"), std::nullopt);
  // The extension is matched by letter case, so .CPP is not taken for a C++ source.
  EXPECT_EQ(paired_symbol(repo.root, repo.root / "src/widget.CPP"), std::nullopt);
  // None of these three sources was written to the repository. The pairing goes by the path given,
  // so a missing source still finds widget.hpp.
  for (const char* ext : {"c", "cc", "cxx"}) {
    EXPECT_EQ(paired_symbol(repo.root, repo.root / (std::string("src/widget.") + ext)), "FromHpp") << ext;
  }
  // The first header found decides: one that cannot be read gives nothing.
  repo.write("src/gadget.h", "class Gadget {};\n");
  // The leading bytes are not valid UTF-8. There is no falling back to the readable gadget.h once
  // the .hh has been found.
  repo.write("src/gadget.hh", "\xff\xfe class Bad {};\n");
  EXPECT_EQ(paired_symbol(repo.root, repo.root / "src/gadget.cpp"), std::nullopt);
}

// Headers that are not regular files must be turned down before they are read. A regression here
// would most likely show up as a test that hangs, not as a failed comparison.
TEST(PairedHeader, PlantedFilesNeitherBlockNorRunOn) {
  morvex_test::TempRepo repo;
  namespace fs = std::filesystem;
  repo.write("src/fifo.cpp", "int x;\n");
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  ASSERT_EQ(::mkfifo((repo.root / "src/fifo.hpp").c_str(), 0600), 0);
  EXPECT_EQ(paired_symbol(repo.root, repo.root / "src/fifo.cpp"), std::nullopt);
  repo.write("src/zero.cpp", "int x;\n");
  // This link leads to a device that never reaches end of file, so reading it to the end would not
  // finish.
  fs::create_symlink("/dev/zero", repo.root / "src/zero.hpp");
  EXPECT_EQ(paired_symbol(repo.root, repo.root / "src/zero.cpp"), std::nullopt);
  // A link to a real header is followed; a dangling one is no header.
  repo.write("src/real.h", "class Real {};\n");
  repo.write("src/linked.cpp", "int x;\n");
  // A relative link target is resolved from the folder of the link, so this reaches src/real.h.
  fs::create_symlink("real.h", repo.root / "src/linked.hpp");
  EXPECT_EQ(paired_symbol(repo.root, repo.root / "src/linked.cpp"), "Real");
  repo.write("src/dangling.cpp", "int x;\n");
  repo.write("src/dangling.h", "class Dangling {};\n");
  // The dangling .hpp does not count as found, so the search goes on to dangling.h. An unreadable
  // header, by contrast, ends the search.
  fs::create_symlink("missing.h", repo.root / "src/dangling.hpp");
  EXPECT_EQ(paired_symbol(repo.root, repo.root / "src/dangling.cpp"), "Dangling");
}

// A source's header is beside it or in the `include` folder of the nearest folder upward
// that has one (directly, or one folder down when only one holds it); it says what the
// source implements: its authors' description, else its main class's documentation.
TEST(PairedHeader, FoundBesideOrUnderIncludeWithItsDescription) {
  morvex_test::TempRepo repo;
  using morvex::generator_cpp::Pairing;
  // The first comment block is a licence notice and must not become the description, which is
  // taken from the second block. The class name has to be read past the FMT_API macro, giving
  // "file".
  repo.write("include/fmt/os.h", "// Copyright (c) 2012 - present, Victor Zverovich\n// All rights reserved.\n//\n"
                                 "// For the license information refer to format.h.\n\n"
                                 "// Operating system dependent functionality.\n\nclass FMT_API file {};\n");
  repo.write("include/fmt/format.h", "/// Formats text.\nclass formatter {};\n");
  // This second format.h in another folder under include makes the choice ambiguous, so
  // src/format.cc pairs with nothing.
  repo.write("include/other/format.h", "class other {};\n");
  repo.write("include/ninja.h", "/// Store a log of every command ran for every build.\nstruct BuildLog {};\n");
  // Sits three folders down, so the search has to climb to the root before it meets an include
  // folder.
  repo.write("lib/src/deep/ninja.cc", "int x;\n");
  // The source declares a type of its own, and the expected symbol still comes from the header.
  repo.write("src/os.cc", "struct Helper {};\n");
  repo.write("src/format.cc", "int y;\n");
  repo.write("src/plain.cc", "int z;\n");
  // A header without documentation still pairs and gives its class. The description is then empty
  // and the flag after it is false, the one such case in the table.
  repo.write("src/plain.h", "class Plain {};\n");
  repo.write("tools/state.cc", "int w;\n");
  repo.write("tools/subprocess.h", "/// Subprocess wraps a single async subprocess.\nstruct Subprocess {};\n");
  // No header has this full name. The part from the hyphen on is dropped to reach subprocess.h.
  repo.write("tools/subprocess-posix.cc", "int v;\n");
  // The documentation ends at its first blank comment line, so "More." is left out of the
  // description.
  repo.write("tools/state.h", "/// Global state for a single run.\n///\n/// More.\nstruct State {\n  int a;\n};\n");
  const struct {
    const char* source;
    std::optional<Pairing> pairing;
  } cases[] = {
      {"src/os.cc", Pairing{"file", "Operating system dependent functionality.", true}},
      {"src/format.cc", std::nullopt},  // two include folders hold a format.h
      {"lib/src/deep/ninja.cc", Pairing{"BuildLog", "Store a log of every command ran for every build.", true}},
      {"src/plain.cc", Pairing{"Plain", std::nullopt, false}},
      {"tools/state.cc", Pairing{"State", "Global state for a single run.", true}},
      {"tools/subprocess-posix.cc", Pairing{"Subprocess", "Subprocess wraps a single async subprocess.", true}},
      {"include/fmt/os.h", std::nullopt},  // a header pairs with nothing
  };
  for (const auto& c : cases) EXPECT_EQ(morvex::generator_cpp::pairing(repo.root, repo.root / c.source), c.pairing) << c.source;
}
