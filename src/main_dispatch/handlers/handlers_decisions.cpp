/*
 * Turns a parsed decision command into one call on the decision operations and its outcome into an
 * exit value. run_decision picks the branch by the type held in the variant. Creating and editing
 * share one table of section options, which run_new and run_edit walk to fill either a complete
 * input or a patch, and both load the workspace only after their arguments have passed. The
 * remaining commands need no such preparation, so for them the workspace is loaded first and
 * handed straight to the operation.
 */
#include "src/main_dispatch/handlers/handlers_decisions.hpp"

#include <array>

#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/cli/cli_decisions.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers::handlers_decisions {

namespace fs = std::filesystem;
namespace de = main_cli::main_cli_decision;
namespace ops = model::cli::cli_decisions;
namespace sd = model::service_decisions;
using model::cli::batch::parse_csv;

namespace {

// One section's two options and the field of the operation's input it fills.
template <class Args>
struct SectionSlot {
  // Doubles as the name passed to the text readers for their errors, so it has to match the
  // spelling the user types.
  std::string_view option;
  std::optional<std::string> Args::*text;
  std::optional<fs::path> Args::*file;
  // The last two members point into different target types: run_new writes through new_field,
  // run_edit through patch_field. One table therefore serves both.
  std::string sd::NewDecisionInput::*new_field;
  std::optional<std::string> sd::DecisionPatch::*patch_field;
};

// The eight sections in the fixed order in which they are read (the first error wins).
template <class Args>
constexpr auto section_slots() {
  // Args must have a text member and a `_file` member for each section, with exactly these names
  // and optional types, or the instantiation fails to compile. A new section needs a row here and
  // the array size raised with it.
  return std::array<SectionSlot<Args>, 8>{{
      {"decision", &Args::decision, &Args::decision_file, &sd::NewDecisionInput::decision,
       &sd::DecisionPatch::decision},
      {"problem", &Args::problem, &Args::problem_file, &sd::NewDecisionInput::problem, &sd::DecisionPatch::problem},
      {"scope", &Args::scope, &Args::scope_file, &sd::NewDecisionInput::scope, &sd::DecisionPatch::scope},
      {"rule", &Args::rule, &Args::rule_file, &sd::NewDecisionInput::rule, &sd::DecisionPatch::rule},
      {"consequences", &Args::consequences, &Args::consequences_file, &sd::NewDecisionInput::consequences,
       &sd::DecisionPatch::consequences},
      {"alternatives-rejected", &Args::alternatives_rejected, &Args::alternatives_rejected_file,
       &sd::NewDecisionInput::alternatives_rejected, &sd::DecisionPatch::alternatives_rejected},
      {"operational-impact", &Args::operational_impact, &Args::operational_impact_file,
       &sd::NewDecisionInput::operational_impact, &sd::DecisionPatch::operational_impact},
      {"supporting-note", &Args::supporting_note, &Args::supporting_note_file, &sd::NewDecisionInput::supporting_note,
       &sd::DecisionPatch::supporting_note},
  }};
}

// Keeps "option not given" apart from "option given but empty": the first yields nullopt, the
// second whatever parse_csv makes of an empty string. Collapsing the two would lose that
// difference in the patch.
std::optional<std::vector<std::string>> csv_if_given(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_csv(*text);
}

HandlerExit status_exit(const base::Status& status) { return status.ok() ? HandlerExit(0) : fail(status.error()); }

// Builds the whole input before touching the workspace, so a bad argument ends the command without
// a load. Sections are checked before the status: with an unreadable problem file and an invalid
// status, only the problem file is reported.
HandlerExit run_new(const fs::path& root, const de::New& args) {
  sd::NewDecisionInput input;
  input.title = args.title;
  for (const auto& slot : section_slots<de::New>()) {
    // `args.*slot.text` groups as `args.*(slot.text)`, because member access binds tighter than
    // `.*`. An omitted section arrives here as an empty string, so it cannot be told from one
    // given as empty.
    auto text = read_text_arg(args.*slot.text, args.*slot.file, slot.option);
    if (!text.ok()) return fail(text.error());
    input.*slot.new_field = std::move(*text);
  }
  // Unlike the edit path, an absent list is parsed as an empty string, since the new input has no
  // "not given" state to keep.
  input.related_issues = parse_csv(args.issues.value_or(""));
  input.related_files = parse_csv(args.files.value_or(""));
  input.labels = parse_csv(args.tags.value_or(""));
  auto status = model::model_types::decision_status_from_str(args.status);
  if (!status.ok()) return fail(status.error());
  input.status = *status;
  auto ws = load_workspace(root);
  return status_exit(ops::cli_decision_new(ws, input));
}

// Mirrors run_new, but fields the user left out stay nullopt in the patch instead of becoming
// empty values. For example, giving only `rule` sets patch.rule and leaves the other seven
// sections without a value.
HandlerExit run_edit(const fs::path& root, const de::Edit& args) {
  sd::DecisionPatch patch;
  patch.title = args.title;
  for (const auto& slot : section_slots<de::Edit>()) {
    auto text = read_optional_text_arg(args.*slot.text, args.*slot.file, slot.option);
    if (!text.ok()) return fail(text.error());
    patch.*slot.patch_field = std::move(*text);
  }
  patch.labels = csv_if_given(args.tags);
  patch.related_issues = csv_if_given(args.issues);
  patch.related_files = csv_if_given(args.files);
  auto ws = load_workspace(root);
  return status_exit(ops::cli_decision_edit(ws, args.id, patch));
}

}  // namespace

