/*
 * Splits issue texts into labelled fields, follows an edited comment through a changing list, and
 * builds the side panel for one issue or decision. Each render stores the newest inputs in a
 * shared record, settles where an open comment editor now stands, then builds the head, the body
 * sections and, for issues, the comments aside. Click handlers hold that shared record instead of
 * the inputs they were built with, so they reach the callbacks of the latest render. Nothing here
 * changes an issue itself: edits, posts, ownership requests and navigation all leave through those
 * callbacks, while drafts and the editor position stay in local signals.
 */
#include "src/ui/home/inspector.hpp"

#include <algorithm>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "src/ui/views/feed/modal_sections.hpp"

namespace olvet::ui::home::inspector {

using ui::Event;
using ui::h;
using ui::Signal;

// Without a "T", find returns npos and substr takes the whole text. "2024-05-01T10:00" gives
// "2024-05-01"; a text that begins with "T" gives an empty date.
std::string date_part(std::string_view time) { return std::string(time.substr(0, time.find('T'))); }

// Finds each label's marker, sorts the finds by position and cuts the text between them. With the
// labels "Why" and "Review", "Intro **Why:** speed **Review:** ok" has markers at 6 (8 bytes) and
// 21 (11 bytes): leading is "Intro", Why is bytes 14 to 21, trimmed to "speed", and Review runs
// from 32 to the end, "ok".
SplitFields split_fields(std::string_view text, std::span<const std::string_view> labels) {
  struct Found {
    std::size_t at;
    std::size_t marker_size;
    std::string_view label;
  };
  std::vector<Found> found;
  for (std::string_view label : labels) {
    const std::string marker = "**" + std::string(label) + ":**";
    // Looks up the first occurrence only; a repeated marker stays as plain text inside whichever
    // value it falls in. A label that is not found gives no field at all, which differs from a
    // field with an empty value.
    const std::size_t at = text.find(marker);
    if (at != std::string_view::npos) found.push_back({at, marker.size(), label});
  }
  // The finds come in label order, but each value ends where the next entry starts, so the entries
  // must stand in text order before the cutting below.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.at < b.at; });

  SplitFields out;
  // With no marker the whole text becomes the leading part, so a description written without
  // labels is still shown, as context.
  out.leading = base::unicode::trim(found.empty() ? text : text.substr(0, found.front().at));
  out.fields.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::size_t start = found[i].at + found[i].marker_size;
    // In "**Why:**Review:** ok" the first value would start at 8 while the next marker starts at
    // 6. Subtracting these unsigned numbers would wrap to a huge length and take the rest of the
    // text, hence the start < end test below.
    const std::size_t end = i + 1 < found.size() ? found[i + 1].at : text.size();
    // The next marker may begin inside this one's closing asterisks.
    const std::string_view value = start < end ? text.substr(start, end - start) : std::string_view();
    out.fields.emplace_back(std::string(found[i].label), base::unicode::trim(value));
  }
  return out;
}

