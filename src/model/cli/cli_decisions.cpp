/*
 * Carries out the `decision` commands on a loaded workspace. Commands that change records check
 * their input first, alter ws.decisions in memory, call ws.save() and print the success line last;
 * delete goes through ws.delete_decision instead. Commands that read take a const workspace and
 * print a text built as one string. Failures go back as a base::Status, except in show and adr,
 * which print a missing id themselves. The second half builds a TOML draft: draft_description
 * writes the prose, decision_issue_draft places it in a `[[command]]` table, and the string
 * helpers choose a quoting that suits the text.
 */
#include "src/model/cli/cli_decisions.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/unicode.hpp"
#include "src/model/cli/console.hpp"
#include "src/model/model_ids.hpp"
#include "src/model/project_store/types.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::cli::cli_decisions {

namespace {

namespace unicode = base::unicode;
namespace sd = service_decisions;
using model_types::Decision;
using model_types::DecisionStatus;

using console::print_err;
using console::print_out;

// The error for commands that return a base::Status; report_missing uses the same wording for
// those that print the failure themselves.
base::Error not_found(std::string_view id) { return base::error(fmt::format("Decision {} not found", id)); }

// The first decision whose id equals the argument byte for byte.
template <class Decisions>
auto find_decision(Decisions& decisions, std::string_view id) {
  // The container type is a template parameter so that one search serves a const workspace as well
  // as a mutable one, whose record the caller then changes through the iterator.
  return std::find_if(decisions.begin(), decisions.end(), [id](const Decision& d) { return d.id == id; });
}

// Gives a pointer into ws.decisions, or null for an unknown id. The pointer holds until that
// vector changes, so use it before a decision is added or removed.
const Decision* lookup(const workspace::Workspace& ws, std::string_view id) {
  auto it = find_decision(ws.decisions, id);
  return it == ws.decisions.end() ? nullptr : &*it;
}

// Only edit, delete and set check the form; the others just do not find an ill-formed id.
base::Status check_decision_id(std::string_view id) {
  // Two conditions must hold: the id parses, and its category is exactly "DEC". An id of another
  // category is refused even though it parses.
  auto parsed = model_ids::parse_categorical_issue_id(id);
  if (parsed && parsed->first == "DEC") return base::ok();
  return base::error(fmt::format("'{}' is not a valid decision ID (expected DEC-N)", id));
}

// The line feed goes to standard error but not into the returned message. A returned value tells
// the caller that the user has already seen the failure.
std::optional<ReportedFailure> report_missing(std::string_view id) {
  const std::string message = fmt::format("Decision {} not found", id);
  print_err(message + "\n");
  return ReportedFailure{message};
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  return fmt::format("{}", fmt::join(items, separator));
}

}  // namespace

// Acts as a check ahead of a change: the filter's result serves the note alone, and callers hand
// their original label list on to the service. Unknown labels do not make it fail.
base::Status warn_stripped_decision_labels(const std::vector<std::string>& labels) {
  auto filtered = project_store::types::filter_decision_labels(labels);
  if (!filtered) return filtered.error();
  if (!filtered->stripped.empty()) {
    print_err(fmt::format("Note: unknown decision label(s) stripped: {}. Valid: {}\n", joined(filtered->stripped, ", "),
                          project_store::types::decision_label_key_list()));
  }
  return base::ok();
}

base::Status cli_decision_new(workspace::Workspace& ws, const sd::NewDecisionInput& input) {
  // Runs before the decision is built, so a refused label list leaves the workspace as it was.
  if (auto warned = warn_stripped_decision_labels(input.labels); !warned) return warned;
  auto decision = sd::build_decision(ws, input);
  if (!decision) return decision.error();
  // Copied now because the next line moves the decision away, and the success message still needs
  // the id.
  const std::string id = decision->id;
  ws.decisions.push_back(std::move(*decision));
  if (auto saved = ws.save(); !saved) return saved;
  print_out(fmt::format("Created decision [{}]\n", id));
  return base::ok();
}

// An empty store and a filter without matches get different messages, so the user can tell which
// it was. The search text is lower-cased here, while the label goes to the filter as given.
void cli_decision_list(const workspace::Workspace& ws, const std::optional<std::string>& label,
                       const std::optional<std::string>& text) {
  if (ws.decisions.empty()) {
    print_out("No decision records.\n");
    return;
  }
  std::optional<std::string> lowered;
  if (text) lowered = unicode::to_lower(*text);
  const std::vector<Decision> selected = sd::filter_decisions(ws.decisions, label, lowered);
  if (selected.empty()) {
    print_out("No decision records match the filter.\n");
    return;
  }
  std::string out;
  for (const Decision& d : selected) {
    const std::string tags = d.tags.empty() ? std::string() : fmt::format("  [{}]", joined(d.tags, ", "));
    // The status is padded to 12 columns so that titles line up: a label of 8 characters gets 4
    // more spaces. Tags bring their own two leading spaces, so a decision without tags leaves no
    // trailing blanks.
    out += fmt::format("[{}] {:<12} {}{}\n", d.id, model_types::decision_status_label(d.status), d.title, tags);
  }
  print_out(out);
}

