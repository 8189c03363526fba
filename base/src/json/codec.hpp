#pragma once
// The JSON record layer: every record type declares its keys once, in a table of
// fields (key and aliases, value codec, what absence gives in the object form and
// in the array form, when the writer leaves the key out), and one generic reader
// and one generic writer work from that table.
//
// Reading: an object whose keys may come in any order (unknown keys are skipped
// with their values), or an array of the values in declared order. Errors, each
// followed by " at line L column C":
//   "missing field `x`"        the first missing key in declared order, after defaults
//   "duplicate field `x`"      an alias counts as its key; the message names the key
//   "invalid length N, expected struct X with K elements"
//                              N: position of the first missing value without default
//   "trailing characters"      an array too long, or text after the top-level value
//   "unknown variant `v`, expected one of `a`, `b`, `c`" ("`a` or `b`" for two)
//   "invalid type: F, expected E"   E: "struct X", "a sequence", "a string", "u32",
//                              "variant identifier" ...
//   "invalid value: integer `N`, expected u32"   a count out of range
// `null` reads only into optional values. Counts are exact integers; floats take any
// JSON number.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/json/reader.hpp"
#include "base/src/json/writer.hpp"
#include "base/src/result.hpp"

namespace base::json::codec {

using reader::Value;
using writer::Writer;

// Fails with "invalid type: {what v is}, expected {expected}" at v.
bool fail_type(Value& v, std::string_view expected);
// "unknown variant `word`, expected ..." at `at`.
bool fail_variant(reader::Session& s, std::string_view word, std::span<const std::string_view> words,
                  std::size_t at);
// The expected part of an unknown-variant message: "one of `a`, `b`, `c`" or "`a` or `b`".
std::string expected_words(std::span<const std::string_view> words);

// ----- value codecs -------------------------------------------------------------

// Specialise with `static bool read(T&, Value&)`, `static void write(const T&,
// Writer&)` and `static std::string_view expected()` (the invalid-type text).
template <class T>
struct Codec;

// A string value as a view that lives as long as the read (the invalid-type error
// names "a string").
bool read_string_view(std::string_view& out, Value& v);

template <>
struct Codec<std::string> {
  static bool read(std::string& out, Value& v);
  static void write(const std::string& in, Writer& w) { w.string(in); }
  static std::string_view expected() { return "a string"; }
};

template <>
struct Codec<bool> {
  static bool read(bool& out, Value& v);
  static void write(const bool& in, Writer& w) { w.boolean(in); }
  static std::string_view expected() { return "a boolean"; }
};

bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view name, Value& v);

template <class U>
  requires std::is_same_v<U, std::uint8_t> || std::is_same_v<U, std::uint32_t> || std::is_same_v<U, std::uint64_t>
struct Codec<U> {
  static constexpr std::string_view name() {
    if constexpr (sizeof(U) == 1) return "u8";
    if constexpr (sizeof(U) == 4) return "u32";
    if constexpr (sizeof(U) == 8) return "u64";
  }
  static bool read(U& out, Value& v) {
    std::uint64_t n = 0;
    if (!read_unsigned(n, static_cast<std::uint64_t>(static_cast<U>(-1)), name(), v)) return false;
    out = static_cast<U>(n);
    return true;
  }
  static void write(const U& in, Writer& w) { w.u64(in); }
  static std::string_view expected() { return name(); }
};

template <>
struct Codec<float> {
  static bool read(float& out, Value& v);
  static void write(const float& in, Writer& w) { w.f32(in); }
  static std::string_view expected() { return "f32"; }
};

template <>
struct Codec<double> {
  static bool read(double& out, Value& v);
  static void write(const double& in, Writer& w) { w.f64(in); }
  static std::string_view expected() { return "f64"; }
};

// true: `v` is null (read through); false with no failure: something else, not read yet.
bool take_null(Value& v, bool& is_null);

