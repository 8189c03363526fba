#pragma once
// The JSON writer of stored records. Pretty (the default): two spaces of indentation
// per level, one key or element per line, "key": value, [] and {} when empty. Compact:
// no white space between tokens ({"key":value,"k":[1,2]}). Both leave non-ASCII text
// unescaped and end without a line feed. It writes straight into a string.
//
// Our own rather than nlohmann's dump, because the stored bytes are fixed: floats
// are the shortest text that reads back to the same f32 or f64, and invalid UTF-8
// becomes U+FFFD instead of an exception.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::json::writer {

enum class Layout : std::uint8_t { Pretty, Compact };

class Writer {
 public:
  explicit Writer(Layout layout = Layout::Pretty) : compact_(layout == Layout::Compact) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next member of the open object.
  void key(std::string_view k);

  void string(std::string_view s);
  void boolean(bool b);
  void null();
  void u64(std::uint64_t n);
  void i64(std::int64_t n);
  void f32(float f);
  void f64(double d);

  const std::string& text() const& { return out_; }
  std::string text() && { return std::move(out_); }

 private:
  void before_value();
  void newline();

  std::string out_;
  // Per open container: whether it holds an element yet.
  std::vector<bool> filled_;
  bool after_key_ = false;
  bool compact_ = false;
};

// Float texts as the writer writes them: shortest round trip, ".0" on integral values,
// exponents as "1e+20" and "1e-07"; NaN and infinities as 0.0, which every reader takes.
std::string f32_text(float f);
std::string f64_text(double d);

// A list of objects as the pretty writer lays it out: "[", each element on lines of its
// own two spaces in, "," after all but the last, "]" ("[]" when empty). Split into its
// elements' texts ("{" to its "}"); none when the text is not laid out so. Whether the
// text is JSON at all is not told here (reader::validate tells it).
std::optional<std::vector<std::string_view>> split_pretty_list(std::string_view text);
// The pretty list whose elements have these texts (as split_pretty_list gives them).
std::string join_pretty_list(const std::vector<std::string_view>& elements);
// A member of such elements: its value as written on the member's line (a string with
// its quotes and escapes); none when the element has no member of that key.
class PrettyMember {
 public:
  explicit PrettyMember(std::string_view key);
  std::optional<std::string_view> in(std::string_view element) const;

 private:
  std::string line_;  // "\n", four spaces, the key as written, ": "
};

// Appends `s` as a JSON string: quotes, escapes for '"', '\\' and control characters
// (\b \f \n \r \t, else \u00XX in lower case), each ill-formed UTF-8 sequence as U+FFFD.
void append_string(std::string& out, std::string_view s);

}  // namespace base::json::writer
