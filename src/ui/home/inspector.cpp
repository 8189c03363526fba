#include "src/ui/home/inspector.hpp"

#include <algorithm>

#include "base/src/unicode.hpp"

namespace olvet::ui::home::inspector {

std::string date_part(std::string_view time) { return std::string(time.substr(0, time.find('T'))); }

SplitFields split_fields(std::string_view text, std::span<const std::string_view> labels) {
  struct Found {
    std::size_t at;
    std::size_t marker_size;
    std::string_view label;
  };
  std::vector<Found> found;
  for (std::string_view label : labels) {
    const std::string marker = "**" + std::string(label) + ":**";
    const std::size_t at = text.find(marker);
    if (at != std::string_view::npos) found.push_back({at, marker.size(), label});
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.at < b.at; });

  SplitFields out;
  out.leading = base::unicode::trim(found.empty() ? text : text.substr(0, found.front().at));
  out.fields.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::size_t start = found[i].at + found[i].marker_size;
    const std::size_t end = i + 1 < found.size() ? found[i + 1].at : text.size();
    // The next marker may begin inside this one's closing asterisks.
    const std::string_view value = start < end ? text.substr(start, end - start) : std::string_view();
    out.fields.emplace_back(std::string(found[i].label), base::unicode::trim(value));
  }
  return out;
}

std::optional<std::size_t> follow_comment(const std::vector<V3Comment>& comments, std::size_t position,
                                          const V3Comment& opened) {
  if (position < comments.size() && comments[position] == opened) return position;
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < comments.size(); ++i) {
    if (comments[i] != opened) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

std::vector<V3PersonOption> handoff_people(const std::vector<V3PersonOption>& people,
                                           const std::optional<std::string>& owner) {
  std::vector<V3PersonOption> out;
  out.reserve(people.size());
  for (const V3PersonOption& person : people) {
    if (!owner || person.id != *owner) out.push_back(person);
  }
  return out;
}

}  // namespace olvet::ui::home::inspector
