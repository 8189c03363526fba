// The batch `new` operation: prevalidated into the validation copy (which fixes the id
// and the batch key), finalised once every key of the file is known, then applied.
#include <algorithm>
#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/unicode.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/cli/editing.hpp"
#include "src/model/cli/support.hpp"
#include "src/model/model_time.hpp"
#include "src/model/ownership.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/service/creation.hpp"
#include "src/model/service/update.hpp"

namespace olvet::model::cli::batch::op_new {

namespace cv = service::contract_validation;
using model_types::Issue;
using model_types::Status;

namespace {

// Document given to a new issue whose entry has no `file`.
constexpr std::string_view kDefaultDocument = "issues-active.md";

}  // namespace

// Treats the word "none" as an explicit empty list, ignoring ASCII case and surrounding blanks: "
// None " gives no refs, just as an absent value does. The word counts only when it is the whole
// value; "none,x" goes to the list parser unchanged.
std::vector<std::string> parse_refs_with_none_sentinel(const std::optional<std::string>& value) {
  if (!value) return {};
  if (base::unicode::ascii_iequals(base::unicode::trim_view(*value), "none")) return {};
  return parse_csv(*value);
}

// First pass over a `new` entry. It changes ctx as it goes, adding the issue and its key, so
// entries must be passed in file order. References are only split into lists here, because a key
// they name may belong to a later command.
base::Result<PrevalidatedCommand> prevalidate(BatchValidationContext& ctx, std::size_t index,
                                              const BatchCommandEntry& entry) {
  // Trimmed before the test, so a title of blanks counts as missing.
  const std::string title = entry.title ? base::unicode::trim(*entry.title) : std::string();
  if (title.empty()) return base::error(fmt::format("command[{}] op=new: missing required field 'title'", index));
  const auto failed = [&](std::string_view message) {
    return base::error(fmt::format("command[{}] op=new '{}': {}", index, title, message));
  };

  auto labels = ctx.labels.filter_new_labels(parse_csv(entry.labels.value_or("")));
  if (!labels.ok()) return failed(labels.message());
  // Unknown labels do not fail the command: they are dropped with a note on stderr, and the issue
  // is built from the kept ones. The note appears even if a later check rejects the batch.
  if (!labels->stripped.empty()) {
    const std::string note = fmt::format("Note: command[{}] op=new '{}': unknown label(s) stripped: {}\n", index,
                                         title, fmt::join(labels->stripped, ", "));
    std::fwrite(note.data(), 1, note.size(), stderr);
    std::fflush(stderr);
  }

  const std::string description = entry.description ? base::unicode::trim(*entry.description) : std::string();
  if (description.empty()) return failed("'description' is required for batch new commands");
  // Gathers every absent field before failing, so one run reports them all.
  std::vector<std::string> missing;
  for (std::string_view field : cv::SCOPE_CONTRACT_FIELDS) {
    if (!cv::field_present(description, field)) missing.emplace_back(field);
  }
  if (!missing.empty()) {
    return failed(fmt::format("incomplete Scope Contract. Missing fields:\n{}",
                              cv::missing_fields_report(description, missing)));
  }

  Status status = Status::Backlog;
  if (entry.status) {
    auto parsed = support::parse_cli_status(*entry.status);
    if (!parsed.ok()) return base::reworded(parsed.error(), fmt::format("command[{}] op=new: {}", index, parsed.message()));
    status = *parsed;
  }
  const std::string document = entry.file.value_or(std::string(kDefaultDocument));

  // A blank owner means no owner. Otherwise the trimmed text must equal the user_id of a
  // registered person exactly.
  std::optional<std::string> owner;
  if (entry.owner) {
    std::string trimmed = base::unicode::trim(*entry.owner);
    if (!trimmed.empty()) {
      const auto& people = ctx.workspace.people;
      if (std::none_of(people.begin(), people.end(), [&](const auto& p) { return p.user_id == trimmed; })) {
        return failed(fmt::format("Person '{}' not found — register with `olvet people add` first", trimmed));
      }
      owner = std::move(trimmed);
    }
  }

  const service::NewIssueInput input{title, entry.category, labels->kept, description, document, status};
  if (auto valid = service::validate_new_issue_input(input); !valid.ok()) return failed(valid.message());
  auto key = parse_batch_key(entry.key);
  if (!key.ok()) return failed(key.message());

  auto built = service::build_issue(ctx.workspace, input);
  if (!built.ok()) return failed(built.message());
  Issue issue = std::move(*built);
  // The duplicate test covers keys from earlier commands of this file, since ctx.keys starts empty
  // for each run. If two entries share a key, the second one fails and the message names the id
  // the first one got.
  if (*key) {
    if (const auto taken = ctx.keys.find(**key); taken != ctx.keys.end()) {
      return failed(fmt::format("duplicate batch key '{}' already maps to {}", **key, taken->second));
    }
    // Recorded now so that the second pass can resolve the key from any command, including one
    // placed before this entry.
    ctx.keys.emplace(**key, issue.id);
  }
  // Mirrors what apply does to the real workspace, so later commands are checked against the same
  // statuses.
  if (issue.status == Status::Active) service::demote_other_active(ctx.workspace.issues, issue.id);
  // The next `new` is built against a workspace that contains this issue, and reference checks in
  // the second pass can find it. A copy is pushed because the issue itself goes into the result.
  ctx.workspace.issues.push_back(issue);

  NewIssueMetadata metadata{parse_csv(entry.files.value_or("")), parse_csv(entry.links.value_or("")),
                            parse_refs_with_none_sentinel(entry.depends_on),
                            parse_refs_with_none_sentinel(entry.decisions), std::move(owner)};
  return PrevalidatedCommand{std::move(issue), std::move(metadata), std::move(*key)};
}

// Second pass for `new`: replaces batch keys with ids, checks each list of references that is not
// empty, and fills a copy of the prevalidated issue. ctx is const here, since every issue and key
// was added in the first pass.
base::Result<ValidatedCommand> finalize(const BatchValidationContext& ctx, std::size_t index,
                                        const BatchCommandEntry& entry, const PrevalidatedCommand* pre) {
  // cli_batch stores a prevalidated value for each `new` that passed and skips this pass if one
  // failed, so null means the two passes disagree.
  if (pre == nullptr) return base::error(fmt::format("command[{}] op=new: internal validation state mismatch", index));
  auto metadata = resolve_new_metadata(ctx.keys, index, pre->metadata);
  if (!metadata.ok()) return metadata.error();
  const auto failed = [&](const base::Status& status) {
    return base::reworded(status.error(), fmt::format("command[{}] op=new '{}': {}", index, entry.title.value_or(""), status.message()));
  };
  const std::string& id = pre->issue.id;
  if (!metadata->links.empty()) {
    if (auto checked = editing::validate_reference_values(ctx.workspace, id, metadata->links, "links");
        !checked.ok()) {
      return failed(checked);
    }
  }
  if (!metadata->depends_on.empty()) {
    if (auto checked = editing::validate_reference_values(ctx.workspace, id, metadata->depends_on, "depends_on");
        !checked.ok()) {
      return failed(checked);
    }
  }
  if (!metadata->decisions.empty()) {
    if (auto checked = editing::validate_decision_refs(ctx.workspace, metadata->decisions); !checked.ok()) {
      return failed(checked);
    }
  }
  // The prevalidated issue is const, so the metadata goes onto a copy, which gives the preview a
  // complete issue to print.
  Issue issue = pre->issue;
  apply_issue_metadata(issue, *metadata);
  return ValidatedCommand{validated::New{std::move(issue), std::move(*metadata), pre->key}};
}

// Overwrites the four lists instead of appending to them, so running it in finalize and again in
// apply leaves the same lists. The owner is assigned only when one was given, with the time of the
// call.
void apply_issue_metadata(Issue& issue, const NewIssueMetadata& metadata) {
  issue.files = metadata.files;
  issue.links = metadata.links;
  issue.depends_on = metadata.depends_on;
  issue.decision_refs = metadata.decisions;
  if (metadata.owner) {
    ownership::assign_owner(issue, metadata.owner, *metadata.owner, model_time::current_recorded_at());
  }
}

// Takes the issue by value because it completes it and then moves it into the workspace.
BatchResult apply(workspace::Workspace& ws, Issue issue, const NewIssueMetadata& metadata,
                  const std::optional<std::string>& key) {
  apply_issue_metadata(issue, metadata);
  // Validation picked the id against its own copy, so it is checked again here, against the
  // workspace that will be saved. On a clash nothing is added and the failed result prevents the
  // save.
  if (std::any_of(ws.issues.begin(), ws.issues.end(), [&](const Issue& i) { return i.id == issue.id; })) {
    return BatchResult{fmt::format("[FAIL] new     : issue id {} already exists", issue.id), false};
  }
  // Built before the issue is moved into the workspace, as it reads the issue's fields.
  std::string line = "[OK]   new      \u2192 " + format::new_issue_fields(issue, key);
  // As validation showed and as the service layer's own creation does: one Active issue.
  if (issue.status == Status::Active) service::demote_other_active(ws.issues, issue.id);
  ws.issues.push_back(std::move(issue));
  return BatchResult{std::move(line), true};
}

}  // namespace olvet::model::cli::batch::op_new
