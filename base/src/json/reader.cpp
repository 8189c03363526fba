#include "base/src/json/reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <simdjson.h>

#include "base/src/owned_fd.hpp"
#include "base/src/nul_path.hpp"
#include "base/src/json/writer.hpp"
#include "base/src/unicode.hpp"

namespace base::json::reader {

namespace sj = simdjson;
namespace od = simdjson::ondemand;

struct Session {
  const char* text = nullptr;
  std::size_t size = 0;
  od::parser parser;
  od::document doc;
  std::size_t depth = 0;
  Fault fault = Fault::None;
  std::string message;
  std::size_t at = 0;
};

namespace {

static_assert(std::is_trivially_copyable_v<od::value> && sizeof(od::value) <= sizeof(Value::raw));
static_assert(std::is_trivially_copyable_v<od::object_iterator> && sizeof(od::object_iterator) <= sizeof(Object::raw));
static_assert(std::is_trivially_copyable_v<od::array_iterator> && sizeof(od::array_iterator) <= sizeof(Array::raw));
static_assert(std::is_trivially_destructible_v<od::value> && std::is_trivially_destructible_v<od::object_iterator> &&
              std::is_trivially_destructible_v<od::array_iterator>);

od::value& raw_value(Value& v) { return *std::launder(reinterpret_cast<od::value*>(v.raw)); }
od::object_iterator& raw_iter(Object& o) { return *std::launder(reinterpret_cast<od::object_iterator*>(o.raw)); }
od::array_iterator& raw_iter(Array& a) { return *std::launder(reinterpret_cast<od::array_iterator*>(a.raw)); }

void set_value(Value& out, Session& s, const od::value& v) {
  out.session = &s;
  new (out.raw) od::value(v);
}

// The parser reads up to this many bytes past the text; simdjson fixes the number.
constexpr std::size_t kPadding = sj::SIMDJSON_PADDING;

bool fail_at(Session& s, Fault fault, std::string message, std::size_t at) {
  if (s.fault == Fault::None) {
    s.fault = fault;
    s.message = std::move(message);
    s.at = at;
  }
  return false;
}

// Where the iterator stands: the current token, or the end of the text.
std::size_t here(Session& s) {
  const char* loc = nullptr;
  if (s.doc.current_location().get(loc) != sj::SUCCESS || loc == nullptr) return s.size;
  if (loc < s.text || loc > s.text + s.size) return s.size;
  return static_cast<std::size_t>(loc - s.text);
}

// The first byte that is not part of well-formed UTF-8.
std::size_t first_invalid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t cp = unicode::decode_utf8(text, pos);
    if (cp == 0xFFFD && text.substr(start, 3) != "\xEF\xBF\xBD") return start;
  }
  return text.size();
}

// The first control character inside a string.
std::size_t first_unescaped_control(std::string_view text) {
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!in_string) {
      if (c == '"') in_string = true;
      continue;
    }
    if (c == '\\') {
      ++i;
    } else if (c == '"') {
      in_string = false;
    } else if (c < 0x20) {
      return i;
    }
  }
  return text.size();
}

// What the reader was reading when the parser failed.
// A top-level number may end the text; any other number stops before a bracket.
enum class Context : std::uint8_t { Value, String, Number, TopNumber, Members, Elements };

// The last byte before `at` that is not white space, or 0.
char previous_significant(const Session& s, std::size_t at) {
  while (at > 0) {
    const char c = s.text[--at];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
  }
  return 0;
}

