/*
 * Moves data between TOML values and records by way of field tables, and words the errors.
 * `read_struct` chooses the table or the positional form, each field's `read` function calls the
 * codec of its type, and a nested record's codec comes back to `read_struct`; `write_struct` runs
 * the same way in the other direction. The context carries the key path: a step is pushed before
 * going down and popped after success, so `fail` can name the value at fault. The first false ends
 * the whole read or write and may leave the output partly filled.
 */
#include "base/src/toml/record_codec.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "base/src/unicode.hpp"

namespace base::toml::record_codec {

namespace {

// The key path as `a.b[2].c`; hand-written files spell each key as TOML writes it.
std::string path_text(const std::vector<ReadContext::Step>& path, bool toml_keys) {
  std::string out;
  bool first = true;
  for (const auto& step : path) {
    if (step.is_index) {
      out += fmt::format("[{}]", step.index);
    } else {
      // A dot goes before each key but an opening one, and never before an index: the steps `a`,
      // 2, `c` give `a[2].c`.
      if (!first) out += '.';
      if (toml_keys) {
        toml_render::append_key(out, step.key);
      } else {
        out += step.key;
      }
    }
    first = false;
  }
  return out;
}

// Puts the message in its reader's frame: the key path after it for records, the
// file and the key path before it for hand-written files (`between` follows the path).
std::string framed(const std::string& message, std::string_view between, Reader reader, std::string_view file,
                   const std::vector<ReadContext::Step>& path) {
  // With the path `a.b`, the message "missing field `x`" becomes "f.toml: `a.b`: missing field
  // `x`" for a declarations file f.toml, and "missing field `x` for key `a.b`" for a record.
  if (hand_written(reader)) {
    if (path.empty()) return fmt::format("{}: {}", file, message);
    return fmt::format("{}: `{}`{}{}", file, path_text(path, true), between, message);
  }
  if (path.empty()) return message;
  return fmt::format("{} for key `{}`", message, path_text(path, false));
}

using base::unicode::quoted;

// A value's kind as people say it, for the readers of hand-written files.
std::string_view kind_name(const Value& v) {
  if (v.is_string()) return "a string";
  if (v.is_integer()) return "an integer";
  if (v.is_float()) return "a float";
  if (v.is_boolean()) return "a boolean";
  if (const auto* dt = std::get_if<toml_value::DateTime>(&v.data)) {
    switch (dt->kind) {
      case toml_value::DateTimeKind::LocalDate: return "a date";
      case toml_value::DateTimeKind::LocalTime: return "a time";
      case toml_value::DateTimeKind::LocalDateTime:
      case toml_value::DateTimeKind::OffsetDateTime: return "a date-time";
    }
  }
  if (v.is_array()) return "an array";
  return "a table";
}

std::string float_text(double d) {
  char buf[400];
  // With no format or precision given, this writes the shortest text that reads back as the same
  // double (2.0 gives `2`), which is far shorter than the buffer, so the result needs no error
  // check.
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, res.ptr);
}

}  // namespace

bool ReadContext::fail(std::string message) {
  error = framed(message, ": ", reader, file, path);
  failed_at.clear();
  // The steps hold views of keys, so the keys are copied into strings of their own.
  for (const Step& step : path) failed_at.push_back(toml_value::KeyStep{std::string(step.key), step.index, step.is_index});
  return false;
}

bool WriteContext::fail(std::string message) {
  // Writing has no file to name, so it borrows the record frame, which puts the key path after the
  // message.
  error = framed(message, "", Reader::RecordFile, {}, path);
  return false;
}

