/*
 * Pins down how issue identifiers are read, from the strict parse of texts such as "ISS-07" to the
 * lenient split that accepts any text in its table. The sort key builds on the same category and
 * number and adds a text tail to break ties, which a real sort then exercises. Category
 * normalizing is checked apart from the rest, as it works on free words and not on identifiers.
 */
#include "src/model/model_ids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ids = olvet::model::model_ids;

// The number is an unsigned 32-bit value, so 4294967295 is the largest accepted. Leading zeros are
// lost: ISS-07 and ISS-007 both give 7.
TEST(ModelIds, ParsesCategoricalIdentifiers) {
  struct Case {
    const char* text;
    const char* category;
    std::uint32_t number;
  } cases[] = {
      {"ISS-07", "ISS", 7},
      {"A-0", "A", 0},
      {"ABCD-4294967295", "ABCD", 4294967295u},
      {"  ISS-7\t\n", "ISS", 7},
      {"\u00a0OPS-123\u2003", "OPS", 123},  // Unicode White_Space trims too
      {"ISS-007", "ISS", 7},
  };
  for (const auto& c : cases) {
    auto got = ids::parse_categorical_issue_id(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->first, c.category) << c.text;
    EXPECT_EQ(got->second, c.number) << c.text;
  }
}

// The strict form wants one to four uppercase ASCII letters, one hyphen and ASCII digits only.
// ISS-4294967296 is one past the 32-bit range, and U+0661 is a digit outside ASCII.
TEST(ModelIds, RefusesNonCategoricalText) {
  for (const char* text : {"ABCDE-1", "iss-7", "Iss-7", "I5-1", "ISS-", "ISS-+7", "ISS--7", "ISS-7a", "ISS-4294967296",
                           "-7", "ISS - 7", "ISS", "", "42", "ISS-7-8", "ÄB-1", "ISS-\u0661"}) {
    EXPECT_FALSE(ids::parse_categorical_issue_id(text).has_value()) << text;
  }
}

// A bare number has no upper limit, as the 30-digit row shows, but the number after a category
// must still fit 32 bits.
TEST(ModelIds, ValidIdentifiers) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"42", true},
      {"  42  ", true},
      {"123456789012345678901234567890", true},
      {"ISS-07", true},
      {" DEC-12 ", true},
      {"", false},
      {"   ", false},
      {"4 2", false},
      {"+42", false},
      {"iss-7", false},
      {"ISS-4294967296", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ids::is_valid_issue_id(c.text), c.valid) << c.text;
}

// Text that passes the strict parse gets its number rewritten with at least two digits, so ISS-007
// becomes "07". Other text is cut at the first hyphen with its number part left alone, so "iss-7"
// gives "7"; without a hyphen the category falls back to ISS.
TEST(ModelIds, SplitsIntoCategoryAndNumber) {
  struct Case {
    const char* text;
    const char* category;
    const char* number;
  } cases[] = {
      {"ISS-7", "ISS", "07"},
      {"ISS-007", "ISS", "07"},
      {"ISS-123", "ISS", "123"},
      {" FEAT-3 ", "FEAT", "03"},
      {"iss-7", "ISS", "7"},
      {"7", "ISS", "7"},
      {"", "ISS", ""},
      {"ISS-4294967296", "ISS", "4294967296"},
      {"hello", "ISS", "hello"},
      {"a-b-c", "A", "b-c"},
      {"feat-x", "FEAT", "x"},
      {"-7", "", "7"},
      {"ÿa-1", "ÿA", "1"},  // only ASCII letters change case
  };
  for (const auto& c : cases) {
    auto [category, number] = ids::split_issue_id(c.text);
    EXPECT_EQ(category, c.category) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
  }
}

// When a number can be read, the tail is the whole text; otherwise the number is 0 and the tail is
// only the part after the split. A leading plus is accepted here, unlike a leading blank: "+12"
// gives 12, " 12" gives 0.
TEST(ModelIds, SortKeys) {
  struct Case {
    const char* text;
    ids::IssueIdSortKey key;
  } cases[] = {
      {"ISS-9", {"ISS", 9, "ISS-9"}},
      {" ISS-9", {"ISS", 9, " ISS-9"}},  // the tail keeps the text as passed in
      {"+12", {"ISS", 12, "+12"}},
      {"007", {"ISS", 7, "007"}},
      {" 12", {"ISS", 0, "12"}},
      {"ISS-99999999999", {"ISS", 0, "99999999999"}},
      {"x-y", {"X", 0, "y"}},
      {"ISS-abc", {"ISS", 0, "abc"}},
      {"+", {"ISS", 0, "+"}},
      {"-12", {"", 0, "12"}},
      {"4294967296", {"ISS", 0, "4294967296"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids::issue_id_sort_key(c.text), c.key) << c.text;
}

// Two ties show the tail at work. ISS-00 and ISS-abc both have number 0, and "ISS-00" sorts before
// "abc"; "12" and "ISS-12" both have number 12 under ISS, and "12" sorts first.
TEST(ModelIds, SortKeysOrderIdentifiers) {
  std::vector<std::string> ids_in = {"ISS-10", "ISS-01", "ISS-abc", "ISS-12", "12", "DEC-99", "ISS-9", "ISS-00", "IS-5"};
  std::sort(ids_in.begin(), ids_in.end(), [](const std::string& a, const std::string& b) {
    return ids::issue_id_sort_key(a) < ids::issue_id_sort_key(b);
  });
  const std::vector<std::string> expected = {"DEC-99", "IS-5",   "ISS-00", "ISS-abc", "ISS-01",
                                             "ISS-9",  "ISS-10", "12",     "ISS-12"};
  EXPECT_EQ(ids_in, expected);
}

// Only ASCII letters survive, uppercased and cut to four, with ISS when none are left. "Ünïcode"
// keeps n, c, o, d, e and so gives NCOD.
TEST(ModelIds, NormalizesCategories) {
  struct Case {
    const char* text;
    const char* category;
  } cases[] = {
      {"docs", "DOCS"}, {"feature", "FEAT"}, {"Q&A", "QA"},       {"123", "ISS"},       {"", "ISS"},
      {"Ünïcode", "NCOD"}, {"  ops  ", "OPS"}, {"a1b2c3d4e5", "ABCD"}, {"ÄÖÜ", "ISS"},
  };
  for (const auto& c : cases) EXPECT_EQ(ids::normalize_issue_category(c.text), c.category) << c.text;
}
