// The description chain: one fixture per step proves that it wins over every later
// step, and the authored flag is computed on its own.

#include "morvex/src/inference.hpp"

#include <gtest/gtest.h>

#include "morvex/src/inference/describe.hpp"
#include "tarnwick/src/swum.hpp"

namespace inf = morvex::inference;
using Badges = tarnwick::taxonomy::SemanticBadges;

namespace {

struct Input {
  std::string local;
  std::string source;
  std::optional<std::vector<std::string>> exports;
  std::optional<Badges> badges;
  std::uint8_t layer = 1;
  std::optional<std::string> paired;
};

Input in(std::string local, std::string source, std::optional<std::vector<std::string>> exports = std::nullopt,
         std::optional<Badges> badges = std::nullopt, std::uint8_t layer = 1) {
  return Input{std::move(local), std::move(source), std::move(exports), std::move(badges), layer, std::nullopt};
}

std::string describe(const Input& in) {
  const std::string path = "/repo/" + in.local;
  return inf::infer_what(in.local, path, in.source, in.exports ? &*in.exports : nullptr,
                         in.badges ? &*in.badges : nullptr, in.layer, in.paired);
}

Badges with_role(std::string role, std::optional<std::string> domain, std::vector<std::string> mechanisms) {
  Badges b;
  b.roles = {std::move(role)};
  b.domain = std::move(domain);
  b.mechanisms = std::move(mechanisms);
  return b;
}

}  // namespace

TEST(DescriptionChain, EachStepWinsOverTheLaterOnes) {
  const Badges synthesis = with_role("Manages", "sessions", {});
  const std::vector<std::string> exports = {"parse_tokens", "parse_lines", "parse_file"};
  const std::string summary = tarnwick::swum::summarize_exports(exports);
  ASSERT_TRUE(inf::describe::is_high_signal_summary(summary)) << summary;
  struct Case {
    const char* name;
    Input input;
    std::string description;
  } cases[] = {
      // 1. Placeholder, over a doc comment.
      {"placeholder", in("src/a.rs", "//! Module doc only.\n\n/* and a block\n over lines */\n"), "Placeholder file."},
      {"empty", in("src/a.rs", ""), "Placeholder file."},
      {"hash comments are code", in("src/a.py", "# only a comment\n"), "Implements a functionality."},
      {"unterminated block", in("src/default.rs", "/* open\n"), "Default implementation for the src subsystem."},
      // 2. Build-only header, over its doc comment.
      {"build-only", in("src/pch.h", "// The precompiled header of the whole program.\n#include <x>\n"),
       "Build-only precompiled-header support."},
      // 3. The file's documentation, over the C++ description.
      {"cpp doc", in("src/engine.cpp", "// The scan engine of the program.\nclass Engine {};\n"),
       "The scan engine of the program."},
      // 4. The C++ description ends the chain for C and C++ files.
      {"cpp", in("src/engine.cpp", "class Engine {};\n", exports, synthesis), "Supports Engine helpers."},
      // 3. File documentation, over the symbol's.
      {"file doc",
       in("src/queue.rs", "//! Queue of pending work.\n/// The job queue.\npub struct Queue {\n    a: u8,\n}\n"),
       "Queue of pending work."},
      // An empty docstring is a documentation text too, and the description stays empty.
      {"empty docstring", in("app/cli.py", "\"\"\"\"\"\"\ndef main():\n    pass\n"), ""},
      // 5. Symbol documentation, over synthesis.
      {"symbol doc",
       in("src/queue.rs", "/// The job queue. Holds pending jobs.\npub struct Queue {\n    a: u8,\n}\n", exports,
          synthesis),
       "The job queue."},
      // 6. Re-exports, over synthesis: a package's face says what it is before what its
      // few own lines do.
      {"re-exports", in("src/lib2.rs", "pub mod a;\npub mod b;\n", exports, synthesis), "Re-exports the public API surface."},
      {"re-exports", in("src/facade.rs", "pub mod a;\npub mod b;\nfn c() {}\n", exports, Badges{}),
       "Re-exports the public API surface."},
      // 7. Synthesis, over the export summary.
      {"synthesis", in("src/lib2.rs", "pub mod a;\nfn b() {}\nfn c() {}\n", exports, synthesis), "Manages sessions."},
      // 8. A high-signal export summary, over the fallbacks.
      {"exports", in("web/styles.css", "body {}\n", exports), summary},
      {"weak exports", in("web/styles.css", "body {}\n", std::vector<std::string>{"default"}),
       tarnwick::swum::expand_identifier("styles") + " styles."},
      // 9. Style sheets and pages.
      {"page", in("web/index.html", "<title>Welcome</title>\n"), "Welcome"},
      // 10. Imports of a test file.
      {"tests", in("tests/flow.rs", "use store::Record;\nfn t() {}\n", std::nullopt, std::nullopt, 4),
       "Tests for store."},
      // 11. The name-based fallback.
      {"fallback", in("tests/default.rs", "use store::Record;\nfn t() {}\n", std::nullopt, std::nullopt, 1),
       "Default implementation for the tests subsystem."},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.input), c.description) << c.name;
}

TEST(DescriptionChain, AuthoredFlagStandsOnItsOwn) {
  struct Case {
    const char* local;
    const char* source;
    bool authored;
  } cases[] = {
      {"src/a.rs", "//! Module doc only.\n", true},  // described as a placeholder
      {"src/pch.h", "// The precompiled header of the program.\n#include <x>\n", true},
      {"src/queue.cpp", "/// The work queue of jobs.\nclass Queue {\n  int a;\n};\n", true},
      {"src/queue.rs", "/// The job queue.\npub struct Queue {\n    a: u8,\n}\n", true},
      {"src/queue.rs", "pub struct Queue {\n    a: u8,\n}\n", false},
      {"src/a.rs", "", false},
  };
  for (const Case& c : cases) {
    const std::string path = std::string("/repo/") + c.local;
    EXPECT_EQ(inf::description_is_authored(path, c.source), c.authored) << c.local << " | " << c.source;
    const auto both = inf::describe_file(c.local, path, c.source, nullptr, nullptr, 1,
                                         morvex::cpp_inference::infer_metadata(c.local, path, c.source, std::nullopt));
    EXPECT_EQ(both.authored, c.authored) << c.local;
    EXPECT_EQ(both.text, inf::infer_what(c.local, path, c.source, nullptr, nullptr, 1, std::nullopt)) << c.local;
  }
}

TEST(DescriptionChain, Placeholders) {
  struct Case {
    const char* source;
    bool placeholder;
  } cases[] = {
      {"", true},         {" \n\t\r\n\u00a0", true}, {"// a\n// b\n", true}, {"/* a */ /* b\n c */ // d", true},
      {"/**/", true},     {"/* a */ x", false},      {"# x", false},         {"/", false},
      {"/* open", false}, {"\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(inf::is_placeholder(c.source), c.placeholder) << c.source;
}
