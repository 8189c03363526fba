/*
 * Checks a codec that maps C++ records to and from TOML through one table of fields per record.
 * Small sample records are declared first, then the words for their enum and a field table for
 * each, and the tests use these to write values, read them back and compare. The same tables serve
 * several readers, which differ in what they accept, how they word an error and whether they name
 * the file and key path. The specializations have to be declared before the tests that read or
 * write the records.
 */
#include "base/src/toml/record_codec.hpp"

#include <gtest/gtest.h>

#include "base/src/toml/record_round_trip.hpp"

namespace {

// The enumerators are in the same order as the words given for them further down; a new one needs
// its word at the same position.
enum class Mood { Calm, Stormy };

// The smallest record: one required key and one optional. It appears in Tree both as a list
// element and as an optional single value.
struct Leaf {
  std::string name;
  std::optional<std::string> note;

  // The round trips and the alias test compare whole records, so a new member is covered by the
  // comparison without further work.
  friend bool operator==(const Leaf&, const Leaf&) = default;
};

// One member of each shape the codec has to handle here: text, enum, two integer widths, flag,
// list of records, optional record and list of texts.
struct Tree {
  std::string id;
  Mood mood = Mood::Calm;
  std::uint32_t count = 0;
  std::uint64_t big = 0;
  bool flag = false;
  std::vector<Leaf> leaves;
  std::optional<Leaf> top;
  std::vector<std::string> tags;

  friend bool operator==(const Tree&, const Tree&) = default;
};

// A record with a second name for a key, a non-zero default and a nested record
// whose member starts with a value of its own.
struct Holder {
  Leaf plan;
  std::uint32_t format = 2;
  // Each of id, mood, count and leaves differs from what an empty Tree holds, so a test can tell a
  // tree left untouched from one that was read afresh.
  Tree tree = Tree{"start", Mood::Stormy, 1, 0, false, {Leaf{"seed", std::nullopt}}, std::nullopt, {}};

  friend bool operator==(const Holder&, const Holder&) = default;
};

}  // namespace

// Specializations must stand in a namespace that encloses the template, which is why the unnamed
// namespace is closed before this point and opened again for the tests.
template <>
struct base::enum_words::EnumWords<Mood> {
  static constexpr std::string_view name = "Mood";
  // Indexed by the enumerator's value: Mood::Stormy is 1 and so reads and writes as "stormy". The
  // "unknown variant" message lists the words in this order too.
  static constexpr std::array<std::string_view, 2> words = {"calm", "stormy"};
};

