// The one-line previews of a dry run and the fields of a new issue's lines.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/enum_words.hpp"
#include "src/model/cli/batch.hpp"

namespace olvet::model::cli::batch::format {

// Joins with commas and no spaces, so {"a", "b"} gives "a,b"; an empty list gives "-", which keeps
// a visible value after each "name=".
std::string list_text(const std::vector<std::string>& items) {
  if (items.empty()) return "-";
  return fmt::format("{}", fmt::join(items, ","));
}

// Shared by the dry-run preview and by op_new::apply, so both show a new issue in the same form. A
// missing owner prints as "-", whereas a missing key leaves out the whole key= part.
std::string new_issue_fields(const model_types::Issue& issue, const std::optional<std::string>& key) {
  std::string line = fmt::format(
      "{} title=\"{}\" status={} document={} labels={} files={} links={} depends_on={} decisions={} owner={}",
      issue.id, issue.title, base::enum_words::label(issue.status), issue.source_file, list_text(issue.labels),
      list_text(issue.files), list_text(issue.links), list_text(issue.depends_on), list_text(issue.decision_refs),
      issue.owner_id.value_or("-"));
  if (key) line += fmt::format(" key={}", *key);
  return line;
}

namespace {

// Writes each entry as project/issue, so two entries x and y of project local give
// "local/x,local/y"; no entries give "-".
std::string refs_text(const std::vector<model::plan::PlanEntry>& entries) {
  std::vector<std::string> refs;
  refs.reserve(entries.size());
  for (const auto& e : entries) refs.push_back(fmt::format("{}/{}", e.project_key, e.issue_id));
  return list_text(refs);
}

// Visitor with one overload per validated command type. A type added to the variant without an
// overload here stops std::visit from compiling.
struct Preview {
  std::string operator()(const validated::New& c) const { return "op=new \u2192 " + new_issue_fields(c.issue, c.key); }
  std::string operator()(const validated::Edit& c) const {
    std::string line = fmt::format("op=edit id={}", c.id);
    append_patch_summary(line, c.patch);
    return line;
  }
  // Prints the label of the parsed status, not the text the user typed as op_edit::apply_set does.
  std::string operator()(const validated::Set& c) const {
    return fmt::format("op=set id={} status={}", c.id, base::enum_words::label(c.status));
  }
  std::string operator()(const validated::PlanClear&) const { return "op=plan_clear"; }
  std::string operator()(const validated::PlanSet& c) const { return "op=plan_set refs=" + refs_text(c.entries); }
  std::string operator()(const validated::PlanAdd& c) const { return "op=plan_add refs=" + refs_text(c.entries); }
  std::string operator()(const validated::PlanRemove& c) const {
    return "op=plan_remove refs=" + refs_text(c.entries);
  }
};

}  // namespace

std::string format_validated_preview(const ValidatedCommand& command) { return std::visit(Preview{}, command); }

// Extends the caller's line in place and serves both the edit preview and the applied edit's
// result. An engaged but empty list shows as "decisions=-", and an absent one adds nothing.
void append_patch_summary(std::string& line, const service::IssuePatch& patch) {
  if (patch.decision_refs) line += " decisions=" + list_text(*patch.decision_refs);
}

}  // namespace olvet::model::cli::batch::format
