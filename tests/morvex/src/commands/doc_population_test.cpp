/*
 * Checks how indexed files and symbols are sorted for documentation counts. The small builders
 * make index records, which the population test hands to from_index as two lists, comparing the
 * resulting records with its symbols position by position. The path tests look up a language and
 * an advice text from the path alone, and the two lookups disagree on some paths. The coverage
 * test counts files rather than symbols and also pins the JSON form of the result.
 */
#include "morvex/src/commands/doc_population.hpp"

#include <gtest/gtest.h>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/file_meaning.hpp"
#include "morvex/src/commands/index_records.hpp"

namespace pop = morvex::commands::doc_population;
namespace fm = morvex::commands::file_meaning;
namespace idx = morvex::index;
using tarnwick::file_context::FileContextKind;

namespace {

// Takes its other fields from the shared file_entry helper and sets only the authored flag here.
// The flag matters to the coverage test alone, so the population rows leave it at false.
idx::FileEntry file(std::string path, FileContextKind kind, bool authored = false) {
  idx::FileEntry f = morvex_test::file_entry(std::move(path), kind);
  f.description_authored = authored;
  return f;
}

// Leaves doc_comment unset unless documented is true, and the population test expects records
// built that way to come out as undocumented.
idx::SymbolEntry symbol(std::string name, std::string file, idx::SymbolVisibility visibility, bool trait_impl = false,
                        bool documented = false) {
  idx::SymbolEntry s;
  s.name = std::move(name);
  s.file = std::move(file);
  s.visibility = visibility;
  s.trait_impl = trait_impl;
  if (documented) s.doc_comment = "Docs.";
  return s;
}

}  // namespace

// The lookup takes no account of directories. "rs" has no dot, so the whole path is the text and
// gives rust, while "src/v1.2/Makefile" yields "2/Makefile", which matches no language. Matching
// is case-sensitive, and an unknown or empty text gives an empty string, not an error.
TEST(LanguageForPath, ByTheTextAfterTheLastDotOfTheWholePath) {
  const std::pair<const char*, const char*> cases[] = {
      {"src/lib.rs", "rust"},          {"a/b.py", "python"},       {"main.go", "go"},
      {"x.js", "javascript"},          {"x.jsx", "javascript"},    {"x.mjs", "javascript"},
      {"x.cjs", "javascript"},         {"x.ts", "typescript"},     {"x.tsx", "typescript"},
      {"a.c", "c++"},                  {"a.h", "c++"},             {"a.cc", "c++"},
      {"a.hh", "c++"},                 {"a.cpp", "c++"},           {"a.cxx", "c++"},
      {"a.hpp", "c++"},                {"a.hxx", "c++"},           {"App.swift", "swift"},
      {"Makefile", ""},                {"src/v1.2/Makefile", ""},  {"Main.RS", ""},
      {"rs", "rust"},                  {"notes.txt", ""},          {"", ""},
      {"trailing.", ""},
  };
  for (const auto& [path, language] : cases) EXPECT_EQ(pop::language_for_path(path), language) << path;
}

// Unlike the language lookup, this one first narrows the path to the file name and ignores a dot
// that leads it. So ".rs" and "src/v1.rs/Makefile" get the generic text. The sets differ too: cjs
// counts as javascript above but has no advice of its own here.
TEST(AuthoredInput, ByTheFileNamesExtension) {
  // Fallback for an extension that is absent, unknown, in the wrong case or not valid text.
  const std::string generic = "add supported file/module docs or document the dominant/file-stem-matching symbol";
  const std::pair<const char*, std::string> cases[] = {
      {"src/lib.rs", "add //! module docs or document the dominant/file-stem-matching symbol"},
      {"pkg/a.py", "add a module docstring or document the dominant/file-stem-matching symbol"},
      {"cmd/main.go", "add a package/file doc comment or document the dominant/file-stem-matching symbol"},
      {"web/a.js", "add a top-of-file JSDoc block or document the dominant/file-stem-matching symbol"},
      {"web/a.ts", "add a top-of-file JSDoc block or document the dominant/file-stem-matching symbol"},
      {"web/a.jsx", "add a top-of-file JSDoc block or document the dominant/file-stem-matching symbol"},
      {"web/a.mjs", "add a top-of-file JSDoc block or document the dominant/file-stem-matching symbol"},
      {"web/a.tsx", "add a top-of-file JSDoc block or document the dominant/file-stem-matching symbol"},
      {"web/a.cjs", generic},
      {"a.c", "add a leading Doxygen file block or document the dominant/file-stem-matching symbol"},
      {"a.hxx", "add a leading Doxygen file block or document the dominant/file-stem-matching symbol"},
      {"App.swift", "add leading /// file docs or document the dominant/file-stem-matching symbol"},
      {"Main.RS", generic},
      {"Makefile", generic},
      {".rs", generic},                // the only dot leads the name
      {"src/v1.rs/Makefile", generic},  // the directory's dot is not the name's
      {"a.\xff", generic},
      {"", generic},
  };
  for (const auto& [path, text] : cases) EXPECT_EQ(fm::authored_input(path), text) << path;
}

