/*
 * Tests the members of the bundle that give meaning to declarations: guards, thin wrappers,
 * comment and body fingerprints, doc links and activation sites. Small helpers turn those records
 * into short strings, so that a table row can state what a snippet should yield. The doc linker
 * and the activation pass are also called directly with functions, types, statics or calls taken
 * from a bundle, and their results must equal what the bundle itself holds.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tarnwick/src/activation.hpp"
#include "tarnwick/src/calls/extract.hpp"
#include "tarnwick/src/doc_linker.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/functions/extract.hpp"
#include "tarnwick/src/statics/extract.hpp"
#include "tarnwick/src/types/extract.hpp"

namespace {

using tarnwick::facts::Facts;
namespace dl = tarnwick::doc_linker;

// Joins symbol and line, so a guard on the third line of the text, inside check, reads check@3.
std::vector<std::string> guard_symbols(const Facts& f) {
  std::vector<std::string> out;
  for (const auto& g : f.guards.sites) out.push_back(g.symbol + "@" + std::to_string(g.start_line));
  return out;
}

// Writes the wrapper first and its target second: wrap>check means that wrap does little more than
// call check.
std::vector<std::string> wrapper_pairs(const Facts& f) {
  std::vector<std::string> out;
  for (const auto& w : f.thin_wrappers) out.push_back(w.symbol + ">" + w.target);
  return out;
}

std::vector<std::string> comment_symbols(const Facts& f) {
  std::vector<std::string> out;
  for (const auto& c : f.comment_fingerprints.fingerprints) {
    // The plus marks a comment that counts as documenting a public name, the minus one that does
    // not.
    out.push_back(c.symbol + (c.documents_public ? "+" : "-"));
  }
  return out;
}

// One fixture per language: a documented function holding a guard line, a thin wrapper,
// and an activation site. Every guard group applies to every language, so the C++
// "nullptr" test meets the TypeScript null pattern.
TEST(FactsSemantic, CompleteBundlePerLanguage) {
  struct Case {
    const char* path;
    const char* text;
    std::vector<std::string> guards;
    std::vector<std::string> wrappers;
    // The Go directive //export Entry sits directly above its function and is taken as its
    // comment, which is why Entry+ appears there. The C++ check is marked with a minus, although
    // it is not static.
    std::vector<std::string> comments;
    // Sorted kinds rather than single sites. The Go export directive and the C++ extern "C" both
    // lead to ffi-entry, the Python decorator to decorator-activation.
    std::vector<std::string> kinds;
  } cases[] = {
      {"a.rs",
       "/// Checks the value carefully before use.\npub fn check(v: Option<u8>) {\n    if v.is_some() {\n"
       "        run();\n    }\n}\nfn wrap() { check(None) }\nfn mounted() {}\n",
       {"check@3"}, {"wrap>check"}, {"check+"}, {"callback-surface", "lifecycle-hook"}},
      {"a.go",
       "package p\n\n// Check tests the value before use.\nfunc Check(err error) {\n\tif err != nil {\n"
       "\t\trun()\n\t}\n}\n\nfunc wrap() { Check(nil) }\n\n//export Entry\nfunc Entry() {}\n",
       {"Check@5"}, {"wrap>Check"}, {"Check+", "Entry+"}, {"ffi-entry"}},
      {"a.py",
       "def check(v):\n    \"\"\"Checks the value before use.\"\"\"\n    if v is not None:\n        run()\n\n"
       "def wrap():\n    return check(1)\n\n@app.get\ndef handler():\n    pass\n",
       {"check@3"}, {"wrap>check"}, {"check+"}, {"decorator-activation"}},
      {"a.ts",
       "/** Checks the value before use. */\nexport function check(v: string | null) {\n"
       "  if (v !== null) {\n    run();\n  }\n}\nfunction wrap() { return check(null); }\n"
       "router.addRoute('/x', wrap);\n",
       {"check@3"}, {"wrap>check"}, {"check+"}, {"callback-surface", "registration-site"}},
      {"a.cpp",
       "/// Checks the value before use.\nvoid check(int* v) {\n  if (v != nullptr) {\n    run();\n  }\n"
       "  assert(v);\n}\nstatic void wrap() { check(nullptr); }\nextern \"C\" void entry() {}\n",
       {"check@3"}, {"wrap>check"}, {"check-"}, {"ffi-entry"}},
      {"a.swift",
       "/// Checks the value before use.\npublic func check(v: Int?) {\n    guard let x = v else { return }\n"
       "    run(x)\n}\nfunc wrap() { check(v: nil) }\nfunc onStart() {}\n",
       {"check@3"}, {"wrap>check"}, {"check+"}, {"lifecycle-hook"}},
  };
  for (const auto& c : cases) {
    const Facts f = Facts::extract(c.path, c.text);
    EXPECT_EQ(guard_symbols(f), c.guards) << c.path;
    EXPECT_EQ(wrapper_pairs(f), c.wrappers) << c.path;
    EXPECT_EQ(comment_symbols(f), c.comments) << c.path;
    EXPECT_EQ(f.activation.kinds, c.kinds) << c.path;
    // Fatal, because the loop below uses one index for both lists: body fingerprints must come one
    // per function and in the same order.
    ASSERT_EQ(f.body_fingerprints.size(), f.functions.size()) << c.path;
    for (std::size_t i = 0; i < f.functions.size(); ++i) {
      EXPECT_EQ(f.body_fingerprints[i].start_line, f.functions[i].start_line) << c.path;
      // The hash is text of a fixed width, 16 characters, whatever the length of the body.
      EXPECT_EQ(f.body_fingerprints[i].body_hash.size(), 16u) << c.path;
    }
    // Each linked doc comment has one fingerprint, so the two counts must not drift apart.
    EXPECT_EQ(f.doc_comments.size(), f.comment_fingerprints.fingerprints.size()) << c.path;
  }
}

