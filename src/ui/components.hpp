#pragma once
// Small presentational pieces the dashboard's views share: a section heading with an
// optional note, a label as a chip in its stable colour tone, the chips of an item's
// default labels, and the tone itself. None has state or handlers of its own.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::components {

// "t-ink" for a blank label, else one of the 18 classes "t-{family}-{shade}": the label
// trimmed and lower-cased in ASCII, hashed byte by byte as h × 131 + byte (64 bits,
// wrapping); family h mod 6, shade (h div 6) mod 3. The same in every project and run.
std::string_view label_tone_class(std::string_view label);
// The keys of the 28 default labels.
const std::set<std::string>& default_label_keys();

struct SectionTitleProps {
  std::string title;
  // Placed right after the title; an empty fragment for none.
  Node children = fragment();
  std::optional<std::string> meta;
};

struct LabelChipProps {
  std::string label;

  friend bool operator==(const LabelChipProps&, const LabelChipProps&) = default;
};

struct LabelListProps {
  std::vector<std::string> labels;

  friend bool operator==(const LabelListProps&, const LabelListProps&) = default;
};

// h2.section-title: the title, the children, span.rule, and span.meta when a note is given.
// Its props hold elements, so it is called directly rather than mounted.
Node SectionTitle(Cx& cx, const SectionTitleProps& props);
// span "label {tone}" with the label unchanged.
Node LabelChip(Cx& cx, const LabelChipProps& props);
// One chip per label whose ASCII-lower-cased form is a default label key, in order; no
// wrapping element.
Node LabelList(Cx& cx, const LabelListProps& props);

}  // namespace olvet::ui::components
