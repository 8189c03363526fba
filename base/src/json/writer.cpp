#include "base/src/json/writer.hpp"

#include <charconv>
#include <cmath>

namespace base::json::writer {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

template <class F>
std::string float_text(F value) {
  if (!std::isfinite(value)) return "0.0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string out(buf, res.ptr);
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// Length of the well-formed sequence at `i`, or 0; `bad` then takes the length of
// its maximal ill-formed prefix (at least 1), which becomes one U+FFFD.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t need = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char low = k == 1 ? lo : 0x80;
    const unsigned char high = k == 1 ? hi : 0xBF;
    if (b < low || b > high) {
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

std::string f32_text(float f) { return float_text(f); }
std::string f64_text(double d) { return float_text(d); }

void append_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    // Plain ASCII runs go in whole.
    std::size_t j = i;
    while (j < s.size()) {
      const auto c = static_cast<unsigned char>(s[j]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++j;
    }
    out.append(s.data() + i, j - i);
    i = j;
    if (i >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t bad = 0;
      const std::size_t len = sequence_length(s, i, bad);
      if (len > 0) {
        out.append(s.data() + i, len);
        i += len;
      } else {
        out += kReplacement;
        i += bad;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    ++i;
  }
  out += '"';
}

// A line feed and the indentation of the open depth; nothing when compact.
void Writer::newline() {
  if (compact_) return;
  out_ += '\n';
  out_.append(filled_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (filled_.empty()) return;
  if (filled_.back()) out_ += ',';
  filled_.back() = true;
  newline();
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  filled_.push_back(false);
}

void Writer::end_object() {
  const bool filled = filled_.back();
  filled_.pop_back();
  if (filled) newline();
  out_ += '}';
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  filled_.push_back(false);
}

void Writer::end_array() {
  const bool filled = filled_.back();
  filled_.pop_back();
  if (filled) newline();
  out_ += ']';
}

void Writer::key(std::string_view k) {
  if (filled_.back()) out_ += ',';
  filled_.back() = true;
  newline();
  append_string(out_, k);
  out_ += compact_ ? ":" : ": ";
  after_key_ = true;
}

void Writer::string(std::string_view s) {
  before_value();
  append_string(out_, s);
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::u64(std::uint64_t n) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, res.ptr);
}

void Writer::i64(std::int64_t n) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, res.ptr);
}

void Writer::f32(float f) {
  before_value();
  out_ += float_text(f);
}

void Writer::f64(double d) {
  before_value();
  out_ += float_text(d);
}

std::optional<std::vector<std::string_view>> split_pretty_list(std::string_view text) {
  std::vector<std::string_view> out;
  if (text == "[]") return out;
  constexpr std::string_view kOpen = "[\n  {";
  constexpr std::string_view kClose = "\n  }";
  if (!text.starts_with(kOpen) || !text.ends_with("}\n]")) return std::nullopt;
  std::size_t begin = kOpen.size() - 1;
  for (;;) {
    // Deeper lines are indented further, and strings hold no raw line feed: the next
    // line that is "  }" closes this element.
    const std::size_t close = text.find(kClose, begin);
    if (close == std::string_view::npos) return std::nullopt;
    const std::size_t end = close + kClose.size();
    out.push_back(text.substr(begin, end - begin));
    const std::string_view rest = text.substr(end);
    if (rest == "\n]") return out;
    if (!rest.starts_with(",\n  {")) return std::nullopt;
    begin = end + 4;
  }
}

std::string join_pretty_list(const std::vector<std::string_view>& elements) {
  if (elements.empty()) return "[]";
  std::size_t size = 2;
  for (const std::string_view e : elements) size += e.size() + 4;
  std::string out;
  out.reserve(size);
  out += '[';
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += ',';
    out += "\n  ";
    out += elements[i];
  }
  out += "\n]";
  return out;
}

PrettyMember::PrettyMember(std::string_view key) : line_("\n    ") {
  // A member of the element stands on a line four spaces in; its key is written escaped.
  append_string(line_, key);
  line_ += ": ";
}

std::optional<std::string_view> PrettyMember::in(std::string_view element) const {
  const std::size_t at = element.find(line_);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t begin = at + line_.size();
  std::size_t end = element.find('\n', begin);
  if (end == std::string_view::npos) end = element.size();
  std::string_view value = element.substr(begin, end - begin);
  if (value.ends_with(',')) value.remove_suffix(1);
  return value;
}

}  // namespace base::json::writer
