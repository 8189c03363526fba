/*
 * Turns one stored decision into the nodes of its reading mode. DecisionReadSurface is the root:
 * it derives the supersession sentence, runs the section texts through render_markdown and hands
 * the results to small components as props. Those components keep no state and mainly settle how
 * an empty value looks: a required section keeps its heading over a fallback text, the optional
 * one vanishes, and an empty list reads "None.". Changes leave through two click handlers, one
 * calling the owner's edit callback and one the accept write, so the decision itself is not
 * altered here.
 */
#include "src/ui/app/decision_view/read_surface.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/ui/app/decision_view/markdown.hpp"
#include "src/ui/app/decision_view/writes.hpp"

namespace olvet::ui::app::decision_view {

namespace {

Node div(std::string_view cls, std::string text) { return h("div").cls(cls).text_child(std::move(text)); }

// Shared by required and optional sections, so both get the same heading markup.
Node section_frame(std::string_view label) {
  return h("div").cls("decision-reading-section").child(div("focus-briefing-section-label", std::string(label)));
}

Node rendered(const FilteredHtml& html) { return h("div").cls("decision-rendered-markdown").child(filtered_html(html)); }

// A list as its entries, or the paragraph "None." when it has none.
Node meta_list(const std::vector<std::string>& items) {
  if (items.empty()) return h("p").cls("focus-briefing-meta-value").text_child("None.");
  Node list = h("div").cls("decision-meta-list");
  for (const std::string& item : items) list.child(div("decision-meta-list-item", item));
  return list;
}


}  // namespace

// The case with both ids must be tested first, since either single test would also match it and
// drop half of the sentence. With supersedes DEC-2 and superseded_by DEC-9 the result is
// "Supersedes DEC-2; superseded by DEC-9".
std::optional<std::string> supersession_sentence(const std::optional<std::string>& supersedes,
                                                 const std::optional<std::string>& superseded_by) {
  if (supersedes && superseded_by) return fmt::format("Supersedes {}; superseded by {}", *supersedes, *superseded_by);
  if (superseded_by) return fmt::format("Superseded by {}", *superseded_by);
  if (supersedes) return fmt::format("Supersedes {}", *supersedes);
  return std::nullopt;
}

// The comparison is exact after trimming: "<p>None.</p>" with a trailing line feed counts as
// empty, while "<p>None. See below.</p>" does not. It depends on the markup render_markdown
// produces, so a change of the paragraph form there has to be followed here.
bool section_is_empty(const FilteredHtml& html) {
  const std::string_view trimmed = base::unicode::trim_view(html.html());
  return trimmed.empty() || trimmed == "<p>None.</p>";
}

// The label is a view and not a copy, so its text must outlive the props; the callers here pass
// string literals.
Node MetaPill(Cx&, const MetaPillProps& p) {
  return h("div")
      .cls("decision-meta-pill")
      .child(h("span").cls("decision-meta-label").text_child(std::string(p.label)))
      .child(h("span").cls("decision-meta-value").text_child(p.value));
}

// The heading stays even when there is no text, so a reader sees that a required section was left
// blank.
Node ReadingSection(Cx&, const ReadingSectionProps& p) {
  Node section = section_frame(p.label);
  if (section_is_empty(p.html)) return std::move(section).child(h("p").cls("decision-empty-copy").text_child(std::string(p.empty_text)));
  return std::move(section).child(rendered(p.html));
}

// Tests only for blank HTML, not with section_is_empty, so a note that says "None." is still shown
// with its heading.
Node OptionalReadingSection(Cx&, const OptionalReadingSectionProps& p) {
  if (base::unicode::trim_view(p.html.html()).empty()) return fragment();
  return section_frame(p.label).child(rendered(p.html));
}

// All four subheads are always present, each with "None." under it when it has no value. The
// supersession arrives as a finished sentence, so it matches the pill in the header.
Node DecisionLinksPanel(Cx&, const DecisionLinksPanelProps& p) {
  return h("div")
      .cls("focus-briefing-panel")
      .child(div("focus-briefing-section-label", "Links"))
      .child(div("decision-meta-subhead", "Related Issues"))
      .child(meta_list(p.related_issues))
      .child(div("decision-meta-subhead", "Related Files"))
      .child(meta_list(p.related_files))
      .child(div("decision-meta-subhead", "Tags"))
      .child(meta_list(p.tags))
      .child(div("decision-meta-subhead", "Supersession"))
      .child(h("p").cls("focus-briefing-meta-value").text_child(p.supersession.value_or("None.")));
}

// The handler runs after this call has returned, so it captures copies and not the reference
// parameters. The captured decision may be old by then; quick_accept_decision uses only its id and
// looks the record up again.
Node accept_now_button(const state::AppState& app, const Signal<std::uint64_t>& local_revision, const Decision& decision) {
  return h("button").cls("decision-action").text_child("Accept Now").on(
      "click", [app, local_revision, decision](const Event&) { quick_accept_decision(app, local_revision, decision); });
}

Node DecisionReadSurface(Cx& cx, const DecisionReadSurfaceProps& p) {
  const Decision& d = p.decision;
  const std::optional<std::string> supersession = supersession_sentence(d.supersedes, d.superseded_by);

  // "Reading" has no click handler because this surface is already the active mode.
  Node toggle = h("div")
                    .cls("decision-mode-toggle")
                    .child(h("button").cls("decision-action active").text_child("Reading"))
                    .child(h("button").cls("decision-action").text_child("Edit").on(
                        "click", [edit = p.on_switch_to_edit](const Event&) { edit(); }));
  // Only the accepted status hides the button. The write checks the status again on click and
  // answers a superseded decision with an error toast.
  if (d.status != DecisionStatus::Accepted) toggle.child(accept_now_button(p.app_state, p.local_revision, d));

  Node chips = h("div")
                   .cls("focus-briefing-chips decision-focus-chips")
                   .child(h("span")
                              .cls("decision-status-chip decision-status-" + std::string(status_class_word(d.status)))
                              .text_child(std::string(status_chip(d.status))))
                   .child(cx.component("MetaPill", "recorded", MetaPillProps{"Recorded", recorded_date(d.recorded_at)},
                                       &MetaPill));
  // Without a link the pill is left out, whereas the links panel still shows its "None.".
  if (supersession) {
    chips.child(cx.component("MetaPill", "supersession", MetaPillProps{"Supersession", *supersession}, &MetaPill));
  }
  for (const std::string& tag : d.tags) chips.child(h("span").cls("decision-tag-pill").text_child(tag));

  Node panels = h("div").cls("focus-briefing-panel focus-briefing-panel-primary decision-reading-panels");
  // The seven required sections, then the supporting note, which may be left out.
  for (std::size_t i = 0; i + 1 < kSectionFields.size(); ++i) {
    // The bound i + 1 < size() stops before the last field: with eight fields, i runs from 0 to 6.
    // The order of kSectionFields is therefore the order on screen, and its last entry must remain
    // the optional note. A field appended after it would take the optional place and turn the note
    // into a required section.
    const SectionField& s = kSectionFields[i];
    // s.decision is a pointer to a member of Decision, so d.*s.decision picks this section's text.
    panels.child(cx.component("ReadingSection", s.label,
                              ReadingSectionProps{s.label, render_markdown(d.*s.decision), "None."}, &ReadingSection));
  }
  const SectionField& note = kSectionFields.back();
  panels.child(cx.component("OptionalReadingSection", note.label,
                            OptionalReadingSectionProps{note.label, render_markdown(d.*note.decision)},
                            &OptionalReadingSection));

  // The toggle, chips and panels built above are moved into the tree here, so anything to be added
  // to them has to be added before this statement.
  return h("section")
      .cls("focus-briefing decision-focus")
      .child(h("div")
                 .cls("focus-briefing-head")
                 .child(h("div")
                            .child(div("focus-briefing-kicker", "Decision Record"))
                            .child(div("focus-briefing-note",
                                       "Readable mode renders the ADR as a full historical brief. Switch to edit "
                                       "mode when you need to change canonical fields.")))
                 .child(std::move(toggle)))
      .child(h("div")
                 .cls("focus-briefing-shell")
                 .child(h("div").cls("focus-briefing-accent").attr("style", "background-color:" +
                                                                                std::string(status_accent(d.status))))
                 .child(h("div")
                            .cls("focus-briefing-body decision-focus-body")
                            .child(h("div")
                                       .cls("focus-briefing-title-row")
                                       .child(div("focus-briefing-id", d.id))
                                       .child(h("h2").cls("focus-briefing-title decision-focus-title").text_child(d.title)))
                            .child(std::move(chips))
                            .child(h("div")
                                       .cls("focus-briefing-content decision-focus-content")
                                       .child(std::move(panels))
                                       .child(h("div").cls("focus-briefing-meta decision-focus-meta").child(
                                           cx.component("DecisionLinksPanel", "",
                                                        DecisionLinksPanelProps{d.related_issues, d.related_files,
                                                                                d.tags, supersession},
                                                        &DecisionLinksPanel))))));
}

}  // namespace olvet::ui::app::decision_view
