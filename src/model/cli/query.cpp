#include "src/model/cli/query.hpp"

#include <algorithm>

#include "base/src/unicode.hpp"

namespace olvet::model::cli::query {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first ten bytes of a stored timestamp when they have the form YYYY-MM-DD.
std::optional<std::string_view> date_part(const std::optional<std::string>& value) {
  if (!value || value->size() < 10) return std::nullopt;
  const std::string_view day = std::string_view(*value).substr(0, 10);
  for (std::size_t i = 0; i < day.size(); ++i) {
    const bool ok = i == 4 || i == 7 ? day[i] == '-' : is_digit(day[i]);
    if (!ok) return std::nullopt;
  }
  return day;
}

}  // namespace

bool text_matches(std::string_view filter, const model_types::Issue& issue) {
  const std::string needle = base::unicode::ascii_lower(filter);
  auto holds = [&](std::string_view field) {
    return base::unicode::ascii_lower(field).find(needle) != std::string::npos;
  };
  if (holds(issue.id) || holds(issue.title) || holds(issue.description) || holds(issue.resolution) ||
      holds(issue.retire_reason) || (issue.superseded_by && holds(*issue.superseded_by))) {
    return true;
  }
  return std::any_of(issue.files.begin(), issue.files.end(), holds) ||
         std::any_of(issue.labels.begin(), issue.labels.end(), holds);
}

bool date_in_range(const std::optional<std::string>& date, const std::optional<std::string>& after,
                   const std::optional<std::string>& before) {
  if (!after && !before) return true;
  const auto day = date_part(date);
  if (!day) return false;
  if (after && *day < std::string_view(*after)) return false;
  if (before && *day > std::string_view(*before)) return false;
  return true;
}

bool category_matches(const std::vector<std::string>& categories, std::string_view issue_id) {
  if (categories.empty()) return true;
  const std::string_view prefix = issue_id.substr(0, issue_id.find('-'));
  return std::any_of(categories.begin(), categories.end(),
                     [&](const std::string& category) { return base::unicode::ascii_iequals(category, prefix); });
}

}  // namespace olvet::model::cli::query
