#pragma once
// Issue identifiers: CATEGORY-N with a category of one to four upper-case ASCII letters,
// or a bare number standing for the default category "ISS". Decision identifiers (DEC-07)
// follow the same grammar.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace olvet::model::model_ids {

inline constexpr std::string_view kDefaultCategory = "ISS";

// (category, number) of a strict CATEGORY-N identifier (surrounding white space allowed),
// or nothing.
std::optional<std::pair<std::string, std::uint32_t>> parse_categorical_issue_id(std::string_view text);

// Categorical, or a bare run of ASCII digits of any length.
bool is_valid_issue_id(std::string_view text);

// (category, number text) of any text; a categorical number is written with at least two digits.
std::pair<std::string, std::string> split_issue_id(std::string_view text);

// (category, number, tail), compared element by element; texts in byte order.
using IssueIdSortKey = std::tuple<std::string, std::uint32_t, std::string>;
IssueIdSortKey issue_id_sort_key(std::string_view text);

// The ASCII letters of the text, upper-cased, at most four; "ISS" when there are none.
std::string normalize_issue_category(std::string_view text);

}  // namespace olvet::model::model_ids
