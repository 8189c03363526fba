// Arbitrary bytes as the answers of the status report's git probes: as `status
// --porcelain` output and as both count answers, raw and as the probe hands them on
// (lossy UTF-8, trimmed). Each reader is checked against a plain restatement of its rule.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/handlers/handlers_status_parse.hpp"

namespace {

namespace hp = olvet::main_dispatch::handlers::handlers_status_parse;

void require(bool holds) {
  if (!holds) std::abort();
}

// Lines at line feeds, one carriage return dropped before each; the path part is all
// after the first 3 bytes, trimmed.
bool reference_dirty(std::string_view text) {
  std::vector<std::string> lines(1);
  for (const char c : text) {
    if (c == '\n') {
      if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  for (const auto& line : lines) {
    const std::string_view rest = line.size() < 3 ? std::string_view(line) : std::string_view(line).substr(3);
    const std::string_view path = base::unicode::trim_view(rest);
    if (!path.empty() && path.substr(0, 7) != ".olvet/") return true;
  }
  return false;
}

// Digits compared as text: an optional '+', then digits whose value (leading zeros
// dropped) has at most 10 digits and is not above 4294967295.
std::optional<std::uint32_t> reference_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const auto first = text.find_first_not_of('0');
  const std::string_view digits = first == std::string_view::npos ? std::string_view("0") : text.substr(first);
  if (digits.size() > 10 || (digits.size() == 10 && digits > "4294967295")) return std::nullopt;
  return static_cast<std::uint32_t>(std::strtoull(std::string(digits).c_str(), nullptr, 10));
}

bool ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// For ASCII text, where the white space is exactly tab to carriage return and blank.
std::optional<hp::LeftRight> reference_left_right(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  const char* blanks = "\t\n\v\f\r ";
  while (fields.size() < 2) {
    const auto start = text.find_first_not_of(blanks, pos);
    if (start == std::string_view::npos) break;
    const auto end = std::min(text.find_first_of(blanks, start), text.size());
    fields.push_back(text.substr(start, end - start));
    pos = end;
  }
  if (fields.size() < 2) return std::nullopt;
  const auto behind = reference_count(fields[0]);
  const auto ahead = reference_count(fields[1]);
  if (!behind || !ahead) return std::nullopt;
  return hp::LeftRight{*behind, *ahead};
}

void check(std::string_view text) {
  require(hp::porcelain_dirty(text) == reference_dirty(text));
  require(hp::count_answer(text) == reference_count(text));
  const auto pair = hp::left_right_answer(text);
  if (ascii(text)) {
    require(pair == reference_left_right(text));
  } else if (pair) {
    // Whatever white space split it, both numbers were read from its ASCII digits.
    require(text.find_first_of("0123456789") != std::string_view::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  check(raw);
  const std::string decoded = base::unicode::trim(base::unicode::to_valid_utf8(raw));
  check(decoded);
  // Two halves as one answer: split at a blank, each half read alone.
  const std::string_view left = raw.substr(0, size / 2);
  const std::string_view right = raw.substr(size / 2);
  if (ascii(raw) && left.find_first_of("\t\n\v\f\r ") == std::string_view::npos &&
      right.find_first_of("\t\n\v\f\r ") == std::string_view::npos) {
    const auto a = hp::count_answer(left);
    const auto b = hp::count_answer(right);
    const auto both = hp::left_right_answer(std::string(left) + " " + std::string(right));
    require(both == (a && b ? std::optional<hp::LeftRight>(hp::LeftRight{*a, *b}) : std::nullopt));
  }
  return 0;
}
