#pragma once
// The TOML record layer: every record type describes its keys once, in a table of
// fields (key, required or defaulted, omission rule, value type), and the generic
// writers and readers below work from that table. Stored records and hand-written
// files (settings, declarations) are read by the same code; the reader chosen
// decides the wording of errors and how strictly values are taken.
//
// Two writers: the text writer (a record's keys in declared key order; its text is the
// checksum text) and the value writer (a tree whose tables hold their keys in byte
// order). Two record readers: the record-file reader (a record file's `record` value:
// keys in byte order, a date-time accepted where text is expected) and the whole-store
// document reader (the older single-file store: document order, a date-time refused
// where text is expected). Two readers of hand-written files: declarations and
// settings (keys in declared order, every required key checked first, a date-time
// refused where text is expected; the settings reader takes no positional form). The
// readers take a table or the positional form (an array of the values in declared key
// order); unknown keys are skipped. A field may have a second name that the readers
// take (never written); a table naming one field twice that way is refused.
//
// The record readers' errors use the wording of the usual generic reader errors
// ("missing field `x`", "invalid type: ..., expected struct X", "unknown variant `x`,
// expected ...", "invalid length N, expected ...") followed by the key path. The
// readers of hand-written files put the file and the key path first and name a value's
// kind the way people say it ("a string", "an integer").

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/result.hpp"
#include "base/src/toml/toml_render.hpp"
#include "base/src/toml/toml_value.hpp"

namespace base::toml::record_codec {

using toml_render::KeyOrder;
using toml_value::Array;
using toml_value::Table;
using toml_value::Value;

enum class Reader {
  RecordFile,    // a record file's `record` value
  WholeStore,    // the whole-store TOML document of the older single-file store
  Declarations,  // a declarations file: "<file>: `a.b`: invalid type: a string, expected ..."
  Settings,      // a settings table: "<file>: `a.b` must be a string, not an integer"; no positional form
};

// The readers of hand-written files.
inline bool hand_written(Reader r) { return r == Reader::Declarations || r == Reader::Settings; }

struct ReadContext {
  struct Step {
    std::string_view key;
    std::size_t index = 0;
    bool is_index = false;
  };

  Reader reader = Reader::RecordFile;
  std::string_view file;  // the hand-written file that messages name
  std::vector<Step> path;
  std::string error;
  // The key path of the value that failed, kept beyond the document's lifetime.
  std::vector<toml_value::KeyStep> failed_at;
  // What the field being read expects, in its field table's words ("a list of
  // facts"); the value's own codec says it otherwise. Cleared one level down.
  std::string_view expected;

