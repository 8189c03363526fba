#pragma once
// Linked projects in other repositories, read from shallow clones kept in
// `.olvet/cache/<slug>`, and the HTTPS credential set-up of an `origin` hosted on
// GitHub with the environment every network git command of the store takes from it.
//
// The issues of a clone are loaded through the Workspace of the project inside it.

#include <filesystem>
#include <string>
#include <string_view>

#include <vector>

#include "base/src/process.hpp"
#include "base/src/result.hpp"
#include "src/model/model_types.hpp"

struct git_repository;  // libgit2's repository handle

namespace olvet::model::git_remote::remote {

inline constexpr std::string_view github_host = "github.com";
inline constexpr std::string_view github_https_base = "https://github.com";
// Local git configuration key: when "true", network git commands read no global
// configuration and use no SSH agent.
inline constexpr std::string_view github_https_auth_key = "olvet.githubHttpsAuth";

// The cache folder name of a repository URL: one leading "git@", "https://",
// "http://" and "ssh://" removed in that order, one trailing ".git" removed, and
// every ".", "/", ":" and "@" replaced by "_". The SSH short form and the HTTPS form
// of a repository share a slug.
std::string repo_url_to_slug(std::string_view url);

// <root>/.olvet/cache/<slug>.
std::filesystem::path cache_dir(const std::filesystem::path& root, std::string_view url);

// Refuses an address that git would hand to a transport helper or read as an
// option: only https://, http://, ssh://, git:// and file:// URLs, the scp-like
// "host:path" form and local paths are taken; anything else, a leading "-" and any
// "<name>::" address fail with "git clone refused for {url}: unsupported repository
// address".
base::Status check_clone_url(std::string_view url);

// Brings the cache clone of the URL up to date and gives its folder: a folder with a
// `.git` entry is pulled (fast-forward only; a failed or timed-out pull prints a
// warning and the old clone is served), any other is cloned at depth 1 after
// `check_clone_url`. May use the network.
base::Result<std::filesystem::path> update_cache_clone(const std::filesystem::path& root, std::string_view url);

// The cache clone's folder when it holds a `.git` entry, else "remote cache is not
// available for {slug}". Starts no git.
base::Result<std::filesystem::path> existing_cache_clone(const std::filesystem::path& root, std::string_view url);

// The issues of a project in a clone and the project root found in it.
struct RemoteIssues {
  std::vector<model_types::Issue> issues;
  std::filesystem::path root;
};

// The project root inside the clone folder (`discover_root`) and the issues of its
// Workspace, loaded after the clone's own store is reconciled with its store ref.
base::Result<RemoteIssues> load_issues_from_clone(const std::filesystem::path& clone);
// `update_cache_clone`, then the clone's issues. May use the network.
base::Result<RemoteIssues> load_remote_issues(const std::filesystem::path& root, std::string_view url);
// `existing_cache_clone`, then the clone's issues. Starts no network git.
base::Result<RemoteIssues> load_cached_remote_issues(const std::filesystem::path& root, std::string_view url);

// When the repository at `dir` sets olvet.githubHttpsAuth to true (read from its
// local configuration), the command gets GIT_CONFIG_GLOBAL=/dev/null and loses
// SSH_AUTH_SOCK; otherwise it is left as it is.
void apply_olvet_network_auth_env(const std::filesystem::path& dir, base::process::Command& command);
void apply_olvet_network_auth_env(git_repository& repo, base::process::Command& command);

struct GitAuthSetupReport {
  std::filesystem::path repo_root;
  std::string previous_origin;
  std::string https_origin;
  bool logged_in_now = false;  // this run had to log in to GitHub

  friend bool operator==(const GitAuthSetupReport&, const GitAuthSetupReport&) = default;
};

// Turns a GitHub `origin` of the repository at the path into its HTTPS form with the
// GitHub command-line client as credential helper, logging in through `gh` first when
// it is not authenticated, and sets olvet.githubHttpsAuth.
base::Result<GitAuthSetupReport> setup_github_https_auth(const std::filesystem::path& path);

}  // namespace olvet::model::git_remote::remote
