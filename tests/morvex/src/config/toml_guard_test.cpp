/*
 * Checks that TOML keys nested too deeply are refused before parsing, first on plain text and then
 * through the loaders that read a repository's files. The direct check must name the file and
 * line, while two of the loaders simply report nothing.
 */
#include "morvex/src/config/toml_guard.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "morvex/src/config/load.hpp"
#include "morvex/src/config/morvex_toml.hpp"
#include "morvex/src/temp_repo.hpp"

namespace tg = morvex::config::toml_guard;
using ::testing::HasSubstr;

namespace {

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace

TEST(TomlKeyDepth, DeepKeysAreRefusedWithFileAndLine) {
  // Levels add up across constructs: in the third case header and key have 201 parts each, under
  // the limit of 256 alone but 402 together. In the last, 100 inline tables of three parts give
  // 300.
  struct Case {
    std::string text;
    const char* where;
  } cases[] = {
      {"x = 1\n" + repeat("a.", 100000) + "a = 1\n", "f.toml:2:"},
      {"x = 1\n[" + repeat("a.", 100000) + "a]\n", "f.toml:2:"},
      // The header's depth carries over to the keys below it.
      {"x = 1\n[" + repeat("a.", 200) + "a]\n" + repeat("b.", 200) + "b = 1\n", "f.toml:3:"},
      {"x = 1\nv = " + repeat("{a.a.a = ", 100) + "1" + repeat("}", 100) + "\n", "f.toml:2:"},
  };
  for (const auto& c : cases) {
    auto st = tg::check_key_depth(c.text, "f.toml");
    // Shortened so a failure does not print the huge input.
    ASSERT_FALSE(st) << c.text.substr(0, 40);
    EXPECT_THAT(st.message(), HasSubstr(std::string(c.where) + " keys nested more than 256 levels deep"));
  }
}

// Without the check the parser overflows the stack on these files.
TEST(TomlKeyDepth, LoadersSurviveHostileFiles) {
  morvex_test::TempRepo repo;
  const std::string hostile = repeat("a.", 200000) + "a = 1\n";
  repo.write("morvex.toml", hostile);
  repo.write(".morvex.toml", "[" + repeat("a.", 200000) + "a]\n");
  EXPECT_FALSE(morvex::config::morvex_toml::load_subsystem_overrides(repo.root, {"a.rs"}).has_value());
  EXPECT_FALSE(morvex::config::morvex_toml::load_architecture_declaration(repo.root).has_value());
  EXPECT_THAT(morvex::config::load::read_toml_config(repo.root / ".morvex.toml").message(),
              HasSubstr("keys nested more than 256 levels deep"));
}
