#pragma once
// The one step every reader of a store takes first: the working store of the repository
// brought to origin's. A clone without one checks out origin's store (fetching it when
// this clone has no store ref yet); a store that the store ref moved past takes the
// ref's changes. A command line run or a tool call takes it once, before its handler,
// and the loads inside do not take it again.

#include <filesystem>

#include "base/src/result.hpp"
#include "src/model/git_remote/runtime.hpp"

namespace olvet::model::workspace::store_adoption {

// The step, for the repository holding `dir`; nothing to do outside a repository.
base::Status adopt(const std::filesystem::path& dir);

// Takes the step for the repository holding `dir`. While it lives, the loads on this
// thread of that repository's store skip the step and meet its outcome instead, so a
// command that loads several times pays for it once and, when origin cannot be
// reached, waits for it once.
class Adopted {
 public:
  explicit Adopted(const std::filesystem::path& dir);
  ~Adopted();
  Adopted(const Adopted&) = delete;
  Adopted& operator=(const Adopted&) = delete;

  const base::Status& status() const { return status_; }

 private:
  friend const base::Status* adopted_here(const std::filesystem::path& dir);
  std::filesystem::path root_;  // the main worktree of the repository; empty outside one
  git_remote::runtime::OpenRoot open_root_;
  base::Status status_;
  const Adopted* outer_;
};

// The outcome of the step taken on this thread for the repository holding `dir`, while
// its `Adopted` lives; null when none was.
const base::Status* adopted_here(const std::filesystem::path& dir);

}  // namespace olvet::model::workspace::store_adoption