  // Sets the error (message and the key path) and gives false.
  bool fail(std::string message);
  void push(std::string_view key) {
    path.push_back(Step{key, 0, false});
    expected = {};
  }
  void push(std::size_t index) {
    path.push_back(Step{{}, index, true});
    expected = {};
  }
  void pop() { path.pop_back(); }
};

// A context for reading the value found at the key path `keys` of `file`.
inline ReadContext context_at(Reader reader, std::string_view file, std::initializer_list<std::string_view> keys) {
  ReadContext c;
  c.reader = reader;
  c.file = file;
  for (std::string_view key : keys) c.push(key);
  return c;
}

struct WriteContext {
  std::vector<ReadContext::Step> path;
  std::string error;
  bool fail(std::string message);
};

// What the reader sees in `v`, worded like the generic errors: `string "x"`, `integer
// `5``, `floating point `1.5``, `boolean `true``, `sequence`, `map`. The record-file
// reader sees a date-time as a string; the whole-store reader as a one-key table. The
// readers of hand-written files name the kind alone: "a string", "a date", "an array".
std::string unexpected(const Value& v, const ReadContext& c);
// The text of a string, or of a date-time for the record-file reader; null otherwise.
const std::string* text_of(const Value& v, const ReadContext& c);

bool fail_type(const Value& v, ReadContext& c, std::string_view expected);
// "unknown variant `x`, expected one of ..." with the accepted words.
bool fail_variant(std::string_view word, const std::string_view* words, std::size_t count, ReadContext& c);

// ----- value codecs -------------------------------------------------------------

template <class T>
struct Codec;

// An enumeration is stored as its word from its one word table.
using enum_words::EnumWords;

bool read_enum_index(std::size_t& out, std::string_view name, const std::string_view* words,
                     std::size_t count, const Value& v, ReadContext& c);

template <enum_words::Worded E>
struct Codec<E> {
  static bool read(E& out, const Value& v, ReadContext& c) {
    std::size_t index = 0;
    if (!read_enum_index(index, EnumWords<E>::name, EnumWords<E>::words.data(), EnumWords<E>::words.size(), v,
                         c)) {
      return false;
    }
    out = static_cast<E>(index);
    return true;
  }
  static bool write(const E& in, Value& out, KeyOrder, WriteContext& w) {
    auto index = static_cast<std::size_t>(in);
    if (index >= EnumWords<E>::words.size()) return w.fail("enumeration value out of range");
    out = Value(std::string(EnumWords<E>::words[index]));
    return true;
  }
};

template <>
struct Codec<std::string> {
  static bool read(std::string& out, const Value& v, ReadContext& c);
  static bool write(const std::string& in, Value& out, KeyOrder, WriteContext&);
};

template <>
struct Codec<bool> {
  static bool read(bool& out, const Value& v, ReadContext& c);
  static bool write(const bool& in, Value& out, KeyOrder, WriteContext&);
};

template <>
struct Codec<std::uint32_t> {
  static bool read(std::uint32_t& out, const Value& v, ReadContext& c);
  static bool write(const std::uint32_t& in, Value& out, KeyOrder, WriteContext&);
};

template <>
struct Codec<std::int64_t> {
  static bool read(std::int64_t& out, const Value& v, ReadContext& c);
  static bool write(const std::int64_t& in, Value& out, KeyOrder, WriteContext&);
};

template <>
struct Codec<std::uint64_t> {
  static bool read(std::uint64_t& out, const Value& v, ReadContext& c);
  static bool write(const std::uint64_t& in, Value& out, KeyOrder, WriteContext& w);
};

// A float; an integer is taken as the float of its value.
template <>
struct Codec<double> {
  static bool read(double& out, const Value& v, ReadContext& c);
  static bool write(const double& in, Value& out, KeyOrder, WriteContext&);
};

template <class T>
struct Codec<std::optional<T>> {
  static bool read(std::optional<T>& out, const Value& v, ReadContext& c) {
    out.emplace();
    return Codec<T>::read(*out, v, c);
  }
  static bool write(const std::optional<T>& in, Value& out, KeyOrder order, WriteContext& w) {
    if (!in) return w.fail("an absent value cannot be written");
    return Codec<T>::write(*in, out, order, w);
  }
};

const Array* sequence_of(const Value& v, ReadContext& c);

template <class T>
struct Codec<std::vector<T>> {
  static bool read(std::vector<T>& out, const Value& v, ReadContext& c) {
    const Array* a = sequence_of(v, c);
    if (a == nullptr) return false;
    out.clear();
    out.resize(a->size());
    for (std::size_t i = 0; i < a->size(); ++i) {
      c.push(i);
      if (!Codec<T>::read(out[i], (*a)[i], c)) return false;
      c.pop();
    }
    return true;
  }
  static bool write(const std::vector<T>& in, Value& out, KeyOrder order, WriteContext& w) {
    Array items;
    items.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      w.path.push_back(ReadContext::Step{{}, i, true});
      if (!Codec<T>::write(in[i], items[i], order, w)) return false;
      w.path.pop_back();
    }
    out = Value(std::move(items));
    return true;
  }
};

// ----- struct records -------------------------------------------------------------

enum class Need {
  Required,            // missing in a table or a positional array: error
  Defaulted,           // missing: the field keeps its default
  RequiredPositional,  // defaulted in a table, required in the positional form
};

enum class Omit {
  Never,        // always written
  WhenDefault,  // left out when equal to the default value (empty, zero, false, absent)
  WhenInitial,  // left out when equal to the member's initial value in a default-made record
};

struct FieldDesc {
  std::string_view key;
  std::string_view alias;  // a second name the readers take for the key; never written
  bool required = false;
  bool positional_required = false;
  std::string_view expected;  // what a wrong value is told it should be; empty: the codec's word
  bool (*read)(void* record, const Value& v, ReadContext& c) = nullptr;
  bool (*omitted)(const void* record) = nullptr;  // null: never omitted
  bool (*write)(const void* record, Value& out, KeyOrder order, WriteContext& w) = nullptr;

  // The field, also read under `other`; a table holding both is a duplicate of the key.
  FieldDesc read_also_as(std::string_view other) const {
    FieldDesc f = *this;
    f.alias = other;
    return f;
  }
};

// How the whole-store document reader takes a date-time where the record is expected.
enum class DateTimeRecord {
  Refused,        // an invalid type, like any other value that is not a table
  OneKeyTable,    // a table whose one key names no field (comments, extra fields)
};

// Each table is built once and never destroyed (`static const StructDesc& d = *new
// StructDesc(...)`): a detached worker may still read or write records while the
// process's statics are destroyed.
struct StructDesc {
  std::string_view name;  // "IssueRecord"
  std::vector<FieldDesc> fields;
  std::vector<std::size_t> byte_order;  // field indices by byte order of their keys
  DateTimeRecord date_time = DateTimeRecord::Refused;

  StructDesc(std::string_view name, std::vector<FieldDesc> fields,
             DateTimeRecord date_time = DateTimeRecord::Refused);
  // The field that `key` names, by its key or its alias; -1 for none.
  int lookup(std::string_view key) const;
};

bool read_struct(void* record, const StructDesc& d, const Value& v, ReadContext& c);
bool write_struct(const void* record, const StructDesc& d, Table& out, KeyOrder order, WriteContext& w);

