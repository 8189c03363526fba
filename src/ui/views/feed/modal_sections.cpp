/*
 * Renders the body of the issue modal and the Markdown in it. For Markdown, md4c calls the enter,
 * leave and text callbacks, which share one Fold passed as user data: a start opens a list, text
 * and finished elements land in the innermost open list, and an end folds that list into an
 * element. IssueModalSections lays out the issue from top to bottom and, in edit mode, puts fields
 * in place of the labels and the resolution. These fields write the signals they were given first
 * and report second, since the modal reads the text back from the signals.
 */
#include "src/ui/views/feed/modal_sections.hpp"

#include <md4c.h>

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "src/model/model_cross_refs.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/model_time.hpp"
#include "src/model/service_people.hpp"
#include "src/ui/app/context.hpp"
#include "src/ui/app/decision_view/writes.hpp"
#include "src/ui/components.hpp"
#include "src/ui/kit/html_entities.hpp"
#include "src/ui/kit/serialize.hpp"

namespace olvet::ui::views::feed::modal::modal_sections {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

enum class TagKind : unsigned char {
  Paragraph, Heading, Quote, CodeBlock, OrderedList, BulletList, Item,
  Emphasis, Strong, Strike, Link, InlineCode, Other
};

// What a start callback learned about an element, kept until its end arrives with the children.
// The level counts for headings and the address for links; the other kinds leave them at their
// defaults.
struct Tag {
  TagKind kind = TagKind::Other;
  unsigned level = 1;
  bool has_href = false;
  std::string href;
};

// The character an entity names ("&amp;", "&#123;", "&#x1F600;"), or its own text when
// HTML defines no such name.
void append_entity(std::string& out, std::string_view entity) {
  // A numeric entity. The digits lie between "&#" or "&#x" and the closing ";": "&#123;" has 6
  // characters, so 3 are taken from position 2, giving "123" and "{"; "&#x1F600;" has 9, so 5 are
  // taken from position 3, giving "1F600".
  if (entity.size() >= 3 && entity[1] == '#') {
    const bool hex = entity[2] == 'x' || entity[2] == 'X';
    const std::string_view digits = entity.substr(hex ? 3 : 2, entity.size() - (hex ? 4 : 3));
    std::uint32_t value = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // The number must use up its digits: a stray character stops from_chars early, and a value too
    // large for 32 bits sets an error. Both count as not whole and end as U+FFFD below.
    const bool whole = r.ec == std::errc() && r.ptr == digits.data() + digits.size() && !digits.empty();
    // As HTML reads them: nothing, a surrogate or a value beyond Unicode is U+FFFD.
    if (!whole || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      base::unicode::append_utf8(out, kReplacement);
    } else {
      base::unicode::append_utf8(out, static_cast<char32_t>(value));
    }
    return;
  }
  if (entity.size() >= 3) {
    // The lookup gets the bare name, without "&" and ";": "amp" for "&amp;".
    if (const auto text = ui::html_entities::lookup(entity.substr(1, entity.size() - 2))) {
      out += *text;
      return;
    }
  }
  out += entity;
}

// An attribute's text with its entity and NUL pieces decoded.
std::string attribute_text(const MD_ATTRIBUTE& a) {
  std::string out;
  if (a.text == nullptr || a.substr_offsets == nullptr) return out;
  // md4c gives one offset more than there are pieces, and this last one equals the size, which
  // ends the loop and closes the last piece. For "a&amp;b" the offsets 0, 1, 6, 7 give "a",
  // "&amp;" and "b", joined as "a&b".
  for (unsigned i = 0; a.substr_offsets[i] < a.size; ++i) {
    const std::string_view piece(a.text + a.substr_offsets[i], a.substr_offsets[i + 1] - a.substr_offsets[i]);
    switch (a.substr_types[i]) {
      case MD_TEXT_ENTITY: append_entity(out, piece); break;
      case MD_TEXT_NULLCHAR: base::unicode::append_utf8(out, kReplacement); break;
      default: out += piece; break;
    }
  }
  return out;
}

// Fills `e`, a default node already in its place, as the element of `tag`: built where
// it stays, so no node of the tree is moved more than once on its way.
void build_element(ui::Node& e, Tag& tag, std::vector<ui::Node> children) {
  switch (tag.kind) {
    case TagKind::Paragraph: e.tag = "p"; break;
    case TagKind::Heading: {
      constexpr std::string_view kHeadings[] = {"h1", "h2", "h3", "h4", "h5", "h6"};
      // Level 3 takes index 2, "h3". A level outside 2 to 6 becomes "h1", so the index stays
      // within the table.
      e.tag = tag.level >= 2 && tag.level <= 6 ? kHeadings[tag.level - 1] : kHeadings[0];
      break;
    }
    case TagKind::Quote: e.tag = "blockquote"; break;
    case TagKind::CodeBlock: {
      // A code block is two nodes, and the children belong to the inner one; hence the return,
      // which skips the shared assignment at the end. Inline code returns early for the same
      // reason.
      e.tag = "pre";
      e.cls("md-code-block");
      ui::Node& code = e.children.emplace_back();
      code.tag = "code";
      code.children = std::move(children);
      return;
    }
    case TagKind::OrderedList: e.tag = "ol"; break;
    case TagKind::BulletList: e.tag = "ul"; break;
    case TagKind::Item: e.tag = "li"; break;
    case TagKind::Emphasis: e.tag = "em"; break;
    case TagKind::Strong: e.tag = "strong"; break;
    case TagKind::Strike: e.tag = "s"; break;
    case TagKind::Link:
      e.tag = "a";
      // A refused or over-budget address leaves the element without an href, so the link's text
      // still shows but leads nowhere.
      if (tag.has_href) e.attr("href", std::move(tag.href));
      break;
    case TagKind::InlineCode: {
      // The code's pieces (and a line break inside it, as a blank) as one text node.
      e.tag = "code";
      e.cls("md-inline-code");
      ui::Node& text = e.children.emplace_back();
      text.kind = ui::Node::Kind::Text;
      for (const ui::Node& c : children) text.text += c.inner_text();
      return;
    }
    case TagKind::Other: e.tag = "span"; break;
  }
  e.children = std::move(children);
}

// The two stacks. The children stack is kept flat: the open lists lie one after another
// in `pending`, each from its mark in `marks` (the bottom list from 0), so an element takes
// its children in one exact allocation instead of growing a list of its own.
struct Fold {
  // Traced for the paragraph "a *b*": its start marks 0 and "a " is appended; the emphasis marks 1
  // and "b" is appended. The emphasis ends by taking the nodes from 1 on, leaving "a " and the new
  // em; the paragraph ends by taking both, leaving one p.
  std::vector<ui::Node> pending;
  std::vector<std::size_t> marks;
  // Grows and shrinks in step with `marks`: start pushes to both and end pops from both, so the
  // top tag owns the list from the top mark.
  std::vector<Tag> tags;
  // Starts past the depth cap whose ends are still to come.
  std::size_t skipped = 0;
  // Address bytes links may still carry (`ui::markdown_address_budget`); a link past it
  // keeps its text and loses its target.
  std::size_t address_budget = 0;

