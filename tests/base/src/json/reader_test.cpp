/*
 * Holds the JSON validator to a table of texts and exact messages, and compares its verdicts with
 * those of nlohmann, so that a change in acceptance, wording or position shows up. The cases go
 * through two helpers: validate() turns a text into "ok" or the whole message and passes on the
 * fault kind, and nest() builds deep arrays. The last test reads real files with load_file, whose
 * result goes into the same validation.
 */
#include "base/src/json/reader.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/src/json/codec.hpp"

namespace reader = base::json::reader;

namespace {

// A success collapses to "ok", so one string comparison covers verdict, message and position
// together. `fault` may stay null when the kind does not matter.
std::string validate(std::string_view text, reader::Fault* fault = nullptr) {
  auto s = reader::validate(reader::PaddedText(text), fault);
  return s ? "ok" : s.message();
}

// nest(2, "1") gives "[[1]]". Without inner text the innermost array is empty, so the result is
// valid JSON of exactly `depth` levels.
std::string nest(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

}  // namespace

// Positions count from 1, and running out of text is placed one past the last character: "[1,2"
// has four characters and fails at column 5. Objects and arrays share one limit of 128 levels. In
// the "skip" row the object is level 1 and takes eight characters before the brackets, so the
// 128th bracket, at column 136, is level 129. Range is judged on the whole number: 1 with 400
// zeros and e-10 is 1e390, too large for a double, while e-500 brings it down to 1e-100.
TEST(JsonReader, SyntaxVerdictsMatchNlohmannWithTheirPlace) {
  struct Case {
    std::string text;
    const char* expected;  // "ok" or the whole message
  } cases[] = {
      {"{}", "ok"},
      {" [1, -0, 2.5e-3, \"x\", true, false, null, {\"a\": []}] \n", "ok"},
      {"{\"a\":\"\\ud83d\\ude00\",\"b\":\"\\u0000\\/\"}", "ok"},
      {"[18446744073709551616, 123456789012345678901234567890, -1e-400]", "ok"},
      {"\"scalar\"", "ok"},
      {"44444444444444444440000000000000000077916803846835", "ok"},
      {"1e400", "number out of range at line 1 column 1"},
      {"0.00001e-400", "ok"},
      {"-1" + std::string(400, '0') + "e-10", "number out of range at line 1 column 1"},
      {"1" + std::string(400, '0') + "e-500", "ok"},
      {"[1" + std::string(400, '0') + "e-10]", "number out of range at line 1 column 2"},
      {"false", "ok"},
      {"null ", "ok"},
      {"false2", "EOF while parsing a value at line 1 column 7"},
      {"nullx", "EOF while parsing a value at line 1 column 6"},
      {"[false2]", "expected value at line 1 column 2"},
      {"\"a\" \"b\"", "trailing characters at line 1 column 5"},
      {"12 x", "trailing characters at line 1 column 4"},
      {"null\n null", "trailing characters at line 2 column 2"},
      {"", "EOF while parsing a value at line 1 column 1"},
      {"  \n ", "EOF while parsing a value at line 2 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[01]", "invalid number at line 1 column 2"},
      {"[1.]", "invalid number at line 1 column 2"},
      {"[-]", "invalid number at line 1 column 2"},
      {"[1e400]", "number out of range at line 1 column 2"},
      {"[tru]", "expected value at line 1 column 2"},
      {"[nul]", "expected value at line 1 column 2"},
      {"{\"a\":\n  [1,\n   x]}", "expected value at line 3 column 4"},
      {"[\"\\x\"]", "invalid escape or lone surrogate in a string at line 1 column 2"},
      {"[\"\\ud800\"]", "invalid escape or lone surrogate in a string at line 1 column 2"},
      {"[\"\\udc00\"]", "invalid escape or lone surrogate in a string at line 1 column 2"},
      {"[\"\\ud800\\u0041\"]", "invalid escape or lone surrogate in a string at line 1 column 2"},
      {"[\"a\tb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {std::string("[\"a\0b\"]", 7), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {std::string("[1]\0", 4), "trailing characters at line 1 column 4"},
      {"[\"ok\",\n\"\xff\"]", "invalid UTF-8 at line 2 column 2"},
      {"[\"\xed\xa0\x80\"]", "invalid UTF-8 at line 1 column 3"},
      {"[\"open", "EOF while parsing a string at line 1 column 7"},
      {"[1,2", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing a value at line 1 column 7"},
      {"{\"a\":[1]", "EOF while parsing an object at line 1 column 9"},
      {"[1]x", "trailing characters at line 1 column 4"},
      {"[1] [2]", "trailing characters at line 1 column 5"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},  // a byte-order mark: see below
      {nest(128), "ok"},
      {nest(129), "recursion limit exceeded at line 1 column 129"},
      {"{\"skip\":" + nest(200) + "}", "recursion limit exceeded at line 1 column 136"},
  };
  // A bad escape is placed at the opening quote of its string, a control character or broken UTF-8
  // at the byte itself: a tab after ["a is reported at column 4, but the \x in ["\x"] at column 2.
  for (const auto& c : cases) {
    EXPECT_EQ(validate(c.text), c.expected) << c.text;
    // Kept apart from nlohmann: a byte-order mark, text after a NUL byte, nesting past the limit.
    const bool bom = c.text.rfind("\xef\xbb\xbf", 0) == 0;
    // The rows with a NUL byte are built with an explicit length, as a plain literal would end at
    // that byte.
    const bool nul = c.text.find('\0') != std::string::npos;
    // Read from the expected message instead of counted in the text, so a new row past the limit
    // is exempted by its message alone.
    const bool too_deep = std::string_view(c.expected).find("recursion") != std::string_view::npos;
    if (!bom && !nul && !too_deep) {
      // accept() gives a bare verdict, so this compares acceptance only; wording and position rest
      // on the row's own text.
      EXPECT_EQ(nlohmann::json::accept(c.text), std::string_view(c.expected) == "ok") << c.text;
    }
  }
}

TEST(JsonReader, ByteOrderMarkAndNulAreRefusedWhereNlohmannAcceptsThem) {
  // nlohmann skips a leading byte-order mark and stops at a NUL byte; our writer writes
  // neither, and a stored file holding one is refused.
  for (const std::string& text : {std::string("\xef\xbb\xbf{}"), std::string("{}\0junk", 7)}) {
    // Confirms that nlohmann still differs here. Without it, the exemptions in the table test
    // above could outlive their reason.
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    reader::Fault fault{};
    EXPECT_NE(validate(text, &fault), "ok") << text;
    EXPECT_EQ(fault, reader::Fault::Syntax) << text;
  }
}

// One Fault is reused through all calls, so each check also shows that the earlier kind is
// overwritten: the valid "[]" must put None over the Depth left before it.
TEST(JsonReader, FaultKinds) {
  reader::Fault fault{};
  validate("[1,]", &fault);
  EXPECT_EQ(fault, reader::Fault::Syntax);
  validate(nest(300), &fault);
  EXPECT_EQ(fault, reader::Fault::Depth);
  validate("[]", &fault);
  EXPECT_EQ(fault, reader::Fault::None);
  // An empty view without data reads as an empty text (no copy from a null pointer).
  EXPECT_EQ(validate(std::string_view(), &fault), "EOF while parsing a value at line 1 column 1");
  EXPECT_EQ(fault, reader::Fault::Syntax);
  // Decoding adds a third kind. "[1]" is well-formed, but its element does not fit the requested
  // type, so the fault is Data, placed at the element.
  auto r = base::json::codec::from_json<std::vector<std::string>>(std::string_view("[1]"), &fault);
  EXPECT_EQ(r.message(), "invalid type: integer `1`, expected a string at line 1 column 2");
  EXPECT_EQ(fault, reader::Fault::Data);
}

TEST(JsonReader, LoadFileReadsWholeFilesAndNamesTheCause) {
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("json-reader-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string big(200000, ' ');
  {
    // Both streams are temporaries that close at the end of their statement, so the content is
    // written before load_file opens the file.
    std::ofstream(dir / "a.json") << "[" << big << "1]";
    std::ofstream(dir / "empty.json");
  }
  auto loaded = reader::load_file(dir / "a.json");
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  // The three extra bytes are "[", "1" and "]": the view covers the text and no padding.
  EXPECT_EQ(loaded->view().size(), big.size() + 3);
  EXPECT_EQ(validate(loaded->view()), "ok");
  // An empty file loads; it is validation that refuses it.
  auto empty = reader::load_file(dir / "empty.json");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(reader::validate(*empty).message(), "EOF while parsing a value at line 1 column 1");
  EXPECT_EQ(reader::load_file(dir / "missing.json").message(), "No such file or directory");
  EXPECT_EQ(reader::load_file(dir).message(), "Is a directory");
  // /dev/zero never ends, and opening a FIFO without a writer normally blocks, so both have to be
  // refused by their type before any reading.
  EXPECT_EQ(reader::load_file("/dev/zero").message(), "not a regular file");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(reader::load_file(dir / "fifo").message(), "not a regular file");
  // The target is relative to the link's own folder. A link is accepted when the file behind it is
  // a regular one.
  std::filesystem::create_symlink("a.json", dir / "link.json");
  EXPECT_TRUE(reader::load_file(dir / "link.json").ok());
  std::filesystem::remove_all(dir);
}