std::optional<ReportedFailure> cli_decision_show(const workspace::Workspace& ws, std::string_view id) {
  const Decision* d = lookup(ws, id);
  if (d == nullptr) return report_missing(id);
  std::string out = fmt::format("[{}] {}\nStatus: {}\nRecorded: {}\n", d->id, d->title,
                                model_types::decision_status_label(d->status), d->recorded_at);
  if (d->supersedes) out += fmt::format("Supersedes: {}\n", *d->supersedes);
  if (d->superseded_by) out += fmt::format("Superseded by: {}\n", *d->superseded_by);
  // The array order is the printed order, and the pointers spare a copy of the fields. A list
  // without items prints no line.
  const std::pair<std::string_view, const std::vector<std::string>*> lists[] = {
      {"Tags", &d->tags}, {"Related issues", &d->related_issues}, {"Related files", &d->related_files}};
  for (const auto& [heading, items] : lists) {
    if (!items->empty()) out += fmt::format("{}: {}\n", heading, joined(*items, ", "));
  }
  // Unlike the lists above, these headings are printed even when their text is empty; the
  // supporting note below is left out when blank.
  const std::pair<std::string_view, const std::string*> sections[] = {
      {"Decision", &d->decision},         {"Problem", &d->problem},
      {"Scope", &d->scope},               {"Rule", &d->rule},
      {"Consequences", &d->consequences}, {"Alternatives Rejected", &d->alternatives_rejected},
      {"Operational Impact", &d->operational_impact}};
  for (const auto& [heading, text] : sections) out += fmt::format("\n{}\n{}\n", heading, *text);
  if (!unicode::is_blank(d->supporting_note)) out += fmt::format("\nSupporting Note\n{}\n", d->supporting_note);
  print_out(out);
  return std::nullopt;
}

std::optional<ReportedFailure> cli_decision_adr(const workspace::Workspace& ws, std::string_view id) {
  const Decision* d = lookup(ws, id);
  if (d == nullptr) return report_missing(id);
  print_out(sd::adr_markdown(*d));
  return std::nullopt;
}

// Any status but Superseded may become Accepted, and accepting an accepted decision simply saves
// again. The superseded check comes before the assignment, so a refusal changes nothing.
base::Status cli_decision_accept(workspace::Workspace& ws, std::string_view id) {
  auto it = find_decision(ws.decisions, id);
  if (it == ws.decisions.end()) return not_found(id);
  if (it->status == DecisionStatus::Superseded) {
    return base::error(fmt::format("Decision {} is superseded and cannot be accepted", id));
  }
  it->status = DecisionStatus::Accepted;
  if (auto saved = ws.save(); !saved) return saved;
  print_out(fmt::format("Accepted [{}]\n", id));
  return base::ok();
}

// Takes any status word that parses, without comparing it to the current status as accept does.
// The status is parsed before the id is checked, so when both are wrong the status error is the
// one returned.
base::Status cli_decision_set_status(workspace::Workspace& ws, std::string_view id, std::string_view status) {
  auto parsed = model_types::decision_status_from_str(status);
  if (!parsed) return parsed.error();
  if (auto checked = check_decision_id(id); !checked) return checked;
  auto it = find_decision(ws.decisions, id);
  if (it == ws.decisions.end()) return not_found(id);
  it->status = *parsed;
  if (auto saved = ws.save(); !saved) return saved;
  print_out(fmt::format("Decision [{}] status → {}\n", id, model_types::decision_status_label(*parsed)));
  return base::ok();
}

base::Status cli_decision_supersede(workspace::Workspace& ws, std::string_view old_id, std::string_view new_id,
                                    std::string_view reason) {
  // A reason of nothing but whitespace counts as missing, and it is refused before either decision
  // is touched.
  const std::string trimmed = unicode::trim(reason);
  if (trimmed.empty()) {
    return base::error(
        "supersession requires a recorded reason (why the old decision is replaced) — DEC-12/DECI-01");
  }
  if (auto done = sd::supersede_decision(ws.decisions, old_id, new_id); !done) return done;
  // The reason is applied after the supersession itself has succeeded. The loop hands over each
  // decision with both ids and makes no choice itself; a single save then writes the link and the
  // reason together.
  for (Decision& d : ws.decisions) sd::apply_supersede_reason(d, old_id, new_id, trimmed);
  if (auto saved = ws.save(); !saved) return saved;
  print_out(fmt::format("Superseded [{}] → [{}]\n", old_id, new_id));
  return base::ok();
}

