// The Rust adapter: imports through crate, super, self and crate names, module
// declarations, their candidate paths, and the inline-test probe.

#include "morvex/src/deps/rust_deps.hpp"

#include <gtest/gtest.h>

#include "morvex/src/deps.hpp"
#include "morvex/src/lang_rust.hpp"
#include "tests/morvex/src/deps/map_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace rust_deps = morvex::deps::rust_deps;
namespace lang_rust = morvex::lang_rust;
using Names = std::vector<std::string>;

// Module names come back sorted and without duplicates, whatever order the use lines have.
TEST(RustImports, ModuleNames) {
  // The scan works on text and not on parsed Rust, so imports in comments and strings count too. A
  // brace group is split at commas, each item is cut at its first "::", and items that start with
  // an upper-case letter or are a star are dropped. In {a::{x, y}, z} the group ends after y,
  // which leaves a and y. Groups after super or self yield nothing; groups after crate or a given
  // crate name do.
  struct Case {
    const char* text;
    Names crate_names;
    Names modules;
  } cases[] = {
      {"use crate::foo;\nuse super::bar::Baz;\nuse self::qux;", {}, {"bar", "foo", "qux"}},
      {"use crate::{a, b::C, D, self, *};", {}, {"a", "b", "self"}},
      {"use crate::{a::{x, y}, z};", {}, {"a", "y"}},  // only up to the first closing brace
      {"use crate::{\n  alpha,\n  beta::Gamma,\n};", {}, {"alpha", "beta"}},
      {"use crate::Config;", {}, {"Config"}},  // single imports keep an upper-case word
      {"use crate::{a as b, c};", {}, {"a as b", "c"}},
      {"use crate::util as u;", {}, {"util"}},
      {"use super::{x, y};\nuse self::{z};\nuse crate::*;\nextern crate foo;", {}, {}},
      {"use crate::foo::*;", {}, {"foo"}},
      {"use crate::{émoi, Élan};", {}, {"émoi"}},
      {"// use crate::in_comment;\nlet s = \"use crate::in_string\";", {}, {"in_comment", "in_string"}},
      {"use crate::a;\nuse crate::a;\nuse my_crate::a;", {"my_crate"}, {"a"}},
      {"use my_crate::{net, Io};\nuse other::x;", {"my_crate"}, {"net"}},
      {"use a.b::dotted;\nuse aXb::nope;", {"a.b"}, {"dotted"}},  // a name is matched as written
      {"use crate::kept;\nuse bad::x;", {"bad\xff", "(("}, {"kept"}},  // names that make no pattern add nothing
  };
  for (const Case& c : cases) EXPECT_EQ(lang_rust::extract_crate_imports(c.text, c.crate_names), c.modules) << c.text;
  // With the flag true the self import is found besides the prefix asked for. The result is
  // sorted, since b stands before a in the text.
  EXPECT_EQ(lang_rust::extract_prefixed_imports("use crate::{b};\nuse self::a;", "crate", true), (Names{"a", "b"}));
  EXPECT_EQ(lang_rust::extract_prefixed_imports("use crate::b;", "crate", false), (Names{"b"}));
}

// Unlike the imports, declarations keep their text order and their duplicates, so a is returned
// twice. An inline body as in mod c names no other file and is left out, and a space before the
// semicolon also prevents a match. The path attribute has no effect on the name, and a commented
// declaration still counts.
TEST(RustImports, ModDeclarations) {
  EXPECT_EQ(lang_rust::extract_mod_declarations("mod a;\npub mod b;\nmod c { }\nmod d ;\n#[path = \"x.rs\"]\nmod e;\n"
                                                "// mod f;\nmod a;"),
            (Names{"a", "b", "e", "f", "a"}));
}

