/*
 * Reads issue identifiers strictly for validation and leniently for splitting and sorting. The
 * strict parser is tried first by is_valid_issue_id, split_issue_id and issue_id_sort_key; the
 * last two then fall back to looser readings, so any text yields a result.
 */
#include "src/model/model_ids.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/src/unicode.hpp"

namespace olvet::model::model_ids {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_letter(char c) { return is_ascii_upper(c) || (c >= 'a' && c <= 'z'); }

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_ascii_digit); }

// Decimal digits into an unsigned 32-bit value; nothing on overflow or an empty text.
std::optional<std::uint32_t> read_u32(std::string_view digits) {
  if (digits.empty() || !all_digits(digits)) return std::nullopt;
  // The value is at most UINT32_MAX before each step, so the 64-bit sum cannot wrap: 4294967295 is
  // read, 4294967296 gives nothing.
  std::uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::pair<std::string, std::uint32_t>> parse_categorical_issue_id(std::string_view text) {
  auto trimmed = base::unicode::trim_view(text);
  auto hyphen = trimmed.find('-');
  if (hyphen == std::string_view::npos) return std::nullopt;
  auto category = trimmed.substr(0, hyphen);
  if (category.empty() || category.size() > 4 || !std::all_of(category.begin(), category.end(), is_ascii_upper)) {
    return std::nullopt;
  }
  // The whole rest must be digits, so "ISS-7-1" fails on "7-1".
  auto number = read_u32(trimmed.substr(hyphen + 1));
  if (!number) return std::nullopt;
  return std::pair<std::string, std::uint32_t>{std::string(category), *number};
}

bool is_valid_issue_id(std::string_view text) {
  auto trimmed = base::unicode::trim_view(text);
  if (trimmed.empty()) return false;
  if (parse_categorical_issue_id(trimmed)) return true;
  return all_digits(trimmed);
}

std::pair<std::string, std::string> split_issue_id(std::string_view text) {
  auto trimmed = base::unicode::trim_view(text);
  if (auto parsed = parse_categorical_issue_id(trimmed)) {
    // ISS-7 and ISS-007 both give "07", ISS-120 gives "120"; a bare 7 below stays "7", unpadded.
    return {std::move(parsed->first), fmt::format("{:02}", parsed->second)};
  }
  if (all_digits(trimmed)) return {std::string(kDefaultCategory), std::string(trimmed)};
  auto hyphen = trimmed.find('-');
  if (hyphen != std::string_view::npos) {
    // Also takes categorical numbers too large for 32 bits, whose digits survive as text.
    return {base::unicode::ascii_upper(trimmed.substr(0, hyphen)), std::string(trimmed.substr(hyphen + 1))};
  }
  return {std::string(kDefaultCategory), std::string(trimmed)};
}

// Numbers compare by value, so ISS-9 sorts before ISS-10, and the original text separates ISS-7
// from ISS-07. Text without a readable number gets 0 and so leads its category.
IssueIdSortKey issue_id_sort_key(std::string_view text) {
  if (auto parsed = parse_categorical_issue_id(text)) {
    return {std::move(parsed->first), parsed->second, std::string(text)};
  }
  // Only the categorical test trims; an untrimmed number may carry one leading plus sign.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (auto number = read_u32(digits)) return {std::string(kDefaultCategory), *number, std::string(text)};
  // " 7" ends up here because of its space and yields ("ISS", 0, "7"), whereas "+7" was read above
  // as 7.
  auto [category, tail] = split_issue_id(text);
  return {std::move(category), 0, std::move(tail)};
}

std::string normalize_issue_category(std::string_view text) {
  std::string letters;
  for (char c : text) {
    if (!is_ascii_letter(c)) continue;
    letters.push_back(is_ascii_upper(c) ? c : static_cast<char>(c - 'a' + 'A'));
    if (letters.size() == 4) break;
  }
  if (letters.empty()) return std::string(kDefaultCategory);
  return letters;
}

}  // namespace olvet::model::model_ids