template <class T>
struct Codec<std::optional<T>> {
  static bool read(std::optional<T>& out, Value& v) {
    bool is_null = false;
    if (!take_null(v, is_null)) return false;
    if (is_null) {
      out.reset();
      return true;
    }
    out.emplace();
    return Codec<T>::read(*out, v);
  }
  static void write(const std::optional<T>& in, Writer& w) {
    if (in) {
      Codec<T>::write(*in, w);
    } else {
      w.null();
    }
  }
  static std::string_view expected() { return Codec<T>::expected(); }
};

// Opens the list (or fails with the invalid-type error naming "a sequence").
bool begin_list(Value& v, reader::Array& out);

// Opens the list and hands each element to `on_element`, which returns false to stop
// the read as failed.
template <class F>
bool read_list_elements(Value& v, F&& on_element) {
  reader::Array a;
  if (!begin_list(v, a)) return false;
  Value element;
  for (;;) {
    const reader::Step step = reader::next_element(a, element);
    if (step == reader::Step::End) return true;
    if (step == reader::Step::Fail || !on_element(element)) return false;
  }
}

template <class T>
struct Codec<std::vector<T>> {
  static bool read(std::vector<T>& out, Value& v) {
    out.clear();
    return read_list_elements(v, [&out](Value& e) { return Codec<T>::read(out.emplace_back(), e); });
  }
  static void write(const std::vector<T>& in, Writer& w) {
    w.begin_array();
    for (const T& x : in) Codec<T>::write(x, w);
    w.end_array();
  }
  static std::string_view expected() { return "a sequence"; }
};

// Opens the map (or fails with the invalid-type error naming "a map").
bool begin_map(Value& v, reader::Object& out);

// Opens the map and hands each member's key, key offset and value to `on_member`,
// which returns false to stop the read as failed.
template <class F>
bool read_map_members(Value& v, F&& on_member) {
  reader::Object o;
  if (!begin_map(v, o)) return false;
  std::string_view key;
  std::size_t key_offset = 0;
  Value member;
  for (;;) {
    const reader::Step step = reader::next_field(o, key, key_offset, member);
    if (step == reader::Step::End) return true;
    if (step == reader::Step::Fail) return false;
    if (!on_member(key, key_offset, member)) return false;
  }
}

// A map of text to values, written in ascending byte order of the keys; a key given
// twice keeps the later value.
template <class V>
struct Codec<std::map<std::string, V>> {
  static bool read(std::map<std::string, V>& out, Value& v) {
    out.clear();
    return read_map_members(v, [&out](std::string_view key, std::size_t, Value& member) {
      V value{};
      if (!Codec<V>::read(value, member)) return false;
      // Keys usually come in order, as the writer writes them: a hint at the end makes
      // each insertion constant time.
      out.insert_or_assign(out.end(), std::string(key), std::move(value));
      return true;
    });
  }
  static void write(const std::map<std::string, V>& in, Writer& w) {
    w.begin_object();
    for (const auto& [k, x] : in) {
      w.key(k);
      Codec<V>::write(x, w);
    }
    w.end_object();
  }
  static std::string_view expected() { return "a map"; }
};

// A map of text to values whose keys must all differ: a key given twice fails with
// "duplicate key `k`". Written in the map's own order.
template <class V>
struct Codec<std::unordered_map<std::string, V>> {
  static bool read(std::unordered_map<std::string, V>& out, Value& v) {
    out.clear();
    return read_map_members(v, [&out, &v](std::string_view key, std::size_t key_offset, Value& member) {
      auto [slot, inserted] = out.try_emplace(std::string(key));
      if (!inserted) return reader::fail(*v.session, "duplicate key `" + std::string(key) + "`", key_offset);
      return Codec<V>::read(slot->second, member);
    });
  }
  static void write(const std::unordered_map<std::string, V>& in, Writer& w) {
    w.begin_object();
    for (const auto& [k, x] : in) {
      w.key(k);
      Codec<V>::write(x, w);
    }
    w.end_object();
  }
  static std::string_view expected() { return "a map"; }
};

// ----- enumerations ---------------------------------------------------------------

// An enumeration is stored as its word from the one word table
// (base::enum_words::EnumWords), as every other form of it is.