  // Opens an element, unless kMarkdownMaxDepth are open already. A start past the cap is only
  // counted, and the content that follows joins the deepest element still open, so the text is
  // kept while the nesting stops growing.
  void start(Tag tag) {
    if (tags.size() >= kMarkdownMaxDepth) {
      ++skipped;
      return;
    }
    marks.push_back(pending.size());
    tags.push_back(std::move(tag));
  }

  // The top list, taken off the children stack.
  std::vector<ui::Node> pop_top() {
    const std::size_t mark = marks.empty() ? 0 : marks.back();
    if (!marks.empty()) marks.pop_back();
    // The list from the bottom (the top-level nodes, or an element that started them) is
    // the whole buffer: handed on as it is.
    if (mark == 0) return std::exchange(pending, {});
    std::vector<ui::Node> out;
    // The list lies above its parent's nodes, so it is moved out in order and the buffer is cut
    // back to the mark. The parent's list is then on top again, ready to take the finished
    // element.
    out.reserve(pending.size() - mark);
    for (std::size_t i = mark; i < pending.size(); ++i) out.push_back(std::move(pending[i]));
    pending.resize(mark);
    return out;
  }

  void end() {
    // Elements close innermost first, so while skipped starts are outstanding the next end belongs
    // to one of them and must not close an element that was opened.
    if (skipped > 0) {
      --skipped;
      return;
    }
    // Every open tag has its list, so the stacks pop together and the bottom list stays.
    if (tags.empty()) return;
    std::vector<ui::Node> popped = pop_top();
    Tag tag = std::move(tags.back());
    tags.pop_back();
    // The new node goes to the end of the parent's list, which popping has just uncovered.
    // build_element adds nothing to `pending`, so the reference to the node stays valid
    // throughout.
    build_element(pending.emplace_back(), tag, std::move(popped));
  }

