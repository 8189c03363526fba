// Bulk-change plan files: the record tables drive both the reader and the writer.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/toml/record_codec.hpp"
#include "base/src/toml/toml_render.hpp"
#include "base/src/toml/toml_value.hpp"
#include "base/src/unicode.hpp"
#include "src/model/cli/console.hpp"
#include "src/model/cli/plan.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/workspace.hpp"
#include "src/model/workspace/workspace_support.hpp"

namespace base::toml::record_codec {

// The match table of an action. Each key may be left out of a file. The four lists are written
// even when empty, while `doc` and `text` are written only when set.
template <>
struct RecordSpec<olvet::model::cli::plan::eval::PlanMatch> {
  static const StructDesc& desc() {
    using M = olvet::model::cli::plan::eval::PlanMatch;
    // Built once on first use and held through a plain reference to a `new` object, so it is not
    // destroyed at exit and the returned reference stays valid for the whole run.
    static const StructDesc& d = *new StructDesc("PlanMatch", {field<&M::ids>("ids", Need::Defaulted, Omit::Never),
                                            field<&M::doc>("doc", Need::Defaulted, Omit::WhenDefault),
                                            field<&M::statuses>("statuses", Need::Defaulted, Omit::Never),
                                            field<&M::labels_all>("labels_all", Need::Defaulted, Omit::Never),
                                            field<&M::labels_any>("labels_any", Need::Defaulted, Omit::Never),
                                            field<&M::text>("text", Need::Defaulted, Omit::WhenDefault)});
    return d;
  }
};

// `type` is the one key the reader insists on. An action without `to` still parses, and
// evaluate_plan then refuses it with a message that names the action.
template <>
struct RecordSpec<olvet::model::cli::plan::PlanAction> {
  static const StructDesc& desc() {
    using A = olvet::model::cli::plan::PlanAction;
    static const StructDesc& d = *new StructDesc("PlanAction", {field<&A::type>("type", Need::Required, Omit::Never),
                                             field<&A::to>("to", Need::Defaulted, Omit::WhenDefault),
                                             field<&A::match>("match", Need::Defaulted, Omit::WhenDefault)});
    return d;
  }
};

// Both keys are required, so a file without `version` fails while it is read instead of passing as
// version 0. Which version is accepted is decided in cli_apply, not here.
template <>
struct RecordSpec<olvet::model::cli::Plan> {
  static const StructDesc& desc() {
    using P = olvet::model::cli::Plan;
    static const StructDesc& d = *new StructDesc("Plan", {field<&P::version>("version", Need::Required, Omit::Never),
                                       field<&P::action>("action", Need::Required, Omit::Never)});
    return d;
  }
};

}  // namespace base::toml::record_codec

namespace olvet::model::cli {

base::Result<PlanKind> PlanKind::from_str(std::string_view text) {
  // The word is normalised before the comparison, so " Archive " gives "archive". The error
  // message shows this normalised word, not the text as typed.
  const std::string word = base::unicode::ascii_lower(base::unicode::trim_view(text));
  if (word == "rebalance") return PlanKind{Rebalance};
  if (word == "archive") return PlanKind{Archive};
  return base::error(fmt::format("Unsupported plan kind: {}", word));
}

}  // namespace olvet::model::cli