// Reads a word (or a one-key object whose value is null) as its index in `words`.
bool read_word(std::size_t& out, std::span<const std::string_view> words, Value& v);

template <enum_words::Worded E>
struct Codec<E> {
  static bool read(E& out, Value& v) {
    std::size_t index = 0;
    if (!read_word(index, enum_words::EnumWords<E>::words, v)) return false;
    out = static_cast<E>(index);
    return true;
  }
  static void write(const E& in, Writer& w) { w.string(enum_words::word(in)); }
  static std::string_view expected() { return "variant identifier"; }
};

// ----- records -------------------------------------------------------------------

// What a missing key (object form) or a missing trailing value (array form) gives.
enum class Absent : std::uint8_t {
  Error,    // "missing field" or "invalid length"
  Default,  // the record's default value for the field
};

enum class Omit : std::uint8_t {
  Never,      // always written (an absent optional value as null)
  WhenEmpty,  // left out when none, empty, false or zero
};

// Short names for the tables: what absence gives (E an error, D the default) and when
// the writer leaves the key out (N never, W when empty).
namespace shorthand {
inline constexpr Absent E = Absent::Error;
inline constexpr Absent D = Absent::Default;
inline constexpr Omit N = Omit::Never;
inline constexpr Omit W = Omit::WhenEmpty;
}  // namespace shorthand

struct FieldDesc {
  std::string_view key;
  std::vector<std::string_view> aliases;
  Absent in_object = Absent::Error;
  Absent in_array = Absent::Error;
  Omit omit = Omit::Never;
  bool (*read)(void* record, Value& v) = nullptr;
  // Reads the value as `read` does, with the same failures, and keeps nothing.
  bool (*check)(Value& v) = nullptr;
  void (*write)(const void* record, Writer& w) = nullptr;
  bool (*empty)(const void* record) = nullptr;
  const void* member = nullptr;  // the identity of the record member it holds
};

struct StructDesc {
  std::string expected;     // "struct EdgeRecord"
  std::string length_text;  // "struct EdgeRecord with 4 elements"
  std::vector<FieldDesc> fields;

  StructDesc(std::string_view name, std::vector<FieldDesc> fields);
  // The index of the field named `key` (or one of its aliases), or -1; tries `guess` first.
  int lookup(std::string_view key, std::size_t guess) const;
};

// Which fields of a record a read stores, one bit per field of its table. A field left
// out is still read as a full read reads it, with the same failures at the same places,
// and dropped: a reader of a few fields of a large file fails exactly where a full read
// fails, without building what it does not use.
struct FieldSet {
  std::uint64_t bits = ~std::uint64_t{0};  // all
  // False: the fields left out (and unknown keys) are passed over (reader::pass_over),
  // not read; for a reader that needs a few fields of a large file fast and can live
  // with a fault in the others going unseen.
  bool check_others = true;
  friend bool operator==(const FieldSet&, const FieldSet&) = default;
};

// The same fields, the others passed over unread.
constexpr FieldSet passing_over_others(FieldSet keep) {
  keep.check_others = false;
  return keep;
}

// Reads a record, storing the fields of `keep` only (`record` may be null when it keeps none).
bool read_struct(void* record, const StructDesc& d, Value& v, FieldSet keep = {});
void write_struct(const void* record, const StructDesc& d, Writer& w);

// Specialise with `static const StructDesc& desc();` for every record.
template <class R>
struct RecordSpec;

template <class R>
concept StructRecord = requires {
  { RecordSpec<R>::desc() } -> std::same_as<const StructDesc&>;
};

template <StructRecord R>
struct Codec<R> {
  static bool read(R& out, Value& v) { return read_struct(&out, RecordSpec<R>::desc(), v); }
  static void write(const R& in, Writer& w) { write_struct(&in, RecordSpec<R>::desc(), w); }
  static std::string_view expected() { return RecordSpec<R>::desc().expected; }
};

// ----- reading without keeping ----------------------------------------------------

