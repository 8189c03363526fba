#pragma once
// The product's tool table, the argument readers and errors every tool handler shares,
// the services the handlers share (operation dispatch, the call's workspace, governing
// decisions, guidance), the shape facts of issues, and the issue tools' handlers.
// Every handler takes the repository root of the call and its arguments without
// `root`, and answers a JSON value or a tool error with code -32602.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/json.hpp"
#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/model/new_plan.hpp"
#include "src/model/project_store/issue_types.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/service/creation.hpp"

namespace olvet::model::workspace {
struct Workspace;
}
namespace olvet::model::plan {
struct AllPlans;
}
namespace olvet::model::cli {
struct EditArgs;
}

namespace olvet::mcp::registry {

using Json = base::json::Json;
using model::project_store::issue_types::IssueShapeFacts;
using model::service::contract_validation::ValidationViolation;

inline constexpr std::int64_t kInvalidParams = -32602;
// A registered tool whose handler is not built.
inline constexpr std::int64_t kHandlerMissing = -32001;

// The pages of `olvet_list`: full records, or the compact rows; the default and the most.
inline constexpr std::uint64_t kFullListPage = 20;
inline constexpr std::uint64_t kFullListMost = 100;
inline constexpr std::uint64_t kCompactListPage = 200;
inline constexpr std::uint64_t kCompactListMost = 1000;
// The pages of the decision list's rows, the candidates and a plan's items: the default and the most.
inline constexpr std::uint64_t kDecisionListPage = 200;
inline constexpr std::uint64_t kDecisionListMost = 1000;
inline constexpr std::uint64_t kCandidatesMost = 100;
inline constexpr std::uint64_t kPlanItemsPage = 200;
inline constexpr std::uint64_t kPlanItemsMost = 1000;

// One page of a list: `offset` (default 0) and `limit` (0 raised to 1, at most `most`).
struct ListPage {
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;

  ListPage(const Json& args, std::uint64_t fallback, std::uint64_t most);
  // "total", "offset", "limit", "returned", and "next_offset" while matches remain.
  void describe(Json& out, std::uint64_t total, std::uint64_t returned) const;
};

struct ToolError {
  std::int64_t code = kInvalidParams;
  std::string message;
  std::shared_ptr<const Json> data;  // absent for every error but a validation
  // What the failure is, as the layer below said (a stale save is run again).
  base::ErrorKind kind = base::ErrorKind::other;

