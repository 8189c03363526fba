#include "src/model/git_remote/integration.hpp"

#include <vector>

#include <fmt/format.h>

#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_sync.hpp"

namespace olvet::model::git_remote::integration {

namespace {

struct Ran {
  bool succeeded = false;
  std::string out;  // decoded leniently and trimmed
};

Ran run_plain(const std::filesystem::path& repo, std::vector<std::string> args) {
  const auto outcome = base::process::run(runtime::plain_git(repo, std::move(args)));
  const auto* f = std::get_if<base::process::Finished>(&outcome);
  if (f == nullptr) return {};
  return Ran{f->success(), base::unicode::trim(base::unicode::to_valid_utf8(f->out))};
}

std::optional<std::string> non_empty_output(Ran ran) {
  if (!ran.succeeded || ran.out.empty()) return std::nullopt;
  return std::move(ran.out);
}

}  // namespace

std::optional<std::string> rev_parse(const std::filesystem::path& repo, std::string_view revision) {
  // A revision is often typed by a user or an agent: "--show-toplevel" must name no
  // revision rather than ask git for something else.
  return non_empty_output(
      run_plain(repo, {"rev-parse", "--verify", "--quiet", "--end-of-options", std::string(revision)}));
}

std::optional<std::string> current_branch(const std::filesystem::path& repo) {
  return non_empty_output(run_plain(repo, {"symbolic-ref", "--short", "HEAD"}));
}

std::string integration_branch_or_default(const std::filesystem::path& repo) {
  for (const char* branch : {"main", "master"}) {
    if (run_plain(repo, {"rev-parse", "--verify", std::string("refs/heads/") + branch}).succeeded) return branch;
  }
  return "main";
}

base::Result<store::StoreSyncOutcome> publish_main_and_store_with_timeout(const std::filesystem::path& repo,
                                                                          std::string_view branch,
                                                                          std::chrono::milliseconds limit) {
  if (!claims_worktree::has_coordination_remote(repo)) return store::StoreSyncOutcome{store::StoreSyncOutcome::NoRemote{}};
  const std::vector<std::string> refspecs = {fmt::format("refs/heads/{0}:refs/heads/{0}", branch),
                                             fmt::format("{0}:{0}", store::store_ref)};
  return store_sync::publish_refs_atomic_attempt(repo, refspecs, limit).result;
}

base::Result<store::StoreSyncOutcome> publish_main_and_store_background(const std::filesystem::path& repo,
                                                                        std::string_view branch) {
  if (!claims_worktree::has_coordination_remote(repo)) return store::StoreSyncOutcome{store::StoreSyncOutcome::NoRemote{}};
  const auto local = rev_parse(repo, branch);
  const auto remote = rev_parse(repo, fmt::format("{}/{}", "origin", branch));
  if (local && remote && runtime::is_ancestor(repo, *local, *remote)) {
    return store_sync::push_store_ref_with_timeout(repo, store::store_push_timeout());
  }
  return publish_main_and_store_with_timeout(repo, branch, store::store_push_timeout());
}

}  // namespace olvet::model::git_remote::integration
