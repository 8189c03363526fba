/*
 * Checks, decodes, repairs, trims, case-maps and escapes UTF-8 text. sequence_length holds the
 * rules for well-formed bytes; valid_run_end, decode_utf8 and the trimming functions build on it,
 * and splitting, counting and escaping go through those. Many functions handle ASCII directly and
 * turn to ICU for the rest; case mapping of other text makes a round trip through ICU's UTF-16
 * strings. No state is shared: results are new strings, appended text, or views into the caller's
 * buffer, which must outlive them.
 */
#include "base/src/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

namespace base::unicode {

namespace {

// Length of the well-formed sequence starting at text[pos], or 0.
std::size_t sequence_length(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  const std::size_t left = text.size() - pos;
  if (b0 < 0x80) return 1;
  auto cont = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
  // Lead bytes 0xC0 and 0xC1 could form nothing but overlong sequences, so the range starts at
  // 0xC2. `left` is tested before cont, which keeps the read inside the text.
  if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && cont(pos + 1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !cont(pos + 1) || !cont(pos + 2)) return 0;
    const unsigned char b1 = byte(pos + 1);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !cont(pos + 1) || !cont(pos + 2) || !cont(pos + 3)) return 0;
    const unsigned char b1 = byte(pos + 1);
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 > 0x8F) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

// ICU puts U+FFFD in place of ill-formed bytes, so case mapping through it does not preserve them.
icu::UnicodeString to_icu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// ASCII text maps to itself under the full mappings except for its letters, so it
// skips the round trip through ICU.
bool is_ascii(std::string_view text) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

std::string from_icu(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

bool is_ascii_white_space(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

}  // namespace

// Returns the offset of the first ill-formed sequence, or the text's size: for "ab", 0xFF, "c"
// from 0 that is 2. `pos` must stand at a sequence boundary.
std::size_t valid_run_end(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    // Text is mostly ASCII: pass 32 such bytes at a time, else eight.
    if (text.size() - pos >= 32) {
      std::uint64_t words[4];
      // memcpy reads the words at any alignment. A non-ASCII byte has its top bit set, so one mask
      // over the OR of four words tests 32 bytes, whatever the machine's byte order.
      std::memcpy(words, text.data() + pos, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) == 0) {
        pos += sizeof words;
        continue;
      }
    }
    std::uint64_t word = 0;
    if (text.size() - pos >= sizeof word) {
      std::memcpy(&word, text.data() + pos, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        pos += sizeof word;
        continue;
      }
    }
    const std::size_t n = sequence_length(text, pos);
    if (n == 0) return pos;
    pos += n;
  }
  return pos;
}

bool is_valid_utf8(std::string_view text) { return valid_run_end(text, 0) == text.size(); }

// `pos` must be inside the text. An ill-formed sequence gives U+FFFD and moves on by a single
// byte, so a scan makes progress: 0xE2 0x82 'A' decodes as U+FFFD twice, then 'A'.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const std::size_t n = sequence_length(text, pos);
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
  char32_t c;
  switch (n) {
    case 1: c = b(0); break;
    case 2: c = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F); break;
    // 0xE2 0x82 0xAC gives 0x2000 | 0x80 | 0x2C = 0x20AC, the euro sign.
    case 3: c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
    case 4: c = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F); break;
    default: pos += 1; return U'\uFFFD';
  }
  pos += n;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Replaces a cut-off sequence as a unit where decode_utf8 goes byte by byte: 0xE2 0x82 'A' becomes
// one U+FFFD and 'A'. Well-formed input comes back unchanged.
std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (std::size_t pos = 0; pos < bytes.size();) {
    // Well-formed runs are copied whole.
    if (const std::size_t end = valid_run_end(bytes, pos); end != pos) {
      out.append(bytes.substr(pos, end - pos));
      pos = end;
      continue;
    }
    // Skip the longest prefix of a well-formed sequence that starts here (at least one byte).
    const unsigned char b0 = byte(pos);
    std::size_t need = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 1;
    // The second byte's bounds match those in sequence_length. For 0xED 0xA0 0x80, a surrogate,
    // 0xA0 is above `hi`, so 0xED is replaced alone and the output gets three U+FFFD.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
    std::size_t used = 1;
    while (used < need && pos + used < bytes.size()) {
      const unsigned char b = byte(pos + used);
      if (used == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
      ++used;
    }
    out += "\xEF\xBF\xBD";
    pos += used;
  }
  return out;
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return is_ascii_white_space(static_cast<unsigned char>(c));
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

// ASCII first: identifiers and prose mostly are, and the property lookup costs more.
bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_isUUppercase(static_cast<UChar32>(c)) != 0;
}

bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_isULowercase(static_cast<UChar32>(c)) != 0;
}

std::string_view trim_start_view(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII first: most text is, and decoding costs more than the test.
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (!is_ascii_white_space(byte)) break;
      ++pos;
      continue;
    }
    std::size_t next = pos;
    const std::size_t n = sequence_length(text, pos);
    if (n == 0) break;
    const char32_t c = decode_utf8(text, next);
    if (!is_white_space(c)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end_view(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const unsigned char byte = static_cast<unsigned char>(text[end - 1]);
    if (byte < 0x80) {
      if (!is_ascii_white_space(byte)) break;
      --end;
      continue;
    }
    // Step back to the start of the last sequence.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // The sequence found must end exactly at `end`. For 'a' and a stray 0xA0 the step back lands
    // on 'a', whose length 1 is not 2, so the stray byte stays.
    if (sequence_length(text, start) != end - start) break;
    std::size_t p = start;
    if (!is_white_space(decode_utf8(text, p))) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_view(std::string_view text) { return trim_end_view(trim_start_view(text)); }

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  std::size_t word = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t at = pos;
    // ASCII first: most text is, and ICU's property lookup costs more than the test.
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    bool space = false;
    if (byte < 0x80) {
      ++pos;
      space = is_ascii_white_space(byte);
    } else {
      // decode_utf8 moves `pos` past the character, while `at` keeps its start, where a word
      // before it ends. An ill-formed byte reads as U+FFFD, which is not white space, so it stays
      // in the word.
      space = is_white_space(decode_utf8(text, pos));
    }
    if (space) {
      if (word != std::string_view::npos) out.push_back(text.substr(word, at - word));
      word = std::string_view::npos;
    } else if (word == std::string_view::npos) {
      word = at;
    }
  }
  if (word != std::string_view::npos) out.push_back(text.substr(word));
  return out;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  for (const std::string_view word : split_white_space(text)) {
    if (!out.empty()) out += ' ';
    out.append(word);
  }
  return out;
}

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

bool is_blank(std::string_view text) { return trim_start_view(text).empty(); }

std::string to_upper(std::string_view text) {
  if (is_ascii(text)) return ascii_upper(text);
  icu::UnicodeString s = to_icu(text);
  // The root locale keeps the result independent of the user's language: under a Turkish locale
  // "i" would become a dotted capital. The text can grow, as "ß" becomes "SS".
  s.toUpper(icu::Locale::getRoot());
  return from_icu(s);
}

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  icu::UnicodeString s = to_icu(text);
  s.toLower(icu::Locale::getRoot());
  return from_icu(s);
}

// `lower_needle` must already be lower-case, as it is compared as given. ASCII text is searched
// without an allocation; other text is lowered whole first.
bool lower_contains(std::string_view text, std::string_view lower_needle) {
  if (lower_needle.empty()) return true;
  if (!is_ascii(text)) return to_lower(text).find(lower_needle) != std::string::npos;
  // Keeps the unsigned subtraction for `last` from wrapping round.
  if (lower_needle.size() > text.size()) return false;
  // The needle's first byte, and its capital when it is a letter: the candidates' starts.
  const char first = lower_needle[0];
  const char capital = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
  const std::size_t last = text.size() - lower_needle.size();
  // For "FooBar" and "bar", `last` is 3, and at 3 the 'B' equals `capital`, so the inner loop goes
  // on from the second byte.
  for (std::size_t i = 0; i <= last; ++i) {
    if (text[i] != first && text[i] != capital) continue;
    std::size_t k = 1;
    while (k < lower_needle.size()) {
      const char c = text[i + k];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower_needle[k]) break;
      ++k;
    }
    if (k == lower_needle.size()) return true;
  }
  return false;
}