std::string unexpected(const Value& v, const ReadContext& c) {
  if (hand_written(c.reader)) return std::string(kind_name(v));
  if (const std::string* s = v.string()) return "string " + quoted(*s);
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) return fmt::format("integer `{}`", *i);
  if (const auto* d = std::get_if<double>(&v.data)) return fmt::format("floating point `{}`", float_text(*d));
  if (const auto* b = std::get_if<bool>(&v.data)) return fmt::format("boolean `{}`", *b ? "true" : "false");
  if (const auto* dt = std::get_if<toml_value::DateTime>(&v.data)) {
    if (c.reader == Reader::RecordFile) return "string " + quoted(dt->text);
    // Only the whole-store reader gets here; the hand-written ones returned at the top.
    return "map";
  }
  if (v.is_array()) return "sequence";
  return "map";
}

// The result points into `v`, so it is good only as long as `v` stands unchanged.
const std::string* text_of(const Value& v, const ReadContext& c) {
  if (const std::string* s = v.string()) return s;
  if (c.reader == Reader::RecordFile) {
    if (const auto* dt = std::get_if<toml_value::DateTime>(&v.data)) return &dt->text;
  }
  return nullptr;
}

bool fail_type(const Value& v, ReadContext& c, std::string_view expected) {
  // The field's own words win over the codec's. `read_field` sets them and `push` clears them, so
  // they apply to the field's value but not to what lies inside it: a wrong list is told "a list
  // of facts", a wrong element gets its own codec's word.
  if (!c.expected.empty()) expected = c.expected;
  if (c.reader == Reader::Settings) {
    // Settings messages run on from the key path as one sentence, so they are framed here with a
    // space; `fail` would put a colon there.
    c.error = framed(fmt::format("must be {}, not {}", expected, unexpected(v, c)), " ", c.reader, c.file, c.path);
    return false;
  }
  return c.fail(fmt::format("invalid type: {}, expected {}", unexpected(v, c), expected));
}

bool fail_variant(std::string_view word, const std::string_view* words, std::size_t count, ReadContext& c) {
  std::string msg = fmt::format("unknown variant `{}`, ", word);
  if (count == 0) {
    msg += "there are no variants";
  } else if (count == 1) {
    msg += fmt::format("expected `{}`", words[0]);
  } else if (count == 2) {
    msg += fmt::format("expected `{}` or `{}`", words[0], words[1]);
  } else {
    msg += "expected one of ";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) msg += ", ";
      msg += fmt::format("`{}`", words[i]);
    }
  }
  return c.fail(std::move(msg));
}

// Gives the position of the word in `words`, which the enumeration codec casts straight to the
// enumerator. The word table must therefore follow the enumerators' values from 0 up. Words are
// compared exactly, case included.
bool read_enum_index(std::size_t& out, std::string_view name, const std::string_view* words, std::size_t count,
                     const Value& v, ReadContext& c) {
  auto match = [&](std::string_view word) {
    for (std::size_t i = 0; i < count; ++i) {
      if (words[i] == word) {
        out = i;
        return true;
      }
    }
    return fail_variant(word, words, count, c);
  };
  if (const std::string* s = text_of(v, c)) return match(*s);
  if (const Table* t = v.table()) {
    // A unit variant given as a table with the word as its one key.
    if (t->size() != 1) {
      return c.fail(fmt::format("wanted exactly 1 element, found {} elements", t->size()));
    }
    const auto& entry = t->entries[0];
    // This sets `out` before the inner value is judged, so `out` counts only when the whole call
    // gives true: `{ word = {} }` is taken, `{ word = 1 }` is refused.
    if (!match(entry.key)) return false;
    const Value& inner = entry.value;
    bool empty = (inner.is_table() && inner.table()->empty()) || (inner.is_array() && inner.array()->empty());
    if (!empty) {
      // Besides adding the key to the path, this clears the field's own wording, which would
      // otherwise replace the one given below.
      c.push(entry.key);
      return fail_type(inner, c, "an empty table or an empty array for a unit variant");
    }
    return true;
  }
  return fail_type(v, c, fmt::format("enum {}", name));
}

