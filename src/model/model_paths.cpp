/*
 * Locates the folder that holds a project's .olvet store, derives a project key and an export
 * folder from a path, and creates a store where there is none. Discovery judges folders by the
 * marker files that store_present looks for, while the init functions ask the store container.
 * init_project_store first tries to check a store out of git and hands over to
 * init_fresh_project_store when there is none to check out. That function saves the new store and
 * then adds missing lines to the repository's ignore and attribute files.
 */
#include "src/model/model_paths.hpp"

#include <cstdio>
#include <fmt/format.h>
#include <optional>
#include <string_view>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "base/src/repo_paths.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/store_owner.hpp"

namespace olvet::model::model_paths {

namespace fs = std::filesystem;

namespace {

// The order is the priority: discover_root takes the first of these that holds a store and merely
// lists the others in its warning.
constexpr const char* kCandidateSubfolders[] = {"docs/issues", "docs", "issues", "olvet", ".issues"};
constexpr std::string_view kFallbackKey = "project";

// An entry that cannot be examined counts as absent.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// "a/b/" and "a/b/." name the same folder as "a/b"; the filesystem root and a lone dot stay.
fs::path without_trailing_separators(fs::path p) {
  while (!p.empty() && p.has_relative_path()) {
    const fs::path name = p.filename();
    if (!(name.empty() || (name == "." && p.has_parent_path()))) break;
    p = p.parent_path();
  }
  return p;
}

bool holds_store_dir(const fs::path& p) { return is_dir(p) && store_present(p); }

fs::path docs_issues(const fs::path& p) { return p / "docs" / "issues"; }

// Lines split at line feeds, a trailing carriage return dropped, White_Space trimmed.
std::vector<std::string_view> trimmed_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // With "less or equal", an empty text or one ending in a line feed yields a final empty line.
  // The returned views point into the text, which must stay alive and unchanged while they are
  // used.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(base::unicode::trim_view(line));
    start = end + 1;
  }
  return lines;
}

std::string_view without_leading_globstars(std::string_view line) {
  while (line.starts_with("**/")) line.remove_prefix(3);
  return line;
}

// Keeps two texts in step: copy is the file as it will be, added is what gets appended on disk. A
// last line without a line feed is ended first, or the new line would run into it: with copy "a"
// and line "b", added becomes a line feed, "b" and a line feed.
void append_line(std::string& copy, std::string& added, std::string_view line) {
  if (!copy.empty() && copy.back() != '\n') {
    copy.push_back('\n');
    added.push_back('\n');
  }
  copy.append(line).push_back('\n');
  added.append(line).push_back('\n');
}

// The file's text; empty when it does not exist. A file that exists but cannot be read or is
// not UTF-8 is an error: rewriting it from an empty text would lose the user's lines.
base::Result<std::string> read_existing_text(const fs::path& path) {
  std::error_code ec;
  auto st = fs::status(path, ec);
  // Tested before the error code, because status may set that for a missing file as well; the
  // other order would report a file yet to be created as unreadable.
  if (st.type() == fs::file_type::not_found) return std::string();
  if (ec) {
    return base::error(fmt::format("Cannot update {}: {}; fix its permissions and run the command again", path.string(),
                                   ec.message()));
  }
  auto text = base::atomic_file::read_file(path);
  if (!text) {
    return base::error(
        fmt::format("Cannot update {}: {}; fix its permissions and run the command again", path.string(), text.message()));
  }
  if (!base::unicode::is_valid_utf8(*text)) {
    return base::error(fmt::format(
        "Cannot update {}: it is not valid UTF-8; left unchanged, convert it to UTF-8 and run the command again",
        path.string()));
  }
  return std::move(*text);
}

