#pragma once
// Our own small TOML value tree. Records are written into it and read from it, so
// that the rest of the program never sees the TOML library's node types.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/result.hpp"

namespace base::toml::toml_value {

enum class DateTimeKind { OffsetDateTime, LocalDateTime, LocalDate, LocalTime };

// A TOML date, time or date-time, kept as the RFC 3339 text that TOML writes for it.
struct DateTime {
  std::string text;
  DateTimeKind kind = DateTimeKind::OffsetDateTime;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

struct Value;
struct Entry;
using Array = std::vector<Value>;

// Entries stand in the order they were added: declared key order for the text
// writer, byte order for the value writer and for parsed record files, document
// order for a parsed whole-store document.
struct Table {
  std::vector<Entry> entries;

  bool empty() const;
  std::size_t size() const;
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  void push_back(std::string key, Value value);
  // Adds or replaces `key`, keeping the entries in byte order of their keys.
  void insert_sorted(std::string key, Value value);
  bool is_byte_sorted() const;

  friend bool operator==(const Table& a, const Table& b);
};

struct Value {
  using Data = std::variant<std::string, std::int64_t, double, bool, DateTime, Array, Table>;
  Data data;

  // Defined below Entry: the table alternative needs the complete entry type.
  Value();
  Value(std::string s);
  Value(const char* s);
  Value(std::int64_t i);
  Value(int i);
  Value(double d);
  Value(bool b);
  Value(DateTime d);
  Value(Array a);
  Value(Table t);

  bool is_string() const { return std::holds_alternative<std::string>(data); }
  bool is_integer() const { return std::holds_alternative<std::int64_t>(data); }
  bool is_float() const { return std::holds_alternative<double>(data); }
  bool is_boolean() const { return std::holds_alternative<bool>(data); }
  bool is_date_time() const { return std::holds_alternative<DateTime>(data); }
  bool is_array() const { return std::holds_alternative<Array>(data); }
  bool is_table() const { return std::holds_alternative<Table>(data); }

  const std::string* string() const { return std::get_if<std::string>(&data); }
  const Array* array() const { return std::get_if<Array>(&data); }
  Array* array() { return std::get_if<Array>(&data); }
  const Table* table() const { return std::get_if<Table>(&data); }
  Table* table() { return std::get_if<Table>(&data); }

  friend bool operator==(const Value& a, const Value& b);
};

struct Entry {
  std::string key;
  Value value;

  friend bool operator==(const Entry& a, const Entry& b);
};

inline bool Table::empty() const { return entries.empty(); }
inline std::size_t Table::size() const { return entries.size(); }

inline Value::Value() : data(Table{}) {}
inline Value::Value(std::string s) : data(std::move(s)) {}
inline Value::Value(const char* s) : data(std::string(s)) {}
inline Value::Value(std::int64_t i) : data(i) {}
inline Value::Value(int i) : data(static_cast<std::int64_t>(i)) {}
inline Value::Value(double d) : data(d) {}
inline Value::Value(bool b) : data(b) {}
inline Value::Value(DateTime d) : data(std::move(d)) {}
inline Value::Value(Array a) : data(std::move(a)) {}
inline Value::Value(Table t) : data(std::move(t)) {}

// How the keys of each parsed table are ordered.
enum class ParsedOrder {
  Bytes,     // ascending byte order of the keys (record files, hand-written files)
  Document,  // the order in which the keys first appear in the text (whole-store document)
};

// Most levels of tables and arrays a stored record document may nest.
inline constexpr std::size_t kMaxDepth = 100;

struct ParseOptions {
  ParsedOrder order = ParsedOrder::Bytes;
  std::size_t max_depth = kMaxDepth;
  // A hand-written file (settings, declarations): every message begins with its
  // name and the place ("m.toml:3:7: invalid TOML: ..."), and text that is not
  // UTF-8 is refused before parsing. Empty for stored records, whose messages
  // begin "TOML ...".
  std::string_view file;
};

// One step of a key path into a document: a key, or an index into an array.
struct KeyStep {
  std::string key;
  std::size_t index = 0;
  bool is_index = false;
};

struct TextPosition {
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // from 1
};

// Where the value at `path` begins in `text`, a document that parses; a step that
// leads nowhere gives the place of the deepest value reached. Empty when the parser
// knows no place.
std::optional<TextPosition> position_of(std::string_view text, const std::vector<KeyStep>& path);

// Parses a TOML document. Never throws: syntax errors, invalid UTF-8, duplicate keys,
// out-of-range integers and nesting deeper than `max_depth` tables and arrays come back
// as an error naming the line and column where known.
base::Result<Table> parse_document(std::string_view text, const ParseOptions& options);
base::Result<Table> parse_document(std::string_view text, ParsedOrder order = ParsedOrder::Bytes);

}  // namespace base::toml::toml_value
