/*
 * Reads contract texts line by line to decide which labelled fields are filled in, explain the
 * ones that are not, and measure sizes. Each line is cut down to a core without its outer stars
 * and matched against a label; the value follows the colon or stands on the lines below, up to the
 * next line that looks like a header. Presence checks, hints and budgets share these helpers, so a
 * change to looks_like_field_header affects all of them. The code keeps no state, and its views
 * point into the caller's text.
 */
#include "src/model/service/contract_validation.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "base/src/unicode.hpp"

namespace olvet::model::service::contract_validation {

namespace unicode = base::unicode;

namespace {

// Lines split at "\n" only; a carriage return stays and trimming removes it.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t newline = text.find('\n', pos);
    if (newline == std::string_view::npos) {
      // The rest after the last newline is a line too, even when empty, so empty text gives one
      // empty line.
      lines.push_back(text.substr(pos));
      return lines;
    }
    lines.push_back(text.substr(pos, newline - pos));
    pos = newline + 1;
  }
}

std::string_view strip_leading(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return text;
}

std::string_view strip_trailing(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// The core that field_present and the budgets look at.
std::string_view field_core(std::string_view line) {
  // Dropping the trailing stars as well turns "**Why:**" into "Why:", whose value is then empty
  // rather than a pair of stars.
  return strip_trailing(strip_leading(unicode::trim_view(line), '*'), '*');
}

// Looser than field_core, so that headings match as well: "## **Why**" loses the hashes, the
// space, then the stars on both sides and becomes "Why".
std::string_view near_miss_core(std::string_view line) {
  std::string_view core = strip_leading(unicode::trim_view(line), '#');
  core = unicode::trim_start_view(core);
  core = strip_leading(core, '*');
  core = unicode::trim_start_view(core);
  return strip_trailing(core, '*');
}

// Whether the core starts with the label (ASCII case ignored) as a whole word.
bool matches_label(std::string_view core, std::string_view label) {
  if (core.size() < label.size() || !unicode::ascii_iequals(core.substr(0, label.size()), label)) return false;
  if (core.size() == label.size()) return true;
  // The character after the label decides: for "Why", "Why:" and "Why (short):" match while
  // "Whyever:" does not. It is decoded as UTF-8, so an accented letter also extends the word.
  std::size_t pos = label.size();
  const char32_t next = unicode::decode_utf8(core, pos);
  return !unicode::is_alphabetic(next) && !unicode::is_numeric(next);
}

// The inline value after the first colon following the label; nothing without a colon.
std::optional<std::string_view> inline_value(std::string_view core, std::string_view label) {
  // The search starts after the label, so words between it and the colon are passed over: "Why
  // (short): speed" gives "speed". Needs a core that matches_label has accepted.
  const std::size_t colon = core.find(':', label.size());
  if (colon == std::string_view::npos) return std::nullopt;
  return unicode::trim_view(core.substr(colon + 1));
}

// The next non-blank line after `index`, if any.
std::optional<std::string_view> next_non_blank(const std::vector<std::string_view>& lines, std::size_t index) {
  for (std::size_t i = index + 1; i < lines.size(); ++i) {
    if (!unicode::is_blank(lines[i])) return lines[i];
  }
  return std::nullopt;
}

// A label with nothing after its colon still counts as filled if the next non-blank line is
// ordinary text or a bullet; another header there, or the end of the text, leaves it empty.
bool value_continues_below(const std::vector<std::string_view>& lines, std::size_t index) {
  const auto next = next_non_blank(lines, index);
  return next && !looks_like_field_header(*next);
}

ContractCheck check_contract(std::string_view text, const ContractFields& labels) {
  ContractCheck check;
  for (const auto label : labels) {
    if (!field_present(text, label)) check.missing.emplace_back(label);
  }
  check.complete = check.missing.empty();
  return check;
}

// The sizes are unsigned, so actual must not be below limit or the overage wraps; callers compare
// first. 312 against 300 gives 12.
ValidationViolation over_budget(std::string field, std::string message, std::size_t actual, std::size_t limit) {
  return ValidationViolation{std::move(field), std::move(message), actual, limit, actual - limit};
}

// Takes the first matching line that has a colon and adds the lines below it until one looks like
// a header, known label or not: the lines "Why: slow", "very slow", "Note: later" give "slow" and
// "very slow" on two lines.
std::optional<std::string> field_value(const std::vector<std::string_view>& lines, std::string_view label) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view core = field_core(lines[i]);
    if (!matches_label(core, label)) continue;
    const auto value = inline_value(core, label);
    if (!value) continue;
    std::string out(*value);
    for (std::size_t j = i + 1; j < lines.size() && !looks_like_field_header(lines[j]); ++j) {
      out += '\n';
      out += lines[j];
    }
    return unicode::trim(out);
  }
  return std::nullopt;
}

std::string field_key(std::string_view label) {
  std::string key = unicode::ascii_lower(label);
  for (char& c : key) {
    if (c == ' ') c = '_';
  }
  return key;
}

}  // namespace

ValidationViolation ValidationViolation::from_message(std::string field, std::string message) {
  return ValidationViolation{std::move(field), std::move(message), std::nullopt, std::nullopt, std::nullopt};
}

void to_json(nlohmann::ordered_json& out, const ValidationViolation& v) {
  out = nlohmann::ordered_json::object();
  // The library's dump throws on invalid UTF-8 by default, so both strings are repaired before
  // they are stored.
  out["field"] = unicode::to_valid_utf8(v.field);
  out["message"] = unicode::to_valid_utf8(v.message);
  if (v.actual) out["actual"] = *v.actual;
  if (v.limit) out["limit"] = *v.limit;
  if (v.overage) out["overage"] = *v.overage;
}

