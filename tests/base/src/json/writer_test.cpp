/*
 * Compares the JSON writer's bytes with nlohmann's dump of the same data, and checks the helpers
 * that take a pretty-printed list apart. write_tree walks an nlohmann tree and replays it as
 * Writer calls; ours() collects the resulting text and theirs() dumps the tree directly, so equal
 * strings mean equal layout, escaping and order. Floats are held to fixed texts instead, since
 * non-finite values become 0.0 here and null in nlohmann. The list helpers are run on text that
 * ours() produced.
 */
#include "base/src/json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/src/json/reader.hpp"

namespace writer = base::json::writer;
using nlohmann::ordered_json;

namespace {

// Writes `v` through our writer, value by value as nlohmann holds it (floats as f64).
void write_tree(const ordered_json& v, writer::Writer& w) {
  switch (v.type()) {
    case ordered_json::value_t::object:
      w.begin_object();
      for (const auto& [k, x] : v.items()) {
        // The key goes out before its value. Commas and indentation are not asked for anywhere in
        // this walk: the writer derives them from the order of the calls.
        w.key(k);
        write_tree(x, w);
      }
      w.end_object();
      break;
    case ordered_json::value_t::array:
      w.begin_array();
      for (const auto& x : v) write_tree(x, w);
      w.end_array();
      break;
    case ordered_json::value_t::string: w.string(v.get<std::string>()); break;
    case ordered_json::value_t::boolean: w.boolean(v.get<bool>()); break;
    // nlohmann parses non-negative integers as unsigned and negative ones as signed.
    // 18446744073709551615 therefore goes through u64 and -9223372036854775808 through i64; no
    // single 64-bit type holds both.
    case ordered_json::value_t::number_unsigned: w.u64(v.get<std::uint64_t>()); break;
    case ordered_json::value_t::number_integer: w.i64(v.get<std::int64_t>()); break;
    case ordered_json::value_t::number_float: w.f64(v.get<double>()); break;
    default: w.null(); break;
  }
}

std::string ours(const ordered_json& v, writer::Layout layout = writer::Layout::Pretty) {
  writer::Writer w(layout);
  write_tree(v, w);
  return std::move(w).text();
}

// An indent of -1 selects the compact form. `false` leaves non-ASCII characters unescaped, and
// `replace` writes U+FFFD for invalid UTF-8, where the default handler would throw.
std::string theirs(const ordered_json& v, int indent = 2) {
  return v.dump(indent, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

TEST(JsonWriter, BytesEqualNlohmannPrettyDump) {
  const char* texts[] = {
      R"({})",
      R"([])",
      R"({"a":[],"b":{},"c":[{}],"d":[[]]})",
      R"({"zeta":1,"alpha":{"nested":[1,2,{"k":"v"}],"empty":""},"n":null,"t":true,"f":false})",
      R"([1,-2,18446744073709551615,-9223372036854775808,"x"])",
      R"({"ünïcödé":"日本語 text","emoji":"😀","escapes":"q\" b\\ / \b\f\n\r\t \u0001\u001f\u007f"})",
      R"({"":"empty key","a":{"b":{"c":{"d":[[[["deep"]]]]}}}})",
  };
  for (const char* text : texts) {
    const auto tree = ordered_json::parse(text);
    EXPECT_EQ(ours(tree), theirs(tree)) << text;
    EXPECT_EQ(ours(tree, writer::Layout::Compact), theirs(tree, -1)) << text;
  }
}

TEST(JsonWriter, InvalidUtf8BecomesReplacementCharactersAsNlohmannReplaces) {
  const std::string samples[] = {
      "a\xff" "b",          // a byte that never starts a sequence
      "\xe2\x82" "A",       // a cut-short sequence, then ASCII
      "\xe2\x82\xe2\x82\xac",  // a cut-short sequence, then a whole one
      "\xed\xa0\x80",       // an encoded surrogate
      "\xf0\x80\x80\x80",   // an overlong form
      "\xf4\x90\x80\x80",   // past U+10FFFF
      "\xc0\xaf",           // overlong slash
      "end\xf0\x9f\x98",    // cut short at the end
  };
  // In the samples and below, "a\xff" "b" is split in two because a hex escape takes every hex
  // digit that follows, and `b` is one.
  for (const auto& s : samples) {
    // The double braces make an object with the single member "k", not an array.
    const ordered_json tree = {{"k", s}};
    const std::string text = ours(tree);
    EXPECT_EQ(text, theirs(tree)) << s;
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
  }
  std::string out;
  writer::append_string(out, "a\xff" "b");
  EXPECT_EQ(out, "\"a\xef\xbf\xbd" "b\"");
}

// Precision follows the width: 2/3 needs seven digits as f32 and sixteen as f64. A whole value
// keeps ".0" unless it has an exponent, so 100 gives "100.0" and 1e16 gives "1e+16".
TEST(JsonWriter, FloatTexts) {
  struct Case {
    double value;
    bool single;  // written as f32
    const char* text;
  } cases[] = {
      {1.0, true, "1.0"},
      {2.0 / 3.0, true, "0.6666667"},
      {0.75, true, "0.75"},
      {0.1, true, "0.1"},
      {0.1, false, "0.1"},
      {2.0 / 3.0, false, "0.6666666666666666"},
      {100.0, false, "100.0"},
      {-0.0, false, "-0.0"},
      {0.0, true, "0.0"},
      {1e20, false, "1e+20"},
      {1e-7, false, "1e-07"},
      {123456789.0, false, "123456789.0"},
      {1e16, false, "1e+16"},
      {3.4028234663852886e38, true, "3.4028235e+38"},
      {5e-324, false, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), false, "0.0"},
      {std::numeric_limits<double>::infinity(), true, "0.0"},
      {-std::numeric_limits<double>::infinity(), false, "0.0"},
  };
  for (const auto& c : cases) {
    writer::Writer w;
    if (c.single) {
      // 3.4028234663852886e38 is the largest finite float, so this cast stays in range for every
      // finite row.
      w.f32(static_cast<float>(c.value));
    } else {
      w.f64(c.value);
    }
    const std::string text = std::move(w).text();
    EXPECT_EQ(text, c.text) << c.value;
    // Every text is a JSON number that reads back to the same value.
    ASSERT_TRUE(nlohmann::json::accept(text)) << text;
    // NaN and the infinities are written as 0.0 and cannot read back to themselves.
    if (std::isfinite(c.value)) {
      const double back = nlohmann::json::parse(text).get<double>();
      if (c.single) {
        // Compared as floats: 0.6666667 read as a double differs from 2/3, but both round to the
        // same float.
        EXPECT_EQ(static_cast<float>(back), static_cast<float>(c.value)) << text;
      } else {
        EXPECT_EQ(back, c.value) << text;
      }
    }
  }
}

