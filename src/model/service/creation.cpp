/*
 * Turns the input for a new issue into a checked Issue, adds it to the workspace and reports
 * declined issues with similar titles. create_issue drives it: build_issue validates and allocates
 * the id, similar_retired_issues compares title words, and for an Active issue the active ones are
 * loaded and demoted before it is added. ws.issues is the shared state, touched only after
 * validation has passed. Title similarity informs the caller and does not block creation.
 */
#include "src/model/service/creation.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/model/model_time.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/service/update.hpp"
#include "src/model/service/validation.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::service {

namespace unicode = base::unicode;
using model_types::Issue;
using model_types::Status;

void to_json(nlohmann::ordered_json& out, const RetiredMatch& match) {
  out = nlohmann::ordered_json::object();
  out["id"] = match.id;
  out["title"] = match.title;
}

void to_json(nlohmann::ordered_json& out, const CreateOutcome& outcome) {
  out = nlohmann::ordered_json::object();
  out["id"] = outcome.id;
  out["title"] = outcome.title;
  out["status"] = std::string(model_types::status_word(outcome.status));
  if (!outcome.similar_retired.empty()) out["similar_retired"] = outcome.similar_retired;
}

// Splits at whatever is neither alphabetic nor numeric, drops words shorter than kMinTokenChars
// code points and lowercases the rest. The set keeps a word once, so "Login-page, LOGIN" yields
// login and page if both are long enough.
std::unordered_set<std::string> significant_tokens(std::string_view text) {
  std::unordered_set<std::string> tokens;
  std::size_t start = 0;
  std::size_t chars = 0;
  auto close = [&](std::size_t end) {
    if (chars >= kMinTokenChars) tokens.insert(unicode::to_lower(text.substr(start, end - start)));
    chars = 0;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = unicode::decode_utf8(text, pos);
    // An invalid byte decodes to U+FFFD, which is neither, so it splits like punctuation.
    if (unicode::is_alphabetic(c) || unicode::is_numeric(c)) {
      if (chars == 0) start = at;
      ++chars;
    } else {
      close(at);
    }
  }
  // A word that runs to the end of the text meets no separator, so it is closed here.
  close(text.size());
  return tokens;
}

namespace {

// Walks the smaller set and looks each word up in the larger; count is 0 or 1, so {login, page,
// error} and {login, error} give 2.
std::size_t shared_count(const std::unordered_set<std::string>& a, const std::unordered_set<std::string>& b) {
  const auto& small = a.size() <= b.size() ? a : b;
  const auto& large = a.size() <= b.size() ? b : a;
  std::size_t shared = 0;
  for (const auto& token : small) shared += large.count(token);
  return shared;
}

// At most one Active issue: every other one goes back to the backlog, nothing else changes.
}  // namespace

std::vector<RetiredMatch> similar_retired_issues(const std::vector<Issue>& issues, std::string_view title) {
  const auto wanted = significant_tokens(title);
  if (wanted.empty()) return {};
  struct Candidate {
    std::size_t score;
    const Issue* issue;
  };
  std::vector<Candidate> candidates;
  for (const auto& issue : issues) {
    if (issue.status != Status::Declined) continue;
    const std::size_t score = shared_count(wanted, significant_tokens(issue.title));
    if (score >= kMinSharedTokens) candidates.push_back({score, &issue});
  }
  // Best score first, with the id settling ties between equal scores. The cut to
  // kMaxRetiredMatches must follow the sort, or better matches could be lost.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.issue->id < b.issue->id;
  });
  if (candidates.size() > kMaxRetiredMatches) candidates.resize(kMaxRetiredMatches);
  std::vector<RetiredMatch> out;
  out.reserve(candidates.size());
  for (const auto& c : candidates) out.push_back({c.issue->id, c.issue->title});
  return out;
}

// With an index, titles come from each_issue rather than straight from ws.issues. The issues built
// for that case carry only id, title and status, which is all the other overload reads; if it
// comes to read more, more must be filled in here.
std::vector<RetiredMatch> similar_retired_issues(const workspace::Workspace& ws, std::string_view title) {
  if (!ws.index) return similar_retired_issues(ws.issues, title);
  std::vector<Issue> declined;
  ws.each_issue([&](std::string_view id, Status status, std::string_view issue_title) {
    if (status != Status::Declined) return;
    Issue issue;
    issue.id = std::string(id);
    issue.title = std::string(issue_title);
    issue.status = status;
    declined.push_back(std::move(issue));
  });
  return similar_retired_issues(declined, title);
}

// Lets a caller reject a bad title or target without allocating an id. Contract sizes are not
// looked at here, so build_issue can still refuse input that passes.
base::Status validate_new_issue_input(const NewIssueInput& input) {
  if (auto title = validation::validate_title(input.title); !title.ok()) return title.error();
  if (auto target = validation::validate_document_target(input.target_file); !target.ok()) return target.error();
  return base::ok();
}

base::Result<Issue> build_issue(const workspace::Workspace& ws, const NewIssueInput& input) {
  auto title = validation::validate_title(input.title);
  if (!title.ok()) return title.error();
  auto source_file = validation::validate_document_target(input.target_file);
  if (!source_file.ok()) return source_file.error();
  // Limits sizes only; a description that lacks contract fields passes.
  if (auto budget = contract_validation::check_contract_field_budgets(input.description,
                                                                       contract_validation::SCOPE_CONTRACT_FIELDS);
      !budget.ok()) {
    return budget.error();
  }
  // Comes after the checks, so that input refused above never asks for an id.
  auto id = ws.allocate_issue_id(input.category);
  if (!id.ok()) return id.error();

  Issue issue;
  issue.id = std::move(*id);
  issue.title = std::move(*title);
  issue.status = input.status;
  issue.labels = input.labels;
  issue.description = unicode::trim(input.description);
  issue.source_file = std::move(*source_file);
  // Complete from the start (started or closed as its status says), so that no later read
  // has anything to fill in.
  model_time::sync_issue_timestamps(issue, model_time::current_recorded_at());
  return issue;
}

base::Result<CreateOutcome> create_issue(workspace::Workspace& ws, const NewIssueInput& input,
                                         std::vector<std::string> decision_refs, std::vector<std::string> depends_on) {
  auto built = build_issue(ws, input);
  if (!built.ok()) return built.error();
  Issue issue = std::move(*built);
  issue.decision_refs = std::move(decision_refs);
  issue.depends_on = std::move(depends_on);

  // Built before the push for two reasons: the issue is moved from below, and a new issue that is
  // itself Declined could otherwise be found as similar to its own title.
  CreateOutcome outcome{issue.id, issue.title, issue.status, similar_retired_issues(ws, issue.title)};
  if (issue.status == Status::Active) {
    // Loaded first because demote_other_active is given only ws.issues; a failed load returns
    // before the new issue is added.
    if (auto loaded = ws.load_active_issues(); !loaded.ok()) return loaded.error();
    demote_other_active(ws.issues, issue.id);
  }
  ws.issues.push_back(std::move(issue));
  return outcome;
}

}  // namespace olvet::model::service
