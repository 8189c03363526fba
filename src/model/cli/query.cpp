/*
 * Decides whether one issue satisfies a set of selection criteria. `IssueQuery::matches` runs the
 * criteria as a chain of early returns, handing text, dates, document and category to the free
 * functions and the list comparisons to the local helpers. A criterion that was not set passes at
 * its own step, either inside the helper or through a guard in `matches`. Nothing is kept between
 * calls and the issue is only read.
 */
#include "src/model/cli/query.hpp"

#include <algorithm>

#include "base/src/unicode.hpp"
#include "src/model/workspace/workspace_support.hpp"

namespace olvet::model::cli::query {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first ten bytes of a stored timestamp when they have the form YYYY-MM-DD.
std::optional<std::string_view> date_part(const std::optional<std::string>& value) {
  // The length test also keeps the indexing below in range. Longer values pass: "2024-05-01T10:00"
  // yields "2024-05-01".
  if (!value || value->size() < 10) return std::nullopt;
  const std::string_view day = std::string_view(*value).substr(0, 10);
  for (std::size_t i = 0; i < day.size(); ++i) {
    // Only the shape counts, not the calendar: "2024-99-99" passes.
    const bool ok = i == 4 || i == 7 ? day[i] == '-' : is_digit(day[i]);
    if (!ok) return std::nullopt;
  }
  // The view points into the caller's string and must not outlive it.
  return day;
}

// Folds into a buffer the caller keeps, so a scan over many fields allocates once.
void fold_into(std::string& out, std::string_view text) {
  // Bytes outside A to Z stay as they are, so non-ASCII letters still differ by case.
  out.assign(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
}

// One of the values equals (ASCII case ignored, same byte length) one of the entries.
bool any_equal(const std::vector<std::string>& values, const std::vector<std::string>& entries) {
  // False when either list is empty, so callers must test for an unset criterion first.
  return std::any_of(values.begin(), values.end(), [&](const std::string& value) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return base::unicode::ascii_iequals(value, entry); });
  });
}

// True for an empty `values`, so it needs no guard. Asking for "bug" and "ui" of an issue labelled
// only "UI" fails at "bug".
bool all_present(const std::vector<std::string>& values, const std::vector<std::string>& entries) {
  return std::all_of(values.begin(), values.end(), [&](const std::string& value) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return base::unicode::ascii_iequals(value, entry); });
  });
}

bool touches(const std::vector<std::string>& fragments, const std::vector<std::string>& files) {
  // From here on an issue without files cannot match, not even with an empty fragment.
  if (fragments.empty()) return true;
  std::string needle;
  std::string hay;
  for (const std::string& fragment : fragments) {
    fold_into(needle, fragment);
    for (const std::string& file : files) {
      fold_into(hay, file);
      if (hay.find(needle) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace

bool text_matches(std::string_view filter, const model_types::Issue& issue) {
  std::string needle;
  fold_into(needle, filter);
  std::string hay;
  // The calls share `hay`, each overwriting the last field's text.
  auto holds = [&](std::string_view field) {
    fold_into(hay, field);
    return hay.find(needle) != std::string::npos;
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
  // Once a bound is set, a missing or malformed date fails: an issue without `closed_at` drops out
  // of any query on closing dates.
  if (!day) return false;
  // Fixed-width digits make byte order equal to date order. With 2024-01-31 as both bounds, a
  // value of "2024-01-31T23:59" passes, since only its day is compared.
  if (after && *day < std::string_view(*after)) return false;
  if (before && *day > std::string_view(*before)) return false;
  return true;
}

bool source_file_matches(const IssueQuery& query, std::string_view source_file) {
  if (!query.file) return true;
  namespace support = workspace::workspace_support;
  return support::normalize_target_file(*query.file) == support::normalize_target_file(source_file);
}

bool category_matches(const std::vector<std::string>& categories, std::string_view issue_id) {
  if (categories.empty()) return true;
  // Without a hyphen `find` gives `npos` and `substr` keeps the whole id; "UI-WEB-3" gives "UI".
  const std::string_view prefix = issue_id.substr(0, issue_id.find('-'));
  return std::any_of(categories.begin(), categories.end(),
                     [&](const std::string& category) { return base::unicode::ascii_iequals(category, prefix); });
}

bool IssueQuery::matches(const model_types::Issue& issue) const {
  if (filter && !text_matches(*filter, issue)) return false;
  if (!all_present(label, issue.labels)) return false;
  // The emptiness guard is needed because `any_equal` rejects an empty list, unlike `all_present`
  // and `touches`.
  if (!any_label.empty() && !any_equal(any_label, issue.labels)) return false;
  if (!touches(touches_file, issue.files)) return false;
  if (!links_to.empty() && !any_equal(links_to, issue.links)) return false;
  if (!depends_on.empty() && !any_equal(depends_on, issue.depends_on)) return false;
  if (!date_in_range(issue.recorded_at, recorded_after, recorded_before)) return false;
  if (!date_in_range(issue.closed_at, closed_after, closed_before)) return false;
  if (!status.empty() && std::find(status.begin(), status.end(), issue.status) == status.end()) return false;
  if (!source_file_matches(*this, issue.source_file)) return false;
  return category_matches(category, issue.id);
}

}  // namespace olvet::model::cli::query