namespace olvet::model::cli::plan {

namespace codec = base::toml::record_codec;
namespace toml_value = base::toml::toml_value;
using model_types::Issue;
using model_types::Status;
using workspace::workspace_support::normalize_target_file;

base::Result<cli::Plan> read_plan_text(std::string_view text) {
  auto doc = toml_value::parse_document(text, toml_value::ParsedOrder::Document);
  if (!doc.ok()) return doc.error();
  // The whole-store reader refuses a date-time where a string is expected.
  return codec::read_value<cli::Plan>(toml_value::Value(std::move(*doc)), codec::Reader::WholeStore);
}

// Keys come out in the order the record tables above declare them, so reordering a field list
// there changes the generated files.
base::Result<std::string> write_plan_text(const cli::Plan& plan) {
  auto table = codec::to_toml_table(plan);
  if (!table.ok()) return table.error();
  return base::toml::toml_render::render_document(*table, base::toml::toml_render::KeyOrder::Declared,
                                                  base::toml::toml_render::Form::Compact);
}

namespace {

using console::print_out;

base::Result<std::string> read_utf8_file(std::string_view path) {
  // The read is bounded by the store's own record limit, so an oversized file is refused here and
  // never reaches the TOML reader.
  auto text =
      base::atomic_file::read_regular_file(std::filesystem::path(path), project_store::shard::max_record_bytes);
  if (!text.ok()) return text.error();
  if (!base::unicode::is_valid_utf8(*text)) {
    return base::error(fmt::format("Failed to read {}: stream did not contain valid UTF-8", path));
  }
  return text;
}

}  // namespace

// Reads, parses, checks the version and evaluates before it touches the workspace. The preview is
// computed in full first, so a failure at one of these steps leaves `ws` as it was.
base::Status cli_apply(workspace::Workspace& ws, std::string_view path, bool dry_run) {
  auto text = read_utf8_file(path);
  if (!text.ok()) return text.error();
  auto plan = read_plan_text(*text);
  if (!plan.ok()) return base::reworded(plan.error(), fmt::format("Invalid plan TOML: {}", plan.message()));
  if (plan->version != 1) return base::error(fmt::format("Unsupported plan version: {}", plan->version));
  auto preview = eval::evaluate_plan(ws, *plan);
  if (!preview.ok()) return preview.error();
  std::string out = fmt::format("Plan summary: {} action(s), {} issue match(es), {} conflict(s)\n",
                                preview->action_count, preview->match_count, preview->conflict_count);
  // The summary and its lines are printed before the conflict test, so the user sees which issues
  // collided even when the command then fails.
  for (const auto& line : preview->lines) out += line + "\n";
  print_out(out);
  // This comes before the dry-run branch, so a dry run of a plan with conflicts fails too.
  if (preview->conflict_count != 0) {
    return base::error(fmt::format("apply failed with {} conflict(s)", preview->conflict_count));
  }
  if (dry_run) {
    print_out("Dry run: no files changed.\n");
    return base::ok();
  }
  // The keys are views of the ids inside `ws.issues`. The loop that applies the changes assigns
  // only `source_file`, so neither the ids nor the indexes move under them.
  std::unordered_map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < ws.issues.size(); ++i) position.insert_or_assign(ws.issues[i].id, i);
  std::vector<std::pair<std::size_t, std::string>> changes;
  for (const auto& [id, target] : preview->moves) {
    const auto found = position.find(id);
    if (found != position.end()) changes.emplace_back(found->second, target);
  }
  for (auto& [index, target] : changes) ws.issues[index].source_file = std::move(target);
  return ws.save();
}

base::Result<std::string> cli_generate_plan(const workspace::Workspace& ws, cli::PlanKind kind) {
  cli::Plan plan;
  plan.version = 1;
  plan.action = kind.value == cli::PlanKind::Archive ? build::build_archive_plan(ws) : build::build_rebalance_plan(ws);
  // Sorts by type, then target: "archive-doc" before "keep-doc" before "move". The sort is stable,
  // so two moves to workbench.md stay in the order the builder gave them, and the same workspace
  // gives the same text.
  std::stable_sort(plan.action.begin(), plan.action.end(), [](const PlanAction& a, const PlanAction& b) {
    if (a.type != b.type) return a.type < b.type;
    return a.to < b.to;  // an absent `to` first
  });
  return write_plan_text(plan);
}

}  // namespace olvet::model::cli::plan

