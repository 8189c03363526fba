#pragma once
// Batch command files: a TOML document of issue creations, edits, status changes and
// changes of the live plan, run all or nothing. Every command is validated against a
// private copy of the workspace before the real one changes; the real run saves once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/types.hpp"
#include "src/model/service/update.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::cli::batch {

// ----- the file ------------------------------------------------------------------

// One element of `command`; every key holds a string. Declared order is the order of
// the positional form.
struct BatchCommandEntry {
  std::string op;
  std::optional<std::string> id{};
  std::optional<std::string> key{};
  std::optional<std::string> title{};
  std::string category = "iss";
  std::optional<std::string> status{};
  std::optional<std::string> labels{};
  std::optional<std::string> description{};
  std::optional<std::string> resolution{};
  std::optional<std::string> files{};
  std::optional<std::string> depends_on{};
  std::optional<std::string> links{};
  std::optional<std::string> decisions{};
  std::optional<std::string> refs{};
  std::optional<std::string> file{};
  std::optional<std::string> owner{};

  friend bool operator==(const BatchCommandEntry&, const BatchCommandEntry&) = default;
};

struct BatchFile {
  std::uint32_t version = 0;
  std::vector<BatchCommandEntry> command{};

  friend bool operator==(const BatchFile&, const BatchFile&) = default;
};

inline constexpr std::string_view kValidOps = "new, edit, set, plan_clear, plan_set, plan_add, plan_remove";

// The TOML reader's message on a syntax or shape error (a date-time is not a string).
base::Result<BatchFile> read_batch_text(std::string_view text);

// Split at ",", each piece trimmed, empty pieces dropped; order and repeats kept.
std::vector<std::string> parse_csv(std::string_view text);

// "iss".
std::string default_category();

// Nothing for an absent or blank key; else the trimmed key, which may not start with
// "@" and holds only ASCII letters, digits, "-" and "_".
base::Result<std::optional<std::string>> parse_batch_key(const std::optional<std::string>& key);

// Batch key to the id its `new` command's issue receives; lives for one run.
using KeyMap = std::map<std::string, std::string, std::less<>>;

// A value not starting with "@" is returned as it is; "@name" gives the mapped id.
base::Result<std::string> resolve_symbolic_ref(const KeyMap& keys, std::size_t index, std::string_view label,
                                               std::string_view value);
// The first failing value ends the call.
base::Result<std::vector<std::string>> resolve_symbolic_refs(const KeyMap& keys, std::size_t index,
                                                             std::string_view label,
                                                             const std::vector<std::string>& values);

// The list values of one `new` command.
struct NewIssueMetadata {
  std::vector<std::string> files{};
  std::vector<std::string> links{};
  std::vector<std::string> depends_on{};
  std::vector<std::string> decisions{};
  std::optional<std::string> owner{};

  friend bool operator==(const NewIssueMetadata&, const NewIssueMetadata&) = default;
};

// links, then depends_on, resolved; the rest copied.
base::Result<NewIssueMetadata> resolve_new_metadata(const KeyMap& keys, std::size_t index,
                                                    const NewIssueMetadata& metadata);

// ----- validation ----------------------------------------------------------------

struct BatchValidationContext {
  workspace::Workspace workspace;  // a deep copy; nothing done to it reaches the real one
  project_store::types::LabelRegistry labels{};
  KeyMap keys{};
};


struct PrevalidatedCommand {
  model_types::Issue issue;  // with its allocated id
  NewIssueMetadata metadata{};  // refs not yet resolved
  std::optional<std::string> key{};
};

namespace validated {
struct New {
  model_types::Issue issue;  // as it will be created, metadata written in
  NewIssueMetadata metadata{};
  std::optional<std::string> key{};
  friend bool operator==(const New&, const New&) = default;
};
struct Edit {
  std::string id;
  service::IssuePatch patch{};
  friend bool operator==(const Edit&, const Edit&) = default;
};
struct Set {
  std::string id;
  model_types::Status status = model_types::Status::Backlog;
  friend bool operator==(const Set&, const Set&) = default;
};
struct PlanClear {
  friend bool operator==(const PlanClear&, const PlanClear&) = default;
};
struct PlanSet {
  std::vector<model::plan::PlanEntry> entries{};
  friend bool operator==(const PlanSet&, const PlanSet&) = default;
};
struct PlanAdd {
  std::vector<model::plan::PlanEntry> entries{};
  friend bool operator==(const PlanAdd&, const PlanAdd&) = default;
};
struct PlanRemove {
  std::vector<model::plan::PlanEntry> entries{};
  friend bool operator==(const PlanRemove&, const PlanRemove&) = default;
};
}  // namespace validated

