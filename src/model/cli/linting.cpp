/*
 * Collects lint findings about a project from the issue rules, reference history, contracts and
 * export files, and prints them for the lint command. Issues of linked projects are loaded first,
 * because the issue rules judge them together with the project's own. The full lint loads the
 * workspace once and hands that snapshot to each check, then sorts the joined list. A failed load
 * of the project itself is returned as an error, while linked projects and export files that
 * cannot be read are skipped.
 */
#include "src/model/cli/linting.hpp"

#include <set>
#include <system_error>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "src/model/cli/console.hpp"
#include "src/model/git_remote/remote.hpp"
#include "src/model/lint.hpp"
#include "src/model/lint/reference_history.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/service_linked_projects.hpp"
#include "src/model/workspace.hpp"

namespace fs = std::filesystem;

namespace olvet::model::cli::linting {

namespace {

using workspace::Workspace;

// Export files are the user's: a link to a device or a huge file is not read.
constexpr std::uint64_t kMaxExportBytes = 16u << 20;

// A file that is unreadable, over the limit or not valid UTF-8 gives nothing, and callers treat
// nothing as no finding.
std::optional<std::string> read_text(const fs::path& path) {
  auto text = base::atomic_file::read_regular_file(path, kMaxExportBytes);
  if (!text.ok() || !base::unicode::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

bool starts_with_header(std::string_view text) { return text.starts_with(workspace::kGeneratedExportHeader); }

// The last field is the position the report prints; these findings concern a whole file or
// contract, so it is fixed at 1.
LintFinding file_finding(std::string file, std::string message, std::optional<std::string> issue_id = std::nullopt) {
  return LintFinding{std::move(file), std::move(message), std::move(issue_id), 1};
}

void append(std::vector<LintFinding>& out, std::vector<LintFinding> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The labels of `fields` that the contract text does not carry.
std::vector<std::string_view> missing_fields(std::string_view text,
                                             const service::contract_validation::ContractFields& fields) {
  std::vector<std::string_view> missing;
  for (const auto label : fields) {
    if (!service::contract_validation::field_present(text, label)) missing.push_back(label);
  }
  return missing;
}

}  // namespace

// States that match neither branch are skipped in the same way as failed loads, so an unavailable
// project costs its entries but not the lint.
lint::issue_findings::LinkedIssues load_linked_issues_for_lint(const fs::path& root) {
  lint::issue_findings::LinkedIssues linked;
  for (const auto& project : service_linked_projects::load_linked_project_states(root)) {
    if (const auto* local = std::get_if<linked_projects::LinkedProjectState::Resolved>(&project.state)) {
      auto ws = Workspace::load(model_paths::discover_root(local->path));
      // The loaded workspace is local to this pass, so its issues can be moved out instead of
      // copied.
      if (ws.ok()) linked.emplace_back(project.key, std::move(ws->issues));
    } else if (const auto* remote = std::get_if<linked_projects::LinkedProjectState::RemoteAvailable>(&project.state)) {
      auto issues = git_remote::remote::load_remote_issues(root, remote->repo);
      if (issues.ok()) linked.emplace_back(project.key, std::move(issues->issues));
    }
  }
  return linked;
}

base::Result<std::vector<LintFinding>> lint_findings(const fs::path& root) {
  auto ws = Workspace::load_with_recorded_timestamps(root);
  if (!ws.ok()) return ws.error();
  return lint_findings(root, *ws);
}

std::vector<LintFinding> lint_findings(const fs::path& root, const Workspace& loaded) {
  auto findings =
      lint::issue_findings::issue_findings(loaded.issues, loaded.decisions, load_linked_issues_for_lint(root));
  lint::sort_findings(findings);
  return findings;
}

// Without an index the workspace is taken as complete and the ordinary lint is filtered. With one,
// referenced issues may be unloaded: if X links to Y and the index holds Y, a stub keeps the rules
// from reporting Y as absent, while a reference the index does not hold gets no stub and stays
// absent for the rules to judge.
std::vector<LintFinding> lint_findings_for_issue(const fs::path& root, const Workspace& loaded,
                                                 std::string_view issue_id) {
  std::vector<LintFinding> findings;
  if (!loaded.index) {
    findings = lint_findings(root, loaded);
  } else {
    // The issues its references name stand in by id alone: the checks ask only that they exist.
    std::vector<model_types::Issue> scope = loaded.issues;
    const auto own = std::find_if(scope.begin(), scope.end(), [&](const auto& i) { return i.id == issue_id; });
    if (own != scope.end()) {
      // Copied before the loop because push_back can reallocate scope, which would leave own and
      // references to its lists dangling.
      std::vector<std::string> named = own->links;
      named.insert(named.end(), own->depends_on.begin(), own->depends_on.end());
      for (const std::string& ref : named) {
        // Searches the stubs added so far as well, so an id named in both links and depends_on is
        // added once.
        const bool present = std::any_of(scope.begin(), scope.end(), [&](const auto& i) { return i.id == ref; });
        if (present || !loaded.holds_issue(ref)) continue;
        model_types::Issue stub;
        stub.id = ref;
        scope.push_back(std::move(stub));
      }
    }
    findings = lint::issue_findings::issue_findings(scope, loaded.decisions, load_linked_issues_for_lint(root));
    lint::sort_findings(findings);
  }
  // Removes what the rules said about stubs and other issues; a finding without an issue id also
  // compares unequal and goes.
  std::erase_if(findings, [&](const LintFinding& f) { return f.issue_id != issue_id; });
  return findings;
}

// Works in two passes: the first compares each projection with its file, the second looks for
// generated files that no projection names. A missing directory means nothing was exported, so it
// gives no findings.
std::vector<LintFinding> export_drift_findings(const fs::path& export_dir,
                                               const std::vector<std::pair<std::string, std::string>>& projections) {
  std::vector<LintFinding> out;
  std::error_code ec;
  if (!fs::is_directory(export_dir, ec)) return out;
  std::set<std::string_view> names;
  for (const auto& [name, expected] : projections) {
    // Recorded before any skip, so a file that is unreadable or has drifted is not reported a
    // second time as stale. The views point into projections, which outlives the set.
    names.insert(name);
    const auto text = read_text(export_dir / name);
    // A projection whose file is absent is not drift; only a file that was read and differs is
    // reported.
    if (!text || *text == expected) continue;
    out.push_back(file_finding(
        name, starts_with_header(*text)
                  ? fmt::format("export drift: {} no longer matches canonical state; regenerate it from the desktop UI",
                                name)
                  : fmt::format("export drift: {} is missing the generated header or was hand-edited; regenerate it "
                                "from the desktop UI",
                                name)));
  }
  fs::directory_iterator it(export_dir, ec);
  if (ec) return out;
  // Stepping with an error code keeps a directory that fails during the scan from throwing; the
  // findings gathered so far are returned.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    std::error_code status_ec;
    if (!it->is_regular_file(status_ec) || status_ec) continue;
    // The UTF-8 check comes first because the name ends up in the message.
    if (!base::unicode::is_valid_utf8(name) || name.size() < 3 || !name.ends_with(".md") || names.contains(name)) {
      continue;
    }
    const auto text = read_text(it->path());
    // The generated header is what marks a file as ours to report, so a user's own Markdown notes
    // in the directory are left alone.
    if (!text || !starts_with_header(*text)) continue;
    out.push_back(file_finding(name, fmt::format("stale generated export: {} is no longer produced from canonical "
                                                 "state; remove it or regenerate exports from the desktop UI",
                                                 name)));
  }
  return out;
}

// An active issue can give up to two findings, one for each contract text. A blank text counts as
// not written yet rather than malformed, and issues in other statuses are not checked.
std::vector<LintFinding> contract_syntax_findings(const std::vector<model_types::Issue>& issues) {
  namespace cv = service::contract_validation;
  std::vector<LintFinding> out;
  for (const auto& issue : issues) {
    if (issue.status != model_types::Status::Active) continue;
    // Pointers avoid copying the texts; they stay valid because issues is not changed during the
    // loop.
    const std::pair<std::string_view, const std::string*> contracts[] = {{"Scope", &issue.description},
                                                                          {"Resolution", &issue.resolution}};
    for (const auto& [kind, text] : contracts) {
      if (base::unicode::is_blank(*text)) continue;
      const auto missing =
          missing_fields(*text, kind == "Scope" ? cv::SCOPE_CONTRACT_FIELDS : cv::RESOLUTION_CONTRACT_FIELDS);
      if (missing.empty()) continue;
      out.push_back(file_finding(issue.source_file,
                                 fmt::format("{}: {} Contract present but malformed \u2014 missing/unrecognized "
                                             "field(s): {} (use the **Field:** syntax)",
                                             issue.id, kind, fmt::join(missing, ", ")),
                                 issue.id));
    }
  }
  return out;
}

// The one loaded workspace serves all the checks, so they agree on the same issues even if the
// store changes meanwhile.
base::Result<std::vector<LintFinding>> all_lint_findings(const fs::path& root, bool strict) {
  auto ws = Workspace::load_with_recorded_timestamps(root);
  if (!ws.ok()) return ws.error();
  auto findings = lint_findings(root, *ws);
  // Asked for by a person or an agent, never by a gate: it reads the store ref's history.
  append(findings, lint::reference_history::lineage_findings(ws->issues));
  append(findings, lint::reference_history::changed_referent_findings(root, ws->issues, ws->decisions));
  if (strict) {
    append(findings, export_drift_findings(model_paths::default_markdown_export_dir(root),
                                           ws->rendered_markdown_projections()));
    append(findings, contract_syntax_findings(ws->issues));
  }
  // The issue findings arrive sorted, but the appended groups do not continue that order, so the
  // whole list is sorted again.
  lint::sort_findings(findings);
  return findings;
}

// Findings alone fail the command only in strict mode. With two findings, the plain run prints two
// WARNING lines and "2 warnings found." and succeeds; the strict run prints ERROR lines and "2
// errors found.", then returns "lint failed with 2 errors".
base::Status cli_lint(const fs::path& root, bool strict) {
  auto findings = all_lint_findings(root, strict);
  if (!findings.ok()) return findings.error();
  if (findings->empty()) {
    console::print_out("Lint passed: no issues found.\n");
    return base::ok();
  }
  const std::string_view label = strict ? "ERROR" : "WARNING";
  std::string report;
  for (const auto& f : *findings) report += fmt::format("{}: {}:{} {}\n", label, f.file, f.line, f.message);
  report += fmt::format("{} {} found.\n", findings->size(), strict ? "errors" : "warnings");
  console::print_out(report);
  if (strict) return base::error(fmt::format("lint failed with {} errors", findings->size()));
  return base::ok();
}

}  // namespace olvet::model::cli::linting