base::Status cli_decision_delete(workspace::Workspace& ws, std::string_view id, bool confirm) {
  if (auto checked = check_decision_id(id); !checked) return checked;
  // The id's form is checked first, so an ill-formed id is reported as such even without the
  // confirmation.
  if (!confirm) {
    return base::error(fmt::format("Pass --confirm to permanently delete [{}]. This cannot be undone.", id));
  }
  // The removed record comes back from the call, which is how the message can still show its
  // title.
  auto removed = ws.delete_decision(id);
  if (!removed) return removed.error();
  print_out(fmt::format("Deleted [{}] {}\n", id, removed->title));
  return base::ok();
}

base::Status cli_decision_edit(workspace::Workspace& ws, std::string_view id, const sd::DecisionPatch& patch) {
  if (auto checked = check_decision_id(id); !checked) return checked;
  // Labels are checked when the patch carries them; an edit that leaves them alone prints no label
  // note.
  if (patch.labels) {
    if (auto warned = warn_stripped_decision_labels(*patch.labels); !warned) return warned;
  }
  if (auto patched = sd::patch_decision(ws.decisions, id, patch); !patched) return patched;
  if (auto saved = ws.save(); !saved) return saved;
  print_out(fmt::format("Updated [{}]\n", id));
  return base::ok();
}

// ----- the draft of an implementation issue ---------------------------------------------

namespace {

// Takes an unsigned char on purpose: with a signed char, the bytes of multi-byte UTF-8 characters
// would be negative and pass for controls.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A draft's basic strings lose their carriage returns; other controls are escaped, so
// the draft stays TOML that `batch` can read.
unicode::EscapeStyle draft_string(std::string_view raw) {
  return {.backslashed = "\\\"", .controls = unicode::EscapeStyle::Controls::Toml, .raw = raw, .dropped = "\r"};
}

// A section counts unless it is blank or exactly "None." once trimmed.
bool counts(std::string_view text) {
  const std::string_view trimmed = unicode::trim_view(text);
  // The match is exact: " None.\n" does not count, while "None" without the full stop or "none."
  // does.
  return !trimmed.empty() && trimmed != "None.";
}

// Trims the end alone, so indentation on the first line survives and the caller's own line feed
// decides the spacing.
std::string_view written(std::string_view text) { return unicode::trim_end_view(text); }

// Starts with two fixed labels and adds the tags in order, ignoring ASCII case for duplicates.
// Tags "Decision", " cli " and "CLI" give "decision, generated-draft, cli": the first matches a
// fixed label, the last matches "cli".
std::string label_list(const std::vector<std::string>& tags) {
  std::vector<std::string> labels = {"decision", "generated-draft"};
  for (const std::string& tag : tags) {
    std::string trimmed = unicode::trim(tag);
    if (trimmed.empty()) continue;
    const bool seen = std::any_of(labels.begin(), labels.end(),
                                  [&](const std::string& label) { return unicode::ascii_iequals(label, trimmed); });
    if (!seen) labels.push_back(std::move(trimmed));
  }
  return joined(labels, ", ");
}

}  // namespace

// Builds the sections in a fixed order and leaves out those whose text does not count. The fixed
// acceptance text at the end closes with a line feed, so the result is non-empty and ends in one
// even for a bare decision.
std::string draft_description(const Decision& d) {
  std::string out;
  if (counts(d.scope)) {
    std::string scope = unicode::trim(d.scope);
    // The concrete change has to stay on one line, so a scope of "One\nTwo" becomes "One Two".
    std::replace(scope.begin(), scope.end(), '\n', ' ');
    out += fmt::format("**Concrete change:** Honor {} ({}): {}\n", d.id, d.title, scope);
  } else {
    out += fmt::format("**Concrete change:** Make the smallest implementation change needed to honor {} ({}).\n",
                       d.id, d.title);
  }
  out += fmt::format("**Main surface:** {}\n",
                     d.related_files.empty() ? std::string("To be identified during review — the decision named "
                                                           "no related files.")
                                             : joined(d.related_files, ", "));
  out += fmt::format(
      "**Proof of done:** The created work preserves decision ref {} and the generated batch applies cleanly after "
      "human review.\n",
      d.id);
  out += "**Out of scope:** Automatic application, unreviewed decomposition, and policy changes beyond the accepted "
         "decision.\n";
  out += fmt::format("\nPurpose\nImplement the accepted ADR recorded in {}: {}.\n", d.id, d.title);
  if (counts(d.decision)) out += fmt::format("{}\n", written(d.decision));
  const std::pair<std::string_view, const std::string*> sections[] = {{"Problem", &d.problem},
                                                                      {"Rule", &d.rule},
                                                                      {"Consequences", &d.consequences},
                                                                      {"Operational impact", &d.operational_impact}};
  for (const auto& [heading, text] : sections) {
    if (counts(*text)) out += fmt::format("\n{}\n{}\n", heading, written(*text));
  }
  // One file to a line here, whereas the main surface line above lists the same files separated by
  // commas.
  if (!d.related_files.empty()) out += fmt::format("\nRelevant files\n{}\n", joined(d.related_files, "\n"));
  out += "\nDependencies\n";
  if (!d.related_issues.empty()) {
    out += fmt::format(
        "Related issues are linked for context; convert any true blocker to depends_on during review: {}\n",
        joined(d.related_issues, ", "));
  } else {
    out += "No blocking dependencies inferred from the decision record.\n";
  }
  out += fmt::format(
      "\nAcceptance\n- The implementation preserves decision ref {} on the issue.\n- The generated batch applies after "
      "human review.\n- Related files, labels, and issue links from the decision remain visible on the created "
      "work.\n",
      d.id);
  return out;
}

