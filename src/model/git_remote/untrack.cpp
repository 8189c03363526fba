/*
 * Drops `.olvet` from the index and from the tree of the integration branch. The removal runs
 * twice: on the real index, then on a temporary one filled from HEAD, so the new commit differs
 * from HEAD by that removal alone and leaves out whatever else is staged. The branch ref moves
 * last, once the tree and the commit exist.
 */
#include "src/model/git_remote/untrack.hpp"

#include <fmt/format.h>

#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_children.hpp"

namespace olvet::model::git_remote::untrack {

namespace fs = std::filesystem;
using base::process::Finished;

// Folds three ways to fail (git did not run, ran out of time, exited non-zero) into one error
// text. Only the first argument names the command there, as in "git read-tree failed: ...".
// Without an index file, git works on the repository's own index.
base::Result<std::string> seam_capture(const fs::path& root, const std::vector<std::string>& args,
                                       const std::optional<fs::path>& index_file) {
  const std::string label = args.empty() ? std::string() : args.front();
  base::process::Command c = runtime::store_git(root, args);
  if (index_file) c.set_env("GIT_INDEX_FILE", index_file->string());
  const auto outcome = runtime::output_with_timeout(std::move(c), runtime::local_git_timeout());
  if (const auto* e = std::get_if<base::process::Failed>(&outcome)) {
    return base::error(fmt::format("git {} failed: {}", label, e->message));
  }
  if (std::holds_alternative<base::process::TimedOut>(outcome)) {
    return base::error(fmt::format("git {} failed: git command timed out (bounded by local_git_timeout)", label));
  }
  const auto& f = std::get<Finished>(outcome);
  if (!f.success()) return base::error(fmt::format("git {} failed: {}", label, store_children::text_of(f.err)));
  return store_children::text_of(f.out);
}

base::Status untrack_legacy_store_in_tree(const fs::path& root) {
  const auto branch = integration::current_branch(root);
  if (!branch) return base::error("doctor --fix refuses to untrack .olvet from a detached HEAD");
  const std::string integration = integration::integration_branch_or_default(root);
  // The last step moves whatever branch HEAD names, so HEAD has to be on the integration branch
  // before anything is changed.
  if (*branch != integration) {
    return base::error(fmt::format(
        "doctor --fix refuses to untrack .olvet while HEAD is on '{}'; switch the main worktree to '{}' and retry",
        *branch, integration));
  }
  // `--cached` spares the working files. `--ignore-unmatch` makes an index without `.olvet` a
  // success, so a second run gets past this step when the first stopped after it.
  const std::vector<std::string> removal = {"rm", "-r", "--cached", "--quiet", "--ignore-unmatch", "--", ".olvet"};
  if (auto removed = runtime::run_git(root, removal); !removed.ok()) return removed;

  const store_children::TemporaryIndex index("olvet-untrack-index");
  auto read = seam_capture(root, {"read-tree", "HEAD"}, index.path);
  if (!read.ok()) return read.error();
  if (auto dropped = seam_capture(root, removal, index.path); !dropped.ok()) return dropped.error();
  auto tree = seam_capture(root, {"write-tree"}, index.path);
  if (!tree.ok()) return tree.error();
  const auto parent = integration::rev_parse(root, "HEAD");
  if (!parent) return base::error("HEAD does not resolve");
  auto commit = seam_capture(root, {"commit-tree", *tree, "-p", *parent, "-m", std::string(untrack_commit_message)},
                             std::nullopt);
  if (!commit.ok()) return commit.error();
  // The branch moves only from the commit the new one was built on.
  return runtime::run_git(root, {"update-ref", "HEAD", *commit, *parent});
}

}  // namespace olvet::model::git_remote::untrack
