/*
 * Checks the Rust scanner, which looks for items starting in the first column and rates them by
 * the qualifier in front. Plain pub is Public, pub with parentheses is Internal whatever they
 * contain, and no qualifier is Private. The tests also fix which item forms are passed over and
 * what happens when a name is declared twice.
 */
#include "tarnwick/src/language/rust.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vis = tarnwick::visibility;
namespace lang = tarnwick::language;
using vis::Visibility;
using vis::VisibilityMap;

namespace {

VisibilityMap scan(const std::string& text) { return lang::rust::extract_symbol_visibilities(text); }

}  // namespace

TEST(RustVisibility, QualifiersAtTheFirstColumn) {
  struct Case {
    const char* text;
    VisibilityMap expected;
  } cases[] = {
      {"pub fn open() {}\n", {{"open", Visibility::Public}}},
      {"pub(crate) struct Cache;\n", {{"Cache", Visibility::Internal}}},
      {"fn tidy() {}\n", {{"tidy", Visibility::Private}}},
      {"mod tests {\n", {{"tests", Visibility::Private}}},
      {"pub(self) fn hidden() {}\n", {{"hidden", Visibility::Internal}}},
      {"pub(in crate::a) enum Mode {}\npub trait Run {}\n",
       {{"Mode", Visibility::Internal}, {"Run", Visibility::Public}}},
      // Blank lines, or lines of spaces, above a first-column item.
      {"use x;\n\n\npub fn after_blank() {}\n  \t\nfn after_spaces() {}\n",
       {{"after_blank", Visibility::Public}, {"after_spaces", Visibility::Private}}},
      // Indented items are not recorded, with or without blank lines above them.
      {"impl Foo {\n    pub fn new() -> Self {}\n\n    fn helper() {}\n}\n", {}},
      {"pub mod outer {\n\n    pub fn inner() {}\n}\n", {{"outer", Visibility::Public}}},
      {"pub fn café() {}\r\n", {{"café", Visibility::Public}}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.text), c.expected) << c.text;
}

// A word such as async, const or unsafe between pub and fn, or a space before the parenthesis, is
// enough to hide the item.
TEST(RustVisibility, ItemsTheScannerDoesNotSee) {
  const char* texts[] = {
      "pub async fn run() {}\n", "pub const fn max() {}\n", "pub unsafe fn raw() {}\n",
      "pub(crate) async fn f() {}\n", "pub (crate) fn g() {}\n", "type Alias = u8;\n",
      "const N: usize = 3;\n", "static S: u8 = 0;\n", "impl Foo {\n", "",
      // Only a line feed starts a line.
      "x\rfn a() {}\n", "x\u2028fn b() {}\n", "x\u0085fn c() {}\n",
  };
  // The whole map must be empty, so recording one of these names even as Private would fail.
  for (const char* text : texts) EXPECT_EQ(scan(text), VisibilityMap{}) << text;
}

// The map has one entry per name, and a later item overwrites it. Testing both orders shows that
// position decides and not the wider visibility.
TEST(RustVisibility, LaterDeclarationWins) {
  EXPECT_EQ(scan("fn twice() {}\npub fn twice() {}\n"), (VisibilityMap{{"twice", Visibility::Public}}));
  EXPECT_EQ(scan("pub fn twice() {}\nfn twice() {}\n"), (VisibilityMap{{"twice", Visibility::Private}}));
}
