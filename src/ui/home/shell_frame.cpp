/*
 * Draws the frame around the home shell: the top bar with project, tabs, progress notes and window
 * controls, the setup banner and project menu laid over the device, and the footer. The pieces
 * share the shell's state signals, so a button here often just sets a flag that another piece
 * reads; the project button, for example, toggles the flag that makes the menu appear. Handlers
 * keep copies of the signals, paths and callbacks they need, because they run after the render
 * that made them.
 */
#include "src/ui/home/shell_parts.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "src/ui/app/app.hpp"
#include "src/ui/dashboard.hpp"
#include "src/ui/home/shell_overlays.hpp"
#include "src/ui/home/shell_tasks.hpp"

namespace olvet::ui::home::mod {

namespace {

// The hub and the toothed outline share the centre (12, 12): the top tip at 2.8 and the bottom tip
// at 21.2 are both 9.2 away from it. Move or scale the two shapes together.
Node gear_icon() {
  return outline_icon("18")
      .child(h("circle").attr("cx", "12").attr("cy", "12").attr("r", "3"))
      .child(h("path").attr("d",
                            "M12 2.8l1.6 2.3 2.7-.6.9 2.6 2.6.9-.6 2.7 2.3 1.6-2.3 1.6.6 2.7-2.6.9-.9 2.6-2.7-.6L12 "
                            "21.2l-1.6-2.3-2.7.6-.9-2.6-2.6-.9.6-2.7L2.8 12l2.3-1.6-.6-2.7 2.6-.9.9-2.6 2.7.6z"));
}

}  // namespace

Node top_bar(const ShellView& v) {
  const HomeShellProps& props = v.props;
  const ShellState& s = v.s;
  const std::filesystem::path& project_root = v.project_root;
  const std::string& project_name = v.project_name;
  const Window& window = v.window;
  const status_facts::DurabilityChip& chip = v.chip;
  const V3Mode mode = v.mode;
  const std::function<void()>& refresh_status = v.refresh_status;
  // Pressing the bar starts a window move, which is why the controls inside it stop "mousedown":
  // without that, a press on a button would also begin a drag. A new control in the bar needs the
  // same stop.
  Node top = h("div").cls("top").on("mousedown", [window](const Event&) {
    if (window.start_move) window.start_move();
  });
  top.child(h("span").cls("brand").child(app::brand_mark()).text_child("Olvet"));
  // The click reads the flag at that moment and inverts it, so the same button opens and closes
  // the menu.
  top.child(h("div")
                .cls("projsw")
                .attr("title", display_path(project_root))
                .stop("mousedown")
                .on("click", [open = s.switcher_open](const Event&) { open.set(!open.peek()); })
                .child(h("span").cls("projsw-name").text_child(project_name))
                .child(h("span").cls("projsw-caret").text_child("\xe2\x96\xbe")));
  // An empty version means that none could be read, and the label is then left out. Otherwise
  // "1.2.0" shows as "v1.2.0", with its source in the tooltip.
  if (const std::string& version = props.roadmap_data.current_version; !version.empty()) {
    top.child(h("span")
                  .cls("appver")
                  .attr("title", fmt::format("Version {} \xe2\x80\x94 read from {}", version,
                                             props.roadmap_data.version_source))
                  .text_child("v" + version));
  }
  top.child(h("span").cls("grow"));
  Node tabs = h("div").cls("ftabs").stop("mousedown");
  for (const auto& tab : {std::pair<const char*, V3Mode>{"Home", V3Mode::Home},
                          std::pair<const char*, V3Mode>{"Your plan", V3Mode::Plan},
                          std::pair<const char*, V3Mode>{"Project decisions", V3Mode::Decisions}}) {
    // Copied into a local so that each tab's handler holds its own mode after the loop has ended.
    const V3Mode value = tab.second;
    tabs.child(h("button")
                   .cls(mode == value ? "ftab on" : "ftab")
                   .text_child(tab.first)
                   .on("click", [s, value](const Event&) {
                     // Clearing the timeline flag makes the Home tab lead back to the home page
                     // even when the mode is already Home, where setting the mode alone would
                     // change nothing.
                     s.timeline_open.set(false);
                     s.mode.set(value);
                   }));
  }
  top.child(std::move(tabs));
  top.child(h("span").cls("grow"));
  // The signal may be unbound, so its cell is tested before it is read; the saving signal below is
  // guarded the same way.
  if (props.loading.cell && props.loading.get()) {
    top.child(h("span")
                  .cls("save-pending project-loading")
                  .attr("title", "Issues are shown in brief until the whole project is read; saves wait for it.")
                  .child(h("span").cls("save-pending-dot"))
                  .text_child("Loading all issues…"));
  }
  if (props.saving.cell) {
    if (const std::vector<std::string>& saving = props.saving.get(); !saving.empty()) {
      // The label has room for one entry, so it shows the first and counts the rest: three pending
      // saves read "first (+2 more)". The tooltip lists them all, one to a line.
      top.child(h("span")
                    .cls("save-pending")
                    .attr("title", fmt::format("{}", fmt::join(saving, "\n")))
                    .child(h("span").cls("save-pending-dot"))
                    .text_child(saving.size() == 1 ? saving.front()
                                                   : fmt::format("{} (+{} more)", saving.front(), saving.size() - 1)));
    }
  }
  // The tone becomes part of the class name, so each tone value needs a matching "durachip-"
  // style.
  top.child(h("div")
                .cls("durachip-wrap")
                .stop("mousedown")
                .child(h("button")
                           .cls(fmt::format("durachip durachip-{}", chip.tone))
                           .attr("title", chip.explanation)
                           .child(h("span").cls("durachip-dot"))
                           .child(h("span").cls("durachip-label").text_child(chip.label))
                           .on("click", [open = s.status_modal_open, refresh_status](const Event&) {
                             // Opens the dialog first and then asks for fresh facts, so the click
                             // shows a result without waiting for the refresh to be started.
                             open.set(true);
                             refresh_status();
                           })));
  top.child(h("button")
                .cls("settings-trigger")
                .attr("title", "Settings")
                .attr("aria-label", "Open settings")
                .stop("mousedown")
                .child(gear_icon())
                .on("click", [open = s.settings_open](const Event&) { open.set(true); }));
  // Each window callback may be empty, for instance where the host offers no such action, so it is
  // tested before the call; the button is drawn either way.
  top.child(h("div")
                .cls("winctrls")
                .stop("mousedown")
                .child(h("button")
                           .cls("winbtn")
                           .attr("title", "Minimize")
                           .text_child("\xe2\x88\x92")
                           .on("click",
                               [window](const Event&) {
                                 if (window.minimize) window.minimize();
                               }))
                .child(h("button")
                           .cls("winbtn close")
                           .attr("title", "Close")
                           .text_child("\xc3\x97")
                           .on("click", [window](const Event&) {
                             if (window.close) window.close();
                           })));
  return top;
}

// Appends to the given device node in place and adds nothing when there is no banner and the menu
// is closed. The two parts are independent and can show together, the banner first.
void setup_and_switcher(const ShellView& v, Node& device) {
  const ShellState& s = v.s;
  const std::filesystem::path& workspace = v.workspace;
  const std::filesystem::path& project_root = v.project_root;
  const std::optional<app::CurrentProject>& current = v.current;
  const ShellStatusFacts& facts = v.facts;
  const Task<std::string>& setup_task = v.setup_task;
  if (const std::optional<std::string>& banner = s.setup_banner.get()) {
    Node bar = h("div").cls("setupbar").child(h("span").cls("setupbar-text").text_child(*banner));
    // The banner can be a plain message; the finishing button joins it only while setup is on
    // offer.
    if (s.setup_offered.get()) {
      bar.child(h("button")
                    .cls("setupbar-action")
                    .text_child(std::string(shell_tasks::kFinishSetup))
                    .on("click", [setup_task, workspace, s](const Event&) { finish_setup(setup_task, workspace, s); }));
    }
    device.child(std::move(bar));
  }
  if (s.switcher_open.get()) {
    // The scrim goes in before the menu and as its sibling, so a click beside the menu closes it
    // while a click within the menu does not bubble to the scrim.
    device.child(h("div").cls("projsw-scrim").stop("mousedown").on("click", [open = s.switcher_open](const Event&) {
      open.set(false);
    }));
    Node menu = h("div").cls("projsw-menu").stop("mousedown");
    // This list is local to the render, so each entry's handler below takes its own copy of the
    // path.
    const auto rows = status_facts::switcher_projects(facts.projects, project_root);
    if (rows.empty()) menu.child(h("div").cls("projsw-empty").text_child("No other projects yet"));
    for (const auto& entry : rows) {
      menu.child(h("div")
                     .cls("projsw-item")
                     .child(h("div").cls("projsw-item-name").text_child(entry.name))
                     .child(h("div").cls("projsw-item-path").text_child(display_path(entry.path)))
                     .on("click", [open = s.switcher_open, current, path = entry.path](const Event&) {
                       // The menu closes first, then the path is handed to set_workspace_path, and
                       // the current project changes last, so whatever reacts to that change runs
                       // with the path already passed on. Without a bound current project, only
                       // the first two steps happen.
                       open.set(false);
                       set_workspace_path(path);
                       if (current) current->set(path);
                     }));
    }
    menu.child(h("div").cls("projsw-all").text_child("All projects\xe2\x80\xa6").on(
        "click", [open = s.switcher_open, current](const Event&) {
          // Setting the current project to no value leaves the project, and the workspace path is
          // not touched here.
          open.set(false);
          if (current) current->set(std::nullopt);
        }));
    device.child(std::move(menu));
  }
}

// The sync text decides what the right side shows: without it the tagline appears, even if a
// report is present. With both, the text opens the sync details; with text alone it is plain, as
// there is nothing to open.
Node footer(const ShellView& v, const std::optional<std::string>& sync_status,
            const std::optional<SyncReport>& sync_report) {
  const HomeShellProps& props = v.props;
  const ShellState& s = v.s;
  Node foot = h("div").cls("foot");
  // Pairs of key symbol and meaning; the leading space in each meaning is what separates it from
  // its key.
  for (const auto& hint : {std::pair<const char*, const char*>{"\xe2\x86\x91\xe2\x86\x93", " browse"},
                           std::pair<const char*, const char*>{"\xe2\x86\xb5", " open"},
                           std::pair<const char*, const char*>{"esc", " back"}}) {
    foot.child(h("span").cls("kbd").text_child(hint.first));
    foot.child(txt(hint.second));
  }
  foot.child(h("span").cls("host-status").text_child(shell_tasks::agents_text(props.host_readiness)));
  foot.child(h("span").cls("grow"));
  if (!sync_status) {
    foot.child(h("span").cls("foot-tagline").text_child("a calm machine that watches the AI for you"));
  } else if (sync_report) {
    foot.child(h("span")
                   .cls("sync-status sync-clickable")
                   .attr("title", "Click for sync details")
                   .text_child(*sync_status)
                   .on("click", [open = s.sync_modal_open](const Event&) { open.set(true); }));
  } else {
    foot.child(h("span").cls("sync-status").text_child(*sync_status));
  }
  return foot;
}

}  // namespace olvet::ui::home::mod
