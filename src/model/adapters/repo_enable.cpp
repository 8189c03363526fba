/*
 * Enables a repository for the agent hosts in a fixed order, and takes the instruction blocks out
 * again. enable_repo_adapters registers the hubs at user level, verifies the Codex file that
 * results, then writes the repository's files and last Claude Code's per-project entry; each step
 * returns on failure, so the later files stay untouched. ensure_store_ready stands apart from that
 * sequence and describes its outcome as a variant instead of an error. Removal edits each
 * instruction file and names the action by comparing its bytes before and after.
 */
#include "src/model/adapters/repo_enable.hpp"

#include <system_error>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/quoted.hpp"
#include "base/src/unicode.hpp"
#include "src/model/adapters/paths.hpp"
#include "src/model/adapters/product.hpp"
#include "src/model/adapters/shell_guard.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/model_paths.hpp"
#include "toolhost/src/adapters/render.hpp"
#include "toolhost/src/adapters/repo_install.hpp"

namespace olvet::model::adapters {

namespace fs = std::filesystem;
namespace th = toolhost::adapters;
using base::toml::toml_value::Value;

StoreReadiness ensure_store_ready(const fs::path& dir) {
  namespace drift = git_remote::store_drift;
  if (drift::workspace_store_present(dir)) return store_readiness::Ready{};
  // A failure here is returned as RemoteUnavailable and does not fall through to creating an empty
  // store.
  if (auto materialized = drift::materialize_store_if_absent(dir); !materialized) {
    return store_readiness::RemoteUnavailable{materialized.message()};
  }
  // Success above does not prove that a store now exists, since there may have been nothing to
  // materialise. Presence is therefore checked again before a new one is created.
  if (drift::workspace_store_present(dir)) return store_readiness::Ready{};
  // The new store goes to the workspace root, not to the directory given, which may lie below it.
  const fs::path root = git_remote::runtime::canonical_workspace_root(dir);
  if (auto created = model_paths::init_project_store(root); !created) return store_readiness::InitFailed{created.message()};
  return store_readiness::Initialized{root};
}

std::string codex_transport_conflict(std::string_view name, const fs::path& codex_config, std::string_view detail) {
  return fmt::format(
      "refusing to write repository mcp_servers.{}: Codex merges MCP scopes per-key, and the user/global registration "
      "at {} is not the managed HTTP hub ({}). Repair or remove that global entry, then rerun `olvet enable`.",
      name, th::display(codex_config), detail);
}


namespace {

std::string rust_debug(std::string_view text) { return base::quoted::quoted(text, base::quoted::ControlForm::RustDebug); }

}  // namespace

base::Status check_codex_user_registration(const fs::path& codex_config,
                                           const std::vector<std::pair<std::string, std::string>>& expected) {
  const th::ConfigText text = th::read_config_text(codex_config);
  if (!text.readable()) {
    // An absent file gets the system's text for ENOENT; any other unreadable file brings its own
    // reason.
    const std::string cause = text.missing() ? std::error_code(ENOENT, std::generic_category()).message() : text.reason;
    return base::error(fmt::format("cannot verify Codex user MCP registration at {}: {}", th::display(codex_config), cause));
  }
  auto doc = base::toml::toml_value::parse_document(text.text);
  if (!doc) {
    return base::reworded(doc.error(), fmt::format("cannot verify Codex user MCP registration at {}: invalid TOML: {}",
                                   th::display(codex_config), doc.message()));
  }
  const Value* servers = doc->find("mcp_servers");
  // A key that is present but not a table is refused too, because the loop below dereferences
  // table().
  if (servers == nullptr || !servers->is_table()) {
    return base::error(fmt::format("Codex user config at {} has no mcp_servers table after enable", th::display(codex_config)));
  }
  // The first entry that fails ends the check. Tests run from absence to URL, leftover stdio keys
  // and header, so an entry with both a wrong URL and no header is reported for its URL.
  for (const auto& [name, url] : expected) {
    const Value* entry = servers->table()->find(name);
    std::string detail;
    if (entry == nullptr || !entry->is_table()) {
      detail = "registration is absent";
    } else {
      const auto& table = *entry->table();
      const Value* found = table.find("url");
      const Value* headers = table.find("http_headers");
      // Missing headers, headers that are not a table and a missing Authorization key all become
      // null here and share one message below.
      const Value* auth = headers != nullptr && headers->is_table() ? headers->table()->find("Authorization") : nullptr;
      if (found == nullptr || !found->is_string() || *found->string() != url) {
        detail = fmt::format("expected url {}, found {}", rust_debug(url),
                             found != nullptr && found->is_string() ? "Some(" + rust_debug(*found->string()) + ")"
                                                                    : std::string("None"));
      } else if (table.find("command") != nullptr || table.find("args") != nullptr) {
        // Either key is enough: an entry with the right URL and a leftover "args" is still
        // refused.
        detail = "both HTTP and stdio transport keys remain";
      } else if (auth == nullptr || !auth->is_string() || !auth->string()->starts_with("Bearer ")) {
        detail = "HTTP registration has no bearer Authorization header";
      }
    }
    if (!detail.empty()) return base::error(codex_transport_conflict(name, codex_config, detail));
  }
  return base::ok();
}

// A file that cannot be read, is not UTF-8 or has no ordered pair of markers is left alone and
// counts as success. Only the first occurrence of each marker is looked at, so an end marker ahead
// of the begin marker means no edit, even if another end marker follows.
base::Status remove_managed_markdown(const fs::path& file) {
  auto read = base::atomic_file::read_regular_file(file);
  if (!read || !base::unicode::is_valid_utf8(*read)) return base::ok();
  const std::string& text = *read;
  const auto begin = text.find(kManagedBegin);
  const auto end = text.find(kManagedEnd);
  if (begin == std::string::npos || end == std::string::npos || end < begin) return base::ok();
  std::string_view after = std::string_view(text).substr(end + kManagedEnd.size());
  while (!after.empty() && (after.front() == '\r' || after.front() == '\n')) after.remove_prefix(1);
  // Line breaks before the block stay and those after it go: "A\n\n", the block and "\n\nB" become
  // "A\n\nB".
  const std::string updated = text.substr(0, begin) + std::string(after);
  if (base::unicode::is_blank(updated)) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) return base::error(fmt::format("failed to remove empty {}: {}", th::display(file), ec.message()));
    return base::ok();
  }
  if (updated == text) return base::ok();
  if (auto written = base::atomic_file::write_file_in_place(file, updated); !written) {
    return base::reworded(written.error(), fmt::format("failed to write {}: {}", th::display(file), written.message()));
  }
  return base::ok();
}

