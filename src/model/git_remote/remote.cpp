/*
 * Turns a repository address into a local clone under the project's cache folder and loads that
 * clone's issues, and separately switches a repository's origin to HTTPS with credentials from
 * `gh`. The address is reduced to a folder name; an existing clone there is pulled, and otherwise
 * the address is checked and cloned. The cached variant skips that step and reads what is on disk.
 * Both then load issues through the same function, which insists that the project lies within the
 * clone. The auth set-up writes a flag to the local git configuration, and the environment
 * functions read it back to decide what a network command may use.
 */
#include "src/model/git_remote/remote.hpp"

#include <cctype>
#include <cstdio>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "base/src/repo_paths.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::git_remote::remote {

namespace fs = std::filesystem;
using base::process::Command;
using base::process::Finished;
using base::process::Outcome;

namespace {

// Invalid bytes are repaired before trimming, so git output in any encoding can go into an error
// message.
std::string text_of(std::string_view bytes) { return base::unicode::trim(base::unicode::to_valid_utf8(bytes)); }

// Removes one occurrence in place, so a caller that tries several prefixes in turn can peel off
// more than one, depending on its order.
void strip_prefix(std::string& s, std::string_view prefix) {
  if (s.starts_with(prefix)) s.erase(0, prefix.size());
}

// git's test for a URL scheme character: a letter or digit, and after the first
// also '+', '-' and '.'.
bool is_scheme_char(bool first, char c) {
  // The cast matters because isalnum is undefined for a negative char, which a non-ASCII byte can
  // be.
  const bool alnum = std::isalnum(static_cast<unsigned char>(c)) != 0;
  return alnum || (!first && (c == '+' || c == '-' || c == '.'));
}

// The length of the leading run of scheme characters.
std::size_t scheme_run(std::string_view url) {
  std::size_t n = 0;
  while (n < url.size() && is_scheme_char(n == 0, url[n])) ++n;
  return n;
}

base::Error refused(std::string_view url) {
  return base::error(fmt::format("git clone refused for {}: unsupported repository address", url));
}

// A `.git` entry of any kind (a folder, or the file of a worktree or submodule).
bool has_git_entry(const fs::path& dir) {
  // symlink_status does not follow a link, so a dangling `.git` link counts as an entry. The error
  // code keeps a missing folder from throwing; it simply yields false.
  std::error_code ec;
  return fs::exists(fs::symlink_status(dir / ".git", ec));
}

// "git@github.com:", "ssh://git@github.com/", "https://github.com/", "http://github.com/".
std::optional<std::pair<std::string, std::string>> github_owner_and_repo(std::string_view origin) {
  const std::string prefixes[] = {
      fmt::format("git@{}:", github_host),
      fmt::format("ssh://git@{}/", github_host),
      fmt::format("https://{}/", github_host),
      fmt::format("http://{}/", github_host),
  };
  // The prefixes exclude each other, so the first match decides and a malformed rest gives nothing
  // without trying the others.
  for (const std::string& prefix : prefixes) {
    if (!origin.starts_with(prefix)) continue;
    std::string_view rest = origin.substr(prefix.size());
    // The order of the cuts matters: "o/r.git/?x" loses its query, then the outer slashes, and
    // only then ends with ".git", leaving "o/r". Without "?" or "#" the search gives npos and
    // substr keeps the whole text.
    rest = rest.substr(0, rest.find_first_of("?#"));
    while (rest.starts_with('/')) rest.remove_prefix(1);
    while (rest.ends_with('/')) rest.remove_suffix(1);
    if (rest.ends_with(".git")) rest.remove_suffix(4);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view owner = rest.substr(0, slash);
    const std::string_view repo = rest.substr(slash + 1);
    // Exactly two non-empty parts are accepted, so "o", "o/" and "o/r/tree" all give nothing.
    if (owner.empty() || repo.empty() || repo.find('/') != std::string_view::npos) return std::nullopt;
    return std::pair<std::string, std::string>(owner, repo);
  }
  return std::nullopt;
}

Command gh(std::initializer_list<std::string_view> args) {
  Command c{"gh", {}, {}};
  for (auto a : args) c.arg(std::string(a));
  return c;
}

}  // namespace

std::string repo_url_to_slug(std::string_view url) {
  std::string slug(url);
  for (std::string_view prefix : {"git@", "https://", "http://", "ssh://"}) strip_prefix(slug, prefix);
  if (slug.ends_with(".git")) slug.resize(slug.size() - 4);
  for (char& c : slug) {
    if (c == '.' || c == '/' || c == ':' || c == '@') c = '_';
  }
  return slug;
}

fs::path cache_dir(const fs::path& root, std::string_view url) {
  return root / ".olvet" / "cache" / repo_url_to_slug(url);
}

