// The stereotype of a file by its path, its import lines and its declarations, and the
// import and re-export signals of undocumented files.

#include "morvex/src/stereotype.hpp"

#include <gtest/gtest.h>

#include "morvex/src/inference_fallback.hpp"

namespace st = morvex::stereotype;
using St = st::Stereotype;

TEST(Stereotype, RulesInOrder) {
  struct Case {
    const char* path;
    const char* text;
    // Unknown is the result when no rule applies, so the rows that expect it guard against
    // keywords matching too widely.
    St expected;
  } cases[] = {
      // Path rules, first match wins.
      {"src/config/mod.rs", "use axum::Router;\n", St::Config},
      {"a/settings/testing.rs", "", St::Config},
      {"crates/CARGO_helper.rs", "", St::Config},
      {"x/schema.toml", "", St::Config},
      {"src/lib.rs", "", St::Entry},
      {"src/bin/main.rs", "", St::Entry},
      {"src/domain.rs", "", St::Entry},  // ends with "main.rs"
      {"src/testing/main.rs", "", St::Test},
      {"src/latest.rs", "", St::Test},
      {"app/spec/parser.rs", "", St::Test},
      {"src/app.spec.ts", "", St::Test},
      {"lib/user_spec.rb", "", St::Test},
      {"spec.helpers.js", "", St::Test},
      {"src/Error.rs", "use axum::Router;\n", St::Error},
      // Import lines: the first line with a keyword decides, groups in table order.
      {"src/run.rs", "use clap::Parser;\nuse axum::Router;\n", St::Cli},
      {"src/run.rs", "use std::io;\nuse axum::Router;\n", St::WebFramework},
      {"app/models.py", "from django.db import models\n", St::Persistence},
      {"app/views.py", "from django.shortcuts import render\n", St::WebFramework},
      // A keyword counts as a whole part of the module name only.
      {"app/x.py", "import machine\n", St::Unknown},  // no "chi"
      {"app/log.py", "import logging\n", St::Unknown},  // no "gin"
      {"src/web.rs", "use actix_web::App;\n", St::WebFramework},
      {"src/run.swift", "import ArgumentParserToolInfo\n", St::Cli},
      {"app/x.py", "from flask.json import dumps\n", St::WebFramework},
      // In Python, what never runs as an import does not count: a docstring's example, a
      // type-checking import.
      {"app/ctx.py", "def f():\n    \"\"\"Use it so:\n\n    from flask import g\n    \"\"\"\n", St::Unknown},
      {"app/scaffold.py", "import typing as t\nif t.TYPE_CHECKING:\n    from click import Group\n", St::Unknown},
      {"app/cli.py", "if t.TYPE_CHECKING:\n    import ssl\nimport click\n", St::Cli},
      {"app/x.py", "import Flask\n", St::Unknown},         // case-sensitive
      {"app/x.ts", "const e = require('express');\n", St::WebFramework},
      {"app/x.go", "import (\n\t\"web/gin\"\n)\n", St::WebFramework},
      {"app/x.go", "import (\n\t\"web/gin\" // router\n)\n", St::WebFramework},
      {"app/x.go", "\"web gin\"\n", St::Unknown},  // a space: no import line
      {"app/x.go", "\"gin\" + x\n", St::Unknown},
      {"app/x.go", "\"\"gin\n", St::Unknown},
      {"app/x.go", "\"r\xC3\xA9seau/gin\"\n", St::WebFramework},
      {"app/x.py", "x = 'gin'\nimport gorm\n", St::Persistence},
      {"app/x.py", "import pytest\n", St::Test},
      {"app/x.swift", "import XCTest\n", St::Test},
      {"app/x.swift", "import CoreData\n", St::Persistence},
      {"app/x.py", "use\n", St::Unknown},
      // Regular expressions, then path keywords.
      {"src/x.rs", "use regex::Regex;\n", St::Parser},
      {"src/x.rs", "use regexp;\n", St::Parser},
      {"src/x.rs", "use regex\n", St::Parser},
      {"src/parser/x.rs", "", St::Parser},
      {"src/Render.rs", "", St::Formatter},
      {"src/formatting.rs", "", St::Formatter},
      {"src/helpers.rs", "", St::Utility},
      {"src/model.rs", "", St::Types},
      {"src/services/a.rs", "", St::Service},
      {"src/commands.rs", "", St::Service},
      // Declaration shape.
      {"src/shapes.rs", "pub struct A;\npub struct B;\npub struct C;\npub fn a() {}\npub fn b() {}\n", St::Types},
      {"src/shapes.rs", "pub struct A;\npub struct B;\npub struct C;\npub fn a() {}\npub fn b() {}\npub fn c() {}\n",
       St::Unknown},
      {"src/shapes.rs", "pub struct A;\npub struct B;\n", St::Unknown},
      {"src/plain.rs", "fn main() {}\n", St::Unknown},
  };
  // The text is printed beside the path because several rows share a path, such as src/run.rs, and
  // differ only in content.
  for (const Case& c : cases) EXPECT_EQ(st::classify(c.path, c.text), c.expected) << c.path << " | " << c.text;
}

