// The C and C++ adapter: quoted includes and their known files, path normalisation,
// build-only paths, extension tests, the leading description and the primary symbol.

#include "morvex/src/lang_cpp.hpp"

#include <algorithm>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "base/src/regex.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/deps.hpp"
#include "morvex/src/lang_cpp/includes.hpp"
#include "tarnwick/src/language/patterns.hpp"
#include "tarnwick/src/lines.hpp"
#include "tests/morvex/src/deps/map_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace includes = morvex::lang_cpp::includes;
namespace lang_cpp = morvex::lang_cpp;
using Paths = std::vector<std::string>;

namespace {

// Keeps the targets in the order given and with their duplicates, so the cases below pin both. The
// kind of each import is dropped.
Paths targets(std::string_view text, std::string_view path, const Paths& known_paths) {
  const morvex::deps::adapter::KnownFiles known(known_paths);
  Paths out;
  for (const auto& [target, kind] : includes::extract_imports(text, path, known)) out.push_back(target);
  return out;
}

}  // namespace

TEST(CppIncludes, ResolvesEveryMatchingKnownFile) {
  // "xutil/str.h" is the near miss: it ends in the text "util/str.h" but not at a path separator,
  // so it must never be a target. The two "util" families, str.h and util.h, each have files at
  // several depths to show that all of them are found.
  const Paths known = {"src/util/str.h", "util/str.h", "lib/x/util/str.h", "xutil/str.h", "src/net/socket.cpp",
                       "src/a.c", "util.h", "src/util.h", "lib/x/util.h", "a/b/d.h"};
  // An include is cleaned and then compared with the tail of each known path, not resolved from
  // the including file's directory. "../util/str.h" becomes "util/str.h", which matches under
  // "lib/x", under "src" and at the root, even though the includer sits in src/net.
  struct Case {
    const char* text;
    const char* file;
    // The files matching one include come sorted, and a repeated include repeats its whole group.
    // An empty list stands for an angle include, a directive after other code on its line, a name
    // without its closing quote or a file that is not known.
    Paths targets;
  } cases[] = {
      {"#include \"../util/str.h\"\n", "src/net/socket.cpp", {"lib/x/util/str.h", "src/util/str.h", "util/str.h"}},
      {"#include \"util.h\"\n", "src/a.c", {"lib/x/util.h", "src/util.h", "util.h"}},
      {"#include <util.h>\nint x; #include \"util.h\"\n", "src/a.c", {}},
      {"  #  include\"util.h\"\n", "a.c", {"lib/x/util.h", "src/util.h", "util.h"}},
      {"#include \"a.c\"\n", "src/a.c", {"src/a.c"}},  // the caller drops the file itself
      {"#include \"util.h\"\n#include \"util.h\"\n", "lib/x/util.h",
       {"lib/x/util.h", "src/util.h", "util.h", "lib/x/util.h", "src/util.h", "util.h"}},
      {"#include \"/src/util.h\"\n", "lib/y.c", {"src/util.h"}},
      {"#include \"a/./b//c/../d.h\"\n", "z.c", {"a/b/d.h"}},
      {"#include \"nowhere.h\"\n", "z.c", {}},
      {"#include \"util.h\r\n", "z.c", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(targets(c.text, c.file, known), c.targets) << c.text;
}

// Both functions work on the path text alone, with either slash as a separator, so none of these
// files has to exist.
TEST(CppIncludes, NormalizeAndBuildOnly) {
  struct Norm {
    const char* in;
    const char* out;
  } norms[] = {{"a/./b//c/../d", "a/b/d"}, {"../../x", "x"}, {"///", ""}, {"a\\b\\..\\c", "a/c"}, {"./a/", "a"},
               {"a/\xff/b", "a/\xef\xbf\xbd/b"}};
  // A ".." removes the part before it, or nothing when no part is left: "a/./b//c/../d" loses "c"
  // and gives "a/b/d", while "../../x" gives "x". Leading, trailing and doubled slashes vanish, so
  // "///" ends empty. A byte that is not UTF-8 becomes U+FFFD.
  for (const Norm& n : norms) EXPECT_EQ(includes::normalize_rel_path(n.in), n.out) << n.in;
  // The file name decides, in any letter case and below any directory.
  for (const char* p : {"Src/PCH.H", "lib/stdafx.cpp", "include/Precompiled.hpp", "win/resource.h", "targetver.h",
                        "pch.cpp", "a\\framework.h"}) {
    EXPECT_TRUE(includes::is_build_only_path(p)) << p;
  }
  // The whole name must match: a longer name such as "my_resource.h" or "pchx.h" is an ordinary
  // file, and so is "x.h" in a directory called "stdafx".
  for (const char* p : {"my_resource.h", "src/pchx.h", "stdafx/x.h"}) EXPECT_FALSE(includes::is_build_only_path(p)) << p;
}

// Extensions are compared with their case, so "main.CPP" is not taken for C++. The name ".h" has
// no extension at all. In these rows a header is always a C++ path too, which lets a caller test
// for the wider group first.
TEST(CppFiles, ExtensionTests) {
  struct Case {
    const char* path;
    bool cpp;
    bool header;
  } cases[] = {{"a.c", true, false},   {"a.h", true, true},       {"x/a.hh", true, true},   {"a.cxx", true, false},
               {"a.hxx", true, true},  {"main.CPP", false, false}, {"Makefile", false, false}, {".h", false, false},
               {"a.hpp", true, true},  {"a.cc", true, false},     {"a.c++", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(lang_cpp::is_cpp_path(c.path), c.cpp) << c.path;
    EXPECT_EQ(lang_cpp::is_header_path(c.path), c.header) << c.path;
  }
}

TEST(CppFiles, LeadingDescription) {
  struct Case {
    const char* text;
    // Empty comment lines differ by style. After a bare "//" the rest is not read, whereas a bare
    // "///" is joined in as an empty piece, which leaves the two spaces in "files  continues.". No
    // value means that no block qualified, as with a bare "Returns the value." or a banner without
    // words.
    std::optional<std::string> doc;
  } cases[] = {
      // A copyright or licence notice is passed over and the next block read.
      {"/* Copyright 2020 Someone.\n * All rights reserved. */\n// The store layer of the map.\n",
       "The store layer of the map."},
      {"// Copyright 2020 Someone.\n// Licensed under MIT.\n", std::nullopt},
      {"// Copyright 2011 Google Inc. All Rights Reserved.\n//\n// Licensed under the Apache License.\n\n"
       "#ifndef NINJA_X_H_\n#define NINJA_X_H_\n\n// The dependency log of every build.\n\n#include <string>\n",
       "The dependency log of every build."},
      {"// Formatting library for C++ - chrono support\n//\n// Copyright (c) 2012 - present, Victor Zverovich\n"
       "// All rights reserved.\n",
       "Formatting library for C++ - chrono support."},
      {"/*\n  Formatting library for C++\n\n  Copyright (c) 2012 - present, Victor Zverovich\n\n"
       "  Permission is hereby granted, free of charge.\n */\n",
       "Formatting library for C++."},
      {"/* SPDX-License-Identifier: MIT */\n/** The table of stored records. */\n", "The table of stored records."},
      {"// Copyright 2020 Someone.\n#include <x.h>\n// The table of stored records.\n", std::nullopt},
      {"#pragma once\n\n/** The index store of the map. Second. */\n", "The index store of the map."},
      {"#ifndef X_H\n#define X_H\n// The record codec of stored files.\n// More words here.\n",
       "The record codec of stored files."},
      {"#include \"x.h\"\n// The record codec of stored files.\n", std::nullopt},
      {"/// The record codec of stored files\n///\n/// continues\n", "The record codec of stored files  continues."},
      {"// The record codec of stored files\n//\n// never read\n", "The record codec of stored files."},
      {"// The record codec of stored files\n\n// never read\n", "The record codec of stored files."},
      {"/***/\n", std::nullopt},
      {"/*****************\n * The banner block of files.\n *****************/\n", "The banner block of files."},
      {"/**\n * @file x.h\n * The tagged block of files.\n", "@file x.h The tagged block of files."},
      {"// one\n/** The block of many words. */\n", "The block of many words."},
      {"/** Returns the value. */", std::nullopt},
      {"int x;\n// The record codec of stored files.\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(lang_cpp::extract_doc(c.text), c.doc) << c.text;
}

// A type is preferred, and functions and namespaces serve only when the file defines none. Names
// are compared with the file's own name without regard to "-" against "_", so "write_batch" wins
// over "Alpha" in write-batch.h.
TEST(CppFiles, PrimarySymbol) {
  struct Case {
    const char* text;
    const char* path;
    // Among functions the alphabetically first name wins, not the first in the text: "outer" and
    // "beta" give "beta". The same "int main()" with its brace on the next line counts in m.h but
    // not in m.cpp, since a source file needs the brace on the function's own line.
    std::optional<std::string> symbol;
  } cases[] = {
      {"namespace app {\nclass Widget {};\n}\n", "w.cpp", "Widget"},
      {"struct fwd;\nenum class Mode { A };\n", "w.h", "Mode"},
      {"int main() {\n  return 0;\n}\n", "m.cpp", "main"},
      {"int main()\n{\n}\n", "m.cpp", std::nullopt},
      {"int main()\n{\n}\n", "m.h", "main"},
      {"void Widget::paint() {\n}\nstatic int helper() { return 1; }\n", "w.cpp", std::nullopt},
      {"void Widget::paint() {\n}\nnamespace gfx {\n}\n", "w.cpp", "gfx"},
      {"void OnClick() {}\nvoid Dumper() {}\nvoid Online() {}\n", "w.cpp", std::nullopt},
      {"void outer() {\n  void inner() {}\n}\nvoid beta() {}\n", "w.cpp", "beta"},
      {"  if (x) {\n", "w.cpp", std::nullopt},
      {"template <typename T> inline T zeta(T v) { return v; }\nvoid alpha() {}\n", "t.h", "alpha"},
      {"#define M(x) foo(x) {\nvoid hidden() {}\n", "d.cpp", std::nullopt},  // a "#" line still counts its braces
      // An export macro is no name; a forward declaration names nothing the file is
      // about; the type named like the file wins; a namespace only without a type.
      {"class LIBNAME_EXPORT Handler {\n};\n", "w.h", "Handler"},
      {"class FMT_SO_VISIBILITY(\"default\") format_error : public std::runtime_error {\n};\n", "f.h",
       "format_error"},
      {"struct A_API B_API Name final {};\n", "f.h", "Name"},
      {"class Block;\nclass Options {};\nclass Handler {\n};\n", "include/x/handler.h", "Handler"},
      {"class Block;\nclass Options {};\nclass Handler {\n};\n", "x.h", "Handler"},
      {"class write_batch {};\nclass Alpha {};\n", "write-batch.h", "write_batch"},
      {"struct Block::Iter {\n};\n", "iter.cc", "Iter"},
      {"namespace app {\nnamespace detail {}\n}\n", "w.cpp", "app"},
  };
  for (const Case& c : cases) EXPECT_EQ(lang_cpp::primary_symbol(c.text, c.path), c.symbol) << c.text;
}

namespace {

// The function step as worded: the engine's first match of the whole pattern on each
// line, tried start by start (fine on short lines).
std::optional<std::string> primary_function_by_regex(std::string_view content, bool header) {
  // Compiled once, because the random test below calls this function 6000 times. The pattern reads
  // optional modifiers, then a type-like word, then as little as possible up to a name followed by
  // "(", which is group 1. None of the characters ; { } = may stand between the type and the name.
  static const auto re = tarnwick::language::patterns::compile(
      R"((?:inline\s+|constexpr\s+|extern\s+|virtual\s+|friend\s+|template\s*<[^>]+>\s*)*)"
      R"((?:[A-Za-z_]\w*|[A-Za-z_]\w*::[A-Za-z_]\w*|auto|const|unsigned|signed|short|long|void|bool|char|float|double))"
      R"([^\n;{}=]*?\b([A-Za-z_]\w*)\s*\()");
  // A set, so that the loop at the end meets the names in alphabetical order and each just once.
  std::set<std::string> candidates;
  long depth = 0;
  for (const std::string_view raw : tarnwick::lines::split_lines(content)) {
    const std::string_view line = base::unicode::trim_view(raw);
    // The line is judged by the depth before it, and its own braces count only from the next line
    // on. So "void outer() {" is a candidate at depth 0, while a line inside its body sees depth 1
    // and is passed over.
    const long next = depth + static_cast<long>(std::count(line.begin(), line.end(), '{')) -
                      static_cast<long>(std::count(line.begin(), line.end(), '}'));
    // Skipped lines still reach the depth update below. A "#define" with an open brace therefore
    // hides what follows it.
    if (depth == 0 && !line.starts_with("static ") && !line.starts_with('#')) {
      if (const auto m = base::regex::search(*re, line); m && m->has(1)) {
        const std::string name(m->text(line, 1));
        bool framework = false;
        // These are prefixes, not whole names, so "Online" is dropped along with "OnClick".
        for (const char* p : {"On", "PreCreate", "DoDataExchange", "AssertValid", "Dump", "WindowProc"}) {
          framework = framework || name.starts_with(p);
        }
        // A "::" anywhere in the line rules it out, even in a return type or a parameter. A header
        // may give a mere declaration, but a source file must open the body on this line.
        if (line.find("::") == std::string_view::npos && !framework &&
            (header || line.find('{') != std::string_view::npos)) {
          candidates.insert(name);
        }
      }
    }
    // A stray "}" must not take the depth below zero, or the next top-level functions would be
    // missed: after "}" alone the depth is 0 and not -1.
    depth = std::max(0L, next);
  }
  // Keywords are dropped here and not when collected, so one of them never hides a real name: "if"
  // and "run" together give "run".
  for (const std::string& name : candidates) {
    if (name != "if" && name != "for" && name != "new" && name != "while" && name != "catch" && name != "switch" &&
        name != "return" && name != "delete" && name != "sizeof") {
      return name;
    }
  }
  return std::nullopt;
}

}  // namespace

// The pieces hold no "class", "struct", "enum" or "namespace", so primary_symbol can answer only
// from its function step and the two results are comparable. Anyone adding a piece must keep that
// true.
TEST(CppFiles, PrimaryFunctionMatchesThePatternOnRandomLines) {
  const char* pieces[] = {"inline ", "template<typename T> ", "template <", ">", "int ", "foo", "bar_2", "(", ")",
                          "{",       "}",                     ";",          "=", "::",   " ",   "static ", "#",
                          "On",      "if",                    "é",          "\xff", "<",  ",",  "virtual ", "x::y("};
  // A fixed seed and plain remainders give the same texts on every platform. The standard fixes
  // the output of mt19937, but not that of its distributions.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // One to four lines let the brace depth carry from one line to the next.
    const int lines = 1 + static_cast<int>(rng() % 4);
    for (int l = 0; l < lines; ++l) {
      // Between 0 and 11 pieces, so empty lines occur as well.
      const int n = static_cast<int>(rng() % 12);
      for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
      text += '\n';
    }
    // Each text runs both ways because the rule about the brace on the line depends on the path's
    // extension.
    for (const bool header : {false, true}) {
      EXPECT_EQ(lang_cpp::primary_symbol(text, header ? "x.h" : "x.cpp"), primary_function_by_regex(text, header))
          << text;
    }
  }
}

// Each line is about two million characters long. Work that grows with the square of the length
// would take some 10^12 steps, which shows as a test that hardly ends.
TEST(CppFiles, LongLinesStayLinear) {
  // Tried start by start, each start of such a line scans to its end.
  std::string slashes = "\t\"m/";
  std::string words;
  for (int i = 0; i < 1'000'000; ++i) slashes += "a/";
  for (int i = 0; i < 500'000; ++i) words += "a a ";
  // The first line has no "(" at all, and in the other two the "=" cuts the words off from "f(",
  // so no function is found. The path is a header because there a line without "{" is still a
  // candidate and has to be scanned.
  for (const std::string& line : {slashes, std::string(2'000'000, 'a') + " = f(", words + "= f() {"}) {
    EXPECT_EQ(lang_cpp::primary_symbol(line, "x.h"), std::nullopt);
  }
}

// Runs the adapter through the whole analysis, where the known files come from the map and the
// text from the files on disk.
TEST(CppFiles, FixtureThroughAnalyze) {
  morvex_test::TempRepo repo;
  repo.write("include/core.h", "#pragma once\n");
  repo.write("src/pch.h", "");
  repo.write("src/a.cpp", "#include \"pch.h\"\n#include \"core.h\"\n#include \"a.h\"\n#include <vector>\n");
  repo.write("src/a.h", "#include \"../include/core.h\"\n");
  const auto map = morvex_test::make_map({{1, "include/core.h"}, {2, "src/pch.h"}, {2, "src/a.cpp"}, {2, "src/a.h"}});
  const auto graph = morvex_test::analyze_without_warnings(repo.root, map);
  using morvex_test::edge;
  // The edges of src/a.cpp follow its includes, not the alphabet: pch.h, core.h, a.h. "core.h" is
  // found although it lies in another directory, the build-only pch.h still gets its edge, and
  // <vector> gives none.
  EXPECT_EQ(graph.edges, (std::vector<morvex::types::DepEdge>{edge("src/a.cpp", "src/pch.h"),
                                                              edge("src/a.cpp", "include/core.h"),
                                                              edge("src/a.cpp", "src/a.h"),
                                                              edge("src/a.h", "include/core.h")}));
}
