// The layer of a file by its path, extension and, last, its stereotype.

#include "morvex/src/inference/layer.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace layer = morvex::inference::layer;

TEST(LayerInference, RulesInOrder) {
  // In these rows 0 is configuration and documentation, 3 entry points and pages, and 4 tests,
  // benches and examples; 1 and 2 divide the remaining code. Order shows where two rules fit:
  // `tests/main.rs` is 4 and not 3, and `tests/Package.swift` is 4 and not 0. The source text
  // counts only where the path has not settled the matter: clap lifts `notes/Guide.MD` from 1 to
  // 3, while `include/widget.h` stays 1 despite its regex import.
  struct Case {
    const char* local;
    const char* source;
    std::uint8_t layer;
  } cases[] = {
      {"src/latest.rs", "", 4},
      // A package named for testing is no test folder: pytest's own code is not a test.
      {"src/_pytest/fixtures.py", "", 1},
      {"src/pytest/hooks.py", "", 1},
      {"testing/python/fixtures.py", "", 4},
      {"src/_pytest/pytester.py", "", 4},
      {"pkg/conftest.py", "", 4},
      {"pkg/api_tests/x.py", "", 4},
      {"web/app.spec.ts", "", 4},
      {"web/app_spec.ts", "", 4},
      {"web/App.Spec.JS", "", 4},  // lower-cased path: ".spec." and "spec." rules
      {"benches/parse.rs", "", 4},
      {"examples/demo/main.go", "", 4},
      {"docs/guide.md", "", 0},
      {"docs/Guide.MD", "", 2},  // "MD" is not "md": the stereotype decides (Unknown, then "doc")
      {"notes/Guide.MD", "use clap::Parser;\n", 3},
      {"notes/Guide.MD", "", 1},
      {"go.mod", "", 0},
      {"a/Cargo.toml", "", 0},
      {"config.yml", "", 0},
      {"package.json", "", 0},
      {"web/tsconfig.json", "", 0},
      {"setup.py", "", 0},
      {"setup.cfg", "", 0},
      {"Package.swift", "", 0},
      {"tests/Package.swift", "", 4},
      {"examples/Package.swift", "", 4},
      {"src/main.rs", "", 3},
      {"src/domain/maintenance.rs", "", 3},
      {"tests/main.rs", "", 4},
      {"cmd/server/handler.go", "", 3},
      {"internal/cmd/run.py", "", 3},
      {"web/site.css", "", 3},
      {"web/page.html", "", 3},
      {"src/main.c", "", 1},  // only main.cpp is an entry by extension; the C rules decide
      {"src/main.cpp", "", 3},
      {"include/widget.h", "use regex::Regex;\n", 1},
      {"src/store/repo.go", "import \"gorm.io/gorm\"\n", 1},
      {"src/api/routes.ts", "import express from 'express';\n", 2},
      {"src/cli.py", "import argparse\n", 3},
      {"src/common/strings.rs", "", 2},
      {"src/shapes/polygon.rs", "", 1},
      {"src/schema.rs", "", 1},
      {"src/swum.rs", "", 2},
      {"src/config.rs", "", 0},
      {"src/Types.rs", "", 1},
      {"src/formatting.rs", "", 2},
  };
  for (const Case& c : cases) {
    // The absolute path is the local one below `/repo/`, a prefix that adds no folder the rules
    // could take for tests or commands.
    EXPECT_EQ(layer::infer_layer(c.local, std::string("/repo/") + c.local, c.source), c.layer) << c.local;
  }
}

