/*
 * Files issues from the command line, either one on its own or as a child of an existing parent.
 * Both handlers check the description, its Scope Contract, the decision and blocker references and
 * the labels before an issue is created, and return at the first failure. run_new holds one set of
 * plans from target resolution to the end, so the issue and its plan entry go out in a single
 * save. run_decompose saves the issues first and enrolls the child in the inherited plan with a
 * second save, which is why it has an exit for a run where only the first save worked.
 */
#include "src/main_dispatch/handlers/handlers_new.hpp"

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/cli/editing.hpp"
#include "src/model/cli/input_replay.hpp"
#include "src/model/cli/support.hpp"
#include "src/model/new_issue_labels.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/new_plan.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/types.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/service/creation.hpp"
#include "src/model/service/decomposition.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers::handlers_new {

namespace fs = std::filesystem;
namespace cv = model::service::contract_validation;
using entry::print_err;
using entry::print_out;
using model::model_types::Status;

namespace {

// Used by run_new when no file is given, and for each child made by run_decompose, which reads no
// file argument.
constexpr std::string_view kDefaultDocument = "issues-active.md";

// These messages carry their own "Error: " prefix and no final newline, so they have to be printed
// through fail_as_is, which adds the newline and no second prefix.
constexpr std::string_view kDecisionsAbsent =
    "Error: issue creation requires an explicit ADR linkage.\n\nLink the governing decision(s):  --decisions "
    "DEC-31,DEC-30\nOr assert none constrains it:    --decisions none\n\n(presence required, not correctness — ADR-02 / "
    "DEC-12)";
// For an option that was given but held no items, as opposed to one that was left out.
constexpr std::string_view kDecisionsEmpty =
    "Error: --decisions was empty. Use `--decisions none` to assert no ADR constrains this issue.";
constexpr std::string_view kDependsAbsent =
    "Error: issue creation requires an explicit blocker declaration.\n\nDeclare the blocking issue(s):   --depends-on "
    "CLI-31,STOR-09\nOr assert none blocks it:        --depends-on none\n\n(presence required, not correctness — "
    "DEC-43)";
constexpr std::string_view kDependsEmpty =
    "Error: --depends-on was empty. Use `--depends-on none` to assert no issue blocks this one.";
// Ends with its own newline because run_new hands it straight to print_err.
constexpr std::string_view kUrgencyNote =
    "Note: assess urgency at creation with --labels: urgent=cross-plan interrupt, important=high-value active-plan "
    "work, mid=normal, later=deferred, shelved=retained/excluded; or intentionally leave it unlabeled (DEC-90).\n";

// A message that carries its own "Error: " prefix.
HandlerExit fail_as_is(std::string_view message) {
  print_err(fmt::format("{}\n", message));
  return 1;
}

// Tells three cases apart: a missing option gives the `absent` error, the word "none" gives an
// empty list, and a value without items gives the `empty` error. An empty list on success
// therefore always means that the user wrote "none". For example, " None " is trimmed, matches
// without regard to ASCII case and yields an empty list, while "none,DEC-31" does not match and is
// split like any other list.
base::Result<std::vector<std::string>> parse_list_arg(const std::optional<std::string>& value,
                                                      std::string_view absent, std::string_view empty) {
  if (!value) return base::error(std::string(absent));
  // Has to come before the split, which would treat the word as an ordinary item.
  if (base::unicode::ascii_iequals(base::unicode::trim_view(*value), "none")) return std::vector<std::string>();
  auto items = model::cli::batch::parse_csv(*value);
  if (items.empty()) return base::error(std::string(empty));
  return items;
}

// Returns the absent fields in the order of SCOPE_CONTRACT_FIELDS; an empty result means that the
// contract is complete. Callers pass the same list on to missing_fields_report.
std::vector<std::string> missing_contract_fields(std::string_view description) {
  std::vector<std::string> missing;
  for (const auto field : cv::SCOPE_CONTRACT_FIELDS) {
    if (!cv::field_present(description, field)) missing.emplace_back(field);
  }
  return missing;
}

std::string joined(const std::vector<std::string>& items) { return fmt::format("{}", fmt::join(items, ", ")); }

// The checked decision and blocker lists, or the handler's failure (already printed).
struct References {
  std::vector<std::string> decisions;
  std::vector<std::string> depends_on;
};

// Only looks at the form of the two options, so it needs no workspace; check_references later
// tests the values against one. Decisions are parsed first, so a command that leaves out both
// options prints just the decision message. The failure is already printed when this returns, so
// callers pass the HandlerExit on without printing again.
std::variant<References, HandlerExit> parse_references(const std::optional<std::string>& decisions,
                                                       const std::optional<std::string>& depends_on) {
  auto decision_refs = parse_decisions_arg(decisions);
  if (!decision_refs.ok()) return fail_as_is(decision_refs.message());
  auto blocker_refs = parse_depends_on_arg(depends_on);
  if (!blocker_refs.ok()) return fail_as_is(blocker_refs.message());
  return References{std::move(*decision_refs), std::move(*blocker_refs)};
}

// Needs loaded issues, so it runs after the workspace is read. An empty optional means that both
// lists passed; otherwise the failure has been reported and the caller returns it as it is.
std::optional<HandlerExit> check_references(const model::workspace::Workspace& ws, const References& refs) {
  if (auto checked = model::cli::editing::validate_decision_refs(ws, refs.decisions); !checked.ok()) {
    return fail(checked.error());
  }
  if (auto checked = model::cli::editing::validate_reference_values(ws, "", refs.depends_on, "depends_on"); !checked.ok()) {
    return fail(checked.error());
  }
  return std::nullopt;
}

}  // namespace

