/*
 * Turns a parsed TOML table or single value back into TOML text, and derives checksums from that
 * text. A renderer walks the table recursively, appending to one output string: plain entries
 * become key lines, while tables and non-empty arrays made up of tables become headed sections.
 * Invalid UTF-8 does not stop the walk; it sets a flag that the entry points test at the end,
 * returning an error in place of the text. Checksums hash the compact rendering, so a change to
 * layout, quoting or ordering there changes them too.
 */
#include "base/src/toml/toml_render.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/src/fnv1a.hpp"
#include "base/src/unicode.hpp"

namespace base::toml::toml_render {

using toml_value::Array;
using toml_value::DateTime;
using toml_value::Entry;
using toml_value::Table;
using toml_value::Value;

namespace {

// TOML's basic form: the short escapes, \uXXXX for other controls; a multi-line string
// keeps its line feeds.
void append_basic_body(std::string& out, std::string_view s, bool multi_line) {
  using Style = base::unicode::EscapeStyle;
  // Double quotes are escaped even in the multi-line form, so three in a row inside the text
  // cannot close the string early.
  base::unicode::append_escaped(out, s, {.backslashed = "\"\\",
                                       .controls = Style::Controls::Toml,
                                       .toml_letters = true,
                                       .raw = multi_line ? std::string_view("\n") : std::string_view()});
}

// True only for text with a backslash, where a literal string saves doubling it: C:\dir becomes
// 'C:\dir'. Requiring the backslash also rules out empty text, which keeps the back() call below
// valid.
bool literal_fits(std::string_view s) {
  if (s.find('\\') == std::string_view::npos) return false;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) return false;
  }
  if (s.find("'''") != std::string_view::npos) return false;
  // A final quote would run into the closing delimiter.
  return s.back() != '\'';
}