// A failure reported by the parser, as a syntax error where it stands.
bool fail_syntax(Session& s, sj::error_code e, std::size_t at, Context context) {
  switch (e) {
    case sj::DEPTH_ERROR:
      return fail_at(s, Fault::Depth, "recursion limit exceeded", at);
    case sj::UTF8_ERROR:
      return fail_at(s, Fault::Syntax, "invalid UTF-8", first_invalid_utf8({s.text, s.size}));
    case sj::UNESCAPED_CHARS:
      return fail_at(s, Fault::Syntax, "control character (\\u0000-\\u001F) found while parsing a string",
                     first_unescaped_control({s.text, s.size}));
    case sj::UNCLOSED_STRING:
      return fail_at(s, Fault::Syntax, "EOF while parsing a string", s.size);
    case sj::EMPTY:
      return fail_at(s, Fault::Syntax, "EOF while parsing a value", s.size);
    case sj::MEMALLOC:
    case sj::CAPACITY:
      return fail_at(s, Fault::Syntax, fmt::format("cannot read {} bytes of JSON: {}", s.size, sj::error_message(e)),
                     0);
    default:
      break;
  }
  // A scalar that runs to the end of the text is cut short: no object or list ends there.
  if (context == Context::Value || context == Context::Number) {
    std::size_t end = at;
    while (end < s.size && std::string_view(" \t\n\r,:[]{}").find(s.text[end]) == std::string_view::npos) ++end;
    if (end >= s.size) at = s.size;
  }
  if (at >= s.size) {
    const char* what = context == Context::Members    ? "an object"
                       : context == Context::Elements ? "a list"
                       : context == Context::String   ? "a string"
                                                      : "a value";
    return fail_at(s, Fault::Syntax, fmt::format("EOF while parsing {}", what), s.size);
  }
  const char here_char = s.text[at];
  const char before = previous_significant(s, at);
  if (before == ',' && (here_char == '}' || here_char == ']')) return fail_at(s, Fault::Syntax, "trailing comma", at);
  switch (context) {
    case Context::String:
      return fail_at(s, Fault::Syntax, "invalid escape or lone surrogate in a string", at);
    case Context::Number:
    case Context::TopNumber:
      return fail_at(s, Fault::Syntax, e == sj::NUMBER_OUT_OF_RANGE ? "number out of range" : "invalid number", at);
    case Context::Members:
      if (before == ',' || before == '{') return fail_at(s, Fault::Syntax, "key must be a string", at);
      return fail_at(s, Fault::Syntax, "expected `,` or `}`", at);
    case Context::Elements:
      if (before == ',' || before == '[') return fail_at(s, Fault::Syntax, "expected value", at);
      return fail_at(s, Fault::Syntax, "expected `,` or `]`", at);
    case Context::Value:
      break;
  }
  return fail_at(s, Fault::Syntax, "expected value", at);
}

// JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view t) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// The power of ten of a well-formed number's first significant digit (0 for zero),
// saturating far beyond any double.
long long decimal_magnitude(std::string_view t) {
  std::size_t i = t.empty() || t.front() != '-' ? 0 : 1;
  long long int_digits = 0;
  long long first = 0;  // position of the first significant digit, counted from the point
  bool found = false;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++int_digits) {
    if (!found && t[i] != '0') {
      found = true;
      first = int_digits;
    }
  }
  long long magnitude = found ? int_digits - 1 - first : 0;
  if (i < t.size() && t[i] == '.') {
    long long place = 0;
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      --place;
      if (!found && t[i] != '0') {
        found = true;
        magnitude = place;
      }
    }
  }
  if (!found) return 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    const bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    long long exponent = 0;
    for (; i < t.size(); ++i) exponent = std::min<long long>(exponent * 10 + (t[i] - '0'), 1LL << 40);
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude;
}

std::string_view trim_token(std::string_view t) {
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r')) {
    t.remove_suffix(1);
  }
  return t;
}

// The first byte of [p, end) that is '"' or '\\' (or `end`), eight bytes at a time.
const char* find_quote_or_backslash(const char* p, const char* end) {
  static_assert(std::endian::native == std::endian::little, "the lowest byte of a word is its first");
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t slash = word ^ (kOnes * '\\');
    // The lowest flagged byte is exact; flags above it may not be.
    const std::uint64_t hits = ((quote - kOnes) & ~quote & kHighs) | ((slash - kOnes) & ~slash & kHighs);
    if (hits != 0) return p + (__builtin_ctzll(hits) >> 3);
  }
  while (p < end && *p != '"' && *p != '\\') ++p;
  return p;
}