// Reads a value of type T as Codec<T> does, with the same failures, keeping nothing.
// Strings, lists, optional values, maps and records are walked without being built;
// anything else is read into a scratch value (numbers, words and flags cost nothing).
template <class T>
struct Check {
  static bool read(Value& v) {
    T scratch{};
    return Codec<T>::read(scratch, v);
  }
};

template <>
struct Check<std::string> {
  static bool read(Value& v) {
    std::string_view text;
    return read_string_view(text, v);
  }
};

template <class T>
struct Check<std::optional<T>> {
  static bool read(Value& v) {
    bool is_null = false;
    if (!take_null(v, is_null)) return false;
    return is_null || Check<T>::read(v);
  }
};

template <class T>
struct Check<std::vector<T>> {
  static bool read(Value& v) { return read_list_elements(v, [](Value& element) { return Check<T>::read(element); }); }
};

template <class V>
struct Check<std::map<std::string, V>> {
  static bool read(Value& v) {
    return read_map_members(v, [](std::string_view, std::size_t, Value& member) { return Check<V>::read(member); });
  }
};

// A record with a table reads through read_struct (its Codec above), so its check does too.
template <StructRecord R>
struct Check<R> {
  static bool read(Value& v) { return read_struct(nullptr, RecordSpec<R>::desc(), v, FieldSet{0}); }
};

template <class M>
struct member_traits;
template <class R, class T>
struct member_traits<T R::*> {
  using record = R;
  using type = T;
};

template <class T>
bool is_empty_value(const T& x) {
  if constexpr (requires { x.empty(); }) {
    return x.empty();
  } else if constexpr (requires { x.has_value(); }) {
    return !x.has_value();
  } else {
    return x == T{};
  }
}

template <auto M>
bool read_member(void* record, Value& v) {
  using Tr = member_traits<decltype(M)>;
  return Codec<typename Tr::type>::read(static_cast<typename Tr::record*>(record)->*M, v);
}

template <auto M>
bool check_member(Value& v) {
  return Check<typename member_traits<decltype(M)>::type>::read(v);
}

// One address per record member, naming it in a FieldDesc.
template <auto M>
inline constexpr char kMemberTag = 0;

template <auto M>
void write_member(const void* record, Writer& w) {
  using Tr = member_traits<decltype(M)>;
  Codec<typename Tr::type>::write(static_cast<const typename Tr::record*>(record)->*M, w);
}

template <auto M>
bool member_is_empty(const void* record) {
  using Tr = member_traits<decltype(M)>;
  return is_empty_value(static_cast<const typename Tr::record*>(record)->*M);
}

template <auto M>
FieldDesc field(std::string_view key, Absent in_object, Absent in_array, Omit omit,
                std::vector<std::string_view> aliases = {}) {
  FieldDesc f;
  f.key = key;
  f.aliases = std::move(aliases);
  f.in_object = in_object;
  f.in_array = in_array;
  f.omit = omit;
  f.read = &read_member<M>;
  f.check = &check_member<M>;
  f.write = &write_member<M>;
  f.empty = &member_is_empty<M>;
  f.member = &kMemberTag<M>;
  return f;
}

// The fields of R's table that hold the given members; every member must be in the table.
FieldSet field_set_of(const StructDesc& d, std::initializer_list<const void*> members);
template <StructRecord R, auto... Members>
  requires(std::is_same_v<typename member_traits<decltype(Members)>::record, R> && ...)
FieldSet field_set() {
  static const FieldSet set = field_set_of(RecordSpec<R>::desc(), {&kMemberTag<Members>...});
  return set;
}

// ----- entry points ---------------------------------------------------------------

template <class T>
bool read_root(void* out, Value& root) {
  return Codec<T>::read(*static_cast<T*>(out), root);
}

// Reads a whole text as one value: every record, or one positioned error.
template <class T>
Result<T> from_json(const reader::PaddedText& text, reader::Fault* fault = nullptr) {
  T out{};
  if (Status s = reader::read(text, Codec<T>::expected(), &read_root<T>, &out, fault); !s) return s.error();
  return out;
}

