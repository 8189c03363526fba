/*
 * Reads JSON values from the reader into C++ values, checking each value's type before taking it,
 * and writes structs back out. Structs are driven by a StructDesc table: read_struct picks the
 * object or the array form, and both pass each member through read_field, where a FieldSet decides
 * whether it is stored, checked or passed over. A false result ends the read and is handed
 * straight up through the callers. Field positions in the table, bits in a FieldSet and bits in
 * the mask of seen keys all share one numbering.
 */
#include "base/src/json/codec.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace base::json::codec {

using reader::Number;
using reader::Step;
using reader::Type;

bool fail_type(Value& v, std::string_view expected) {
  // The offset is taken before describe works on the value, so that the error points at its start.
  const std::size_t at = reader::offset(v);
  std::string found;
  if (!reader::describe(v, found)) return false;
  return reader::fail(*v.session, fmt::format("invalid type: {}, expected {}", found, expected), at);
}

// Gives "`a`", "`a` or `b`" or "one of `a`, `b`, `c`" for one, two or three words.
std::string expected_words(std::span<const std::string_view> words) {
  if (words.empty()) return "no variants";
  if (words.size() == 1) return fmt::format("`{}`", words[0]);
  if (words.size() == 2) return fmt::format("`{}` or `{}`", words[0], words[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", words[i]);
  }
  return out;
}

bool fail_variant(reader::Session& s, std::string_view word, std::span<const std::string_view> words,
                  std::size_t at) {
  return reader::fail(s, fmt::format("unknown variant `{}`, expected {}", word, expected_words(words)), at);
}

bool read_string_view(std::string_view& out, Value& v) {
  Type t{};
  if (!reader::type(v, t)) return false;
  if (t != Type::String) return fail_type(v, Codec<std::string>::expected());
  return reader::get_string(v, out);
}

bool Codec<std::string>::read(std::string& out, Value& v) {
  std::string_view text;
  if (!read_string_view(text, v)) return false;
  out.assign(text);
  return true;
}

bool Codec<bool>::read(bool& out, Value& v) {
  Type t{};
  if (!reader::type(v, t)) return false;
  if (t != Type::Boolean) return fail_type(v, expected());
  return reader::get_bool(v, out);
}

namespace {

// A number where `name` is expected; `at` takes its offset.
bool take_number(Number& n, std::size_t& at, std::string_view name, Value& v) {
  Type t{};
  if (!reader::type(v, t)) return false;
  if (t != Type::Number) return fail_type(v, name);
  if (!reader::get_number(v, n)) return false;
  at = n.at;
  return true;
}

}  // namespace

// `max` is the largest value accepted and `name` only serves the messages: with 255 and "u8", 255
// is stored and 256 is refused as "invalid value: integer `256`, expected u8". `out` is written
// only on success.
bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view name, Value& v) {
  Number n;
  std::size_t at = 0;
  if (!take_number(n, at, name, v)) return false;
  switch (n.kind) {
    case Number::Kind::Unsigned:
      if (n.u > max) return reader::fail(*v.session, fmt::format("invalid value: integer `{}`, expected {}", n.u, name), at);
      out = n.u;
      return true;
    // A number of the Signed kind is refused without a look at its value.
    case Number::Kind::Signed:
      return reader::fail(*v.session, fmt::format("invalid value: integer `{}`, expected {}", n.i, name), at);
    // A floating point number is refused even when it is whole, so 1.0 does not read as 1.
    case Number::Kind::Float:
      return reader::fail(*v.session,
                          fmt::format("invalid type: floating point `{}`, expected {}", writer::f64_text(n.d), name), at);
  }
  return false;
}

namespace {

// Any JSON number, rounded once from its decimal text to F.
template <class F>
bool read_float(F& out, std::string_view name, Value& v) {
  Number n;
  std::size_t at = 0;
  if (!take_number(n, at, name, v)) return false;
  const char* first = n.token.data();
  const char* last = first + n.token.size();
  // Parsing the token straight to F rounds once; going through double first could round a float
  // twice.
  const auto res = std::from_chars(first, last, out);
  if (res.ec == std::errc() && res.ptr == last) return true;
  // Out of range: too small becomes zero (or a subnormal), too large is refused.
  const double d = n.kind == Number::Kind::Float    ? n.d
                   : n.kind == Number::Kind::Signed ? static_cast<double>(n.i)
                                                    : static_cast<double>(n.u);
  // from_chars leaves `out` untouched when out of range, so the value is taken from the reader's
  // number instead. For a float, 1e39 exceeds the maximum of about 3.4e38 and is refused, while
  // 1e-50 passes and becomes zero in the cast below.
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<F>::max())) {
    return reader::fail(*v.session, fmt::format("invalid value: floating point `{}`, expected {}", n.token, name), at);
  }
  out = static_cast<F>(d);
  return true;
}

}  // namespace