base::Status update_gitignore(const fs::path& path) {
  auto read = read_existing_text(path);
  if (!read) return read.error();
  const std::string& as_read = *read;
  // These views point into the text as read, which stays constant while copy grows; views into
  // copy could dangle after the first append.
  auto lines = trimmed_lines(as_read);
  std::string copy = as_read;
  std::string added;
  for (const char* wanted : kIgnoreLines) {
    std::string_view full = wanted;
    std::string_view bare = without_leading_globstars(full);
    bool held = false;
    for (auto line : lines) {
      if (line == full || line == bare) {
        held = true;
        break;
      }
    }
    if (!held) append_line(copy, added, full);
  }
  // When nothing is missing the file is not touched, so repeated runs leave it as it is. Otherwise
  // lines are only appended, and the user's own stay unaltered.
  if (added.empty()) return base::ok();
  return base::atomic_file::append_to_file(path, added);
}

// Unlike the ignore file, a line counts as present only when it matches exactly after trimming.
// The search runs over copy, so lines added in earlier rounds are seen too; the views are made
// anew each round because append_line changes copy.
base::Status update_gitattributes(const fs::path& path) {
  auto read = read_existing_text(path);
  if (!read) return read.error();
  std::string copy = *read;
  std::string added;
  for (const char* wanted : kAttributeLines) {
    bool held = false;
    for (auto line : trimmed_lines(copy)) {
      if (line == wanted) {
        held = true;
        break;
      }
    }
    if (!held) append_line(copy, added, wanted);
  }
  if (added.empty()) return base::ok();
  return base::atomic_file::append_to_file(path, added);
}

}  // namespace

std::optional<fs::path> parent_of(const fs::path& p) {
  // Trailing separators must go first, since the parent_path of "a/b/" is "a/b", the same folder
  // again. A relative "a/b" climbs to "a", then to the empty path, which stands for the working
  // folder once a name is joined to it, and then stops.
  fs::path current = without_trailing_separators(p);
  if (current.empty()) return std::nullopt;
  fs::path parent = current.parent_path();
  if (parent == current) return std::nullopt;
  return parent;
}

std::optional<std::string> last_component(const fs::path& p) {
  std::string name = without_trailing_separators(p).filename().string();
  // The filesystem root, "." and ".." carry no name of their own, so dir_to_project_key uses its
  // fallback for them.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

// Either marker file is enough, and a folder that does not exist simply counts as having no store.
bool store_present(const fs::path& folder) {
  const fs::path store = folder / ".olvet";
  return entry_exists(store / "store.meta") || entry_exists(store / "project.olvet");
}

bool workspace_exists(const fs::path& path) { return is_dir(path) && store_present(path); }

// The nearest store wins on the way up. From /w/app/src the order is that folder, its docs/issues,
// /w/app, /w/app/docs/issues, /w and so on to the top. The fixed subfolders of start are tried
// only after the climb has failed. If that finds nothing either, start itself comes back, so a
// result does not prove that a store exists.
fs::path discover_root(const fs::path& start) {
  if (store_present(start)) return start;

  fs::path current = start;
  for (;;) {
    fs::path nested = docs_issues(current);
    if (holds_store_dir(nested)) return nested;
    auto parent = parent_of(current);
    if (!parent) break;
    if (store_present(*parent)) return *parent;
    current = std::move(*parent);
  }

  std::vector<fs::path> qualifying;
  if (holds_store_dir(start)) qualifying.push_back(start);
  for (const char* sub : kCandidateSubfolders) {
    fs::path candidate = start / fs::path(sub);
    if (holds_store_dir(candidate)) qualifying.push_back(candidate);
  }
  if (qualifying.empty()) return start;
  if (qualifying.size() > 1) {
    std::string warning = fmt::format("Warning: multiple issue roots found; using {}\n", qualifying.front().string());
    for (const auto& candidate : qualifying) warning += fmt::format("  - {}\n", candidate.string());
    // Goes to stderr, which keeps the warning out of a command's regular output.
    std::fputs(warning.c_str(), stderr);
  }
  return qualifying.front();
}

// Outside a git repository there is nothing to update, and that counts as success. A problem with
// one file does not stop the other from being updated; the messages are joined into one error.
base::Status ensure_olvet_gitignore(const fs::path& root) {
  auto repo = base::repo_paths::find_git_root(root);
  if (!repo) return base::ok();
  std::vector<std::string> problems;
  if (auto s = update_gitignore(*repo / ".gitignore"); !s) problems.push_back(s.message());
  if (auto s = update_gitattributes(*repo / ".gitattributes"); !s) problems.push_back(s.message());
  if (problems.empty()) return base::ok();
  std::string message = problems.front();
  for (std::size_t i = 1; i < problems.size(); ++i) message += "; " + problems[i];
  return base::error(std::move(message));
}

fs::path default_markdown_export_dir(const fs::path& root) {
  if (!store_present(root)) return root;
  fs::path trimmed = without_trailing_separators(root);
  // A store kept in docs/issues is exported in place; otherwise the result would nest as
  // docs/issues/docs/issues. A store in /w/app instead gives /w/app/docs/issues.
  if (trimmed.filename() == "issues" && trimmed.has_parent_path()) {
    fs::path parent = trimmed.parent_path();
    if (parent != trimmed && parent.filename() == "docs") return root;
  }
  return docs_issues(root);
}

std::string dir_to_project_key(const fs::path& root) {
  std::string name = last_component(root).value_or(std::string());
  // The check has to come before the decoding loop, which expects valid UTF-8. The fallback covers
  // a missing or undecodable name only.
  if (name.empty() || !base::unicode::is_valid_utf8(name)) name = std::string(kFallbackKey);
  std::string key;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const char32_t c = base::unicode::decode_utf8(name, pos);
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // One hyphen replaces each other character, and runs are not merged: "My App (v2)" becomes
    // "My-App--v2-", and the trimming below makes it "My-App--v2". A name without any ASCII letter
    // or digit gives an empty key.
    key.push_back(alnum ? static_cast<char>(c) : '-');
  }
  const auto first = key.find_first_not_of('-');
  if (first == std::string::npos) return std::string();
  const auto last = key.find_last_not_of('-');
  return key.substr(first, last - first + 1);
}