base::Result<EnableReport> remove_repo_managed_markdown(const fs::path& dir) {
  const auto root = find_git_root(dir);
  if (!root) return base::error("not inside a git repository; run `olvet enable --remove` from a repo");
  EnableReport report{*root, {}};
  for (const char* name : {"CLAUDE.md", "AGENTS.md"}) {
    const fs::path file = *root / name;
    // remove_managed_markdown also succeeds when it does nothing, so only the bytes tell the cases
    // apart. A deleted file comes out as updated, and one that never existed as skipped.
    const auto before = th::read_bytes(file);
    if (auto removed = remove_managed_markdown(file); !removed) return base::error(removed.message());
    report.actions.emplace_back(name, per_file_action(before, th::read_bytes(file)));
  }
  return report;
}

base::Result<EnableReport> enable_repo_adapters(const fs::path& dir) {
  constexpr std::string_view kNotARepo = "not inside a git repository; run `olvet enable` from a repo";
  // The canonical form matters because the root goes into the pinned URLs: a repository reached
  // through a symlink gets the same URL as one reached directly.
  const auto root = pinnable_repo_root(dir);
  if (!root) return base::error(std::string(kNotARepo));
  auto paths = default_user_adapter_paths();
  if (!paths) return base::error(paths.message());
  auto user = enable_user_adapters_at(*paths);
  if (!user) return base::error(user.message());
  // Must run before the repository's files are written: Codex merges scopes per key, so a pinned
  // URL laid over a stdio registration would yield one entry with both transports. The default
  // URLs are expected because the user level is registered without a root.
  if (auto checked = check_codex_user_registration(
          paths->codex_config, {{"olvet", kProductHub.default_url()}, {"morvex", kCodeMapHub.default_url()}});
      !checked) {
    return base::error(checked.message());
  }
  // Tokens are withheld because repository files can be committed and shared. Codex merges the
  // pinned URL with the bearer header from the user's own entry.
  auto repo = th::install_repo(host_install("olvet", "morvex", std::nullopt, std::nullopt, *root), *root);
  if (!repo) {
    // A repository that the installer does not find gets the same message as the check at the top;
    // other failures keep their own text.
    if (repo.failed_with(base::ErrorKind::not_found)) return base::error(std::string(kNotARepo));
    return base::error(repo.message());
  }
  // This entry goes into the user's own Claude file, so it can hold the token next to the pinned
  // URL. The servers are not narrowed to Codex here, as the entry is for Claude Code.
  const th::HostInstall project = th::HostInstall("olvet")
                                      .server(olvet_server("olvet", paths->olvet_token, *root))
                                      .server(morvex_server("morvex", paths->morvex_token, *root));
  auto entry = project.install_user_project_at(paths->claude_config, *root);
  if (!entry) return base::error(entry.message());

  EnableReport report{repo->root, {}};
  // The suffix keeps user files apart from repository files in one flat list. The actions are
  // moved out, so the three results must not be read after this.
  for (auto& [label, action] : user->actions) report.actions.emplace_back(label + " [user scope]", std::move(action));
  for (auto& pair : repo->actions) report.actions.push_back(std::move(pair));
  for (auto& pair : entry->actions) report.actions.push_back(std::move(pair));
  return report;
}

}  // namespace olvet::model::adapters