  static ToolError invalid_params(std::string message);
  // The message for `cause`, keeping what the failure is.
  static ToolError reworded(const base::Error& cause, std::string message);
  // "validation failed with N violation(s):" and one "- message" line each; the data
  // {"kind": "validation_failed", "violations": [...]}.
  static ToolError validation(const std::vector<ValidationViolation>& violations);
};

// A value, or the tool error that stands in its place.
template <class T>
class ToolResult {
 public:
  ToolResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  ToolResult(ToolError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  const ToolError& error() const& { return std::get<1>(state_); }
  ToolError&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, ToolError> state_;
};

using Handler = ToolResult<Json> (*)(const std::filesystem::path& root, const Json& args);
// Whether a call with these arguments (without `root`) is a store mutation.
using MutationRule = bool (*)(const Json& args);
using SchemaBuilder = Json (*)();

// One row of the tool table. `mutates` is `mutates_never`, `mutates_always` or a
// predicate; `core_fn` and `requirement` only name things in the missing-handler error.
struct ToolEntry {
  std::string_view name;
  std::string_view capability;
  std::string_view core_fn;
  MutationRule mutates = nullptr;
  std::string_view requirement;
  std::string_view description;
  SchemaBuilder input_schema = nullptr;
  Handler handler = nullptr;  // null until the tool's handler is built
};

// The 31 rows, in the order of `tools/list`.
std::vector<ToolEntry> registry();

// ----- mutation rules -------------------------------------------------------------------

bool mutates_never(const Json& args);
bool mutates_always(const Json& args);
// True only when the arguments are not an object.
bool people_use_mutates(const Json& args);
// False exactly when `op` is a string equal to one of the family's read operations.
bool project_op_mutates(const Json& args);
bool plan_op_mutates(const Json& args);
bool comment_op_mutates(const Json& args);
bool restore_op_mutates(const Json& args);
bool decision_op_mutates(const Json& args);
// False for "inventory", "lint", "preflight", and "doctor" unless `fix` is the boolean true:
// the other operations commit, push, delete worktrees or move ownership.
bool admin_op_mutates(const Json& args);

// ----- argument schemas (each built anew on every call) ---------------------------------

Json empty_object_schema();
Json id_arg_schema();
Json list_args_schema();
Json candidates_args_schema();
Json new_args_schema();
Json decompose_args_schema();
Json resolve_args_schema();
Json edit_args_schema();
Json delete_args_schema();
Json shelve_args_schema();
Json decline_args_schema();
Json supersede_args_schema();
Json rename_id_args_schema();
Json handoff_args_schema();
Json land_args_schema();
Json hotfix_args_schema();
Json people_use_args_schema();
Json olvet_project_args_schema();
Json home_hero_signal_record_args_schema();
Json olvet_plan_args_schema();
Json olvet_comment_args_schema();
Json olvet_admin_args_schema();
Json version_assess_args_schema();
Json verification_args_schema();
Json olvet_restore_args_schema();
// The properties of a decision's content fields.
Json decision_section_properties();
Json olvet_decision_args_schema();

// ----- argument readers: pure, never throwing, whatever the JSON ------------------------

// A non-blank string, trimmed; anything else is absent.
std::optional<std::string> optional_str(const Json& args, std::string_view key);
// A non-blank string exactly as sent.
ToolResult<std::string> required_str(const Json& args, std::string_view key);
// Absent only when the key is missing; any present value but a non-negative integer fails.
ToolResult<std::optional<std::uint64_t>> optional_u64(const Json& args, std::string_view key);
// The string elements of an array, in order and as sent; nothing for a missing key or a
// value that is not an array.
std::optional<std::vector<std::string>> opt_str_array(const Json& args, std::string_view key);
ToolResult<std::vector<std::string>> required_str_array(const Json& args, std::string_view key);
// Nothing when the arguments are an object whose keys are all allowed.
std::optional<ToolError> reject_unknown_keys(const Json& args, std::span<const std::string_view> allowed);
// "missing required field '{field}'{suffix} (received keys: …)", with a hint naming the
// received key closest to the field.
std::string missing_required_field_message(const Json& args, std::string_view field, std::string_view suffix);

// ----- shared text rules --------------------------------------------------------------

// ["none"] (ASCII case ignored) is the empty list; every other list stays as it is.
std::vector<std::string> normalize_none_sentinel(std::vector<std::string> list);
// The trimmed text after the first "**{label}:**", up to the next "\n**"; empty without it.
std::string extract_scope_field(std::string_view text, std::string_view label);
// The labels without any "routine" (byte for byte), the others in order.
std::vector<std::string> without_routine_label(std::vector<std::string> labels);
// Filters "routine" out of `labels`, notes a requested one among the unregistered labels
// once, and appends "routine" when the facts are routine. Returns `requested`.
bool derive_routine_label(std::vector<std::string>& labels, std::vector<std::string>& unregistered,
                          const IssueShapeFacts& facts, bool requested);

// ----- services of the handlers ---------------------------------------------------------

using Operation = std::pair<std::string_view, Handler>;

// Runs the operation named by the string `op` (exact bytes), with the arguments
// without `op`.
ToolResult<Json> dispatch_op(std::string_view label, std::span<const Operation> table,
                             const std::filesystem::path& root, const Json& args);
// The store owner's cached workspace; "could not load workspace: {}".
ToolResult<model::workspace::Workspace> load_workspace(const std::filesystem::path& root);
// The issues of `ids` and every other record, with the store's issue index for the rest
// (`Workspace::load_issues`); failures as `load_workspace` words them.
ToolResult<model::workspace::Workspace> load_issues(const std::filesystem::path& root,
                                                    const std::vector<std::string>& ids);
// Sets "governing_decisions" of an object result: the issue's, or every accepted live
// decision when no issue has the id. Other results come back as they are.
ToolResult<Json> with_governing(const std::filesystem::path& root, Json result, std::string_view issue_id);
// The same over a workspace the caller has loaded already.
Json with_governing(const model::workspace::Workspace& ws, Json result, std::string_view issue_id);
// Sets "guidance" of an object, after any guidance it holds and a blank line.
void insert_guidance(Json& result, std::string_view guidance);

// ----- shape facts and issue projections ----------------------------------------------

inline constexpr std::string_view kMutationIdKey = "olvet:mcp:mutation_id";

// The four facts from `execution`, `scope`, `acceptance` and `risk`: a non-blank string
// must be one of its fact's two words once trimmed; anything else is absent.
ToolResult<IssueShapeFacts> issue_shape_facts(const Json& args);
// Replaces the issue's shape-fact pairs by one pair per set fact, appended.
void set_issue_shape_facts(model::model_types::Issue& issue, const IssueShapeFacts& facts);
// Moves the shape pairs of an issue's JSON out of `extra_fields` into `shape_facts`,
// drops `source_file` and sets `export_metadata`. A value that is not an object stays.
void qualify_one_issue_projection(Json& value);
bool issue_needs_independent_review(const std::vector<model::model_types::ExtraFieldPair>& fields);

// ----- the reading tools --------------------------------------------------------------

ToolResult<Json> handle_status(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_brief(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_show(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_list(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_candidates(const std::filesystem::path& root, const Json& args);

// The JSON number of a single-precision score: the shortest decimal that reads back as
// the same float; null when it is not finite.
Json float_score(float value);

// ----- the creation tool ----------------------------------------------------------------

// The answer to a request for the `routine` label, which only shape facts derive.
inline constexpr std::string_view kRoutineLabelGuidance =
    "`routine` is derived by Olvet and cannot be set directly; supply execution, scope, acceptance, and risk shape "
    "facts (DEC-105).";

ToolResult<Json> handle_new(const std::filesystem::path& root, const Json& args);

// What the derived mutation key of a creation request is made of.
struct NewMutationContent {
  std::string title;
  std::string category;  // after its default
  std::string plan;
  std::string concrete_change;
  std::string main_surface;
  std::string proof_of_done;
  std::string out_of_scope;
  std::vector<std::string> decisions;   // after the none sentinel
  std::vector<std::string> depends_on;  // after the none sentinel
  IssueShapeFacts facts;
};

// "olvet_new:" and 16 hexadecimal digits of FNV-1a 64 over the content.
std::string default_new_mutation_id(const NewMutationContent& content);
// The outcome of the first issue of the workspace's store carrying the key under
// "olvet:mcp:mutation_id" (the loaded issues, then the store's issue index).
std::optional<model::service::CreateOutcome> completed_new_mutation(const model::workspace::Workspace& ws,
                                                                    std::string_view key);
// `urgency_tier`: false adds `urgency_assessment`; true, and nothing (a retry), add none.
ToolResult<Json> new_outcome_value(const model::service::CreateOutcome& outcome, std::string_view key,
                                   std::string_view mutation_status, const std::vector<std::string>& stripped_labels,
                                   std::optional<bool> urgency_tier);
// On a retry, a `new:` plan that the first call created is that existing plan.
base::Result<model::new_plan::NewPlanTarget> resolve_retry_new_plan_target(const model::plan::AllPlans& plans,
                                                                           std::string_view argument);
base::Status save_completed_new_plan_membership(const std::filesystem::path& root, model::plan::AllPlans plans,
                                                std::string_view argument, std::string_view issue_id);
std::optional<ToolError> ensure_completed_new_plan_membership(const std::filesystem::path& root,
                                                              const model::plan::AllPlans& plans,
                                                              std::string_view argument, std::string_view issue_id);

// ----- editing and resolving ------------------------------------------------------------

// Strings as sent (the empty one included); the string elements of arrays joined by ","
// for the edit operation to split; any other value absent.
model::cli::EditArgs edit_args_from_json(const Json& args);
ToolResult<Json> handle_edit(const std::filesystem::path& root, const Json& args);

// The review evidence of a resolution, its texts trimmed.
struct ResolutionReviewInput {
  std::string reviewer;
  std::string verdict;
  std::uint64_t findings_fixed = 0;

  // Nothing without a `review` key; the first problem in a fixed order otherwise.
  static ToolResult<std::optional<ResolutionReviewInput>> from_args(const Json& args);
  Json value() const;
};
// The contract's sections joined by blank lines, the agent's values as sent.
std::string resolution_contract_text(std::string_view what_changed, std::string_view why, std::string_view verification,
                                     std::string_view handoff, const std::optional<ResolutionReviewInput>& review);
ToolResult<Json> handle_resolve(const std::filesystem::path& root, const Json& args);

// ----- the lifecycle tools --------------------------------------------------------------

// Bare when made only of ASCII letters, digits and "+-./:@_"; otherwise in single quotes.
std::string shell_quote_path(std::string_view path);
// The start guidance after its ownership paragraph: the issue's boundary, the review
// advice when acceptance needs review, and the worktree to work from.
std::string start_scope_block(const model::model_types::Issue& issue, const std::optional<std::string>& worktree);
ToolResult<Json> handle_start(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_set_active(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_stop(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_handoff(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_land(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_hotfix(const std::filesystem::path& root, const Json& args);

// ----- retiring, deleting, renaming, superseding ----------------------------------------

ToolResult<Json> handle_shelve(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_decline(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_delete(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_rename_id(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_supersede(const std::filesystem::path& root, const Json& args);
ToolResult<Json> handle_decompose(const std::filesystem::path& root, const Json& args);

}  // namespace olvet::mcp::registry