template <class T>
Result<T> from_json(std::string_view text, reader::Fault* fault = nullptr) {
  return from_json<T>(reader::PaddedText(text), fault);
}

// ----- lists of records, some fields kept --------------------------------------------

template <StructRecord R>
struct ListRead {
  std::vector<R>* out = nullptr;
  FieldSet keep;
};

template <StructRecord R>
bool read_list_element(void* context, Value& element) {
  auto& c = *static_cast<ListRead<R>*>(context);
  return read_struct(&c.out->emplace_back(), RecordSpec<R>::desc(), element, c.keep);
}

// As Codec<std::vector<R>>::read, each element through read_list_element.
template <StructRecord R>
bool read_list_root(void* context, Value& root) {
  return read_list_elements(root, [context](Value& element) { return read_list_element<R>(context, element); });
}

// The records of a list, each with only the fields of `keep` stored: those fields as
// from_json<std::vector<R>> gives them, and exactly its failure.
template <StructRecord R>
Result<std::vector<R>> list_from_json(const reader::PaddedText& text, FieldSet keep, reader::Fault* fault = nullptr) {
  std::vector<R> out;
  ListRead<R> context{&out, keep};
  if (Status s = reader::read(text, Codec<std::vector<R>>::expected(), &read_list_root<R>, &context, fault); !s) {
    return s.error();
  }
  return out;
}

// The records of a list file read piece by piece (reader::read_list_in_pieces), each with
// only the fields of `keep` stored; none when the file has to be read whole, and then
// load_file and list_from_json give the records or the failure.
template <StructRecord R>
std::optional<std::vector<R>> list_from_file_in_pieces(const std::filesystem::path& path, FieldSet keep,
                                                       std::size_t piece_bytes = reader::kPieceBytes) {
  std::vector<R> out;
  ListRead<R> context{&out, keep};
  if (!reader::read_list_in_pieces(path, &read_list_element<R>, &context, piece_bytes)) return std::nullopt;
  return out;
}

template <StructRecord R, class Each>
struct EachRead {
  Each* each = nullptr;
  FieldSet keep;
};

template <StructRecord R, class Each>
bool each_piece_wanted(void* context, std::string_view piece) {
  return static_cast<EachRead<R, Each>*>(context)->each->wanted(piece);
}

template <StructRecord R, class Each>
bool read_each_element(void* context, Value& element) {
  auto& c = *static_cast<EachRead<R, Each>*>(context);
  R record{};
  if (!read_struct(&record, RecordSpec<R>::desc(), element, c.keep)) return false;
  c.each->add(std::move(record));
  return true;
}

// As list_from_file_in_pieces, each record handed to `each.add(record)` as soon as it is
// read, none kept: false when the file has to be read whole, and the records handed
// over by then are the caller's to drop. `each.wanted(piece)` tells which pieces of
// the text are parsed at all (reader::read_list_in_pieces).
template <StructRecord R, class Each>
bool each_from_file_in_pieces(const std::filesystem::path& path, FieldSet keep, Each& each,
                              std::size_t piece_bytes = reader::kPieceBytes) {
  EachRead<R, Each> context{&each, keep};
  return reader::read_list_in_pieces(path, &read_each_element<R, Each>, &context, piece_bytes,
                                     &each_piece_wanted<R, Each>);
}

// The pretty text of a value, without a final line feed.
template <class T>
std::string to_json(const T& value) {
  Writer w;
  Codec<T>::write(value, w);
  return std::move(w).text();
}

// The text of a value as an element of a pretty list (writer::split_pretty_list's pieces).
template <class T>
std::string to_pretty_element(const T& value) {
  Writer w;
  w.begin_array();
  Codec<T>::write(value, w);
  w.end_array();
  std::string text = std::move(w).text();
  return text.substr(4, text.size() - 6);  // without "[\n  " and "\n]"
}

// The compact text of a value: no white space between tokens.
template <class T>
std::string to_compact_json(const T& value) {
  Writer w(writer::Layout::Compact);
  Codec<T>::write(value, w);
  return std::move(w).text();
}

}  // namespace base::json::codec
