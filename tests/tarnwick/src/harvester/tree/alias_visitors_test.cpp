/*
 * Checks two things a walk records about module syntax: the local names given to imported items,
 * and the sources that TypeScript files re-export from. Each test parses a short source with
 * walk_source and compares one field of the accumulator in full, so an extra entry fails as surely
 * as a missing one.
 */
#include "tarnwick/src/harvester/tree/alias_visitors.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../walk_fixture.hpp"

namespace hv = tarnwick::harvester;
using harvest_fixture::walk_source;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The local name comes first and the imported one second, the reverse of the order in "HashMap as
// Map".
hv::ImportAlias alias(const char* a, const char* imported) { return hv::ImportAlias{a, imported}; }

}  // namespace

TEST(ImportAliases, PerLanguage) {
  struct Case {
    const char* ext;
    const char* source;
    std::vector<hv::ImportAlias> aliases;
  } cases[] = {
      {"rs", "use std::collections::{HashMap as Map, BTreeSet as Set, Vec};\nuse foo as bar;\n",
       {alias("Map", "HashMap"), alias("Set", "BTreeSet"), alias("bar", "foo")}},
      {"rs", "use a::b::{self as c};\n", {alias("c", "self")}},
      {"py", "import numpy as np\nfrom os import path as p, sep\n", {alias("np", "numpy"), alias("p", "path")}},
      {"py", "from x import y\n", {}},
      {"ts", "import { readFile as rf, join } from 'fs';\nimport * as path from 'path';\n", {alias("rf", "readFile")}},
      {"tsx", "import { A as B } from './a';\n", {alias("B", "A")}},
      {"go", "package p\nimport (\n\tstr \"strings\"\n\t_ \"embed\"\n\t. \"math\"\n\t\"fmt\"\n)\n",
       {alias("str", "strings")}},
      {"go", "package p\nimport x `raw/path`\n", {alias("x", "raw/path")}},
  };
  for (const auto& c : cases) {
    // Only renamed items are expected: Vec, sep, join and a plain "from x import y" leave no
    // entry, nor do "* as path" or Go's "_" and "." imports. For Go the imported name is the whole
    // path without its quotes or backticks, and "{self as c}" keeps "self" rather than the module
    // b.
    EXPECT_EQ(walk_source(c.ext, c.source).import_aliases, c.aliases) << c.ext << ": " << c.source;
  }
}

TEST(ReExports, TypeScriptSources) {
  const auto acc = walk_source("ts",
                               "export { a } from './single';\n"
                               "export * from \"./double\";\n"
                               "export * as ns from './ns';\n"
                               "export { b };\n"
                               "export default 1;\n"
                               "export { c } from '';\n");
  // The set yields sorted sources, not source order. An export without a source adds nothing, and
  // neither does the empty one in "from ''".
  EXPECT_THAT(std::vector<std::string>(acc.re_exports.begin(), acc.re_exports.end()),
              ElementsAre("./double", "./ns", "./single"));
}

TEST(ReExports, ExportWithoutSourceRecordsNothing) {
  EXPECT_THAT(walk_source("ts", "export const x = 1;\nexport { y };\n").re_exports, IsEmpty());
}
