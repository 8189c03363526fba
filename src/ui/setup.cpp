/*
 * Walks a folder through set-up as a small state machine. A confirmation starts a background run,
 * an outcome that needs a decision on history leads to a question that starts another run, and the
 * final report offers to open the project. Both runs go through one start function, and
 * phase_after turns their outcome into the next phase. A completed run is worded by report_lines,
 * which gathers the sentences of one helper per part of the result. The phase, the commit checkbox
 * and the target folder live in component state, and each render builds its panel from them.
 */
#include "src/ui/setup.hpp"

#include <system_error>

#include "src/model/project_registry.hpp"
#include "src/model/project_setup.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/welcome.hpp"

namespace olvet::ui::setup {

namespace fs = std::filesystem;
namespace ps = model::project_setup;

namespace {

// The set-up screen scrolls when taller than the window; its checkbox is drawn here, not
// by the platform, whose unstyled box reads as ticked while it is off.
constexpr char kSetupStyle[] =
    ".welcome-screen.setup-screen{align-items:stretch;justify-content:flex-start;overflow-y:auto;padding:24px 16px}"
    ".setup-screen .welcome-card{margin:auto}"
    ".setup-lines{list-style:none;margin:0 0 18px;padding:0}"
    ".setup-lines li{text-align:left;font-size:12px;color:var(--ink2);line-height:1.6;padding:4px 0;"
    "border-bottom:1px solid var(--rule);overflow-wrap:anywhere;word-break:break-word}"
    ".setup-lines li:last-child{border-bottom:0}"
    ".setup-choice{display:flex;align-items:flex-start;gap:8px;text-align:left;font-size:12px;color:var(--ink);"
    "cursor:pointer;margin:0 0 6px}"
    ".setup-choice-hint{font-size:11px;color:var(--ink2);text-align:left;margin:0 0 18px}"
    ".setup-choice input[type=checkbox]{-webkit-appearance:none;appearance:none;flex:none;position:relative;"
    "width:14px;height:14px;margin:1px 0 0;border:1px solid var(--ink2);border-radius:3px;background:var(--bg);"
    "cursor:pointer}"
    ".setup-choice input[type=checkbox]:checked{background:var(--ink);border-color:var(--ink)}"
    ".setup-choice input[type=checkbox]:checked::after{content:\"\";position:absolute;left:4px;top:1px;width:3px;"
    "height:7px;border:solid var(--bg);border-width:0 2px 2px 0;transform:rotate(45deg)}";

// Error text for a run that ends with no outcome at all, as opposed to one that brings its own
// failure message.
constexpr std::string_view kDidNotFinish = "setup did not finish";

// Words the history part of the report. None needs two lines, so the first is appended to `lines`
// here and the second is returned for the caller to append, which keeps them in order. An
// alternative not handled here returns an empty text, which report_lines leaves out.
std::string history_line(const ps::History& h, std::vector<std::string>& lines) {
  if (const auto* c = std::get_if<ps::history::Committed>(&h)) {
    return "History: this folder is now a git repository, with .olvet/ ignored, and everything in it saved as the "
           "first commit (" +
           c->short_id + ").";
  }
  if (std::holds_alternative<ps::history::NotCommitted>(h)) {
    return "History: this folder is now a git repository, with .olvet/ ignored. Nothing has been committed — the "
           "files here stay untracked until you make your first commit.";
  }
  if (const auto* f = std::get_if<ps::history::CommitFailed>(&h)) {
    return "History: this folder is now a git repository, with .olvet/ ignored, but the first commit could not be "
           "made — " +
           f->message + " Your files are untouched; you can commit them yourself.";
  }
  if (std::holds_alternative<ps::history::None>(h)) {
    lines.push_back(
        "History: none. There's no record of what changed, no undo, and nothing to restore from. Make this folder a "
        "git repository whenever you like and Olvet picks history up with no migration.");
    return "Agent tool files: not written. CLAUDE.md, AGENTS.md and .mcp.json name this project by its repository, "
           "and there isn't one yet.";
  }
  return {};
}

std::string store_line(const ps::StoreSetup& s) {
  if (std::holds_alternative<ps::store_setup::AlreadyPresent>(s)) return "Issue store: already here.";
  if (const auto* c = std::get_if<ps::store_setup::Created>(&s)) {
    return "Issue store: created " + display_path(c->root / ".olvet") + ".";
  }
  if (const auto* f = std::get_if<ps::store_setup::CreateFailed>(&s)) {
    return "Issue store: could not be created — " + f->message;
  }
  // RemoteUnreachable is what the branches above leave over. std::get throws
  // std::bad_variant_access on another alternative, so one added to StoreSetup needs a branch
  // before this line.
  const auto& away = std::get<ps::store_setup::RemoteUnreachable>(s);
  return "Issue store: not created. This repo has a remote that already holds a store, and it couldn't be reached (" +
         away.message + "). Starting a second, empty store is your call, so nothing was written.";
}

// Skipped falls out of the switch and is the one kind whose sentence carries the action's reason;
// the others return a fixed ending after the file's name, such as "AGENTS.md: created."
std::string host_line(const std::string& file, const toolhost::adapters::AdapterAction& action) {
  using Kind = toolhost::adapters::AdapterAction::Kind;
  switch (action.kind) {
    case Kind::Created:
      return file + ": created.";
    case Kind::Updated:
      return file + ": updated.";
    case Kind::Unchanged:
      return file + ": already correct.";
    case Kind::Skipped:
      break;
  }
  return file + ": left as it was — " + action.reason;
}

std::string library_line(const ps::LibraryRegistration& r) {
  if (std::holds_alternative<ps::library_registration::Registered>(r)) {
    return "Your projects: this folder is saved in your Library.";
  }
  if (std::holds_alternative<ps::library_registration::NotRegistered>(r)) {
    return "Your projects: not saved — a folder with no issue store would open onto nothing.";
  }
  return "Your projects: this folder could not be saved to your Library — " +
         std::get<ps::library_registration::Failed>(r).message;
}

}  // namespace

// The outcome sentences of a completed set-up, in display order.
std::vector<std::string> report_lines(const ps::ProjectSetup& report) {
  std::vector<std::string> lines;
  // history_line may append to `lines` itself, so it has to run while the list is still empty.
  // With history None the report starts with "History: none. …", then "Agent tool files: not
  // written. …", then the store line.
  std::string history = history_line(report.history, lines);
  if (!history.empty()) lines.push_back(std::move(history));
  lines.push_back(store_line(report.store));
  for (const auto& [file, action] : report.host_files) lines.push_back(host_line(file, action));
  lines.push_back(library_line(report.library));
  return lines;
}

namespace {

// Maps the end of a run to the phase that follows. A missing outcome and a Failed one both finish
// with an error and no lines, and NoHistory leads to the question. Done finishes with lines and no
// error, even when a part inside its report failed.
Phase phase_after(const std::optional<ps::SetupOutcome>& outcome) {
  if (!outcome) return phase::Finished{SetupReport{{}, std::nullopt, std::string(kDidNotFinish)}};
  if (std::holds_alternative<ps::setup_outcome::NoHistory>(*outcome)) return phase::ChooseHistory{};
  if (const auto* failed = std::get_if<ps::setup_outcome::Failed>(&*outcome)) {
    return phase::Finished{SetupReport{{}, std::nullopt, failed->message}};
  }
  const ps::ProjectSetup& report = std::get<ps::setup_outcome::Done>(*outcome).report;
  // Openable depends on the store alone: a failed first commit or Library entry still leaves a
  // project to open, while CreateFailed and RemoteUnreachable leave open_root empty.
  const bool openable = std::holds_alternative<ps::store_setup::AlreadyPresent>(report.store) ||
                        std::holds_alternative<ps::store_setup::Created>(report.store);
  return phase::Finished{
      SetupReport{report_lines(report), openable ? std::optional<fs::path>(report.root) : std::nullopt, std::nullopt}};
}

}  // namespace

std::string resolved_display(const fs::path& folder) {
  // The error_code overload reports a folder that cannot be resolved through `ec` instead of
  // throwing, and the path as given then stands in. The prefix is removed last, so it goes from
  // whichever of the two paths is shown.
  std::error_code ec;
  fs::path resolved = fs::canonical(folder, ec);
  if (ec) resolved = folder;
  return display_path(model::project_registry::simplify_verbatim_path(resolved));
}

namespace {

Node paragraph(std::string_view cls, std::string text) { return h("p").cls(cls).text_child(std::move(text)); }

Node button(std::string_view cls, std::string text, std::function<void()> fn) {
  return h("button").cls(cls).text_child(std::move(text)).on("click", [fn = std::move(fn)](const Event&) { fn(); });
}

}  // namespace

// Draws one panel for the current phase. A folder whose history needs no question goes from
// Confirm through Running to Finished; otherwise ChooseHistory and a second Running come before
// Finished. Handlers change the phase and never the panel itself.
Node ProjectSetupScreen(Cx& cx, const ProjectSetupScreenProps& props) {
  auto phase = cx.state<Phase>(phase::Confirm{});
  auto first_commit = cx.state(false);
  auto target = cx.lazy_state<fs::path>([&] { return props.folder; });
  auto task = cx.task<ps::SetupOutcome>();
  const bool force = props.force_new_store;
  // One start for the three buttons: the phase is Running before the job is queued, so
  // the buttons are gone and no second set-up can start.
  const auto start = [phase, target, task, force](ps::HistoryChoice choice) {
    // The job gets its own copies of the folder, the flag and the choice, so while it runs it
    // touches neither the props nor the component's state.
    const fs::path folder = target.peek();
    phase.set(phase::Running{});
    // The completion handler is the one step that leaves Running. It stores what phase_after makes
    // of the outcome, an empty one included, so the spinner goes once the task reports back.
    task.start([folder, force, choice] { return ps::set_up_project(folder, force, choice); },
               [phase](std::optional<ps::SetupOutcome> outcome) { phase.set(phase_after(outcome)); });
  };
  const std::string where = resolved_display(target.get());
  const Callback<> cancel = props.on_cancel;
  Node panel = fragment();
  const Phase& shown = phase.get();
  // This panel starts the run with Ask, which leaves the history choice open; when that choice is
  // needed the outcome is NoHistory and the next panel puts the question.
  if (std::holds_alternative<phase::Confirm>(shown)) {
    panel.child(h("h1").text_child("Set up this folder"))
        .child(paragraph("welcome-desc",
                         "Olvet will create this project's issue store and tell your agent tools about it — the same "
                         "setup the `olvet init` and `olvet enable` commands do. Your own files are not modified; the "
                         "managed section in CLAUDE.md and AGENTS.md is added between markers and nothing else is "
                         "touched."))
        .child(paragraph("welcome-path", where))
        .child(h("div")
                   .cls("welcome-actions")
                   .child(button("btn-primary", "Set up project", [start] { start(ps::history_choice::Ask{}); }))
                   .child(button("btn-secondary", "Cancel", [cancel] { cancel(); })));
  } else if (std::holds_alternative<phase::ChooseHistory>(shown)) {
    // The box is drawn from this state and its change event writes back to it. The create button
    // peeks at the state when clicked, so it passes the tick as it is then, not as it was at
    // render.
    const bool commit = first_commit.get();
    panel.child(h("h1").text_child("This folder has no history yet"))
        .child(paragraph("welcome-desc",
                         "Olvet can set this project up either way. Without history there's no record of what changed "
                         "or when, no way to undo a change after the fact, and nothing for Olvet to restore a landed "
                         "change from — and your agent tools can't be pointed at the project, because the files that "
                         "tell them about it name it by its repository."))
        .child(paragraph("welcome-desc",
                         "Turning this folder into a repository takes one step and doesn't change any of your files."))
        .child(paragraph("welcome-path", where))
        .child(h("label")
                   .cls("setup-choice")
                   .child(h("input")
                              .attr("type", "checkbox")
                              .flag("checked", commit)
                              .on("change", [first_commit](const Event& e) { first_commit.set(e.checked); }))
                   .child(h("span").text_child("Also save the files already in this folder as a first commit")))
        .child(paragraph("setup-choice-hint",
                         "Off by default. Olvet won't put files you haven't looked at into a commit; you can make the "
                         "first commit yourself whenever you like."))
        .child(h("div")
                   .cls("welcome-actions")
                   .child(button(
                       "btn-primary", "Create a repository and set up",
                       [start, first_commit] { start(ps::history_choice::CreateRepository{first_commit.peek()}); }))
                   .child(button("btn-secondary", "Set up without history",
                                 [start] { start(ps::history_choice::WithoutHistory{}); }))
                   .child(button("btn-secondary", "Cancel", [cancel] { cancel(); })))
        .child(paragraph("welcome-hint",
                         "Nothing has been written yet. You can make this folder a repository later and Olvet picks "
                         "history up with no migration."));
  } else if (std::holds_alternative<phase::Running>(shown)) {
    panel.child(h("h1").text_child("Setting up"))
        .child(paragraph("welcome-desc", "Writing the store and the agent host files…"))
        .child(paragraph("welcome-spinner", "⟳…"));
  } else {
    const SetupReport& report = std::get<phase::Finished>(shown).report;
    // The heading follows open_root, not the error: a run that completed without a store, say with
    // RemoteUnreachable, also reads "Setup didn't finish", and its lines tell why in place of an
    // error box.
    panel.child(h("h1").text_child(report.open_root ? "Project is set up" : "Setup didn't finish"))
        .child(paragraph("welcome-path", where));
    if (report.error) panel.child(h("div").cls("welcome-error").text_child(*report.error));
    Node lines = h("ul").cls("setup-lines");
    for (const std::string& line : report.lines) lines.child(h("li").key(line).text_child(line));
    panel.child(std::move(lines));
    Node actions = h("div").cls("welcome-actions");
    if (report.open_root) {
      // The root is copied into the handler because `report` refers to the phase state, which may
      // have changed by the time of the click.
      actions.child(
          button("btn-primary", "Open project", [open = props.on_open, root = *report.open_root] { open(root); }));
    }
    actions.child(button("btn-secondary", "Back to your projects", [cancel] { cancel(); }));
    panel.child(std::move(actions));
  }
  Node out = fragment();
  // Both sheets go in raw, since a style element decodes no entities and escaped quotes would
  // spoil the CSS. The set-up sheet comes second, so it wins over a welcome rule of equal
  // specificity.
  out.child(h("style").child(raw(welcome::kWelcomeStyle)));
  out.child(h("style").child(raw(kSetupStyle)));
  out.child(h("div").cls("welcome-screen setup-screen").child(h("div").cls("welcome-card").child(std::move(panel))));
  return out;
}

}  // namespace olvet::ui::setup