using ValidatedCommand = std::variant<validated::New, validated::Edit, validated::Set, validated::PlanClear,
                                      validated::PlanSet, validated::PlanAdd, validated::PlanRemove>;

struct BatchResult {
  std::string line;
  bool ok = false;

  friend bool operator==(const BatchResult&, const BatchResult&) = default;
};

struct BatchApplyResult {
  std::vector<BatchResult> results{};
  std::optional<model::plan::AllPlans> plans{};  // when a plan command loaded them
};

// ----- operations ----------------------------------------------------------------

namespace op_new {

// Adds the issue (and its key) to the context; a failure leaves the context as it was.
base::Result<PrevalidatedCommand> prevalidate(BatchValidationContext& ctx, std::size_t index,
                                              const BatchCommandEntry& entry);
// Resolves symbolic refs and checks references; `pre` null is a mismatch.
base::Result<ValidatedCommand> finalize(const BatchValidationContext& ctx, std::size_t index,
                                        const BatchCommandEntry& entry, const PrevalidatedCommand* pre);
BatchResult apply(workspace::Workspace& ws, model_types::Issue issue, const NewIssueMetadata& metadata,
                  const std::optional<std::string>& key);
// Writes the lists and the owner into the issue; a second time changes nothing.
void apply_issue_metadata(model_types::Issue& issue, const NewIssueMetadata& metadata);
// Absent, or the whole value "none" in any ASCII case: empty; else the comma list.
std::vector<std::string> parse_refs_with_none_sentinel(const std::optional<std::string>& value);

}  // namespace op_new

namespace op_edit {

base::Result<ValidatedCommand> finalize_set(const BatchValidationContext& ctx, std::size_t index,
                                            const BatchCommandEntry& entry);
base::Result<ValidatedCommand> finalize_edit(const BatchValidationContext& ctx, std::size_t index,
                                             const BatchCommandEntry& entry);
bool patch_is_empty(const service::IssuePatch& patch);
BatchResult apply_edit(workspace::Workspace& ws, std::string_view id, const service::IssuePatch& patch);
BatchResult apply_set(workspace::Workspace& ws, const BatchCommandEntry& entry, std::string_view id,
                      model_types::Status status);

}  // namespace op_edit

namespace op_plan {

// The checked, de-duplicated local entries named by `refs` (or a lone `id`).
base::Result<std::vector<model::plan::PlanEntry>> finalize_entries(const BatchValidationContext& ctx, std::size_t index,
                                                            const BatchCommandEntry& entry, std::string_view op);
// Each loads the plans into the empty slot first, then changes the active plan.
BatchResult apply_clear(const std::filesystem::path& root, std::optional<model::plan::AllPlans>& plans);
BatchResult apply_set_entries(const std::filesystem::path& root, std::optional<model::plan::AllPlans>& plans,
                              const std::vector<model::plan::PlanEntry>& entries);
BatchResult apply_add(const std::filesystem::path& root, std::optional<model::plan::AllPlans>& plans,
                      const std::vector<model::plan::PlanEntry>& entries);
BatchResult apply_remove(const std::filesystem::path& root, std::optional<model::plan::AllPlans>& plans,
                         const std::vector<model::plan::PlanEntry>& entries);

}  // namespace op_plan

namespace format {

// Items joined by "," without spaces; "-" for none.
std::string list_text(const std::vector<std::string>& items);
// The fields of a new issue as its result and preview lines show them, from the id on.
std::string new_issue_fields(const model_types::Issue& issue, const std::optional<std::string>& key);
// The one-line preview of a dry run.
std::string format_validated_preview(const ValidatedCommand& command);
// " decisions=..." when the patch replaces the decision refs.
void append_patch_summary(std::string& line, const service::IssuePatch& patch);

}  // namespace format

// ----- the run -------------------------------------------------------------------

// Reads the file (standard input without a path or for "-"), validates every command,
// then previews (dry run) or applies all and saves once. When a command fails in apply
// nothing is saved, and `ws` holds the unsaved changes of the others: drop it.
base::Status cli_batch(workspace::Workspace& ws, const std::optional<std::filesystem::path>& path, bool dry_run);

}  // namespace olvet::model::cli::batch