base::Result<std::string> resolve_description(const std::optional<std::string>& description,
                                              const std::optional<fs::path>& description_file) {
  // Refused before the file is read, so a conflicting command has no effect on the input.
  if (description && description_file) {
    return base::error(fmt::format("Use either --description or --description-file, not both (got {})",
                                   description_file->string()));
  }
  if (description) return *description;
  // Giving neither source is not an error here. The callers find the text blank and answer with
  // their own message, which shows the contract syntax.
  if (!description_file) return std::string();
  auto text = read_text_file(*description_file);
  if (!text.ok()) {
    // The new text adds the path, which the read error alone may not name; the original error is
    // handed over along with it.
    return base::reworded(text.error(), fmt::format("Failed to read description from {}: {}", description_file->string(), text.message()));
  }
  return std::move(*text);
}

base::Result<std::vector<std::string>> parse_decisions_arg(const std::optional<std::string>& value) {
  return parse_list_arg(value, kDecisionsAbsent, kDecisionsEmpty);
}

base::Result<std::vector<std::string>> parse_depends_on_arg(const std::optional<std::string>& value) {
  return parse_list_arg(value, kDependsAbsent, kDependsEmpty);
}

std::optional<HandlerExit> before_new_turn(const fs::path& root, const main_cli::commands::New& args) {
  // Without a store the handler's own load brings in origin's, under the turn.
  if (model::model_paths::store_present(root)) {
    // Only the refusal matters here. The resolved target is dropped, because plans may change
    // while the command waits and run_new resolves the target again from a fresh load.
    const auto target = model::new_plan::resolve_new_plan_target(model::plan::AllPlans::load(root), args.plan);
    if (!target.ok()) return fail_as_is(target.message());
  }
  // Skipped when an inline description is also given: resolve_description refuses that pair, so
  // waiting for the file's text would be pointless.
  if (args.description_file && !args.description) model::cli::input_replay::read_ahead(*args.description_file);
  return std::nullopt;
}