// Suits comparison without regard to case: "ß" and "SS" both fold to "ss", which lower-casing
// would not bring together.
std::string fold_case(std::string_view text) {
  icu::UnicodeString s = to_icu(text);
  s.foldCase(U_FOLD_CASE_DEFAULT);
  return from_icu(s);
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// Non-ASCII bytes must match exactly, so "É" and "é" differ; nothing is allocated.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Ill-formed text counts one for each byte decode_utf8 replaces, so 0xE2 0x82 'A' counts three.
std::size_t code_point_count(std::string_view text) {
  std::size_t pos = 0, count = 0;
  while (pos < text.size()) {
    decode_utf8(text, pos);
    ++count;
  }
  return count;
}

// Alternates between copying a run of plain bytes and writing one byte or character in its escaped
// form. A byte listed as both dropped and backslashed is dropped.
void append_escaped(std::string& out, std::string_view text, const EscapeStyle& style) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  const auto listed = [](std::string_view list, unsigned char c) {
    return list.find(static_cast<char>(c)) != std::string_view::npos;
  };
  // The ASCII bytes written otherwise than as they are, one bit each (the controls but
  // those kept, and the characters backslashed or dropped): every other byte is copied,
  // in runs.
  std::uint64_t marked[2] = {0xffffffff, std::uint64_t{1} << 63};
  const auto mark = [&](unsigned char c, bool on) {
    if (c >= 0x80) return;
    const std::uint64_t bit = std::uint64_t{1} << (c & 63);
    marked[c >> 6] = on ? (marked[c >> 6] | bit) : (marked[c >> 6] & ~bit);
  };
  for (const char ch : style.raw) mark(static_cast<unsigned char>(ch), false);
  if (style.keep_line_breaks) {
    mark('\n', false);
    mark('\t', false);
  }
  // Marked after `raw`, so a byte in `raw` that is also in one of these lists is still backslashed
  // or dropped.
  for (const std::string_view list : {style.backslashed, style.dropped}) {
    for (const char ch : list) mark(static_cast<unsigned char>(ch), true);
  }
  const auto copied = [&](unsigned char c) {
    // Without `utf8`, non-ASCII bytes are copied unchecked; with it they end the run and go
    // through the validation below.
    return c >= 0x80 ? !style.utf8 : ((marked[c >> 6] >> (c & 63)) & 1) == 0;
  };
  // Writes one or two hex digits: 0x1b gives {1b} and 7 gives {7}. Larger values would lose
  // digits; the calls below pass less than 0x100.
  auto braced = [&](std::string_view prefix, std::uint32_t value) {
    out += prefix;
    out += '{';
    if (value >= 0x10) out += kHex[(value >> 4) & 0xf];
    out += kHex[value & 0xf];
    out += '}';
  };
  std::size_t valid_until = 0;  // end of the well-formed run the position is in
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t run = pos;
    while (run < text.size() && copied(static_cast<unsigned char>(text[run]))) ++run;
    if (run > pos) {
      out.append(text.data() + pos, run - pos);
      pos = run;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      ++pos;
      if (listed(style.dropped, c)) {
        continue;
      } else if (c >= 0x20 && c != 0x7f) {
        out += '\\';  // backslashed
        out += static_cast<char>(c);
      } else if (style.keep_line_breaks && c == '\r' && pos < text.size() && text[pos] == '\n') {
        // `pos` already points past the '\r', so the test saw the next byte: a "\r\n" pair is
        // kept, a lone '\r' is written as an escape.
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (style.toml_letters && (c == '\b' || c == '\f')) {
        out += c == '\b' ? "\\b" : "\\f";
      } else if (style.nul_as_zero && c == 0) {
        out += "\\0";
      } else if (style.controls == EscapeStyle::Controls::Hex) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
      } else if (style.controls == EscapeStyle::Controls::Toml) {
        out += "\\u00";
        out += kUpperHex[c >> 4];
        out += kUpperHex[c & 0xf];
      } else {
        braced("\\u", c);
      }
      continue;
    }
    const std::size_t start = pos;
    // The end of the valid run is kept across iterations, so the same stretch is not validated
    // again for each character.
    if (valid_until <= start) valid_until = valid_run_end(text, start);
    if (valid_until == start) {
      braced("\\x", c);  // not UTF-8: one byte at a time
      ++pos;
      continue;
    }
    const char32_t cp = decode_utf8(text, pos);
    // U+0080 to U+009F are control characters too, and some terminals act on them; other
    // characters are copied whole.
    if (cp >= 0x80 && cp <= 0x9f) {
      braced("\\u", static_cast<std::uint32_t>(cp));
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
}

std::string escaped(std::string_view text, const EscapeStyle& style) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, style);
  return out;
}

std::string quoted(std::string_view text) { return "\"" + escaped(text, {.backslashed = "\"\\"}) + "\""; }

std::string terminal_text(std::string_view text, bool keep_line_breaks) {
  return escaped(text, {.utf8 = true, .keep_line_breaks = keep_line_breaks});
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0; }

// Wider than the decimal digits: '5', the Roman numeral U+2167 and "½" all pass.
bool is_numeric(char32_t c) {
  const int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace base::unicode
