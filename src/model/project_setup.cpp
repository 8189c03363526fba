/*
 * Turns a folder into a project: it finds or creates the git repository, writes the host files,
 * readies the store and registers the project in the user's library. set_up_project chooses the
 * route, and set_up_repository does the work whenever there is a repository. Only a few early
 * steps end in Failed; later problems with the store, the library or the first commit are recorded
 * in their own fields of a Done outcome, so callers have to check those too.
 */
#include "src/model/project_setup.hpp"

#include <system_error>

#include "src/model/adapters/repo_enable.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/project_registry.hpp"

namespace olvet::model::project_setup {

namespace fs = std::filesystem;
namespace runtime = git_remote::runtime;

namespace {

StoreSetup created_or_failed(const fs::path& root, const base::Status& made) {
  if (!made.ok()) return store_setup::CreateFailed{made.message()};
  return store_setup::Created{root};
}

// The last return takes in whatever the three tests above do not match, so a new kind of readiness
// would be reported as AlreadyPresent until it gets its own case.
StoreSetup store_of(const adapters::StoreReadiness& readiness) {
  namespace r = adapters::store_readiness;
  if (const auto* made = std::get_if<r::Initialized>(&readiness)) return store_setup::Created{made->root};
  if (const auto* failed = std::get_if<r::InitFailed>(&readiness)) return store_setup::CreateFailed{failed->message};
  if (const auto* away = std::get_if<r::RemoteUnavailable>(&readiness)) {
    return store_setup::RemoteUnreachable{away->message};
  }
  return store_setup::AlreadyPresent{};
}

// The first commit of a new repository: everything, but only while git ignores the store.
History first_commit(const fs::path& root) {
  // The one file store.meta stands for the whole store in this test.
  if (!runtime::path_is_ignored(root, ".olvet/store.meta")) return history::CommitFailed{std::string(kStoreNotIgnored)};
  base::Result<std::string> id = runtime::commit_all_as_initial(root, kFirstCommitMessage);
  if (!id.ok()) return history::CommitFailed{id.message()};
  return history::Committed{*id};
}

}  // namespace

fs::path absolute_root(const fs::path& path) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  // canonical fails for a path that does not exist; the path is then used as it was given.
  return project_registry::simplify_verbatim_path(ec ? path : canonical);
}

LibraryRegistration register_if_openable(const fs::path& root, const StoreSetup& store) {
  // Without a usable store the project is kept out of the library. A registration that fails is
  // returned as a value and does not undo the setup.
  if (std::holds_alternative<store_setup::CreateFailed>(store) ||
      std::holds_alternative<store_setup::RemoteUnreachable>(store)) {
    return library_registration::NotRegistered{};
  }
  if (const base::Status saved = project_registry::register_project(root); !saved.ok()) {
    return library_registration::Failed{saved.message()};
  }
  return library_registration::Registered{};
}

SetupOutcome set_up_repository(const fs::path& repository, bool start_fresh, History history) {
  const fs::path root = absolute_root(runtime::canonical_workspace_root(repository));
  // Nothing of the store is touched before the host files are written.
  base::Result<adapters::EnableReport> hosts = adapters::enable_repo_adapters(root);
  if (!hosts.ok()) return setup_outcome::Failed{hosts.message()};
  StoreSetup store = store_of(adapters::ensure_store_ready(root));
  // start_fresh matters only when the remote store cannot be reached; a store that is present or
  // was just created is never replaced. This has to precede the registration, which depends on the
  // final state of the store.
  if (start_fresh && std::holds_alternative<store_setup::RemoteUnreachable>(store)) {
    store = created_or_failed(root, model_paths::init_fresh_project_store(root));
  }
  LibraryRegistration library = register_if_openable(root, store);
  return setup_outcome::Done{
      ProjectSetup{std::move(store), std::move(history), root, std::move(hosts->actions), std::move(library)}};
}

SetupOutcome set_up_project(const fs::path& folder, bool start_fresh, const HistoryChoice& choice) {
  // An existing repository takes precedence, and choice is then not looked at.
  if (base::Result<fs::path> repo = runtime::find_repo_root(folder); repo.ok()) {
    return set_up_repository(*repo, start_fresh, history::Existing{});
  }
  // Returns before anything is written, so the caller can ask the user and call again with a
  // definite choice.
  if (std::holds_alternative<history_choice::Ask>(choice)) return setup_outcome::NoHistory{absolute_root(folder)};
  if (const auto* create = std::get_if<history_choice::CreateRepository>(&choice)) {
    if (const base::Status made = runtime::init_repository(folder); !made.ok()) {
      return setup_outcome::Failed{made.message()};
    }
    (void)model_paths::ensure_olvet_gitignore(folder);
    base::Result<fs::path> repo = runtime::find_repo_root(folder);
    if (!repo.ok()) return setup_outcome::Failed{std::string(kNotFoundAgain)};
    // Existing is only a placeholder here; it is replaced below once the setup is done.
    SetupOutcome outcome = set_up_repository(*repo, start_fresh, history::Existing{});
    auto* done = std::get_if<setup_outcome::Done>(&outcome);
    if (done == nullptr) return outcome;
    // The commit comes after the setup so that it can take in the host files just written. done
    // points into outcome, so the change shows in what is returned.
    done->report.history = create->first_commit ? first_commit(done->report.root) : History{history::NotCommitted{}};
    return outcome;
  }
  // The remaining choice works without git: no host files are written, the action list stays empty
  // and start_fresh has no effect.
  const fs::path root = absolute_root(folder);
  std::error_code ec;
  StoreSetup store = fs::is_directory(root, ec) && model_paths::store_present(root)
                         ? StoreSetup{store_setup::AlreadyPresent{}}
                         : created_or_failed(root, model_paths::init_project_store(root));
  LibraryRegistration library = register_if_openable(root, store);
  return setup_outcome::Done{ProjectSetup{std::move(store), history::None{}, root, {}, std::move(library)}};
}

}  // namespace olvet::model::project_setup
