/*
 * Turns JSON text into TOML text by way of an in-memory TOML table. The reader walks the JSON
 * once, in document order, and a recursive conversion builds a TOML value for each object, array
 * or scalar it meets. The finished root table then goes to the renderer. A failure at any depth
 * returns false all the way up, and a shared record carries the message for values that are valid
 * JSON but have no TOML form.
 */
#include "base/src/json/toml_form.hpp"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "base/src/toml/toml_render.hpp"
#include "base/src/toml/toml_value.hpp"

namespace base::json::toml_form {

namespace {

namespace tv = base::toml::toml_value;
namespace tr = base::toml::toml_render;

struct Build {
  std::string error;  // our own message, without the JSON position

  bool fail(reader::Value& v, std::string message) {
    // Copied before the move, because the reader's own failure text gains a line and column while
    // this one stays bare for the caller.
    error = message;
    return reader::fail(v, std::move(message));
  }
};

// `present` false: the value was null and is left out.
bool convert(reader::Value& v, tv::Value& out, bool& present, Build& b) {
  // Only the null case clears this, so the other cases need not set it.
  present = true;
  reader::Type t{};
  if (!reader::type(v, t)) return false;
  switch (t) {
    case reader::Type::Object: {
      reader::Object o;
      if (!reader::begin_object(v, o)) return false;
      tv::Table table;
      std::string_view key;
      std::size_t key_offset = 0;
      reader::Value member;
      for (;;) {
        const reader::Step step = reader::next_field(o, key, key_offset, member);
        if (step == reader::Step::End) break;
        if (step == reader::Step::Fail) return false;
        tv::Value value;
        bool kept = false;
        std::string name(key);
        if (!convert(member, value, kept, b)) return false;
        // A null member vanishes with its key: {"a": 1, "b": null} yields a table holding just a.
        if (kept) table.push_back(std::move(name), std::move(value));
      }
      out = tv::Value(std::move(table));
      return true;
    }
    case reader::Type::Array: {
      reader::Array a;
      if (!reader::begin_array(v, a)) return false;
      tv::Array items;
      reader::Value element;
      for (;;) {
        const reader::Step step = reader::next_element(a, element);
        if (step == reader::Step::End) break;
        if (step == reader::Step::Fail) return false;
        // Taken before the conversion reads the element, so that a null can still be reported at
        // its own place.
        const std::size_t at = reader::offset(element);
        tv::Value value;
        bool kept = false;
        if (!convert(element, value, kept, b)) return false;
        // Unlike a member, a null element cannot be dropped, since later elements would shift: [1,
        // null, 2] fails instead of becoming [1, 2].
        if (!kept) {
          b.error = "a list holds null, which TOML cannot hold";
          return reader::fail(*element.session, b.error, at);
        }
        items.push_back(std::move(value));
      }
      out = tv::Value(std::move(items));
      return true;
    }
    case reader::Type::String: {
      std::string_view s;
      if (!reader::get_string(v, s)) return false;
      out = tv::Value(std::string(s));
      return true;
    }
    case reader::Type::Number: {
      reader::Number n;
      if (!reader::get_number(v, n)) return false;
      switch (n.kind) {
        case reader::Number::Kind::Unsigned:
          // 9223372036854775807 passes and 9223372036854775808 fails, so the cast below never
          // changes the value. Integers too big for 64 bits arrive as Float and skip this check.
          if (n.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return b.fail(v, fmt::format("integer {} is above the largest TOML integer, {}", n.u,
                                         std::numeric_limits<std::int64_t>::max()));
          }
          out = tv::Value(static_cast<std::int64_t>(n.u));
          return true;
        case reader::Number::Kind::Signed: out = tv::Value(n.i); return true;
        case reader::Number::Kind::Float: out = tv::Value(n.d); return true;
      }
      return false;
    }
    case reader::Type::Boolean: {
      bool x = false;
      if (!reader::get_bool(v, x)) return false;
      out = tv::Value(x);
      return true;
    }
    case reader::Type::Null:
      present = false;
      return reader::get_null(v);
  }
  return false;
}

struct Context {
  tv::Table table;
  Build build;
};

bool read_root(void* context, reader::Value& root) {
  auto& c = *static_cast<Context*>(context);
  tv::Value value;
  bool present = false;
  if (!convert(root, value, present, c.build)) return false;
  if (tv::Table* t = value.table()) c.table = std::move(*t);
  return true;
}

}  // namespace

Result<std::string> toml_of_json(const reader::PaddedText& json) {
  Context c;
  if (Status s = reader::read(json, "a map", &read_root, &c); !s) {
    // A message set during conversion wins over the reader's positioned one; it is empty when the
    // reader itself found the fault, such as a syntax error.
    if (!c.build.error.empty()) return base::error(std::move(c.build.error));
    return s.error();
  }
  return tr::render_document(c.table, tr::KeyOrder::Declared, tr::Form::Pretty);
}

}  // namespace base::json::toml_form
