/*
 * Drives the JSON codec with two record types that cover its field kinds, and compares results and
 * error messages exactly. Each `RecordSpec` describes a record's fields once, and that description
 * serves both reading and writing, in the object form and in the array form. The tests go from
 * single error messages, through lists read in part or in pieces and checked against a read of the
 * whole text, to writing and reading back. The smaller tests at the end cover repeated map keys,
 * escaped keys and the wording of alternatives.
 */
#include "base/src/json/codec.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "tests/base/src/temp_dir.hpp"

namespace codec = base::json::codec;
using codec::Absent;
using codec::Omit;

namespace {

// Two values here and three in `Tone`, because the message for an unknown variant words them
// differently: "`light` or `dark`" against "one of `Red`, `Green`, `Blue`".
enum class Shade { Light, Dark };
enum class Tone { Red, Green, Blue };

// The nested record, used as the element of a list inside `Sample`.
struct Part {
  std::string name;
  std::optional<std::string> note;  // written only when set
  std::uint8_t size = 0;
  friend bool operator==(const Part&, const Part&) = default;
};

// Members have defaults so that a field which is absent, or not kept by a partial read, has a
// known value to compare with. Equality covers every member, so a single stray field fails a
// comparison.
struct Sample {
  std::string id;
  std::uint32_t count = 0;                 // also read as "old_count"
  std::optional<std::string> label;        // written as null when none, required in arrays
  std::vector<Part> parts;                 // left out when empty
  Tone tone = Tone::Red;
  Shade shade = Shade::Light;              // defaulted in both forms
  std::map<std::string, std::uint64_t> weights;
  float ratio = 0.0f;
  double exact = 0.0;
  bool flag = false;                       // defaulted, left out when false
  friend bool operator==(const Sample&, const Sample&) = default;
};

}  // namespace

// The words stand in the order of the enumerators: `Shade::Light` is written as "light".
// Reordering one list without the other would swap their meanings.
template <>
struct base::enum_words::EnumWords<Shade> {
  static constexpr std::string_view name = "Shade";
  static constexpr std::array<std::string_view, 2> words = {"light", "dark"};
};

template <>
struct base::enum_words::EnumWords<Tone> {
  static constexpr std::string_view name = "Tone";
  static constexpr std::array<std::string_view, 3> words = {"Red", "Green", "Blue"};
};

template <>
struct codec::RecordSpec<Part> {
  static const StructDesc& desc() {
    // The description is built on the first call and deliberately stays allocated, so no
    // destructor runs at exit while something may still refer to it. In each field the first
    // `Absent` governs the object form and the second the array form.
    static const StructDesc& d = *new StructDesc("Part", {
                                          field<&Part::name>("name", Absent::Error, Absent::Error, Omit::Never),
                                          field<&Part::note>("note", Absent::Default, Absent::Default, Omit::WhenEmpty),
                                          field<&Part::size>("size", Absent::Default, Absent::Default, Omit::Never),
                                      });
    return d;
  }
};

template <>
struct codec::RecordSpec<Sample> {
  // The order of this list is part of the format. It gives each field its place in the array form,
  // the order of keys when writing, and the order in which missing fields are reported. In
  // ["a",1,"x",[],"Blue"] the five elements fill `id` to `tone`, and `shade` onwards take their
  // defaults. `label` is the field whose two `Absent` values differ: an object may leave it out,
  // but an array that ends before it is rejected.
  static const StructDesc& desc() {
    static const StructDesc& d = *new StructDesc(
        "Sample", {
                      field<&Sample::id>("id", Absent::Error, Absent::Error, Omit::Never),
                      field<&Sample::count>("count", Absent::Error, Absent::Error, Omit::Never, {"old_count"}),
                      field<&Sample::label>("label", Absent::Default, Absent::Error, Omit::Never),
                      field<&Sample::parts>("parts", Absent::Default, Absent::Default, Omit::WhenEmpty),
                      field<&Sample::tone>("tone", Absent::Error, Absent::Error, Omit::Never),
                      field<&Sample::shade>("shade", Absent::Default, Absent::Default, Omit::Never),
                      field<&Sample::weights>("weights", Absent::Default, Absent::Default, Omit::WhenEmpty),
                      field<&Sample::ratio>("ratio", Absent::Default, Absent::Default, Omit::Never),
                      field<&Sample::exact>("exact", Absent::Default, Absent::Default, Omit::Never),
                      field<&Sample::flag>("flag", Absent::Default, Absent::Default, Omit::WhenEmpty),
                  });
    return d;
  }
};

