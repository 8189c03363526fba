// The Go adapter: local package imports, the package description, build constraints
// and exported interfaces.

#include "morvex/src/lang_go.hpp"

#include <gtest/gtest.h>

#include "morvex/src/deps.hpp"
#include "morvex/src/exports/go.hpp"
#include "tests/morvex/src/deps/map_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace go = morvex::lang_go;
using Paths = std::vector<std::string>;

namespace {

// Without a module path no import can be told to be local, and the result is empty.
Paths targets(std::string_view text, std::optional<std::string> module, const Paths& known_paths) {
  const morvex::deps::adapter::KnownFiles known(known_paths);
  Paths out;
  for (const auto& [target, kind] : go::extract_imports(text, module, known)) out.push_back(target);
  return out;
}

}  // namespace

TEST(GoImports, LocalPackages) {
  // The package directory holds a plain file, a test file, a document and a subdirectory, to show
  // which of them an import of that directory reaches.
  const Paths known = {"internal/util/a.go", "internal/util/a_test.go", "internal/util/doc.md",
                       "internal/util/deep/b.go", "main.go", "main_test.go", "cmd/x/x.go"};
  // An import names a directory, and its target is each known file directly in it, "doc.md"
  // included but "deep/b.go" not. Test files join only when the importing text mentions a test
  // name, for which even the comment "see x_test.go" is enough.
  struct Case {
    const char* text;
    const char* module;
    // The targets come sorted over the whole text: the block names util before cmd/x, yet
    // "cmd/x/x.go" is first. The module must match up to a slash or the end, so "toolkit/x" is not
    // local to "tool".
    Paths targets;
  } cases[] = {
      {"package main\nimport \"tool/internal/util\"\n", "tool", {"internal/util/a.go", "internal/util/doc.md"}},
      {"package main_test\nimport \"tool/internal/util\"\n", "tool",
       {"internal/util/a.go", "internal/util/a_test.go", "internal/util/doc.md"}},
      {"package x\n// see x_test.go\nimport \"tool/\"\n", "tool", {"main.go", "main_test.go"}},
      {"import \"tool\"\n", "tool", {"main.go"}},
      {"import \"toolkit/x\"\nimport \"fmt\"\n", "tool", {}},
      {"import (\n\tu \"tool/internal/util\"\n\t_ \"tool/cmd/x\"\n\t// \"tool\"\n\t. \"fmt\"\n)\nimport \"tool\"\n", "tool",
       {"cmd/x/x.go", "internal/util/a.go", "internal/util/doc.md", "main.go"}},
      {"import(\n\t\"tool/cmd/x\"\n)\n", "tool", {}},
      {"import `tool/cmd/x`\n", "tool", {}},
      {"import \"tool/internal/util\"\n", nullptr, {}},
      {"import \"a.b/c/cmd/x\"\n", "a.b/c", {"cmd/x/x.go"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(targets(c.text, c.module ? std::optional<std::string>(c.module) : std::nullopt, known), c.targets) << c.text;
  }
  // An empty directory means the module's root, whereas no value means that the line has no local
  // import. Callers must keep the two apart.
  EXPECT_EQ(go::quoted_local_dir("  alias \"m/x/y\" // c", "m"), "x/y");
  EXPECT_EQ(go::quoted_local_dir("\"m/\"", "m"), "");
  EXPECT_EQ(go::quoted_local_dir("\"mx\"", "m"), std::nullopt);
  EXPECT_EQ(go::quoted_local_dir("\"m/x", "m"), std::nullopt);
}

TEST(GoImports, PackageDoc) {
  struct Case {
    const char* text;
    std::optional<std::string> doc;
  } cases[] = {
      {"// Package store keeps the records. It is safe.\n// More.\npackage store\n", "Package store keeps the records."},
      {"// Package store keeps the records.\n\npackage store\n", std::nullopt},
      {"// Copyright 2020 The Authors.\n// Package store keeps records.\npackage store\n", "Package store keeps records."},
      {"// Copyright 2020 The Authors.\n\n// Package store keeps records.\npackage store\n", "Package store keeps records."},
      {"// Package store keeps records.\n//go:build linux\npackage store\n", "Package store keeps records."},
      {"/*\nPackage store keeps records.\n*/\npackage store\n", std::nullopt},
      {"import \"x\"\npackage store\n", std::nullopt},
      {"// Returns the store.\npackage store\n", std::nullopt},
      {"// Package store keeps records.\npackage\tstore\n", "Package store keeps records."},
      {"// Package store keeps records.\n}\npackage store\n", std::nullopt},
      {"// Package store keeps records.\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(go::extract_doc(c.text), c.doc) << c.text;
}

TEST(GoImports, ConstraintsAndInterfaces) {
  namespace ex = morvex::exports::go;
  EXPECT_EQ(ex::go_build_constraint("//go:build linux && amd64\n\npackage x\n"), "linux && amd64");
  EXPECT_EQ(ex::go_build_constraint("// +build !windows\npackage x\n"), "!windows");
  // A "//go:build" with nothing after it does not end the search, so the older form below is used.
  EXPECT_EQ(ex::go_build_constraint("//go:build \n// +build linux\n"), "linux");
  EXPECT_EQ(ex::go_build_constraint("//go:build\tlinux\n"), std::nullopt);
  EXPECT_EQ(ex::go_build_constraint("\n\n\n\n\n\n\n\n\n\n//go:build linux\n"), std::nullopt);
  EXPECT_EQ(ex::go_build_constraint("\n\n\n\n\n\n\n\n\n//go:build linux\n"), "linux");
  const char* text =
      "type Reader interface {}\ntype reader interface {}\n  type Indented interface {}\ntype Gen[T any] interface {}\n"
      "type (\n\tGrouped interface {}\n)\ntype Writer  interface{}\ntype Reader interface {}\n";
  // Only an unindented "type Name interface" with a capital counts. That leaves out the indented,
  // generic and grouped forms, and the second Reader merges into the set.
  EXPECT_EQ(ex::capture_exported_interface_names(text), (std::set<std::string>{"Reader", "Writer"}));
  EXPECT_TRUE(ex::go_has_exported_interface(text));
  EXPECT_FALSE(ex::go_has_exported_interface("type Store struct{}\n"));
}

TEST(GoImports, FixtureThroughAnalyze) {
  morvex_test::TempRepo repo;
  repo.write("Cargo.toml", "[package]\nname = \"aaa\"\n");  // sorts before the module path
  // The line ends in CRLF. A carriage return left on the module path would make it match none of
  // the imports below.
  repo.write("go.mod", "module zz.io/app\r\n\r\ngo 1.22\r\n");
  repo.write("store/store.go", "package store\n");
  // This text mentions a test name, so its import of the package reaches store_test.go itself as
  // well as store.go. The graph must not hold that edge from the file to itself.
  repo.write("store/store_test.go", "package store_test\nimport \"zz.io/app/store\"\n");
  repo.write("cmd/main.go", "package main\nimport (\n\t\"zz.io/app/store\"\n)\n");
  const auto map = morvex_test::make_map(
      {{1, "store/store.go"}, {4, "store/store_test.go"}, {3, "cmd/main.go"}});
  const auto graph = morvex_test::analyze_without_warnings(repo.root, map);
  using morvex_test::edge;
  // cmd/main.go is last in the map but first here, so the edges do not follow the order of the
  // map.
  EXPECT_EQ(graph.edges, (std::vector<morvex::types::DepEdge>{edge("cmd/main.go", "store/store.go"),
                                                              edge("store/store_test.go", "store/store.go")}));
}