  // An element without children: a rule or a line break.
  void append_empty(std::string_view tag) { pending.emplace_back().tag = tag; }

  // Adjacent pieces of text join one text node: the page shows the same text.
  void append_text(std::string_view text) {
    if (text.empty()) return;
    const std::size_t mark = marks.empty() ? 0 : marks.back();
    // The size test keeps text from joining a node of the parent's list. In "a *b*" the last node
    // is the text "a " when "b" arrives, but one node with the mark at 1 means the emphasis is
    // still empty, so "b" gets a node of its own.
    if (pending.size() > mark && pending.back().kind == ui::Node::Kind::Text) {
      pending.back().text += text;
    } else {
      ui::Node& n = pending.emplace_back();
      n.kind = ui::Node::Kind::Text;
      n.text.assign(text);
    }
  }
};

Fold& fold_of(void* userdata) { return *static_cast<Fold*>(userdata); }

// The callbacks return 0 throughout, as md4c stops parsing on any other value. `detail` points to
// a type that depends on the block, so it is cast only in the heading's case.
int enter_block(MD_BLOCKTYPE type, void* detail, void* userdata) {
  Fold& f = fold_of(userdata);
  Tag tag;
  switch (type) {
    case MD_BLOCK_DOC: return 0;  // else every result would be wrapped in a span
    case MD_BLOCK_HR: f.append_empty("hr"); return 0;
    case MD_BLOCK_P: tag.kind = TagKind::Paragraph; break;
    case MD_BLOCK_H:
      tag.kind = TagKind::Heading;
      tag.level = static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level;
      break;
    case MD_BLOCK_QUOTE: tag.kind = TagKind::Quote; break;
    case MD_BLOCK_CODE: tag.kind = TagKind::CodeBlock; break;
    case MD_BLOCK_OL: tag.kind = TagKind::OrderedList; break;
    case MD_BLOCK_UL: tag.kind = TagKind::BulletList; break;
    case MD_BLOCK_LI: tag.kind = TagKind::Item; break;
    default: break;  // an HTML block, or a kind these options never produce: a span
  }
  f.start(std::move(tag));
  return 0;
}

int leave_block(MD_BLOCKTYPE type, void*, void* userdata) {
  // The document and a rule started no element on entering, so ending one here would close
  // whichever element is open around them.
  if (type != MD_BLOCK_DOC && type != MD_BLOCK_HR) fold_of(userdata).end();
  return 0;
}

int enter_span(MD_SPANTYPE type, void* detail, void* userdata) {
  Tag tag;
  switch (type) {
    case MD_SPAN_EM: tag.kind = TagKind::Emphasis; break;
    case MD_SPAN_STRONG: tag.kind = TagKind::Strong; break;
    case MD_SPAN_DEL: tag.kind = TagKind::Strike; break;
    case MD_SPAN_CODE: tag.kind = TagKind::InlineCode; break;
    case MD_SPAN_A: {
      tag.kind = TagKind::Link;
      // Issue text comes from anyone: a destination the page's allowlist refuses
      // (javascript:, data:, file:, ...) leaves a link without a target.
      const MD_ATTRIBUTE& destination = static_cast<const MD_SPAN_A_DETAIL*>(detail)->href;
      Fold& f = fold_of(userdata);
      // The raw size is tested first, so an address already too long is never decoded. `break`
      // leaves just the switch: the span still starts, as a link without a target, and leave_span
      // has its element to end.
      if (destination.size > f.address_budget) break;
      std::string href = attribute_text(destination);
      // The size is tested again because decoding can lengthen a text: a NUL byte becomes the
      // three bytes of U+FFFD. Accepted addresses alone are charged: from a budget of 20, a first
      // link of 12 bytes leaves 8, and a second of 12 loses its target.
      if (ui::url_allowed("href", href) && href.size() <= f.address_budget) {
        f.address_budget -= href.size();
        tag.has_href = true;
        tag.href = std::move(href);
      }
      break;
    }
    default: break;  // an image (its alternative text), or a kind never produced: a span
  }
  fold_of(userdata).start(std::move(tag));
  return 0;
}

// enter_span starts an element for every kind, unknown ones included, so each end here has its
// start.
int leave_span(MD_SPANTYPE, void*, void* userdata) {
  fold_of(userdata).end();
  return 0;
}

// `text` is not NUL-terminated and is read by its size. A soft line break becomes a blank, and a
// decoded entity joins the text around it, so "a &amp; b" ends up as one node, "a & b".
int on_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
  Fold& f = fold_of(userdata);
  const std::string_view piece(text, size);
  switch (type) {
    case MD_TEXT_NORMAL:
    case MD_TEXT_CODE: f.append_text(piece); break;
    case MD_TEXT_NULLCHAR: f.append_text("\xEF\xBF\xBD"); break;
    case MD_TEXT_BR: f.append_empty("br"); break;
    case MD_TEXT_SOFTBR: f.append_text(" "); break;
    case MD_TEXT_ENTITY: {
      std::string decoded;
      append_entity(decoded, piece);
      f.append_text(decoded);
      break;
    }
    default: break;  // raw HTML and math: dropped, never shown as text
  }
  return 0;
}

}  // namespace