namespace {

// The literal form holds no "'''" and no control character but tab, line feed and a
// carriage return right before a line feed.
bool fits_literal(std::string_view text) {
  // A literal string has no escapes, so three single quotes in the text would close it early.
  if (text.find("'''") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!is_control(c) || c == '\t' || c == '\n') continue;
    // A carriage return at the very end, or before anything but a line feed, falls through and
    // rules the literal form out.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    return false;
  }
  return true;
}

// Prefers the literal form, where backslashes and quotes stay readable, and falls back to an
// escaped basic string. TOML drops the line feed right after the opening quotes, so the value
// starts with the text itself.
std::string multi_line_string(std::string_view text) {
  if (fits_literal(text)) return fmt::format("'''\n{}'''", text);
  // Line feeds and tabs are passed as raw here so that the escaped form still reads as several
  // lines.
  return "\"\"\"\n" + unicode::escaped(text, draft_string("\n\t")) + "\"\"\"";
}

// The comment line ends at its line feed: no control character may stand in it.
std::string comment_text(std::string_view text) {
  std::string out(text);
  // Replaces byte for byte, so the length stays. A title "a\nb" becomes "a b"; otherwise "b" would
  // start a TOML line of its own.
  for (char& ch : out) {
    if (is_control(static_cast<unsigned char>(ch))) ch = ' ';
  }
  return out;
}

}  // namespace

// With no raw characters allowed, the result fits on one line, as the `name = value` lines of the
// draft need.
std::string toml_basic_string(std::string_view text) { return "\"" + unicode::escaped(text, draft_string({})) + "\""; }

std::string decision_issue_draft(const Decision& d, std::string_view category, std::string_view document) {
  // Quotes the value itself, so callers pass plain text; a value escaped beforehand would be
  // escaped twice.
  auto key = [](std::string_view name, std::string_view value) {
    return fmt::format("{} = {}\n", name, toml_basic_string(value));
  };
  std::string out = fmt::format("# Generated from decision [{}]: {}\n", d.id, comment_text(d.title));
  out += "# Review and edit this draft, then apply with: olvet batch <file>\n";
  out += "version = 1\n\n[[command]]\n";
  out += key("op", "new");
  out += key("category", unicode::ascii_lower(unicode::trim_view(category)));
  out += key("title", fmt::format("Implement: {}", d.title));
  out += key("status", "backlog");
  out += key("decisions", d.id);
  // File, links and files are optional keys, written when there is something to put in them.
  // Labels need no such test, since label_list starts with two fixed entries.
  const std::string_view file = unicode::trim_view(document);
  if (!file.empty()) out += key("file", file);
  out += key("labels", label_list(d.tags));
  if (!d.related_issues.empty()) out += key("links", joined(d.related_issues, ", "));
  if (!d.related_files.empty()) out += key("files", joined(d.related_files, ", "));
  out += fmt::format("description = {}\n", multi_line_string(draft_description(d)));
  return out;
}

base::Status cli_decision_draft_issues(const workspace::Workspace& ws, std::string_view id, std::string_view category,
                                       std::string_view document, bool allow_non_accepted) {
  const Decision* d = lookup(ws, id);
  if (d == nullptr) return not_found(id);
  // The status test stands here and not in decision_issue_draft, so that function drafts whatever
  // it is given. On refusal nothing reaches standard output.
  if (!allow_non_accepted && d->status != DecisionStatus::Accepted) {
    return base::error(fmt::format(
        "Decision {} is {} (not accepted). Use --allow-non-accepted to generate a draft anyway.", id,
        model_types::decision_status_word(d->status)));
  }
  print_out(decision_issue_draft(*d, category, document));
  return base::ok();
}

}  // namespace olvet::model::cli::cli_decisions