bool Codec<std::string>::read(std::string& out, const Value& v, ReadContext& c) {
  if (const std::string* s = text_of(v, c)) {
    out = *s;
    return true;
  }
  return fail_type(v, c, "a string");
}

bool Codec<std::string>::write(const std::string& in, Value& out, KeyOrder, WriteContext&) {
  out = Value(in);
  return true;
}

bool Codec<bool>::read(bool& out, const Value& v, ReadContext& c) {
  if (const auto* b = std::get_if<bool>(&v.data)) {
    out = *b;
    return true;
  }
  return fail_type(v, c, "a boolean");
}

bool Codec<bool>::write(const bool& in, Value& out, KeyOrder, WriteContext&) {
  out = Value(in);
  return true;
}

bool Codec<std::uint32_t>::read(std::uint32_t& out, const Value& v, ReadContext& c) {
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
    // The range is tested in 64 bits, before the cast could wrap: 4294967295 passes, while -1 and
    // 4294967296 are refused.
    if (*i < 0 || *i > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
      return c.fail(fmt::format("invalid value: integer `{}`, expected u32", *i));
    }
    out = static_cast<std::uint32_t>(*i);
    return true;
  }
  return fail_type(v, c, "u32");
}

bool Codec<std::uint32_t>::write(const std::uint32_t& in, Value& out, KeyOrder, WriteContext&) {
  out = Value(static_cast<std::int64_t>(in));
  return true;
}

bool Codec<std::int64_t>::read(std::int64_t& out, const Value& v, ReadContext& c) {
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
    out = *i;
    return true;
  }
  return fail_type(v, c, "i64");
}

bool Codec<std::int64_t>::write(const std::int64_t& in, Value& out, KeyOrder, WriteContext&) {
  out = Value(in);
  return true;
}

bool Codec<std::uint64_t>::read(std::uint64_t& out, const Value& v, ReadContext& c) {
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
    // Values arrive as signed 64-bit integers, so only the sign needs a test; the upper half of
    // the unsigned range cannot occur here.
    if (*i < 0) return c.fail(fmt::format("invalid value: integer `{}`, expected u64", *i));
    out = static_cast<std::uint64_t>(*i);
    return true;
  }
  return fail_type(v, c, "u64");
}

bool Codec<std::uint64_t>::write(const std::uint64_t& in, Value& out, KeyOrder, WriteContext& w) {
  // 9223372036854775807 is the largest value that can be written. One more would turn negative in
  // the cast below, and the reader would refuse it.
  if (in > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return w.fail(fmt::format("integer `{}` is beyond the signed 64-bit range of a TOML integer", in));
  }
  out = Value(static_cast<std::int64_t>(in));
  return true;
}

bool Codec<double>::read(double& out, const Value& v, ReadContext& c) {
  if (const auto* d = std::get_if<double>(&v.data)) {
    out = *d;
    return true;
  }
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
    // Lets a whole number be written without a decimal point. Beyond 2^53 the value may be
    // rounded: 9007199254740993 becomes 9007199254740992.
    out = static_cast<double>(*i);
    return true;
  }
  return fail_type(v, c, "f64");
}

bool Codec<double>::write(const double& in, Value& out, KeyOrder, WriteContext&) {
  out = Value(in);
  return true;
}

const Array* sequence_of(const Value& v, ReadContext& c) {
  if (const Array* a = v.array()) return a;
  // Only the error is wanted from this call; the null pointer tells the caller that it failed.
  fail_type(v, c, "a sequence");
  return nullptr;
}

StructDesc::StructDesc(std::string_view name_, std::vector<FieldDesc> fields_, DateTimeRecord date_time_)
    : name(name_), fields(std::move(fields_)), date_time(date_time_) {
  assert(fields.size() <= 64);  // the readers track seen keys in one 64-bit mask
  // `byte_order` lists field indices, and `fields` itself keeps the declared order that the
  // positional form relies on. The keys `b`, `a`, `c` give 1, 0, 2.
  byte_order.resize(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) byte_order[i] = i;
  std::sort(byte_order.begin(), byte_order.end(),
            [this](std::size_t a, std::size_t b) { return fields[a].key < fields[b].key; });
}

