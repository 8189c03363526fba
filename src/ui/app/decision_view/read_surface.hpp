#pragma once
// The registry's reading mode of one stored decision: a brief with its id, title, status
// chip, recorded date, supersession and tags, the eight sections rendered from Markdown
// in a fixed order, and a links column. "Edit" asks the registry for the editor; "Accept
// Now" accepts a decision that is not accepted yet through the accept write.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/app/decision_view/form.hpp"
#include "src/ui/app/state.hpp"
#include "src/ui/kit/filtered_html.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::app::decision_view {

// "Supersedes S; superseded by B", "Superseded by B", "Supersedes S", or nothing.
std::optional<std::string> supersession_sentence(const std::optional<std::string>& supersedes,
                                                 const std::optional<std::string>& superseded_by);

// Whether a section's rendered HTML shows as its empty text: blank, or the one paragraph
// the renderer makes of "None.".
bool section_is_empty(const FilteredHtml& html);

struct MetaPillProps {
  std::string_view label;
  std::string value;

  friend bool operator==(const MetaPillProps&, const MetaPillProps&) = default;
};
// div.decision-meta-pill with span.decision-meta-label and span.decision-meta-value.
Node MetaPill(Cx& cx, const MetaPillProps& props);

struct ReadingSectionProps {
  std::string_view label;
  FilteredHtml html;
  std::string_view empty_text;

  friend bool operator==(const ReadingSectionProps&, const ReadingSectionProps&) = default;
};
Node ReadingSection(Cx& cx, const ReadingSectionProps& props);

struct OptionalReadingSectionProps {
  std::string_view label;
  FilteredHtml html;

  friend bool operator==(const OptionalReadingSectionProps&, const OptionalReadingSectionProps&) = default;
};
// Nothing at all for blank HTML.
Node OptionalReadingSection(Cx& cx, const OptionalReadingSectionProps& props);

struct DecisionLinksPanelProps {
  std::vector<std::string> related_issues;
  std::vector<std::string> related_files;
  std::vector<std::string> tags;
  std::optional<std::string> supersession;

  friend bool operator==(const DecisionLinksPanelProps&, const DecisionLinksPanelProps&) = default;
};
Node DecisionLinksPanel(Cx& cx, const DecisionLinksPanelProps& props);

struct DecisionReadSurfaceProps {
  state::AppState app_state;
  Signal<std::uint64_t> local_revision;
  Decision decision;
  Callback<> on_switch_to_edit;

  friend bool operator==(const DecisionReadSurfaceProps&, const DecisionReadSurfaceProps&) = default;
};
Node DecisionReadSurface(Cx& cx, const DecisionReadSurfaceProps& props);

// The "Accept Now" button, which the edit surface shows too.
Node accept_now_button(const state::AppState& app, const Signal<std::uint64_t>& local_revision, const Decision& decision);

}  // namespace olvet::ui::app::decision_view