// The offset of a token's first byte; where it is not in the text, where the iterator stands.
std::size_t offset_of(Session& s, const char* token) {
  if (token < s.text || token > s.text + s.size) return here(s);
  return static_cast<std::size_t>(token - s.text);
}

using base::unicode::quoted;

bool enter(Session& s, std::size_t at) {
  if (++s.depth > kMaxDepth) return fail_at(s, Fault::Depth, "recursion limit exceeded", at);
  return true;
}

}  // namespace

bool type(Value& v, Type& out) {
  Session& s = *v.session;
  od::json_type t{};
  if (auto e = raw_value(v).type().get(t); e != sj::SUCCESS) return fail_syntax(s, e, offset(v), Context::Value);
  switch (t) {
    case od::json_type::object: out = Type::Object; break;
    case od::json_type::array: out = Type::Array; break;
    case od::json_type::string: out = Type::String; break;
    case od::json_type::number: out = Type::Number; break;
    case od::json_type::boolean: out = Type::Boolean; break;
    case od::json_type::null: out = Type::Null; break;
  }
  return true;
}

std::size_t offset(Value& v) { return offset_of(*v.session, raw_value(v).raw_json_token().data()); }

bool get_string(Value& v, std::string_view& out) {
  // A string without escapes is its own text (the parser has checked its bytes): take it
  // from the document rather than copying it into the parser's buffer first.
  const std::string_view token = trim_token(raw_value(v).raw_json_token());
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"' &&
      token.find('\\') == std::string_view::npos) {
    od::raw_json_string raw;
    if (raw_value(v).get_raw_json_string().get(raw) == sj::SUCCESS) {
      out = token.substr(1, token.size() - 2);
      return true;
    }
  }
  if (auto e = raw_value(v).get_string().get(out); e != sj::SUCCESS) {
    return fail_syntax(*v.session, e, offset(v), Context::String);
  }
  return true;
}

bool get_bool(Value& v, bool& out) {
  if (auto e = raw_value(v).get_bool().get(out); e != sj::SUCCESS) {
    return fail_syntax(*v.session, e, offset(v), Context::Value);
  }
  return true;
}

bool get_null(Value& v) {
  bool is_null = false;
  if (auto e = raw_value(v).is_null().get(is_null); e != sj::SUCCESS || !is_null) {
    return fail_syntax(*v.session, sj::N_ATOM_ERROR, offset(v), Context::Value);
  }
  return true;
}

bool get_number(Value& v, Number& out) {
  Session& s = *v.session;
  const std::string_view raw = raw_value(v).raw_json_token();
  const std::size_t at = offset_of(s, raw.data());
  out.at = at;
  out.token = trim_token(raw);
  // Plain digits that fit 64 bits, ended as the parser wants a number ended (by white
  // space or punctuation), are read here: the parser would give the same integer.
  const char after = out.token.data()[out.token.size()];  // in the text or its padding
  const bool ended = after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == ',' ||
                     after == ':' || after == '[' || after == ']' || after == '{' || after == '}';
  if (ended && !out.token.empty() && out.token.size() <= 19 && (out.token[0] != '0' || out.token.size() == 1)) {
    std::uint64_t u = 0;
    bool digits = true;
    for (const char c : out.token) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      u = u * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits) {
      out.kind = Number::Kind::Unsigned;
      out.u = u;
      return true;
    }
  }
  if (!is_json_number(out.token)) return fail_syntax(s, sj::NUMBER_ERROR, at, Context::Number);
  od::number n;
  if (raw_value(v).get_number().get(n) != sj::SUCCESS) {
    // An integer beyond 64 bits is a double; one that overflows a double is refused.
    double d = 0.0;
    if (auto e = raw_value(v).get_double().get(d); e != sj::SUCCESS) {
      return fail_syntax(s, sj::NUMBER_OUT_OF_RANGE, at, Context::Number);
    }
    out.kind = Number::Kind::Float;
    out.d = d;
    return true;
  }
  switch (n.get_number_type()) {
    case od::number_type::unsigned_integer:
      out.kind = Number::Kind::Unsigned;
      out.u = n.get_uint64();
      break;
    case od::number_type::signed_integer: {
      const std::int64_t i = n.get_int64();
      // "-0" is the integer 0 here, as everywhere in JSON that is not a fraction.
      if (i >= 0) {
        out.kind = Number::Kind::Unsigned;
        out.u = static_cast<std::uint64_t>(i);
      } else {
        out.kind = Number::Kind::Signed;
        out.i = i;
      }
      break;
    }
    case od::number_type::floating_point_number:
      out.kind = Number::Kind::Float;
      out.d = n.get_double();
      break;
  }
  return true;
}

