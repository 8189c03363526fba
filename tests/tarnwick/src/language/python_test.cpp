/*
 * Checks how the Python scanner rates module-level functions and classes. With a recognised
 * __all__ list, the names in it are Public and the other definitions Private; without one, a
 * leading underscore means Private. extract_dunder_all is also tested alone, because the choice
 * between the two rules rests on whether it finds a list.
 */
#include "tarnwick/src/language/python.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vis = tarnwick::visibility;
namespace lang = tarnwick::language;
using vis::Visibility;
using vis::VisibilityMap;

namespace {

VisibilityMap scan(const std::string& text) { return lang::python::extract_symbol_visibilities(text); }

// Holds a public function, a class and a private function. The indented method has no entry in the
// expected maps, since only definitions in the first column count.
constexpr const char* kModule = "def load():\n    pass\n\nclass Store:\n    def method(self):\n        pass\n\ndef _scratch():\n    pass\n";

}  // namespace

TEST(PythonVisibility, UnderscoreRuleWithoutAll) {
  EXPECT_EQ(scan(kModule), (VisibilityMap{{"load", Visibility::Public},
                                         {"Store", Visibility::Public},
                                         {"_scratch", Visibility::Private}}));
  // Double-underscore names get no exception from the underscore rule.
  EXPECT_EQ(scan("def __getattr__(name):\n    pass\n"), (VisibilityMap{{"__getattr__", Visibility::Private}}));
  EXPECT_EQ(scan("async def fetch():\n    pass\nif X:\n    def maybe():\n        pass\n"), VisibilityMap{});
  EXPECT_EQ(scan(""), VisibilityMap{});
}

TEST(PythonVisibility, AllListDecides) {
  // An empty list is still a list: "__all__ = []" makes load Private, although the underscore rule
  // would make it Public.
  struct Case {
    std::string text;
    VisibilityMap expected;
  } cases[] = {
      {std::string(kModule) + "__all__ = ['load']\n",
       {{"load", Visibility::Public}, {"Store", Visibility::Private}, {"_scratch", Visibility::Private}}},
      {"__all__ = []\ndef load():\n    pass\n", {{"load", Visibility::Private}}},
      {"__all__ = (\n    \"load\",\n    'Store',\n)\n" + std::string(kModule),
       {{"load", Visibility::Public}, {"Store", Visibility::Public}, {"_scratch", Visibility::Private}}},
      // Forms that are not recognised fall back to the underscore rule.
      {"__all__: list[str] = ['Store']\ndef load(): pass\ndef _x(): pass\n",
       {{"load", Visibility::Public}, {"_x", Visibility::Private}}},
      {"__all__ += ['Store']\ndef load(): pass\n", {{"load", Visibility::Public}}},
      // The first match counts, even in a comment.
      {"# __all__ = ['other']\n__all__ = ['load']\ndef load(): pass\ndef other(): pass\n",
       {{"load", Visibility::Private}, {"other", Visibility::Public}}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.text), c.expected) << c.text;
}

TEST(PythonVisibility, DunderAllList) {
  EXPECT_FALSE(lang::python::extract_dunder_all("def f(): pass\n").has_value());
  // An empty set and nullopt mean different things: the first hides all definitions, the second
  // brings back the underscore rule.
  auto empty = lang::python::extract_dunder_all("__all__ = []\n");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  auto listed = lang::python::extract_dunder_all("__all__ = ['b', \"a\", 'not valid', 'a']\n");
  ASSERT_TRUE(listed.has_value());
  // "not valid" is dropped because its space keeps it from being an identifier, and the set merges
  // the repeated "a".
  EXPECT_EQ(*listed, (std::set<std::string>{"a", "b"}));
}
