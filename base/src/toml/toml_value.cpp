/*
 * Turns TOML text into the program's own value tree and offers lookup, insertion and comparison on
 * that tree. parse_document bounds the nesting, lets toml++ parse the text, then has Converter
 * copy the library's nodes recursively into Value objects, with keys in the order the options ask
 * for. A failure travels up the recursion as false, with the message left in Converter::error. The
 * finished tree holds no source positions, so position_of parses the text again to find one.
 */
#include "base/src/toml/toml_value.hpp"

#include <algorithm>
#include <exception>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "base/src/toml/toml_guard.hpp"
#include "base/src/unicode.hpp"

namespace base::toml::toml_value {

// The held type counts as well as the content: the integer 1 differs from the float 1.0, and a NaN
// makes a value unequal to itself.
bool operator==(const Value& a, const Value& b) { return a.data == b.data; }
bool operator==(const Entry& a, const Entry& b) { return a.key == b.key && a.value == b.value; }
// Order counts: the same entries in another order make an unequal table.
bool operator==(const Table& a, const Table& b) { return a.entries == b.entries; }

// A linear scan, since the entries need not be sorted; with duplicate keys the first one wins. The
// pointer goes into `entries`, so adding an entry can leave it dangling.
const Value* Table::find(std::string_view key) const {
  for (const Entry& e : entries) {
    if (e.key == key) return &e.value;
  }
  return nullptr;
}

Value* Table::find(std::string_view key) {
  for (Entry& e : entries) {
    if (e.key == key) return &e.value;
  }
  return nullptr;
}

void Table::push_back(std::string key, Value value) {
  entries.push_back(Entry{std::move(key), std::move(value)});
}

// The binary search needs entries already in ascending byte order, so push_back must not have
// broken that order. std::string compares bytes as unsigned, which puts "é" after "z".
void Table::insert_sorted(std::string key, Value value) {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const Entry& e, const std::string& k) { return e.key < k; });
  if (it != entries.end() && it->key == key) {
    it->value = std::move(value);
    return;
  }
  entries.insert(it, Entry{std::move(key), std::move(value)});
}

// Strictly ascending, so two equal neighbouring keys give false; an empty table or a single entry
// gives true.
bool Table::is_byte_sorted() const {
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (!(entries[i - 1].key < entries[i].key)) return false;
  }
  return true;
}

