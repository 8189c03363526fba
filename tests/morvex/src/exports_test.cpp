// A file's exported names as the code map lists them.

#include "morvex/src/exports.hpp"

#include <gtest/gtest.h>

#include "tests/morvex/src/temp_repo.hpp"

namespace exports = morvex::exports;
namespace ex = tarnwick::exports::extract;
using Names = std::vector<std::string>;

// A leading underscore is enough, so _internal_util counts despite its lower-case letters. X1
// counts as well, so capitals need no underscore beside them. The path matters too: MAX_SIZE is
// turned down in a.py, and in a.H because the extension is matched with its case.
TEST(Exports, MacroLikeNames) {
  struct Case {
    const char* path;
    const char* name;
    bool macro;
  } cases[] = {{"a.h", "MAX_SIZE", true}, {"a.h", "_internal_util", true}, {"a.h", "Widget", false},
               {"a.h", "vec3", false},    {"a.h", "X1", true},              {"a.cpp", "2_0", false},
               {"a.cc", "ABC_DEF2", true}, {"a.c", "Abc", false},           {"a.hpp", "_", true},
               {"a.h", "", false},        {"a.py", "MAX_SIZE", false},      {"a.H", "MAX_SIZE", false},
               {"a.h", "ÄB", false}};
  for (const Case& c : cases) EXPECT_EQ(exports::is_cpp_macro_interface_symbol(c.path, c.name), c.macro) << c.name;
}

// The exported name comes first and the local one follows only if it adds something. A default
// export of Parser gives both, while a local name of default, * or nothing leaves default alone. A
// named alias hides its local name, and a glob gives no names.
TEST(Exports, DisplayNames) {
  struct Case {
    ex::ExportDef def;
    Names names;
  } cases[] = {
      {{"default", "Parser", {}, 0, 0, false, ex::ExportKind::Default}, {"default", "Parser"}},
      {{"default", "default", {}, 0, 0, false, ex::ExportKind::Default}, {"default"}},
      {{"default", "*", {}, 0, 0, false, ex::ExportKind::Default}, {"default"}},
      {{"default", "", {}, 0, 0, false, ex::ExportKind::Default}, {"default"}},
      {{"alias", "local", {}, 0, 0, false, ex::ExportKind::Named}, {"alias"}},
      {{"*", std::nullopt, "./x", 0, 0, true, ex::ExportKind::Glob}, {}},
      {{"*", "Thing", {}, 0, 0, false, ex::ExportKind::Default}, {"Thing"}},
  };
  for (const Case& c : cases) EXPECT_EQ(exports::export_display_names(c.def), c.names) << c.def.name;
}

TEST(Exports, NameListsOfFiles) {
  // The list is sorted with capitals first. The default class appears as both default and Parser,
  // and zeta under its own name and its alias.
  EXPECT_EQ(exports::extract_exports_from_content("a.ts", "export default class Parser {}\nexport const zeta = 1;\n"
                                                          "export { zeta as Zeta };\nexport * from './x';\n"),
            (Names{"Parser", "Zeta", "default", "zeta"}));
  EXPECT_EQ(exports::extract_exports_from_content("a.ts", "export * from './x';\n"), std::nullopt);
  // WIDGET_T and _hidden are macro-like names in a header, so nothing is left to list and the
  // result is nullopt, not an empty list.
  EXPECT_EQ(exports::extract_exports_from_content("m.h", "#define MAX_SIZE 4\nstruct WIDGET_T {};\nint _hidden();\n"),
            std::nullopt);
  EXPECT_EQ(exports::extract_exports_from_content("a.txt", "export default 1;\n"), std::nullopt);

  morvex_test::TempRepo repo;
  repo.write("lib.rs", "pub fn run() {}\npub struct Config;\nfn private() {}\n");
  // The byte 0xFF cannot occur in UTF-8, and the file gives nullopt just as a missing one does.
  repo.write("bad.rs", "pub fn \xff() {}");
  EXPECT_EQ(exports::extract_exports(repo.root / "lib.rs"), (Names{"Config", "run"}));
  EXPECT_EQ(exports::extract_exports(repo.root / "bad.rs"), std::nullopt);
  EXPECT_EQ(exports::extract_exports(repo.root / "missing.rs"), std::nullopt);
}