// Turns Markdown into a fragment of nodes. Text that is not valid UTF-8 is repaired before
// parsing, so the nodes are built from valid text.
ui::Node markdown_to_rsx(std::string_view text) {
  // md4c 0.4.8 reads one byte past the end of some inputs (a link destination cut off by
  // the end, for one): it parses an owned copy, whose terminating NUL is that byte.
  const std::string owned =
      base::unicode::is_valid_utf8(text) ? std::string(text) : base::unicode::to_valid_utf8(text);
  text = owned;
  // The parser counts in 32 bits; no issue text comes near it.
  if (text.size() > UINT32_MAX) text = text.substr(0, UINT32_MAX);
  // Zeroed first: md4c expects version 0 in the structure and treats the callbacks left null as
  // absent. Raw HTML is not switched off by a flag, so it reaches on_text as its own kind and is
  // dropped there.
  MD_PARSER parser{};
  parser.flags = MD_FLAG_STRIKETHROUGH;
  parser.enter_block = enter_block;
  parser.leave_block = leave_block;
  parser.enter_span = enter_span;
  parser.leave_span = leave_span;
  parser.text = on_text;
  Fold fold;
  fold.address_budget = ui::markdown_address_budget(text.size());
  md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &fold);
  // Without marks pop_top hands over the whole buffer. After a full parse the marks are empty
  // anyway; after one that stopped early, the nodes of elements still open come out unwrapped.
  fold.marks.clear();
  return ui::fragment(fold.pop_top());
}

// ----- the sections ------------------------------------------------------------------

namespace {

// One Markdown text as a component: typing in the modal's fields renders the sections
// again, and an unchanged text is then neither parsed nor compared again.
struct MarkdownProps {
  std::string text;
  friend bool operator==(const MarkdownProps&, const MarkdownProps&) = default;
};

ui::Node Markdown(ui::Cx&, const MarkdownProps& props) { return markdown_to_rsx(props.text); }

}  // namespace