namespace olvet::model::cli::plan::eval {

namespace {

// Ignores ASCII case, so a selector label "Urgent" picks an issue labelled "urgent".
bool has_label_ascii(const Issue& issue, std::string_view label) {
  return std::any_of(issue.labels.begin(), issue.labels.end(),
                     [&](const std::string& l) { return base::unicode::ascii_iequals(l, label); });
}

// Lowers only the searched texts, so the caller must pass a needle already in ASCII lower case, as
// selects does. An empty needle is found in any text and therefore matches each issue.
bool contains_text(const Issue& issue, const std::string& needle) {
  const auto in = [&](std::string_view hay) { return base::unicode::ascii_lower(hay).find(needle) != std::string::npos; };
  if (in(issue.id) || in(issue.title) || in(issue.description) || in(issue.resolution)) return true;
  return std::any_of(issue.files.begin(), issue.files.end(), in) || std::any_of(issue.labels.begin(), issue.labels.end(), in);
}

}  // namespace

// The conditions are joined by "and", and each one that is set can only rule an issue out. An
// action with no match table selects nothing, but an empty match table sets no condition and
// selects the whole workspace.
bool selects(const PlanAction& action, const Issue& issue) {
  if (!action.match) return false;
  const PlanMatch& m = *action.match;
  if (!m.ids.empty() && std::find(m.ids.begin(), m.ids.end(), issue.id) == m.ids.end()) return false;
  // Both sides are normalised, so two spellings of one document path compare equal.
  if (m.doc && normalize_target_file(*m.doc) != normalize_target_file(issue.source_file)) return false;
  if (!m.statuses.empty() && std::none_of(m.statuses.begin(), m.statuses.end(), [&](const std::string& s) {
        return model_types::status_from_str(s) == issue.status;
      })) {
    return false;
  }
  // Needs no test for an empty list, since all_of over nothing is true. The `labels_any` test
  // below does need one, because none_of over nothing is also true and would reject the issue.
  if (!std::all_of(m.labels_all.begin(), m.labels_all.end(),
                   [&](const std::string& l) { return has_label_ascii(issue, l); })) {
    return false;
  }
  if (!m.labels_any.empty() && std::none_of(m.labels_any.begin(), m.labels_any.end(),
                                            [&](const std::string& l) { return has_label_ascii(issue, l); })) {
    return false;
  }
  if (m.text && !contains_text(issue, base::unicode::ascii_lower(*m.text))) return false;
  return true;
}

// Keeps the order of `match.ids` and does not remove repeats, so an unknown id listed twice is
// reported as two conflicts. The set holds views into `ws.issues`, which must stay unchanged
// during the call.
std::vector<std::string> find_missing_ids(const workspace::Workspace& ws, const PlanMatch& match) {
  std::unordered_set<std::string_view> known;
  for (const auto& issue : ws.issues) known.insert(issue.id);
  std::vector<std::string> missing;
  for (const auto& id : match.ids) {
    if (known.count(id) == 0) missing.push_back(id);
  }
  return missing;
}

// Separates two kinds of trouble: a malformed action ends the evaluation with an error, while an
// unknown or doubly matched issue is counted as a conflict and evaluation goes on, so one run
// lists them all.
base::Result<PlanPreview> evaluate_plan(const workspace::Workspace& ws, const cli::Plan& plan) {
  PlanPreview preview;
  // Ids already taken by an earlier action. It lives across the whole loop, which is what allows a
  // clash between two actions to be seen.
  std::unordered_set<std::string_view> claimed;
  for (const auto& action : plan.action) {
    if (!action.to) return base::error(fmt::format("Action {} is missing `to`", action.type));
    // A keep-doc action adds a line and nothing else. Its match is not evaluated and it claims no
    // issue, so it does not stop another action from moving issues out of that document.
    if (action.type == "keep-doc") {
      preview.lines.push_back(fmt::format("Keep doc {}", *action.to));
      continue;
    }
    if (action.type != "move" && action.type != "archive-doc") {
      return base::error(fmt::format("Unsupported action type: {}", action.type));
    }
    if (action.match) {
      for (const auto& id : find_missing_ids(ws, *action.match)) {
        ++preview.conflict_count;
        preview.lines.push_back(fmt::format("Conflict: [{}] does not exist", id));
      }
    }
    std::vector<const Issue*> selected;
    for (const auto& issue : ws.issues) {
      if (selects(action, issue)) selected.push_back(&issue);
    }
    // Counts matches per action, not distinct issues. If two actions both select one issue, the
    // match count is 2, the conflict count 1, and `moves` holds one entry, from the first action.
    preview.match_count += selected.size();
    preview.lines.push_back(fmt::format("{} -> {} ({})", action.type, *action.to, selected.size()));
    const std::string target = normalize_target_file(*action.to);
    for (const Issue* issue : selected) {
      if (!claimed.insert(issue->id).second) {
        ++preview.conflict_count;
        preview.lines.push_back(fmt::format("Conflict: [{}] matched multiple actions", issue->id));
        continue;
      }
      preview.moves.emplace_back(issue->id, target);
    }
  }
  preview.action_count = plan.action.size();
  return preview;
}

}  // namespace olvet::model::cli::plan::eval