// Goes from cheap checks to costly ones: plan target, description, labels, contract and the form
// of the references come first, then the issues are loaded and the references checked against
// them. The issue is created and enrolled in memory, and save_with_plans is the one step here that
// writes both. On success the returned HandlerExit also carries the opened store.
HandlerExit run_new(const fs::path& root, const main_cli::commands::New& args) {
  const std::vector<std::string> labels = args.labels ? model::cli::batch::parse_csv(*args.labels)
                                                      : std::vector<std::string>();
  // The same `plans` object is used for the target here, for the enrollment and for the final
  // save, so it must stay in step with `target`.
  auto plans = model::plan::AllPlans::load(root);
  auto target = model::new_plan::resolve_new_plan_target(plans, args.plan);
  // With a store present the failure is final. Only a root without one gets a second try, since
  // its plans could not be known yet.
  if (!target.ok() && !model::model_paths::store_present(root)) {
    // No plan is known without a store: the load checks origin's out, or says why it cannot.
    (void)load_workspace(root);
    // Both values are refreshed together; a target resolved again while `plans` stayed old would
    // enroll the issue in a stale set.
    plans = model::plan::AllPlans::load(root);
    target = model::new_plan::resolve_new_plan_target(plans, args.plan);
  }
  if (!target.ok()) return fail_as_is(target.message());
  auto description = resolve_description(args.description, args.description_file);
  if (!description.ok()) return fail(description.error());

  const auto registry = model::new_issue_labels::label_registry_for_new_issue(root);
  // An unknown label does not stop the command: it lands in `stripped`, is named in a note, and
  // only `kept` goes into the issue. The note is printed before the later checks, so it can appear
  // even when one of them then refuses the command.
  auto filtered = registry.filter_new_labels(labels);
  if (!filtered.ok()) return fail(filtered.error());
  if (!filtered->stripped.empty()) {
    print_err(fmt::format("Note: unknown label(s) stripped: {}. Valid: {}\n", joined(filtered->stripped),
                          registry.canonical_key_list()));
  }
  const std::string example = cv::contract_example(cv::SCOPE_CONTRACT_FIELDS);
  // Tested before the single fields, so that a blank description gets one plain request for a
  // contract and not a report of each missing field.
  if (base::unicode::is_blank(*description)) {
    return fail_as_is(fmt::format("Error: description is required and must contain a complete Scope Contract.\n\nA "
                                  "valid Scope Contract uses this exact syntax:\n\n{}\n\nUse: olvet new \"<title>\" "
                                  "--description-file <file>",
                                  example));
  }
  // Any text that is not blank can still lack fields, and one missing field is enough to refuse
  // it.
  if (const auto missing = missing_contract_fields(*description); !missing.empty()) {
    return fail_as_is(fmt::format("Error: incomplete Scope Contract. Missing fields:\n{}\n\nA valid Scope Contract "
                                  "uses this exact syntax:\n\n{}\n\nUse: olvet new \"<title>\" --description-file <file>",
                                  cv::missing_fields_report(*description, missing), example));
  }
  auto refs = parse_references(args.decisions, args.depends_on);
  if (auto* failed = std::get_if<HandlerExit>(&refs)) return *failed;
  // A reference into the variant, not a copy, because both lists are moved out of it when the
  // issue is created. They must not be read after that call.
  auto& references = std::get<References>(refs);

  HandlerExit done;
  // Held by `done` through a shared pointer, so the store stays open while the handler works and
  // is passed to the caller with the successful result. The failure returns below give back a
  // different HandlerExit, which leaves this store to be released.
  done.store = std::make_shared<model::opened_store::OpenedStore>(open_store(root));
  auto& store = *done.store;
  auto ws = load_issues(store, {});
  // Comes before create_issue, so a reference that is refused leaves the workspace unchanged.
  if (auto failed = check_references(ws, references)) return *failed;
  // The active flag takes precedence: args.status is parsed only when the flag is not set.
  Status status = Status::Active;
  if (!args.active) {
    auto parsed = model::cli::support::parse_cli_status(args.status);
    if (!parsed.ok()) return fail(parsed.error());
    status = *parsed;
  }
  // Looks at the kept labels, so a misspelled urgency label that was stripped does not count, and
  // the urgency note is still printed at the end.
  const bool has_tier = model::project_store::types::has_urgency_tier(filtered->kept);
  model::service::NewIssueInput input{args.title,
                                      args.category,
                                      filtered->kept,
                                      *description,
                                      args.file ? *args.file : std::string(kDefaultDocument),
                                      status};
  // Changes the workspace in memory only as far as this handler relies on it; the enrollment below
  // needs the id it returns. The reference lists are handed over by move.
  auto created = model::service::create_issue(ws, input, std::move(references.decisions),
                                              std::move(references.depends_on));
  if (!created.ok()) return fail(created.error());
  // The issue and its place in the plan are saved together, before anything says it was
  // created: either both are in the store or neither is.
  if (auto enrolled = model::new_plan::enroll_issue_in_declared_plan(plans, *target, created->id); !enrolled.ok()) {
    return fail(enrolled.error());
  }
  // Each return above this point skips the save. A failure here returns before the "Created" line,
  // so the user is not told of an issue that was not stored.
  if (auto saved = ws.save_with_plans(plans); !saved.ok()) return fail(saved.error());

  print_out(fmt::format("Created [{}] {}\n", created->id, base::unicode::terminal_text(created->title)));
  // Advice only: the issue is already saved at this point, and a match changes neither the result
  // nor the exit code.
  if (!created->similar_retired.empty()) {
    std::string note = "Note: similar retired (declined/superseded) issues already exist — review before proceeding:\n";
    for (const auto& match : created->similar_retired) note += fmt::format("  [{}] {}\n", match.id, match.title);
    print_err(note);
  }
  if (!has_tier) print_err(kUrgencyNote);
  // No code is set on `done`, so its default-constructed state is the success result.
  return done;
}

