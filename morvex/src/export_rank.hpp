#pragma once
// Which of a file's exported names its map entry shows: pinned names first, then the
// names whose words are rarest among the file's own exports.

#include <string>
#include <string_view>
#include <vector>

namespace morvex::export_rank {

// Up to two pinned candidates found among the exports, then up to four names in all:
// the distinctive candidates by rarity, or the exports in their own order when fewer
// than two candidates pass the filters (short, generic, repeating the file's stem).
std::vector<std::string> filter_and_rank_exports_pinned(const std::vector<std::string>& exports, std::string_view stem,
                                                        const std::vector<std::string>& pinned_candidates);

// At most four candidates, most distinctive words first, equal scores by name.
std::vector<std::string> rank_by_rarity(const std::vector<std::string>& candidates);

}  // namespace morvex::export_rank