int StructDesc::lookup(std::string_view key) const {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == key || (!fields[i].alias.empty() && fields[i].alias == key)) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// Bit i of `seen` stands for field i. With three required fields and `seen` at binary 101, field 1
// is reported; when several are missing, the first in declared order is named.
bool check_required(const StructDesc& d, std::uint64_t seen, ReadContext& c) {
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    if (d.fields[i].required && ((seen >> i) & 1U) == 0) return c.fail(fmt::format("missing field `{}`", d.fields[i].key));
  }
  return true;
}

// Reads field `index` from `v`, the field's own words in force for `v` itself.
bool read_field(void* record, const StructDesc& d, std::size_t index, const Value& v, ReadContext& c) {
  const FieldDesc& f = d.fields[index];
  c.expected = f.expected;
  const bool ok = f.read(record, v, c);
  c.expected = {};
  return ok;
}

bool read_entry(void* record, const StructDesc& d, const toml_value::Entry& e, std::uint64_t& seen,
                ReadContext& c) {
  int index = d.lookup(e.key);
  // An unknown key counts as read, which is how such keys are skipped.
  if (index < 0) return true;
  const auto i = static_cast<std::size_t>(index);
  // Only an alias can name a field twice: the parser refuses a repeated key.
  if (((seen >> i) & 1U) != 0) return c.fail(fmt::format("duplicate field `{}`", d.fields[i].key));
  // The path takes the field's main key even when the table used the alias, so errors name the
  // field in one way.
  c.push(d.fields[i].key);
  if (!read_field(record, d, i, e.value, c)) return false;
  c.pop();
  seen |= std::uint64_t{1} << index;
  return true;
}

// The value of field `f` in `t`, under its key or its alias; `twice` when under both.
const Value* field_value(const FieldDesc& f, const Table& t, bool& twice) {
  const Value* v = t.find(f.key);
  const Value* a = f.alias.empty() ? nullptr : t.find(f.alias);
  twice = v != nullptr && a != nullptr;
  return v != nullptr ? v : a;
}

// Hand-written files: every required key first, then the fields in declared order.
bool read_declared_order(void* record, const StructDesc& d, const Table& t, ReadContext& c) {
  for (const FieldDesc& f : d.fields) {
    bool twice = false;
    if (f.required && field_value(f, t, twice) == nullptr) return c.fail(fmt::format("missing field `{}`", f.key));
  }
  // Walking the fields instead of the entries makes the first error independent of the order in
  // the file, and unknown keys are simply not looked at.
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    bool twice = false;
    const Value* v = field_value(d.fields[i], t, twice);
    if (v == nullptr) continue;
    if (twice) return c.fail(fmt::format("duplicate field `{}`", d.fields[i].key));
    c.push(d.fields[i].key);
    if (!read_field(record, d, i, *v, c)) return false;
    c.pop();
  }
  return true;
}

bool read_table_form(void* record, const StructDesc& d, const Table& t, ReadContext& c) {
  if (hand_written(c.reader)) return read_declared_order(record, d, t, c);
  std::uint64_t seen = 0;
  // Reading in byte order makes the first error reported the same however the file orders its
  // keys. Pointers are sorted, so the table stays as it is, and a table already in order skips the
  // extra list.
  if (c.reader == Reader::RecordFile && !t.is_byte_sorted()) {
    std::vector<const toml_value::Entry*> items;
    items.reserve(t.size());
    for (const auto& e : t.entries) items.push_back(&e);
    std::stable_sort(items.begin(), items.end(),
                     [](const toml_value::Entry* a, const toml_value::Entry* b) { return a->key < b->key; });
    for (const auto* e : items) {
      if (!read_entry(record, d, *e, seen, c)) return false;
    }
  } else {
    for (const auto& e : t.entries) {
      if (!read_entry(record, d, e, seen, c)) return false;
    }
  }
  // Required keys are checked last here, so a wrong value is reported before a missing key, the
  // reverse of `read_declared_order`.
  return check_required(d, seen, c);
}