TEST(Stereotype, SpecSegments) {
  struct Case {
    const char* path;
    bool spec;
  } cases[] = {
      {"app/spec/parser.rs", true},
      {"a/specs/b.rs", true},
      {"src/app.spec.ts", true},
      {"lib/user_spec.rb", true},
      {"a/user-spec.js", true},
      {"spec.helpers.js", true},
      {"spec.", true},
      {"a/spec.x", true},
      {"spec/parser.rs", false},
      {"inspect.rs", false},
      {"a/spec_helper.rb", false},
      {"Spec.X.js", false},
  };
  for (const Case& c : cases) EXPECT_EQ(st::is_spec_segment_in_path(c.path), c.spec) << c.path;
}

// The name taken is the first path segment after use, and a :: must follow it, so "use x;" yields
// nothing. The result is sorted without duplicates: store is imported twice, after std, and comes
// back once, behind parser. The match is on text and not on syntax, so a use inside a comment or a
// string literal counts too. The crates std, core, alloc, test and proc_macro are left out.
TEST(ImportFallback, ModulesOfUseLines) {
  using Names = std::optional<std::vector<std::string>>;
  struct Case {
    const char* text;
    // A text with no module left gives nullopt, not an empty vector. The row holding only std,
    // core, alloc, test and proc_macro pins this.
    Names names;
  } cases[] = {
      {"use std::fmt;\nuse store::Record;\nuse store::Index;\nuse parser::Token;\n",
       std::vector<std::string>{"parser", "store"}},
      {"use std::fmt;\nuse core::mem;\nuse alloc::vec;\nuse test::Bencher;\nuse proc_macro::TokenStream;\n",
       std::nullopt},
      {"use crate::x;\n// use zeta::y;\nlet s = \"use beta :: z\";\n",
       std::vector<std::string>{"beta", "crate", "zeta"}},
      {"use\tdonn\u00e9es::x;\n", std::vector<std::string>{"donn\u00e9es"}},
      {"use x;\nuse ::y::z;\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(morvex::inference_fallback::extract_import_modules(c.text), c.names) << c.text;
  }
}

// The share must be more than half: 5 of 9 lines pass, 5 of 10 do not. Blank lines and lines
// starting with // or # are not counted, so one re-export followed by a note is 1 of 1. Spaces and
// a carriage return around a line do not hide it.
TEST(ImportFallback, ReExportShare) {
  // Five re-export lines, since pub mod counts like pub use. The first two rows add four and five
  // private functions to reach totals of 9 and 10.
  const std::string mods = "pub mod a;\npub mod b;\npub mod c;\npub use a::X;\npub use b::Y;\n";
  struct Case {
    std::string text;
    bool facade;
  } cases[] = {
      {mods + "fn a() {}\nfn b() {}\nfn c() {}\nfn d() {}\n", true},              // 5 of 9
      {mods + "fn a() {}\nfn b() {}\nfn c() {}\nfn d() {}\nfn e() {}\n", false},  // 5 of 10
      {"export * from './a';\nexport { b } from './b';\n// comment\n", true},
      {"export default from './a';\nexport default function f() {}\n", false},  // 1 of 2
      {"export default from './a';\n# note\n", true},
      {"export const a = 1;\nexport {a};\n", false},
      {"export {\n}\n", false},  // "export {" is 8 bytes and counts; "}" does not
      {"pub use\n", false},
      {"// only\n# comments\n\n", false},
      {"", false},
      {"  pub use a::b;  \r\n", true},
  };
  for (const Case& c : cases) {
    // With no countable line at all the answer is false, as the empty text and the one holding
    // only comments show.
    EXPECT_EQ(morvex::inference_fallback::is_predominantly_reexports(c.text), c.facade) << c.text;
  }
}