// Has two independent parts, filing a new child when a title is given and linking existing issues
// when ids are given; one call may do both. Both change the same loaded workspace and share one
// save. If a title is given and the linking then fails, the function returns before that save, so
// the new child is not stored either.
HandlerExit run_decompose(const fs::path& root, const main_cli::commands::Decompose& args) {
  if (!args.title && args.link.empty()) {
    return fail_as_is(
        "Error: decompose needs a child title (to file a new issue) and/or --link <id> (to attach existing issues "
        "under the parent).");
  }
  auto ws = load_workspace(root);
  std::string report;  // printed once the change is saved
  // Filled only by the title part; together with `parent_plan` it decides whether the enrollment
  // at the end runs.
  std::vector<std::string> created_ids;
  std::optional<std::string> parent_plan;

  if (args.title) {
    auto description = resolve_description(args.description, args.description_file);
    if (!description.ok()) return fail(description.error());
    const std::string example = cv::contract_example(cv::SCOPE_CONTRACT_FIELDS);
    if (base::unicode::is_blank(*description)) {
      return fail_as_is(fmt::format("Error: the child needs a complete Scope Contract.\n\nA valid Scope Contract uses "
                                    "this exact syntax:\n\n{}\n\nUse: olvet decompose <parent> \"<title>\" "
                                    "--description-file <file>",
                                    example));
    }
    if (const auto missing = missing_contract_fields(*description); !missing.empty()) {
      return fail_as_is(fmt::format("Error: incomplete Scope Contract. Missing fields:\n{}\n\nA valid Scope Contract "
                                    "uses this exact syntax:\n\n{}",
                                    cv::missing_fields_report(*description, missing), example));
    }
    auto refs = parse_references(args.decisions, args.depends_on);
    if (auto* failed = std::get_if<HandlerExit>(&refs)) return *failed;
    auto& references = std::get<References>(refs);
    // The workspace is already loaded here, so form and existence of the references are checked
    // back to back, unlike in run_new.
    if (auto failed = check_references(ws, references)) return *failed;

    const auto registry = model::new_issue_labels::label_registry_for_new_issue(root);
    auto filtered = registry.filter_new_labels(args.labels ? model::cli::batch::parse_csv(*args.labels)
                                                           : std::vector<std::string>());
    if (!filtered.ok()) return fail(filtered.error());
    if (!filtered->stripped.empty()) {
      print_err(fmt::format("Note: stripped unknown labels: {}\n", joined(filtered->stripped)));
    }
    // Read-only copy of the plans for the decomposition, gone at the end of this block. The
    // enrollment below loads its own after the save.
    const auto plans = model::plan::AllPlans::load(root);
    // A child starts in Backlog and in the default document, whereas run_new lets the user choose
    // both.
    model::service::ChildSpec child{
        model::service::NewIssueInput{*args.title, args.category, filtered->kept, *description,
                                      std::string(kDefaultDocument), Status::Backlog},
        std::move(references.decisions), std::move(references.depends_on)};
    // Filled by push_back because a braced initializer list would copy the spec; its elements are
    // const and cannot be moved from.
    std::vector<model::service::ChildSpec> children;
    children.push_back(std::move(child));
    // Takes a list although one command files one child, so the results are read back in a loop.
    auto outcome = model::service::decompose(ws, plans.named_plans, args.parent, std::move(children));
    if (!outcome.ok()) return fail(outcome.error());
    for (const auto& created : outcome->children) {
      report += fmt::format("Created child [{}] {}\n", created.id, created.title);
      created_ids.push_back(created.id);
    }
    // Empty when there is no plan to inherit, in which case the command ends after the first save.
    parent_plan = outcome->inherited_plan_id;
  }
  if (!args.link.empty()) {
    // Works on ws.issues after the child has been added, so both changes go into the same save.
    auto linked = model::service::link_decomposition(ws.issues, args.parent, args.link);
    if (!linked.ok()) return fail(linked.error());
    report += fmt::format("Linked under [{}]: {}\n", linked->parent_id, joined(linked->linked));
  }
  // From here on the issues are stored. Failures before this line store nothing, while a failure
  // in the enrollment below leaves the child in place.
  if (auto saved = ws.save(); !saved.ok()) return fail(saved.error());
  print_out(report);

  // A command that only links creates no ids and stops here; linking does not enroll the linked
  // issues in a plan.
  if (!parent_plan || created_ids.empty()) return 0;
  // Loaded again after ws.save(), so that the enrollment starts from the plans as they now stand.
  auto plans = model::plan::AllPlans::load(root);
  base::Status enrolled = base::ok();
  for (const auto& id : created_ids) {
    enrolled = model::new_plan::enroll_issue_in_declared_plan(
        plans, model::new_plan::NewPlanTarget{model::new_plan::NewPlanTarget::Existing{*parent_plan}}, id);
    // Stops at the first failure and keeps its status. With two ids where the second fails,
    // `enrolled` is not ok, plans.save is skipped, and the first enrollment is not written either.
    if (!enrolled.ok()) break;
  }
  if (enrolled.ok()) enrolled = plans.save(root);
  if (!enrolled.ok()) {
    print_err(fmt::format("Warning: child created but plan enrollment failed: {}\n", enrolled.message()));
    // Not a plain failure exit: the issues were saved above, and the caller has to be able to tell
    // that from a run that stored nothing.
    return HandlerExit::failed_after_save();
  }
  return 0;
}

}  // namespace olvet::main_dispatch::handlers::handlers_new