bool Codec<float>::read(float& out, Value& v) { return read_float(out, "f32", v); }
bool Codec<double>::read(double& out, Value& v) { return read_float(out, "f64", v); }

// Consumes the value only when it is null; otherwise `v` is left for the caller to read as its
// real type.
bool take_null(Value& v, bool& is_null) {
  Type t{};
  if (!reader::type(v, t)) return false;
  is_null = t == Type::Null;
  return !is_null || reader::get_null(v);
}

bool begin_list(Value& v, reader::Array& out) {
  Type t{};
  if (!reader::type(v, t)) return false;
  if (t != Type::Array) return fail_type(v, "a sequence");
  return reader::begin_array(v, out);
}

bool begin_map(Value& v, reader::Object& out) {
  Type t{};
  if (!reader::type(v, t)) return false;
  if (t != Type::Object) return fail_type(v, "a map");
  return reader::begin_object(v, out);
}

// `out` receives the index of the matching word in `words`. It may already be set when a later
// check of the object form fails, so it counts only when the result is true.
bool read_word(std::size_t& out, std::span<const std::string_view> words, Value& v) {
  Type t{};
  if (!reader::type(v, t)) return false;
  const std::size_t at = reader::offset(v);
  auto match = [&](std::string_view word, std::size_t word_at) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i] == word) {
        out = i;
        return true;
      }
    }
    return fail_variant(*v.session, word, words, word_at);
  };
  if (t == Type::String) {
    std::string_view word;
    if (!reader::get_string(v, word)) return false;
    return match(word, at);
  }
  if (t != Type::Object) return fail_type(v, "variant identifier");
  // A unit variant may also come as {"Word": null}.
  reader::Object o;
  if (!reader::begin_object(v, o)) return false;
  auto not_unit = [&] { return reader::fail(*v.session, "invalid type: map, expected variant identifier", at); };
  std::string_view key;
  std::size_t key_offset = 0;
  Value member;
  Step step = reader::next_field(o, key, key_offset, member);
  if (step == Step::Fail) return false;
  // An empty object names no variant.
  if (step == Step::End) return not_unit();
  if (!match(key, key_offset)) return false;
  Type member_type{};
  if (!reader::type(member, member_type)) return false;
  if (member_type != Type::Null) return not_unit();
  if (!reader::get_null(member)) return false;
  // The object must end after its one member, so {"A": null, "B": null} is refused here.
  step = reader::next_field(o, key, key_offset, member);
  if (step == Step::Fail) return false;
  if (step == Step::Item) return not_unit();
  return true;
}

// Members are initialised in the order the class declares them, so `length_text` has to be
// declared before `fields`, which moves `fields_` away. One field gives "struct P with 1 element",
// two give "2 elements".
StructDesc::StructDesc(std::string_view name, std::vector<FieldDesc> fields_)
    : expected(fmt::format("struct {}", name)),
      length_text(fmt::format("struct {} with {} element{}", name, fields_.size(), fields_.size() == 1 ? "" : "s")),
      fields(std::move(fields_)) {
  assert(fields.size() <= 64);  // the reader tracks seen keys in one 64-bit mask
  // The reader matches a key against the expected one byte for byte, without unescaping.
  assert(std::all_of(fields.begin(), fields.end(),
                     [](const FieldDesc& f) { return f.key.find_first_of("\"\\") == std::string_view::npos; }));
}

// Returns the field's index, or -1 for a key that is neither a field's key nor an alias. A wrong
// guess costs only time, since the full search follows.
int StructDesc::lookup(std::string_view key, std::size_t guess) const {
  // Keys mostly come in declared order: the guess is tried first, bytes compared inline.
  if (guess < fields.size()) {
    const std::string_view k = fields[guess].key;
    // A view of the table's own key bytes is recognised by its address, without comparing the
    // text.
    if (k.data() == key.data() && k.size() == key.size()) return static_cast<int>(guess);
    if (k == key) return static_cast<int>(guess);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == key) return static_cast<int>(i);
    for (std::string_view alias : fields[i].aliases) {
      if (alias == key) return static_cast<int>(i);
    }
  }
  return -1;
}