namespace {

using model::model_types::Decision;
using model::model_types::DecisionStatus;
using model::model_types::Issue;
using model::model_types::Status;
using model::plan::PlanExecutionState;

// The state's chip text in lower case: its class suffix and hint word ("done" when Landed).
std::string state_word(PlanExecutionState state) { return base::unicode::ascii_lower(base::enum_words::label(state)); }

// A chip whose hover writes `hint` and whose leaving writes the sections' default back.
ui::Node hint_chip(ui::Literal classes, std::string text, std::string hint, const ui::Signal<std::string>& hint_text) {
  return ui::h("span")
      .cls(classes.text)
      .text_child(std::move(text))
      .on("mouseenter", [hint_text, hint = std::move(hint)](const ui::Event&) { hint_text.set(hint); })
      .on("mouseleave", [hint_text](const ui::Event&) { hint_text.set(std::string(kSectionsHint)); });
}

ui::Node cell(std::string caption, std::string value) {
  return ui::h("div")
      .cls("m-cell")
      .child(ui::h("div").cls("m-cell-l").text_child(std::move(caption)))
      .child(ui::h("div").cls("m-cell-v").text_child(std::move(value)));
}

ui::Node body_label(std::string text) { return ui::h("div").cls("m-body-label").text_child(std::move(text)); }

ui::Node link_divider() { return ui::h("hr").cls("m-divider").attr("style", "margin:12px 0;"); }

// One decision as badge, id, title and the first non-empty line of its text; a decision without
// such a line gets no summary paragraph.
ui::Node decision_item(const Decision& d) {
  const std::string_view label = base::enum_words::label(d.status);
  ui::Node badge = ui::h("span").cls("m-decision-badge").text_child(std::string(label));
  badge.cls("m-decision-badge-" + base::unicode::ascii_lower(label));
  ui::Node item = ui::h("div").cls(d.status == DecisionStatus::Superseded ? "m-decision-item m-decision-superseded"
                                                                           : "m-decision-item");
  item.child(std::move(badge))
      .child(ui::h("span").cls("m-decision-id").text_child(d.id))
      .child(ui::h("span").cls("m-decision-title").text_child(d.title));
  if (auto summary = app::decision_view::first_nonempty_line(d.decision)) {
    item.child(ui::h("p").cls("m-decision-summary").text_child(std::move(*summary)));
  }
  return item;
}

// The select's value, the option values and the value reported on change are all label texts from
// enum_words, so they match one another; the words shown to the user are separate. A change is
// reported at once, without the pause that typed text goes through.
ui::Node status_select(const std::string& id, Status status, const ui::Callback<std::string, std::string>& on_status) {
  ui::Node select = ui::h("select").cls("sel").attr("value", std::string(base::enum_words::label(status)));
  select.on("change", [on_status, id](const ui::Event& e) { on_status(id, e.value); });
  const std::pair<Status, const char*> options[] = {
      {Status::Active, "Active"}, {Status::Backlog, "Backlog"}, {Status::Done, "Done"}};
  for (const auto& [value, shown] : options) {
    select.child(ui::h("option")
                     .attr("value", std::string(base::enum_words::label(value)))
                     .flag("selected", status == value)
                     .text_child(shown));
  }
  return select;
}

}  // namespace

// Decides between the user's draft and the issue's own resolution. The draft wins while it holds
// unreported typing, while the issue has not changed since the report, or once the issue holds the
// reported text trimmed. After "fix " is reported over an empty resolution, the field keeps "fix "
// while the issue reads "" or "fix", and gives way when it reads "other". The result refers to one
// of the two arguments, so both must outlive its use.
const std::string& shown_resolution(const ResolutionDraft& draft, const std::string& resolution) {
  if (draft.text && (*draft.text != draft.reported || resolution == draft.base ||
                     resolution == base::unicode::trim_view(draft.reported))) {
    return *draft.text;
  }
  return resolution;
}

std::string execution_hint(PlanExecutionState state) {
  return fmt::format("Execution state: {}. This reflects the plan workflow rather than the issue's saved status.",
                     state_word(state));
}

std::string plan_hint(std::size_t position) {
  return fmt::format("Plan position #{}. This is the issue's current spot in the actionable plan.", position);
}

// One reference gives "Blocked by 1 unresolved dependency: A-1."; two give "Blocked by 2
// unresolved dependencies: A-1, A-2."
std::string blocked_hint(const std::vector<std::string>& refs) {
  return fmt::format("Blocked by {} unresolved dependenc{}: {}.", refs.size(), refs.size() == 1 ? "y" : "ies",
                     fmt::join(refs, ", "));
}

// A label followed by one button per reference, or nothing for an empty list, so the caller may
// place a list without testing it. A reference into another project differs in its class alone;
// the click passes on the text as it stands.
ui::Node LinkJumpList(ui::Cx&, const LinkJumpListProps& props) {
  if (props.ids.empty()) return ui::fragment();
  std::vector<ui::Node> out;
  out.reserve(props.ids.size() + 1);
  out.push_back(ui::h("div").cls("m-link-label").text_child(props.label));
  for (const std::string& ref : props.ids) {
    const bool cross_project = model::model_cross_refs::parse_cross_project_ref(ref).has_value();
    out.push_back(ui::h("button")
                      .cls(cross_project ? "m-link-item m-link-xp" : "m-link-item")
                      .text_child(fmt::format("{} {}", props.glyph, ref))
                      .on("click", [on_jump = props.on_jump, ref](const ui::Event&) { on_jump(ref); }));
  }
  return ui::fragment(std::move(out));
}

