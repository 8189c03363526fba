// What git and the store add to the overlay: the store revision, the plan of each local
// issue and the newest commits of each code-map subsystem with their Issue trailers.

#include <algorithm>
#include <variant>

#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "src/model/architecture_export.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/plan.hpp"

namespace olvet::model::architecture_export {

namespace fs = std::filesystem;
namespace runtime = git_remote::runtime;

namespace {

// git run directly (not through the serialised runner), bounded by the local time limit
// in a process group of its own, with the git environment. The root's bytes go to
// "-C" unchanged. Standard output of a successful run, else nothing.
std::optional<std::string> git_stdout(const fs::path& root, std::vector<std::string> args) {
  const base::process::Command command = runtime::plain_git(root, std::move(args));
  auto outcome = base::process::run_with_timeout(command, runtime::local_git_timeout());
  auto* finished = std::get_if<base::process::Finished>(&outcome);
  if (finished == nullptr || !finished->success()) return std::nullopt;
  return std::move(finished->out);
}

int octal_digit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// A name as git's C quoting writes it ("src/\303\251.rs") decoded to its bytes; the
// line itself when it is not quoted or not a quoting git writes.
std::string unquote_git_name(std::string_view line) {
  if (line.size() < 2 || line.front() != '"' || line.back() != '"') return std::string(line);
  const std::string_view body = line.substr(1, line.size() - 2);
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '"') return std::string(line);
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == body.size()) return std::string(line);
    switch (body[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      default: {
        if (i + 2 >= body.size()) return std::string(line);
        const int a = octal_digit(body[i]);
        const int b = octal_digit(body[i + 1]);
        const int d = octal_digit(body[i + 2]);
        if (a < 0 || a > 3 || b < 0 || d < 0) return std::string(line);
        out += static_cast<char>(a * 64 + b * 8 + d);
        i += 2;
      }
    }
  }
  return out;
}

// One line of a record: up to the line feed, without a carriage return before it.
std::string_view next_line(std::string_view& rest) {
  const std::size_t lf = rest.find('\n');
  std::string_view line = rest.substr(0, lf);
  rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
  if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The piece of the header before the next U+001F (all of it without one).
std::string_view next_field(std::string_view& rest) {
  const std::size_t sep = rest.find('\x1f');
  const std::string_view piece = rest.substr(0, sep);
  rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
  return piece;
}

void add_membership(std::map<std::string, PlanMembership>& out, const std::vector<plan::PlanEntry>& entries,
                    const std::string& plan_name, const std::optional<std::string>& milestone) {
  for (const auto& entry : entries) {
    if (!base::unicode::ascii_iequals(entry.project_key, plan::kLocalKey)) continue;
    out.insert_or_assign(entry.issue_id, PlanMembership{plan_name, milestone});
  }
}

}  // namespace

std::string normalize_governance_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    if (byte == '\r') {
      out += '\n';
      ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      continue;
    }
    if (byte == '\n') {
      out += '\n';
      ++i;
      continue;
    }
    const char32_t c = base::unicode::decode_utf8(text, i);
    // An ill-formed byte comes out as U+FFFD.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
      out += ' ';
    } else {
      base::unicode::append_utf8(out, c);
    }
  }
  return out;
}

GovernanceCommit normalize_governance_commit(GovernanceCommit commit) {
  commit.short_hash = normalize_governance_text(commit.short_hash);
  commit.subject = normalize_governance_text(commit.subject);
  for (auto& id : commit.issue_ids) id = normalize_governance_text(id);
  return commit;
}

GovernanceContext governance_context(const fs::path& root) {
  GovernanceContext context;
  if (auto out = git_stdout(root, {"rev-parse", "--verify", "--quiet", "refs/olvet/store"})) {
    std::string revision = base::unicode::trim(base::unicode::to_valid_utf8(*out));
    if (!revision.empty()) context.store_revision = std::move(revision);
  }
  const plan::AllPlans plans = plan::AllPlans::load(root);
  add_membership(context.plan_memberships, plans.default_plan.entries, "Backlog", std::nullopt);
  for (const auto& named : plans.named_plans) {
    add_membership(context.plan_memberships, named.plan.entries, named.name, named.milestone);
  }
  return context;
}

RecentCommits parse_commit_walk(std::string_view output, const FileSubsystemMap& files) {
  const std::string text = base::unicode::to_valid_utf8(output);
  RecentCommits out;
  std::string_view rest = text;
  std::size_t marker = rest.find('\x01');
  while (marker != std::string_view::npos) {
    rest.remove_prefix(marker + 1);
    marker = rest.find('\x01');
    std::string_view record = rest.substr(0, marker);
    if (record.empty()) continue;
    std::string_view header = next_line(record);
    GovernanceCommit commit;
    commit.short_hash = normalize_governance_text(base::unicode::trim_view(next_field(header)));
    commit.subject = normalize_governance_text(base::unicode::trim_view(next_field(header)));
    const std::string_view trailers = next_field(header);
    for (std::size_t start = 0;;) {
      const std::size_t comma = trailers.find(',', start);
      const std::string_view piece = base::unicode::trim_view(trailers.substr(start, comma - start));
      if (!piece.empty()) commit.issue_ids.push_back(normalize_governance_text(piece));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (commit.short_hash.empty()) continue;
    // The subsystems of the changed files, each once, in ascending order.
    std::vector<const std::string*> touched;
    while (!record.empty()) {
      const std::string_view line = base::unicode::trim_view(next_line(record));
      if (line.empty()) continue;
      const auto found = files.find(unquote_git_name(line));
      if (found != files.end()) touched.push_back(&found->second);
    }
    auto by_name = [](const std::string* a, const std::string* b) { return *a < *b; };
    auto same_name = [](const std::string* a, const std::string* b) { return *a == *b; };
    std::sort(touched.begin(), touched.end(), by_name);
    touched.erase(std::unique(touched.begin(), touched.end(), same_name), touched.end());
    for (const std::string* name : touched) {
      auto& list = out[*name];
      if (list.size() < kRecentCommitsPerSubsystem) list.push_back(commit);
    }
  }
  return out;
}

RecentCommits recent_issue_commits(const fs::path& root, const FileSubsystemMap& files) {
  auto out = git_stdout(root, {"log", "--max-count", "200", "--name-only",
                               "--format=%x01%h%x1f%s%x1f%(trailers:key=Issue,valueonly,separator=%x2C%x20)"});
  if (!out) return {};
  return parse_commit_walk(*out, files);
}

}  // namespace olvet::model::architecture_export
