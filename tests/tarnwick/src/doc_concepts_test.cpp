/*
 * Pins down how a documentation file is recognised, cut into words and split into sections. The
 * tests go from the path check through the tokenizer to the full extraction, whose word lists
 * depend on the token rules. Expected lists are compared in order, so they also fix that words
 * come out lower-cased, sorted and without repeats.
 */
#include "tarnwick/src/doc_concepts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dcn = tarnwick::doc_concepts;
using dcn::DocSection;
using Words = std::vector<std::string>;

// The extension is matched with regard to case, so README.MD is refused. A trailing slash is
// ignored, and a name that is only ".md" has no extension.
TEST(DocConcepts, DocumentationFiles) {
  struct Case {
    const char* path;
    bool want;
  } cases[] = {
      {"README.md", true},     {"notes.markdown", true}, {"guide.rst", true},  {"docs/a.mkd", true},
      {"x.mdown", true},       {"LICENSE.txt", true},    {"README.MD", false}, {"page.mdx", false},
      {"LICENSE", false},      {".md", false},           {"dir.md/", true},    {"a.md\xff", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dcn::is_doc_file(c.path), c.want) << c.path;
}

// A token needs a letter and at least two bytes: "42" has no letter and "x" is one byte, while "é"
// passes because UTF-8 stores it in two.
TEST(DocConcepts, Tokens) {
  struct Case {
    const char* text;
    Words want;
  } cases[] = {
      {"_ 42 x", {}},
      {"x2 é snake_case", {"x2", "é", "snake_case"}},
      {"Hello, World! 3D", {"Hello", "World", "3D"}},
      {"a-b ab-cd", {"ab", "cd"}},
      {"über\xffgröße", {"über", "größe"}},  // a byte that is not UTF-8 ends a token
      {"ⅰⅱ", {"ⅰⅱ"}},                          // letter numbers are alphabetic
  };
  for (const auto& c : cases) EXPECT_EQ(dcn::raw_tokens(c.text), c.want) << c.text;
}

// A heading needs one to six number signs, a space and some text; closing signs are cut, so "##
// Setup ##" is "Setup". Lines that fail this, or that stand inside a fence, count as body text of
// the section above them.
TEST(DocConcepts, SectionsAndTerms) {
  const std::string text =
      "Intro before headings\n"
      "# Getting Started\n"
      "Run the tool.\r\n"
      "#Title is no heading\n"
      "####### Deep\n"
      "## Setup ##\n"
      "```sh\n"
      "# not a heading\n"
      "make install\n"
      "~~~\n"  // either marker closes the fence
      "#  ##\n"  // an empty heading text: an ordinary line
      "### parseJSON helpers\n"
      "see userID\n";
  // The stray byte in the path checks that it comes back as the replacement character.
  const auto facts = dcn::extract_doc_concepts("docs/guide\xff.md", text);
  EXPECT_EQ(facts.path, "docs/guide\uFFFD.md");
  // Stops the test here on a wrong count, since the lines below index the sections.
  ASSERT_EQ(facts.sections.size(), 3u);
  // The words of the heading itself belong to its section, and "a" is missing because it is too
  // short.
  EXPECT_EQ(facts.sections[0], (DocSection{"Getting Started", {"deep", "getting", "heading", "is", "no", "run",
                                                                "started", "the", "title", "tool"},
                                           1}));
  // The "sh" after the fence marker is left out of the section, though the file's terms below have
  // it.
  EXPECT_EQ(facts.sections[1], (DocSection{"Setup", {"heading", "install", "make", "not", "setup"}, 2}));
  EXPECT_EQ(facts.sections[2], (DocSection{"parseJSON helpers", {"helpers", "parsejson", "see", "userid"}, 3}));
  // Covers the whole file, so the words of the intro, which belong to no section, turn up here.
  EXPECT_THAT(facts.terms, ::testing::ElementsAre("before", "deep", "getting", "heading", "headings", "helpers",
                                                  "install", "intro", "is", "make", "no", "not", "parsejson", "run",
                                                  "see", "setup", "sh", "started", "the", "title", "tool", "userid"));
  // Tokens are split at case changes and underscores before lower-casing: parseJSON gives "parse"
  // and "json", userID gives "user" and "id".
  EXPECT_THAT(facts.identifier_words,
              ::testing::ElementsAre("before", "deep", "getting", "heading", "headings", "helpers", "id", "install",
                                     "intro", "is", "json", "make", "no", "not", "parse", "run", "see", "setup", "sh",
                                     "started", "the", "title", "tool", "user"));
}

// A heading can make a section without terms, and text without headings still yields terms.
TEST(DocConcepts, EdgesOfTheText) {
  struct Case {
    const char* text;
    std::vector<DocSection> sections;
    Words terms;
    Words identifier_words;
  } cases[] = {
      {"", {}, {}, {}},
      {"no headings at all", {}, {"all", "at", "headings", "no"}, {"all", "at", "headings", "no"}},
      {"# A\n", {{"A", {}, 1}}, {}, {}},  // "A" is too short for a token
      {"###### Six\n####### Seven", {{"Six", {"seven", "six"}, 6}}, {"seven", "six"}, {"seven", "six"}},
      {"snake_case x_1", {}, {"snake_case", "x_1"}, {"case", "snake"}},  // "x" and "1" are too short
      {"```\n# inside an unclosed fence", {}, {"an", "fence", "inside", "unclosed"},
       {"an", "fence", "inside", "unclosed"}},
  };
  for (const auto& c : cases) {
    const auto facts = dcn::extract_doc_concepts("a.md", c.text);
    EXPECT_EQ(facts.sections, c.sections) << c.text;
    EXPECT_EQ(facts.terms, c.terms) << c.text;
    EXPECT_EQ(facts.identifier_words, c.identifier_words) << c.text;
  }
}