namespace olvet::model::cli::plan::build {

namespace {

// Fills both `to` and `match`, so a generated action passes the missing `to` check when the file
// is applied later.
PlanAction action_of(std::string type, std::string to, eval::PlanMatch match) {
  return PlanAction{std::move(type), std::move(to), std::move(match)};
}

}  // namespace

// Gives one element per issue in workspace order, repeats included; a caller that wants distinct
// documents must reduce the list, as build_archive_plan does with a set.
std::vector<std::string> docs_with_issues(const workspace::Workspace& ws) {
  std::vector<std::string> docs;
  docs.reserve(ws.issues.size());
  for (const auto& issue : ws.issues) docs.push_back(issue.source_file);
  return docs;
}

// Chooses by how much of a document is done. With three issues: none open gives "archive-doc" for
// the document, one open gives a "move" of the done ones, and three open gives no action. A
// declined issue counts as not done here.
std::vector<PlanAction> build_archive_plan(const workspace::Workspace& ws) {
  const auto all = docs_with_issues(ws);
  const std::set<std::string> docs(all.begin(), all.end());
  std::vector<PlanAction> actions;
  for (const auto& doc : docs) {
    std::size_t total = 0;
    std::size_t not_done = 0;
    for (const auto& issue : ws.issues) {
      if (issue.source_file != doc) continue;
      ++total;
      if (issue.status != Status::Done) ++not_done;
    }
    const std::string normalized = normalize_target_file(doc);
    // A document already under archive/ keeps its path, so the prefix is not added twice.
    std::string target = normalized.starts_with("archive/") ? normalized : "archive/" + normalized;
    eval::PlanMatch match;
    match.doc = doc;
    if (not_done == 0) {
      actions.push_back(action_of("archive-doc", std::move(target), std::move(match)));
    } else if (not_done < total) {
      match.statuses = {"done"};
      actions.push_back(action_of("move", std::move(target), std::move(match)));
    }
  }
  return actions;
}

// Works in two passes: issues that are not done but sit in the archive are each moved out, and
// documents outside it that hold such issues are marked as kept.
std::vector<PlanAction> build_rebalance_plan(const workspace::Workspace& ws) {
  std::vector<PlanAction> actions;
  std::set<std::string> kept;
  for (const auto& issue : ws.issues) {
    if (issue.status == Status::Done) continue;
    const std::string& doc = issue.source_file;
    // The folder prefix must match exactly, while the single file archive.md is recognised
    // whatever its ASCII case.
    const bool archived = doc.starts_with("archive/") || base::unicode::ascii_iequals(doc, "archive.md");
    if (!archived) {
      kept.insert(doc);
      continue;
    }
    eval::PlanMatch match;
    // Selects by id, not by document, so the done issues of the same archive file stay where they
    // are.
    match.ids = {issue.id};
    actions.push_back(action_of("move", issue.status == Status::Backlog ? "roadmap.md" : "workbench.md", std::move(match)));
  }
  // `kept` is a sorted set, so a document gets one keep-doc action however many unfinished issues
  // it holds.
  for (const auto& doc : kept) {
    eval::PlanMatch match;
    match.doc = doc;
    match.statuses = {"active", "backlog"};
    actions.push_back(action_of("keep-doc", doc, std::move(match)));
  }
  return actions;
}

}  // namespace olvet::model::cli::plan::build