bool begin_object(Value& v, Object& out) {
  Session& s = *v.session;
  const std::size_t at = offset(v);
  od::object obj;
  if (auto e = raw_value(v).get_object().get(obj); e != sj::SUCCESS) return fail_syntax(s, e, at, Context::Value);
  od::object_iterator it;
  if (auto e = obj.begin().get(it); e != sj::SUCCESS) return fail_syntax(s, e, at, Context::Value);
  if (!enter(s, at)) return false;
  out.session = &s;
  new (out.raw) od::object_iterator(it);
  out.started = false;
  return true;
}

Step next_field(Object& o, std::string_view& key, std::size_t& key_offset, Value& value) {
  return next_field(o, {}, key, key_offset, value);
}

Step next_field(Object& o, std::string_view likely, std::string_view& key, std::size_t& key_offset, Value& value) {
  Session& s = *o.session;
  od::object_iterator& it = raw_iter(o);
  if (o.started) {
    ++it;
  } else {
    o.started = true;
  }
  if (!(it != it)) {
    --s.depth;
    return Step::End;
  }
  od::field field;
  if (auto e = (*it).get(field); e != sj::SUCCESS) {
    fail_syntax(s, e, here(s), Context::Members);
    return Step::Fail;
  }
  const char* raw_key = field.key().raw();
  key_offset = static_cast<std::size_t>(raw_key - 1 - s.text);
  // As for strings: a key without escapes is its own text.
  const char* text_end = s.text + s.size;
  if (!likely.empty() && static_cast<std::size_t>(text_end - raw_key) > likely.size() &&
      raw_key[likely.size()] == '"' && std::memcmp(raw_key, likely.data(), likely.size()) == 0) {
    key = likely;
    set_value(value, s, field.value());
    return Step::Item;
  }
  const char* end = find_quote_or_backslash(raw_key, text_end);
  if (end < text_end && *end == '"') {
    key = std::string_view(raw_key, static_cast<std::size_t>(end - raw_key));
  } else if (auto e = field.unescaped_key().get(key); e != sj::SUCCESS) {
    fail_syntax(s, e, key_offset, Context::String);
    return Step::Fail;
  }
  set_value(value, s, field.value());
  return Step::Item;
}

bool begin_array(Value& v, Array& out) {
  Session& s = *v.session;
  const std::size_t at = offset(v);
  od::array arr;
  if (auto e = raw_value(v).get_array().get(arr); e != sj::SUCCESS) return fail_syntax(s, e, at, Context::Value);
  od::array_iterator it;
  if (auto e = arr.begin().get(it); e != sj::SUCCESS) return fail_syntax(s, e, at, Context::Value);
  if (!enter(s, at)) return false;
  out.session = &s;
  new (out.raw) od::array_iterator(it);
  out.started = false;
  return true;
}

void leave(Object& o) { --o.session->depth; }

Step next_element(Array& a, Value& value) {
  Session& s = *a.session;
  od::array_iterator& it = raw_iter(a);
  if (a.started) {
    ++it;
  } else {
    a.started = true;
  }
  if (!(it != it)) {
    --s.depth;
    return Step::End;
  }
  od::value v;
  if (auto e = (*it).get(v); e != sj::SUCCESS) {
    fail_syntax(s, e, here(s), Context::Elements);
    return Step::Fail;
  }
  set_value(value, s, v);
  return Step::Item;
}

