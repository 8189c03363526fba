/*
 * Exercises parsing from TOML text into the ordered tree, along with the refusals that come before
 * or out of it. Successful parses are checked for key order, value kinds and normalised date-time
 * text; failures are checked by message, whose wording depends on whether the options name a file.
 * The nesting cases run each text under two depth limits and compare the reported line with the
 * guard's own answer. The rest covers sorted insertion and finding the line and column of a value
 * from its key path.
 */
#include "base/src/toml/toml_value.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/src/toml/toml_guard.hpp"

namespace base::toml::toml_value {
namespace {

std::vector<std::string> keys(const Table& t) {
  std::vector<std::string> out;
  for (const auto& e : t.entries) out.push_back(e.key);
  return out;
}

TEST(TomlValue, KeysInByteOrderOrDocumentOrder) {
  const char* text = "zeta = 1\nAlpha = 2\nbeta.x = 3\n[mid]\nq = 1\n";
  auto bytes = parse_document(text, ParsedOrder::Bytes);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(keys(*bytes), (std::vector<std::string>{"Alpha", "beta", "mid", "zeta"}));
  EXPECT_TRUE(bytes->is_byte_sorted());
  auto doc = parse_document(text, ParsedOrder::Document);
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(keys(*doc), (std::vector<std::string>{"zeta", "Alpha", "beta", "mid"}));
}

// Date-times are kept as text in one normal form: a space between date and time becomes T, a
// lowercase z becomes Z, and trailing zeros of the fraction go, so .5000 becomes .5. The offset
// stays as written and is not converted to UTC.
TEST(TomlValue, ValueKindsAndDateTimeText) {
  auto t = parse_document(
      "s = 'x'\ni = -3\nf = 2.5\nb = true\nodt = 1979-05-27 07:32:00.5000-07:00\nz = 1979-05-27T07:32:00z\n"
      "ldt = 1979-05-27T07:32:00\nld = 1979-05-27\nlt = 07:32:00.000001\na = [1, 'two']\nit = { k = 1 }\n");
  ASSERT_TRUE(t.ok()) << t.message();
  EXPECT_EQ(*t->find("s")->string(), "x");
  EXPECT_EQ(std::get<std::int64_t>(t->find("i")->data), -3);
  EXPECT_EQ(std::get<double>(t->find("f")->data), 2.5);
  EXPECT_TRUE(std::get<bool>(t->find("b")->data));
  EXPECT_EQ(std::get<DateTime>(t->find("odt")->data).text, "1979-05-27T07:32:00.5-07:00");
  EXPECT_EQ(std::get<DateTime>(t->find("z")->data).text, "1979-05-27T07:32:00Z");
  EXPECT_EQ(std::get<DateTime>(t->find("ldt")->data).kind, DateTimeKind::LocalDateTime);
  EXPECT_EQ(std::get<DateTime>(t->find("ld")->data).text, "1979-05-27");
  EXPECT_EQ(std::get<DateTime>(t->find("lt")->data).text, "07:32:00.000001");
  EXPECT_EQ(t->find("a")->array()->size(), 2u);
  EXPECT_TRUE(t->find("it")->is_table());
}

TEST(TomlValue, BadInputIsAnError) {
  const std::string cases[] = {
      "a = ",                         // truncated
      "a = 1\na = 2\n",               // duplicate key
      "a = 9223372036854775808\n",    // beyond 64 bits
      std::string("a = \"\xff\"\n"),  // invalid UTF-8
      "[a\n",
  };
  for (const auto& text : cases) {
    auto r = parse_document(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_NE(r.message().find("TOML parse error"), std::string::npos) << r.message();
  }
}

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Every document nested too deep, for both kinds of reader: stored records
// (100 levels) and hand-written files (256 levels, the message names the file and
// the line). The parser would recurse once per level and overflow the stack on
// most of these, so each is refused before it runs.
TEST(TomlValue, HostileNestingIsRefused) {
  struct Case {
    std::string text;
    std::optional<std::size_t> line;  // where a hand-written file is refused; none: it may nest this deep
  } cases[] = {
      {"x = 1\n" + repeat("a.", 100000) + "a = 1\n", 2},
      {"x = 1\n[" + repeat("a.", 100000) + "a]\n", 2},
      {"x = 1\n[[" + repeat("a.", 100000) + "a]]\n", 2},
      {"x = 1\n[" + repeat("a.", 150) + "a]\ny = 2\n" + repeat("b.", 150) + "b = 1\n", 4},
      // The header's depth carries over to the keys below it.
      {"x = 1\n[" + repeat("a.", 200) + "a]\n" + repeat("b.", 200) + "b = 1\n", 3},
      {"x = 1\nv = " + repeat("{a.a.a = ", 100) + "1" + repeat("}", 100) + "\n", 2},
      {"x = 1\nv = " + repeat("[", 100000) + repeat("]", 100000) + "\n", 2},
      {"x = [\n" + repeat("[\n", 300) + "]\n", 257},
      {"x = [" + repeat("{ a = [", 200) + "\n", 1},
      {"# \"\nx = '''\n\n'''\ny = \"\"\"\n\\\n\"\"\"\n" + repeat("a.", 300) + "a = 1\n", 8},
      {"[x" + repeat(".x", 200000) + "]\n", 1},
      {"a = " + repeat("[", 200) + repeat("]", 200) + "\n", std::nullopt},
      // The bound itself is allowed, one level more is not.
      {"a = " + repeat("[", 256) + repeat("]", 256) + "\n", std::nullopt},
      {"a = " + repeat("{ b = ", 255) + "{}" + repeat(" }", 255) + "\n", std::nullopt},
      {"a = " + repeat("[", 257) + repeat("]", 257) + "\n", 1},
      {"x" + repeat(".x", 150) + " = 1\n", std::nullopt},
      {"a = " + repeat("{ b.b.b = ", 40) + "1" + repeat("}", 40) + "\n", std::nullopt},
  };
  ParseOptions hand_written;
  hand_written.max_depth = 256;
  hand_written.file = "f.toml";
  for (const auto& c : cases) {
    // Some of these texts run past 200,000 characters, so failure messages show only the start.
    const std::string head = c.text.substr(0, 60);
    // The default options apply the 100-level limit. Even the cases that a hand-written file may
    // contain go beyond it, for example 40 inline tables of three segments each, which make 121
    // levels.
    auto record = parse_document(c.text);
    ASSERT_FALSE(record.ok()) << head;
    EXPECT_EQ(record.message().rfind("TOML nesting is deeper than 100 levels", 0), 0u) << record.message();

    auto file = parse_document(c.text, hand_written);
    if (c.line) {
      EXPECT_EQ(toml_guard::first_too_deep(c.text, 256), c.line) << head;
      ASSERT_FALSE(file.ok()) << head;
      EXPECT_EQ(file.message(),
                "f.toml:" + std::to_string(*c.line) + ": keys nested more than 256 levels deep; the file is not read");
    } else {
      EXPECT_TRUE(file.ok()) << head << ": " << file.message();
    }
  }

  // Dots and brackets inside strings and comments do not count.
  std::string quoted = "a = '" + std::string(300, '.') + "' # " + std::string(300, '[') + "\nb = \"\"\"\n" +
                       std::string(300, '{') + "\\\"\"\"\"\n";
  // The second string ends in a backslash and four quotes: the first quote is escaped content and
  // the other three close the string. The default limit of 100 applies, so counting the 300 dots,
  // brackets or braces would refuse the text.
  auto ok = parse_document(quoted);
  EXPECT_TRUE(ok.ok()) << ok.message();
}

// Hand-written files name themselves, and the place where known, in every message.
TEST(TomlValue, HandWrittenFilesNameThemselves) {
  ParseOptions options;
  options.file = "m.toml";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"a = \"\xff\"\n", "m.toml is not valid UTF-8 text"},
      {"a = 1\na = 2\n", "m.toml:2:5: invalid TOML: "},
      {"[a\n", "m.toml:1:"},
  };
  for (const auto& c : cases) {
    auto r = parse_document(c.text, options);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.message().rfind(c.message, 0), 0u) << r.message();
  }
}

