/*
 * Tests the bundle that gathers the facts of one source file: functions, types, statics, calls,
 * control flow, concurrency, error handling and public names. The tests compare the memoised entry
 * points with the uncached one, and the bundle with the separate extractors, which must agree. The
 * others pin down how the passes attribute sites to functions, and how the bundle copes with two
 * threads, very deep nesting and malformed bytes.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tarnwick/src/deep_trees.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/functions/extract.hpp"
#include "tarnwick/src/harvester.hpp"
#include "tarnwick/src/calls/extract.hpp"
#include "tarnwick/src/concurrency/extract.hpp"
#include "tarnwick/src/error_handling/extract.hpp"
#include "tarnwick/src/exports/extract.hpp"
#include "tarnwick/src/statics/extract.hpp"
#include "tarnwick/src/types/extract.hpp"

namespace {

using tarnwick::facts::Facts;
namespace facts = tarnwick::facts;

// Without a grammar the syntax-based members stay empty, but the fingerprint still works on the
// plain text: the double space does not add a word, so the count is 3.
TEST(FactsBundle, EmptyValueForFilesWithoutGrammar) {
  for (const char* path : {"a.java", "lib.RS", "Makefile"}) {
    const Facts f = Facts::extract(path, "one two  three\n");
    EXPECT_TRUE(f.functions.empty()) << path;
    EXPECT_TRUE(f.control_flow.empty());
    EXPECT_EQ(f.fingerprint.word_count, 3u);
    EXPECT_EQ(Facts::extract(path, "one two  three\n"), f);
  }
}

// Repeated slashes, a trailing slash and an inner dot do not change a path's components, so the
// first three spellings share one entry. The extension must match exactly, so RS misses, and a
// single added space in the text misses as well.
TEST(FactsBundle, MemoComparesPathComponentsExtensionAndText) {
  const std::string text = "pub fn a() {}\n";
  auto first = Facts::extract_shared_for_ext("src//lib.rs/", text, "rs");
  EXPECT_EQ(Facts::extract_shared_for_ext("src/lib.rs", text, "rs"), first);
  EXPECT_EQ(Facts::extract_shared_for_ext("src/./lib.rs", text, "rs"), first);
  EXPECT_NE(Facts::extract_shared_for_ext("src/lib.rs", text, "RS"), first);
  auto other = Facts::extract_shared_for_ext("src/lib.rs", text + " ", "rs");
  EXPECT_NE(other, first);
  EXPECT_NE(Facts::extract_shared_for_ext("other/lib.rs", text + " ", "rs"), other);
  EXPECT_TRUE(facts::same_path_components("/a//b/", "/a/b"));
  // A leading slash makes a path absolute and therefore different. A leading dot also counts as a
  // component, unlike the dot inside src/./lib.rs.
  EXPECT_FALSE(facts::same_path_components("/a/b", "a/b"));
  EXPECT_FALSE(facts::same_path_components("./a", "a"));
  // A copy is the memo's value, not shared with it.
  Facts copy = Facts::extract_for_ext("src/lib.rs", text + " ", "rs");
  copy.functions.clear();
  EXPECT_EQ(Facts::extract_for_ext("src/lib.rs", text + " ", "rs").functions.size(), 1u);
}

// Names come out sorted and once each: b is public at the top level and again in n, but is listed
// a single time. The private c and the private module m add nothing, and n itself is not listed,
// being a module.
TEST(FactsBundle, PublicNamesInTheFingerprint) {
  const std::string text = "pub fn b() {}\npub fn a() {}\nfn c() {}\nmod m { pub fn b() {} }\npub mod n { pub fn b() {} }\n";
  EXPECT_EQ(tarnwick::harvester::harvest("x.rs", text, "rs").exports, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(tarnwick::harvester::harvest("x.rs", "fn c() {}", "rs").exports.empty());
}

// Depth counts from zero at the for, so the while inside the if is at 2. The complexity adds 1 for
// the for, 2 for the if, 3 for the while and 1 for the else, which makes 7.
TEST(FactsBundle, ControlFlowFigures) {
  const Facts f = Facts::extract("a.ts", "for (;;) { if (x) { while (y) {} } else { return; } }\n");
  EXPECT_EQ(f.max_nesting_depth, 2u);
  EXPECT_EQ(f.cognitive_complexity, 7u);
}

TEST(FactsBundle, PublicExtractorsEqualTheBundle) {
  const std::string text = "import asyncio\nX = 1\nclass C:\n  async def g(self):\n    try:\n      await f()\n    except E:\n      pass\n";
  // Taken without the memo, so that the later comparison with Facts::extract sets a fresh result
  // against the ordinary entry point.
  const Facts f = Facts::extract_for_ext_uncached("a.py", text, "py");
  EXPECT_EQ(tarnwick::functions::extract::extract_functions("a.py", text), f.functions);
  EXPECT_EQ(tarnwick::types::extract::extract_types("a.py", text), f.types);
  EXPECT_EQ(tarnwick::statics::extract::extract_statics("a.py", text), f.statics);
  EXPECT_EQ(tarnwick::calls::extract::extract_calls("a.py", text), f.calls);
  EXPECT_EQ(tarnwick::concurrency::extract::extract_concurrency_primitives("a.py", text), f.concurrency.sites);
  EXPECT_EQ(tarnwick::error_handling::extract::extract_error_handling("a.py", text), f.error_handling);
  EXPECT_EQ(Facts::extract("a.py", text), f);
  // Two empty lists would also be equal, so these lines make sure that the sample really has
  // something for the passes to find.
  EXPECT_FALSE(f.functions.empty());
  EXPECT_FALSE(f.types.empty());
  EXPECT_FALSE(f.statics.empty());
  EXPECT_FALSE(f.concurrency.sites.empty());
  EXPECT_FALSE(f.error_handling.empty());
}

// Where the passes meet: each later pass attributes its sites to the functions of
// the first one, and the public names come from functions, types and statics.
TEST(FactsBundle, PassesMeetPerLanguage) {
  struct Case {
    const char* path;
    const char* text;
    const char* function;  // the enclosing function of every call and error site
    // Must be sorted by byte value, which puts upper case before lower case: K, S, run.
    std::vector<std::string> exports;
  } cases[] = {
      {"a.rs", "pub struct S;\npub const K: u8 = 1;\nimpl S { pub fn run(&self) { x.unwrap(); } }\n", "S::run", {"K", "S", "run"}},
      {"a.go", "package p\ntype S struct{}\nvar V = 1\nfunc (s *S) Run() { if err != nil { log(err); return } }\n", "Run", {"Run", "S", "V"}},
      {"a.py", "K = 1\nclass S:\n  def run(self):\n    try:\n      g()\n    except:\n      pass\n", "S::run", {"K", "S", "run"}},
      {"a.ts", "export class S { run() { try { g(); } catch (e) {} } }\nexport const K = 1;\n", "S::run", {"K", "S"}},
      {"a.hpp", "class S { public: void run() { try { g(); } catch (...) {} } };\n", "S::run", {"S", "run"}},
      {"a.swift", "public class S { public func run() { let a = try? g() } }\n", "S::run", {"S", "run"}},
  };
  for (const auto& c : cases) {
    const Facts f = Facts::extract(c.path, c.text);
    EXPECT_EQ(f.fingerprint.exports, c.exports) << c.path;
    bool any_call = false;
    for (const auto& site : f.calls.calls) {
      // Sites of other kinds are passed over here, since the table names the caller of plain
      // calls.
      if (site.kind != tarnwick::calls::model::CallSiteKind::Call) continue;
      any_call = true;
      EXPECT_EQ(site.caller, c.function) << c.path << " " << site.callee;
    }
    // Without this check a sample with no calls would pass, as the loop would have compared
    // nothing.
    EXPECT_TRUE(any_call) << c.path;
    ASSERT_FALSE(f.error_handling.empty()) << c.path;
    // Calls carry the qualified name and error sites the bare one, so S::run is cut to run. For
    // Go's Run there is no colon: rfind gives npos, adding 1 wraps it to 0, and the whole name is
    // kept.
    const std::string name = std::string(c.function).substr(std::string(c.function).rfind(':') + 1);
    for (const auto& site : f.error_handling) EXPECT_EQ(site.function_name, std::optional<std::string>(name)) << c.path;
  }
}

// Each thread writes only its own flag, and the flags are read after both joins, so the test needs
// no lock. The path alternates on every turn while the text stays the same. Once a flag is false,
// the && skips the remaining extractions of that thread.
TEST(FactsBundle, TwoThreadsAtOnce) {
  const std::string rs = "pub fn a() { if x { } }\n";
  const std::string py = "def b():\n  return 1\n";
  const Facts want_rs = Facts::extract_for_ext_uncached("a.rs", rs, "rs");
  const Facts want_py = Facts::extract_for_ext_uncached("b.py", py, "py");
  bool ok_rs = true;
  bool ok_py = true;
  std::thread t1([&] {
    for (int i = 0; i < 50; ++i) ok_rs = ok_rs && Facts::extract(i % 2 ? "a.rs" : "c.rs", rs) == want_rs;
  });
  std::thread t2([&] {
    for (int i = 0; i < 50; ++i) ok_py = ok_py && Facts::extract(i % 2 ? "b.py" : "d.py", py) == want_py;
  });
  t1.join();
  t2.join();
  EXPECT_TRUE(ok_rs);
  EXPECT_TRUE(ok_py);
}

// Every pass of the bundle walks deep trees without one frame per level. Several tree
// levels per source level, so this depth is well past what the small stack holds.
TEST(FactsBundle, DeepNestingOnASmallStack) {
  constexpr std::size_t kDepth = 5000;
  struct Case {
    const char* ext;
    std::string text;
  } cases[] = {
      {"rs", "fn f() { " + deep_trees::nest("if a { ", "g();", " }", kDepth) + " }"},
      {"py", "x = " + deep_trees::nest("[", "f(1)", "]", kDepth)},
      {"ts", "function f() { " + deep_trees::nest("if (a) { ", "g();", " }", kDepth) + " }"},
      {"go", "package p\nfunc f() { x := " + deep_trees::nest("(", "g()", ")", kDepth) + " }"},
      {"cpp", "int f() { " + deep_trees::nest("{ ", "g();", " }", kDepth) + " }"},
      {"swift", "func f() { " + deep_trees::nest("if a { ", "g()", " }", kDepth) + " }"},
      {"tsx", "const a = " + deep_trees::nest("(", "<b/>", ")", kDepth) + ";"},
  };
  for (const auto& c : cases) {
    std::size_t functions = 0;
    // The path has no extension, so the grammar comes from the separate argument. The texts were
    // built beforehand on the normal stack, which leaves only the extraction to run on the small
    // one.
    deep_trees::on_small_stack([&] { functions = Facts::extract_for_ext_uncached("deep", c.text, c.ext).functions.size(); });
    // The py and tsx samples declare no function and the others declare one, hence the upper
    // bound. The main point is that the call returns at all.
    EXPECT_LE(functions, 1u) << c.ext;
  }
}

TEST(FactsBundle, InvalidUtf8AndNulBytes) {
  std::string text = "pub fn \xff\xfe() { let s = \"\0\"; }\r\nfn ok() {}\r";
  // The explicit length of 11 keeps the two leading NUL bytes; without it the constructor would
  // stop at the first one and add nothing.
  text += std::string("\0\0fn z() {}", 11);
  for (const char* ext : {"rs", "py", "ts", "go", "cpp", "swift", "tsx"}) {
    // The result is dropped on purpose: the test asks only that extraction ends without a crash or
    // an exception, under each of these extensions.
    const Facts f = Facts::extract_for_ext_uncached("bad", text, ext);
    (void)f;
  }
  SUCCEED();
}

}  // namespace
