#pragma once
// Turns a folder the user picked in the dashboard into a working project in one step:
// makes sure it is (or, on request, becomes) a git repository, writes the agent-host
// files, makes sure the store exists (the published one restored, or a new one), and
// adds the project to the per-user library; one result per step. A folder in no
// repository is set up only after a history choice; until then nothing is written.

#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "toolhost/src/adapters/host_model.hpp"

namespace olvet::model::project_setup {

namespace history_choice {
struct Ask {};
struct CreateRepository {
  // Also commit everything in the folder (only while git ignores the store).
  bool first_commit = false;
};
struct WithoutHistory {};
}  // namespace history_choice
using HistoryChoice =
    std::variant<history_choice::Ask, history_choice::CreateRepository, history_choice::WithoutHistory>;

namespace store_setup {
// The store was there, or the published store was restored into it.
struct AlreadyPresent {
  friend bool operator==(const AlreadyPresent&, const AlreadyPresent&) = default;
};
struct Created {
  std::filesystem::path root;
  friend bool operator==(const Created&, const Created&) = default;
};
struct CreateFailed {
  std::string message;
  friend bool operator==(const CreateFailed&, const CreateFailed&) = default;
};
// The remote holds a published store that could not be obtained; nothing was started.
struct RemoteUnreachable {
  std::string message;
  friend bool operator==(const RemoteUnreachable&, const RemoteUnreachable&) = default;
};
}  // namespace store_setup
using StoreSetup = std::variant<store_setup::AlreadyPresent, store_setup::Created, store_setup::CreateFailed,
                                store_setup::RemoteUnreachable>;

namespace history {
struct Committed {
  std::string short_id;
  friend bool operator==(const Committed&, const Committed&) = default;
};
// A repository was created; its files stay untracked.
struct NotCommitted {
  friend bool operator==(const NotCommitted&, const NotCommitted&) = default;
};
// A repository was created but the first commit was not made.
struct CommitFailed {
  std::string message;
  friend bool operator==(const CommitFailed&, const CommitFailed&) = default;
};
// The folder was in a repository already, whose history is left alone.
struct Existing {
  friend bool operator==(const Existing&, const Existing&) = default;
};
struct None {
  friend bool operator==(const None&, const None&) = default;
};
}  // namespace history
using History =
    std::variant<history::Committed, history::NotCommitted, history::CommitFailed, history::Existing, history::None>;

namespace library_registration {
struct Registered {
  friend bool operator==(const Registered&, const Registered&) = default;
};
// No store, so the project would open onto nothing.
struct NotRegistered {
  friend bool operator==(const NotRegistered&, const NotRegistered&) = default;
};
struct Failed {
  std::string message;
  friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace library_registration
using LibraryRegistration =
    std::variant<library_registration::Registered, library_registration::NotRegistered, library_registration::Failed>;

struct ProjectSetup {
  StoreSetup store;
  History history;
  // Absolute and canonical: a repository's main working folder.
  std::filesystem::path root;
  // The agent-host files in the order handled; empty without history.
  toolhost::adapters::ActionList host_files;
  LibraryRegistration library;

  friend bool operator==(const ProjectSetup&, const ProjectSetup&) = default;
};

namespace setup_outcome {
// In no repository, and the choice was Ask: the folder's absolute root; nothing written.
struct NoHistory {
  std::filesystem::path root;
  friend bool operator==(const NoHistory&, const NoHistory&) = default;
};
// The set-up stopped; what was written before stays.
struct Failed {
  std::string message;
  friend bool operator==(const Failed&, const Failed&) = default;
};
struct Done {
  ProjectSetup report;
  friend bool operator==(const Done&, const Done&) = default;
};
}  // namespace setup_outcome
using SetupOutcome = std::variant<setup_outcome::NoHistory, setup_outcome::Failed, setup_outcome::Done>;

inline constexpr std::string_view kFirstCommitMessage = "Initial commit";
inline constexpr std::string_view kNotFoundAgain = "the repository was created but could not be found again";
inline constexpr std::string_view kStoreNotIgnored =
    "this folder's .gitignore re-includes .olvet/, and Olvet's store must never be committed, so nothing was "
    "committed. Remove that rule and make the first commit yourself.";

// A folder inside a repository (at any depth) is set up as that repository, whatever
// the choice; otherwise by the choice. `start_fresh` is the user's permission to start a
// new, empty store when the remote's store cannot be reached. Blocks (git, files).
SetupOutcome set_up_project(const std::filesystem::path& folder, bool start_fresh, const HistoryChoice& choice);
// The repository's main working folder: its agent-host files, its store, the library.
// Never NoHistory.
SetupOutcome set_up_repository(const std::filesystem::path& root, bool start_fresh, History history);
// NotRegistered without a store; else the library entry of the root.
LibraryRegistration register_if_openable(const std::filesystem::path& root, const StoreSetup& store);
// The canonical absolute form through the file system (the path as given when that
// fails), a verbatim prefix removed.
std::filesystem::path absolute_root(const std::filesystem::path& path);

}  // namespace olvet::model::project_setup