// Collects the sections in display order and returns them without a wrapper. The parts that depend
// on data, such as blockers, owner, links and decisions, are left out when there is none.
ui::Node IssueModalSections(ui::Cx& cx, const IssueModalSectionsProps& props) {
  const Issue& issue = props.issue.issue;
  const execution::ExecutionOverlay& overlay = props.overlay;
  const app::HintText* hint_context = cx.use_context<app::HintText>();
  // Without a hint line around it, the chips still need a signal to write to, so one is made that
  // nobody else reads.
  const ui::Signal<std::string> hint_text =
      hint_context != nullptr ? hint_context->signal : ui::Signal<std::string>::make(std::string(kSectionsHint));
  const app::ProjectPeople* people_context = cx.use_context<app::ProjectPeople>();
  // Static, because `people` is a reference and needs a list that outlives this statement when no
  // project's people are at hand.
  static const std::vector<model::model_types::Person> kNobody;
  const auto& people = people_context != nullptr ? people_context->signal.get() : kNobody;

  const auto [category, number] = model::model_ids::split_issue_id(issue.id);
  const std::string status_text(base::enum_words::label(issue.status));
  const std::optional<std::string> owner = model::service_people::owner_display_label(people, issue.owner_id);

  std::vector<ui::Node> out;
  out.push_back(ui::h("div").cls("m-head").child(
      ui::h("div")
          .child(ui::h("div").cls("m-id").text_child(category + "-"))
          .child(ui::h("div").cls("m-id-num").text_child(number))));
  out.push_back(ui::h("div").cls("m-title").text_child(issue.title));

  ui::Node badge = ui::h("span").cls("label").text_child(status_text);
  badge.cls("b-" + base::unicode::ascii_lower(status_text));
  ui::Node chip = hint_chip("exec-chip", std::string(base::enum_words::label(overlay.state)),
                            execution_hint(overlay.state), hint_text);
  // The state's class is computed at run time, so it is added by a second call beside the fixed
  // class given to hint_chip.
  chip.cls("exec-chip-" + state_word(overlay.state));
  ui::Node labels = ui::h("div").cls("m-labels").child(std::move(badge)).child(std::move(chip));
  if (overlay.queue_position) {
    labels.child(hint_chip("exec-chip exec-chip-queue", fmt::format("Plan #{}", *overlay.queue_position),
                           plan_hint(*overlay.queue_position), hint_text));
  }
  if (!overlay.blocked_by.empty()) {
    const std::size_t n = overlay.blocked_by.size();
    labels.child(hint_chip("exec-chip exec-chip-blocked", fmt::format("{} blocker{}", n, n == 1 ? "" : "s"),
                           blocked_hint(overlay.blocked_by), hint_text));
  }
  if (owner) labels.child(ui::h("span").cls("exec-chip exec-chip-owner").text_child(*owner));
  // LabelList is used twice in these sections; the keys "status-row" and "read" tell the two
  // apart.
  labels.child(cx.component("LabelList", "status-row", components::LabelListProps{issue.labels}, &components::LabelList));
  out.push_back(ui::h("div")
                    .cls("m-status-row")
                    .child(ui::h("div").cls("m-dot").attr("style", fmt::format("background:{}", props.issue.section.color)))
                    .child(ui::h("span").cls("m-status-text").text_child(status_text))
                    .child(std::move(labels)));

  // The chip above gives just the number of blockers; this row names them.
  if (!overlay.blocked_by.empty()) {
    ui::Node list = ui::h("div").cls("m-blocker-list");
    for (const std::string& ref : overlay.blocked_by) list.child(ui::h("span").cls("m-blocker-ref").text_child(ref));
    out.push_back(ui::h("div")
                      .cls("m-blocker-row")
                      .child(ui::h("span").cls("m-cell-l").text_child("Blocked by"))
                      .child(std::move(list)));
  }
  out.push_back(ui::h("hr").cls("m-divider"));

  ui::Node grid = ui::h("div").cls("m-grid");
  grid.child(cell("Recorded", model::model_time::issue_recorded_label(issue.recorded_at)));
  grid.child(cell("Files", std::to_string(issue.files.size())));
  if (owner) grid.child(cell("Owner", *owner));
  grid.child(cell("Notes", "0"));
  out.push_back(std::move(grid));

  ui::Node files = ui::h("div").cls("m-cell-v files");
  for (const std::string& path : issue.files) {
    files.child(ui::h("code").text_child(path)).child(ui::h("br"));
  }
  out.push_back(ui::h("div")
                    .attr("style", "padding:0 28px;")
                    .child(ui::h("div").cls("m-cell-l").attr("style", "margin:8px 0 4px;").text_child("Files"))
                    .child(std::move(files)));

  // The divider belongs to the block, so the block is dropped when the three lists are all empty.
  // With at least one filled, the empty ones draw nothing by themselves.
  if (!issue.depends_on.empty() || !issue.links.empty() || !props.backlinks.empty()) {
    const auto list = [&](std::string label, const std::vector<std::string>& ids, std::string_view glyph) {
      // The label doubles as the component's key, so the three labels must stay distinct.
      return cx.component("LinkJumpList", label, LinkJumpListProps{label, ids, glyph, props.on_jump}, &LinkJumpList);
    };
    out.push_back(ui::h("div")
                      .cls("m-links")
                      .child(link_divider())
                      .child(list("Depends On", issue.depends_on, "\xe2\x86\xb3"))
                      .child(list("Mentions", issue.links, "\xe2\x86\x97"))
                      .child(list("Mentioned By", props.backlinks, "\xe2\x86\x99")));
  }

  if (!props.decisions.empty()) {
    ui::Node decisions = ui::h("div")
                             .cls("m-decisions")
                             .child(link_divider())
                             .child(ui::h("div").cls("m-link-label").text_child("Decision Context"));
    for (const Decision& d : props.decisions) decisions.child(decision_item(d));
    out.push_back(std::move(decisions));
  }
  out.push_back(ui::h("hr").cls("m-divider"));

  ui::Node body = ui::h("div").cls("m-body");
  body.child(body_label("Description")).child(ui::h("div").cls("md-rendered").child(
      cx.component("Markdown", "description", MarkdownProps{issue.description}, &Markdown)));

  ui::Node labels_block = ui::h("div").attr("style", "margin-top: 16px;").child(body_label("Labels"));
  ui::Node resolution_block = ui::h("div").attr("style", "margin-top: 16px;").child(body_label("Resolution"));
  // Edit mode draws from the draft signals, read mode from the issue itself, so a draft shows in
  // read mode only once the issue has taken it over.
  if (props.editing) {
    const ui::Signal<std::string> labels_input = props.labels_input;
    labels_block.child(ui::h("input")
                           .cls("modal-input")
                           .attr("placeholder", "core, frontend, ux")
                           .attr("value", labels_input.get())
                           .on("input", [labels_input, on_labels = props.on_labels,
                                         id = props.labels_issue_id](const ui::Event& e) {
                             // The signal is set before the report, because the modal's callback
                             // ignores the text passed to it and later reads the signal.
                             labels_input.set(e.value);
                             on_labels(id, e.value);
                           }));
    const ui::Signal<ResolutionDraft> draft = props.resolution_input;
    resolution_block.child(
        ui::h("textarea")
            .cls("res-input")
            .attr("rows", "4")
            .attr("placeholder", "Log your solution...")
            .attr("value", shown_resolution(draft.get(), issue.resolution))
            .on("input", [draft, on_resolution = props.on_resolution, id = props.resolution_issue_id](const ui::Event& e) {
              // Just the typed text changes here. The reported text and the base stay as they
              // were, which is how shown_resolution recognises unreported typing and keeps it in
              // the field.
              draft.update([&](ResolutionDraft& d) { d.text = e.value; });
              on_resolution(id, e.value);
            }));
  } else {
    if (issue.labels.empty()) {
      labels_block.child(ui::h("span").cls("m-read-empty").text_child("No labels"));
    } else {
      labels_block.child(ui::h("div").cls("m-read-labels").child(cx.component(
          "LabelList", "read", components::LabelListProps{issue.labels}, &components::LabelList)));
    }
    if (issue.resolution.empty()) {
      resolution_block.child(ui::h("div").cls("m-read-empty").text_child("No resolution recorded"));
    } else {
      resolution_block.child(
          ui::h("div").cls("m-read-resolution md-rendered").child(
              cx.component("Markdown", "resolution", MarkdownProps{issue.resolution}, &Markdown)));
    }
  }
  body.child(std::move(labels_block)).child(std::move(resolution_block));
  if (props.editing) {
    body.child(ui::h("div")
                   .attr("style", "margin-top: 16px;")
                   .child(body_label("Update Status"))
                   .child(status_select(props.status_issue_id, issue.status, props.on_status)));
  }
  out.push_back(std::move(body));
  return ui::fragment(std::move(out));
}

}  // namespace olvet::ui::views::feed::modal::modal_sections
