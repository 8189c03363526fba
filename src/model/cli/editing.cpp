/*
 * Carries out `edit`: it turns command-line options into a patch for one issue, applies it and
 * saves. Texts come inline or from a file through resolve_text_input, comma-separated lists
 * through batch::parse_csv, and the references are checked against the workspace and the
 * registered linked projects. These checks come before the issue is changed, so bad input stops
 * the command with the issue as it was. The outcome carries warnings and a flag for the caller to
 * show, and to_json gives its JSON form.
 */
#include "src/model/cli/editing.hpp"

#include <algorithm>
#include <cstdio>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/cli/cli_render_catalog.hpp"
#include "src/model/cli/input_replay.hpp"
#include "src/model/cli/support.hpp"
#include "src/model/model_cross_refs.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/service/update.hpp"
#include "src/model/service_people.hpp"

namespace olvet::model::cli::editing {

using model_types::DecisionStatus;
using model_types::Issue;
using model_types::Status;

// The ordered type keeps keys as inserted, so the id comes first. The warnings key is absent when
// there are none, while tier_invalidated is present in either case.
void to_json(nlohmann::ordered_json& out, const EditOutcome& outcome) {
  out = nlohmann::ordered_json::object();
  out["id"] = outcome.id;
  if (!outcome.warnings.empty()) out["warnings"] = outcome.warnings;
  out["tier_invalidated"] = outcome.tier_invalidated;
}

namespace {

void print_err(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// The pointer leads into ws.issues and is null for an unknown id; do not keep it across a change
// of that vector.
const Issue* find_issue(const workspace::Workspace& ws, std::string_view id) {
  const auto found = std::find_if(ws.issues.begin(), ws.issues.end(), [&](const Issue& i) { return i.id == id; });
  return found == ws.issues.end() ? nullptr : &*found;
}

const model_types::Decision* find_decision(const workspace::Workspace& ws, std::string_view id) {
  const auto found =
      std::find_if(ws.decisions.begin(), ws.decisions.end(), [&](const auto& d) { return d.id == id; });
  return found == ws.decisions.end() ? nullptr : &*found;
}

}  // namespace

// An empty optional means that neither option was given, which differs from a given but empty
// text. Inline text wins no priority over a file: giving both is an error.
base::Result<std::optional<std::string>> resolve_text_input(std::string_view label,
                                                            const std::optional<std::string>& inline_text,
                                                            const std::optional<std::string>& file) {
  if (inline_text && file) {
    return base::error(fmt::format("Use either --{0} or --{0}-file, not both (got {1})", label, *file));
  }
  if (inline_text) {
    // Looks for the two characters backslash and n, not for a line feed. The text is still used as
    // written; the warning changes nothing.
    if (inline_text->find("\\n") != std::string::npos) {
      print_err(fmt::format("Warning: --{0} contains literal '\\n' (backslash-n). If you intended newlines, use "
                            "--{0}-file to pass text from a file instead.\n",
                            label));
    }
    return std::optional<std::string>(*inline_text);
  }
  if (!file) return std::optional<std::string>();
  base::Result<std::string> text = std::string();
  // Content already held for this path is used in place of a second read, which matters for inputs
  // such as pipes that can be read once.
  if (auto earlier = input_replay::read_earlier(*file)) {
    text = std::move(*earlier);
  } else {
    std::error_code kind_ec;
    // Noted before the read, since a pipe or terminal cannot give its content again. The
    // error_code overload does not throw, and a path that does not exist also counts as not
    // regular.
    if (!std::filesystem::is_regular_file(*file, kind_ec)) input_replay::note_unrepeatable_input();
    text = base::atomic_file::read_file(*file);
  }
  if (!text.ok()) {
    // The reader names the path itself; this message names the field as well.
    std::string_view cause = text.message();
    const std::string prefix = fmt::format("Failed to read {}: ", std::filesystem::path(*file).string());
    // Without this the path would appear twice. For a title from a.txt, "Failed to read a.txt: X"
    // is cut to "X" and becomes "Failed to read title from a.txt: X". A message with another
    // beginning is kept whole.
    if (cause.substr(0, prefix.size()) == prefix) cause.remove_prefix(prefix.size());
    return base::error(fmt::format("Failed to read {} from {}: {}", label, *file, cause));
  }
  // Checked for both sources, the earlier content and the fresh read.
  if (!base::unicode::is_valid_utf8(*text)) {
    return base::error(fmt::format("Failed to read {} from {}: stream did not contain valid UTF-8", label, *file));
  }
  return std::optional<std::string>(std::move(*text));
}

// Stops at the first bad reference. Cross-project references are checked for form and a registered
// project, but the issue in that project is not looked up; local ones must have a valid id and
// exist in the workspace.
base::Status validate_reference_values(const workspace::Workspace& ws, std::string_view own_id,
                                       const std::vector<std::string>& refs, std::string_view label) {
  // Read once, and only when a cross-project ref needs it.
  std::optional<std::set<std::string>> linked_keys;
  for (const std::string& ref : refs) {
    const auto colon = ref.find(':');
    // A colon at position 0 names no project, so ":X" goes on to the local id check, while "app:X"
    // is taken as cross-project.
    if (colon != std::string::npos && colon > 0) {
      auto parsed = model_cross_refs::validate_cross_project_ref(ref);
      if (!parsed.ok()) return parsed.error();
      if (!linked_keys) linked_keys = cli_render_catalog::linked_project_keys(ws.root);
      if (!linked_keys->contains(parsed->first)) {
        return base::error(
            fmt::format("Invalid {} ref '{}': linked project '{}' is not registered", label, ref, parsed->first));
      }
      continue;
    }
    if (!model_ids::is_valid_issue_id(ref)) return base::error(fmt::format("Invalid {} ref '{}'", label, ref));
    // The issue's own id is accepted without looking it up in the workspace.
    if (ref == own_id) continue;
    if (!ws.holds_issue(ref)) {
      return base::error(fmt::format("Invalid {} ref '{}': local issue not found", label, ref));
    }
  }
  return base::ok();
}

// Checks form, then existence, then status, and returns the first failure. Superseded is the one
// status refused.
base::Status validate_decision_refs(const workspace::Workspace& ws, const std::vector<std::string>& refs) {
  for (const std::string& ref : refs) {
    const auto parsed = model_ids::parse_categorical_issue_id(ref);
    if (!parsed || parsed->first != "DEC") return base::error(fmt::format("Invalid decision ref '{}'", ref));
    const auto* decision = find_decision(ws, ref);
    if (decision == nullptr) return base::error(fmt::format("Invalid decision ref '{}': decision not found", ref));
    if (decision->status == DecisionStatus::Superseded) {
      return base::error(fmt::format("Invalid decision ref '{}': superseded decisions cannot be referenced", ref));
    }
  }
  return base::ok();
}

// Compares the links the issue has now with the new list, so it must run before the update. With
// DEC-1 and DEC-2 linked and a new list of DEC-2, DEC-1 is looked at; a decision that is gone or
// superseded gives no warning.
std::vector<std::string> dropped_accepted_decision_links(const workspace::Workspace& ws, std::string_view issue_id,
                                                         const std::vector<std::string>& new_refs) {
  std::vector<std::string> warnings;
  const Issue* issue = find_issue(ws, issue_id);
  if (issue == nullptr) return warnings;
  for (const std::string& ref : issue->decision_refs) {
    if (std::find(new_refs.begin(), new_refs.end(), ref) != new_refs.end()) continue;
    const auto* decision = find_decision(ws, ref);
    if (decision == nullptr || decision->status == DecisionStatus::Superseded) continue;
    warnings.push_back(fmt::format(
        "edit drops decision link {0}, which is still accepted. --decisions replaces the whole list; restate {0} in "
        "--decisions if the link should remain.",
        ref));
  }
  return warnings;
}

base::Result<EditOutcome> cli_edit(workspace::Workspace& ws, std::string_view id, const EditArgs& args) {
  // Arguments equal to a default-constructed EditArgs mean that no option was given.
  if (args == EditArgs{}) {
    return base::error("edit requires explicit field options; markdown editor mode has been removed");
  }
  auto title = resolve_text_input("title", args.title, args.title_file);
  if (!title.ok()) return title.error();
  auto description = resolve_text_input("description", args.description, args.description_file);
  if (!description.ok()) return description.error();
  auto resolution = resolve_text_input("resolution", args.resolution, args.resolution_file);
  if (!resolution.ok()) return resolution.error();

  // These stay empty when their option is absent, so the patch can tell an unmentioned list from
  // one given without entries.
  std::optional<std::vector<std::string>> links;
  std::optional<std::vector<std::string>> depends_on;
  std::optional<std::vector<std::string>> decisions;
  if (args.links) links = batch::parse_csv(*args.links);
  if (args.depends_on) depends_on = batch::parse_csv(*args.depends_on);
  if (args.decisions) decisions = batch::parse_csv(*args.decisions);

  std::optional<Status> status;
  if (args.status) {
    auto parsed = support::parse_cli_status(*args.status);
    if (!parsed.ok()) return parsed.error();
    // Done is refused here because that step belongs to `olvet land`.
    if (*parsed == Status::Done) {
      return base::error(
          fmt::format("Use `olvet land {}` to mark an issue done once it is accepted into the main branch", id));
    }
    status = *parsed;
  }
  if (links) {
    if (auto checked = validate_reference_values(ws, id, *links, "links"); !checked.ok()) return checked.error();
  }
  if (depends_on) {
    if (auto checked = validate_reference_values(ws, id, *depends_on, "depends_on"); !checked.ok()) {
      return checked.error();
    }
  }
  std::vector<std::string> warnings;
  if (decisions) {
    if (auto checked = validate_decision_refs(ws, *decisions); !checked.ok()) return checked.error();
    warnings = dropped_accepted_decision_links(ws, id, *decisions);
  }

  service::IssuePatch patch;
  patch.title = std::move(*title);
  if (args.labels) patch.labels = batch::parse_csv(*args.labels);
  if (args.files) patch.files = batch::parse_csv(*args.files);
  patch.links = std::move(links);
  patch.depends_on = std::move(depends_on);
  patch.decision_refs = std::move(decisions);
  patch.description = std::move(*description);
  patch.resolution = std::move(*resolution);
  patch.target_file = args.file;
  patch.status = status;

  // Done ahead of the lookup below, so that no pointer into ws.issues is held across a call that
  // may change ws.
  if (status == Status::Active) {
    if (auto loaded = ws.load_active_issues(); !loaded.ok()) return loaded.error();
  }
  const Issue* issue = find_issue(ws, id);
  // Has to come before the update: afterwards the issue would already hold the patched values and
  // there would be no difference to find. An unknown id gives false here without an error.
  const bool tier_invalidated = issue != nullptr && service::patch_invalidates_shape(*issue, patch);

  if (auto updated = service::update_issue_by_id(ws.issues, id, patch); !updated.ok()) return updated.error();
  if (args.owner) {
    // An empty owner text asks for the owner to be removed, passed on as no value. This follows
    // the update and precedes the save, so one save covers both changes.
    const std::optional<std::string> owner = args.owner->empty() ? std::nullopt : args.owner;
    if (auto owned = service_people::set_issue_owner(ws, id, owner); !owned.ok()) return owned.error();
  }
  if (auto saved = ws.save(); !saved.ok()) return saved.error();
  return EditOutcome{std::string(id), std::move(warnings), tier_invalidated};
}

}  // namespace olvet::model::cli::editing