namespace base::toml::record_codec {

template <>
struct RecordSpec<Leaf> {
  static const StructDesc& desc() {
    // Built on the first call and deliberately not destroyed, so the reference stays valid until
    // the process ends, whatever the order in which other statics are torn down.
    static const StructDesc& d = *new StructDesc("Leaf", {
                                          field<&Leaf::name>("name", Need::Required, Omit::Never),
                                          field<&Leaf::note>("note", Need::Defaulted, Omit::WhenDefault),
                                      });
    return d;
  }
};

template <>
struct RecordSpec<Tree> {
  static const StructDesc& desc() {
    // The order of the fields matters as well as their names, because a record may also be written
    // as an array: in ['t', 'calm', 1, 0, false, [], ['n'], []] the seventh element is top. Moving
    // a field changes the meaning of such arrays, and the number of fields appears in the length
    // errors.
    static const StructDesc& d = *new StructDesc("Tree", {
                                          field<&Tree::id>("id", Need::Required, Omit::Never),
                                          field<&Tree::mood>("mood", Need::Required, Omit::Never),
                                          field<&Tree::count>("count", Need::RequiredPositional, Omit::Never),
                                          field<&Tree::big>("big", Need::Defaulted, Omit::WhenDefault),
                                          field<&Tree::flag>("flag", Need::Defaulted, Omit::WhenDefault),
                                          field<&Tree::leaves>("leaves", Need::Defaulted, Omit::WhenDefault,
                                                               "a list of leaves"),
                                          field<&Tree::top>("top", Need::Defaulted, Omit::WhenDefault),
                                          field<&Tree::tags>("tags", Need::Defaulted, Omit::WhenDefault),
                                      });
    return d;
  }
};

template <>
struct RecordSpec<Holder> {
  static const StructDesc& desc() {
    // format is left out when it equals the initial value 2, not when it is zero; plan and tree
    // are written in every case. The second name of plan counts for reading and not for writing.
    static const StructDesc& d = *new StructDesc("Holder", {
                                            field<&Holder::plan>("plan", Need::Defaulted, Omit::Never)
                                                .read_also_as("agenda"),
                                            field<&Holder::format>("format", Need::Defaulted, Omit::WhenInitial),
                                            field<&Holder::tree>("tree", Need::Defaulted, Omit::Never),
                                        });
    return d;
  }
};

namespace {

using round_trip_test::make_case;

Tree full_tree() {
  // The numbers sit at the limits: 4294967295 is the largest 32-bit count, and 9223372036854775807
  // is 2^63 - 1, the largest integer a signed 64-bit TOML value can hold, although the member is
  // unsigned. The note with a line break and quotes needs escaping.
  return Tree{"t-1", Mood::Stormy, 4294967295U, 9223372036854775807ULL, true,
              {Leaf{"a", "note\nwith \"quotes\""}, Leaf{"b", std::nullopt}},
              Leaf{"top", ""}, {"x", "y y"}};
}

TEST(RecordCodec, RoundTripsThroughEveryWriterAndReader) {
  round_trip_test::run_all({
      make_case("full tree", full_tree()),
      make_case("bare tree", Tree{"t", Mood::Calm, 0, 0, false, {}, std::nullopt, {}}),
      make_case("leaf", Leaf{"only", std::nullopt}),
      make_case("list of trees", std::vector<Tree>{full_tree(), Tree{}}),
  });
  // The array form carries no keys, so it is tried with the keys in declared order, the order by
  // which elements are matched to fields.
  EXPECT_TRUE(round_trip_test::positional(full_tree(), KeyOrder::Declared).has_value());
}

// Reads `text` and the value under its key "v" (the whole document for the settings
// reader) as a Tree, the way the given reader would.
base::Result<Tree> read_tree(const std::string& text, Reader reader) {
  toml_value::ParseOptions options;
  // The whole-store reader gets its keys in the order of the text, the others sorted by bytes; the
  // parse has to match the reader for its errors to come out as they would in use.
  options.order = reader == Reader::WholeStore ? toml_value::ParsedOrder::Document : toml_value::ParsedOrder::Bytes;
  auto doc = toml_value::parse_document(text, options);
  if (!doc) return doc.error();
  // Handled before the lookups below, since a settings text has no key "v" and find would give
  // nothing to dereference.
  if (reader == Reader::Settings) return read_value<Tree>(Value(*doc), context_at(reader, "f.toml", {}));
  // The path starts with "v" because the value is taken from under that key; errors then read
  // `v.tags` and not just `tags`.
  if (hand_written(reader)) return read_value<Tree>(*doc->find("v"), context_at(reader, "f.toml", {"v"}));
  return read_value<Tree>(*doc->find("v"), reader);  // the record readers' path starts at the value
}

// One field table, worded four ways.
TEST(RecordCodec, EachReaderWordsItsErrors) {
  struct Case {
    Reader reader;
    std::string text;
    // Null means that the text must be accepted. The rows come in contrasting groups: a ninth
    // element is refused by RecordFile and Declarations but passes in WholeStore, and a bare date
    // for the text id passes in RecordFile, is called a map by WholeStore and a date by
    // Declarations.
    const char* message;
  } cases[] = {
      {Reader::RecordFile, "v = { id = 't', mood = 'calm', count = 1, tags = 'x' }",
       "invalid type: string \"x\", expected a sequence for key `tags`"},
      {Reader::RecordFile, "v = { id = 't', mood = 'calm', count = 1, leaves = 3 }",
       "invalid type: integer `3`, expected a list of leaves for key `leaves`"},
      {Reader::RecordFile, "v = { id = 't', mood = 'wild', count = 1 }",
       "unknown variant `wild`, expected `calm` or `stormy` for key `mood`"},
      {Reader::RecordFile, "v = { id = 't', count = 1 }", "missing field `mood`"},
      {Reader::RecordFile, "v = ['t', 'calm']", "invalid length 2, expected struct Tree with 8 elements"},
      {Reader::RecordFile, "v = ['t', 'calm', 1, 0, false, [], ['n'], [], 'extra']",
       "invalid length 9, expected fewer elements in array"},
      {Reader::WholeStore, "v = ['t', 'calm', 1, 0, false, [], ['n'], [], 'extra']", nullptr},
      {Reader::RecordFile, "v = { id = 't', mood = 'calm', count = 1, leaves = [{ note = 'n' }] }",
       "missing field `name` for key `leaves[0]`"},
      {Reader::RecordFile, "v = { id = 1979-05-27, mood = 'calm', count = 1 }", nullptr},
      {Reader::WholeStore, "v = { id = 1979-05-27, mood = 'calm', count = 1 }",
       "invalid type: map, expected a string for key `id`"},

      {Reader::Declarations, "v = { id = 't', mood = 'calm', count = 1, tags = 'x' }",
       "f.toml: `v.tags`: invalid type: a string, expected a sequence"},
      {Reader::Declarations, "v = { id = 't', mood = 'calm', count = 1, leaves = { name = 'n' } }",
       "f.toml: `v.leaves`: invalid type: a table, expected a list of leaves"},
      {Reader::Declarations, "v = { id = 1979-05-27, mood = 'calm', count = 1 }",
       "f.toml: `v.id`: invalid type: a date, expected a string"},
      {Reader::Declarations, "v = { id = 't', mood = 'calm', count = 1, top = { \"my note\" = 1 } }",
       "f.toml: `v.top`: missing field `name`"},
      {Reader::Declarations, "v = { id = 't', mood = 'calm', count = 1, leaves = [['n', 07:30:00]] }",
       "f.toml: `v.leaves[0][1]`: invalid type: a time, expected a string"},
      // Required keys are judged before any value, and the length before any element.
      {Reader::Declarations, "v = { id = 1, count = 1 }", "f.toml: `v`: missing field `mood`"},
      {Reader::Declarations, "v = [1, 'calm']", "f.toml: `v`: invalid length 2, expected struct Tree with 8 elements"},
      {Reader::Declarations, "v = ['t', 'calm', 1, 0, false, [], ['n'], [], 'extra']",
       "f.toml: `v`: invalid length 9, expected struct Tree with 8 elements"},
      {Reader::Declarations, "v = 'tree'", "f.toml: `v`: invalid type: a string, expected struct Tree"},

      {Reader::Settings, "id = 't'\nmood = 'calm'\ncount = 1\ntags = [1]\n",
       "f.toml: `tags[0]` must be a string, not an integer"},
      {Reader::Settings, "id = 't'\nmood = 'calm'\ncount = -1\n", "f.toml: `count`: invalid value: integer `-1`, expected u32"},
      {Reader::Settings, "id = 't'\nmood = 'calm'\ncount = 1\nleaves = 2.5\n",
       "f.toml: `leaves` must be a list of leaves, not a float"},
      {Reader::Settings, "id = 't'\nmood = 'calm'\ncount = 1\ntop = ['n']\n",
       "f.toml: `top` must be a table, not an array"},
  };
  for (const auto& c : cases) {
    auto r = read_tree(c.text, c.reader);
    // Splitting on null first keeps a null pointer out of the message comparison.
    if (c.message == nullptr) {
      EXPECT_TRUE(r.ok()) << c.text << ": " << r.message();
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.message(), c.message) << c.text;
    }
  }

