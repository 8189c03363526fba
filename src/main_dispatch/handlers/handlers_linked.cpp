/*
 * Registers other projects with this one, by folder or by repository URL, and points an existing
 * registration at another folder. The commands check their input here and leave the storing to the
 * linked-project service, printing success only after it returns ok. When linking, a missing label
 * is taken from the folder or URL name, and a missing key is made from that same name and then has
 * to pass the same check as a typed one.
 */
#include "src/main_dispatch/handlers/handlers_linked.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/model/service_linked_projects.hpp"

namespace olvet::main_dispatch::handlers::handlers_linked {

namespace fs = std::filesystem;
namespace links = model::service_linked_projects;
using entry::print_out;

namespace {

constexpr std::string_view kGithubSshMarker = "github.com:";

int invalid_key(std::string_view key) { return fail(fmt::format("invalid linked-project key '{}'", key)); }

// With the error_code overload a path that cannot be examined counts as not being a directory,
// instead of raising an exception.
bool existing_directory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Makes the path absolute and resolves symbolic links, so the registered folder does not depend on
// the directory the command was run from. The path must exist, or an error comes back.
base::Result<fs::path> canonical_folder(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return base::error(fmt::format("cannot resolve '{}': {}", path.string(), ec.message()));
  return canonical;
}

}  // namespace

// The ranges are plain ASCII comparisons, so the locale has no influence and the bytes of accented
// letters are refused. A blank inside the key, as in "my web", is refused too.
bool valid_key(std::string_view key) {
  const std::string_view trimmed = base::unicode::trim_view(key);
  return !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::string folder_name(const fs::path& path) {
  // Trailing slashes have to go first, because the filename of "/srv/web/" is empty while that of
  // "/srv/web" is "web". The size test keeps a lone "/" from becoming an empty string.
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::string name = fs::path(text).filename().string();
  // The path is judged as typed, so linking "." yields "project" rather than the name of the
  // current directory.
  if (name.empty() || name == "." || name == ".." || name == "/" || !base::unicode::is_valid_utf8(name)) {
    return "project";
  }
  return name;
}

std::string url_name(std::string_view url) {
  while (url.ends_with(".git")) url.remove_suffix(4);
  if (const auto marker = url.find(kGithubSshMarker); marker != std::string_view::npos) {
    const std::string_view rest = url.substr(marker + kGithubSshMarker.size());
    // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole rest is the name.
    // "github.com:team/web.git" leaves "team/web" and gives "web".
    return std::string(rest.substr(rest.rfind('/') + 1));
  }
  const auto last = url.find_last_of("/:");
  return std::string(last == std::string_view::npos ? url : url.substr(last + 1));
}

std::string default_key(std::string_view name) {
  std::string key(name);
  // "My_App 2" becomes "my-app-2". Other characters stay, so "web.app" keeps its dot, fails
  // valid_key and needs an explicit key.
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == ' ' || c == '_') c = '-';
  }
  return key;
}

HandlerExit run_link(const fs::path& root, const main_cli::commands::Link& args) {
  // Listing wins over every other argument and registers nothing.
  if (args.list) {
    const auto states = links::load_linked_project_states(root);
    if (states.empty()) {
      print_out("No linked projects registered.\n");
      return 0;
    }
    std::string out;
    for (const auto& state : states) {
      const bool here = std::holds_alternative<model::linked_projects::LinkedProjectState::Resolved>(state.state);
      out += fmt::format("{} {} ({})\n", here ? "✓" : "✗", state.label, state.key);
    }
    print_out(out);
    return 0;
  }
  // A URL alone makes a remote link. If a folder is given as well, the local branch below runs and
  // passes the URL along with the folder.
  if (!args.target && args.repo) {
    const std::string name = url_name(*args.repo);
    const std::string key = args.key.value_or(default_key(name));
    if (!valid_key(key)) return invalid_key(key);
    const std::string label = args.label.value_or(name);
    if (auto linked = links::link_remote_project(root, key, label, *args.repo); !linked.ok()) {
      return fail(linked.error());
    }
    print_out(fmt::format("Linked remote '{}' as {} ({})\n", *args.repo, key, label));
    return 0;
  }
  if (!args.target) return fail("path is required unless --list or --repo is used");
  const fs::path& path = *args.target;
  if (!existing_directory(path)) return fail(fmt::format("'{}' is not an existing directory", path.string()));
  const std::string name = folder_name(path);
  const std::string key = args.key.value_or(default_key(name));
  if (!valid_key(key)) return invalid_key(key);
  const std::string label = args.label.value_or(name);
  auto canonical = canonical_folder(path);
  if (!canonical.ok()) return fail(canonical.error());
  if (auto linked = links::link_local_project(root, {key, label, *canonical, std::nullopt, args.repo}); !linked.ok()) {
    return fail(linked.error());
  }
  print_out(fmt::format("Linked '{}' as {} ({})\n", path.string(), key, label));
  return 0;
}

HandlerExit run_relink(const fs::path& root, std::string_view key, const fs::path& path) {
  if (!valid_key(key)) return invalid_key(key);
  if (!existing_directory(path)) return fail(fmt::format("'{}' is not an existing directory", path.string()));
  // Resolved the same way as in run_link, so both commands hand the service the same form of path.
  auto canonical = canonical_folder(path);
  if (!canonical.ok()) return fail(canonical.error());
  if (auto relinked = links::relink_local_project(root, key, *canonical); !relinked.ok()) {
    return fail(relinked.error());
  }
  print_out(fmt::format("Relinked '{}' to {}\n", key, path.string()));
  return 0;
}

}  // namespace olvet::main_dispatch::handlers::handlers_linked
