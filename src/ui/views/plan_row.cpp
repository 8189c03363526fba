/*
 * Builds the card of one plan row from its presentation entry. The entry's state and status first
 * become a look (class, label, tint, mark), and the look then picks one of five constant SVG
 * rings. The card's only state of its own is whether its menu is open; opening, moving and
 * removing go out through the callbacks in the props.
 */
#include "src/ui/views/plan_row.hpp"

#include <fmt/format.h>

namespace olvet::ui::views::plan::plan_row {

using model::model_types::Status;
using model::plan::PlanExecutionState;

// The execution state decides first, and the issue status counts only for Open and Ready. A
// Blocked row whose issue is Active therefore reads BLOCKED, while a Ready row with the same issue
// reads IN PROGRESS.
CardLook card_look(PlanExecutionState state, Status status) {
  switch (state) {
    case PlanExecutionState::Blocked: return {"s-blocked", "BLOCKED", true, "x"};
    case PlanExecutionState::Landed: return {"s-done", "DONE", false, "check"};
    case PlanExecutionState::Missing: return {"s-missing", "MISSING", false, "x"};
    case PlanExecutionState::Open:
    case PlanExecutionState::Ready: break;
  }
  if (status == Status::Active) return {"s-progress", "IN PROGRESS", false, "half"};
  return {"s-open", "OPEN", false, ""};
}

// The index counts from zero: 0 gives "01", 9 gives "10" and 99 gives "100", since the width is a
// minimum.
std::string sequence_text(const plan_support::PlanPosition& position) {
  if (!position.index) return "\xe2\x80\x94";
  return fmt::format("{:02}", *position.index + 1);
}

namespace {

// The ring of each look, written out whole: markup of the program, not of any record.
#define OLVET_RING_OPEN "<svg viewBox=\"0 0 44 44\" aria-hidden=\"true\">"
#define OLVET_RING_FILL "<circle class=\"fill\" cx=\"22\" cy=\"22\" r=\"18\"></circle>"
#define OLVET_RING_TINT "<circle class=\"inner-tint\" cx=\"22\" cy=\"22\" r=\"17\"></circle>"
#define OLVET_RING_X "<path class=\"x\" d=\"M16 16l12 12M28 16L16 28\"></path>"
#define OLVET_RING_CHECK "<path class=\"check\" d=\"M14 22.5l5.5 5.5L31 16.5\"></path>"
// Starts at the top of the circle (22,4), follows radius 18 clockwise to the bottom (22,40) and
// closes, which fills the right half.
#define OLVET_RING_HALF "<path class=\"half\" d=\"M22 4 a18 18 0 0 1 0 36 z\"></path>"
#define OLVET_RING_CLOSE "</svg>"

// Adjacent string literals join at compile time, so the parts have to be macros rather than
// constants. SVG paints in document order: the tint lies under the circle, and the mark comes on
// top.
constexpr ui::Literal kRingBlocked = OLVET_RING_OPEN OLVET_RING_TINT OLVET_RING_FILL OLVET_RING_X OLVET_RING_CLOSE;
constexpr ui::Literal kRingX = OLVET_RING_OPEN OLVET_RING_FILL OLVET_RING_X OLVET_RING_CLOSE;
constexpr ui::Literal kRingCheck = OLVET_RING_OPEN OLVET_RING_FILL OLVET_RING_CHECK OLVET_RING_CLOSE;
constexpr ui::Literal kRingHalf = OLVET_RING_OPEN OLVET_RING_FILL OLVET_RING_HALF OLVET_RING_CLOSE;
constexpr ui::Literal kRingPlain = OLVET_RING_OPEN OLVET_RING_FILL OLVET_RING_CLOSE;

#undef OLVET_RING_OPEN
#undef OLVET_RING_FILL
#undef OLVET_RING_TINT
#undef OLVET_RING_X
#undef OLVET_RING_CHECK
#undef OLVET_RING_HALF
#undef OLVET_RING_CLOSE

// The tint is tested before the mark because a blocked look also carries "x"; the other way round
// it would get the untinted ring of a missing row. A mark not listed here falls through to the
// plain ring.
ui::Literal ring_literal(const CardLook& look) {
  if (look.tint) return kRingBlocked;
  if (look.mark == "x") return kRingX;
  if (look.mark == "check") return kRingCheck;
  if (look.mark == "half") return kRingHalf;
  return kRingPlain;
}

}  // namespace

std::string_view ring_svg(const CardLook& look) { return ring_literal(look).text; }

ui::Node PlanRow(ui::Cx& cx, const PlanRowProps& props) {
  const ui::Signal<bool> menu_open = cx.state(false);
  const execution::PlanPresentationEntry& entry = props.entry;
  const CardLook look = card_look(entry.state, entry.status);

  ui::Node card = ui::h("div").cls("card").cls(look.state_class).cls("plan-card");
  if (entry.cross_project) card.cls("plan-card-injected");
  card.attr("data-id", entry.issue_id)
      .attr("title", fmt::format("{} \xe2\x80\x93 {}", entry.issue_id, entry.title))
      .on("click", [menu_open, on_open = props.on_open](const ui::Event&) {
        // While the menu is open, a click on the card only closes it; the issue opens on the next
        // click.
        if (menu_open.peek()) {
          menu_open.set(false);
          return;
        }
        on_open();
      });
  card.child(ui::h("div").cls("num plan-card-seq").text_child(sequence_text(props.position)))
      .child(ui::h("div")
                 .cls("status-ring plan-card-upper")
                 .child(ui::h("div").cls("ring").child(ui::raw(ring_literal(look)))))
      .child(ui::h("div").cls("id plan-card-id-label").text_child(entry.issue_id))
      .child(ui::h("div").cls("state-label").text_child(std::string(look.label)));
  // A row from another project gets no menu, so its card never calls on_reorder or on_remove.
  if (!entry.cross_project) {
    // The button keeps its click from the card. Otherwise the click that opens the menu would go
    // on to the card's handler, which would find the menu open and close it again.
    ui::Node wrap = ui::h("div").cls("plan-card-menu-wrap").child(
        ui::h("button")
            .cls("plan-card-more")
            .text_child("\xe2\x8b\xaf")
            .stop("click")
            .on("click", [menu_open](const ui::Event&) { menu_open.set(!menu_open.peek()); }));
    if (menu_open.get()) {
      const auto item = [menu_open](ui::Literal classes, const char* text, bool disabled, std::function<void()> then) {
        return ui::h("button")
            .cls(classes.text)
            .flag("disabled", disabled)
            .text_child(text)
            .stop("click")
            .on("click", [menu_open, then = std::move(then)](const ui::Event&) {
              // The menu closes before the action runs, so the callback already finds it closed.
              menu_open.set(false);
              then();
            });
      };
      // The handlers hold copies of the callbacks, not references into the props, as they run
      // after this function has returned.
      const ui::Callback<bool> reorder = props.on_reorder;
      const ui::Callback<> remove = props.on_remove;
      // The panel stops clicks too, so one that lands between the items does not close the menu
      // through the card. Earlier is disabled on the first position and Later on the last.
      wrap.child(ui::h("div")
                     .cls("plan-card-menu")
                     .stop("click")
                     .child(item("plan-card-menu-item", "\xe2\x86\x90 Earlier", props.position.first(),
                                 [reorder] { reorder(true); }))
                     .child(item("plan-card-menu-item", "Later \xe2\x86\x92", props.position.last(),
                                 [reorder] { reorder(false); }))
                     .child(item("plan-card-menu-item plan-card-menu-remove", "Remove", false, [remove] { remove(); })));
    }
    card.child(std::move(wrap));
  }
  return card;
}

}  // namespace olvet::ui::views::plan::plan_row