TEST(FactsSemantic, DocumentsPublicByName) {
  // The private function shares its name with the public struct, so its comment counts
  // as documenting a public name; the other private one does not.
  const std::string text =
      "pub struct Load;\n\n\n\n\n\n\n/// Loads the private way.\nfn Load() {}\n\n\n\n\n\n\n"
      "/// Hidden helper for loading.\nfn hidden() {}\n";
  const Facts f = Facts::extract("lib.rs", text);
  EXPECT_EQ(comment_symbols(f), (std::vector<std::string>{"Load+", "hidden-"}));
  // With no public name in the file there is nothing to match, but the comment still gets its
  // fingerprint, marked as not public.
  const Facts none = Facts::extract("lib.rs", "/// Hidden helper.\nfn hidden() {}\n");
  EXPECT_TRUE(none.fingerprint.exports.empty());
  EXPECT_EQ(comment_symbols(none), (std::vector<std::string>{"hidden-"}));
}

// The text holds a doc comment and a null check that would matter in a language with a grammar.
// For Java there is no syntax tree, so these members all stay empty.
TEST(FactsSemantic, NoTreeGivesNoSemanticMembers) {
  const Facts f = Facts::extract("a.java", "/** Doc. */\nclass A { void f() { if (x != null) {} } }\n");
  EXPECT_TRUE(f.activation.sites.empty());
  EXPECT_TRUE(f.guards.sites.empty());
  EXPECT_TRUE(f.body_fingerprints.empty());
  EXPECT_TRUE(f.comment_fingerprints.fingerprints.empty());
  EXPECT_TRUE(f.doc_comments.empty());
}

// The three lists that the doc linker takes as separate arguments, gathered from one bundle.
struct Declarations {
  std::vector<tarnwick::functions::model::FunctionDef> functions;
  std::vector<tarnwick::types::model::TypeDef> types;
  std::vector<tarnwick::statics::model::StaticDef> statics;
};

Declarations declarations(std::string_view path, std::string_view text) {
  const Facts f = Facts::extract(path, text);
  // Copies the lists out of the local bundle, so they remain valid after it is destroyed.
  return {f.functions, f.types, f.statics};
}

