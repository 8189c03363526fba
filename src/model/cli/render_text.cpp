/*
 * Prints the issue list, the card of one issue and the file heatmap as terminal text. The list and
 * the card take their content from `sorted_issues` and `issue_view`, so selection, order and
 * computed fields are those of the returned records. Rows are gathered in a string before they go
 * to the stream. `one_line` keeps a stored field on its own row, while the finished card passes
 * once more through the form that keeps line breaks. Grouped printing depends on the issues
 * arriving sorted by the key it groups on, which is why `by_document` goes to both the sort and
 * the printer.
 */
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/cli/render.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace.hpp"
#include "src/model/workspace/workspace_support.hpp"

namespace olvet::model::cli::render {

namespace {

using model_types::Issue;
using model_types::Status;

constexpr std::size_t kSummaryChars = 80;
// The width that paths are padded to; longer ones are not cut.
constexpr std::size_t kHeatmapPathChars = 40;

std::string_view status_label(Status status) { return base::enum_words::label(status); }

// A stored text on one terminal line: no control character reaches the terminal.
std::string one_line(std::string_view text) { return base::unicode::terminal_text(text); }

// A list column: entries joined with "," or "-" when there are none.
std::string column(const std::vector<std::string>& values) {
  // The "-" keeps the column in place, so compact rows do not shift when a list is empty.
  return values.empty() ? std::string("-") : one_line(fmt::format("{}", fmt::join(values, ",")));
}

std::string column(const std::optional<std::string>& value) { return value ? one_line(*value) : std::string("-"); }

// Unlike `column`, an empty list gives an empty string; the card tests its lists first and leaves
// the whole line out.
std::string joined(const std::vector<std::string>& values) { return one_line(fmt::format("{}", fmt::join(values, ", "))); }

// The first `count` code points of the text, never splitting a UTF-8 sequence.
std::string_view first_code_points(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  // Called for its effect on `pos`, which it moves past one code point; the decoded value is not
  // needed.
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) base::unicode::decode_utf8(text, pos);
  return text.substr(0, pos);
}

// The first line holding more than white space, cut to 80 characters; empty when none.
std::string summary_line(std::string_view statement) {
  std::size_t start = 0;
  // The `<=` allows one pass over an empty last line; `start` then becomes size + 1 and the loop
  // ends. For "\n  \nUse X" the lines start at 0, 1 and 4, the first two are blank, and "Use X" is
  // returned.
  while (start <= statement.size()) {
    // Without a further line break `find` gives `npos`, which the minimum turns into the end of
    // the text.
    const std::size_t end = std::min(statement.find('\n', start), statement.size());
    std::string_view line = statement.substr(start, end - start);
    // Drops the first half of a CRLF ending, which would otherwise count towards the limit.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!base::unicode::is_blank(line)) {
      // A line of exactly 80 code points is returned whole; one of 81 becomes its first 80 and an
      // ellipsis.
      if (base::unicode::code_point_count(line) <= kSummaryChars) return std::string(line);
      return fmt::format("{}…", first_code_points(line, kSummaryChars));
    }
    start = end + 1;
  }
  return {};
}

void print_compact(const std::vector<const Issue*>& issues, std::ostream& out) {
  std::string text;
  for (const Issue* issue : issues) {
    const Issue& i = *issue;
    // Twelve columns in fixed order with the title last. Anything that splits these rows by
    // position depends on that order.
    fmt::format_to(std::back_inserter(text), "{} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {}\n", i.id,
                   status_label(i.status), column(i.recorded_at), column(i.closed_at), one_line(i.source_file),
                   column(i.labels), column(i.files), column(i.links), column(i.depends_on), column(i.decision_refs),
                   column(i.owner_id), one_line(i.title));
  }
  out << text;
}

void print_grouped(const workspace::Workspace& ws, const std::vector<const Issue*>& issues, bool by_document,
                   std::ostream& out) {
  std::string text;
  std::string group;
  // The issues of one document sort together, so its display name is made once per run.
  const std::string* named_document = nullptr;
  std::string document_name;
  for (const Issue* issue : issues) {
    const Issue& i = *issue;
    std::string_view key = status_label(i.status);
    if (by_document) {
      // Compares the stored names through a pointer into the workspace's issue, which outlives the
      // loop, so no name is copied. Null means that no name has been made yet.
      if (named_document == nullptr || *named_document != i.source_file) {
        document_name = workspace::workspace_support::document_display_name(i.source_file);
        named_document = &i.source_file;
      }
      key = document_name;
    }
    // A heading appears only when the key changes, so unsorted input would repeat headings.
    // `group` starts empty, which makes the first non-empty key print its heading. Neighbouring
    // documents with the same display name share one heading.
    if (key != group) {
      fmt::format_to(std::back_inserter(text), "\n{}\n", one_line(key));
      // Copied, because the key may view `document_name`, which the next document overwrites.
      group = key;
    }
    fmt::format_to(std::back_inserter(text), "  [{}] {}", one_line(i.id), one_line(i.title));
    if (!i.files.empty()) fmt::format_to(std::back_inserter(text), " ({} files)", i.files.size());
    if (const auto owner = service_people::owner_display_label(ws.people, i.owner_id)) {
      fmt::format_to(std::back_inserter(text), " owner: {}", one_line(*owner));
    }
    text += '\n';
  }
  out << text;
}

