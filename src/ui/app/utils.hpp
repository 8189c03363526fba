#pragma once
// Helpers of the dashboard runtime: the toast queue (a toast appended with the next id
// and removed again after 3 seconds, or when dismissed), and the option lists of the
// label and category filters, most frequent first.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/ui/app/state.hpp"

namespace olvet::ui::app::utils {

inline constexpr std::chrono::milliseconds kToastLifetime{3000};

// Appends {message, the next id, is_error} to the toast list and starts a timer on the UI
// executor that removes every toast with that id 3 seconds later. Never fails.
void add_toast(const state::AppState& app, std::string message, bool is_error);
// Removes every toast with the id; none there changes nothing (and writes nothing).
void remove_toast(const Signal<std::vector<toast::Toast>>& toasts, std::uint64_t id);

// The distinct labels of the issues, keyed by their ASCII-lower-cased form and shown in
// the form met first; with registry keys, only labels whose key is one of them. Each
// with the number of labels counted under it; ordered by count descending, then by the
// shown text ascending in byte order.
std::vector<std::pair<std::string, std::size_t>> collect_labels(const std::vector<model::model_types::Issue>& issues,
                                                                const std::set<std::string>& registry_keys);
// The category of an issue id: the part before the first "-" (the whole id without
// one), ASCII upper-cased.
std::string issue_category(std::string_view id);
// The distinct non-empty categories of the issues' ids, ordered as the labels.
std::vector<std::string> collect_categories(const std::vector<model::model_types::Issue>& issues);

}  // namespace olvet::ui::app::utils