// Specialise with `static const StructDesc& desc();` for every struct record.
template <class R>
struct RecordSpec;

template <class R>
concept StructRecord = requires {
  { RecordSpec<R>::desc() } -> std::same_as<const StructDesc&>;
};

template <StructRecord R>
struct Codec<R> {
  // A nested record starts from its own default, not from the member's initial value.
  static bool read(R& out, const Value& v, ReadContext& c) {
    out = R{};
    return read_struct(&out, RecordSpec<R>::desc(), v, c);
  }
  static bool write(const R& in, Value& out, KeyOrder order, WriteContext& w) {
    Table t;
    if (!write_struct(&in, RecordSpec<R>::desc(), t, order, w)) return false;
    out = Value(std::move(t));
    return true;
  }
};

template <class M>
struct member_traits;
template <class R, class T>
struct member_traits<T R::*> {
  using record = R;
  using type = T;
};

template <auto M>
bool read_member(void* record, const Value& v, ReadContext& c) {
  using Tr = member_traits<decltype(M)>;
  return Codec<typename Tr::type>::read(static_cast<typename Tr::record*>(record)->*M, v, c);
}

template <auto M>
bool write_member(const void* record, Value& out, KeyOrder order, WriteContext& w) {
  using Tr = member_traits<decltype(M)>;
  return Codec<typename Tr::type>::write(static_cast<const typename Tr::record*>(record)->*M, out, order, w);
}

template <auto M>
bool member_is_default(const void* record) {
  using Tr = member_traits<decltype(M)>;
  return static_cast<const typename Tr::record*>(record)->*M == typename Tr::type{};
}

template <auto M>
bool member_is_initial(const void* record) {
  using Tr = member_traits<decltype(M)>;
  static const typename Tr::record initial{};
  return static_cast<const typename Tr::record*>(record)->*M == initial.*M;
}

// `expected` words what the field takes where its codec's word does not fit
// ("a list of facts" rather than "a sequence").
template <auto M>
FieldDesc field(std::string_view key, Need need, Omit omit, std::string_view expected = {}) {
  FieldDesc f;
  f.key = key;
  f.expected = expected;
  f.required = need == Need::Required;
  f.positional_required = need != Need::Defaulted;
  f.read = &read_member<M>;
  switch (omit) {
    case Omit::Never: f.omitted = nullptr; break;
    case Omit::WhenDefault: f.omitted = &member_is_default<M>; break;
    case Omit::WhenInitial: f.omitted = &member_is_initial<M>; break;
  }
  f.write = &write_member<M>;
  return f;
}

// ----- entry points ---------------------------------------------------------------

// Reads `v` with a context set up by the caller: the reader, the file and the key
// path that leads to `v`.
template <class T>
base::Result<T> read_value(const Value& v, ReadContext c) {
  T out{};
  if (!Codec<T>::read(out, v, c)) return base::error(std::move(c.error));
  return out;
}

template <class T>
base::Result<T> read_value(const Value& v, Reader reader) {
  ReadContext c;
  c.reader = reader;
  return read_value<T>(v, std::move(c));
}

// The record-file reader.
template <class T>
base::Result<T> from_record_file(const Value& v) {
  return read_value<T>(v, Reader::RecordFile);
}

// The whole-store document reader. On a failure `failed_at` receives the key path
// of the value that failed, so that the caller can point into the text.
template <class T>
base::Result<T> from_store_document(const Value& v, std::vector<toml_value::KeyStep>* failed_at = nullptr) {
  ReadContext c;
  c.reader = Reader::WholeStore;
  T out{};
  if (!Codec<T>::read(out, v, c)) {
    if (failed_at != nullptr) *failed_at = std::move(c.failed_at);
    return base::error(std::move(c.error));
  }
  return out;
}

template <class T>
base::Result<Value> write_value(const T& x, KeyOrder order) {
  Value out;
  WriteContext w;
  if (!Codec<T>::write(x, out, order, w)) return base::error(std::move(w.error));
  return out;
}

template <StructRecord R>
base::Result<Table> write_table(const R& r, KeyOrder order) {
  Table out;
  WriteContext w;
  if (!write_struct(&r, RecordSpec<R>::desc(), out, order, w)) return base::error(std::move(w.error));
  return out;
}

// The text writer's table: the record's keys in declared key order.
template <StructRecord R>
base::Result<Table> to_toml_table(const R& r) {
  return write_table(r, KeyOrder::Declared);
}

// The value writer's tree: every table's keys in byte order.
template <StructRecord R>
base::Result<Table> to_toml_value(const R& r) {
  return write_table(r, KeyOrder::Sorted);
}

// The checksum text: the record alone as a TOML document, by the text writer.
template <StructRecord R>
base::Result<std::string> to_toml_text(const R& r) {
  auto t = to_toml_table(r);
  if (!t) return t.error();
  return toml_render::render_document(*t, KeyOrder::Declared, toml_render::Form::Compact);
}

}  // namespace base::toml::record_codec