void append_decision_lines(const workspace::Workspace& ws, const Issue& issue, std::string& text) {
  text += fmt::format("Decisions: {}\n", joined(issue.decision_refs));
  // Each reference gets a detail line from the first decision with that id. A reference without a
  // matching decision appears only in the joined line above.
  for (const std::string& ref : issue.decision_refs) {
    for (const model_types::Decision& d : ws.decisions) {
      if (d.id != ref) continue;
      const std::string summary = summary_line(d.decision);
      const std::string_view status = model_types::decision_status_label(d.status);
      text += summary.empty() ? fmt::format("  [{}] {} {}\n", one_line(ref), status, one_line(d.title))
                              : fmt::format("  [{}] {} {} — {}\n", one_line(ref), status, one_line(d.title),
                                            one_line(summary));
      break;
    }
  }
}

}  // namespace

void cli_list_with_mode(const workspace::Workspace& ws, const query::IssueQuery& query, bool by_document,
                        bool compact, std::ostream& out) {
  // Holds pointers into `ws.issues`, so the workspace must stay unchanged until printing is done.
  const auto issues = sorted_issues(ws.issues, query, by_document);
  if (!compact) {
    // Counts the whole project, not the selection. Declined issues are in the total without a
    // figure of their own: 2 active, 1 backlog, 1 done and 1 declined print as 5 issues.
    const model_types::Stats stats = issue_stats(ws.issues);
    out << fmt::format("Olvet: {} issues ({} active, {} backlog, {} done)\n", stats.total, stats.active,
                       stats.backlog, stats.done);
  }
  // Applies to compact output too, so a reader of compact rows must expect this sentence instead
  // of a row.
  if (issues.empty()) {
    out << "No issues matched.\n";
    return;
  }
  if (compact) {
    print_compact(issues, out);
  } else {
    print_grouped(ws, issues, by_document, out);
  }
}

namespace {

std::string_view record_noun(std::string_view kind_dir) {
  if (kind_dir == "issues") return "issue";
  if (kind_dir == "decisions") return "decision";
  if (kind_dir == "milestones") return "milestone";
  if (kind_dir == "epics") return "epic";
  if (kind_dir == "people") return "person";
  // An unknown kind still gives a noun that fits the notice's sentence.
  return "record";
}

}  // namespace

std::string quarantine_notice(const workspace::Workspace& ws, std::string_view issue_id) {
  std::string text;
  for (const auto& q : ws.quarantined) {
    // The record's name is the file name without folder and last extension: "issues/CLI-7.json"
    // gives "CLI-7".
    const std::string record = std::filesystem::path(q.path).stem().string();
    // With an id given, the kind must match as well, so a decision file of the same name is not
    // reported. ASCII case is ignored here although `issue_view` compares ids exactly: asking for
    // "cli-7" still brings up the notice for CLI-7.
    if (!issue_id.empty() && (q.kind != "issues" || !base::unicode::ascii_iequals(record, issue_id))) continue;
    text += fmt::format(
        "Quarantined: .olvet/{} could not be read, so {} {} is not shown ({}). Run `olvet doctor --fix` to restore "
        "its last good copy from the store's history (the unreadable file is kept under .olvet/quarantine/).\n",
        one_line(q.path), record_noun(q.kind), one_line(record), one_line(q.error));
  }
  return text;
}

