/*
 * Holds the TOML parser and its table type to their contract. A document goes in as text and comes
 * back as a result that holds either a table or a message, so the tests check the result before
 * they look inside it. Lookups then go by key to a variant value, which is read as the exact type
 * expected. The later tests cover input the parser must refuse and tables built by sorted
 * insertion instead of by parsing.
 */
#include "src/model/project_store/toml_value.hpp"

#include <gtest/gtest.h>

namespace olvet::model::project_store::toml_value {
namespace {

std::vector<std::string> keys(const Table& t) {
  std::vector<std::string> out;
  for (const auto& e : t.entries) out.push_back(e.key);
  return out;
}

TEST(TomlValue, KeysInByteOrderOrDocumentOrder) {
  // The capital in Alpha sorts before the lowercase keys because comparison is by byte. The dotted
  // beta.x adds only beta at the top level, with x inside it.
  const char* text = "zeta = 1\nAlpha = 2\nbeta.x = 3\n[mid]\nq = 1\n";
  auto bytes = parse_document(text, ParsedOrder::Bytes);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(keys(*bytes), (std::vector<std::string>{"Alpha", "beta", "mid", "zeta"}));
  EXPECT_TRUE(bytes->is_byte_sorted());
  auto doc = parse_document(text, ParsedOrder::Document);
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(keys(*doc), (std::vector<std::string>{"zeta", "Alpha", "beta", "mid"}));
}

TEST(TomlValue, ValueKindsAndDateTimeText) {
  auto t = parse_document(
      "s = 'x'\ni = -3\nf = 2.5\nb = true\nodt = 1979-05-27 07:32:00.5000-07:00\nz = 1979-05-27T07:32:00z\n"
      "ldt = 1979-05-27T07:32:00\nld = 1979-05-27\nlt = 07:32:00.000001\na = [1, 'two']\nit = { k = 1 }\n");
  ASSERT_TRUE(t.ok()) << t.message();
  EXPECT_EQ(*t->find("s")->string(), "x");
  EXPECT_EQ(std::get<std::int64_t>(t->find("i")->data), -3);
  EXPECT_EQ(std::get<double>(t->find("f")->data), 2.5);
  EXPECT_TRUE(std::get<bool>(t->find("b")->data));
  // Date-times are kept as normalized text: the space becomes T, and .5000 loses its trailing
  // zeros to become .5. The next check shows a lowercase z raised to Z.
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

TEST(TomlValue, DeepNestingIsRefused) {
  std::string deep = "a = " + std::string(200, '[') + std::string(200, ']') + "\n";
  EXPECT_FALSE(parse_document(deep).ok());
  // Nesting also comes from dots: this key has 151 parts and no bracket at all.
  std::string dotted = "x";
  for (int i = 0; i < 150; ++i) dotted += ".x";
  auto r = parse_document(dotted + " = 1\n");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find("nesting"), std::string::npos) << r.message();

  // Far too deep for the parser's own recursion: refused before parsing.
  std::string huge = "[x";
  for (int i = 0; i < 200000; ++i) huge += ".x";
  EXPECT_FALSE(parse_document(huge + "]\n").ok());
  std::string inline_deep = "a = ";
  // Each round opens one brace and adds two dots, so 40 rounds make 120 nested tables while only
  // 40 braces are open.
  for (int i = 0; i < 40; ++i) inline_deep += "{ b.b.b = ";
  inline_deep += "1" + std::string(40, '}') + "\n";
  EXPECT_FALSE(parse_document(inline_deep).ok());

  // Dots and brackets inside strings and comments do not count.
  std::string quoted = "a = '" + std::string(300, '.') + "' # " + std::string(300, '[') + "\nb = \"\"\"\n" +
                       std::string(300, '{') + "\\\"\"\"\"\n";
  // The multi-line string ends in an escaped quote followed by the three that close it, so the
  // escaped one must not be counted as part of the closer.
  auto ok = parse_document(quoted);
  EXPECT_TRUE(ok.ok()) << ok.message();
}

TEST(TomlValue, SortedInsertAndFind) {
  Table t;
  t.insert_sorted("b", Value(1));
  t.insert_sorted("a", Value(2));
  // Inserting a key that is already there replaces its value: b goes from 1 to 3 and the table
  // still has two keys.
  t.insert_sorted("b", Value(3));
  EXPECT_EQ(keys(t), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(std::get<std::int64_t>(t.find("b")->data), 3);
  EXPECT_EQ(t.find("c"), nullptr);
}

}  // namespace
}  // namespace olvet::model::project_store::toml_value
