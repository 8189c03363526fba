#include "tarnwick/src/semantic_language.hpp"

#include <gtest/gtest.h>

namespace sem = tarnwick::semantic_language;
using L = sem::SemanticLanguage;

TEST(SemanticLanguage, FromExtension) {
  struct Case {
    const char* ext;
    std::optional<L> want;
  } cases[] = {
      {"rs", L::Rust},         {"go", L::Go},           {"py", L::Python},      {"js", L::JavaScript},
      {"jsx", L::JavaScript},  {"mjs", L::JavaScript},  {"ts", L::TypeScript},  {"tsx", L::TypeScript},
      {"c", L::Cpp},           {"h", L::Cpp},           {"cc", L::Cpp},         {"hh", L::Cpp},
      {"cpp", L::Cpp},         {"cxx", L::Cpp},         {"hpp", L::Cpp},        {"hxx", L::Cpp},
      {"swift", L::Swift},     {"TS", std::nullopt},    {"java", std::nullopt}, {"", std::nullopt},
      {"cjs", std::nullopt},   {"pyi", std::nullopt},   {".rs", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sem::from_ext(c.ext), c.want) << c.ext;
  EXPECT_EQ(sizeof(L), 1u);
  EXPECT_EQ(static_cast<int>(L::Swift), 6);
}