base::Status check_clone_url(std::string_view url) {
  // A leading "-" would be read by git as an option instead of an address.
  if (url.empty() || url.starts_with('-')) return refused(url);
  const std::size_t scheme = scheme_run(url);
  // "<name>::<address>" hands the address to the program git-remote-<name>.
  if (url.substr(scheme).starts_with("::")) return refused(url);
  // The run must be non-empty, so "://x" is not taken as a URL and falls through to the local path
  // case.
  if (scheme > 0 && url.substr(scheme).starts_with("://")) {
    // An unknown scheme is handed to a transport helper of that name too.
    const std::string_view name = url.substr(0, scheme);
    for (std::string_view known : {"https", "http", "ssh", "git", "file"}) {
      if (name == known) return base::ok();
    }
    return refused(url);
  }
  // Not a URL: the scp-like "host:path" form (git refuses a host or path that begins
  // with "-" itself) or a local path.
  return base::ok();
}

base::Result<fs::path> update_cache_clone(const fs::path& root, std::string_view url) {
  const std::string slug = repo_url_to_slug(url);
  const fs::path cache = cache_dir(root, url);
  const auto limit = store::remote_repo_timeout();
  // Here the address only selects the folder: a pull without arguments takes its remote from the
  // clone's own configuration.
  if (has_git_entry(cache)) {
    Command pull = runtime::git_mut(false);
    pull.arg("-C").arg(cache.string()).arg("pull").arg("--ff-only").arg("-q");
    // The setting is read from the clone, not from root, and must be applied before the command is
    // moved into the runner.
    apply_olvet_network_auth_env(cache, pull);
    const Outcome outcome = runtime::output_with_timeout(std::move(pull), limit);
    // Failing to run git at all is an error even though an old clone exists, unlike a timeout or a
    // non-zero exit below.
    if (auto* e = std::get_if<base::process::Failed>(&outcome)) {
      return base::error(fmt::format("Failed to run git pull: {}", e->message));
    }
    // The clone of the last successful run is served after a failed pull.
    if (std::holds_alternative<base::process::TimedOut>(outcome)) {
      std::fprintf(stderr, "%s\n", fmt::format("git pull warning for {}: timed out after {}ms", slug, limit.count()).c_str());
    } else if (const auto& f = std::get<Finished>(outcome); !f.success()) {
      // One line: git explains a failed fetch over several.
      const std::string why = text_of(f.err).empty() ? std::string() : claims_worktree::compact_git_error(f.err);
      std::fprintf(stderr, "%s\n", fmt::format("git pull warning for {}: {}", slug, why).c_str());
    }
    return cache;
  }

  // A URL whose slug is empty would clone into the cache folder itself.
  if (slug.empty()) return refused(url);
  // Checked before any folder is created, so a refused address leaves nothing on disk.
  if (auto checked = check_clone_url(url); !checked.ok()) return checked.error();
  std::error_code ec;
  // Only the parent is made here; git creates the clone's own folder. An existing parent is not an
  // error.
  fs::create_directories(cache.parent_path(), ec);
  if (ec) return base::error(fmt::format("Failed to create cache dir: {}", ec.message()));
  Command clone = runtime::git_mut(false);
  // The "--" ends git's options, so neither the address nor the path can be read as one.
  clone.arg("clone").arg("--quiet").arg("--depth").arg("1").arg("--").arg(std::string(url)).arg(cache.string());
  const Outcome outcome = runtime::output_with_timeout(std::move(clone), limit);
  if (auto* e = std::get_if<base::process::Failed>(&outcome)) {
    return base::error(fmt::format("Failed to run git clone: {}", e->message));
  }
  if (std::holds_alternative<base::process::TimedOut>(outcome)) {
    return base::error(fmt::format("git clone timed out after {}ms", limit.count()));
  }
  if (const auto& f = std::get<Finished>(outcome); !f.success()) {
    return base::error(fmt::format("git clone failed: {}", text_of(f.err)));
  }
  return cache;
}

base::Result<fs::path> existing_cache_clone(const fs::path& root, std::string_view url) {
  const fs::path cache = cache_dir(root, url);
  if (!has_git_entry(cache)) {
    return base::error(fmt::format("remote cache is not available for {}", repo_url_to_slug(url)));
  }
  return cache;
}

base::Result<RemoteIssues> load_issues_from_clone(const fs::path& clone) {
  const fs::path project_root = model_paths::discover_root(clone);
  // The search climbs out of a clone without a store, to the project keeping the cache.
  const fs::path inside = project_root.lexically_relative(clone);
  // For a clone at /p/.olvet/cache/x, finding /p gives "../../..", which leaves the clone and is
  // rejected; finding the clone itself gives ".". Without this test the outer project's own issues
  // would be returned as the remote's.
  if (!base::repo_paths::stays_inside(inside.generic_string())) {
    return base::error(fmt::format("Failed to load cloned workspace: no project store in {}", clone.string()));
  }
  auto loaded = workspace::Workspace::load(project_root);
  if (!loaded.ok()) return base::reworded(loaded.error(), fmt::format("Failed to load cloned workspace: {}", loaded.message()));
  return RemoteIssues{std::move(loaded->issues), project_root};
}

base::Result<RemoteIssues> load_remote_issues(const fs::path& root, std::string_view url) {
  // A failed or timed-out pull still counts as success here, so the issues may come from the older
  // clone.
  auto cache = update_cache_clone(root, url);
  if (!cache.ok()) return cache.error();
  return load_issues_from_clone(*cache);
}

