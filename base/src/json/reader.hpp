#pragma once
// Reading JSON text in document order without building a tree. A thin layer over
// simdjson's On-Demand parser, the only file that includes it: values are read as
// the caller walks them, each one pointing back into the text, so an error carries
// the line and column of the value, key or bracket it is about.
//
// Every function returns false (or Step::Fail) once the read has failed; the
// session then holds the message and its place, and the entry points turn it into
// "{message} at line {line} column {column}". Nesting deeper than kMaxDepth fails,
// also inside values that are skipped.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace base::json::reader {

inline constexpr std::size_t kMaxDepth = 128;

enum class Type : std::uint8_t { Object, Array, String, Number, Boolean, Null };

// What made a read fail.
enum class Fault : std::uint8_t {
  None,
  Syntax,  // the text is not JSON
  Depth,   // nested deeper than kMaxDepth
  Data,    // JSON, but not the value the reader wanted
};

struct Session;

// One value of the text, not read yet. Read it (or skip it) exactly once, before
// the object or array holding it moves on.
struct Value {
  Session* session = nullptr;
  alignas(8) unsigned char raw[24] = {};
};

struct Object {
  Session* session = nullptr;
  alignas(8) unsigned char raw[48] = {};
  bool started = false;
};

struct Array {
  Session* session = nullptr;
  alignas(8) unsigned char raw[48] = {};
  bool started = false;
};

struct Number {
  enum class Kind : std::uint8_t { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;     // Unsigned: every integer from 0 up
  std::int64_t i = 0;      // Signed: negative integers
  double d = 0.0;          // Float: a fraction, an exponent, or an integer beyond 64 bits
  std::string_view token;  // the number as written
  std::size_t at = 0;      // its offset in the text
};

enum class Step : std::uint8_t { Item, End, Fail };

// The JSON type of the value, from its first byte.
bool type(Value& v, Type& out);
// Byte offset of the value's first byte in the text.
std::size_t offset(Value& v);

// The unescaped string; the view lives as long as the read.
bool get_string(Value& v, std::string_view& out);
bool get_bool(Value& v, bool& out);
bool get_number(Value& v, Number& out);
bool get_null(Value& v);

bool begin_object(Value& v, Object& out);
// The next member: its unescaped key, the offset of the key's opening quote, and its value.
Step next_field(Object& o, std::string_view& key, std::size_t& key_offset, Value& value);
// The same, told the key that most likely comes next (holding no quote or backslash):
// a member with exactly that key gives `likely` itself as its key, without a scan.
Step next_field(Object& o, std::string_view likely, std::string_view& key, std::size_t& key_offset, Value& value);
// Leaves an object before its end: the members not walked are passed over (as by
// pass_over) when the object or array holding it moves on.
void leave(Object& o);
bool begin_array(Value& v, Array& out);
Step next_element(Array& a, Value& value);

// Reads the value through and drops it; the text is checked as if it were read.
bool skip(Value& v);
// Steps over the value faster: only its brackets are matched (the parser has checked
// the bytes and where strings end); the numbers, words and escapes inside are not read,
// so a fault among them goes unseen.
bool pass_over(Value& v);

// Offset of the bracket that closed the object or array whose walk just gave End.
std::size_t closing_offset(Session& s);

// How the generic errors show a value ("string \"x\"", "integer `5`", "floating point
// `1.5`", "boolean `true`", "null", "sequence", "map"). Reads a scalar through; false
// when it is not valid JSON.
bool describe(Value& v, std::string& out);

// Marks the read as failed with a data error at `at` and gives false.
bool fail(Session& s, std::string message, std::size_t at);
inline bool fail(Value& v, std::string message) { return fail(*v.session, std::move(message), offset(v)); }
Fault fault(const Session& s);

// Text followed by the zero bytes the parser may read past its end.
class PaddedText {
 public:
  PaddedText() = default;
  explicit PaddedText(std::string_view text);
  std::string_view view() const { return {data_.get(), size_}; }
  // Bytes of room to allocate beyond the text.
  static std::size_t padding();

 private:
  friend Result<PaddedText> load_file(const std::filesystem::path& path);
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// Reads a whole regular file (a link to one counts) straight into a padded buffer;
// anything else is refused. The error names the cause only; callers word it with the
// file's name.
Result<PaddedText> load_file(const std::filesystem::path& path);

// The top-level value is handed to `read`; after it, only white space may follow.
// A top-level value that is not an object or an array fails with "invalid type:
// ..., expected {expected}". `fault`, when given, tells what made the read fail.
using ReadRoot = bool (*)(void* context, Value& root);
Status read(const PaddedText& text, std::string_view expected, ReadRoot read_root, void* context,
            Fault* fault = nullptr);

// The size of the pieces that read_list_in_pieces parses at a time.
inline constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// A faster read of a file whose text is one list (large ones above all): the file is read
// and parsed a piece of about `piece_bytes` at a time, each piece a run of whole elements
// cut after a "}" that begins a line indented by two spaces (as the writer lays out a
// list of records), with one small parser; every element goes to `read_element`, in
// order, as `read` of the whole text would hand it over. True when every element was
// read so. False when the text has to be read whole: the file cannot be read here, a
// piece does not fall at element boundaries, or the text or an element is not what the
// reader wants; load_file and read then give the exact result or failure. A piece is
// read only when it is valid JSON, so a true here means `read` of the whole text holds
// the same elements. Elements read before a false are the caller's to drop.
// `wanted`, when given, sees each piece's text before it is parsed: a piece it turns down
// is not parsed at all (nor checked), and none of its elements is handed over.
using PieceFilter = bool (*)(void* context, std::string_view piece);
bool read_list_in_pieces(const std::filesystem::path& path, ReadRoot read_element, void* context,
                         std::size_t piece_bytes = kPieceBytes, PieceFilter wanted = nullptr);

// Checks that the text is one JSON value, nested at most kMaxDepth deep.
Status validate(const PaddedText& text, Fault* fault = nullptr);

// Line and column (from 1; columns in bytes) of a byte offset.
std::string position_text(std::string_view text, std::size_t offset);

}  // namespace base::json::reader