// The value at position i belongs to the field declared at position i, so reordering a record's
// fields changes what stored arrays mean.
bool read_positional(void* record, const StructDesc& d, const Array& a, ReadContext& c) {
  const std::size_t n = a.size();
  const std::size_t width = d.fields.size();
  // The generic reader names the position it found missing, not the array's length.
  const auto wrong_length = [&](std::size_t at) {
    return c.fail(fmt::format("invalid length {}, expected struct {} with {} element{}", at, d.name, width,
                              width == 1 ? "" : "s"));
  };
  // For the whole-store reader neither length test applies; the loop below stops at `width`, and
  // further values are not looked at.
  if (n > width && c.reader == Reader::RecordFile) {
    return c.fail(fmt::format("invalid length {}, expected fewer elements in array", n));
  }
  if (c.reader == Reader::Declarations) {
    // The length is judged before any value: too long is as wrong as too short.
    std::size_t least = 0;
    // `least` ends one past the last field that must be present: required, defaulted, required,
    // defaulted gives 3, so arrays of 3 or 4 values pass.
    for (std::size_t i = 0; i < width; ++i) {
      if (d.fields[i].positional_required) least = i + 1;
    }
    if (n < least || n > width) return wrong_length(n);
  }
  for (std::size_t i = 0; i < width; ++i) {
    if (i >= n) {
      // One value for three fields, the second defaulted and the third required, fails at i = 2
      // and so reports length 2. Defaulted fields past the end keep what the record already holds.
      if (d.fields[i].positional_required) return wrong_length(i);
      continue;
    }
    c.push(i);
    if (!read_field(record, d, i, a[i], c)) return false;
    c.pop();
  }
  return true;
}

}  // namespace

bool read_struct(void* record, const StructDesc& d, const Value& v, ReadContext& c) {
  if (const Table* t = v.table()) return read_table_form(record, d, *t, c);
  // This must stand before the array test, as settings take no positional form.
  if (c.reader == Reader::Settings) return fail_type(v, c, "a table");
  if (const Array* a = v.array()) return read_positional(record, d, *a, c);
  if (v.is_date_time() && c.reader == Reader::WholeStore && d.date_time == DateTimeRecord::OneKeyTable) {
    // A one-key table whose key names no field.
    std::uint64_t seen = 0;
    // With nothing seen, this succeeds only for a record without required fields, which then keeps
    // its defaults.
    return check_required(d, seen, c);
  }
  return fail_type(v, c, fmt::format("struct {}", d.name));
}

// Fills `out` afresh, in declared or byte order. On failure it is left half built, and the callers
// here drop it.
bool write_struct(const void* record, const StructDesc& d, Table& out, KeyOrder order, WriteContext& w) {
  out.entries.clear();
  out.entries.reserve(d.fields.size());
  for (std::size_t k = 0; k < d.fields.size(); ++k) {
    const FieldDesc& f = d.fields[order == KeyOrder::Sorted ? d.byte_order[k] : k];
    // An omitted field leaves no entry at all, so reading the table back relies on that field's
    // default.
    if (f.omitted != nullptr && f.omitted(record)) continue;
    // The entry goes in first, so that the field's codec can write its value in place.
    out.entries.push_back(toml_value::Entry{std::string(f.key), Value{}});
    w.path.push_back(ReadContext::Step{f.key, 0, false});
    if (!f.write(record, out.entries.back().value, order, w)) return false;
    w.path.pop_back();
  }
  return true;
}

}  // namespace base::toml::record_codec
