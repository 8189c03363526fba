#pragma once
// The one set of issue selection criteria: built from the command line's query options and
// the tool server's list arguments. An empty list or an absent value imposes nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::model::cli::query {

struct IssueQuery {
  std::optional<std::string> filter{};
  std::vector<std::string> label{};         // every one must be carried
  std::vector<std::string> any_label{};     // one suffices
  std::vector<std::string> touches_file{};  // fragments of the issue's files
  std::vector<std::string> links_to{};
  std::vector<std::string> depends_on{};
  std::optional<std::string> recorded_after{};  // inclusive bounds, compared as text
  std::optional<std::string> recorded_before{};
  std::optional<std::string> closed_after{};
  std::optional<std::string> closed_before{};
  std::vector<model_types::Status> status{};
  std::optional<std::string> file{};  // the owning document
  std::vector<std::string> category{};

  // Every criterion holds for the issue; tested in field order, stopping at the first that fails.
  bool matches(const model_types::Issue& issue) const;

  friend bool operator==(const IssueQuery&, const IssueQuery&) = default;
};

// The filter, ASCII letters lower-cased on both sides, occurs in the issue's id, title,
// description, resolution, retire reason, replacement id, one of its files or labels.
bool text_matches(std::string_view filter, const model_types::Issue& issue);

// With neither bound, any date (even none) holds. With a bound, the date must begin with
// the form YYYY-MM-DD, and those ten bytes must lie within the bounds, inclusive, byte order.
bool date_in_range(const std::optional<std::string>& date, const std::optional<std::string>& after,
                   const std::optional<std::string>& before);

// Both the query's document and the issue's pass through the workspace's document name
// normaliser and must then be equal byte for byte; no document in the query holds always.
bool source_file_matches(const IssueQuery& query, std::string_view source_file);

// No categories, or one equal (ASCII case ignored) to the part of the id before its first
// "-" (the whole id when it has none).
bool category_matches(const std::vector<std::string>& categories, std::string_view issue_id);

}  // namespace olvet::model::cli::query