bool skip(Value& v) {
  Type t{};
  if (!type(v, t)) return false;
  switch (t) {
    case Type::Object: {
      Object o;
      if (!begin_object(v, o)) return false;
      std::string_view key;
      std::size_t key_offset = 0;
      Value member;
      for (;;) {
        const Step step = next_field(o, key, key_offset, member);
        if (step == Step::End) return true;
        if (step == Step::Fail || !skip(member)) return false;
      }
    }
    case Type::Array: {
      Array a;
      if (!begin_array(v, a)) return false;
      Value element;
      for (;;) {
        const Step step = next_element(a, element);
        if (step == Step::End) return true;
        if (step == Step::Fail || !skip(element)) return false;
      }
    }
    case Type::String: {
      std::string_view text;
      return get_string(v, text);
    }
    case Type::Number: {
      Number n;
      return get_number(v, n);
    }
    case Type::Boolean: {
      bool b = false;
      return get_bool(v, b);
    }
    case Type::Null:
      return get_null(v);
  }
  return false;
}

bool pass_over(Value& v) {
  Session& s = *v.session;
  od::json_type t{};
  if (auto e = raw_value(v).type().get(t); e != sj::SUCCESS) return fail_syntax(s, e, offset(v), Context::Value);
  std::string_view raw;
  sj::error_code e = sj::SUCCESS;
  // A scalar left unread is stepped over by the next field or element.
  if (t == od::json_type::object) {
    od::object o;
    e = raw_value(v).get_object().get(o);
    if (e == sj::SUCCESS) e = o.raw_json().get(raw);
  } else if (t == od::json_type::array) {
    od::array a;
    e = raw_value(v).get_array().get(a);
    if (e == sj::SUCCESS) e = a.raw_json().get(raw);
  }
  return e == sj::SUCCESS || fail_syntax(s, e, offset(v), Context::Value);
}

std::size_t closing_offset(Session& s) {
  std::size_t at = here(s);
  while (at > 0) {
    --at;
    const char c = s.text[at];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
  }
  return at;
}

bool describe(Value& v, std::string& out) {
  Type t{};
  if (!type(v, t)) return false;
  switch (t) {
    case Type::Object:
      out = "map";
      return true;
    case Type::Array:
      out = "sequence";
      return true;
    case Type::String: {
      std::string_view text;
      if (!get_string(v, text)) return false;
      out = "string " + quoted(text);
      return true;
    }
    case Type::Number: {
      Number n;
      if (!get_number(v, n)) return false;
      switch (n.kind) {
        case Number::Kind::Unsigned: out = fmt::format("integer `{}`", n.u); break;
        case Number::Kind::Signed: out = fmt::format("integer `{}`", n.i); break;
        case Number::Kind::Float: out = fmt::format("floating point `{}`", writer::f64_text(n.d)); break;
      }
      return true;
    }
    case Type::Boolean: {
      bool b = false;
      if (!get_bool(v, b)) return false;
      out = fmt::format("boolean `{}`", b ? "true" : "false");
      return true;
    }
    case Type::Null:
      if (!get_null(v)) return false;
      out = "null";
      return true;
  }
  return false;
}

bool fail(Session& s, std::string message, std::size_t at) { return fail_at(s, Fault::Data, std::move(message), at); }

Fault fault(const Session& s) { return s.fault; }

PaddedText::PaddedText(std::string_view text)
    : data_(new char[text.size() + kPadding]), size_(text.size()) {
  // An empty view may have no data at all, which memcpy must not be given.
  if (!text.empty()) std::memcpy(data_.get(), text.data(), text.size());
  std::memset(data_.get() + text.size(), 0, kPadding);
}

std::size_t PaddedText::padding() { return kPadding; }

namespace {

// A file opened without blocking, and only a regular one: a FIFO or a device (a committed
// link to /dev/zero) would block or never end. Closed with this value.
struct RegularFile {
  owned_fd::OwnedFd fd;
  std::size_t size = 0;
  std::string failure;  // when there is no `fd`
};

RegularFile open_regular(const std::filesystem::path& path) {
  RegularFile file;
  if (nul_path::names_no_file(path)) {
    file.failure = std::strerror(ENOENT);
    return file;
  }
  owned_fd::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    file.failure = std::strerror(errno);
    return file;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    file.failure = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    file.failure = std::strerror(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    file.failure = "not a regular file";
  } else {
    file.fd = std::move(fd);
    file.size = static_cast<std::size_t>(st.st_size);
  }
  return file;
}

}  // namespace

