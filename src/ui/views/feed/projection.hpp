#pragma once
// What the issue modal's host derives from the issue lists: who links to each issue, an
// issue's neighbours in the visible list, and the open issue with both.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/model/display.hpp"

namespace olvet::ui::views::feed::projection {

using model::display::DisplayIssue;

// A reference as written in some issue's links to the ids of the issues naming it, in
// list order (an issue naming it twice is listed twice).
using BacklinkMap = std::unordered_map<std::string, std::vector<std::string>>;

struct ActiveModalState {
  DisplayIssue issue;
  std::vector<std::string> backlinks;
  std::optional<std::string> prev_id;
  std::optional<std::string> next_id;

  friend bool operator==(const ActiveModalState&, const ActiveModalState&) = default;
};

BacklinkMap reverse_links(const std::vector<DisplayIssue>& issues);

// The id `offset` places from the first issue of id `id`, or nothing past either end or
// when no issue has that id.
std::optional<std::string> modal_neighbor_id(const std::vector<DisplayIssue>& issues, std::string_view id,
                                             std::int64_t offset);

// The open issue found in `all`, its backlinks, and its neighbours in `visible`; nothing
// when no id is open or `all` lacks it.
std::optional<ActiveModalState> active_modal_state(const std::optional<std::string>& open_id,
                                                   const std::vector<DisplayIssue>& all,
                                                   const std::vector<DisplayIssue>& visible,
                                                   const BacklinkMap& backlinks);

}  // namespace olvet::ui::views::feed::projection
