// A file's own documentation sentence by language, Rust's inner and outer doc
// comments, and an HTML page's title.

#include "morvex/src/doc_extractor.hpp"

#include <gtest/gtest.h>

#include "morvex/src/inference_html.hpp"

namespace dx = morvex::doc_extractor;
using Doc = std::optional<std::string>;

// Inner doc lines win and are taken as they are, while an outer block must also pass the item-doc
// judgement. That is why "Parses the map file." survives as an inner comment but "Returns the
// parsed value." as an outer one gives nothing.
TEST(RustDocComment, InnerThenFirstOuterBlock) {
  // Inner lines are gathered across blank lines and plain comments up to the first line of code,
  // so "later" after the use line is not joined. An outer block skips empty lines at its start,
  // but once it has text, an empty line, a heading or a code fence ends it. Lines with four
  // slashes are passed over without breaking the block. The lines are joined with spaces, cut
  // after the first sentence and given a full stop if they lack one.
  struct Case {
    const char* text;
    Doc doc;
  } cases[] = {
      {"//! Parses the map file. Also validates it.\nfn x() {}\n", "Parses the map file."},
      {"// plain comment\n//! Renders the index\n", "Renders the index."},
      {"\n  //! Spaced\n\n//! out\nuse x;\n//! later\n", "Spaced out."},
      {"//!\n//! Second\n", "Second."},
      {"//! # The Store\n//! keeps things\n", "The Store keeps things."},
      // An attribute ends the walk before the inner lines: the first /// block decides.
      {"#![allow(x)]\n//! Inner doc\n/// The map builder\nfn a() {}\n", "The map builder."},
      {"/// Returns the parsed value.\nfn a() {}\n", std::nullopt},
      {"/// The map builder\n///\n/// More text here.\nfn a() {}\n", "The map builder."},
      {"/// The map builder\n/// # Examples\n/// x\n", "The map builder."},
      {"/// The map builder\n/// ```\n", "The map builder."},
      {"///\n/// The cache layer\n", "The cache layer."},
      {"//// ruler\n/// The cache layer\n//// ruler\n/// for files\n", "The cache layer for files."},
      {"fn a() {}\n/// The cache layer\nfn b() {}\n", "The cache layer."},
      {"/// Config is the root of the settings\n", std::nullopt},
      {"/// This is the settings loader\n", "This is the settings loader."},
      {"/// A loader that reads files\n", std::nullopt},
      {"/// A Loader for files\n", "A Loader for files."},
      {"/// Settings store, i.e. the cache\n", std::nullopt},
      {"/// Caching layer (see the store\n", std::nullopt},
      {"/// Handles lookups, e.g. by path\n", std::nullopt},
      {"/* block */\n//! after\n", std::nullopt},
      // Inner doc blocks are module docs like "//!" lines.
      {"/*!\nThe main entry point into ripgrep.\n*/\n\nuse std::io;\n/// Then, as it was.\nfn main() {}\n",
       "The main entry point into ripgrep."},
      {"/*! One line block. */\nfn a() {}\n", "One line block."},
      {"/*!\n * Decorated\n * lines\n */\n//! and more\n", "Decorated lines and more."},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dx::extract_doc_comment(c.text), c.doc) << c.text;
}

// The extension alone picks the rules and is compared with its case, so x.RS and x.Go yield
// nothing. A file without a known extension also yields nothing, even when its text holds a valid
// doc comment.
TEST(FileDocComment, DispatchByExactExtension) {
  const char* rust = "//! The store of records\n";
  const char* js = "/**\n * The store of records\n */\nexport const a = 1;\n";
  const char* py = "\"\"\"The store of records.\"\"\"\n";
  const char* go = "// Package store keeps the records of the map.\npackage store\n";
  const char* cpp = "// The store of records for the map.\n#include <x>\n";
  // Swift tries its own "///" lines first; the text here and the JavaScript one, both under the
  // same path, cover the two ways.
  const char* swift_doc = "/// The store of records\nstruct S {}\n";
  struct Case {
    const char* path;
    const char* text;
    Doc doc;
  } cases[] = {
      {"a/lib.rs", rust, "The store of records."},
      {"a/LIB.RS", rust, std::nullopt},
      {"a/x.RS", rust, std::nullopt},
      {"a/x.ts", js, "The store of records."},
      {"a/x.js", js, "The store of records."},
      {"a/x.tsx", js, "The store of records."},
      {"a/x.jsx", js, "The store of records."},
      {"a/x.mjs", js, "The store of records."},
      {"a/x.cjs", js, std::nullopt},
      {"a/x.py", py, "The store of records."},
      {"a/x.go", go, "Package store keeps the records of the map."},
      {"a/x.Go", go, std::nullopt},
      {"a/x.hpp", cpp, "The store of records for the map."},
      {"a/x.cxx", cpp, "The store of records for the map."},
      {"a/x.swift", swift_doc, "The store of records."},
      {"a/x.swift", js, "The store of records."},  // no "///" lines: the JavaScript rules
      {"a/x.md", rust, std::nullopt},
      {"a/Makefile", rust, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dx::extract_doc_comment_for_file(c.path, c.text), c.doc) << c.path;
}

// The tag name matches in either case and may carry attributes, and runs of white space in the
// title shrink to one blank. A title that is blank, unclosed or too far into the page counts as
// none.
TEST(HtmlTitle, FirstTitleElement) {
  // Longer than the limit of 100 bytes, so it must come back as 100 characters and three dots,
  // which are not counted in the limit.
  const std::string long_title(150, 'x');
  // 99 ASCII bytes, then a two-byte character across the 100-byte cut.
  const std::string cut = std::string(99, 'a') + "\u00e9tail";
  struct Case {
    std::string html;
    Doc title;
  } cases[] = {
      {"<html><TITLE>Site\n  Home</TITLE>", "Site Home"},
      {"<title lang=\"en\">  A  page </title>", "A page"},
      {"<title>" + long_title + "</title>", std::string(100, 'x') + "..."},
      {"<title>" + cut + "</title>", std::string(99, 'a') + "..."},
      {"<title>   </title>", std::nullopt},
      {"<title>open", std::nullopt},
      {"<title no end", std::nullopt},
      {"<head></head>", std::nullopt},
      {std::string(65536, ' ') + "<title>late</title>", std::nullopt},
      {std::string(65530, ' ') + "<title>late</title>", std::nullopt},  // the end tag lies beyond the head
  };
  // The message shows only the first 40 bytes, since two of the pages are over 64 KiB long.
  for (const Case& c : cases) EXPECT_EQ(morvex::inference_html::extract_title(c.html), c.title) << c.html.substr(0, 40);
}
