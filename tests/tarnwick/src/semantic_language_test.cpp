/*
 * Pins which file extensions the program knows and what follows from each: the language, the JSX
 * and header flags, the capability row and the grammar. Further tests cover the step before that,
 * taking the extension, file name and stem out of a path, and classify_path, which joins both
 * steps. The tables here must change together with the extension table, the capability table and
 * the grammar choice.
 */
#include "tarnwick/src/semantic_language.hpp"

#include <gtest/gtest.h>

#include "tarnwick/src/capability.hpp"
#include "tarnwick/src/facts.hpp"

namespace sem = tarnwick::semantic_language;
using L = sem::SemanticLanguage;
using sem::FileLanguage;

TEST(SemanticLanguage, FromExtension) {
  struct Case {
    const char* ext;
    std::optional<L> want;
  } cases[] = {
      {"rs", L::Rust},         {"go", L::Go},           {"py", L::Python},      {"js", L::JavaScript},
      {"jsx", L::JavaScript},  {"mjs", L::JavaScript},  {"ts", L::TypeScript},  {"tsx", L::TypeScript},
      {"c", L::Cpp},           {"h", L::Cpp},           {"cc", L::Cpp},         {"hh", L::Cpp},
      {"cpp", L::Cpp},         {"cxx", L::Cpp},         {"hpp", L::Cpp},        {"hxx", L::Cpp},
      {"swift", L::Swift},     {"TS", std::nullopt},    {"java", std::nullopt}, {"", std::nullopt},
      {"cjs", std::nullopt},   {"pyi", std::nullopt},   {".rs", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sem::from_ext(c.ext), c.want) << c.ext;
  // Holds the enum to one byte; a wider underlying type fails here.
  EXPECT_EQ(sizeof(L), 1u);
}

// Each row of the table: the language picks the capability row of that name, the grammar
// follows the language and the JSX flag, and the header flag marks C and C++ headers.
TEST(SemanticLanguage, ExtensionTable) {
  // Each pair shares a language and differs in one flag, so comparing whole FileLanguage values
  // also catches a flag that is set wrongly or left out.
  const FileLanguage js{L::JavaScript}, jsx{.language = L::JavaScript, .jsx = true};
  const FileLanguage ts{L::TypeScript}, tsx{.language = L::TypeScript, .jsx = true};
  const FileLanguage source{L::Cpp}, header{.language = L::Cpp, .header = true};
  struct Case {
    const char* ext;
    std::optional<FileLanguage> want;
    const char* capability;  // identifier of the capability row
    // Lets the test compare grammars without naming them: js must share the grammar of ts, and jsx
    // that of tsx, although their languages differ.
    const char* grammar_of;  // an extension parsed with the same grammar
  } cases[] = {
      {"rs", FileLanguage{L::Rust}, "rust", "rs"},
      {"go", FileLanguage{L::Go}, "go", "go"},
      {"py", FileLanguage{L::Python}, "python", "py"},
      {"js", js, "javascript", "ts"},
      {"mjs", js, "javascript", "ts"},
      {"jsx", jsx, "javascript", "tsx"},
      {"ts", ts, "typescript", "ts"},
      {"tsx", tsx, "typescript", "tsx"},
      {"c", source, "cpp", "cpp"},
      {"cc", source, "cpp", "cpp"},
      {"cpp", source, "cpp", "cpp"},
      {"cxx", source, "cpp", "cpp"},
      {"h", header, "cpp", "cpp"},
      {"hh", header, "cpp", "cpp"},
      {"hpp", header, "cpp", "cpp"},
      {"hxx", header, "cpp", "cpp"},
      {"swift", FileLanguage{L::Swift}, "swift", "swift"},
  };
  const auto table = tarnwick::capability::capability_table();
  for (const auto& c : cases) {
    const std::optional<FileLanguage> got = sem::classify(c.ext);
    // Stops at the first mismatch, because the next line dereferences got.
    ASSERT_EQ(got, c.want) << c.ext;
    // The enum value serves as the index into the capability table, so enumerators and rows must
    // keep the same order. A language inserted in one but not at the same place in the other fails
    // here.
    EXPECT_EQ(table[static_cast<std::size_t>(got->language)].identifier, c.capability) << c.ext;
    // Checked first because two null grammars would compare equal in the next line.
    EXPECT_NE(tarnwick::facts::grammar_for_ext(c.ext), nullptr) << c.ext;
    EXPECT_EQ(tarnwick::facts::grammar_for_ext(c.ext), tarnwick::facts::grammar_for_ext(c.grammar_of)) << c.ext;
  }
  // Extensions that other tools name, and other spellings, are outside the table.
  for (const char* ext : {"", "CPP", "H", "RS", "Py", "cjs", "mts", "cts", "pyi", "c++", "h++", "java", ".rs", "rs "}) {
    EXPECT_EQ(sem::classify(ext), std::nullopt) << ext;
    // Both lookups must refuse the same spellings; otherwise a file could have a grammar but no
    // language.
    EXPECT_EQ(tarnwick::facts::grammar_for_ext(ext), nullptr) << ext;
  }
}

TEST(SemanticLanguage, ExtensionOfAPath) {
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"dir.v2/.hidden", ""}, {"a/b.tar.gz", "gz"},  {"a/b.\xff", ""},          {"a/.b.rs", "rs"},
      {"a/b.", ""},           {"src/lib.rs/", "rs"}, {"src/lib.rs/./", "rs"},  {"src/lib.rs/..", ""},
      {"main.go", "go"},      {"", ""},              {".rs", ""},              {"dir.rs/notes", ""},
      {"./x.py", "py"},       {"/", ""},             {"a//b.ts//", "ts"},      {"legacy.H", "H"},
  };
  // Trailing slashes and "." parts are passed over, so "src/lib.rs/./" still gives rs, while ".."
  // has no extension. A dot that leads the name starts no extension: ".rs" gives none, but ".b.rs"
  // gives rs. An extension that is not valid UTF-8 reads as empty.
  for (const auto& c : cases) EXPECT_EQ(sem::extension_of(c.path), c.ext) << c.path;
  EXPECT_EQ(sem::classify_path("include/api.hpp"), (FileLanguage{.language = L::Cpp, .header = true}));
  EXPECT_EQ(sem::classify_path("ui/View.tsx"), (FileLanguage{.language = L::TypeScript, .jsx = true}));
  // The extension keeps its case, H, and the table knows just the lower-case h, so the file has no
  // language.
  EXPECT_EQ(sem::classify_path("legacy.H"), std::nullopt);
  EXPECT_EQ(sem::classify_path("Makefile"), std::nullopt);
}

TEST(SemanticLanguage, FileNameAndStemOfAPath) {
  struct Case {
    const char* path;
    const char* name;
    const char* stem;
  } cases[] = {
      {"a/b.tar.gz", "b.tar.gz", "b.tar"}, {"src/lib.rs/", "lib.rs", "lib"}, {".bashrc", ".bashrc", ".bashrc"},
      {"a/.b.rs", ".b.rs", ".b"},         {"x/..", "", ""},                 {"", "", ""},
      {"Makefile", "Makefile", "Makefile"}, {"a/b.", "b.", "b"},           {"./", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sem::file_name_of(c.path), c.name) << c.path;
    // The stem ends before the last dot, unless that dot leads the name: "b.tar.gz" gives "b.tar",
    // "b." gives "b", and ".bashrc" stays whole.
    EXPECT_EQ(sem::stem_of(c.path), c.stem) << c.path;
  }
}