// A symbol can meet several reasons for exclusion, but its record holds just one, so the order of
// checks shows. Visibility comes first, then the kind of the file, then the trait flag:
// "private_in_test" gives non_public, and "public_in_test", which is also a trait implementation,
// gives test.
TEST(DocumentationPopulation, ExclusionsInCheckOrder) {
  const std::vector<idx::FileEntry> files = {
      file("src/a.rs", FileContextKind::Production), file("tests/t.rs", FileContextKind::Test),
      file("fx/f.rs", FileContextKind::Fixture),
      // A later entry of a path replaces an earlier one.
      file("src/late.rs", FileContextKind::Production), file("src/late.rs", FileContextKind::Generated)};
  // The records point into this vector, so it must outlive the population and must not grow after
  // from_index. The symbols in gone.py have no file entry: no file kind can exclude them, and
  // their language still comes from the path.
  const std::vector<idx::SymbolEntry> symbols = {
      symbol("counted", "src/a.rs", idx::SymbolVisibility::Public, false, true),
      symbol("private_in_test", "tests/t.rs", idx::SymbolVisibility::Private),
      symbol("protected", "src/a.rs", idx::SymbolVisibility::Protected, true),
      symbol("public_in_test", "tests/t.rs", idx::SymbolVisibility::Public, true, true),
      symbol("fixture", "fx/f.rs", idx::SymbolVisibility::Public),
      symbol("trait", "src/a.rs", idx::SymbolVisibility::Public, true),
      symbol("unlisted", "gone.py", idx::SymbolVisibility::Public),
      symbol("unlisted_trait", "gone.py", idx::SymbolVisibility::Public, true),
      symbol("generated", "src/late.rs", idx::SymbolVisibility::Public),
  };
  const auto population = pop::DocumentationPopulation::from_index(files, symbols);
  // Row i describes symbols[i], so a symbol added above needs its row at the same position here.
  struct Expect {
    const char* name;
    std::optional<std::string> exclusion;
    std::string language;
    bool documented;
  } expected[] = {
      {"counted", std::nullopt, "rust", true},
      {"private_in_test", "non_public", "rust", false},
      {"protected", "non_public", "rust", false},
      {"public_in_test", "test", "rust", true},
      {"fixture", "fixture", "rust", false},
      {"trait", "trait_implementation", "rust", false},
      {"unlisted", std::nullopt, "python", false},
      {"unlisted_trait", "trait_implementation", "python", false},
      {"generated", "generated", "rust", false},
  };
  // Fatal on purpose of the loop below, which indexes both sequences and would read past the end
  // if the records were fewer.
  ASSERT_EQ(population.records.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& r = population.records[i];
    // Compares addresses, not contents: a record must refer to the caller's symbol, not to a copy.
    EXPECT_EQ(r.symbol, &symbols[i]);
    EXPECT_EQ(r.symbol->name, expected[i].name);
    // Turns the name into an owned string so that both sides have the same optional type and an
    // absent exclusion compares as nullopt.
    EXPECT_EQ(r.exclusion ? std::optional<std::string>(std::string(r.exclusion->name())) : std::nullopt,
              expected[i].exclusion)
        << expected[i].name;
    EXPECT_EQ(r.language, expected[i].language) << expected[i].name;
    EXPECT_EQ(r.documented, expected[i].documented) << expected[i].name;
  }
  // A record counts when it has no exclusion, whether documented or not, and the order of the
  // symbols is kept. Thus "unlisted" stays in although it has neither a doc nor a file entry.
  std::vector<std::string> counted;
  for (const auto* r : population.counted_records()) counted.push_back(r->symbol->name);
  EXPECT_EQ(counted, (std::vector<std::string>{"counted", "unlisted"}));
}

// Production files alone enter the figures. a.rs, b.rs and c.rs make total 3, a.rs and c.rs are
// authored, and b.rs is left as the 1 proposed. The authored test file t.rs adds nothing.
TEST(FileMeaningCoverage, CountsProductionFilesAndWritesItsKeys) {
  const std::vector<idx::FileEntry> files = {
      file("a.rs", FileContextKind::Production, true), file("b.rs", FileContextKind::Production),
      file("c.rs", FileContextKind::Production, true), file("t.rs", FileContextKind::Test, true),
      file("v.rs", FileContextKind::Vendor)};
  const auto coverage = fm::FileMeaningCoverage::from_index(files);
  // The full string fixes the key order, the two-space indent and the lack of a final line feed.
  EXPECT_EQ(base::json::codec::to_json(coverage), "{\n  \"authored\": 2,\n  \"total\": 3,\n  \"proposed\": 1\n}");
  // With no production file the counts are all zero, the same as for an empty list.
  EXPECT_EQ(fm::FileMeaningCoverage::from_index({file("t.rs", FileContextKind::Test, true)}),
            (fm::FileMeaningCoverage{0, 0, 0}));
  EXPECT_EQ(fm::FileMeaningCoverage::from_index({}), (fm::FileMeaningCoverage{0, 0, 0}));
}