// A one-line literal string holds it: no single quote, no control character but tab.
bool single_quotes_fit(std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\'' || (c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

void append_string(std::string& out, std::string_view s, Strings strings) {
  if (strings == Strings::PreferLiteral && single_quotes_fit(s)) {
    out += '\'';
    out += s;
    out += '\'';
    return;
  }
  bool has_lf = s.find('\n') != std::string_view::npos;
  if (literal_fits(s)) {
    if (has_lf) {
      // TOML drops a line feed directly after the opening delimiter, so this one is not content,
      // and text that itself begins with a line feed keeps it.
      out += "'''\n";
      out += s;
      out += "'''";
    } else if (s.find('\'') != std::string_view::npos) {
      out += "'''";
      out += s;
      out += "'''";
    } else {
      out += '\'';
      out += s;
      out += '\'';
    }
    return;
  }
  if (has_lf) {
    out += "\"\"\"\n";
    append_basic_body(out, s, true);
    out += "\"\"\"";
  } else {
    out += '"';
    append_basic_body(out, s, false);
    out += '"';
  }
}


// Fixed notation gives the shortest digits that read back as the same double, without an exponent.
// That can take over 300 characters for very large or very small values, hence the buffer size.
void append_float(std::string& out, double d) {
  if (std::isnan(d)) {
    out += std::signbit(d) ? "-nan" : "nan";
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-inf" : "inf";
    return;
  }
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  out += text;
  // 3.0 comes out of to_chars as "3", which would be read back as an integer.
  if (text.find('.') == std::string_view::npos) out += ".0";
}

// An empty array is not one: it has no element to carry a [[header]], so it must be written as key
// = [].
bool is_array_of_tables(const Value& v) {
  const Array* a = v.array();
  if (a == nullptr || a->empty()) return false;
  return std::all_of(a->begin(), a->end(), [](const Value& e) { return e.is_table(); });
}

// Group of an entry in the value writer's order.
int group_of(const Value& v) {
  if (v.is_table()) return 2;
  if (const Array* a = v.array()) {
    if (std::any_of(a->begin(), a->end(), [](const Value& e) { return e.is_table(); })) return 1;
  }
  return 0;
}

// Sections get headers of their own; everything else, including an array mixing tables with other
// values, is written on a key line.
bool is_section(const Value& v) { return v.is_table() || is_array_of_tables(v); }

struct Renderer {
  KeyOrder order;
  Form form;
  Strings strings = Strings::Store;
  std::string out;
  bool bad_utf8 = false;

  // The pointers refer to the table's own entries, so it must outlive them unchanged. Sorted order
  // puts plain values first, then arrays holding a table, then tables, each group by key: b = 1, a
  // = {}, c = [{}] comes out as b, c, a.
  std::vector<const Entry*> ordered(const Table& t) const {
    std::vector<const Entry*> items;
    items.reserve(t.entries.size());
    for (const Entry& e : t.entries) items.push_back(&e);
    if (order == KeyOrder::Sorted) {
      std::stable_sort(items.begin(), items.end(), [](const Entry* a, const Entry* b) {
        int ga = group_of(a->value);
        int gb = group_of(b->value);
        return ga != gb ? ga < gb : a->key < b->key;
      });
    }
    return items;
  }

  void check(std::string_view s) {
    if (!bad_utf8 && !base::unicode::is_valid_utf8(s)) bad_utf8 = true;
  }

  void value(const Value& v) {
    if (const std::string* s = v.string()) {
      check(*s);
      append_string(out, *s, strings);
    } else if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
      char buf[32];
      auto res = std::to_chars(buf, buf + sizeof buf, *i);
      out.append(buf, res.ptr);
    } else if (const auto* d = std::get_if<double>(&v.data)) {
      append_float(out, *d);
    } else if (const auto* b = std::get_if<bool>(&v.data)) {
      out += *b ? "true" : "false";
    } else if (const auto* dt = std::get_if<DateTime>(&v.data)) {
      check(dt->text);
      out += dt->text;
    } else if (const Array* a = v.array()) {
      array(*a);
    } else if (const Table* t = v.table()) {
      inline_table(*t);
    }
  }

  // Pretty form puts each element of a longer array on its own line with a trailing comma; nested
  // arrays use the same four-space indent, not a deeper one.
  void array(const Array& a) {
    if (form == Form::Pretty && a.size() >= 2) {
      out += '[';
      for (const Value& e : a) {
        out += "\n    ";
        value(e);
        out += ',';
      }
      out += "\n]";
      return;
    }
    out += '[';
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (i > 0) out += ", ";
      value(a[i]);
    }
    out += ']';
  }

  void inline_table(const Table& t) {
    if (t.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    // The comma goes before each later entry, giving { a = 1, b = 2 }, because TOML 1.0 allows no
    // trailing comma in an inline table.
    for (const Entry* e : ordered(t)) {
      if (!first) out += ',';
      first = false;
      out += ' ';
      key(e->key);
      out += " = ";
      value(e->value);
    }
    out += " }";
  }

  void key(std::string_view k) {
    check(k);
    append_key(out, k);
  }

  void header(const std::vector<std::string_view>& path, bool array_element) {
    if (!out.empty()) out += '\n';
    out += array_element ? "[[" : "[";
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (i > 0) out += '.';
      key(path[i]);
    }
    out += array_element ? "]]\n" : "]\n";
  }

  // Writes plain entries before any section, because a key line after a header would belong to
  // that header's table. Each push onto path is matched by a pop, so the caller gets it back
  // unchanged.
  void body(const Table& t, std::vector<std::string_view>& path) {
    std::vector<const Entry*> items = ordered(t);
    for (const Entry* e : items) {
      if (is_section(e->value)) continue;
      key(e->key);
      out += " = ";
      value(e->value);
      out += '\n';
    }
    for (const Entry* e : items) {
      if (!is_section(e->value)) continue;
      path.push_back(e->key);
      if (const Table* sub = e->value.table()) {
        bool has_plain = std::any_of(sub->entries.begin(), sub->entries.end(),
                                     [](const Entry& x) { return !is_section(x.value); });
        // A table holding only sections needs no header, since theirs imply it: x = 1 inside b
        // inside a yields just [a.b]. An empty table does need one, or it would vanish from the
        // text.
        if (sub->empty() || has_plain) header(path, false);
        body(*sub, path);
      } else {
        for (const Value& element : *e->value.array()) {
          // Written even for an empty element, so the element count survives; sections nested in
          // the element attach to this latest header.
          header(path, true);
          body(*element.table(), path);
        }
      }
      path.pop_back();
    }
  }
};

}  // namespace

bool is_bare_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

// Quoting keeps a key such as a.b whole; bare, its dot would split it into two segments. An empty
// key becomes "".
void append_key(std::string& out, std::string_view key) {
  if (is_bare_key(key)) {
    out += key;
  } else {
    out += '"';
    append_basic_body(out, key, false);
    out += '"';
  }
}

std::string key_text(std::string_view key) {
  std::string out;
  append_key(out, key);
  return out;
}

base::Result<std::string> render_document(const Table& table, KeyOrder order, Form form, Strings strings) {
  Renderer r{order, form, strings, {}};
  std::vector<std::string_view> path;
  r.body(table, path);
  if (r.bad_utf8) return base::error("cannot write TOML text: a string or key is not valid UTF-8");
  return std::move(r.out);
}

// A table passed here is written inline in braces, never as headed sections.
base::Result<std::string> render_value(const Value& value, KeyOrder order, Form form) {
  Renderer r{order, form, Strings::Store, {}};
  r.value(value);
  if (r.bad_utf8) return base::error("cannot write TOML text: a string or key is not valid UTF-8");
  return std::move(r.out);
}

std::string checksum_of_text(std::string_view text) { return base::fnv1a::hex(base::fnv1a::hash(text)); }

// With sorted keys, the order in which entries were added does not affect the result; the order of
// array elements still does.
base::Result<std::string> checksum_of_table(const Table& table, KeyOrder order) {
  auto text = render_document(table, order, Form::Compact);
  if (!text) return text.error();
  return checksum_of_text(*text);
}

}  // namespace base::toml::toml_render
