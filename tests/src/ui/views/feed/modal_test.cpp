// The issue modal from its props: its frame, the guarded delete, what closes it, the keys,
// the labels text it starts with, and the drafts it reports before it goes or moves.

#include "src/ui/views/feed/modal.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/ui/kit/headless.hpp"

namespace {

namespace modal = olvet::ui::views::feed::modal;
using olvet::model::display::DisplayIssue;
using olvet::ui::Event;
using olvet::ui::HeadlessRuntime;
using olvet::ui::Node;

// Mounts the modal alone, with callbacks that only record. Nothing is written back to the props,
// so the modal remains mounted after a close and a reported label or status does not reach the
// issue unless a test puts it there.
struct Harness {
  std::shared_ptr<modal::IssueModalProps> props = std::make_shared<modal::IssueModalProps>();
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<HeadlessRuntime> rt;

  // By default the issue lies between two neighbours; passing nullopt puts it at the first or last
  // place.
  explicit Harness(std::vector<std::string> labels = {}, std::optional<std::string> prev = "ISS-0",
                   std::optional<std::string> next = "ISS-2") {
    props->issue.issue.id = "ISS-1";
    props->issue.issue.title = "One";
    props->issue.issue.labels = std::move(labels);
    props->prev_id = std::move(prev);
    props->next_id = std::move(next);
    // Makes the callbacks without arguments; each appends its own name to the shared list.
    const auto record = [calls = calls](std::string name) {
      return olvet::ui::Callback<>([calls, name] { calls->push_back(name); });
    };
    props->on_close = record("close");
    props->on_prev = record("prev");
    props->on_next = record("next");
    props->on_jump = [calls = calls](std::string ref) { calls->push_back("jump:" + ref); };
    props->on_delete = [calls = calls](std::string id) { calls->push_back("delete:" + id); };
    props->on_status = [calls = calls](std::string id, std::string v) { calls->push_back("status:" + id + ":" + v); };
    props->on_labels = [calls = calls](std::string id, std::string v) { calls->push_back("labels:" + id + ":" + v); };
    props->on_resolution = [calls = calls](std::string id, std::string v) {
      calls->push_back("resolution:" + id + ":" + v);
    };
    rt = std::make_unique<HeadlessRuntime>([p = props](olvet::ui::Cx& cx) {
      return olvet::ui::h("div").child(cx.component("IssueModal", p->issue.issue.id, *p, &modal::IssueModal));
    });
  }
  // Throws instead of returning null, so a missing element ends the test with its class name in
  // the message.
  const Node& at(std::string_view cls) const {
    const Node* n = rt->find_class(cls);
    if (n == nullptr) throw std::runtime_error("no element of class " + std::string(cls));
    return *n;
  }
  const Node& text(std::string_view t) const {
    const Node* n = rt->find_text(t);
    if (n == nullptr) throw std::runtime_error("no element reading " + std::string(t));
    return *n;
  }
  // The event is fired at the element of class cls, while target names the tag the key was typed
  // in. That lets a test send a key to the dialog as if it came from a text area inside it.
  void key(std::string_view cls, std::string k, std::string target = {}) {
    Event e;
    e.key = std::move(k);
    e.target = std::move(target);
    rt->fire(at(cls), "keydown", e);
  }
  // Also serves the selector, since the event's name is a parameter.
  void type(std::string_view cls, std::string_view event, std::string value) {
    Event e;
    e.value = std::move(value);
    rt->fire(at(cls), event, e);
  }
  // Hands over the calls and leaves an empty list, so each check sees only what happened since the
  // previous one.
  std::vector<std::string> take() { return std::exchange(*calls, {}); }
};

TEST(IssueModal, FrameHeaderAndFooter) {
  Harness h;
  EXPECT_EQ(*h.at("modal-back").find_attr("class"), "modal-back modal-overlay open");
  const Node& dialog = h.at("modal");
  EXPECT_EQ(*dialog.find_attr("id"), "issue-modal-ISS-1");
  EXPECT_EQ(*dialog.find_attr("tabindex"), "0");
  // The tabindex lets the dialog take focus, and the marker asks for that focus on mounting; the
  // dialog's keys depend on it.
  EXPECT_EQ(dialog.mount_marker, "focus");
  EXPECT_NE(h.rt->find_class("m-accent"), nullptr);
  EXPECT_EQ(*h.at("m-close").find_attr("id"), "mc");
  // The literal is cut before Edit because E is a hex digit and would otherwise be read as part of
  // the escape \x8f.
  EXPECT_EQ(h.at("m-actions").inner_text(), "\xe2\x9c\x8f\xef\xb8\x8f" "Edit\xf0\x9f\x97\x91\xc3\x97");
  const auto keys = h.rt->find_all_class("m-nav-keys");
  ASSERT_EQ(keys.size(), 2U);
  EXPECT_EQ(keys[0]->inner_text(), "\xe2\x86\x91\xe2\x86\x93prev / next");
  EXPECT_EQ(keys[1]->inner_text(), "escclose");

  // Without neighbours the left group is empty; closing switches the backdrop's class.
  h.props->prev_id.reset();
  h.props->next_id.reset();
  h.props->closing = true;
  h.rt->runtime().request_render();
  h.rt->settle();
  // The left group stays in place without children, so the close hint remains the second group.
  EXPECT_EQ(h.rt->find_all_class("m-nav-keys")[0]->children.size(), 0U);
  EXPECT_EQ(*h.at("modal-back").find_attr("class"), "modal-back modal-overlay closing");
}

TEST(IssueModal, DeleteAsksFirstAndClicksInsideNeverClose) {
  Harness h;
  h.rt->fire(h.at("m-delete-btn"), "click");
  // The first click only swaps the button for a question. Nothing is reported until the
  // confirmation is clicked.
  EXPECT_EQ(h.at("m-actions").inner_text(), "Delete?Yes, deleteCancel\xc3\x97");
  h.rt->fire(h.text("Cancel"), "click");
  // Cancel brings the first button back, and the next attempt has to go through both steps again.
  EXPECT_NE(h.rt->find_class("m-delete-btn"), nullptr);
  h.rt->fire(h.at("m-delete-btn"), "click");
  h.rt->fire(h.at("m-delete-confirm-yes"), "click");
  EXPECT_EQ(h.take(), std::vector<std::string>{"delete:ISS-1"});

  // The dialog lies within the backdrop, whose click closes; a click on the dialog or its title
  // must not count as one on the backdrop.
  h.rt->fire(h.at("modal"), "click");
  h.rt->fire(h.at("m-title"), "click");
  EXPECT_TRUE(h.take().empty());
  h.rt->fire(h.at("modal-back"), "click");
  h.rt->fire(h.at("m-close"), "click");
  EXPECT_EQ(h.take(), (std::vector<std::string>{"close", "close"}));
}

TEST(IssueModal, KeysMoveAndCloseButArrowsTypedInAFieldStayThere) {
  struct Case {
    const char* name;
    std::string key;
    std::string target;
    bool prev;
    bool next;
    std::vector<std::string> calls;
  };
  // Up and Left go to the previous issue, Down and Right to the next, and without a neighbour the
  // arrow does nothing. In a textarea, input or select the arrows belong to the field, but Escape
  // closes even from there. A button is no such field, so an arrow on it still moves.
  const Case cases[] = {
      {"ArrowUp", "ArrowUp", "div", true, true, {"prev"}},
      {"ArrowLeft", "ArrowLeft", "div", true, true, {"prev"}},
      {"ArrowDown", "ArrowDown", "div", true, true, {"next"}},
      {"ArrowRight", "ArrowRight", "button", true, true, {"next"}},
      {"ArrowLeft at the first issue", "ArrowLeft", "div", false, true, {}},
      {"ArrowRight at the last issue", "ArrowRight", "div", true, false, {}},
      {"Escape", "Escape", "div", false, false, {"close"}},
      {"a letter", "a", "div", true, true, {}},
      {"an arrow in the text area", "ArrowDown", "textarea", true, true, {}},
      {"an arrow in the labels field", "ArrowLeft", "input", true, true, {}},
      {"an arrow in the selector", "ArrowUp", "select", true, true, {}},
      {"Escape in the text area", "Escape", "textarea", true, true, {"close"}},
  };
  for (const Case& c : cases) {
    Harness h({}, c.prev ? std::optional<std::string>("ISS-0") : std::nullopt,
              c.next ? std::optional<std::string>("ISS-2") : std::nullopt);
    h.key("modal", c.key, c.target);
    EXPECT_EQ(h.take(), c.calls) << c.name;
  }
  EXPECT_TRUE(modal::typed_in_field("textarea"));
  EXPECT_FALSE(modal::typed_in_field("div"));
}

TEST(IssueModal, StartsWithTheLabelsTextAndReportsDraftsBeforeItGoes) {
  EXPECT_EQ(modal::labels_text({"ui", "docs"}), "ui, docs");
  EXPECT_EQ(modal::labels_text({}), "");

  Harness h({"ui", "docs"});
  h.rt->fire(h.text("Edit"), "click");
  EXPECT_EQ(*h.at("modal-input").find_attr("value"), "ui, docs");
  EXPECT_EQ(h.at("m-edit-btn").inner_text(), "\xe2\x9c\x8f\xef\xb8\x8f" "Done");

  // A draft typed and then Escape: the draft is reported, then the close.
  h.type("modal-input", "input", "ui, docs, api");
  h.type("res-input", "input", "**Why:** because\n");
  // Typing alone reports nothing yet; both drafts wait for a pause or for an action that flushes
  // them.
  EXPECT_TRUE(h.take().empty());
  h.key("modal", "Escape", "textarea");
  // The order matters: labels, then resolution, and the close last, so that the drafts are out
  // before the owner can take the modal away.
  EXPECT_EQ(h.take(), (std::vector<std::string>{"labels:ISS-1:ui, docs, api",
                                                "resolution:ISS-1:**Why:** because\n", "close"}));
  // Reported once: the next move reports nothing again.
  h.key("modal", "ArrowDown", "div");
  EXPECT_EQ(h.take(), std::vector<std::string>{"next"});

  // A pause in the typing reports the newest text once; the close after it finds nothing left.
  h.type("modal-input", "input", "ap");
  h.rt->advance(std::chrono::milliseconds(200));
  h.type("modal-input", "input", "api");
  h.rt->advance(std::chrono::milliseconds(200));
  EXPECT_TRUE(h.take().empty());
  h.rt->advance(std::chrono::milliseconds(250));
  EXPECT_EQ(h.take(), std::vector<std::string>{"labels:ISS-1:api"});
  h.rt->fire(h.at("m-close"), "click");
  // The pause has already sent the draft, so closing must not send it again.
  EXPECT_EQ(h.take(), std::vector<std::string>{"close"});

  // Leaving edit mode, moving and jumping report an open draft first.
  h.type("modal-input", "input", "x");
  h.rt->fire(h.text("Done"), "click");
  EXPECT_EQ(h.take(), std::vector<std::string>{"labels:ISS-1:x"});
  EXPECT_EQ(h.rt->find_class("modal-input"), nullptr);
  h.rt->fire(h.text("Edit"), "click");
  // The field shows the reported "x" although the issue's labels in the props are still "ui,
  // docs": the modal keeps its own labels text across leaving edit mode.
  EXPECT_EQ(*h.at("modal-input").find_attr("value"), "x");
  h.type("res-input", "input", "later");
  h.key("modal", "ArrowUp", "div");
  EXPECT_EQ(h.take(), (std::vector<std::string>{"resolution:ISS-1:later", "prev"}));
  // The issue had no links so far; this one provides the element to click for the jump.
  h.props->issue.issue.links = {"ISS-5"};
  h.rt->runtime().request_render();
  h.rt->settle();
  h.type("modal-input", "input", "y");
  h.rt->fire(h.at("m-link-item"), "click");
  // The link's click happens inside the sections, yet the modal still reports the open draft
  // before passing the jump on.
  EXPECT_EQ(h.take(), (std::vector<std::string>{"labels:ISS-1:y", "jump:ISS-5"}));
  // The status selector reports at once.
  h.type("sel", "change", "BACKLOG");
  EXPECT_EQ(h.take(), std::vector<std::string>{"status:ISS-1:BACKLOG"});
}

}  // namespace