namespace {

base::Status refuse_existing_store(const fs::path& root) {
  if (project_store::container::store_exists(root)) {
    return base::error(fmt::format("Project store already exists at {}", (root / ".olvet").string()));
  }
  return base::ok();
}

}  // namespace

// Makes its own check for an existing store, because it can also be called directly and the save
// writes the whole store. Trouble with the git files afterwards is ignored: the store is saved by
// then, and the call still succeeds.
base::Status init_fresh_project_store(const fs::path& root) {
  if (auto refused = refuse_existing_store(root); !refused.ok()) return refused;
  const std::string key = dir_to_project_key(root);
  // A new project has nothing to be stale against: the whole-store save is meant for this.
  if (auto saved = store_owner::save(project_store::types::ProjectStore::create(key, key), root); !saved.ok()) {
    return saved;
  }
  (void)ensure_olvet_gitignore(root);
  return base::ok();
}

base::Status init_project_store(const fs::path& root) {
  if (auto refused = refuse_existing_store(root); !refused.ok()) return refused;
  // There are three outcomes: an error, a value naming where the store was checked out from, or an
  // empty value when nothing was checked out. Only the last goes on to create a new store.
  auto checked_out = git_remote::store_drift::check_out_store_if_absent(root);
  if (!checked_out.ok()) return checked_out.error();
  // A successful checkout is still returned as an error, since no new store was made; the message
  // tells the user that the shared one is now in place. It names the repository's canonical
  // workspace root, which may differ from the given folder.
  if (*checked_out) {
    const auto repo = git_remote::runtime::find_repo_root(root);
    const fs::path store_root = repo.ok() ? git_remote::runtime::canonical_workspace_root(*repo) : root;
    return base::error(fmt::format(
        "Project store already exists at {}\nIt was checked out from {}, so this clone shares the project's store.",
        (store_root / ".olvet").string(), **checked_out));
  }
  return init_fresh_project_store(root);
}

}  // namespace olvet::model::model_paths
