// The JavaScript and TypeScript adapter: specifiers on lines, their resolution like a
// TypeScript project and inside workspace packages, and the leading doc block.

#include "morvex/src/lang_js.hpp"

#include <gtest/gtest.h>

#include "morvex/src/deps.hpp"
#include "morvex/src/lang_js/monorepo.hpp"
#include "tests/morvex/src/deps/map_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace js = morvex::lang_js;
using Paths = std::vector<std::string>;

namespace {

// Builds the set of known files from the given paths and keeps only the target of each import
// found, dropping its kind. Order and duplicates stay as the adapter returns them, so the tests
// below compare sequences, not sets.
Paths targets(std::string_view text, std::string_view file, const Paths& known_paths) {
  const morvex::deps::adapter::KnownFiles known(known_paths);
  Paths out;
  for (const auto& [target, kind] : js::extract_imports(text, file, known)) out.push_back(target);
  return out;
}

}  // namespace

// The cases share the importer src/app.ts, so './util' stands for src/util plus whatever ending is
// known. The rival files fix the precedence: util.tsx beats util.css, util.css beats
// util/index.ts, and inside the folder index.ts beats index.css. A written './util.js' takes that
// exact file first and a TypeScript source such as util.mts only when it is missing.
TEST(ScriptImports, RelativeSpecifiers) {
  struct Case {
    const char* text;
    // The paths a case treats as existing. Where several could match, the expected target shows
    // which one wins.
    Paths known;
    Paths targets;
  } cases[] = {
      {"import { a } from './util';", {"src/util.tsx", "src/util.css", "src/util/index.ts"}, {"src/util.tsx"}},
      {"import { a } from './util';", {"src/util.css", "src/util/index.ts"}, {"src/util.css"}},
      {"import { a } from './util';", {"src/util/index.css", "src/util/index.ts"}, {"src/util/index.ts"}},
      {"import { a } from './util';", {"src/util.mts", "src/util.cjs"}, {}},
      {"import { a } from './util.js';", {"src/util.js", "src/util.ts"}, {"src/util.js"}},
      {"import { a } from './util.js';", {"src/util.cts", "src/util.mts"}, {"src/util.mts"}},
      {"import { a } from './util.cjs';", {"src/util.tsx", "src/util.ts"}, {"src/util.ts"}},
      {"import { a } from './util.mjs';", {"src/util.mts"}, {"src/util.mts"}},
      {"import { a } from './util.jsx';", {"src/util.js", "src/util.jsx"}, {"src/util.jsx"}},
      {"import s from './styles.css'; import d from './data.json';", {"src/styles.css", "src/data.ts"}, {"src/styles.css"}},
      {"import x from '../shared/x';", {"src/shared/x.ts"}, {}},  // from src/app.ts this leaves src
      {"import x from '/lib/x';", {"lib/x.ts"}, {"lib/x.ts"}},
      // A bundler's query loads the file as text or a URL: no code dependency.
      {"import x from './x?raw'; import y from './x#frag';", {"src/x.ts"}, {"src/x.ts"}},
      {"import u from './logo.svg?url'; import w from './w.ts?worker';", {"src/logo.svg", "src/w.ts"}, {}},
      {"import a from './a'; const b = require('./b'); const c = import('./c');", {"src/a.ts", "src/b.ts", "src/c.ts"},
       {"src/a.ts", "src/b.ts", "src/c.ts"}},
      {"import './side';", {"src/side.ts"}, {"src/side.ts"}},
      {"// copied from 'lodash' and from \"./note\"", {"src/note.ts"}, {"src/note.ts"}},
      {"import x from `./t`; import (\"./y\"); import z from './open;", {"src/t.ts", "src/y.ts", "src/open.ts"}, {}},
      {"import fs from 'node:fs'; import r from 'react';", {"src/fs.ts", "node:fs"}, {}},
      {"import a from './';", {"src/index.ts"}, {"src/index.ts"}},
      {"import a from '';", {"src.ts"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(targets(c.text, "src/app.ts", c.known), c.targets) << c.text;
  // The same specifier that finds nothing in the table: from src/a/b.ts the folder is src/a, one
  // step up is src, so src/shared/x.ts matches. From src/app.ts the step leads to shared/x, which
  // is not known.
  EXPECT_EQ(targets("import x from '../shared/x';", "src/a/b.ts", {"src/shared/x.ts"}), (Paths{"src/shared/x.ts"}));
  // An importer at the root has no folder, so './multi' becomes multi.ts with no leading slash.
  // The statement spans three lines and is found by the line that holds its specifier.
  EXPECT_EQ(targets("import {\n  a,\n} from './multi';", "m.ts", {"multi.ts"}), (Paths{"multi.ts"}));
}

// Type-only imports and re-exports are erased by the compiler: no dependency. A default
// binding named type, a type alias and an import after a type-only list still count.
TEST(ScriptImports, TypeOnlyStatements) {
  struct Case {
    const char* text;
    Paths targets;
  } cases[] = {
      {"import type { A } from './a';\nimport { b } from './b';", {"b.ts"}},
      {"import type A from './a';\nimport type * as C from './c';", {}},
      {"import type {\n  A,\n  B,\n} from './a';\nimport { b } from './b';", {"b.ts"}},
      {"export type { A } from './a';\nexport * from './c';", {"c.ts"}},
      {"export type {\n  A,\n} from './a';\nexport { b } from './b';", {"b.ts"}},
      {"export type * from './a';", {}},
      {"import type from './type';", {"type.ts"}},
      {"export type A = { b: string };\nimport { c } from './c';", {"c.ts"}},
      {"import typed from './a';", {"a.ts"}},
      {"import { type A, b } from './a';", {"a.ts"}},
  };
  // All cases see the same four files, so a missing a.ts means that its statement was dropped, not
  // that the path failed to resolve.
  for (const Case& c : cases) EXPECT_EQ(targets(c.text, "m.ts", {"a.ts", "b.ts", "c.ts", "type.ts"}), c.targets) << c.text;
}

// Bare specifiers resolve in two steps: the package roots are collected from the known paths, then
// each specifier is matched against those roots and looked up among the files.
TEST(ScriptImports, WorkspacePackages) {
  // Holds rivals for one specifier, such as src/button.ts and src/button/index.ts, so the expected
  // targets below also fix the order in which candidates are tried.
  const Paths known = {"packages/ui/src.ts", "packages/ui/src/index.ts", "packages/ui/src/button/index.ts",
                       "packages/ui/src/button.ts", "packages/ui/lib/card.ts", "packages/app/index.js",
                       "packages/foo/src/x.ts", "packages/readme.md"};
  const morvex::deps::adapter::KnownFiles files(known);
  const Paths roots = js::monorepo::collect_package_roots(files);
  // Roots are the first two path segments, sorted and without repeats: the five ui files give one
  // packages/ui, which comes last although it was listed first. The second segment is taken as it
  // stands, so packages/readme.md is in the list too.
  EXPECT_EQ(roots, (Paths{"packages/app", "packages/foo", "packages/readme.md", "packages/ui"}));
  struct Case {
    const char* specifier;
    // No value means that the specifier names no workspace package, as with react.
    std::optional<std::string> target;
  } cases[] = {
      {"@scope/ui", "packages/ui/src.ts"},
      {"@scope/ui/button", "packages/ui/src/button.ts"},
      {"ui/card", "packages/ui/lib/card.ts"},
      {"app", "packages/app/index.js"},
      {"@scope", std::nullopt},
      {"foobar/x", std::nullopt},  // the whole first segment must be the name
      {"foo/x", "packages/foo/src/x.ts"},
      {"react", std::nullopt},
      {"ui//button", "packages/ui/src/button.ts"},
  };
  // For "@scope/ui/button" the scope is dropped, ui matches the last segment of packages/ui, and
  // button is found as src/button.ts. "ui/card" has no match in src and is found in lib. "@scope"
  // alone leaves no package name to match.
  for (const Case& c : cases) EXPECT_EQ(js::monorepo::resolve_bare(c.specifier, files, roots), c.target) << c.specifier;
  // Without packages/ui/src.ts the package's entry is src/index.ts. The root is passed by hand, so
  // this check does not depend on collect_package_roots.
  EXPECT_EQ(js::monorepo::resolve_bare("@scope/ui", morvex::deps::adapter::KnownFiles(Paths{"packages/ui/src/index.ts"}),
                                       {"packages/ui"}),
            "packages/ui/src/index.ts");
}

// Only a doc block ahead of all code counts. Line comments, plain block comments and blank lines
// may stand before it, while a directive, a shebang line, an import or a stray brace ends the
// search.
TEST(ScriptImports, LeadingDocBlock) {
  struct Case {
    const char* text;
    // No value covers both a file without a doc block and a block with nothing but tags or blanks.
    std::optional<std::string> doc;
  } cases[] = {
      {"/**\n * Renders the page shell. More.\n */\nexport {}", "Renders the page shell."},
      {"/* Licence text\n   continues */\n// a line comment\n\n/** The shell */", "The shell."},
      {"// SPDX: MIT\n/** After line comments. */", "After line comments."},
      {"'use strict';\n/** Too late. */", std::nullopt},
      {"#!/usr/bin/env node\n/** Too late. */", std::nullopt},
      {"import x from 'y';\n/** Too late. */", std::nullopt},
      {"}\n/** Too late. */", std::nullopt},
      {"/**\n * @param a thing\n * @returns b\n */", std::nullopt},
      {"/**\n * @module x\n * Then text\n", "Then text."},
      {"/** Unclosed sentence\n * goes on", "Unclosed sentence goes on."},
      {"/** One line. */", "One line."},
      {"/** */", std::nullopt},
      {"", std::nullopt},
  };
  // The result is the first sentence, with a full stop added if it lacks one. Tag lines are
  // skipped, so "@module x" followed by "Then text" gives "Then text." An unclosed block is read
  // to the end of the text and its lines are joined with a space.
  for (const Case& c : cases) EXPECT_EQ(js::extract_doc(c.text), c.doc) << c.text;
}

TEST(ScriptImports, MonorepoThroughAnalyze) {
  morvex_test::TempRepo repo;
  repo.write("packages/ui/src/index.ts", "export const Button = 1;\n");
  repo.write("packages/ui/src/theme.ts", "");
  // No package.json is written, so '@acme/ui' can match only through the folder name packages/ui.
  // The import of react matches no file and must add no edge.
  repo.write("apps/web/main.tsx", "import { Button } from '@acme/ui';\nimport t from '@acme/ui/theme';\n"
                                  "import './local.css';\nimport react from 'react';\n");
  repo.write("apps/web/local.css", "");
  const auto map = morvex_test::make_map({{1, "packages/ui/src/index.ts"}, {1, "packages/ui/src/theme.ts"},
                                          {3, "apps/web/main.tsx"}, {3, "apps/web/local.css"}});
  const auto graph = morvex_test::analyze_without_warnings(repo.root, map);
  using morvex_test::edge;
  // Other kinds of edge are left out, so the test fixes the import edges alone.
  std::vector<morvex::types::DepEdge> imports;
  for (const auto& e : graph.edges) {
    if (e.kind == morvex::types::DepKind::Import) imports.push_back(e);
  }
  // The edges keep the order of the statements in main.tsx, and comparing vectors also fails on an
  // extra or a reordered edge.
  EXPECT_EQ(imports, (std::vector<morvex::types::DepEdge>{edge("apps/web/main.tsx", "packages/ui/src/index.ts"),
                                                          edge("apps/web/main.tsx", "packages/ui/src/theme.ts"),
                                                          edge("apps/web/main.tsx", "apps/web/local.css")}));
}
