/*
 * Finds references that are valid by id but doubtful in meaning. `lineage_findings` works on the
 * given issues alone and checks that parent and child name each other. `changed_referent_findings`
 * also reads the git history of the store: it collects the references, finds the commit that last
 * wrote each record holding one, and compares the issue the id named there with the issue it names
 * now. When the repository, the store's tip or the log cannot be had, that second check returns no
 * findings and no error.
 */
#include "src/model/lint/reference_history.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_children.hpp"
#include "src/model/lint/issue_findings.hpp"
#include "src/model/model_cross_refs.hpp"
#include "src/model/project_store/shard.hpp"

namespace olvet::model::lint::reference_history {

namespace fs = std::filesystem;
namespace git_library = git_remote::git_library;
namespace store = git_remote::store;

namespace {

LintFinding finding(std::string message, std::optional<std::string> issue_id) {
  return LintFinding{std::string(issue_findings::kWorkspaceFile), std::move(message), std::move(issue_id), 1};
}

bool local(std::string_view reference) { return !model_cross_refs::parse_cross_project_ref(reference); }

// The text must equal the paths that git prints, as it is both matched against the log's lines and
// used in "commit:path" lookups.
std::string issue_path(std::string_view id) {
  return fmt::format(".olvet/records/issues/{}.rec", project_store::shard::safe_filename(id));
}

// Who an issue is: it keeps its filing time through every edit.
struct Identity {
  std::optional<std::string> recorded_at;
  std::string title;
};

// The filing time decides as soon as either side has one: the same time with a new title is the
// same issue, while a time on one side only makes two different issues. Titles count only when
// neither side has a time.
bool same_issue(const Identity& then, const Identity& now) {
  if (then.recorded_at || now.recorded_at) return then.recorded_at == now.recorded_at;
  return then.title == now.title;
}

// One reference: the record holding it (its path and how findings name it) and the id.
struct Reference {
  std::string holder_path;
  std::string holder;                  // "[ISS-07]" or "decision [DEC-02]"
  std::optional<std::string> charged;  // the referencing issue
  std::string id;
};

}  // namespace

std::vector<LintFinding> lineage_findings(const std::vector<Issue>& issues) {
  std::map<std::string_view, const Issue*> by_id;
  // Of several issues with one id, `emplace` keeps the first.
  for (const auto& issue : issues) by_id.emplace(issue.id, &issue);
  std::vector<LintFinding> out;
  for (const auto& parent : issues) {
    for (const auto& child_id : parent.decomposed_into) {
      const auto child = by_id.find(child_id);
      // A child without a parent compares unequal to any id, so it goes on to the finding and
      // reads "names no parent".
      if (!local(child_id) || child == by_id.end() || child->second->decomposed_from == parent.id) continue;
      const auto& other = child->second->decomposed_from;
      out.push_back(finding(fmt::format("lineage mismatch: [{}] is decomposed into [{}], but [{}] {}", parent.id,
                                        child_id, child_id,
                                        other ? fmt::format("is decomposed from [{}]", *other) : "names no parent"),
                            parent.id));
    }
  }
  // The opposite direction, needed because a parent that omits a child gives the first loop
  // nothing to look at. If ISS-01 lists ISS-03 but ISS-03 names ISS-02, which lists nothing, each
  // loop reports one mismatch: the first charged to ISS-01, the second to ISS-03.
  for (const auto& child : issues) {
    if (!child.decomposed_from || !local(*child.decomposed_from)) continue;
    const auto parent = by_id.find(*child.decomposed_from);
    if (parent == by_id.end()) continue;
    const auto& into = parent->second->decomposed_into;
    if (std::find(into.begin(), into.end(), child.id) != into.end()) continue;
    out.push_back(finding(fmt::format("lineage mismatch: [{}] is decomposed from [{}], but [{}] does not list it",
                                      child.id, *child.decomposed_from, *child.decomposed_from),
                          child.id));
  }
  return out;
}

std::vector<LintFinding> changed_referent_findings(const fs::path& root, const std::vector<Issue>& issues,
                                                   const std::vector<Decision>& decisions) {
  std::vector<LintFinding> out;
  std::map<std::string, Identity, std::less<>> now;
  for (const auto& issue : issues) now.emplace(issue.id, Identity{issue.recorded_at, issue.title});
  std::vector<Reference> references;
  auto add = [&](std::string path, std::string holder, std::optional<std::string> charged, const std::string& id) {
    // Only local ids that exist now are kept. The later `now.at` calls depend on this, as they
    // would throw for an unknown id.
    if (local(id) && now.contains(id)) references.push_back({std::move(path), std::move(holder), std::move(charged), id});
  };
  for (const auto& issue : issues) {
    const std::string path = issue_path(issue.id);
    const std::string holder = fmt::format("[{}]", issue.id);
    for (const auto* list : {&issue.links, &issue.depends_on, &issue.decomposed_into}) {
      for (const auto& id : *list) add(path, holder, issue.id, id);
    }
    for (const auto* one : {&issue.decomposed_from, &issue.superseded_by}) {
      if (*one) add(path, holder, issue.id, **one);
    }
  }
  for (const auto& d : decisions) {
    const std::string path =
        fmt::format(".olvet/records/decisions/{}.rec", project_store::shard::safe_filename(d.id));
    // A decision is not an issue, so its findings are charged to none.
    for (const auto& id : d.related_issues) add(path, fmt::format("decision [{}]", d.id), std::nullopt, id);
  }
  // Returns before any git work when there is nothing to compare.
  if (references.empty()) return out;

  auto repo = git_library::discover_repository(git_remote::runtime::canonical_workspace_root(root));
  if (!repo.ok()) return out;
  auto tip = git_library::resolve_revision(**repo, store::store_ref);
  // Both cases end the check: the lookup failed, or it succeeded but found no such revision.
  if (!tip.ok() || !*tip) return out;
  // The commit that last wrote each record, newest first in one pass over the history.
  std::set<std::string, std::less<>> wanted;
  for (const auto& r : references) wanted.insert(r.holder_path);
  // `%x01` puts a byte 1 before each commit hash, which tells hash lines from the path lines that
  // follow. `--no-renames` keeps a moved record listed under its own paths rather than as a
  // rename.
  auto log = git_remote::store_children::run_direct(git_remote::runtime::plain_git(
      root, {"log", "--format=%x01%H", "--name-only", "--no-renames", **tip, "--", ".olvet/records/issues",
             ".olvet/records/decisions"}));
  if (!log.ok() || !log->success()) return out;
  std::map<std::string, std::string, std::less<>> written_in;
  std::string commit;
  for (const std::string& line : git_remote::store_children::lines_of(log->out)) {
    if (line.starts_with('\x01')) {
      commit = line.substr(1);
    } else if (!commit.empty() && wanted.contains(line)) {
      // `emplace` keeps the first commit seen for a path, which is the newest because the log runs
      // backwards in time. If commits C3 and C1 both list a record, C3 stays. Committing the
      // holder again therefore moves the point of comparison forward.
      written_in.emplace(line, commit);
    }
  }

  // The issue an id named in a commit: as now when its blob is the one at the tip.
  std::map<std::pair<std::string, std::string>, std::optional<Identity>> then_memo;
  // Results are remembered per commit and id, since many records can share a commit and name the
  // same issue. An empty result means that no record was found for the id in that commit, and it
  // is remembered too.
  auto identity_in = [&](const std::string& at, const std::string& id) -> std::optional<Identity> {
    const auto key = std::pair{at, id};
    if (const auto hit = then_memo.find(key); hit != then_memo.end()) return hit->second;
    std::optional<Identity> found;
    const std::string path = issue_path(id);
    auto blob = git_library::resolve_revision(**repo, fmt::format("{}:{}", at, path));
    auto current = git_library::resolve_revision(**repo, fmt::format("{}:{}", **tip, path));
    if (blob.ok() && *blob) {
      // Equal object ids mean equal content, so the old record need not be read or decoded.
      if (current.ok() && *current == *blob) {
        found = now.at(id);
      } else if (const auto oid = git_library::parse_object_id(**blob)) {
        auto bytes = git_library::read_blob(**repo, *oid, "read store blob");
        auto record = bytes.ok() ? project_store::shard::decode_shard<project_store::issue_types::IssueRecord>(path, *bytes)
                                 : base::Result<project_store::issue_types::IssueRecord>(bytes.error());
        // An unreadable old version tells nothing either way.
        found = record.ok() ? Identity{record->recorded_at, record->title} : now.at(id);
      }
    }
    then_memo.emplace(key, found);
    return found;
  };
  for (const auto& r : references) {
    const auto written = written_in.find(r.holder_path);
    if (written == written_in.end()) continue;  // not committed yet: written against what is here now
    // Suppose ISS-03 links to ISS-07 and was last written in C3. If the ISS-07 of C3 has another
    // filing time than today's, the link is reported with both titles. If only its title was
    // edited since, `same_issue` holds and nothing is reported.
    const auto then = identity_in(written->second, r.id);
    const Identity& current = now.at(r.id);
    if (then && same_issue(*then, current)) continue;
    out.push_back(finding(
        fmt::format("changed referent: {} references [{}], which names another issue than when {} was last written "
                    "({}; now \"{}\"); check the reference and point it at the issue meant",
                    r.holder, r.id, r.holder, then ? fmt::format("then \"{}\"", then->title) : "it did not exist then",
                    current.title),
        r.charged));
  }
  return out;
}

}  // namespace olvet::model::lint::reference_history
