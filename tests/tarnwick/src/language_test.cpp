/*
 * Checks resolve_symbol_visibilities, which picks a language scanner by the path's extension and
 * returns that scanner's map. The first two tests cover the choice itself, including paths that
 * must give an empty map. The third feeds long inputs under a time limit, and the last calls the
 * resolver from several threads and compares the results with those of one thread. The details of
 * each language are tested beside its own scanner.
 */
#include "tarnwick/src/language.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace lang = tarnwick::language;
namespace vis = tarnwick::visibility;
using vis::Visibility;
using vis::VisibilityMap;

TEST(VisibilityResolver, ScannerByExtension) {
  struct Case {
    const char* path;
    const char* text;
    VisibilityMap expected;
  } cases[] = {
      {"src/lib.rs", "pub fn open() {}\nfn tidy() {}\n",
       {{"open", Visibility::Public}, {"tidy", Visibility::Private}}},
      {"cmd/main.go", "func Run() {}\n", {{"Run", Visibility::Public}}},
      {"App.swift", "public struct App {}\n", {{"App", Visibility::Public}}},
      {"web/app.mjs", "module.exports = createApp;\nfunction createApp() {}\n", {{"createApp", Visibility::Public}}},
      {"ui/View.tsx", "export function View() {}\nconst x = 1;\n",
       {{"View", Visibility::Public}, {"x", Visibility::Internal}}},
      {"a.js", "function f() {}\n", {{"f", Visibility::Internal}}},
      {"a.jsx", "function f() {}\n", {{"f", Visibility::Internal}}},
      {"a.ts", "type T = 1;\n", {{"T", Visibility::Internal}}},
      {"pkg/mod.py", "def _a(): pass\ndef b(): pass\n", {{"_a", Visibility::Private}, {"b", Visibility::Public}}},
      {"include/api.hpp", "int add(int a);\n", {{"add", Visibility::Public}}},
      {"main.c", "int add(int a);\nint main(void) {\n}\n", {{"main", Visibility::Internal}}},
      {"x.cc", "struct S {};\n", {{"S", Visibility::Internal}}},
      {"x.cxx", "struct S {};\n", {{"S", Visibility::Internal}}},
      {"x.cpp", "struct S {};\n", {{"S", Visibility::Internal}}},
      {"x.hh", "struct S {};\n", {{"S", Visibility::Public}}},
      {"x.hxx", "struct S {};\n", {{"S", Visibility::Public}}},
      {"x.h", "struct S {};\n", {{"S", Visibility::Public}}},
      // Only the last component's extension counts.
      {"dir.rs/notes.md", "pub fn open() {}\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(lang::resolve_symbol_visibilities(c.path, c.text), c.expected) << c.path;
}

TEST(VisibilityResolver, UnsupportedFilesGiveEmptyMaps) {
  // Holds declarations from several languages, so a path sent to a scanner by mistake would show
  // up as a name in the map.
  const char* source = "pub fn open() {}\nfunc Run() {}\ndef b(): pass\nstruct S {};\nexport function f() {}\n";
  // Extensions are matched with their case, and a name like ".rs" has no extension at all. The
  // last path is not valid UTF-8 and must give an empty map like the rest.
  for (const char* path : {"Makefile", ".rs", "notes.md", "legacy.H", "pkg.cjs", "stub.pyi", "a.mts", "a.cts",
                           "a.c++", "a.RS", "a.PY", "a.C", "a.json", "x.", "bad.\xFF"}) {
    EXPECT_EQ(lang::resolve_symbol_visibilities(path, source), VisibilityMap{}) << path;
  }
  for (const char* path : {"a.rs", "a.go", "a.swift", "a.js", "a.mjs", "a.jsx", "a.ts", "a.tsx", "a.py", "a.c",
                           "a.h", "a.cc", "a.hh", "a.cpp", "a.cxx", "a.hpp", "a.hxx"}) {
    EXPECT_EQ(lang::resolve_symbol_visibilities(path, ""), VisibilityMap{}) << path;
  }
}

// Long lines, long runs of blank lines and many openings that never close: every
// scanner stays linear on them.
TEST(VisibilityResolver, LongInputsStayFast) {
  auto repeat = [](std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  // Most inputs put a real declaration after the long filler, so the expected name shows that the
  // scan reached the end and did not give up early. The Python texts start with a closing bracket,
  // so finding one somewhere in the text does not prove that an opening is closed.
  struct Case {
    const char* path;
    std::string text;
    VisibilityMap expected;
  } cases[] = {
      {"a.rs",
       std::string(300000, '\n') + "pub fn 1\n" + repeat("pub(", 20000) + "\n" + std::string(200000, ' ') +
           "\nfn last() {}\n",
       {{"last", Visibility::Private}}},
      {"a.go",
       "func (" + std::string(300000, 'x') + "\nfunc " + std::string(300000, ' ') + "(\nfunc Last() {}\n",
       {{"Last", Visibility::Public}}},
      {"a.py", "]\n" + repeat("__all__ = [ 'a', \n", 5000) + std::string(200000, 'x') + "\ndef a(): pass\n",
       {{"a", Visibility::Public}}},
      // Many openings and no closing bracket anywhere after them.
      {"b.py", "]\n" + repeat("__all__ = [ 'a', \n", 20000) + std::string(200000, 'x') + "\ndef a: pass\n",
       {{"a", Visibility::Public}}},
      {"a.js",
       std::string(200000, '\n') + "export function 1\nexports.a = b" + std::string(200000, ' ') +
           "\nmodule.exports.c = d ;" + std::string(100000, ' ') + "x\n",
       {{"a", Visibility::Public}, {"b", Visibility::Public}, {"c", Visibility::Public}}},
      {"lines.h",
       "(" + repeat("ab ", 100000) + "1(\n" + "const unsigned char data[] = {" + repeat("0x01, ", 100000) + "};\n" +
           std::string(300000, 'a') + " (b c\n" + "int last(void);\n",
       {{"last", Visibility::Public}}},
      // "struct" with \s+ reaching over the blank lines names "static".
      {"big.h",
       std::string(300000, '\n') + "static x y z\n" + std::string(300000, '\n') + "struct\n" +
           std::string(200000, ' ') + "\n" + "static " + std::string(200000, 'a') + " b" +
           std::string(100000, '\n') + "c\n" + repeat("template<x template<", 3000) + "\n" +
           repeat("template<x=1; template<y> ", 3000) + "z\n" + "\ninline " + repeat("inline ", 20000) +
           "1(\nstatic int last(void);\n",
       {{"last", Visibility::Private}, {"static", Visibility::Public}}},
  };
  for (const auto& c : cases) {
    // The steady clock cannot jump when the system time is changed, which would spoil the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lang::resolve_symbol_visibilities(c.path, c.text), c.expected) << c.path;
    // The limit is wide enough for slow machines yet tells linear from quadratic: rescanning the
    // rest of 300000 characters from each position would take about 45 billion steps.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.path;
  }
}

TEST(VisibilityResolver, SameMapsFromManyThreads) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.rs", "pub fn open() {}\nfn tidy() {}\n"},
      {"b.swift", "public class Store { private var cache = 0 }\n"},
      {"c.js", "exports.run = run;\nfunction run() {}\n"},
      {"d.h", "template <class T> T id(T v);\nstatic int s(void);\n"},
      {"e.py", "__all__ = ['a']\ndef a(): pass\ndef b(): pass\n"},
      {"f.go", "func (s *S) Run() {}\n"},
  };
  // Filled by the main thread before the others start and only read afterwards, so sharing it
  // needs no lock.
  std::vector<VisibilityMap> expected;
  for (const auto& [path, text] : files) expected.push_back(lang::resolve_symbol_visibilities(path, text));
  // One counter per thread: each thread changes only its own element, so the counts need no lock
  // either.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while threads are running. The other
    // captures are references to objects that outlive the join below.
    threads.emplace_back([&, t] {
      // With 8 threads, 50 rounds and 6 files this makes 2400 calls, with different scanners
      // running at the same time.
      for (int round = 0; round < 50; ++round) {
        for (std::size_t i = 0; i < files.size(); ++i) {
          if (lang::resolve_symbol_visibilities(files[i].first, files[i].second) != expected[i]) ++mismatches[t];
        }
      }
    });
  }
  // The counters may be read only after all threads have been joined.
  for (auto& thread : threads) thread.join();
  for (int count : mismatches) EXPECT_EQ(count, 0);
  // Guards against an empty success: if the Swift file gave an empty map everywhere, the
  // comparisons above would still agree.
  EXPECT_FALSE(expected[1].empty());
}