namespace {

// A kept field is stored in the record. Any other is either checked against its type without being
// stored or just passed over, as `check_others` says.
bool read_field(void* record, const FieldDesc& f, std::size_t i, FieldSet keep, Value& v) {
  if (((keep.bits >> i) & 1U) != 0) return f.read(record, v);
  return keep.check_others ? f.check(v) : reader::pass_over(v);
}

bool read_object_form(void* record, const StructDesc& d, Value& v, FieldSet keep) {
  reader::Object o;
  if (!reader::begin_object(v, o)) return false;
  std::uint64_t seen = 0;
  // A read that passes over the others is done once it has every field it keeps.
  const std::uint64_t all = d.fields.size() >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << d.fields.size()) - 1;
  const std::uint64_t wanted = keep.bits & all;
  std::size_t guess = 0;
  std::string_view key;
  std::size_t key_offset = 0;
  Value member;
  for (;;) {
    const std::string_view likely = guess < d.fields.size() ? d.fields[guess].key : std::string_view();
    const Step step = reader::next_field(o, likely, key, key_offset, member);
    if (step == Step::Fail) return false;
    if (step == Step::End) break;
    const int index = d.lookup(key, guess);
    if (index < 0) {
      // An unknown key is no error, and it leaves the guess alone, so the next known key is still
      // found at once.
      if (!(keep.check_others ? reader::skip(member) : reader::pass_over(member))) return false;
      continue;
    }
    const auto i = static_cast<std::size_t>(index);
    const FieldDesc& f = d.fields[i];
    // Seen fields are tracked by index, so a key and its alias in the same object also count as a
    // duplicate.
    if ((seen >> i) & 1U) return reader::fail(*v.session, fmt::format("duplicate field `{}`", f.key), key_offset);
    seen |= std::uint64_t{1} << i;
    if (!read_field(record, f, i, keep, member)) return false;
    guess = i + 1;
    // Leaving here skips the rest of the object, so later duplicates and missing fields go
    // unreported in this mode.
    if (!keep.check_others && (seen & wanted) == wanted) {
      reader::leave(o);
      return true;
    }
  }
  // Only fields marked Absent::Error must be present; the record keeps what it already held for
  // the others.
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    if (((seen >> i) & 1U) == 0 && d.fields[i].in_object == Absent::Error) {
      return reader::fail(*v.session, fmt::format("missing field `{}`", d.fields[i].key),
                          reader::closing_offset(*v.session));
    }
  }
  return true;
}

// The element's position selects the field, so elements that are not kept must still be read past
// to keep the count right.
bool read_array_form(void* record, const StructDesc& d, Value& v, FieldSet keep) {
  reader::Array a;
  if (!reader::begin_array(v, a)) return false;
  std::size_t i = 0;
  Value element;
  for (;;) {
    const Step step = reader::next_element(a, element);
    if (step == Step::Fail) return false;
    if (step == Step::End) break;
    // An element beyond the last field is refused, whereas an unknown key in the object form is
    // tolerated.
    if (i >= d.fields.size()) return reader::fail(element, "trailing characters");
    if (!read_field(record, d.fields[i], i, keep, element)) return false;
    ++i;
  }
  for (; i < d.fields.size(); ++i) {
    // With two elements for three fields and the third required, this reports "invalid length 2"
    // and the expected element count.
    if (d.fields[i].in_array == Absent::Error) {
      return reader::fail(*v.session, fmt::format("invalid length {}, expected {}", i, d.length_text),
                          reader::closing_offset(*v.session));
    }
  }
  return true;
}

}  // namespace

bool read_struct(void* record, const StructDesc& d, Value& v, FieldSet keep) {
  Type t{};
  if (!reader::type(v, t)) return false;
  if (t == Type::Object) return read_object_form(record, d, v, keep);
  if (t == Type::Array) return read_array_form(record, d, v, keep);
  return fail_type(v, d.expected);
}

// Finds each field whose `member` pointer is among `members` and sets its bit: the first and third
// fields give binary 101. A pointer listed twice matches one field once, so the counts differ just
// as for an unknown member.
FieldSet field_set_of(const StructDesc& d, std::initializer_list<const void*> members) {
  FieldSet set{0};
  std::size_t found = 0;
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    if (std::find(members.begin(), members.end(), d.fields[i].member) == members.end()) continue;
    set.bits |= std::uint64_t{1} << i;
    ++found;
  }
  // A member outside the table is a programming error; keeping every field stays correct.
  assert(found == members.size());
  return found == members.size() ? set : FieldSet{};
}

// Keys come out in table order. `empty` is called only for fields marked Omit::WhenEmpty.
void write_struct(const void* record, const StructDesc& d, Writer& w) {
  w.begin_object();
  for (const FieldDesc& f : d.fields) {
    if (f.omit == Omit::WhenEmpty && f.empty(record)) continue;
    w.key(f.key);
    f.write(record, w);
  }
  w.end_object();
}

}  // namespace base::json::codec
