/*
 * Derives what the issue modal shows beside an issue from plain issue lists: active_modal_state
 * joins the index made by reverse_links with the neighbours found by modal_neighbor_id.
 */
#include "src/ui/views/feed/projection.hpp"

namespace olvet::ui::views::feed::projection {

BacklinkMap reverse_links(const std::vector<DisplayIssue>& issues) {
  BacklinkMap map;
  for (const DisplayIssue& d : issues) {
    // The key is the reference as written, so one that matches no issue gets an entry too.
    for (const std::string& reference : d.issue.links) map[reference].push_back(d.issue.id);
  }
  return map;
}

std::optional<std::string> modal_neighbor_id(const std::vector<DisplayIssue>& issues, std::string_view id,
                                             std::int64_t offset) {
  for (std::size_t i = 0; i < issues.size(); ++i) {
    if (issues[i].issue.id != id) continue;
    // Signed, so that index 0 with offset -1 gives -1 and fails the range check instead of
    // wrapping.
    const std::int64_t at = static_cast<std::int64_t>(i) + offset;
    if (at < 0 || at >= static_cast<std::int64_t>(issues.size())) return std::nullopt;
    return issues[static_cast<std::size_t>(at)].issue.id;
  }
  return std::nullopt;
}

std::optional<ActiveModalState> active_modal_state(const std::optional<std::string>& open_id,
                                                   const std::vector<DisplayIssue>& all,
                                                   const std::vector<DisplayIssue>& visible,
                                                   const BacklinkMap& backlinks) {
  if (!open_id) return std::nullopt;
  for (const DisplayIssue& d : all) {
    if (d.issue.id != *open_id) continue;
    ActiveModalState state;
    state.issue = d;
    if (const auto found = backlinks.find(d.issue.id); found != backlinks.end()) state.backlinks = found->second;
    // Neighbours come from `visible`, not `all`: an open issue that the visible list lacks still
    // shows, with neither neighbour.
    state.prev_id = modal_neighbor_id(visible, *open_id, -1);
    state.next_id = modal_neighbor_id(visible, *open_id, 1);
    return state;
  }
  return std::nullopt;
}

}  // namespace olvet::ui::views::feed::projection