// Judges by shape alone. Bullets are refused so that "- note: x" stays part of the value above it.
// Otherwise the line, without leading stars, must start with a letter and have its first colon at
// byte 1 to 30 with no sentence mark before it: "**Proof of done:** yes" has it at 13 and passes,
// "12:30 start" and "e.g. this: x" do not.
bool looks_like_field_header(std::string_view line) {
  const std::string_view trimmed = unicode::trim_view(line);
  if (trimmed.starts_with('-') || trimmed.starts_with("* ")) return false;
  const std::string_view text = strip_leading(trimmed, '*');
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 1 || colon > 30) return false;
  std::size_t pos = 0;
  if (!unicode::is_alphabetic(unicode::decode_utf8(text, pos))) return false;
  return text.substr(0, colon).find_first_of(".!?") == std::string_view::npos;
}

bool field_present(std::string_view text, std::string_view label) {
  const auto lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view core = field_core(lines[i]);
    if (!matches_label(core, label)) continue;
    const auto value = inline_value(core, label);
    if (!value) continue;
    // An empty match does not end the search, so a later line with the same label and a value
    // still counts.
    if (!value->empty() || value_continues_below(lines, i)) return true;
  }
  return false;
}

ContractCheck validate_scope_contract(std::string_view text) { return check_contract(text, SCOPE_CONTRACT_FIELDS); }

ContractCheck validate_resolution_contract(std::string_view text) {
  return check_contract(text, RESOLUTION_CONTRACT_FIELDS);
}

std::optional<std::string> near_miss_reason(std::string_view text, std::string_view label) {
  const auto lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view core = near_miss_core(lines[i]);
    if (!matches_label(core, label)) continue;
    // Read from the raw line, as the core has lost its hashes. This comes before the colon check,
    // so a heading is reported as one even if a value follows it.
    if (unicode::trim_view(lines[i]).starts_with('#')) {
      return fmt::format("`{0}` appears as a Markdown heading; write it as a `**{0}:** value` field", label);
    }
    const auto value = inline_value(core, label);
    if (!value) return fmt::format("`{}` is present but missing the `:` after the label", label);
    if (value->empty() && !value_continues_below(lines, i)) {
      return fmt::format("`{}` is present but its value is empty", label);
    }
  }
  return std::nullopt;
}

std::string missing_fields_report(std::string_view text, const std::vector<std::string>& missing) {
  std::string out;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) out += '\n';
    if (auto reason = near_miss_reason(text, missing[i])) {
      out += fmt::format("  - {} — {}", missing[i], *reason);
    } else {
      out += fmt::format("  - {}", missing[i]);
    }
  }
  return out;
}

std::string contract_example(const ContractFields& labels) {
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out += '\n';
    out += fmt::format("**{}:** <...>", labels[i]);
  }
  return out;
}

std::vector<ValidationViolation> title_budget_violations(std::string_view title) {
  const std::size_t count = unicode::code_point_count(unicode::trim_view(title));
  if (count <= kTitleLimit) return {};
  return {over_budget("title",
                      fmt::format("title is {} chars; limit is {} (over by {}). Trim it and retry.", count, kTitleLimit,
                                  count - kTitleLimit),
                      count, kTitleLimit)};
}

base::Status check_title_budget(std::string_view title) {
  const auto violations = title_budget_violations(title);
  if (violations.empty()) return base::ok();
  return base::error(validation_violations_message(violations));
}

// The whole text and each field are measured separately and every excess is listed, the whole
// first, then in label order. Four full fields come to only 16000, so text outside them can break
// the 20000 limit with no field over its own 4000. Absent fields are skipped here; check_contract
// reports those.
std::vector<ValidationViolation> contract_field_budget_violations(std::string_view text, const ContractFields& labels) {
  std::vector<ValidationViolation> violations;
  const std::size_t whole = unicode::code_point_count(unicode::trim_view(text));
  if (whole > kContractLimit) {
    violations.push_back(over_budget("contract",
                                     fmt::format("contract is {} chars; limit is {} (over by {}). Trim it and retry.",
                                                 whole, kContractLimit, whole - kContractLimit),
                                     whole, kContractLimit));
  }
  const auto lines = split_lines(text);
  for (const auto label : labels) {
    const auto value = field_value(lines, label);
    if (!value) continue;
    const std::size_t count = unicode::code_point_count(*value);
    if (count <= kContractFieldLimit) continue;
    violations.push_back(
        over_budget(field_key(label),
                    fmt::format("contract field '{}' is {} chars; limit is {} (over by {}). Trim it and retry.", label,
                                count, kContractFieldLimit, count - kContractFieldLimit),
                    count, kContractFieldLimit));
  }
  return violations;
}

base::Status check_contract_field_budgets(std::string_view text, const ContractFields& labels) {
  const auto violations = contract_field_budget_violations(text, labels);
  if (violations.empty()) return base::ok();
  return base::error(validation_violations_message(violations));
}

// An empty list would still read as a failure with 0 violations, so callers test for empty first.
std::string validation_violations_message(const std::vector<ValidationViolation>& violations) {
  std::string out = fmt::format("validation failed with {} violation(s):", violations.size());
  for (const auto& v : violations) {
    out += "\n- ";
    out += v.message;
  }
  return out;
}

}  // namespace olvet::model::service::contract_validation