// The two comment lines above draw form one link, so three symbols give three links, in source
// order. A link needs no public check here; its kind tells which of the three lists the symbol
// came from.
TEST(DocLinkerSymbols, LinksFunctionsTypesAndStatics) {
  const std::string text =
      "/// The shape.\npub struct Shape;\n\n/// The limit.\npub const LIMIT: u32 = 3;\n\n"
      "/// Draws it.\n/// SAFETY: no aliasing.\npub fn draw() {}\n";
  const Declarations d = declarations("lib.rs", text);
  const auto links = dl::link_doc_to_symbols("lib.rs", text, d.functions, d.types, d.statics);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].symbol_name, std::optional<std::string>("Shape"));
  EXPECT_EQ(links[0].symbol_kind, dl::DocSymbolKind::Type);
  EXPECT_EQ(links[1].symbol_name, std::optional<std::string>("LIMIT"));
  EXPECT_EQ(links[1].symbol_kind, dl::DocSymbolKind::Static);
  EXPECT_EQ(links[2].symbol_name, std::optional<std::string>("draw"));
  EXPECT_EQ(links[2].symbol_kind, dl::DocSymbolKind::Function);
  EXPECT_EQ(links[2].line, 7u);
  // Only the SAFETY line counts as an annotation; the ordinary sentence before it does not.
  EXPECT_EQ(links[2].annotations.size(), 1u);
  EXPECT_TRUE(dl::undocumented_public_symbols(d.functions, d.types, d.statics, links).empty());
  // The bundle keeps the same links.
  EXPECT_EQ(Facts::extract("lib.rs", text).doc_comments, links);
  // The same text and symbols give no links when the path has no extension.
  EXPECT_TRUE(dl::link_doc_to_symbols("lib", text, d.functions, d.types, d.statics).empty());
}

TEST(DocLinkerSymbols, UndocumentedPublicSymbols) {
  // A documented private load documents the public load too; trait methods never count.
  const std::string text =
      "mod a {\n    /// Loads privately.\n    fn load() {}\n}\n\n\n\n\n\n\npub fn load() {}\npub fn bare() {}\n"
      "pub struct Plain;\npub static COUNT: u8 = 0;\nimpl Clone for Plain { fn clone(&self) -> Self { Plain } }\n";
  const Declarations d = declarations("lib.rs", text);
  const auto links = dl::link_doc_to_symbols("lib.rs", text, d.functions, d.types, d.statics);
  // The three missing names are of different kinds, a function, a type and a static, and come back
  // in one flat list. The public load is absent because links are matched by name.
  EXPECT_EQ(dl::undocumented_public_symbols(d.functions, d.types, d.statics, links),
            (std::vector<std::string>{"bare", "Plain", "COUNT"}));
}

TEST(ActivationParts, CallFunctionAndComponentPasses) {
  struct Case {
    const char* path;
    const char* text;
    std::vector<std::string> sites;  // kind@symbol:line
  } cases[] = {
      {"a.ts", "function f() { router.add_route('/a'); app.get('/b'); }\n", {"registration-site@f:1"}},
      {"a.ts", "function f() { host.registerPlugin(p); host.activatePlugin(q); }\n",
       {"plugin-registration@f:1", "callback-surface@f:1"}},
      {"a.ts", "function f() { x.get(); bus.subscribe(g); }\n",
       {"registration-site@f:1", "callback-surface@f:1"}},
      {"a.ts", "class C { componentDidMount() {} ngOnInit() {} onStopped() {} }\n",
       {"lifecycle-hook@C::componentDidMount:1", "lifecycle-hook@C::ngOnInit:1"}},
      {"a.tsx", "export default function App() {\n  return <div/>;\n}\nexport function Plain() { return 1; }\n",
       {"component-export@App:1"}},
      {"a.ts", "export default function App() {\n  return 1;\n}\n", {}},
  };
  for (const auto& c : cases) {
    const Facts f = Facts::extract(c.path, c.text);
    // Adding 2 skips the letter and the dot, so a.tsx becomes tsx. New rows must therefore keep a
    // one-letter file name.
    const auto got = tarnwick::activation::activation_sites_from_parts(c.text, c.path + 2, f.functions, f.calls);
    // The pass run on its parts must agree with the bundle in full, before the sites are reduced
    // to strings.
    EXPECT_EQ(got, f.activation) << c.text;
    std::vector<std::string> sites;
    for (const auto& s : got.sites) {
      // A site may have no symbol; it would then show as an empty name between the @ and the
      // colon.
      sites.push_back(s.kind + "@" + s.symbol.value_or("") + ":" + std::to_string(s.start_line));
    }
    EXPECT_EQ(sites, c.sites) << c.path << " " << c.text;
    EXPECT_TRUE(std::is_sorted(got.kinds.begin(), got.kinds.end()));
  }
}

}  // namespace