namespace {

// Only the outcome is kept, so an accepted text and a rejected one can be compared with the same
// kind of expected string.
std::string read_text(std::string_view text) {
  auto r = codec::from_json<std::vector<Sample>>(text);
  return r ? "ok" : r.message();
}

}  // namespace

// Positions count from 1. A wrong value is reported where it starts and a repeated field where its
// second key starts. A missing field is reported at the closing bracket, since only there is it
// known to be missing: in [{"id":"a","tone":"Red"}] that brace is column 24. For arrays the length
// is that of the input: [["a",1]] has length 2 and fails because `label`, the third field, is
// required there.
TEST(JsonCodec, ReadingRulesAndTheirMessages) {
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"keys in any order, unknown keys skipped", R"([{"tone":"Red","zz":{"a":[1,null]},"count":1,"id":"a"}])", "ok"},
      {"alias", R"([{"id":"a","old_count":1,"tone":"Red"}])", "ok"},
      {"key and alias", R"([{"id":"a","old_count":1,"count":2,"tone":"Red"}])",
       "duplicate field `count` at line 1 column 26"},
      {"key twice", "[{\"id\":\"a\",\n \"id\":\"b\"}]", "duplicate field `id` at line 2 column 2"},
      {"first missing key in declared order", "[\n  {\n    \"tone\": \"Red\"\n  }\n]",
       "missing field `id` at line 4 column 3"},
      {"a missing key after defaults", R"([{"id":"a","tone":"Red"}])", "missing field `count` at line 1 column 24"},
      {"null for a required string", R"([{"id":null,"count":1,"tone":"Red"}])",
       "invalid type: null, expected a string at line 1 column 8"},
      {"null for a list", R"([{"id":"a","count":1,"tone":"Red","parts":null}])",
       "invalid type: null, expected a sequence at line 1 column 43"},
      {"null for a boolean", R"([{"id":"a","count":1,"tone":"Red","flag":null}])",
       "invalid type: null, expected a boolean at line 1 column 42"},
      {"null for an optional", R"([{"id":"a","count":1,"tone":"Red","label":null}])", "ok"},
      {"a count that is negative", R"([{"id":"a","count":-1,"tone":"Red"}])",
       "invalid value: integer `-1`, expected u32 at line 1 column 20"},
      {"a count too large", R"([{"id":"a","count":4294967296,"tone":"Red"}])",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
      {"a fractional count", R"([{"id":"a","count":1.0,"tone":"Red"}])",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 20"},
      {"a count beyond 64 bits", R"([{"id":"a","count":1,"tone":"Red","weights":{"w":18446744073709551616}}])",
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 50"},
      {"the largest u64", R"([{"id":"a","count":1,"tone":"Red","weights":{"w":18446744073709551615}}])", "ok"},
      {"u8 range", R"([{"id":"a","count":1,"tone":"Red","parts":[{"name":"p","size":256}]}])",
       "invalid value: integer `256`, expected u8 at line 1 column 63"},
      {"a string for a count", R"([{"id":"a","count":"1","tone":"Red"}])",
       "invalid type: string \"1\", expected u32 at line 1 column 20"},
      {"floats take any number", R"([{"id":"a","count":1,"tone":"Red","ratio":2,"exact":-3e-2}])", "ok"},
      {"an f32 that overflows", R"([{"id":"a","count":1,"tone":"Red","ratio":1e39}])",
       "invalid value: floating point `1e39`, expected f32 at line 1 column 43"},
      {"unknown variant of three", R"([{"id":"a","count":1,"tone":"red"}])",
       "unknown variant `red`, expected one of `Red`, `Green`, `Blue` at line 1 column 29"},
      {"unknown variant of two", R"([{"id":"a","count":1,"tone":"Red","shade":"Light"}])",
       "unknown variant `Light`, expected `light` or `dark` at line 1 column 43"},
      {"variant as a one-key object", R"([{"id":"a","count":1,"tone":{"Blue":null}}])", "ok"},
      {"variant object with a value", R"([{"id":"a","count":1,"tone":{"Blue":1}}])",
       "invalid type: map, expected variant identifier at line 1 column 29"},
      {"variant object of two keys", R"([{"id":"a","count":1,"tone":{"Blue":null,"Red":null}}])",
       "invalid type: map, expected variant identifier at line 1 column 29"},
      {"unknown variant object", R"([{"id":"a","count":1,"tone":{"Pink":null}}])",
       "unknown variant `Pink`, expected one of `Red`, `Green`, `Blue` at line 1 column 30"},
      {"variant as a number", R"([{"id":"a","count":1,"tone":0}])",
       "invalid type: integer `0`, expected variant identifier at line 1 column 29"},
      {"array form, full", R"([["a",1,null,[],"Red","dark",{},0.5,0.25,true]])", "ok"},
      {"array form, trailing defaults left off", R"([["a",1,"x",[],"Blue"]])", "ok"},
      {"array form, a required optional left off", R"([["a",1]])",
       "invalid length 2, expected struct Sample with 10 elements at line 1 column 8"},
      {"array form, first missing without default", R"([["a",1,null,[]]])",
       "invalid length 4, expected struct Sample with 10 elements at line 1 column 16"},
      {"array form too long", R"([["a",1,null,[],"Red","dark",{},0.5,0.25,true,7]])",
       "trailing characters at line 1 column 47"},
      {"nested array form", R"([{"id":"a","count":1,"tone":"Red","parts":[["p",null,3]]}])", "ok"},
      {"nested record of the wrong type", R"([{"id":"a","count":1,"tone":"Red","parts":["p"]}])",
       "invalid type: string \"p\", expected struct Part at line 1 column 44"},
      {"element count of one", R"([{"id":"a","count":1,"tone":"Red","parts":[[]]}])",
       "invalid length 0, expected struct Part with 3 elements at line 1 column 45"},
      {"a list where a record belongs", R"({"id":"a"})", "invalid type: map, expected a sequence at line 1 column 1"},
      {"a bad element fails the whole list", R"([{"id":"a","count":1,"tone":"Red"},{"id":"b"}])",
       "missing field `count` at line 1 column 45"},
      {"a syntax error in a skipped value", R"([{"id":"a","count":1,"tone":"Red","x":[1,]}])",
       "trailing comma at line 1 column 42"},
      {"text after the list", R"([] [])", "trailing characters at line 1 column 4"},
  };
  // The case name is printed with a mismatch, and the remaining cases still run.
  for (const auto& c : cases) EXPECT_EQ(read_text(c.text), c.expected) << c.name;
}

namespace {

// Three records as the writer lays them out, with escapes, non-ASCII text, nested
// records and maps, so that every field kind sits at a cut between pieces.
std::string three_records() {
  Sample a;
  a.id = "a\"b\\c\n\t\u00e9\U0001F600";
  a.count = 1;
  // This text imitates the break between two records, but JSON writes its newline as an escape, so
  // the output has no real line end here. A reader that looks for record ends must not be misled,
  // and neither is the search for "\n  }," in the test below.
  a.label = "  },\n  {";
  a.parts = {Part{"p", "n", 7}, Part{"q", std::nullopt, 0}};
  a.tone = Tone::Blue;
  // The first value is the largest u64, which a detour through a double would alter.
  a.weights = {{"k", 18446744073709551615ULL}, {"\u00e9", 0}};
  a.ratio = 0.5f;
  a.exact = -3e-2;
  a.flag = true;
  Sample b;
  b.id = "b";
  // The largest u32; the other fields keep their defaults, so the empty list and map are left out
  // of the text.
  b.count = 4294967295U;
  Sample c;
  // The empty id is the last pair of adjacent quotes in the whole text. The case with invalid
  // UTF-8 finds it by searching backwards for that pair, so a later empty string would move the
  // damage elsewhere.
  c.id = "";
  c.shade = Shade::Dark;
  return codec::to_json(std::vector<Sample>{a, b, c});
}

// The records as a reader keeping only some fields gives them.
struct Projection {
  // `keep` tells the codec which fields to fill and `of` computes the same result from a full
  // record. The two must name the same fields, or the comparison fails for a correct reader.
  const char* name;
  codec::FieldSet keep;
  std::function<Sample(const Sample&)> of;
};

// A default `FieldSet` keeps every field, while `FieldSet{0}` keeps none, so the second entry
// expects records that are all defaults but still as many as in the list.
std::vector<Projection> projections() {
  return {
      {"all", {}, [](const Sample& s) { return s; }},
      {"none", codec::FieldSet{0}, [](const Sample&) { return Sample{}; }},
      {"id and tone", codec::field_set<Sample, &Sample::id, &Sample::tone>(),
       [](const Sample& s) {
         Sample kept;
         kept.id = s.id;
         kept.tone = s.tone;
         return kept;
       }},
  };
}

// Every read that keeps some fields, of the whole text or of the file in pieces, gives
// the whole read's records with the other fields left at their defaults, or its exact
// failure; `settled` says whether the pieces must give the records themselves.
void expect_reads_agree(const std::filesystem::path& file, const std::string& text, bool settled,
                        const std::string& name,
                        std::initializer_list<std::size_t> piece_sizes = {1, 5, 64, base::json::reader::kPieceBytes}) {
  // The stream is a temporary, so the file is complete and closed before it is read below.
  // Truncation matters because the callers pass the same path for text after text.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  // The reference for every other read: its records or its message decide what the partial reads
  // must give.
  const auto whole = codec::from_json<std::vector<Sample>>(std::string_view(text));
  const base::json::reader::PaddedText padded{std::string_view(text)};
  for (const Projection& p : projections()) {
    const std::string label = name + ", keeping " + p.name;
    std::vector<Sample> expected;
    if (whole.ok()) {
      for (const Sample& s : *whole) expected.push_back(p.of(s));
    }
    const auto kept = codec::list_from_json<Sample>(padded, p.keep);
    // Fields that are not kept must still be checked: a bad value in one of them fails this read
    // just as it fails the whole one.
    ASSERT_EQ(kept.ok(), whole.ok()) << label << ": " << kept.message();
    if (whole.ok()) {
      EXPECT_EQ(*kept, expected) << label;
    } else {
      EXPECT_EQ(kept.message(), whole.message()) << label;
    }
    // Pieces of one byte put a boundary inside every longer token, while `kPieceBytes` tries the
    // reader's own size.
    for (const std::size_t piece : piece_sizes) {
      const auto pieces = codec::list_from_file_in_pieces<Sample>(file, p.keep, piece);
      // Reading in pieces gives an optional without a message. For a text that fails as a whole it
      // must give nothing. For a valid text it must give the records when `settled` is true;
      // otherwise it may give nothing, but records it does give must be the right ones.
      if (!whole.ok()) {
        EXPECT_FALSE(pieces.has_value()) << label << ", pieces of " << piece << ": " << whole.message();
      } else if (settled) {
        ASSERT_TRUE(pieces.has_value()) << label << ", pieces of " << piece;
        EXPECT_EQ(*pieces, expected) << label << ", pieces of " << piece;
      } else if (pieces) {
        EXPECT_EQ(*pieces, expected) << label << ", pieces of " << piece;
      }
    }
  }
}

}  // namespace

TEST(JsonCodec, ListsReadInPiecesOrInPartAsTheWholeTextReads) {
  const base_test::TempDir dir;
  const auto file = dir.path / "list.json";
  const std::string records = three_records();
  // The search finds the line end before the closing brace of the first record. The comma is the
  // fifth character of the pattern, hence 4 further on. Nested objects are indented more deeply,
  // so they do not match.
  const std::size_t second = records.find("\n  },") + 4;  // the comma after the first record
  // A second separator shows that more than two records were written, so there is one that is
  // neither first nor last.
  ASSERT_NE(records.find("\n  },", second), std::string::npos);
  // Many texts are made by cutting `records`: dropping its last two characters removes the line
  // end and closing bracket, and `substr(1)` removes the opening one. They therefore depend on the
  // writer's exact layout.
  struct Case {
    const char* name;
    std::string text;
    bool settled;  // the pieces give the records (false: they may read the text whole)
  } cases[] = {
      {"records as written", records, true},
      {"records as written, compact", codec::to_compact_json(std::vector<Sample>(2)), true},
      {"no records", "[]", true},
      {"no records, spaced", " \n[\n]\n\n", true},
      {"white space around", "\r\n\t [" + records.substr(1) + "\n\n", true},
      {"CRLF line ends", [&] {
         // Replacing every line end is valid only because those inside strings are written as
         // escapes, so just the white space between tokens changes.
         std::string t;
         for (const char ch : records) t += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
         return t;
       }(), true},
      {"escaped keys and text",
       "[\n  {\"\\u0069d\": \"\\ud83d\\ude00\\u00e9\\/\", \"count\": 1, \"tone\": \"Red\"\n  },\n"
       "  {\"id\": \"x\", \"count\": 2, \"tone\": {\"Green\": null}, \"zz\": [1, {\"a\": \"\\\"\"}]\n  }\n]",
       true},
      {"unknown fields, array forms", "[\n  [\"a\", 1, null, [], \"Red\"\n  ],\n  {\"zz\": {}, \"id\": \"b\", \"count\": 0, \"tone\": \"Red\"}\n]", false},
      {"an inner object closed where an element would be",
       "[\n  {\"id\": \"a\", \"zz\": {\"q\": 1\n  }, \"count\": 1, \"tone\": \"Red\"\n  },\n"
       "  {\"id\": \"b\", \"count\": 1, \"tone\": \"Red\"\n  }\n]",
       false},
      {"a missing field in the last record", records.substr(0, records.rfind("\"tone\"")) + "\"x\": 1\n  }\n]", false},
      {"a duplicate field", "[\n  {\"id\": \"a\", \"count\": 1, \"tone\": \"Red\", \"id\": \"b\"\n  }\n]", false},
      {"a bad value in a skipped field", "[\n  {\"id\": \"a\", \"count\": 1, \"tone\": \"Red\"\n  },\n  {\"x\": [1,]}\n]",
       false},
      {"a trailing comma", records.substr(0, records.size() - 2) + ",\n]", false},
      {"two commas", records.substr(0, second) + "," + records.substr(second), false},
      {"a comma for the first record", "[,\n" + records.substr(1), false},
      {"text after the list", records + " []", false},
      {"a NUL after the list", records + std::string(1, '\0'), false},
      {"a byte-order mark", "\xEF\xBB\xBF" + records, false},
      {"invalid UTF-8 in a later record", records.substr(0, records.rfind("\"\"")) + "\"\xFF\"" +
                                              records.substr(records.rfind("\"\"") + 2),
       false},
      {"a control character in a string", "[\n  {\"id\": \"a\tb\", \"count\": 1, \"tone\": \"Red\"\n  }\n]", false},
      {"numbers of every form",
       "[\n  {\"id\": \"a\", \"count\": 0, \"tone\": \"Red\", \"ratio\": 1e2, \"exact\": -0\n  },\n"
       "  {\"id\": \"b\", \"count\": 9, \"tone\": \"Red\", \"ratio\": -1.5E-3, \"exact\": 123456789012345678901}\n]",
       true},
      {"a leading zero", "[\n  {\"id\": \"a\", \"count\": 1, \"tone\": \"Red\"\n  },\n  {\"id\": \"b\", \"count\": 01, \"tone\": \"Red\"\n  }\n]",
       false},
      {"a count past 64 bits", "[\n  {\"id\": \"a\", \"count\": 18446744073709551616, \"tone\": \"Red\"\n  }\n]", false},
      {"a count of twenty digits", "[\n  {\"id\": \"a\", \"count\": 10000000000000000000, \"tone\": \"Red\"\n  }\n]", false},
      {"a number run into a word", "[\n  {\"id\": \"a\", \"count\": 12x, \"tone\": \"Red\"\n  }\n]", false},
      {"a number run into a string", "[\n  {\"id\": \"a\", \"count\": 12\"x\", \"tone\": \"Red\"\n  }\n]", false},
      {"a record, not a list", "{\"id\": \"a\", \"count\": 1, \"tone\": \"Red\"\n  },\n  {}", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) expect_reads_agree(file, c.text, c.settled, c.name);
  // Every cut of the records short, and every byte of them turned into a few others.
  // Pieces of a few bytes cut after every record.
  for (std::size_t n = 0; n < records.size(); ++n) {
    // `n` stays below the full size, so each text lacks at least the closing bracket and must be
    // refused by every read.
    expect_reads_agree(file, records.substr(0, n), false, "cut at " + std::to_string(n), {5});
  }
  // Bytes 0, 3, 6 and so on are replaced, each by four characters in turn.
  for (std::size_t i = 0; i < records.size(); i += 3) {
    for (const char ch : {',', '}', '"', '\n'}) {
      std::string damaged = records;
      damaged[i] = ch;
      // Some of these texts are still valid, for instance when the byte lies within a string or
      // already was that character. The expectation therefore comes from reading the damaged text
      // whole, and `settled` is false.
      expect_reads_agree(file, damaged, false, "byte " + std::to_string(i) + " as " + std::string(1, ch), {5});
    }
  }
}

TEST(JsonCodec, DefaultsAndOmissionsRoundTrip) {
  // Five elements reach exactly as far as `tone`, the last field that the array form requires; the
  // fields after it must equal a fresh `Sample`.
  auto read = codec::from_json<Sample>(std::string_view(R"(["a",1,"x",[],"Blue"])"));
  ASSERT_TRUE(read.ok()) << read.message();
  Sample expected;
  expected.id = "a";
  expected.count = 1;
  expected.label = "x";
  expected.tone = Tone::Blue;
  EXPECT_EQ(*read, expected);

  // Empty and absent values: the key left out or null, as each field says.
  EXPECT_EQ(codec::to_json(expected),
            "{\n  \"id\": \"a\",\n  \"count\": 1,\n  \"label\": \"x\",\n  \"tone\": \"Blue\",\n  \"shade\": \"light\",\n"
            "  \"ratio\": 0.0,\n  \"exact\": 0.0\n}");

  Sample full = expected;
  // With no label the key is still written, as null, since its rule is `Omit::Never`; the unset
  // `note` of the second part disappears instead.
  full.label.reset();
  full.parts = {Part{"p", "n", 7}, Part{"q", std::nullopt, 0}};
  // Given as b, a but written as a, b, because `std::map` keeps its keys sorted.
  full.weights = {{"b", 2}, {"a", 18446744073709551615ULL}};
  // As a float this is written 0.6666667, the shortest digits that give the same float back.
  // Widened to a double first, it would need 0.6666666865348816.
  full.ratio = 2.0f / 3.0f;
  full.exact = 0.1;
  full.flag = true;
  const std::string text = codec::to_json(full);
  EXPECT_EQ(text,
            "{\n  \"id\": \"a\",\n  \"count\": 1,\n  \"label\": null,\n  \"parts\": [\n    {\n      \"name\": \"p\",\n"
            "      \"note\": \"n\",\n      \"size\": 7\n    },\n    {\n      \"name\": \"q\",\n      \"size\": 0\n    }\n"
            "  ],\n  \"tone\": \"Blue\",\n  \"shade\": \"light\",\n  \"weights\": {\n    \"a\": 18446744073709551615,\n"
            "    \"b\": 2\n  },\n  \"ratio\": 0.6666667,\n  \"exact\": 0.1,\n  \"flag\": true\n}");
  auto back = codec::from_json<Sample>(std::string_view(text));
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, full);
  // Writing the result again must give identical bytes, so a cycle of reading and writing does not
  // alter a stored text.
  EXPECT_EQ(codec::to_json(*back), text);
  // The compact form is the same text without white space between tokens, and reads back.
  const std::string compact = codec::to_compact_json(full);
  // `ordered_json` keeps the keys as they were read; the plain `json` type would sort them and the
  // texts would differ.
  EXPECT_EQ(compact, nlohmann::ordered_json::parse(text).dump());
  auto back_compact = codec::from_json<Sample>(std::string_view(compact));
  ASSERT_TRUE(back_compact.ok()) << back_compact.message();
  EXPECT_EQ(*back_compact, full);
  // The bytes are nlohmann's pretty dump of the same values, floats apart.
  auto tree = nlohmann::ordered_json::parse(text);
  tree["ratio"] = 0.6666667;
  EXPECT_EQ(tree.dump(2), text);
}

TEST(JsonCodec, MapKeysRepeatedKeepTheLaterValue) {
  auto read = codec::from_json<Sample>(std::string_view(R"({"id":"a","count":1,"tone":"Red","weights":{"k":1,"k":2}})"));
  ASSERT_TRUE(read.ok()) << read.message();
  // A repeated key in a `std::map` is no error, in contrast to a repeated field of a record and to
  // the unordered map below.
  EXPECT_EQ(read->weights, (std::map<std::string, std::uint64_t>{{"k", 2}}));
}

TEST(JsonCodec, UnorderedMapKeysMustDiffer) {
  using M = std::unordered_map<std::string, std::uint64_t>;
  const auto ok = codec::from_json<M>(R"({"a":1,"b":2})");
  ASSERT_TRUE(ok.ok()) << ok.message();
  EXPECT_EQ(*ok, (M{{"a", 1}, {"b", 2}}));
  // Column 8 is the opening quote of the second "a".
  EXPECT_EQ(codec::from_json<M>(R"({"a":1,"a":1})").message(), "duplicate key `a` at line 1 column 8");
  // `rfind` from position 0 compares only the beginning, so the position at the end of the message
  // is left open.
  EXPECT_EQ(codec::from_json<M>("[1]").message().rfind("invalid type: sequence, expected a map", 0), 0u);
}

TEST(JsonCodec, EscapedKeysMatchTheirUnescapedName) {
  auto read = codec::from_json<Sample>(std::string_view(R"({"\u0069d":"a","count":1,"tone":"Red"})"));
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(read->id, "a");
}

TEST(JsonCodec, ExpectedWords) {
  const std::string_view one[] = {"a"};
  const std::string_view two[] = {"a", "b"};
  const std::string_view three[] = {"a", "b", "c"};
  // The single word stands alone, two are joined by "or", and from three on a list follows "one
  // of".
  EXPECT_EQ(codec::expected_words(one), "`a`");
  EXPECT_EQ(codec::expected_words(two), "`a` or `b`");
  EXPECT_EQ(codec::expected_words(three), "one of `a`, `b`, `c`");
}
