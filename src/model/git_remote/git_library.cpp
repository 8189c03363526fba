#include "src/model/git_remote/git_library.hpp"

#include <git2.h>

#include <memory>
#include <mutex>
#include <string>

#include <fmt/format.h>

namespace olvet::model::git_remote::git_library {

namespace fs = std::filesystem;

namespace {

// Initialised once and never shut down: other threads may still hold repositories.
void ensure_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

struct RepoDeleter {
  void operator()(git_repository* r) const { git_repository_free(r); }
};
using Repo = std::unique_ptr<git_repository, RepoDeleter>;

std::string last_error() {
  const git_error* e = git_error_last();
  return e != nullptr && e->message != nullptr ? std::string(e->message) : std::string("unknown error");
}

base::Result<Repo> open_exactly(const fs::path& path) {
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    return base::error(fmt::format("libgit2 could not open the repository at {}: {}", path.string(), last_error()));
  }
  return Repo(raw);
}

}  // namespace

base::Result<std::optional<fs::path>> main_worktree_dir(const fs::path& path) {
  ensure_initialised();
  auto opened = open_exactly(path);
  if (!opened.ok()) return opened.error();
  Repo repo = std::move(opened).value();
  if (git_repository_is_worktree(repo.get()) == 1) {
    const char* common = git_repository_commondir(repo.get());
    if (common == nullptr) {
      return base::error(fmt::format("libgit2 found no main repository for the worktree at {}", path.string()));
    }
    auto main = open_exactly(common);
    if (!main.ok()) return main.error();
    repo = std::move(main).value();
  }
  const char* workdir = git_repository_workdir(repo.get());
  if (workdir == nullptr) return std::optional<fs::path>();
  return std::optional<fs::path>(fs::path(workdir));
}

}  // namespace olvet::model::git_remote::git_library