Result<PaddedText> load_file(const std::filesystem::path& path) {
  const RegularFile file = open_regular(path);
  if (!file.fd) return error(file.failure);
  const int fd = file.fd.get();
  // The size is a hint: the file may grow or shrink while it is read.
  std::size_t capacity = file.size + 1;
  std::unique_ptr<char[]> data(new char[capacity + kPadding]);
  std::size_t size = 0;
  for (;;) {
    if (size == capacity) {
      const std::size_t grown = capacity * 2;
      std::unique_ptr<char[]> bigger(new char[grown + kPadding]);
      std::memcpy(bigger.get(), data.get(), size);
      data = std::move(bigger);
      capacity = grown;
    }
    const ssize_t n = ::read(fd, data.get() + size, capacity - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error(std::strerror(errno));
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  std::memset(data.get() + size, 0, kPadding);
  PaddedText out;
  out.data_ = std::move(data);
  out.size_ = size;
  return out;
}

std::string position_text(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format("line {} column {}", line, offset - line_start + 1);
}

namespace {

Status finish(Session& s, Fault* fault_out) {
  if (fault_out != nullptr) *fault_out = s.fault;
  if (s.fault == Fault::None) return ok();
  return error(fmt::format("{} at {}", s.message, position_text({s.text, s.size}, s.at)));
}

// Parses the text; on success `root` is the top-level value when it is an object or an
// array, and `scalar` tells whether it is a scalar instead (read through `s.doc`).
bool start(Session& s, const PaddedText& text, Value& root, bool& scalar) {
  s.text = text.view().data();
  s.size = text.view().size();
  // Our own depth limit comes first; the parser's is only a backstop.
  if (auto e = s.parser.allocate(s.size, 4 * kMaxDepth); e != sj::SUCCESS) return fail_syntax(s, e, 0, Context::Value);
  sj::padded_string_view input(s.text, s.size, s.size + kPadding);
  if (auto e = s.parser.iterate(input).get(s.doc); e != sj::SUCCESS) return fail_syntax(s, e, 0, Context::Value);
  od::json_type t{};
  if (auto e = s.doc.type().get(t); e != sj::SUCCESS) return fail_syntax(s, e, here(s), Context::Value);
  scalar = t != od::json_type::object && t != od::json_type::array;
  if (scalar) return true;
  od::value v;
  if (auto e = s.doc.get_value().get(v); e != sj::SUCCESS) return fail_syntax(s, e, here(s), Context::Value);
  set_value(root, s, v);
  return true;
}

// Reads a top-level scalar through and says what it was; `end` takes the offset just
// past its token.
bool describe_scalar(Session& s, std::string& out, std::size_t& end) {
  const std::size_t at = here(s);
  od::json_type t{};
  if (auto e = s.doc.type().get(t); e != sj::SUCCESS) return fail_syntax(s, e, at, Context::Value);
  std::string_view token;
  if (s.doc.raw_json_token().get(token) == sj::SUCCESS) {
    end = static_cast<std::size_t>(token.data() - s.text) + token.size();
    token = trim_token(token);
  } else {
    end = s.size;
  }
  switch (t) {
    case od::json_type::string: {
      std::string_view text;
      if (auto e = s.doc.get_string().get(text); e != sj::SUCCESS) return fail_syntax(s, e, at, Context::String);
      out = "string " + quoted(text);
      return true;
    }
    case od::json_type::number: {
      // Read from the token: the parser's top-level number also wants the end of the text.
      if (!is_json_number(token)) return fail_syntax(s, sj::NUMBER_ERROR, at, Context::TopNumber);
      const char* first = token.data();
      const char* last = first + token.size();
      if (token.find_first_of(".eE") == std::string_view::npos) {
        std::uint64_t u = 0;
        std::int64_t i = 0;
        if (token.front() != '-' && std::from_chars(first, last, u).ec == std::errc()) {
          out = fmt::format("integer `{}`", u);
          return true;
        }
        if (token.front() == '-' && std::from_chars(first, last, i).ec == std::errc()) {
          out = i == 0 ? "integer `0`" : fmt::format("integer `{}`", i);
          return true;
        }
      }
      double d = 0.0;
      const auto res = std::from_chars(first, last, d);
      if (res.ec == std::errc::result_out_of_range) {
        // Too small is zero; too large overflows a double and is refused.
        if (decimal_magnitude(token) > 0) return fail_syntax(s, sj::NUMBER_OUT_OF_RANGE, at, Context::TopNumber);
        d = token.front() == '-' ? -0.0 : 0.0;
      }
      out = fmt::format("floating point `{}`", writer::f64_text(d));
      return true;
    }
    case od::json_type::boolean:
      if (token != "true" && token != "false") return fail_syntax(s, sj::T_ATOM_ERROR, at, Context::Value);
      out = fmt::format("boolean `{}`", token);
      return true;
    case od::json_type::null:
      if (token != "null") return fail_syntax(s, sj::N_ATOM_ERROR, at, Context::Value);
      out = "null";
      return true;
    default:
      return fail_syntax(s, sj::TAPE_ERROR, at, Context::Value);
  }
}

bool check_end(Session& s) {
  const std::size_t at = here(s);
  if (at < s.size) return fail_at(s, Fault::Syntax, "trailing characters", at);
  return true;
}

// After a top-level scalar, which the parser does not step past: only white space.
bool check_end_after(Session& s, std::size_t end) {
  while (end < s.size && std::string_view(" \t\n\r").find(s.text[end]) != std::string_view::npos) ++end;
  if (end < s.size) return fail_at(s, Fault::Syntax, "trailing characters", end);
  return true;
}

}  // namespace

Status read(const PaddedText& text, std::string_view expected, ReadRoot read_root, void* context, Fault* fault_out) {
  Session s;
  Value root;
  bool scalar = false;
  if (start(s, text, root, scalar)) {
    if (scalar) {
      const std::size_t at = here(s);
      std::string found;
      std::size_t end = 0;
      if (describe_scalar(s, found, end)) {
        fail_at(s, Fault::Data, fmt::format("invalid type: {}, expected {}", found, expected), at);
      }
    } else if (read_root(context, root)) {
      check_end(s);
    }
  }
  return finish(s, fault_out);
}

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads one piece, "[" and whole elements and "]" with zeroed padding after it, through
// `s`'s parser (kept at `capacity` bytes, so that one allocation serves every piece), as
// `read` reads a list; `elements` counts the elements handed over.
bool read_piece(Session& s, const char* text, std::size_t size, std::size_t capacity, ReadRoot read_element,
                void* context, std::size_t& elements) {
  s.text = text;
  s.size = size;
  s.depth = 0;
  s.fault = Fault::None;
  elements = 0;
  if (s.parser.allocate(capacity, 4 * kMaxDepth) != sj::SUCCESS) return false;
  const sj::padded_string_view input(text, size, size + kPadding);
  if (s.parser.iterate(input).get(s.doc) != sj::SUCCESS) return false;
  od::value v;
  if (s.doc.get_value().get(v) != sj::SUCCESS) return false;
  Value root;
  set_value(root, s, v);
  Array list;
  if (!begin_array(root, list)) return false;
  Value element;
  for (;;) {
    const Step step = next_element(list, element);
    if (step == Step::Fail) return false;
    if (step == Step::End) break;
    if (!read_element(context, element)) return false;
    ++elements;
  }
  return check_end(s) && s.fault == Fault::None;
}

}  // namespace

bool read_list_in_pieces(const std::filesystem::path& path, ReadRoot read_element, void* context,
                         std::size_t piece_bytes, PieceFilter wanted) {
  const RegularFile file = open_regular(path);
  if (!file.fd) return false;
  const int fd = file.fd.get();
  // A file smaller than a piece is read as one: the parser's buffers follow the piece size.
  piece_bytes = std::clamp<std::size_t>(file.size + 1, 1, std::max<std::size_t>(piece_bytes, 1));

  // The unread text is buf[lo, hi). The byte before a piece (its list's "[" or the comma
  // that ended the piece before) becomes "["; the byte after it "]", followed by zeroed
  // padding, and what those overwrite is put back after the piece is read.
  std::size_t capacity = 2 * piece_bytes + 2 * kPadding + 2;
  std::unique_ptr<char[]> buf(new char[capacity]);
  std::size_t lo = 1;
  std::size_t hi = 1;
  std::uint64_t total = 0;
  bool eof = false;
  const auto fill = [&]() -> bool {
    if (lo > 1) {
      std::memmove(buf.get() + 1, buf.get() + lo, hi - lo);
      hi -= lo - 1;
      lo = 1;
    }
    while (!eof && hi - lo < piece_bytes) {
      if (hi + piece_bytes + kPadding + 1 > capacity) {
        const std::size_t grown = std::max(2 * capacity, hi + piece_bytes + kPadding + 1);
        std::unique_ptr<char[]> bigger(new char[grown]);
        std::memcpy(bigger.get(), buf.get(), hi);
        buf = std::move(bigger);
        capacity = grown;
      }
      const ssize_t n = ::read(fd, buf.get() + hi, capacity - hi - kPadding - 1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) eof = true;
      hi += static_cast<std::size_t>(n);
      total += static_cast<std::uint64_t>(n);
      // A text the parser cannot take whole fails whole.
      if (total > sj::SIMDJSON_MAXSIZE_BYTES) return false;
    }
    return true;
  };

  Session s;
  if (!fill()) return false;
  while (lo < hi && is_json_space(buf[lo])) ++lo;
  if (lo == hi || buf[lo] != '[') return false;
  ++lo;
  std::size_t pieces = 0;
  const auto read_span = [&](std::size_t end, bool last) -> bool {
    // The piece buf[lo, end) is read as "[" + piece + "]".
    if (wanted != nullptr && !wanted(context, std::string_view(buf.get() + lo, end - lo))) {
      ++pieces;
      return true;
    }
    char saved[kPadding + 1];
    std::memcpy(saved, buf.get() + end, sizeof saved);
    buf[lo - 1] = '[';
    buf[end] = ']';
    std::memset(buf.get() + end + 1, 0, kPadding);
    std::size_t elements = 0;
    const bool read = read_piece(s, buf.get() + lo - 1, end - lo + 2, capacity, read_element, context, elements);
    std::memcpy(buf.get() + end, saved, sizeof saved);
    // Only a list read in one piece may be empty; anything else left a stray comma.
    if (!read || (elements == 0 && (pieces > 0 || !last))) return false;
    ++pieces;
    return true;
  };
  constexpr std::string_view kMarker = "\n  },";
  for (;;) {
    if (!fill()) return false;
    // Cut after the last marker read (what follows it is at least the next element).
    std::size_t cut = std::string_view::npos;
    if (!eof || hi - lo >= piece_bytes) cut = std::string_view(buf.get() + lo, hi - lo).rfind(kMarker);
    if (cut == std::string_view::npos) {
      if (!eof) {
        // An element longer than a piece: read on.
        piece_bytes *= 2;
        continue;
      }
      // The rest: the last elements, then "]" and white space.
      std::size_t end = hi;
      while (end > lo && is_json_space(buf[end - 1])) --end;
      if (end == lo || buf[end - 1] != ']') return false;
      return read_span(end - 1, true);
    }
    const std::size_t end = lo + cut + kMarker.size() - 1;  // the comma
    if (!read_span(end, false)) return false;
    lo = end + 1;
  }
}

Status validate(const PaddedText& text, Fault* fault_out) {
  Session s;
  Value root;
  bool scalar = false;
  if (start(s, text, root, scalar)) {
    if (scalar) {
      std::string found;
      std::size_t end = 0;
      if (describe_scalar(s, found, end)) check_end_after(s, end);
    } else if (skip(root)) {
      check_end(s);
    }
  }
  return finish(s, fault_out);
}

}  // namespace base::json::reader