// Both resolvers return two candidates for a module, the file name.rs first and then name/mod.rs.
// They differ in the directory they start from: an import starts at the crate root, a declaration
// at the directory the declaring file owns.
TEST(RustImports, Candidates) {
  using Pair = std::pair<std::string, std::string>;
  // For an import the root runs up to and including src, so src/net/mod.rs gives src/bar.rs.
  // Without src the part before the slash is used, as in tools/foo.rs, and a path without a slash
  // is used whole. For a declaration, main.rs, lib.rs and mod.rs own the directory they lie in,
  // while another file owns one named after its stem: src/net.rs gives src/net/bar.rs. Only
  // declarations turn backslashes into slashes.
  struct Case {
    const char* file;
    const char* module;
    Pair crate_import;
    Pair declared;
  } cases[] = {
      {"src/main.rs", "foo", {"src/foo.rs", "src/foo/mod.rs"}, {"src/foo.rs", "src/foo/mod.rs"}},
      {"src/lib.rs", "bar", {"src/bar.rs", "src/bar/mod.rs"}, {"src/bar.rs", "src/bar/mod.rs"}},
      {"src/net/mod.rs", "bar", {"src/bar.rs", "src/bar/mod.rs"}, {"src/net/bar.rs", "src/net/bar/mod.rs"}},
      {"src/net.rs", "bar", {"src/bar.rs", "src/bar/mod.rs"}, {"src/net/bar.rs", "src/net/bar/mod.rs"}},
      {"lib.rs", "bar", {"lib.rs/bar.rs", "lib.rs/bar/mod.rs"}, {"bar.rs", "bar/mod.rs"}},
      {"build.rs", "x", {"build.rs/x.rs", "build.rs/x/mod.rs"}, {"build/x.rs", "build/x/mod.rs"}},
      // A workspace member's crate root is its own src directory.
      {"crates/app/src/lib.rs", "foo", {"crates/app/src/foo.rs", "crates/app/src/foo/mod.rs"},
       {"crates/app/src/foo.rs", "crates/app/src/foo/mod.rs"}},
      {"crates/app/src/cli/run.rs", "foo", {"crates/app/src/foo.rs", "crates/app/src/foo/mod.rs"},
       {"crates/app/src/cli/run/foo.rs", "crates/app/src/cli/run/foo/mod.rs"}},
      {"tools/gen.rs", "foo", {"tools/foo.rs", "tools/foo/mod.rs"}, {"tools/gen/foo.rs", "tools/gen/foo/mod.rs"}},
      {"a\\b.rs", "m", {"a\\b.rs/m.rs", "a\\b.rs/m/mod.rs"}, {"a/b/m.rs", "a/b/m/mod.rs"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rust_deps::resolve_crate_import(c.file, c.module), c.crate_import) << c.file;
    EXPECT_EQ(rust_deps::resolve_declared_module(c.file, c.module), c.declared) << c.file;
  }
}

// Declarations and imports feed one set: net is both declared and imported but appears once, so
// three modules give six paths.
TEST(RustImports, ExtractRustImportsIsSortedAndUnique) {
  const auto got = rust_deps::extract_rust_imports("mod net;\nuse crate::net;\nuse app::cfg;\nmod a;", "src/lib.rs",
                                                   Names{"app"});
  Names paths;
  for (const auto& [path, kind] : got) {
    // Module declarations are reported as imports too, so the kind does not tell the two apart.
    EXPECT_EQ(kind, morvex::types::DepKind::Import);
    paths.push_back(path);
  }
  // The name.rs candidate sorts before name/mod.rs because a dot precedes a slash in ASCII. The
  // import through app resolves from the same src root as one through crate.
  EXPECT_EQ(paths, (Names{"src/a.rs", "src/a/mod.rs", "src/cfg.rs", "src/cfg/mod.rs", "src/net.rs", "src/net/mod.rs"}));
}

// Only the plain test attribute and cfg(test) count, with blanks allowed between their tokens. A
// longer condition such as all(test, unix), a path such as tokio::test and the inner form with an
// exclamation mark do not match.
TEST(RustImports, InlineTests) {
  struct Case {
    const char* text;
    bool tests;
  } cases[] = {
      {"#[test]\nfn t() {}", true},
      {"#[cfg(test)]\nmod tests {}", true},
      {"# [ cfg ( test ) ]", true},
      {"#[ test ]", true},
      {"#[cfg(all(test, unix))]", false},
      {"#[tokio::test]", false},
      {"#![cfg(test)]", false},
      {"fn test() {}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(lang_rust::has_inline_tests(c.text), c.tests) << c.text;
}

TEST(RustImports, WorkspaceThroughAnalyze) {
  morvex_test::TempRepo repo;
  // The package name my-app must become my_app before it can match the use line in lib.rs, as Rust
  // names cannot hold a hyphen.
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n[package]\nname = \"my-app\"\n");
  // This file covers each outcome: a declaration, a crate import that matches by its second
  // candidate store/mod.rs, an import by package name, and gone, which is not in the map and makes
  // no edge.
  repo.write("crates/app/src/lib.rs", "mod cli;\nuse crate::store;\nuse my_app::util::{x};\nuse crate::gone;\n");
  // The super import is resolved from the crate root like a crate import, which finds
  // store/mod.rs.
  repo.write("crates/app/src/cli.rs", "use super::store::Db;\n");
  repo.write("crates/app/src/store/mod.rs", "");
  repo.write("crates/app/src/util.rs", "");
  // An import of an unmapped module still counts as the adapter's answer: no fallback.
  repo.write("crates/app/src/only.rs", "use crate::unmapped;\n// require(\"crates/app/src/util.rs\")\n");
  const auto map = morvex_test::make_map({{1, "crates/app/src/lib.rs"},
                                          {1, "crates/app/src/cli.rs"},
                                          {1, "crates/app/src/store/mod.rs"},
                                          {1, "crates/app/src/util.rs"},
                                          {1, "crates/app/src/only.rs"}});
  const auto graph = morvex_test::analyze_without_warnings(repo.root, map);
  using morvex_test::edge;
  // Sources follow the order of the map, so lib.rs comes before cli.rs, and the targets of one
  // source are sorted by path. Each resolved module gives one edge, although it has two
  // candidates.
  EXPECT_EQ(graph.edges, (std::vector<morvex::types::DepEdge>{
                             edge("crates/app/src/lib.rs", "crates/app/src/cli.rs"),
                             edge("crates/app/src/lib.rs", "crates/app/src/store/mod.rs"),
                             edge("crates/app/src/lib.rs", "crates/app/src/util.rs"),
                             edge("crates/app/src/cli.rs", "crates/app/src/store/mod.rs"),
                         }));
}