// Inserting an existing key replaces its value instead of adding a second entry, so b ends as 3
// and the table keeps two keys. Looking up an absent key gives a null pointer.
TEST(TomlValue, SortedInsertAndFind) {
  Table t;
  t.insert_sorted("b", Value(1));
  t.insert_sorted("a", Value(2));
  t.insert_sorted("b", Value(3));
  EXPECT_EQ(keys(t), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(std::get<std::int64_t>(t.find("b")->data), 3);
  EXPECT_EQ(t.find("c"), nullptr);
}


TEST(TomlValue, PositionOfAKeyPath) {
  const std::string text = "a = 1\n[t]\nlist = [10, { k = 'v' }]\n[[rows]]\nx = 1\n[[rows]]\nx = 2\n";
  using Path = std::vector<KeyStep>;
  // The last member of a step tells whether it is an array index or a key; the one not in use
  // stays empty or zero.
  auto key = [](std::string k) { return KeyStep{std::move(k), 0, false}; };
  auto index = [](std::size_t i) { return KeyStep{{}, i, true}; };
  struct Case {
    Path path;
    std::size_t line, column;
  } cases[] = {
      {{key("a")}, 1, 5},
      {{key("t"), key("list"), index(1), key("k")}, 3, 19},
      {{key("rows"), index(1), key("x")}, 7, 5},
      // A step that leads nowhere stops at the deepest value reached.
      {{key("t"), key("list"), index(5)}, 3, 8},
      {{key("t"), key("missing")}, 2, 1},
  };
  for (const Case& c : cases) {
    auto at = position_of(text, c.path);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(std::pair(at->line, at->column), std::pair(c.line, c.column)) << c.line << ":" << c.column;
  }
  // Text that does not parse has no position to give, even for a key that appears in it.
  EXPECT_FALSE(position_of("a = [", {key("a")}).has_value());
}

}  // namespace
}  // namespace base::toml::toml_value