base::Result<RemoteIssues> load_cached_remote_issues(const fs::path& root, std::string_view url) {
  auto cache = existing_cache_clone(root, url);
  if (!cache.ok()) return cache.error();
  return load_issues_from_clone(*cache);
}

namespace {

void drop_user_auth(const base::Result<std::optional<bool>>& on, Command& command) {
  // An unreadable configuration, an absent key and an explicit false are treated alike: the
  // command keeps the user's environment.
  if (!on.ok() || !on->value_or(false)) return;
  // With the global configuration hidden, a credential helper set there is lost too, which is why
  // the set-up below stores one in the local configuration.
  command.set_env("GIT_CONFIG_GLOBAL", "/dev/null");
  // Drops a value already placed in the command's own list, before the variable is unset by name.
  std::erase_if(command.env, [](const auto& entry) { return entry.first == "SSH_AUTH_SOCK"; });
  command.unset_env("SSH_AUTH_SOCK");
}

}  // namespace

void apply_olvet_network_auth_env(const fs::path& dir, Command& command) {
  drop_user_auth(git_library::config_local_bool(dir, github_https_auth_key), command);
}

void apply_olvet_network_auth_env(git_repository& repo, Command& command) {
  drop_user_auth(git_library::config_local_bool(repo, github_https_auth_key), command);
}

base::Result<GitAuthSetupReport> setup_github_https_auth(const fs::path& path) {
  auto absolute = runtime::absolute_path(path);
  if (!absolute.ok()) return absolute.error();
  const auto root = runtime::find_git_root(*absolute);
  if (!root) return base::error("not inside a git repository; run from the repo to auth");

  auto origin_url = git_library::remote_url(*root, "origin", git_library::UrlDirection::Fetch);
  if (!origin_url.ok()) return base::reworded(origin_url.error(), fmt::format("Failed to read origin URL: {}", origin_url.message()));
  if (!origin_url->has_value()) {
    return base::error(base::ErrorKind::not_found, "Failed to read origin URL: git remote failed: error: No such remote 'origin'");
  }
  const std::optional<std::string> origin = *origin_url;
  const auto parts = github_owner_and_repo(*origin);
  if (!parts) return base::error(fmt::format("origin is not a GitHub remote Olvet can convert to HTTPS: {}", *origin));
  GitAuthSetupReport report;
  report.repo_root = *root;
  report.previous_origin = *origin;
  // Rebuilt from the parsed parts, so running the set-up again on its own result gives the same
  // address.
  report.https_origin = fmt::format("{}/{}/{}.git", github_https_base, parts->first, parts->second);

  // The exit status alone decides whether a login is needed; failing to start means `gh` is not
  // usable and ends the set-up.
  const Outcome status = base::process::run(gh({"auth", "status", "--hostname", github_host}));
  if (auto* e = std::get_if<base::process::Failed>(&status)) {
    return base::error(fmt::format("GitHub CLI `gh` is required for device-flow auth: {}", e->message));
  }
  if (!std::get<Finished>(status).success()) {
    // The device flow asks the user to open a page and type a code.
    const Outcome login = base::process::run_attached(
        gh({"auth", "login", "--hostname", github_host, "--git-protocol", "https", "--web"}));
    if (auto* e = std::get_if<base::process::Failed>(&login)) {
      return base::error(fmt::format("Failed to run `gh auth login`: {}", e->message));
    }
    if (!std::get<Finished>(login).success()) return base::error("GitHub device-flow auth did not complete successfully");
    report.logged_in_now = true;
  }

  // Runs even when the user was already logged in. Up to here this function has written nothing to
  // the repository's local configuration.
  const Outcome setup = base::process::run(gh({"auth", "setup-git", "--hostname", github_host}));
  if (auto* e = std::get_if<base::process::Failed>(&setup)) {
    return base::error(fmt::format("Failed to run `gh auth setup-git`: {}", e->message));
  }
  if (const auto& f = std::get<Finished>(setup); !f.success()) {
    return base::error(fmt::format("`gh auth setup-git` failed: {}", text_of(f.err)));
  }

  const std::string helper_key = fmt::format("credential.{}.helper", github_https_base);
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"config", "--local", "remote.origin.url", report.https_origin},
           std::vector<std::string>{"config", "--local", helper_key, "!gh auth git-credential"},
           std::vector<std::string>{"config", "--local", std::string(github_https_auth_key), "true"},
       }) {
    // The first failure stops the loop and earlier keys stay written. The flag comes last, so
    // network commands lose the global configuration and SSH agent only once the HTTPS origin and
    // its helper are in place.
    if (auto set = runtime::run_git(*root, args); !set.ok()) return set.error();
  }
  // Reads the address back, so success is reported from what git now returns and not just from the
  // exit of the write.
  auto stored = runtime::git_capture(*root, {"config", "--local", "--get", "remote.origin.url"});
  if (!stored.ok()) return stored.error();
  if (*stored != report.https_origin) {
    return base::error(fmt::format("git config did not persist the HTTPS origin (expected {}, got {})",
                                   report.https_origin, *stored));
  }
  return report;
}

}  // namespace olvet::model::git_remote::remote