TEST(LayerInference, EntryPoints) {
  // The path must already be lower-cased, and the extension is passed separately and counts on its
  // own: `src/main.cpp` is an entry with `cc` but not with `h`. Test folders win over entry names,
  // as in `tests/cmd/x.go`. `cmd` has to be a whole folder name, so `acmd/tool.rb` is no entry,
  // whereas `src/remain.rs` is one although its name only ends in `main.rs`.
  struct Case {
    const char* lowered;
    const char* ext;
    bool entry;
  } cases[] = {
      {"src/lib.rs", "rs", true},        {"src/x/mod.rs", "rs", true},          {"src/remain.rs", "rs", true},
      {"test/main.rs", "rs", false},     {"a/__tests__/index.js", "js", false}, {"a/testdata/main.go", "go", false},
      {"specs/main.go", "go", false},    {"cmd/main.go", "go", true},           {"app/__main__.py", "py", true},
      {"app/app.py", "py", true},        {"web/main.ts", "ts", true},           {"web/index.js", "js", true},
      {"web/index.tsx", "tsx", false},   {"src/main.cpp", "cc", true},          {"src/main.cpp", "h", false},
      {"site/index.html", "html", true}, {"app/main.swift", "swift", true},     {"x/cmd/tool.rb", "rb", true},
      {"cmd/tool.rb", "rb", true},       {"acmd/tool.rb", "rb", false},         {"tests/cmd/x.go", "go", false},
  };
  for (const Case& c : cases) EXPECT_EQ(layer::is_entrypoint(c.lowered, c.ext), c.entry) << c.lowered << " " << c.ext;
}

TEST(LayerInference, ByNameAlone) {
  // Words for types and models are tried before helper words: `a/model_util.rs` is 1 although
  // `a/util.rs` is 2.
  struct Case {
    const char* lowered;
    std::uint8_t layer;
  } cases[] = {{"src/types.rs", 1}, {"a/model_util.rs", 1}, {"a/schema.rs", 1},    {"a/errors.rs", 1}, {"a/util.rs", 2},
               {"a/helper.rs", 2},  {"a/common.rs", 2},     {"a/lang.rs", 2},      {"a/export.rs", 2}, {"a/docs.rs", 2},
               {"a/parser.rs", 2},  {"a/swum.rs", 2},       {"a/inference.rs", 2}, {"a/engine.rs", 1}};
  for (const Case& c : cases) EXPECT_EQ(layer::infer_layer_from_name(c.lowered), c.layer) << c.lowered;
}

// What the dependency graph may still make of a file: the layer an entry point by name or
// by its command-line library takes as library code, and whether layer 2 came from the
// stereotype alone.
TEST(LayerInference, Presumptions) {
  // library_layer is set for app.py and cli.py, whose role is only presumed, and stays empty for
  // firmer entry points such as `__main__.py`, main.rs or a file under cmd. Where it is set,
  // `engine` speaks of that layer and not of `layer`: `src/util/app.py` is 3 with library layer 2
  // from the stereotype, so true, while `web/app.py` has the same 2 for being a web adapter, so
  // false.
  struct Case {
    const char* local;
    const char* source;
    std::uint8_t layer;
    std::optional<std::uint8_t> library_layer;
    bool engine;
  } cases[] = {
      {"src/flask/app.py", "import click\n", 3, 1, false},
      {"src/flask/sansio/app.py", "import logging\n", 3, 1, false},
      {"web/app.py", "from flask import Flask\n", 3, 2, false},  // a web adapter as library code
      {"src/util/app.py", "", 3, 2, true},
      {"src/flask/cli.py", "import click\n", 3, 1, false},
      {"src/helpers/cli.py", "import click\n", 3, 2, true},
      {"src/flask/__main__.py", "", 3, std::nullopt, false},
      {"cmd/app.py", "", 3, std::nullopt, false},
      {"src/main.rs", "", 3, std::nullopt, false},
      {"src/pathutil.rs", "", 2, std::nullopt, true},
      {"src/glob.rs", "use regex::Regex;\n", 2, std::nullopt, true},
      {"src/formatting.rs", "", 2, std::nullopt, true},
      {"src/common/strings.rs", "", 2, std::nullopt, true},
      {"src/api/routes.ts", "import express from 'express';\n", 2, std::nullopt, false},
      {"src/shapes/polygon.rs", "", 1, std::nullopt, false},
      {"src/config.rs", "", 0, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const layer::Placement p = layer::infer_placement(c.local, std::string("/repo/") + c.local, c.source);
    EXPECT_EQ(p.layer, c.layer) << c.local;
    EXPECT_EQ(p.library_layer, c.library_layer) << c.local;
    EXPECT_EQ(p.engine_by_stereotype, c.engine) << c.local;
    // Both functions must give the same layer for the same input, so a rule changed in only one of
    // them fails here.
    EXPECT_EQ(layer::infer_layer(c.local, std::string("/repo/") + c.local, c.source), c.layer) << c.local;
  }
}
