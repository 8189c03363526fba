// The argument readers, the tool errors and the small text rules of every tool handler.
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/mcp/registry.hpp"
#include "toolhost/src/types.hpp"

namespace olvet::mcp::registry {

namespace cv = model::service::contract_validation;
namespace unicode = base::unicode;
namespace types = toolhost::types;

// Reads tool arguments out of JSON and turns bad input into a ToolError, so that handlers can
// return on the first failure. The required readers fail on an absent or wrongly typed value,
// while the optional string and string list readers treat a wrong type like an absent one. Errors
// about absent fields go through one message builder, which lists the received keys and may
// suggest a misspelt one. The remaining functions normalise lists, labels and marked text
// sections, and share no state with the readers.
ToolError ToolError::invalid_params(std::string message) {
  ToolError e;
  e.message = std::move(message);
  return e;
}

// Keeps the kind of the cause while replacing its text, so code that branches on the kind still
// sees the original failure.
ToolError ToolError::reworded(const base::Error& cause, std::string message) {
  ToolError e = invalid_params(std::move(message));
  e.kind = cause.kind;
  return e;
}

// Carries the violations twice: as one readable message, and as a list under `violations` in
// `data` for callers that process them by program.
ToolError ToolError::validation(const std::vector<ValidationViolation>& violations) {
  ToolError e = invalid_params(cv::validation_violations_message(violations));
  Json list = Json::array();
  for (const ValidationViolation& violation : violations) {
    nlohmann::ordered_json ordered;
    cv::to_json(ordered, violation);
    list.push_back(Json(ordered));
  }
  e.data = std::make_shared<const Json>(Json{{"kind", "validation_failed"}, {"violations", std::move(list)}});
  return e;
}

namespace {

// The value under the key of an object; nothing for other arguments or a missing key.
const Json* member(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// Splitting into code points makes an accented letter count as one edit in the distance below, not
// as one edit per byte.
std::u32string scalars(std::string_view text) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(unicode::decode_utf8(text, pos));
  return out;
}

// Computes the edit distance with a single row: before step i, `row[j]` is the distance between
// the first i - 1 characters of `a` and the first j of `b`. "titl" to "title" gives 1, and
// "raeson" to "reason" gives 2, because a swap costs two edits.
std::size_t levenshtein(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // `diagonal` holds the previous row's value at j - 1, which the loop has already overwritten
    // by the time it is needed. It must be refreshed from `above`, read before `row[j]` changes.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Accepts a key that is the field behind a short prefix. For the field "id", "issue_id" and
// "issue.id" match, but "new_issue_id" does not, because the part before its last underscore
// contains another one.
bool affix_match(const std::string& key, const std::string& field) {
  if (key == "olvet_" + field) return true;
  if (key.size() <= field.size() || key.compare(key.size() - field.size(), field.size(), field) != 0) return false;
  const char before = key[key.size() - field.size() - 1];
  if (before == '.' || before == ':' || before == '/') return true;
  if (before != '_') return false;
  const std::string_view prefix(key.data(), key.size() - field.size() - 1);
  return !prefix.empty() && prefix.find('_') == std::string_view::npos;
}

// The received key the hint names, if any (`keys` in byte order).
std::optional<std::string> near_miss(const std::vector<std::string>& keys, std::string_view field) {
  for (const std::string& key : keys) {
    // The field itself, present with a value that is not used, is no near miss.
    if (key != field && unicode::ascii_iequals(key, field)) return key;
  }
  const std::string lowered_field = unicode::ascii_lower(field);
  for (const std::string& key : keys) {
    if (affix_match(unicode::ascii_lower(key), lowered_field)) return key;
  }
  // Short fields allow one edit and those of six bytes or more allow two, since two edits would
  // turn a short name into an unrelated one. "titel" is thus no hint for "title", while "raeson"
  // is one for "reason".
  const std::size_t limit = field.size() < 6 ? 1 : 2;
  const std::u32string target = scalars(lowered_field);
  std::optional<std::string> best;
  std::size_t best_distance = limit + 1;
  for (const std::string& key : keys) {
    const std::u32string candidate = scalars(unicode::ascii_lower(key));
    // A length gap beyond the limit is a distance beyond it: no table needed.
    const std::size_t gap = candidate.size() > target.size() ? candidate.size() - target.size()
                                                             : target.size() - candidate.size();
    if (gap > limit) continue;
    const std::size_t distance = levenshtein(target, candidate);
    // A distance of 0 is the field itself, which must not be suggested. The strict comparison
    // keeps the first key in byte order on a tie.
    if (distance >= 1 && distance < best_distance) {
      best = key;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

// Arguments that are not an object are reported as having no keys. For the field "id" and a sole
// key "Id", the text ends in "(received keys: Id); did you mean 'Id'?".
std::string missing_required_field_message(const Json& args, std::string_view field, std::string_view suffix) {
  std::vector<std::string> keys;
  if (args.is_object()) {
    for (auto it = args.begin(); it != args.end(); ++it) keys.push_back(it.key());
  }
  // The object's own order is already by bytes; sorting keeps the rule independent of it.
  std::sort(keys.begin(), keys.end());
  const std::string received = keys.empty() ? std::string("none") : fmt::format("{}", fmt::join(keys, ", "));
  std::string message = fmt::format("missing required field '{}'{} (received keys: {})", field, suffix, received);
  if (auto hint = near_miss(keys, field)) message += fmt::format("; did you mean '{}'?", *hint);
  return message;
}

// Missing, wrongly typed and blank values all give no value, so a caller cannot tell them apart.
// Text that is present comes back trimmed.
std::optional<std::string> optional_str(const Json& args, std::string_view key) {
  const Json* value = member(args, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (unicode::is_blank(text)) return std::nullopt;
  return unicode::trim(text);
}

// Null counts as missing here. Unlike `optional_str`, this returns the text exactly as sent, outer
// blanks included, so a handler that needs it trimmed must do so itself.
ToolResult<std::string> required_str(const Json& args, std::string_view key) {
  const Json* value = member(args, key);
  if (value == nullptr || value->is_null()) {
    return ToolError::invalid_params(missing_required_field_message(args, key, ""));
  }
  if (!value->is_string()) return ToolError::invalid_params(types::wrong_type(key, types::Expected::Text, *value));
  const auto& text = value->get_ref<const std::string&>();
  if (unicode::is_blank(text)) return ToolError::invalid_params(fmt::format("field '{}' must not be empty", key));
  return text;
}

ToolResult<std::optional<std::uint64_t>> optional_u64(const Json& args, std::string_view key) {
  const Json* value = member(args, key);
  if (value == nullptr) return std::optional<std::uint64_t>();
  // The unsigned case comes first because reading a value above the signed 64-bit maximum as
  // signed would not preserve it. The second case admits non-negative numbers stored as signed;
  // null, fractions and negatives are errors.
  if (value->is_number_unsigned()) return std::optional<std::uint64_t>(value->get<std::uint64_t>());
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(value->get<std::int64_t>()));
  }
  return ToolError::invalid_params(types::wrong_type(key, types::Expected::Count, *value));
}

// Elements that are not strings are dropped without an error: ["a", 1, "b"] gives "a" and "b". An
// empty array gives an empty list, which stays distinct from no value.
std::optional<std::vector<std::string>> opt_str_array(const Json& args, std::string_view key) {
  const Json* value = member(args, key);
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const Json& element : *value) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

ToolResult<std::vector<std::string>> required_str_array(const Json& args, std::string_view key) {
  const Json* value = member(args, key);
  if (value == nullptr) {
    return ToolError::invalid_params(missing_required_field_message(args, key, " (use [] to assert none)"));
  }
  if (!value->is_array()) return ToolError::invalid_params(types::wrong_type(key, types::Expected::TextList, *value));
  std::vector<std::string> out;
  out.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    const Json& element = (*value)[i];
    if (!element.is_string()) {
      // The position goes into the reported name, so a number as the second element is blamed on
      // "key[1]" and not on the whole list.
      return ToolError::invalid_params(
          types::wrong_type(fmt::format("{}[{}]", key, i), types::Expected::Text, element));
    }
    out.push_back(element.get<std::string>());
  }
  return out;
}

// No value means the arguments passed. Names are compared exactly, so a different letter case is
// unknown, and all unknown keys are reported together in sorted order.
std::optional<ToolError> reject_unknown_keys(const Json& args, std::span<const std::string_view> allowed) {
  if (!args.is_object()) return ToolError::invalid_params("arguments must be an object");
  std::vector<std::string> unknown;
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) unknown.push_back(it.key());
  }
  if (unknown.empty()) return std::nullopt;
  std::sort(unknown.begin(), unknown.end());
  return ToolError::invalid_params(fmt::format("unsupported field(s): {}", fmt::join(unknown, ", ")));
}

// Only a list whose sole element is "none", in any letter case, becomes empty. With a second
// element beside it, "none" stays as ordinary text.
std::vector<std::string> normalize_none_sentinel(std::vector<std::string> list) {
  if (list.size() == 1 && unicode::ascii_iequals(list.front(), "none")) list.clear();
  return list;
}

// The section runs from its marker to the next line starting with "**", or to the end of the text.
// In "**Scope:** a\n**Out:** b" the label "Scope" gives "a". A missing section and an empty one
// both give the empty text.
std::string extract_scope_field(std::string_view text, std::string_view label) {
  const std::string marker = fmt::format("**{}:**", label);
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return std::string();
  std::string_view rest = text.substr(at + marker.size());
  if (const std::size_t end = rest.find("\n**"); end != std::string_view::npos) rest = rest.substr(0, end);
  return unicode::trim(rest);
}

std::vector<std::string> without_routine_label(std::vector<std::string> labels) {
  std::erase(labels, std::string("routine"));
  return labels;
}

bool derive_routine_label(std::vector<std::string>& labels, std::vector<std::string>& unregistered,
                          const IssueShapeFacts& facts, bool requested) {
  // The label is removed first, so its presence in the result depends on `facts` alone and it
  // appears at most once. A requested label is recorded in `unregistered` even when the facts then
  // add it.
  labels = without_routine_label(std::move(labels));
  if (requested && std::find(unregistered.begin(), unregistered.end(), "routine") == unregistered.end()) {
    unregistered.emplace_back("routine");
  }
  if (facts.is_routine()) labels.emplace_back("routine");
  return requested;
}

}  // namespace olvet::mcp::registry