void cli_show(const workspace::Workspace& ws, std::string_view id, std::ostream& out, std::ostream& err) {
  const auto view = issue_view(ws, id);
  if (!view) {
    // The exact lookup has failed, so the notice is tried before the plain message. Either way
    // only `err` is written and `out` gets nothing.
    const std::string quarantined = quarantine_notice(ws, id);
    err << (quarantined.empty() ? fmt::format("Issue {} not found\n", id) : quarantined);
    return;
  }
  const Issue& i = view->issue;
  std::string text = fmt::format("[{}] {}\nStatus: {}\n", one_line(i.id), one_line(i.title), status_label(i.status));
  if (i.recorded_at) text += fmt::format("Recorded: {}\n", one_line(*i.recorded_at));
  if (i.closed_at) text += fmt::format("Closed: {}\n", one_line(*i.closed_at));
  if (!i.retire_reason.empty()) text += fmt::format("Retire reason: {}\n", one_line(i.retire_reason));
  if (i.superseded_by) text += fmt::format("Superseded by: {}\n", one_line(*i.superseded_by));
  if (!view->supersedes.empty()) text += fmt::format("Supersedes: {}\n", joined(view->supersedes));
  if (i.base_commit) text += fmt::format("Base commit: {}\n", one_line(*i.base_commit));
  text += fmt::format("File: {}\n", one_line(i.source_file));
  text += fmt::format("Ownership: {} (epoch {})\n", one_line(view->ownership.label), view->ownership.ownership_epoch);
  if (!i.files.empty()) text += fmt::format("Files: {}\n", joined(i.files));
  if (!i.labels.empty()) text += fmt::format("Labels: {}\n", joined(i.labels));
  if (!i.links.empty()) text += fmt::format("Links: {}\n", joined(i.links));
  if (!i.depends_on.empty()) text += fmt::format("Depends on: {}\n", joined(i.depends_on));
  // The value may be present yet empty, so both are tested; an empty parent prints no line.
  if (i.decomposed_from && !i.decomposed_from->empty()) {
    text += fmt::format("Decomposed from: {}\n", one_line(*i.decomposed_from));
  }
  if (!i.decomposed_into.empty()) text += fmt::format("Decomposed into: {}\n", joined(i.decomposed_into));
  // Set only for an issue that is not Done itself, so the hint disappears once the umbrella is
  // closed.
  if (view->umbrella_ready) {
    text += fmt::format(
        "\n[>] All decomposed children are done — this umbrella is ready for its Resolution Contract.\n"
        "    Write it, then close it: olvet resolve {0} … ; olvet done {0}\n",
        i.id);
  }
  if (!i.decision_refs.empty()) append_decision_lines(ws, i, text);
  // A finished issue still lists its decision references above but gets no card of governing
  // decisions. For the others the card is optional, and nothing is printed when there is none.
  if (i.status != Status::Done) {
    if (auto card = service_decisions::governing_decisions_card_for_issue(ws.decisions, i)) {
      text += fmt::format("\n{}\n", *card);
    }
  }
  if (!i.description.empty()) {
    text += fmt::format("\n{}\n", i.description);
    // Nested under the description test, so an issue without a description shows no warning here,
    // whatever the contract check found. The resolution below works the same way.
    if (!view->scope_complete) {
      text += fmt::format(
          "\n[!] INVALID Scope Contract — these fields are missing or not in the accepted **Field:** syntax: {}.\n"
          "    `olvet land`/`set active` will reject it. Fix with: olvet edit {} --description-file <file>\n",
          joined(view->scope_missing), i.id);
    }
  }
  if (!i.resolution.empty()) {
    text += fmt::format("\nResolution\n{}\n", i.resolution);
    if (!view->resolution_complete) {
      text += fmt::format(
          "\n[!] INVALID Resolution Contract — these fields are missing or not in the accepted **Field:** syntax: "
          "{}.\n"
          "    `olvet land` will reject it. Fix with: olvet edit {} --resolution-file <file>\n",
          joined(view->resolution_missing), i.id);
    }
  }
  // Descriptions and resolutions keep their lines; nothing else of theirs reaches the terminal.
  out << base::unicode::terminal_text(text, true);
}

void cli_heatmap(const workspace::Workspace& ws, std::ostream& out) {
  std::string text = "File Heatmap\n";
  // The rows are copies of the paths and ids, so the loop does not depend on the lifetime of what
  // `file_heatmap` returned.
  for (const auto& [path, ids] : heatmap_rows(ws.file_heatmap())) {
    // fmt's width counts display columns; the padding counts code points.
    const std::size_t chars = base::unicode::code_point_count(path);
    // The comparison comes first because the subtraction is unsigned and would wrap for long
    // paths. A path of 12 code points gets 28 blanks, one of 40 or more gets none and is followed
    // only by the single blank in the format.
    const std::string pad(chars < kHeatmapPathChars ? kHeatmapPathChars - chars : 0, ' ');
    std::vector<std::string> refs;
    refs.reserve(ids.size());
    for (const std::string& id : ids) refs.push_back("#" + id);
    // The bar has one "#" per issue and is not scaled: ids A-1, A-2 and A-3 print as "### 3 (#A-1,
    // #A-2, #A-3)".
    text += fmt::format("{}{} {} {} ({})\n", one_line(path), pad, std::string(ids.size(), '#'), ids.size(), joined(refs));
  }
  out << text;
}

}  // namespace olvet::model::cli::render
