/*
 * Builds the project status modal and small pieces that other views can use. `status_modal` turns
 * the facts and the chip into one node tree from top to bottom: the words, the conflicts if there
 * are some, the backup, then catch-up or what blocks it. Drawing starts no work; the buttons hand
 * the tasks and state in `StatusModalWork` to the functions that run them. Flags and result lines
 * in `ShellState` are read at each render, to disable a button or show how the work ended.
 */
#include "src/ui/home/shell_overlays.hpp"

#include <optional>
#include <utility>

#include "src/ui/app/modals.hpp"
#include "src/ui/home/shell_actions.hpp"
#include "src/ui/home/shell_tasks.hpp"

namespace olvet::ui::home::mod {

Node outline_icon(std::string size) {
  // `size` is copied for the width and moved for the height. Chained calls run left to right, so
  // the move has to stay in the last use.
  return h("svg")
      .attr("viewBox", "0 0 24 24")
      .attr("width", size)
      .attr("height", std::move(size))
      .attr("fill", "none")
      .attr("stroke", "currentColor")
      .attr("stroke-width", "1.5")
      .attr("stroke-linecap", "round")
      .attr("stroke-linejoin", "round");
}

Node modal_head(std::string_view title, std::function<void(const Event&)> close) {
  // The title is copied into a string, so the caller's view need not outlive the call.
  return h("div")
      .cls("syncm-head")
      .child(h("div").cls("syncm-title").text_child(std::string(title)))
      .child(h("button").cls("syncm-x").attr("title", "Close").text_child("\xc3\x97").on("click", std::move(close)));
}

namespace {

Node copy_icon() {
  return outline_icon("14")
      .child(h("rect").attr("x", "8").attr("y", "8").attr("width", "12").attr("height", "12").attr("rx", "2"))
      .child(h("path").attr("d", "M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2"));
}

Node check_icon() { return outline_icon("14").child(h("path").attr("d", "M5 12.5l4.5 4.5L19 7.5")); }

}  // namespace

constexpr std::string_view kThisComputer = "This computer";
constexpr std::string_view kOtherCopy = "The other copy";

Node status_modal(const StatusModalWork& w, const status_facts::ShellStatusFacts& facts,
                  const status_facts::DurabilityChip& chip, const std::function<void(const Event&)>& close) {
  Node modal = h("div").cls("syncm duram");
  modal.child(modal_head("Project status", close));
  modal.child(h("div").cls("syncm-summary").text_child(chip.label));
  modal.child(h("div").cls("syncm-explain").text_child(chip.explanation));
  if (!facts.store_conflicts.empty()) {
    Node conflict = h("div").cls("duram-agent duram-conflict");
    conflict.child(h("div").cls("duram-agent-kicker").text_child("What you need to do"));
    conflict.child(h("div").cls("duram-agent-title").text_child("Choose which version to keep"));
    // Each record with both sides, as the conflict dialog of one computer shows them: who
    // changed it last on each side and when, and the fields in which they differ.
    const auto said = [](const status_facts::ConflictSide& side) {
      if (side.deleted) return std::string("deleted");
      if (side.who.empty()) return side.when;
      return side.when.empty() ? side.who : side.who + ", " + side.when;
    };
    // The index pairs each path with the detail at the same position, so both lists must keep one
    // order.
    for (std::size_t i = 0; i < facts.store_conflicts.size(); ++i) {
      const std::string& path = facts.store_conflicts[i];
      Node record = h("div").cls("duram-conflict-detail");
      record.child(h("div").cls("duram-conflict-record").attr("title", path).text_child(
          status_facts::conflict_record_name(path)));
      // There may be fewer details than paths: with three paths and two details, the third record
      // shows its name alone.
      if (i < facts.conflict_details.size()) {
        const status_facts::ConflictDetail& d = facts.conflict_details[i];
        record.child(app::modals::conflict_comparison("last change", kThisComputer, said(d.mine), kOtherCopy,
                                                      said(d.theirs)));
        for (const status_facts::ConflictField& f : d.fields) {
          record.child(app::modals::conflict_comparison(f.name, kThisComputer, f.mine, kOtherCopy, f.theirs));
        }
      }
      conflict.child(std::move(record));
    }
    // These buttons stand once below the records: a click passes the choice and no path, so it is
    // not tied to a single record.
    for (const status_facts::ConflictChoice& choice : status_facts::kConflictChoices) {
      conflict.child(h("button")
                         .cls("syncm-action duram-conflict-choice")
                         .attr("data-side", std::string(choice.word))
                         .flag("disabled", w.s.resolving.get())
                         .text_child(std::string(choice.label))
                         .on("click", [w, choice](const Event&) {
                           // `w` and `choice` are captured by value, because the click comes after
                           // this call's references are gone.
                           resolve_conflicts(w.resolve_task, w.workspace, w.s, choice);
                         }));
    }
    modal.child(std::move(conflict));
  }
  // Kept outside the conflict block, so the result can still be read once the conflict list is
  // empty.
  if (const std::optional<std::string>& line = w.s.resolve_result.get()) {
    modal.child(h("div").cls("duram-backup-status duram-resolve-status").text_child(*line));
  }
  // Backup is offered whatever the conflicts or the branch state; the `backing_up` flag alone
  // disables it.
  modal.child(h("button")
                  .cls("syncm-action")
                  .flag("disabled", w.s.backing_up.get())
                  .text_child("Back up project\xe2\x80\xa6")
                  .on("click", [w](const Event&) {
                    back_up(w.dialogs, w.backup_task, w.workspace, w.s);
                  }));
  if (const std::optional<std::string>& line = w.s.backup_result.get()) {
    modal.child(h("div").cls("duram-backup-status").text_child(*line));
  }
  // The kind decides between a working button, a disabled one with instructions, and nothing at
  // all when it is neither of the two tested below.
  const status_facts::CatchUpBlock block = status_facts::catch_up_block(facts.code_branch);
  if (block.kind == status_facts::CatchUpBlock::Kind::Button) {
    modal.child(h("button")
                    .cls("syncm-action")
                    .flag("disabled", w.s.syncing.get())
                    .text_child("Catch up")
                    .on("click", [w](const Event&) { catch_up(w.sync_task, w.workspace, w.s, true); }));
  } else if (block.kind == status_facts::CatchUpBlock::Kind::Blocked) {
    const bool copied = w.s.agent_message_copied.get();
    // Built once for both the quote on screen and the clipboard script, so what is read is what is
    // copied. The quotation marks go into the shown text alone.
    const std::string message = shell_tasks::agent_sync_message(facts.code_branch);
    // Has no click handler as well as being disabled; the reason under it tells why.
    modal.child(h("button").cls("syncm-action is-blocked").flag("disabled", true).text_child("Catch up"));
    modal.child(h("div").cls("duram-blocked-reason").text_child(block.reason));
    modal.child(
        h("div")
            .cls("duram-agent")
            .child(h("div").cls("duram-agent-kicker").text_child("What you need to do"))
            .child(h("div").cls("duram-agent-title").text_child("Ask your agent to sync project files"))
            .child(h("div").cls("duram-agent-copy").text_child(block.instruction))
            .child(h("button")
                       .attr("type", "button")
                       .attr("title", "Copy this message to paste into your agent")
                       .cls(copied ? "duram-copy is-copied" : "duram-copy")
                       .child(h("div").cls("duram-copy-quote").text_child("\"" + message + "\""))
                       .child(h("div")
                                  .cls("duram-copy-cta")
                                  .child(h("span").cls("duram-copy-icon").child(copied ? check_icon() : copy_icon()))
                                  .child(h("span").cls("duram-copy-cta-label").text_child(
                                      copied ? "Copied \xe2\x80\x94 paste it into your agent"
                                             : "Copy message for your agent")))
                       .on("click", [eval = w.window.eval, message, copied_flag = w.s.agent_message_copied](const Event&) {
                         copied_flag.set(true);
                         if (eval) eval(shell_actions::copy_text_to_clipboard_script(message));
                       })));
  }
  return modal;
}

}  // namespace olvet::ui::home::mod