namespace {

std::string date_text(const ::toml::date& d) {
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

std::string time_text(const ::toml::time& t) {
  std::string out = fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second);
  if (t.nanosecond != 0) {
    // Nine digits with leading zeros keep the place value before the trailing zeros go: 1500000 ns
    // is "001500000", then ".0015".
    std::string frac = fmt::format("{:09}", t.nanosecond);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  return out;
}

// Takes minutes from UTC: -330 becomes "-05:30". The sign is taken off first because / and % would
// both give negative parts. A zero offset is written "Z", however the document spelled it.
std::string offset_text(const ::toml::time_offset& o) {
  if (o.minutes == 0) return "Z";
  int m = o.minutes;
  char sign = m < 0 ? '-' : '+';
  if (m < 0) m = -m;
  return fmt::format("{}{:02}:{:02}", sign, m / 60, m % 60);
}

// The messages of a refused document, in the wording of its kind.
struct Wording {
  // A reference, so the options must outlive this object and the Converter that copies it.
  const ParseOptions& options;

  bool hand_written() const { return !options.file.empty(); }

  std::string too_deep(std::size_t line) const {
    if (hand_written()) {
      return fmt::format("{}:{}: keys nested more than {} levels deep; the file is not read", options.file, line,
                         options.max_depth);
    }
    return fmt::format("TOML nesting is deeper than {} levels near line {}", options.max_depth, line);
  }
  // For a hand-written file the column and the kind of node are dropped, so the message reads like
  // the one raised before parsing.
  std::string too_deep(std::size_t line, std::size_t column, std::string_view what) const {
    if (hand_written()) return too_deep(line);
    return fmt::format("TOML nesting is deeper than {} levels ({}) at line {}, column {}", options.max_depth, what,
                       line, column);
  }
  std::string syntax(std::size_t line, std::size_t column, std::string_view description) const {
    if (hand_written()) return fmt::format("{}:{}:{}: invalid TOML: {}", options.file, line, column, description);
    return fmt::format("TOML parse error at line {}, column {}: {}", line, column, description);
  }
  std::string other(std::string_view what) const {
    if (hand_written()) return fmt::format("{}: invalid TOML: {}", options.file, what);
    return fmt::format("TOML parse error: {}", what);
  }
};

struct Converter {
  Wording wording;
  std::string error;

  bool fail(const ::toml::node& n, std::string_view what) {
    const auto& pos = n.source().begin;
    error = wording.too_deep(pos.line, pos.column, what);
    return false;
  }

  // `depth` is the node's level: the entries of the root are at 1. The guard has
  // already bounded the text; this holds the tree to the same bound.
  bool convert(const ::toml::node& n, Value& out, std::size_t depth) {
    // Checked before the node is looked into, so the recursion stops at the first node past the
    // bound; a scalar counts as a level too.
    if (depth > wording.options.max_depth) return fail(n, n.is_array() ? "array" : n.is_table() ? "table" : "value");
    switch (n.type()) {
      case ::toml::node_type::string:
        out = Value(std::string(n.as_string()->get()));
        return true;
      case ::toml::node_type::integer:
        out = Value(static_cast<std::int64_t>(n.as_integer()->get()));
        return true;
      case ::toml::node_type::floating_point:
        out = Value(n.as_floating_point()->get());
        return true;
      case ::toml::node_type::boolean:
        out = Value(n.as_boolean()->get());
        return true;
      case ::toml::node_type::date:
        out = Value(DateTime{date_text(n.as_date()->get()), DateTimeKind::LocalDate});
        return true;
      case ::toml::node_type::time:
        out = Value(DateTime{time_text(n.as_time()->get()), DateTimeKind::LocalTime});
        return true;
      case ::toml::node_type::date_time: {
        const ::toml::date_time& dt = n.as_date_time()->get();
        // The parts are joined by "T" even where the document has a space between them.
        std::string text = date_text(dt.date) + "T" + time_text(dt.time);
        DateTimeKind kind = DateTimeKind::LocalDateTime;
        if (dt.offset) {
          text += offset_text(*dt.offset);
          kind = DateTimeKind::OffsetDateTime;
        }
        out = Value(DateTime{std::move(text), kind});
        return true;
      }
      case ::toml::node_type::array: {
        const ::toml::array& arr = *n.as_array();
        Array items;
        // Sized up front so that the children are converted in place; `out` is set after the last
        // one succeeds, so a failure leaves it as it was.
        items.resize(arr.size());
        for (std::size_t i = 0; i < arr.size(); ++i) {
          if (!convert(arr[i], items[i], depth + 1)) return false;
        }
        out = Value(std::move(items));
        return true;
      }
      case ::toml::node_type::table: {
        Table t;
        if (!convert_table(*n.as_table(), t, depth)) return false;
        out = Value(std::move(t));
        return true;
      }
      case ::toml::node_type::none:
        break;
    }
    error = "unsupported TOML value";
    return false;
  }

  bool convert_table(const ::toml::table& in, Table& out, std::size_t depth) {
    if (wording.options.order == ParsedOrder::Bytes) {
      // The parser keeps a table's keys in byte order already.
      out.entries.resize(in.size());
      std::size_t i = 0;
      for (auto&& [k, v] : in) {
        out.entries[i].key = std::string(k.str());
        if (!convert(v, out.entries[i++].value, depth + 1)) return false;
      }
      return true;
    }
    // Pointers to the library's keys and nodes are sorted, not the nodes themselves, so `in` must
    // stay unchanged until the loop below has run.
    std::vector<std::pair<const ::toml::key*, const ::toml::node*>> items;
    items.reserve(in.size());
    for (auto&& [k, v] : in) items.emplace_back(&k, &v);
    if (wording.options.order == ParsedOrder::Document) {
      std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.first->source().begin;
        const auto& pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
      });
    }
    out.entries.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      out.entries[i].key = std::string(items[i].first->str());
      if (!convert(*items[i].second, out.entries[i].value, depth + 1)) return false;
    }
    return true;
  }
};

}  // namespace

base::Result<Table> parse_document(std::string_view text, const ParseOptions& options) {
  const Wording wording{options};
  if (wording.hand_written() && !base::unicode::is_valid_utf8(text)) {
    return base::error(fmt::format("{} is not valid UTF-8 text", options.file));
  }
  // The parser recurses once per level: bound the nesting before it runs.
  if (auto line = toml_guard::first_too_deep(text, options.max_depth)) return base::error(wording.too_deep(*line));
  ::toml::table parsed;
  try {
    parsed = ::toml::parse(text);
  } catch (const ::toml::parse_error& e) {
    const auto& pos = e.source().begin;
    return base::error(wording.syntax(pos.line, pos.column, e.description()));
  } catch (const std::exception& e) {
    return base::error(wording.other(e.what()));
  }
  Converter conv{wording, {}};
  Table out;
  if (!conv.convert_table(parsed, out, 0)) return base::error(std::move(conv.error));
  return out;
}

// Walks down from the root, one node per step, and stops at the first step that fails. With `a =
// [1, 2]` and the path a, 5 the result is the place of the array. Text that does not parse gives
// an empty result instead of an exception.
std::optional<TextPosition> position_of(std::string_view text, const std::vector<KeyStep>& path) {
  try {
    const ::toml::table doc = ::toml::parse(text);
    const ::toml::node* at = &doc;
    for (const KeyStep& step : path) {
      const ::toml::node* next = nullptr;
      if (step.is_index) {
        if (const ::toml::array* a = at->as_array(); a != nullptr && step.index < a->size()) next = a->get(step.index);
      } else if (const ::toml::table* t = at->as_table()) {
        next = t->get(step.key);
      }
      if (next == nullptr) break;
      at = next;
    }
    const auto& begin = at->source().begin;
    // Lines count from 1, so 0 means the node carries no source position.
    if (begin.line == 0) return std::nullopt;
    return TextPosition{begin.line, begin.column};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

base::Result<Table> parse_document(std::string_view text, ParsedOrder order) {
  // The temporary options live until the call returns, which is as long as Wording refers to them.
  return parse_document(text, ParseOptions{order, kMaxDepth, {}});
}

}  // namespace base::toml::toml_value
