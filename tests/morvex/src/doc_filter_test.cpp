// Sentence collapse of comment lines and the item-doc judgement of file descriptions.

#include "morvex/src/doc_filter.hpp"

#include <gtest/gtest.h>

#include "morvex/src/doc_extractor.hpp"

namespace doc_filter = morvex::doc_filter;

// Each line loses its outer blanks and leading heading marks, the lines are joined with one space,
// and the text is cut at the first full stop followed by a space. A missing final stop is then
// added.
TEST(DocExtractor, CollapseDocLines) {
  // An empty line still brings its joining space, hence the two blanks in "one  two.". In "A.B.c"
  // and before a tab no stop is followed by a space, so nothing is cut. Input without words gives
  // a lone ".", not an empty string.
  struct Case {
    std::vector<std::string> lines;
    const char* sentence;
  } cases[] = {
      {{"Parses the map file. Also validates it."}, "Parses the map file."},
      {{"  The map builder  "}, "The map builder."},
      {{"## Heading", "#  text"}, "Heading text."},
      {{"Ends with a stop."}, "Ends with a stop."},
      {{"one", "", "two"}, "one  two."},
      {{"A.B.c"}, "A.B.c."},
      {{"Stop.\tTab"}, "Stop.\tTab."},
      {{}, "."},
      {{"", "  "}, "."},
      {{"###"}, "."},
  };
  for (const Case& c : cases) EXPECT_EQ(morvex::doc_extractor::collapse_doc_lines(c.lines), c.sentence) << c.sentence;
}

// True means the sentence describes a single item and not the file, or is too short or cut off, so
// it cannot serve as a file description.
TEST(DocFilter, LooksLikeItemDoc) {
  // Several cases are pairs that differ in one trait. After "A" or "An" a lower-case word means an
  // item and a capital does not, accented letters included. "Mapping" passes where a verb such as
  // "Processes" fails. Three words are the least that pass, and a missing closing bracket alone
  // turns the caching sentence into an item.
  struct Case {
    const char* text;
    bool item;
  } cases[] = {
      {"Copyright 2024 Example Corp.", true},
      {"SPDX-License-Identifier: MIT and more words.", true},
      {"Returns the parsed value.", true},
      {"Parses the map file.", true},
      {"Applies the settings to the view.", true},
      {"Fetches rows from the store.", true},
      {"Pushes changes to origin.", true},
      {"Processes queued jobs in order.", true},
      {"Mapping tables for the index.", false},
      {"Config is the root of the settings.", true},
      {"This is the settings loader.", false},
      {"There are two kinds of files.", false},
      {"Whether the cache is warm.", true},
      {"Called when the window closes.", true},
      {"A loader that reads files.", true},
      {"A Loader for files.", false},
      {"An object to hold state.", true},
      {"An Object for holding state.", false},
      {"A émigré list of names.", true},
      {"Maximum number of retries allowed.", true},
      {"The number of open files.", true},
      {"Holds the state of this widget.", true},
      {"The cache value for this run.", true},
      {"Settings store, i.e.", true},
      {"Caching layer (see the store.", true},
      {"Caching layer (see the store).", false},
      {"Waits for more…", true},
      {"Holds everything ...", true},
      {"Settings store.", true},
      {"Two words", true},
      {"Three plain words.", false},
      {"The dependency graph renderers.", false},
      {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(doc_filter::looks_like_item_doc(c.text), c.item) << c.text;
}

TEST(DocFilter, TruncationAndInternals) {
  // An abbreviation at the end shows that the sentence was cut at the stop inside it, with or
  // without the open bracket.
  EXPECT_TRUE(doc_filter::is_truncated("see (e.g."));
  EXPECT_TRUE(doc_filter::is_truncated("see e.g."));
  EXPECT_TRUE(doc_filter::is_truncated("open ( paren"));
  // Brackets are compared by number and not by order: one of each balances, even with the closing
  // one first.
  EXPECT_FALSE(doc_filter::is_truncated(") then ( again"));
  EXPECT_FALSE(doc_filter::is_truncated("ends cleanly."));
  EXPECT_TRUE(doc_filter::references_internals("the size of the struct"));
  EXPECT_TRUE(doc_filter::references_internals("this type holds"));
  // The match respects case, so a capitalised Type is read as a name and does not count.
  EXPECT_FALSE(doc_filter::references_internals("This Type holds"));
}
