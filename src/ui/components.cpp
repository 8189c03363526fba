/*
 * Builds the dashboard's shared headings and label chips as plain nodes. A chip's colour is
 * computed from the label's text on each call, so no colour is stored anywhere. The label list
 * first filters by the default keys, then builds each chip that remains through the single-chip
 * function, so both look alike.
 */
#include "src/ui/components.hpp"

#include <array>
#include <cstdint>

#include "base/src/unicode.hpp"
#include "src/model/project_store/types.hpp"

namespace olvet::ui::components {

namespace {

// Three shades in a row per family, indexed as family × 3 + shade; reordering the entries
// recolours existing labels.
constexpr std::array<std::string_view, 18> kTones = {
    "t-blue-a",   "t-blue-b",   "t-blue-c",   "t-orange-a", "t-orange-b", "t-orange-c",
    "t-pink-a",   "t-pink-b",   "t-pink-c",   "t-teal-a",   "t-teal-b",   "t-teal-c",
    "t-yellow-a", "t-yellow-b", "t-yellow-c", "t-purple-a", "t-purple-b", "t-purple-c"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const std::set<std::string>& default_label_keys() {
  static const std::set<std::string> keys = [] {
    std::set<std::string> set;
    for (const auto& e : model::project_store::types::LabelRegistry::canonical_entries()) set.insert(e.key);
    return set;
  }();
  return keys;
}

// "A" and "a" both hash to 97: family 97 mod 6 = 1, shade 16 mod 3 = 1, index 4, "t-orange-b".
std::string_view label_tone_class(std::string_view label) {
  const std::string_view trimmed = base::unicode::trim_view(label);
  if (trimmed.empty()) return "t-ink";
  std::uint64_t hash = 0;
  for (char c : trimmed) hash = hash * 131 + static_cast<unsigned char>(ascii_lower(c));
  const std::uint64_t family = hash % 6;
  const std::uint64_t shade = (hash / 6) % 3;
  return kTones[family * 3 + shade];
}

Node SectionTitle(Cx&, const SectionTitleProps& props) {
  Node out = h("h2").cls("section-title").text_child(props.title).child(props.children).child(h("span").cls("rule"));
  if (props.meta) out.child(h("span").cls("meta").text_child(*props.meta));
  return out;
}

Node LabelChip(Cx&, const LabelChipProps& props) {
  return h("span").cls("label").cls(label_tone_class(props.label)).text_child(props.label);
}

Node LabelList(Cx& cx, const LabelListProps& props) {
  Node out = fragment();
  for (const std::string& label : props.labels) {
    // Only the lookup is lower-cased; the chip keeps the label's own spelling.
    if (default_label_keys().count(base::unicode::ascii_lower(label)) == 0) continue;
    out.child(LabelChip(cx, LabelChipProps{label}));
  }
  return out;
}

}  // namespace olvet::ui::components
