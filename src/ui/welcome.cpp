/*
 * Draws what a project window shows before its store loads, and runs the check that decides which
 * screen that is. The first-run screen is driven by one phase value: mounting it starts a
 * background check, and the result either calls on_ready or moves the phase, which picks the panel
 * of the next render. Buttons only set the phase or start the check again. A shared ref to the
 * newest props lets callbacks made in earlier renders reach the current ones. The load-error
 * screen holds no state and hands its retry to the caller.
 */
#include "src/ui/welcome.hpp"

#include <memory>
#include <optional>

#include "src/model/git_remote/store_drift.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/setup.hpp"

namespace olvet::ui::welcome {

namespace fs = std::filesystem;

namespace {

// Each string becomes one path element. The strokes use currentColor, so the icon takes its colour
// from the welcome-icon class around it.
Node icon(std::initializer_list<Literal> paths) {
  Node svg = h("svg")
                 .attr("width", "56")
                 .attr("height", "56")
                 .attr("viewBox", "0 0 24 24")
                 .attr("fill", "none")
                 .attr("stroke", "currentColor")
                 .attr("stroke-width", "1.5");
  for (const Literal& d : paths) svg.child(h("path").attr("d", std::string(d.text)));
  return h("div").cls("welcome-icon").child(std::move(svg));
}

// The style element goes out in the same fragment as the card, so each screen brings its own look
// with it.
Node screen(Node icon_node, Node panel) {
  Node out = fragment();
  out.child(h("style").child(raw(kWelcomeStyle)));
  out.child(h("div")
                .cls("welcome-screen")
                .child(h("div").cls("welcome-card").child(std::move(icon_node)).child(std::move(panel))));
  return out;
}

Node paragraph(std::string_view cls, std::string text) { return h("p").cls(cls).text_child(std::move(text)); }

// Wraps a function without arguments as a click handler and drops the event. The handler owns the
// function, so whatever the function captures must stay valid for as long as the button does.
Node button(std::string_view cls, std::string text, std::function<void()> fn) {
  return h("button").cls(cls).text_child(std::move(text)).on("click", [fn = std::move(fn)](const Event&) { fn(); });
}

// What the screen's check and buttons need across renders: the latest props.
struct Latest {
  fs::path folder;
  Callback<> on_ready;
};

// Used for the first check and for retries. Checking is set before the work starts, so a retry
// replaces the error panel at once.
void start_check(const Task<FirstRun>& task, const Signal<Phase>& phase, const std::shared_ptr<Latest>& latest) {
  phase.set(phase::Checking{});
  // The work gets its own copy of the folder and never touches the shared ref. The completion
  // handler does hold the ref, so it calls the on_ready of the newest render, even if the props
  // changed while the check ran.
  task.start([folder = latest->folder] { return check_first_run(folder); },
             [phase, latest](std::optional<FirstRun> result) {
               // No result means the check ended without an answer. It is shown as Unreachable,
               // which keeps a Retry button on the screen instead of leaving it at Checking.
               if (!result) {
                 phase.set(phase::Unreachable{std::string(kCheckDidNotFinish)});
                 return;
               }
               if (std::holds_alternative<first_run::Ready>(*result)) {
                 // The phase stays: the window replaces the screen.
                 latest->on_ready();
               } else if (const auto* u = std::get_if<first_run::Unreachable>(&*result)) {
                 phase.set(phase::Unreachable{u->why});
               } else {
                 // Only NeedsSetup is left here, as Ready and Unreachable were handled above.
                 phase.set(phase::Welcome{});
               }
             });
}

}  // namespace

// Tells apart a folder that has no store from one whose store could not be obtained. The
// difference matters because the second case warns the user before a new store is made.
FirstRun check_first_run(const fs::path& folder) {
  namespace drift = model::git_remote::store_drift;
  // A store that is already present ends the check here, before the check-out is tried.
  if (drift::workspace_store_present(folder)) return first_run::Ready{};
  if (const base::Status s = drift::materialize_store_if_absent(folder); !s.ok()) {
    return first_run::Unreachable{s.message()};
  }
  // An ok status only says that nothing failed, not that a store now exists, so the folder is
  // looked at again. Ok with still no store is what leads to the set-up offer.
  if (drift::workspace_store_present(folder)) return first_run::Ready{};
  return first_run::NeedsSetup{};
}

// The state, task, ref and mount calls all come before the early return for the set-up screen, so
// each render makes them in the same order.
Node FirstRunScreen(Cx& cx, const FirstRunScreenProps& props) {
  auto phase = cx.state<Phase>(phase::Checking{});
  auto task = cx.task<FirstRun>();
  // Starts empty and is refilled on every render, before the mount callback or a button can read
  // it.
  auto latest = cx.ref(Latest{});
  *latest = Latest{props.folder, props.on_ready};
  // Started on mount because start_check sets the phase: called straight from the render body, it
  // would begin another check with each render.
  cx.on_mount([task, phase, latest] {
    start_check(task, phase, latest);
    return std::function<void()>();
  });
  const auto restart = [task, phase, latest] { start_check(task, phase, latest); };
  // The set-up screen's callbacks, made once so its props stay equal across renders.
  auto setup_callbacks = cx.ref(
      std::pair<Callback<fs::path>, Callback<>>{[latest](fs::path) { latest->on_ready(); }, [restart] { restart(); }});

  const Phase& shown = phase.get();
  if (const auto* set_up = std::get_if<phase::SetUp>(&shown)) {
    // The flag is false when the user came from the Welcome panel and true when they chose to go
    // on despite an unreachable store. Of the two callbacks, the first ignores its path and calls
    // on_ready, while the second runs the check again and so leaves the set-up screen for
    // Checking.
    setup::ProjectSetupScreenProps p{props.folder, set_up->force_new_store, setup_callbacks->first,
                                     setup_callbacks->second};
    return cx.component("ProjectSetupScreen", "", p, &setup::ProjectSetupScreen);
  }
  // Filled by the one branch that matches the phase. SetUp has already returned, so three phases
  // remain.
  Node panel = fragment();
  const std::string where = setup::resolved_display(props.folder);
  if (std::holds_alternative<phase::Checking>(shown)) {
    panel.child(h("h1").text_child("Opening your project"))
        .child(paragraph("welcome-desc", "Looking for this project's Olvet store…"))
        .child(paragraph("welcome-spinner", "⟳…"));
  } else if (std::holds_alternative<phase::Welcome>(shown)) {
    panel.child(h("h1").text_child("Welcome to Olvet"))
        .child(paragraph("welcome-desc",
                         "No issue tracker was found here and there's no remote to sync from. Set this folder up as a "
                         "new project to get started."))
        .child(paragraph("welcome-path", where))
        .child(h("div")
                   .cls("welcome-actions")
                   .child(button("btn-primary", "Set up project", [phase] { phase.set(phase::SetUp{false}); })))
        .child(
            paragraph("welcome-hint", "Creates the .olvet project store and tells your agent tools about this repo"));
  } else if (const auto* unreachable = std::get_if<phase::Unreachable>(&shown)) {
    // The reason is shown as it came from the check. Retry goes through the whole check again,
    // while the second button skips it and opens set-up with the flag for a new store.
    panel.child(h("h1").text_child("Couldn't reach this project's store"))
        .child(paragraph("welcome-desc",
                         "This repo has a remote configured, but Olvet couldn't recover the project store from it. If "
                         "you're online, retry. Set it up as a new project only if this is genuinely a new project — "
                         "doing so when an existing project is merely unreachable creates a second, empty store."))
        .child(paragraph("welcome-path", where))
        .child(h("div").cls("welcome-error").text_child(unreachable->why))
        .child(h("div")
                   .cls("welcome-actions")
                   .child(button("btn-primary", "Retry", restart))
                   .child(button("btn-secondary", "Set up as a new project anyway",
                                 [phase] { phase.set(phase::SetUp{true}); })))
        .child(paragraph("welcome-hint",
                         "Nothing was written. For recovery details, run `olvet doctor` from this repository."));
  }
  return screen(icon({"M12 2L2 7l10 5 10-5-10-5zM2 17l10 5 10-5M2 12l10 5 10-5"}), std::move(panel));
}

// The retry callback is copied into the button's handler, so the handler does not depend on the
// props object outliving this call.
Node StoreLoadErrorScreen(Cx&, const StoreLoadErrorScreenProps& props) {
  Node panel = fragment();
  // The cause first: the general reasons below only help when it does not say what to do.
  panel.child(h("h1").text_child("Couldn't open this project's store"))
      .child(h("div").cls("welcome-error").text_child(props.error))
      .child(paragraph("welcome-path", display_path(props.folder / ".olvet")))
      .child(paragraph("welcome-desc",
                       "Olvet found this project's store but couldn't read it. Your issues are not lost — they're "
                       "still saved on disk. When the reason above does not say what to do, the app may be out of "
                       "date for the store format (update Olvet and reopen) or the store may need repair."))
      .child(
          h("div").cls("welcome-actions").child(button("btn-primary", "Retry", [retry = props.on_retry] { retry(); })))
      .child(paragraph("welcome-hint", "Nothing was written. Retrying re-reads the store from disk."));
  return screen(icon({"M10.29 3.86 1.82 18a2 2 0 0 0 1.71 3h16.94a2 2 0 0 0 1.71-3L13.71 3.86a2 2 0 0 0-3.42 0z",
                      "M12 9v4", "M12 17h.01"}),
                std::move(panel));
}

}  // namespace olvet::ui::welcome