base::Result<std::optional<std::string>> read_optional_text_arg(const std::optional<std::string>& text,
                                                                const std::optional<fs::path>& file,
                                                                std::string_view option) {
  return read_paired_text(text, file, option);
}

base::Result<std::string> read_text_arg(const std::optional<std::string>& text, const std::optional<fs::path>& file,
                                        std::string_view option) {
  // Both public readers rest on the same paired read and differ only in how they report that
  // neither source was given; here that nullopt is flattened to an empty string.
  auto read = read_paired_text(text, file, option);
  if (!read.ok()) return read.error();
  return read->value_or(std::string());
}

// New and Edit must be tested before the load below, because they validate their arguments first
// and load the workspace themselves.
HandlerExit run_decision(const fs::path& root, const de::DecisionCommand& command) {
  if (const auto* args = std::get_if<de::New>(&command)) return run_new(root, *args);
  if (const auto* args = std::get_if<de::Edit>(&command)) return run_edit(root, *args);
  auto ws = load_workspace(root);
  if (const auto* args = std::get_if<de::List>(&command)) {
    ops::cli_decision_list(ws, args->label, args->text);
    return 0;
  }
  if (const auto* args = std::get_if<de::Show>(&command)) {
    (void)ops::cli_decision_show(ws, args->id);
    return 0;
  }
  if (const auto* args = std::get_if<de::Adr>(&command)) {
    (void)ops::cli_decision_adr(ws, args->id);
    return 0;
  }
  if (const auto* args = std::get_if<de::Accept>(&command)) return status_exit(ops::cli_decision_accept(ws, args->id));
  if (const auto* args = std::get_if<de::Supersede>(&command)) {
    return status_exit(ops::cli_decision_supersede(ws, args->superseded, args->new_, args->reason));
  }
  if (const auto* args = std::get_if<de::Set>(&command)) {
    return status_exit(ops::cli_decision_set_status(ws, args->id, args->status));
  }
  if (const auto* args = std::get_if<de::DraftIssues>(&command)) {
    return status_exit(
        ops::cli_decision_draft_issues(ws, args->id, args->category, args->document, args->allow_non_accepted));
  }
  // Reached when no earlier branch matched. std::get throws std::bad_variant_access for any other
  // alternative, so a new command type needs its own branch above this line.
  const auto& args = std::get<de::Delete>(command);
  return status_exit(ops::cli_decision_delete(ws, args.id, args.confirm));
}

}  // namespace olvet::main_dispatch::handlers::handlers_decisions
