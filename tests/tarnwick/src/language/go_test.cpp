/*
 * Checks that the Go scanner reads visibility from the first letter of a name: upper case is
 * Public, while lower case or an underscore is Internal.
 */
#include "tarnwick/src/language/go.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vis = tarnwick::visibility;
namespace lang = tarnwick::language;
using vis::Visibility;
using vis::VisibilityMap;

namespace {

VisibilityMap scan(const std::string& text) { return lang::go::extract_symbol_visibilities(text); }

}  // namespace

// Only func and type declarations that start in the first column and carry their name on that line
// are recorded. Grouped types, var, const and indented functions give no entry.
TEST(GoVisibility, CaseOfTheFirstLetter) {
  struct Case {
    const char* text;
    VisibilityMap expected;
  } cases[] = {
      {"func (s *Server) Start() error {\n", {{"Start", Visibility::Public}}},
      {"func newServer() *Server {\n", {{"newServer", Visibility::Internal}}},
      {"type Config struct {\n", {{"Config", Visibility::Public}}},
      {"func init() {\n", {{"init", Visibility::Internal}}},
      {"func _helper() {}\n", {{"_helper", Visibility::Internal}}},
      // The same method name on two receivers: one entry.
      {"func (a A) Close() {}\nfunc (b *B) Close() {}\n", {{"Close", Visibility::Public}}},
      {"type (\n\tA int\n\tB string\n)\n", {}},
      {"var X = 1\nconst Y = 2\nvar (\n\tZ = 3\n)\n", {}},
      {"\tfunc Indented() {}\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.text), c.expected) << c.text;
}