// Comments carry no identifier, so author, date and text together are the identity. If X was
// opened at 1 in [A, X] and the list is now [N, A, X], position 1 holds A and the scan finds X at
// 2.
std::optional<std::size_t> follow_comment(const std::vector<V3Comment>& comments, std::size_t position,
                                          const V3Comment& opened) {
  if (position < comments.size() && comments[position] == opened) return position;
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < comments.size(); ++i) {
    if (comments[i] != opened) continue;
    // A second equal comment makes the target ambiguous, so the search gives up rather than pick
    // one. Equal comments matter only here: a match at the old position has already returned.
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

// Compares identifiers, not names, so two people with one name stay distinct. With no owner,
// everyone is kept.
std::vector<V3PersonOption> handoff_people(const std::vector<V3PersonOption>& people,
                                           const std::optional<std::string>& owner) {
  std::vector<V3PersonOption> out;
  out.reserve(people.size());
  for (const V3PersonOption& person : people) {
    if (!owner || person.id != *owner) out.push_back(person);
  }
  return out;
}

// ---- The inspector panel -------------------------------------------------------------

namespace {

using Body = V3InspectorBody;

// A block titled with `title`: div.iblock (plus `more`) whose first child is div.k.
Node block(std::string title, std::string_view more = {}) {
  Node out = h("div").cls("iblock");
  // Adds to the classes already set, so a block with an extra class keeps the common "iblock" one.
  if (!more.empty()) out.cls(more);
  return std::move(out).child(h("div").cls("k").text_child(std::move(title)).child(h("span").cls("divider")));
}

Node span_text(std::string_view cls, std::string text) { return h("span").cls(cls).text_child(std::move(text)); }
Node div_text(std::string_view cls, std::string text) { return h("div").cls(cls).text_child(std::move(text)); }

// The state of the panel: its four local values, the copy of the comment an editor opened,
// and the inputs of its last render, whose callbacks its handlers call.
struct PanelState {
  Signal<std::string> new_comment;
  // Position in the comment list as it was when the editor opened or was last followed. It is set
  // and cleared together with `opened`; with only one of them present, saving sends nothing.
  Signal<std::optional<std::size_t>> editing_comment;
  Signal<std::string> edit_text;
  // Identifier of the person picked. It may name someone no longer offered, so ownership_block
  // checks it against the current candidates before each use.
  Signal<std::string> handoff_to;
  Signal<std::optional<V3Comment>> opened;
  // Shared with the handlers and overwritten on each render. A handler that captured the props by
  // value would go on calling the callbacks of the render that created it.
  std::shared_ptr<InspectorProps> latest;
};

// Decides whether the head has an Edit button and takes part in choosing the issue-mode class. Any
// other status word, such as "declined", gives false.
bool editable(std::string_view status_key) {
  return status_key == "active" || status_key == "backlog" || status_key == "done";
}

// Shows the state and epoch, then one control for each allowed action. The allowed actions come
// from the presentation; no rule about who may do what is worked out here.
Node ownership_block(const PanelState& st, const std::string& id, const OwnershipPresentation& own,
                     const std::vector<V3PersonOption>& candidates) {
  using model::cli::render::OwnershipAction;
  Node out = block("Ownership", "ownership-block");
  out.child(h("div")
                .cls("ownership-summary")
                .child(h("span")
                           .cls("ownership-state " + std::string(base::enum_words::word(own.state)))
                           .text_child(own.label))
                .child(span_text("ownership-epoch", "epoch " + std::to_string(own.ownership_epoch))));
  // Returns before the actions row is made, so no empty row is added.
  if (own.allowed_actions.empty()) return out;
  auto allows = [&](OwnershipAction a) {
    return std::find(own.allowed_actions.begin(), own.allowed_actions.end(), a) != own.allowed_actions.end();
  };
  // Makes a click handler from any request type with an `id` field; the lambda is mutable because
  // it fills that field in its own copy. Hand-off does not use it, since its recipient must be
  // read at the moment of the click.
  auto send = [latest = st.latest, id](auto request) {
    return [latest, id, request](const Event&) mutable {
      request.id = id;
      latest->on_ownership(V3OwnershipRequest{request});
    };
  };
  Node actions = h("div").cls("ownership-actions");
  if (allows(OwnershipAction::Start)) {
    actions.child(h("button").cls("ownership-action primary").text_child("Start").on("click",
                                                                                      send(V3OwnershipRequest::Start{})));
  }
  if (allows(OwnershipAction::Stop)) {
    actions.child(h("button").cls("ownership-action").text_child("Stop").on("click", send(V3OwnershipRequest::Stop{})));
  }
  if (allows(OwnershipAction::Handoff)) {
    if (candidates.empty()) {
      actions.child(span_text("ownership-empty", "No other registered person"));
    } else {
      // The choice made, while that person is still offered; else the first offered (the
      // people offered change under a panel: the list read late, a person gone), which the
      // list shows and the button hands to.
      std::vector<std::string> offered;
      for (const V3PersonOption& person : candidates) offered.push_back(person.id);
      // Holds its own copy of the offered identifiers, because the click handler runs after this
      // call has returned. front() needs a non-empty list, which the candidates.empty() branch
      // guarantees. With "a" and "b" offered, a stored "c" becomes "a".
      const auto chosen = [offered](const std::string& picked) {
        return std::find(offered.begin(), offered.end(), picked) != offered.end() ? picked : offered.front();
      };
      const std::string to = chosen(st.handoff_to.get());
      Node select = h("select").cls("ownership-person").attr("value", to);
      for (const V3PersonOption& person : candidates) {
        select.child(h("option").attr("value", person.id).text_child(person.name));
      }
      select.on("input", [handoff_to = st.handoff_to](const Event& e) { handoff_to.set(e.value); });
      actions.child(std::move(select));
      actions.child(h("button")
                        .cls("ownership-action")
                        .flag("disabled", to.empty())
                        .text_child("Hand off")
                        .on("click", [latest = st.latest, handoff_to = st.handoff_to, id, chosen](const Event&) {
                          // Works out the recipient again at the click, with the same rule as the
                          // list, so the person sent is one offered in this render even if the
                          // stored choice is stale.
                          const std::string to = chosen(handoff_to.peek());
                          if (to.empty()) return;
                          latest->on_ownership(V3OwnershipRequest{V3OwnershipRequest::Handoff{id, to}});
                        }));
    }
  }
  if (allows(OwnershipAction::Takeover)) {
    actions.child(h("button").cls("ownership-action takeover").text_child("Take over").on("click",
                                                                                         send(V3OwnershipRequest::Takeover{})));
  }
  out.child(std::move(actions));
  return out;
}

// A pill that opens a record.
Node ref_pill(const PanelState& st, std::string_view cls, std::string title, const std::string& target,
              std::string text) {
  Node pill = h("span").cls(cls);
  // An empty title means no tooltip attribute, which the dependency, decision and link pills rely
  // on.
  if (!title.empty()) pill.attr("title", std::move(title));
  return std::move(pill).text_child(std::move(text)).on("click", [latest = st.latest, target](const Event&) {
    latest->on_ref(target);
  });
}

// Appends the issue's blocks in a fixed order and leaves out each one that has nothing to show. An
// issue whose texts and lists are still empty therefore adds no headings.
void issue_sections(Node& body_div, const PanelState& st, const V3Inspector& target, const Body::Issue& issue,
                    const std::optional<V3RestoreHandoff>& restore) {
  const SplitFields scope = split_fields(issue.description, kScopeLabels);
  const SplitFields resolution = split_fields(issue.resolution, kResolutionLabels);

  // Being declined is not enough: there must be a reason or a replacement to show. A replacement
  // decides the heading, and the reason, if present, follows beneath it.
  if (target.status_key == "declined" && (!issue.retire_reason.empty() || issue.superseded_by)) {
    Node retired = block(issue.superseded_by ? "Superseded" : "Declined", "retired");
    if (issue.superseded_by) {
      retired.child(h("div")
                        .cls("lineage-up")
                        .child(span_text("lineage-cap", "replaced by"))
                        .child(ref_pill(st, "pill dec clickable", "open replacement", *issue.superseded_by,
                                        *issue.superseded_by)));
    }
    if (!issue.retire_reason.empty()) {
      retired.child(h("div").cls("crow").child(div_text("cv prewrap", issue.retire_reason)));
    }
    body_div.child(std::move(retired));
  }

  // The two directions are independent: an issue can be split from a parent, be split into
  // children, or both, and one block holds whatever applies.
  if (issue.decomposed_from || !issue.lineage.empty()) {
    Node lineage = block("Lineage");
    if (issue.decomposed_from) {
      lineage.child(h("div")
                        .cls("lineage-up")
                        .child(span_text("fork", "↰"))
                        .child(span_text("lineage-cap", "split from"))
                        .child(ref_pill(st, "pill dep clickable", "open parent", *issue.decomposed_from,
                                        *issue.decomposed_from)));
    }
    if (!issue.lineage.empty()) {
      Node children = h("div").cls("fork-children");
      for (const V3LineageChild& child : issue.lineage) {
        children.child(h("span")
                           .cls("pill child clickable")
                           .attr("title", "open child")
                           .child(h("span").cls("sdot " + child.status))
                           .text_child(child.id)
                           .on("click", [latest = st.latest, id = child.id](const Event&) { latest->on_ref(id); }));
      }
      lineage.child(h("div")
                        .cls("fork-diagram")
                        .child(h("div")
                                   .cls("fork-head")
                                   .child(span_text("fork", "⑂"))
                                   .child(span_text("lineage-cap", "split into " + std::to_string(issue.lineage.size()))))
                        .child(std::move(children)));
    }
    body_div.child(std::move(lineage));
  }

  // all_of is true for an empty list, so the condition below also requires children; otherwise
  // each unfinished issue without children would be called ready to resolve. A child whose status
  // lookup gave nothing is "backlog" in lineage_children, and so holds the message back.
  const bool all_done = std::all_of(issue.lineage.begin(), issue.lineage.end(),
                                    [](const V3LineageChild& c) { return c.status == "done"; });
  if (target.status_key != "done" && !issue.lineage.empty() && all_done) {
    body_div.child(block("Ready to resolve", "resolve-parent")
                       .child(h("div").cls("crow").child(div_text(
                           "cv",
                           "All decomposed children are done — this umbrella is ready for its Resolution Contract. "
                           "Fill it in, then run done to close the parent."))));
  }

  // Only prints instructions and the landing commit; the panel has no callback that performs a
  // restore.
  if (restore) {
    body_div.child(
        block("Restore", "restore-handoff")
            .child(h("div").cls("crow").child(
                h("div")
                    .cls("cv")
                    .text_child("This landing is verified against current history. To walk the project back to it, "
                                "ask your agent to run ")
                    .child(span_text("mono", "olvet_restore op:preview id:" + target.id))
                    .text_child(", review the preview together, then approve ")
                    .child(span_text("mono", "op:apply"))
                    .text_child(" with the preview's expected head. The rewind is one forward snapshot commit — "
                                "history is kept and nothing is force-pushed.")))
            .child(div_text("imeta", "landing commit " + restore->commit)));
  }

  if (!issue.plans.empty()) {
    Node row = h("div").cls("pillrow");
    for (const V3IssuePlan& plan : issue.plans) {
      // An archived plan still opens on a click; only the tooltip differs. The default plan sends
      // an empty identifier, so the receiver of on_plan must accept one.
      row.child(h("span")
                    .cls("pill dec clickable")
                    .attr("title", plan.archived ? "archived plan" : "open plan")
                    .text_child(plan.name)
                    .on("click", [latest = st.latest, id = plan.id](const Event&) { latest->on_plan(id); }));
    }
    body_div.child(block("Plans · " + std::to_string(issue.plans.size())).child(std::move(row)));
  }

  // The description and the resolution are Markdown: formatted as the issue modal formats
  // them, every piece of text a text node.
  const auto markdown = [](std::string_view text) {
    return h("div").cls("cv md").child(views::feed::modal::modal_sections::markdown_to_rsx(text));
  };
  if (!scope.leading.empty()) {
    body_div.child(block("Context").child(h("div").cls("crow").child(markdown(scope.leading))));
  }
  // Fields keep the order of the text, not that of kScopeLabels, and a marker with nothing after
  // it still gets its row.
  if (!scope.fields.empty()) {
    Node contract = block("Scope contract");
    for (const auto& [label, value] : scope.fields) {
      contract.child(h("div").cls("crow").child(div_text("ck", label)).child(markdown(value)));
    }
    body_div.child(std::move(contract));
  }
  if (!base::unicode::is_blank(issue.resolution)) {
    Node res = block("Resolution");
    // A resolution without any known marker is shown whole in one unlabelled row.
    if (resolution.fields.empty()) {
      res.child(h("div").cls("crow res").child(markdown(issue.resolution)));
    }
    for (const auto& [label, value] : resolution.fields) {
      res.child(h("div").cls("crow res").child(div_text("ck", label)).child(markdown(value)));
    }
    body_div.child(std::move(res));
  }
  if (!issue.files.empty()) {
    Node row = h("div").cls("pillrow");
    for (const std::string& file : issue.files) row.child(span_text("pill file", file));
    body_div.child(block("Files · " + std::to_string(issue.files.size())).child(std::move(row)));
  }
  if (!issue.depends_on.empty() || !issue.links.empty() || !issue.labels.empty() || !issue.decision_refs.empty()) {
    Node row = h("div").cls("pillrow");
    // The word "depends" is in the shown text only; the click sends the bare identifier. Labels
    // and files in these rows are plain spans without a click.
    for (const std::string& dep : issue.depends_on) row.child(ref_pill(st, "pill dep clickable", {}, dep, "depends " + dep));
    for (const std::string& ref : issue.decision_refs) row.child(ref_pill(st, "pill dec clickable", {}, ref, ref));
    for (const std::string& link : issue.links) row.child(ref_pill(st, "pill dec clickable", {}, link, link));
    for (const std::string& label : issue.labels) row.child(span_text("pill", label));
    body_div.child(block("Depends · decisions · labels").child(std::move(row)));
  }
}

// Unlike the issue texts, these are shown as plain pre-wrapped text, not formatted as Markdown.
void decision_sections(Node& body_div, const PanelState& st, const Body::Decision& d) {
  if (!base::unicode::is_blank(d.decision)) {
    body_div.child(block("Decision").child(h("div").cls("crow res").child(div_text("cv prewrap", d.decision))));
  }
  // Fixes the order of the rows and points at the strings instead of copying them; the pointers
  // are used only during this call, while `d` is alive.
  const std::pair<const char*, const std::string*> rationale[] = {
      {"Problem", &d.problem},           {"Scope", &d.scope},
      {"Rule", &d.rule},                 {"Consequences", &d.consequences},
      {"Alternatives rejected", &d.alternatives_rejected}, {"Operational impact", &d.operational_impact},
  };
  Node rows = block("Rationale");
  // The block already has its heading, so this records whether a row was added; with six blank
  // texts the block is dropped.
  bool any = false;
  for (const auto& [label, value] : rationale) {
    if (base::unicode::is_blank(*value)) continue;
    any = true;
    rows.child(h("div").cls("crow").child(div_text("ck", label)).child(div_text("cv prewrap", *value)));
  }
  if (any) body_div.child(std::move(rows));
  if (!d.related_issues.empty() || !d.related_files.empty()) {
    Node row = h("div").cls("pillrow");
    for (const std::string& id : d.related_issues) row.child(ref_pill(st, "pill dec clickable", {}, id, id));
    for (const std::string& file : d.related_files) row.child(span_text("pill file", file));
    body_div.child(block("Related issues · files").child(std::move(row)));
  }
}

// Sends the open editor's trimmed text for the comment it opened, found in the latest
// record; never for another comment. The editor closes either way.
void save_edit(const PanelState& st, const std::string& id) {
  // The three values are copied out before the signals are cleared below; clearing first would
  // leave nothing to save.
  const std::optional<std::size_t> at = st.editing_comment.peek();
  const std::optional<V3Comment> opened = st.opened.peek();
  const std::string text = base::unicode::trim(st.edit_text.peek());
  st.editing_comment.set(std::nullopt);
  st.opened.set(std::nullopt);
  const auto* issue = std::get_if<Body::Issue>(&st.latest->target.body.value);
  // An edit trimmed to nothing sends no request, so the comment keeps its old text; emptying the
  // editor is not a way to delete.
  if (!at || !opened || !issue || text.empty()) return;
  // Sends the position in the latest list, not the one where the editor opened: a comment opened
  // at 1 that now stands at 2 is edited at 2.
  if (const auto where = follow_comment(issue->comments, *at, *opened)) st.latest->on_comment_edit(id, *where, text);
}

// The comments aside; `editing` is where the open editor stands in this list.
Node comments_aside(const PanelState& st, const std::string& id, const std::vector<V3Comment>& comments,
                    std::optional<std::size_t> editing) {
  Node list = h("div").cls("clist");
  if (comments.empty()) list.child(div_text("cempty", "No comments yet."));
  for (std::size_t i = 0; i < comments.size(); ++i) {
    const V3Comment& c = comments[i];
    Node meta = h("div").cls("cmeta").child(h("b").text_child(c.author.empty() ? "—" : c.author));
    if (!c.date.empty()) meta.child(h("span").text_child(c.date));
    meta.child(h("span")
                   .cls("cmt-actions")
                   .child(h("span").cls("cmt-act").attr("title", "Edit").text_child("edit").on(
                       "click",
                       [st, i, c](const Event&) {
                         // Starts the draft from the comment's text and keeps a copy of the
                         // comment for follow_comment. There is one draft for the panel, so
                         // opening another comment replaces an unsaved one.
                         st.edit_text.set(c.text);
                         st.opened.set(c);
                         st.editing_comment.set(i);
                       }))
                   .child(h("span").cls("cmt-act danger").attr("title", "Delete").text_child("×").on(
                       "click", [latest = st.latest, id, i](const Event&) { latest->on_comment_delete(id, i); })));
    Node row = h("div").cls("cmt").child(std::move(meta));
    // An empty optional equals no index, so without an open editor each row shows its text;
    // otherwise exactly the row at that position becomes the editor.
    if (editing == i) {
      row.child(
          h("div")
              .cls("cmt-edit")
              .child(h("textarea").attr("value", st.edit_text.get()).on("input", [st](const Event& e) {
                st.edit_text.set(e.value);
              }))
              .child(h("div")
                         .cls("cmt-edit-row")
                         .child(h("button").cls("cpost").text_child("Save").on("click", [st, id](const Event&) {
                           save_edit(st, id);
                         }))
                         .child(h("button").cls("cmt-cancel").text_child("Cancel").on("click", [st](const Event&) {
                           // The draft text may stay behind, because the next click on "edit"
                           // overwrites it.
                           st.editing_comment.set(std::nullopt);
                           st.opened.set(std::nullopt);
                         }))));
    } else {
      row.child(div_text("ctext prewrap", c.text));
    }
    list.child(std::move(row));
  }
  return h("aside")
      .cls("icomments")
      .child(div_text("ch", "Comments · " + std::to_string(comments.size())))
      .child(std::move(list))
      .child(h("div")
                 .cls("ceditor")
                 .child(h("textarea")
                            .attr("placeholder", "Leave a note…")
                            .attr("value", st.new_comment.get())
                            .on("input", [st](const Event& e) { st.new_comment.set(e.value); }))
                 .child(h("button").cls("cpost").text_child("Comment").on("click", [st, id](const Event&) {
                   // A draft of white space alone is not posted and stays in the box; after a post
                   // the box is emptied for the next note.
                   const std::string text = base::unicode::trim(st.new_comment.peek());
                   if (text.empty()) return;
                   st.latest->on_comment(id, text);
                   st.new_comment.set("");
                 })));
}

}  // namespace

Node Inspector(Cx& cx, const InspectorProps& props) {
  const V3Inspector& target = props.target;
  // Null for a decision. The tests of this pointer below choose between the issue and the decision
  // layout.
  const auto* issue = std::get_if<Body::Issue>(&target.body.value);
  // Without ownership, or with no owner in it, the value is empty and handoff_people excludes
  // nobody.
  const std::optional<std::string> owner = target.ownership ? target.ownership->person_id : std::nullopt;
  const std::vector<V3PersonOption> candidates = handoff_people(props.people, owner);

  // Braced initialisers run left to right, so the values must follow the field order of
  // PanelState, and two fields of the same type would swap without an error. The hand-off choice
  // starts at the first candidate, or empty when there is none.
  PanelState st{cx.state<std::string>(""),
                cx.state<std::optional<std::size_t>>(std::nullopt),
                cx.state<std::string>(""),
                cx.state<std::string>(candidates.empty() ? std::string() : candidates.front().id),
                cx.state<std::optional<V3Comment>>(std::nullopt),
                cx.ref<InspectorProps>({})};
  *st.latest = props;

  // An open editor follows its comment when the list changed under it, or closes.
  std::optional<std::size_t> editing = st.editing_comment.get();
  if (issue && editing) {
    const std::optional<V3Comment>& opened = st.opened.peek();
    const std::optional<std::size_t> now = opened ? follow_comment(issue->comments, *editing, *opened) : std::nullopt;
    // Writes the signal only when the position changed, so a render with an unchanged list leaves
    // the state alone. A list that no longer holds the comment, an empty one included, closes the
    // editor.
    if (now != editing) {
      st.editing_comment.set(now);
      if (!now) st.opened.set(std::nullopt);
      // The local copy is updated too, so this same render already draws the editor in its new
      // row.
      editing = now;
    }
  }

  const bool can_edit = editable(target.status_key);
  const bool issue_mode = can_edit && !target.linked_project && issue != nullptr;
  auto exit = [latest = st.latest](const Event&) { latest->on_exit(); };

  // Pressing on the head moves the window. The buttons inside it stop "mousedown", so that
  // pressing one does not also begin a move.
  Node head = h("div").cls("ihead").on("mousedown", [window = &cx.window()](const Event&) {
    // start_move may be unset, and calling an empty function would fail.
    if (window->start_move) window->start_move();
  });
  head.child(h("button").cls("iback").text_child("‹ Back").stop("mousedown").on("click", exit));
  head.child(h("div").cls("idt").child(div_text("iid", target.id)).child(h("h3").text_child(target.title)));
  head.child(span_text("badge " + target.status_key, target.status_label));
  if (target.owner_initials) head.child(h("span").cls("ochip").attr("title", "owner").text_child(*target.owner_initials));
  if (can_edit) {
    head.child(h("button").cls("iedit").text_child("Edit").stop("mousedown").on(
        "click", [latest = st.latest, id = target.id](const Event&) { latest->on_edit(id); }));
  }
  head.child(h("button").cls("iclose").text_child("✕").stop("mousedown").on("click", exit));

  Node body_div = h("div").cls("ibody");
  if (target.ownership) body_div.child(ownership_block(st, target.id, *target.ownership, candidates));
  if (target.linked_project) body_div.child(div_text("imeta linked", "linked · " + *target.linked_project + " · read-only"));
  if (!target.recorded_date.empty()) body_div.child(div_text("imeta", "recorded " + target.recorded_date));
  // An issue in brief has no texts, files, links or comments yet: said, not shown empty.
  const bool brief = issue != nullptr && !target.linked_project && props.loading.cell && props.loading.get();
  // Decisions and linked issues never count as brief. The signal's cell is tested before its value
  // is read, so props without a loading signal count as loaded.
  if (brief) body_div.child(div_text("imeta loading", "Loading the description, files, links and comments…"));
  if (issue) {
    issue_sections(body_div, st, target, *issue, props.restore);
  } else {
    // The variant has just two alternatives, so a body that is not an issue holds a decision here.
    decision_sections(body_div, st, std::get<Body::Decision>(target.body.value));
  }
  Node cols = h("div").cls("icols").child(std::move(body_div));
  // Replaces the whole aside while loading, so there is no box to post from and no edit or delete
  // control acting on a list not yet read. A decision gets no aside at all.
  if (brief) {
    cols.child(h("aside").cls("icomments").child(div_text("ch", "Comments")).child(div_text("cempty", "Loading…")));
  } else if (issue) {
    cols.child(comments_aside(st, target.id, issue->comments, editing));
  }

  return h("div")
      .cls(issue_mode ? "inspector open issue-mode" : "inspector open")
      .child(std::move(head))
      .child(std::move(cols))
      .child(h("div")
                 .cls("ifoot")
                 .child(span_text("kbd", "Esc"))
                 .text_child(" · ")
                 .child(span_text("kbd", "‹ Back"))
                 .text_child(" · ")
                 .child(span_text("kbd", "✕"))
                 .text_child(" — three ways back"));
}

}  // namespace olvet::ui::home::inspector