// A list of objects as the writer lays it out comes apart into its elements and goes
// back together byte for byte; a member is found on its own line, never in a nested
// object or inside a string; any other layout gives nothing.
TEST(JsonWriter, PrettyListsOfObjectsSplitIntoElements) {
  // The searched names also stand where a plain text search would wrongly find them: in a nested
  // object, in a deeper list, and in a string whose text looks like a member line after its
  // escaped newline.
  const ordered_json list = ordered_json::parse(R"([
    {"file": "a \"q\".rs", "name": "x", "inner": {"file": "nested"}, "doc": "line\n    \"name\": no"},
    {"name": "y", "list": [{"file": "deeper"}], "file": "b.rs"},
    {"file": "c.rs", "empty": {}, "none": []}
  ])");
  const std::string text = ours(list);
  // The parts are string_views into `text`, so it has to outlive them.
  const auto parts = writer::split_pretty_list(text);
  ASSERT_TRUE(parts.has_value());
  ASSERT_EQ(parts->size(), 3u);
  for (std::size_t i = 0; i < parts->size(); ++i) {
    EXPECT_EQ(ordered_json::parse((*parts)[i]), list[i]) << i;
  }
  EXPECT_EQ(writer::join_pretty_list(*parts), text);
  const writer::PrettyMember file("file");
  const writer::PrettyMember name("name");
  // The result is the raw JSON of the value, with quotes and escapes still in place, not the
  // decoded string.
  EXPECT_EQ(file.in((*parts)[0]), std::optional<std::string_view>(R"("a \"q\".rs")"));
  EXPECT_EQ(name.in((*parts)[0]), std::optional<std::string_view>(R"("x")"));
  EXPECT_EQ(file.in((*parts)[1]), std::optional<std::string_view>(R"("b.rs")"));
  EXPECT_EQ(name.in((*parts)[2]), std::nullopt);
  EXPECT_EQ(writer::PrettyMember("empty").in((*parts)[2]), std::optional<std::string_view>("{}"));

  // An empty list is a success with no parts; nullopt is kept for text in another layout.
  EXPECT_EQ(writer::split_pretty_list("[]"), std::optional<std::vector<std::string_view>>(std::vector<std::string_view>{}));
  EXPECT_EQ(writer::join_pretty_list({}), "[]");
  // Turned down here: the compact layout, a list of numbers, a text without its closing newline
  // and bracket, a bare object, a trailing space, and even a list whose only element is an empty
  // object.
  for (const std::string& other : std::vector<std::string>{ours(list, writer::Layout::Compact), "[\n  1,\n  2\n]",
                                                           text.substr(0, text.size() - 2), "{}", text + " ", "[\n  {}\n]"}) {
    EXPECT_EQ(writer::split_pretty_list(other), std::nullopt) << other;
  }
}