  // A hand-written file's key path spells each key as TOML would.
  auto doc = toml_value::parse_document("\"my tree\".a = { b = 1 }\n");
  ASSERT_TRUE(doc.ok());
  // The caller supplies the path as separate keys, matching the two lookups made here. Joined, "my
  // tree" needs quotes because of its space, while a stays bare.
  auto r = read_value<Tree>(*doc->find("my tree")->table()->find("a"),
                            context_at(Reader::Declarations, "f.toml", {"my tree", "a"}));
  EXPECT_EQ(r.message(), "f.toml: `\"my tree\".a`: missing field `id`");
}

TEST(RecordCodec, AliasesInitialValuesAndNestedStarts) {
  // Like read_tree, but the document itself is the record, so the path starts out empty and a
  // top-level error carries the file name alone.
  auto read_holder = [](const std::string& text, Reader reader) -> base::Result<Holder> {
    toml_value::ParseOptions options;
    options.order = reader == Reader::WholeStore ? toml_value::ParsedOrder::Document : toml_value::ParsedOrder::Bytes;
    auto doc = toml_value::parse_document(text, options);
    if (!doc) return doc.error();
    if (hand_written(reader)) return read_value<Holder>(Value(*doc), context_at(reader, "f.toml", {}));
    return read_value<Holder>(Value(*doc), reader);
  };
  for (Reader reader : {Reader::RecordFile, Reader::WholeStore, Reader::Declarations}) {
    SCOPED_TRACE(static_cast<int>(reader));
    // Declarations puts the file name before its message; the two record readers give the bare
    // text.
    const std::string prefix = hand_written(reader) ? "f.toml: " : "";
    // The alias reads as the key; both at once are a duplicate, in either order.
    auto aliased = read_holder("[agenda]\nname = 'a'\n", reader);
    ASSERT_TRUE(aliased.ok()) << aliased.message();
    EXPECT_EQ(aliased->plan.name, "a");
    // The duplicate is reported as `plan` whichever name comes second, since both names lead to
    // the same field.
    EXPECT_EQ(read_holder("[plan]\nname = 'p'\n[agenda]\nname = 'a'\n", reader).message(),
              prefix + "duplicate field `plan`");
    EXPECT_EQ(read_holder("[agenda]\nname = 'a'\n[plan]\nname = 'p'\n", reader).message(),
              prefix + "duplicate field `plan`");
    // A missing key keeps the member's initial value; a present table starts empty.
    auto absent = read_holder("", reader);
    ASSERT_TRUE(absent.ok());
    EXPECT_EQ(*absent, Holder{});
    auto present = read_holder("[tree]\nid = 'x'\nmood = 'calm'\ncount = 3\n", reader);
    ASSERT_TRUE(present.ok()) << present.message();
    // The result has no trace of the initial tree: leaves was not in the text and ends up empty,
    // not with the "seed" leaf. Absent keys inside a present table therefore do not fall back on
    // the holder's starting value.
    EXPECT_EQ(present->tree, (Tree{"x", Mood::Calm, 3, 0, false, {}, std::nullopt, {}}));
    EXPECT_EQ(present->format, 2u);
  }
  // Written under its own key only; the initial value is left out, any other written.
  Holder h;
  EXPECT_EQ(to_toml_text(h)->find("format"), std::string::npos);
  EXPECT_EQ(to_toml_text(h)->find("agenda"), std::string::npos);
  // Zero is the value an integer starts with by itself, yet it must be written here: left out, it
  // would come back as the initial 2.
  h.format = 0;
  EXPECT_NE(to_toml_text(h)->find("format = 0\n"), std::string::npos);
  h.format = 3;
  EXPECT_NE(to_toml_value(h)->find("format"), nullptr);
  // Both forms have to survive: 3 is written and read back, while 2 is omitted and restored from
  // the member's initial value.
  round_trip_test::run_all({make_case("holder", h), make_case("holder, initial", Holder{})});
}

}  // namespace
}  // namespace base::toml::record_codec
