/*
 * Pins the exact text that the renderer writes for hand-built trees: string quoting, numbers,
 * keys, arrays, section order and checksums. Small helpers build a table, render it and hand the
 * text back, so most tests compare whole strings and a single changed space fails them. Two tests
 * also send the text through the parser, which shows that a chosen notation reads back to the same
 * content. Checksums are taken over text, so a change in layout or key order changes them too.
 */
#include "base/src/toml/toml_render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/src/toml/toml_value.hpp"

namespace base::toml::toml_render {
namespace {

using toml_value::Array;
using toml_value::DateTime;
using toml_value::Table;
using toml_value::Value;

// A failed render is recorded here without stopping the test, and the empty string returned then
// fails most callers' comparisons as well.
std::string render(const Table& t, KeyOrder order = KeyOrder::Declared, Form form = Form::Compact) {
  auto r = render_document(t, order, form);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.message());
  return r.ok() ? *r : std::string();
}

std::string one(const Value& v) {
  auto r = render_value(v, KeyOrder::Declared, Form::Compact);
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r : std::string();
}

// Entries are appended in the order of the braces, which is what KeyOrder::Declared must
// reproduce; nothing is sorted here.
Table table(std::initializer_list<std::pair<const char*, Value>> items) {
  Table t;
  for (const auto& [k, v] : items) t.push_back(k, v);
  return t;
}

TEST(TomlRender, PersonRecordInBothOrders) {
  Table person = table({{"user_id", "u1"}, {"name", "Ann"}, {"title", "Lead"}});
  EXPECT_EQ(render(person), "user_id = \"u1\"\nname = \"Ann\"\ntitle = \"Lead\"\n");
  EXPECT_EQ(render(person, KeyOrder::Sorted), "name = \"Ann\"\ntitle = \"Lead\"\nuser_id = \"u1\"\n");
  // The two texts differ only in line order, and that is enough to change the checksum, so writer
  // and checker must agree on the key order.
  EXPECT_NE(checksum_of_table(person, KeyOrder::Declared).value(),
            checksum_of_table(person, KeyOrder::Sorted).value());
}

// By default a text is double-quoted, and a backslash moves it to a literal form. An apostrophe
// then calls for triple quotes, which fail if the text ends in an apostrophe or contains three in
// a row, so those two cases return to escapes. A carriage return also forces escapes, while a tab
// may stand raw in a literal string. In the multi-line forms the parser drops the newline right
// after the opening quotes, so it adds nothing to the value.
TEST(TomlRender, StringForms) {
  struct Case {
    std::string text;
    std::string rendered;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\tb\rc\bd\fe", "\"a\\tb\\rc\\bd\\fe\""},
      {std::string("nul\x01\x1f\x7f", 6), "\"nul\\u0001\\u001F\\u007F\""},
      {"line one\nline two", "\"\"\"\nline one\nline two\"\"\""},
      {"C:\\path", "'C:\\path'"},
      {"it's C:\\x", "'''it's C:\\x'''"},
      {"a\\b\nc", "'''\na\\b\nc'''"},
      {"ends with\\'", "\"ends with\\\\'\""},
      {"run ''' \\", "\"run ''' \\\\\""},
      {"tab\t\\", "'tab\t\\'"},
      {"cr\r\\", "\"cr\\r\\\\\""},
      {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(one(Value(c.text)), c.rendered) << c.text;
}

TEST(TomlRender, PreferLiteralStringsWhereTheyHoldTheText) {
  struct Case {
    std::string text;
    std::string rendered;
  };
  const Case cases[] = {
      {"plain", "'plain'"},
      {"", "''"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"C:\\path", "'C:\\path'"},
      {"tab\there", "'tab\there'"},
      {"\xc3\xa9t\xc3\xa9", "'\xc3\xa9t\xc3\xa9'"},
      // What a one-line literal string cannot hold takes the store's form.
      {"it's", "\"it's\""},
      {"it's C:\\x", "'''it's C:\\x'''"},
      {"line one\nline two", "\"\"\"\nline one\nline two\"\"\""},
      {"cr\r", "\"cr\\r\""},
      {std::string("nul\x01\x7f", 5), "\"nul\\u0001\\u007F\""},
  };
  for (const auto& c : cases) {
    const auto r =
        render_document(table({{"k", Value(c.text)}}), KeyOrder::Declared, Form::Pretty, Strings::PreferLiteral);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, "k = " + c.rendered + "\n") << c.text;
    // Literal strings have no escapes, so parsing back proves that the chosen form holds the text
    // unchanged.
    const auto back = toml_value::parse_document(*r);
    ASSERT_TRUE(back.ok()) << *r;
    EXPECT_EQ(*back->find("k")->string(), c.text);
  }
  // Off by default: the store's text, and its checksum, stay as they were.
  const Table record = table({{"title", "plain"}, {"tags", Array{Value("a"), Value("b")}}});
  EXPECT_EQ(render(record, KeyOrder::Declared, Form::Pretty), "title = \"plain\"\ntags = [\n    \"a\",\n    \"b\",\n]\n");
  EXPECT_EQ(render_document(record, KeyOrder::Declared, Form::Pretty, Strings::PreferLiteral).value(),
            "title = 'plain'\ntags = [\n    'a',\n    'b',\n]\n");
}

// Floats keep a decimal point and use no exponent: 3.0 without its ".0" would read back as an
// integer, and 1e21 is written out in full. The signs of zero and of NaN are kept, and the
// smallest 64-bit integer is covered because its magnitude does not fit the positive range.
TEST(TomlRender, NumbersBooleansAndDateTimes) {
  EXPECT_EQ(one(Value(std::int64_t{-42})), "-42");
  EXPECT_EQ(one(Value(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(one(Value(true)), "true");
  EXPECT_EQ(one(Value(1.5)), "1.5");
  EXPECT_EQ(one(Value(3.0)), "3.0");
  EXPECT_EQ(one(Value(0.1)), "0.1");
  EXPECT_EQ(one(Value(1e21)), "1000000000000000000000.0");
  EXPECT_EQ(one(Value(1.5e-7)), "0.00000015");
  EXPECT_EQ(one(Value(0.0)), "0.0");
  EXPECT_EQ(one(Value(-0.0)), "-0.0");
  EXPECT_EQ(one(Value(std::numeric_limits<double>::infinity())), "inf");
  EXPECT_EQ(one(Value(-std::numeric_limits<double>::infinity())), "-inf");
  EXPECT_EQ(one(Value(std::nan(""))), "nan");
  EXPECT_EQ(one(Value(-std::nan(""))), "-nan");
  EXPECT_EQ(one(Value(DateTime{"1979-05-27T07:32:00Z", toml_value::DateTimeKind::OffsetDateTime})),
            "1979-05-27T07:32:00Z");
}

// The pretty form puts each element on its own line, with a trailing comma, once an array has two
// or more; empty and one-element arrays stay on one line. Inline tables stay on one line in both
// forms.
TEST(TomlRender, ArraysAndInlineTables) {
  Array mixed{Value("a"), Value(std::int64_t{1}), Value(table({{"k", "v"}, {"n", std::int64_t{2}}}))};
  Table t = table({{"empty", Array{}}, {"one", Array{Value("x")}}, {"mixed", mixed}, {"nested", Array{Value(Array{}), Value(Table{})}}});
  EXPECT_EQ(render(t), "empty = []\none = [\"x\"]\nmixed = [\"a\", 1, { k = \"v\", n = 2 }]\nnested = [[], {}]\n");
  EXPECT_EQ(render(t, KeyOrder::Declared, Form::Pretty),
            "empty = []\none = [\"x\"]\nmixed = [\n    \"a\",\n    1,\n    { k = \"v\", n = 2 },\n]\n"
            "nested = [\n    [],\n    {},\n]\n");
}

// An unquoted dot would split the key into two levels. A key with a line feed is escaped on one
// line, since TOML allows no multi-line strings as keys.
TEST(TomlRender, KeysAreBareOnlyWhenSafe) {
  Table t = table({{"bare-key_1", std::int64_t{1}}, {"has space", std::int64_t{2}}, {"", std::int64_t{3}},
                   {"dot.ted", std::int64_t{4}}, {"line\nfeed", std::int64_t{5}}});
  EXPECT_EQ(render(t), "bare-key_1 = 1\n\"has space\" = 2\n\"\" = 3\n\"dot.ted\" = 4\n\"line\\nfeed\" = 5\n");
}

// Keys after a header belong to that header's table, so "a = 0" must move ahead of [sub] although
// it was added later. An empty element still gets its own [[list]] line, or the array would come
// back one shorter. In the sorted text, list comes before empty and sub: arrays of tables form a
// group ahead of the tables, and sorting applies within each group.
TEST(TomlRender, SectionsFollowPlainEntriesInEachOrder) {
  Table inner = table({{"z", std::int64_t{1}}, {"a", std::int64_t{2}}});
  Array list{Value(table({{"x", "1"}})), Value(Table{})};
  Table t = table({{"sub", inner}, {"b", "plain"}, {"list", list}, {"a", std::int64_t{0}}, {"empty", Table{}}});
  EXPECT_EQ(render(t),
            "b = \"plain\"\na = 0\n\n[sub]\nz = 1\na = 2\n\n[[list]]\nx = \"1\"\n\n[[list]]\n\n[empty]\n");
  EXPECT_EQ(render(t, KeyOrder::Sorted),
            "a = 0\nb = \"plain\"\n\n[[list]]\nx = \"1\"\n\n[[list]]\n\n[empty]\n\n[sub]\na = 2\nz = 1\n");
}

// [record.leaf] already creates record when parsed, so a [record] line would add nothing.
TEST(TomlRender, TablesOfOnlyTablesHaveNoHeaderOfTheirOwn) {
  Table leaf = table({{"k", "v"}});
  Table mid = table({{"leaf", leaf}, {"more", Array{Value(Table{})}}});
  Table t = table({{"record", mid}, {"quoted key", table({{"x", std::int64_t{1}}})}});
  EXPECT_EQ(render(t), "[record.leaf]\nk = \"v\"\n\n[[record.more]]\n\n[\"quoted key\"]\nx = 1\n");
  EXPECT_EQ(render(Table{}), "");
}

TEST(TomlRender, RenderedTextParsesBackToTheSameTree) {
  Table t = table({{"s", "multi\nline \"q\" \\ end"},
                   {"lit", "C:\\dir\\file"},
                   {"f", -2.5},
                   {"arr", Array{Value("a"), Value("b")}},
                   {"sub", table({{"x", std::int64_t{7}}, {"inner", table({{"y", true}})}})},
                   {"aot", Array{Value(table({{"n", std::int64_t{1}}})), Value(table({{"n", std::int64_t{2}}}))}}});
  // The trees are compared through a second rendering, sorted both times, so the order in which
  // the parser returns keys cannot affect the result.
  for (Form form : {Form::Compact, Form::Pretty}) {
    auto text = render_document(t, KeyOrder::Sorted, form);
    ASSERT_TRUE(text.ok());
    auto back = toml_value::parse_document(*text);
    ASSERT_TRUE(back.ok()) << back.message() << "\n" << *text;
    auto again = render_document(*back, KeyOrder::Sorted, form);
    EXPECT_EQ(*again, *text);
  }
}

// The byte 0xff cannot occur in UTF-8, so the renderer must return an error instead of text that
// no TOML parser may accept.
TEST(TomlRender, InvalidUtf8IsRefused) {
  Table t = table({{"s", std::string("bad\xff")}});
  auto r = render_document(t, KeyOrder::Declared, Form::Compact);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("UTF-8"), std::string::npos);
}

TEST(TomlRender, Fnv1a64Checksum) {
  // With no bytes to mix in, the result is the FNV-1a starting value itself, printed as 16
  // lowercase hex digits.
  EXPECT_EQ(checksum_of_text(""), "cbf29ce484222325");
  EXPECT_EQ(checksum_of_text("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(checksum_of_text("foobar"), "85944171f73967e8");
  EXPECT_EQ(checksum_of_text("foobar").size(), 16u);
}

}  // namespace
}  // namespace base::toml::toml_render
