/*
 * Reads and raises the project's version in its configured source file, and judges milestones and
 * plans by the state of their issues. Access to the configured source first passes a check that
 * the resolved file lies in the repository; the text is then read line by line, and the same line
 * test picks the line to read and the line to replace. bump_version prepares the new texts of the
 * source and of a neighbouring Cargo.lock before it writes either, and keeps the old bytes to undo
 * a half-done bump. The milestone part uses the version reader for its release advice and builds
 * its reports from the workspace's issues. Plan completion is worked out as if the issue being
 * finished were already done.
 */
#include "src/model/service_release.hpp"

#include <algorithm>
#include <functional>
#include <charconv>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/atomic_file.hpp"
#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_time.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"

namespace fs = std::filesystem;

namespace olvet::model::service_release {

namespace {

namespace unicode = base::unicode;

// Shared by read_version and bump_version, so both give the same answer when no source is set.
constexpr std::string_view kNoConfig = "No version config set. Use `olvet version set-source` first.";
constexpr std::string_view kNoNpmVersion = "Could not find `\"version\": \"...\"` in package.json";
constexpr std::string_view kNoCargoVersion = "Could not find `version = \"...\"` in Cargo.toml";


// Pieces between "\n"; a "\r" before the break belongs to it; no empty line after a final "\n".
std::vector<std::string_view> split_lines(std::string_view text) {
  // The pieces are views into text and are valid only as long as the text behind it lives.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a break is kept, so "a\nb" and "a\nb\n" both give two lines.
    if (end == std::string_view::npos) {
      out.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

// Taken as whatever trimming the start removes, so a rewritten line keeps its own tabs or spaces.
std::string_view indentation(std::string_view line) {
  const std::string_view rest = unicode::trim_start_view(line);
  return line.substr(0, line.size() - rest.size());
}

std::string_view strip_both(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// `key`, optional white space, "=": the value after the "=", else nothing.
std::optional<std::string_view> assignment_value(std::string_view trimmed, std::string_view key) {
  if (!trimmed.starts_with(key)) return std::nullopt;
  std::string_view rest = unicode::trim_start_view(trimmed.substr(key.size()));
  // This also turns away longer keys that merely begin with the wanted one: for the key version,
  // the line version.workspace = true leaves .workspace = true, which does not start with "=".
  if (!rest.starts_with('=')) return std::nullopt;
  return rest.substr(1);
}

// The version on a line under the kind's reading rule; empty values are no match.
std::optional<std::string> line_version(std::string_view line, VersionSourceKind kind) {
  const std::string_view trimmed = unicode::trim_view(line);
  if (kind == VersionSourceKind::Npm) {
    // The key has to open the line, so an object written on one line, with its brace in front of
    // the key, is no match.
    if (!trimmed.starts_with("\"version\"")) return std::nullopt;
    const std::size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view v = unicode::trim_view(trimmed.substr(colon + 1));
    // The comma goes first, or the closing quote would not stand at the end. The line "version":
    // "1.2.0", leaves "1.2.0", after the colon, then "1.2.0" in quotes, then the bare 1.2.0.
    v = strip_both(unicode::trim_view(strip_both(v, ',')), '"');
    if (v.empty()) return std::nullopt;
    return std::string(v);
  }
  auto value = assignment_value(trimmed, "version");
  if (!value) return std::nullopt;
  std::string_view v = strip_both(unicode::trim_view(*value), '"');
  if (v.empty()) return std::nullopt;
  return std::string(v);
}

// Both callers deal with PlainText before they get here, so Cargo is the one kind left besides
// Npm.
std::string_view not_found_text(VersionSourceKind kind) {
  return kind == VersionSourceKind::Npm ? kNoNpmVersion : kNoCargoVersion;
}

// Where the first byte of an invalid UTF-8 sequence stands.
std::string utf8_error(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    // A UTF-8 character takes at most four bytes, so longer prefixes need not be tried.
    const std::size_t end = std::min(bytes.size(), pos + 4);
    // The prefix grows from one byte until it forms a whole character. For the bytes 61 FF the
    // first is accepted at index 0, the second never becomes valid, and the message names index 1.
    std::size_t len = 1;
    while (len <= end - start && !unicode::is_valid_utf8(bytes.substr(start, len))) ++len;
    if (len > end - start) return fmt::format("invalid utf-8 sequence from index {}", start);
    pos = start + len;
  }
  // Both callers have already found the bytes invalid, so this text is only a fallback for valid
  // input.
  return "invalid utf-8";
}

// Gives nothing for an empty piece, a non-digit or a value beyond 64 bits, so neither "1..2" nor
// "1.x" is read as a version.
std::optional<std::uint64_t> parse_number(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // from_chars stops at the first non-digit without an error, so the end must be compared too;
  // otherwise "3a" would be read as 3.
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

// Steps shared by both parsers: trimmed, leading "v"s gone, cut at "-" or "+", split at ".".
std::optional<std::vector<std::uint64_t>> version_pieces(std::string_view text) {
  std::string_view t = unicode::trim_view(text);
  while (t.starts_with('v')) t.remove_prefix(1);
  // Without a "-" or "+" the search gives npos and the whole text stays. "v1.2.3-rc.1+5" becomes
  // "1.2.3", so tags take no part in any comparison.
  t = t.substr(0, t.find_first_of("-+"));
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  // Accepts any number of pieces and leaves the count to the callers. A final dot yields one more,
  // empty piece, so "1.2." fails in parse_number.
  for (;;) {
    const std::size_t dot = t.find('.', start);
    auto n = parse_number(t.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (!n) return std::nullopt;
    out.push_back(*n);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// The folders a version source may lie in: the checkout holding the workspace and the
// canonical root of its repository (they differ for a linked worktree), else the
// workspace root outside git; each with links resolved.
std::vector<fs::path> containment_roots(const workspace::Workspace& ws) {
  std::error_code ec;
  // An empty root stands for the current directory, which is also where check_inside_repository
  // ends up when it makes a relative source path absolute.
  const fs::path base = ws.root.empty() ? fs::current_path(ec) : ws.root;
  std::vector<fs::path> roots;
  if (auto repo = git_remote::runtime::find_git_root(fs::absolute(base, ec))) {
    // The canonical root stands last because check_inside_repository names roots.back() in its
    // message.
    roots = {*repo, git_remote::runtime::canonical_workspace_root(*repo)};
  } else {
    roots = {base};
  }
  for (fs::path& root : roots) {
    // A fresh error code per root: one that cannot be resolved stays as it was, without affecting
    // the other.
    std::error_code resolve_ec;
    fs::path canonical = fs::weakly_canonical(root, resolve_ec);
    if (!resolve_ec) root = std::move(canonical);
  }
  return roots;
}

// Compares whole path parts, so /repo-old does not lie within /repo, as a text prefix test would
// claim. The root itself counts as inside. Both paths should be resolved beforehand, since ".." is
// compared here like any other part.
bool lies_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (const fs::path& part : root) {
    if (part.empty()) continue;  // a trailing separator
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

base::Status check_inside_repository(const workspace::Workspace& ws, std::string_view source_file) {
  std::error_code ec;
  // Links are resolved before the comparison, so a link in the checkout that leads out of it is
  // refused. weakly_canonical accepts a path whose last parts do not exist, so a missing file
  // passes here and is reported when it is read.
  const fs::path resolved = fs::weakly_canonical(fs::absolute(version_source_path(ws, source_file), ec), ec);
  const std::vector<fs::path> roots = containment_roots(ws);
  if (!ec && std::any_of(roots.begin(), roots.end(), [&](const fs::path& r) { return lies_within(resolved, r); })) {
    return base::ok();
  }
  return base::error(fmt::format(
      "Version source {} resolves to {}, outside the repository {}; run `olvet version set-source` with a file "
      "of the repository",
      unicode::quoted(source_file), ec ? std::string("an unresolvable path") : resolved.string(),
      roots.back().string()));
}

// The failure text opens the message, so the caller decides how the error reads. Invalid UTF-8 is
// turned into an error here, before the line readers see the text.
base::Result<std::string> read_text(const fs::path& path, std::string_view failure) {
  auto bytes = base::atomic_file::read_regular_file(path);
  if (!bytes) return base::reworded(bytes.error(), fmt::format("{} {}: {}", failure, path.string(), bytes.message()));
  if (!unicode::is_valid_utf8(*bytes)) {
    return base::error(fmt::format("{} {}: {}", failure, path.string(), "stream did not contain valid UTF-8"));
  }
  return bytes;
}

}  // namespace

base::Status set_version_config(workspace::Workspace& workspace, std::string_view source_file, std::string_view kind) {
  // Case and outer white space do not matter, so " NPM " selects npm; the error below shows the
  // word in this lowered form.
  const std::string word = unicode::ascii_lower(unicode::trim_view(kind));
  VersionSourceKind parsed;
  if (word == "cargo") {
    parsed = VersionSourceKind::Cargo;
  } else if (word == "npm") {
    parsed = VersionSourceKind::Npm;
  } else if (word == "plaintext" || word == "plain_text" || word == "plain-text") {
    parsed = VersionSourceKind::PlainText;
  } else {
    return base::error(fmt::format("Unknown version source kind '{}'; expected: cargo, npm, plaintext", word));
  }
  // Checked before the config is stored, so a refused file leaves the earlier setting in place.
  // The path is then stored as given, and a relative one goes on following the workspace root.
  if (auto inside = check_inside_repository(workspace, source_file); !inside) return inside;
  workspace.version_config = project_store::milestone_types::VersionConfig{std::string(source_file), parsed};
  return base::ok();
}

// The one rule for locating the source: the repository check, the read and the bump all go through
// it and so mean the same file.
fs::path version_source_path(const workspace::Workspace& workspace, std::string_view source_file) {
  const fs::path p(source_file);
  return p.is_absolute() ? p : workspace.root / p;
}

base::Result<std::string> read_version_from_text(std::string_view text, VersionSourceKind kind) {
  // The whole file is the version, so an empty file gives an empty string instead of an error;
  // bump_version then fails on it in parse_semver.
  if (kind == VersionSourceKind::PlainText) return unicode::trim(text);
  // The first match wins. render_version_contents applies the same line_version test in the same
  // order, so the line read here is the line replaced there; change both together.
  for (std::string_view line : split_lines(text)) {
    if (auto v = line_version(line, kind)) return *v;
  }
  return base::error(std::string(not_found_text(kind)));
}

base::Result<std::string> read_version_from_path(const fs::path& path, VersionSourceKind kind) {
  auto text = read_text(path, "Failed to read version file");
  if (!text) return text.error();
  return read_version_from_text(*text, kind);
}

base::Result<std::string> read_version(const workspace::Workspace& workspace) {
  if (!workspace.version_config) return base::error(std::string(kNoConfig));
  const auto& config = *workspace.version_config;
  // Repeated at every read, because the stored path need not have come through set_version_config
  // and a link on the way may have changed since.
  if (auto inside = check_inside_repository(workspace, config.source_file); !inside) return inside.error();
  return read_version_from_path(version_source_path(workspace, config.source_file), config.source_kind);
}

base::Result<VersionTriple> parse_semver(std::string_view text) {
  auto pieces = version_pieces(text);
  if (!pieces || pieces->size() != 3) {
    return base::error(fmt::format("Version '{}' must be a SemVer MAJOR.MINOR.PATCH value", text));
  }
  return VersionTriple{(*pieces)[0], (*pieces)[1], (*pieces)[2]};
}

std::optional<std::vector<std::uint64_t>> parse_version_numbers(std::string_view text) {
  // More lenient than parse_semver: "1.2" is filled up to 1, 2, 0 and so equals "1.2.0", and a
  // fourth number is kept.
  auto pieces = version_pieces(text);
  if (!pieces) return std::nullopt;
  while (pieces->size() < 3) pieces->push_back(0);
  return pieces;
}

// Only builds the new text and writes nothing, so bump_version learns of a failure before it
// touches the disk. The path serves the error message alone.
base::Result<std::string> render_version_contents(const fs::path& path, VersionSourceKind kind,
                                                  std::string_view target, std::string_view bytes) {
  if (!unicode::is_valid_utf8(bytes)) {
    return base::error(fmt::format("Version file {} is not UTF-8: {}", path.string(), utf8_error(bytes)));
  }
  const std::string trimmed_target = unicode::trim(target);
  if (kind == VersionSourceKind::PlainText) return trimmed_target + "\n";
  std::string out;
  bool replaced = false;
  for (std::string_view line : split_lines(bytes)) {
    // Once one line has been replaced the test is skipped, so later version lines, such as those
    // in dependency tables, are copied unchanged.
    if (!replaced && line_version(line, kind)) {
      replaced = true;
      if (kind == VersionSourceKind::Cargo) {
        // The line is built anew from its indentation, so version="1.2.0" comes out with one space
        // on each side of the "=".
        out += fmt::format("{}version = \"{}\"", indentation(line), trimmed_target);
      } else {
        // JSON needs the comma when another member follows and forbids it after the last one, so
        // it is carried over from the old line.
        const bool comma = unicode::trim_end_view(line).ends_with(',');
        out += fmt::format("{}\"version\": \"{}\"{}", indentation(line), trimmed_target, comma ? "," : "");
      }
    } else {
      out += line;
    }
    // Added after the last line as well, so the result ends with a break, and "\r\n" breaks come
    // out as "\n".
    out += '\n';
  }
  if (!replaced) return base::error(std::string(not_found_text(kind)));
  return out;
}

base::Result<std::string> extract_cargo_package_name(std::string_view manifest) {
  bool in_package = false;
  for (std::string_view raw : split_lines(manifest)) {
    const std::string_view line = unicode::trim_view(raw);
    if (line.empty()) continue;
    if (line.starts_with('[')) {
      // Every table header sets this anew, so a name under [[bin]] or [dependencies] is not taken
      // for the package's own.
      in_package = line == "[package]";
      continue;
    }
    if (!in_package) continue;
    if (auto value = assignment_value(line, "name")) {
      const std::string_view name = strip_both(unicode::trim_view(*value), '"');
      if (!name.empty()) return std::string(name);
    }
  }
  return base::error(std::string("Could not find package name in Cargo.toml"));
}

std::optional<std::string> replace_cargo_lock_package_version(std::string_view lock, std::string_view package,
                                                              std::string_view current, std::string_view target) {
  // Whole trimmed lines are compared, quotes included, so the package "app" does not match an
  // entry for "app-core".
  const std::string name_line = fmt::format("name = \"{}\"", package);
  const std::string version_line = fmt::format("version = \"{}\"", current);
  bool in_package = false;
  // Holds only within one [[package]] block, and the version line counts only after the name line.
  // Moving app from 1.2.0 to 1.3.0 thus changes the app block at 1.2.0, but neither another
  // package at 1.2.0 nor an app block at a different version.
  bool name_matched = false;
  bool replaced = false;
  std::string out;
  for (std::string_view line : split_lines(lock)) {
    const std::string_view t = unicode::trim_view(line);
    if (t == "[[package]]") {
      in_package = true;
      name_matched = false;
    } else if (t.starts_with("[[")) {
      in_package = false;
      name_matched = false;
    } else if (in_package && t == name_line) {
      name_matched = true;
    } else if (!replaced && name_matched && t == version_line) {
      out += fmt::format("{}version = \"{}\"\n", indentation(line), target);
      replaced = true;
      continue;
    }
    out += line;
    out += '\n';
  }
  // No matching block gives nothing instead of an unchanged copy, so cargo_lock_update can report
  // the mismatch.
  if (!replaced) return std::nullopt;
  return out;
}

base::Result<std::optional<CargoLockUpdate>> cargo_lock_update(const fs::path& manifest, VersionSourceKind kind,
                                                               std::string_view current, std::string_view target) {
  using None = std::optional<CargoLockUpdate>;
  // An empty optional is a success that means there is no lockfile to update; bump_version then
  // writes the source alone.
  if (kind != VersionSourceKind::Cargo || manifest.filename() != "Cargo.toml") return None();
  const fs::path lock = manifest.parent_path() / "Cargo.lock";
  std::error_code ec;
  (void)fs::status(lock, ec);
  if (ec || !fs::exists(lock, ec)) return None();
  auto text = base::atomic_file::read_regular_file(manifest);
  if (!text) return base::reworded(text.error(), fmt::format("Failed to read Cargo manifest {}: {}", manifest.string(), text.message()));
  // From here on a lockfile exists, so a missing package name or entry is an error that stops the
  // bump, instead of leaving a lockfile that disagrees with the manifest.
  auto package = extract_cargo_package_name(*text);
  if (!package) return package.error();
  auto previous = base::atomic_file::read_regular_file(lock);
  if (!previous) {
    return base::reworded(previous.error(), fmt::format("Failed to snapshot Cargo lockfile {}: {}", lock.string(), previous.message()));
  }
  if (!unicode::is_valid_utf8(*previous)) {
    return base::error(fmt::format("Cargo lockfile {} is not UTF-8: {}", lock.string(), utf8_error(*previous)));
  }
  auto next = replace_cargo_lock_package_version(*previous, *package, current, target);
  if (!next) {
    return base::error(
        fmt::format("Could not find package '{}' version '{}' in {}", *package, current, lock.string()));
  }
  // The old bytes travel with the new ones so that bump_version can write them back if the update
  // fails.
  return std::optional<CargoLockUpdate>(CargoLockUpdate{lock, std::move(*previous), std::move(*next)});
}

// The order matters: the versions are checked, then the new source text and lockfile text are
// prepared, and only then is a file written. A failure in any of the earlier steps leaves the disk
// as it was.
base::Result<std::string> bump_version(const workspace::Workspace& workspace, std::string_view target, bool dry_run) {
  if (!workspace.version_config) return base::error(std::string(kNoConfig));
  const auto& config = *workspace.version_config;
  if (auto inside = check_inside_repository(workspace, config.source_file); !inside) return inside.error();
  const fs::path path = version_source_path(workspace, config.source_file);
  auto current = read_version_from_path(path, config.source_kind);
  if (!current) return current.error();
  const std::string trimmed = unicode::trim(target);
  if (trimmed.empty()) return base::error(std::string("Target version must not be empty"));
  // The current version must have three numbers too, so a source that holds "1.2" stops the bump
  // here.
  auto from = parse_semver(*current);
  if (!from) return from.error();
  auto to = parse_semver(trimmed);
  if (!to) return to.error();
  // Equal versions are refused as well. Tags were cut off in parsing, so 1.2.3 is not greater than
  // 1.2.3-rc1: both are read as 1, 2, 3.
  if (!(*to > *from)) {
    return base::error(fmt::format("Target version {} must be greater than current version {}", trimmed, *current));
  }
  // A dry run has passed the version checks by now but has neither prepared the new text nor
  // looked at the lockfile.
  if (dry_run) return fmt::format("Would update {} from {} to {}", config.source_file, *current, trimmed);

  // The raw bytes are kept because rendering changes line breaks, so the old file could not be
  // rebuilt from the new text.
  auto snapshot = base::atomic_file::read_regular_file(path);
  if (!snapshot) {
    return base::reworded(snapshot.error(), fmt::format("Failed to snapshot version source {} before release bump: {}", path.string(),
                                   snapshot.message()));
  }
  auto contents = render_version_contents(path, config.source_kind, trimmed, *snapshot);
  if (!contents) return contents.error();
  auto lock = cargo_lock_update(path, config.source_kind, *current, trimmed);
  if (!lock) return lock.error();

  if (auto w = base::atomic_file::write_file_in_place(path, *contents); !w) {
    return base::reworded(w.error(), fmt::format("Failed to write version file {}: {}", path.string(), w.message()));
  }
  if (*lock) {
    const CargoLockUpdate& update = **lock;
    if (auto w = base::atomic_file::write_file_in_place(update.lock_path, update.next); !w) {
      std::string message = fmt::format("Failed to write Cargo lockfile {}: {}", update.lock_path.string(), w.message());
      // The source already holds the new version, so it is put back to agree with the old
      // lockfile. A failed restore is added to the message, which keeps the first error visible.
      if (auto r = base::atomic_file::write_file_in_place(path, *snapshot); !r) {
        message += fmt::format("; restoring {} also failed: {}", path.string(), r.message());
      }
      // The lockfile is written back as well, since a failed write may have changed part of it.
      if (auto r = base::atomic_file::write_file_in_place(update.lock_path, update.previous); !r) {
        message += fmt::format("; restoring {} also failed: {}", update.lock_path.string(), r.message());
      }
      return base::error(std::move(message));
    }
  }
  return fmt::format("Updated {} from {} to {}", config.source_file, *current, trimmed);
}

// ----- milestones ----------------------------------------------------------------

namespace {

using model_types::Issue;
using model_types::Milestone;

// The pointer leads into the given vector and holds only until that vector changes; null means
// that no id matches exactly.
const Milestone* find_milestone(const std::vector<Milestone>& milestones, std::string_view id) {
  auto it = std::find_if(milestones.begin(), milestones.end(), [&](const Milestone& m) { return m.milestone_id == id; });
  return it == milestones.end() ? nullptr : &*it;
}

base::Error milestone_not_found(std::string_view id) { return base::error(fmt::format("Milestone {} not found", id)); }

// Returns copies in workspace order, which is thus the order of the issue list and the release
// notes.
std::vector<Issue> milestone_issues(const workspace::Workspace& ws, std::string_view id) {
  std::vector<Issue> out;
  for (const Issue& issue : ws.issues) {
    if (issue.milestone == id) out.push_back(issue);
  }
  return out;
}

// Gives advice and never fails: a missing config or an unreadable source becomes a line of text,
// so the readiness report still comes out.
std::string version_guidance(const workspace::Workspace& ws, const Milestone& milestone) {
  if (!milestone.target_version) return "- No milestone target_version set; no version bump suggested.\n";
  const std::string& target = *milestone.target_version;
  if (!ws.version_config) {
    return fmt::format(
        "- Target version: {}\n- No version source configured. Run `olvet version set-source <file> --kind "
        "<cargo|npm|plaintext>`.\n",
        target);
  }
  const std::string& source = ws.version_config->source_file;
  auto current = read_version(ws);
  if (!current) {
    return fmt::format("- Target version: {}\n- Could not read current version from {}: {}\n", target, source,
                       current.message());
  }
  std::string out = fmt::format("- Target version: {}\n- Current version: {} ({})\n", target, *current, source);
  // The lenient parser is used because a milestone's target is stored unchecked. A target of "1.2"
  // against a source at 1.2.0 compares 1, 2, 0 with 1, 2, 0 and counts as a match.
  const auto have = parse_version_numbers(*current);
  const auto want = parse_version_numbers(target);
  if (!have || !want) {
    out += fmt::format(
        "- Version formats are not comparable; confirm manually or run `olvet version bump {} --dry-run`.\n", target);
  } else if (*have == *want) {
    out += "- Version source already matches the milestone target.\n";
  } else if (*have > *want) {
    out += "- Current version is ahead of the milestone target; confirm the milestone target before release.\n";
  } else {
    out += fmt::format("- Version bump suggested: `olvet version bump {0} --dry-run`, then `olvet version bump {0}`.\n",
                       target);
  }
  return out;
}

}  // namespace

// Only builds the milestone; adding it to the workspace is left to the caller.
base::Result<Milestone> build_milestone(const workspace::Workspace& workspace, const NewMilestoneInput& input) {
  std::string title = unicode::trim(input.title);
  if (title.empty()) return base::error(std::string("Milestone title must not be empty"));
  Milestone m;
  m.milestone_id = workspace.allocate_milestone_id();
  m.title = std::move(title);
  // Taken as given, without a version check; version_guidance copes with a target it cannot
  // compare.
  m.target_version = input.target_version;
  m.recorded_at = model_time::current_recorded_at();
  m.status = model_types::MilestoneStatus::Open;
  return m;
}

base::Status close_milestone(std::vector<Milestone>& milestones, std::string_view milestone_id) {
  for (Milestone& m : milestones) {
    if (m.milestone_id != milestone_id) continue;
    // Closing twice is an error, which also protects the closed_at time of the first closing.
    if (m.status == model_types::MilestoneStatus::Closed) {
      return base::error(fmt::format("Milestone {} is already closed", milestone_id));
    }
    m.status = model_types::MilestoneStatus::Closed;
    m.closed_at = model_time::current_recorded_at();
    return base::ok();
  }
  return milestone_not_found(milestone_id);
}

base::Status link_issue_to_milestone(workspace::Workspace& workspace, std::string_view issue_id,
                                     std::string_view milestone_id) {
  // Both ids are looked up before the assignment, so a failure changes nothing. An issue holds a
  // single milestone, so linking it again moves it.
  if (find_milestone(workspace.milestones, milestone_id) == nullptr) return milestone_not_found(milestone_id);
  auto issue = std::find_if(workspace.issues.begin(), workspace.issues.end(),
                            [&](const Issue& i) { return i.id == issue_id; });
  if (issue == workspace.issues.end()) return base::error(fmt::format("Issue {} not found", issue_id));
  issue->milestone = std::string(milestone_id);
  return base::ok();
}

base::Status check_release_readiness(const workspace::Workspace& workspace, std::string_view milestone_id) {
  const Milestone* milestone = find_milestone(workspace.milestones, milestone_id);
  if (milestone == nullptr) return milestone_not_found(milestone_id);
  std::vector<std::string_view> open;
  for (const Issue& issue : workspace.issues) {
    // Only Done counts as finished here. A Declined issue still holds up its milestone, although
    // the plan check further down accepts it.
    if (issue.milestone == milestone_id && issue.status != model_types::Status::Done) open.push_back(issue.id);
  }
  // A milestone without issues has nothing open and so counts as ready.
  if (open.empty()) return base::ok();
  return base::error(fmt::format("Milestone {} ({}) has {} open issue(s): {}", milestone->milestone_id,
                                 milestone->title, open.size(), fmt::join(open, ", ")));
}

base::Result<std::string> release_readiness_report(const workspace::Workspace& workspace,
                                                   std::string_view milestone_id) {
  if (auto ready = check_release_readiness(workspace, milestone_id); !ready) return ready.error();
  // Safe to dereference: the check above has already failed if no milestone has this id.
  const Milestone& milestone = *find_milestone(workspace.milestones, milestone_id);
  const std::vector<Issue> issues = milestone_issues(workspace, milestone_id);
  std::string out = fmt::format("Milestone [{}] is release-ready: all {} issue(s) done.\n", milestone.milestone_id,
                                issues.size());
  out += "\nVersion guidance\n";
  out += version_guidance(workspace, milestone);
  out += release_notes_draft_for_issues(issues);
  return out;
}

// Works at any stage, unlike release_readiness_report: open issues do not stop it but show in the
// count and the list.
base::Result<std::string> milestone_completion_summary(const workspace::Workspace& workspace,
                                                       std::string_view milestone_id) {
  const Milestone* milestone = find_milestone(workspace.milestones, milestone_id);
  if (milestone == nullptr) return milestone_not_found(milestone_id);
  const std::vector<Issue> issues = milestone_issues(workspace, milestone_id);
  std::string out = fmt::format("## Milestone {}: {}\n\n**Status:** {}\n", milestone->milestone_id, milestone->title,
                                model_types::milestone_status_label(milestone->status));
  if (milestone->target_version) out += fmt::format("**Target version:** {}\n", *milestone->target_version);
  const auto done = std::count_if(issues.begin(), issues.end(),
                                  [](const Issue& i) { return i.status == model_types::Status::Done; });
  out += fmt::format("\n**Issues:** {}/{} done\n", done, issues.size());
  if (!issues.empty()) {
    out += "\n### Issues\n\n";
    for (const Issue& issue : issues) {
      out += fmt::format("- [{}] {} ({})\n", issue.id, issue.title, base::enum_words::label(issue.status));
    }
  }
  // The draft picks out the Done issues itself, so with 2/3 done the list above has three lines
  // and the draft two.
  out += release_notes_draft_for_issues(issues);
  return out;
}

std::string release_notes_draft_for_issues(const std::vector<Issue>& issues) {
  std::string out = "\nRelease notes draft\n";
  bool any = false;
  for (const Issue& issue : issues) {
    if (issue.status != model_types::Status::Done) continue;
    out += fmt::format("- {}: {}\n", issue.id, issue.title);
    any = true;
  }
  // Keeps the section from ending at its bare heading when no issue is Done.
  if (!any) out += "- No completed milestone issues.\n";
  return out;
}

namespace {

// Answers as if the finishing issue were already done, so it can be asked before the new status is
// stored. issue_of hides where issues come from, which lets both public overloads share these
// rules.
std::optional<CompletedPlan> completion_after_issue_done(
    const plan::AllPlans& plans, std::string_view finishing_issue_id,
    const std::function<std::optional<Issue>(std::string_view id)>& issue_of) {
  if (!plans.active_plan_id) return std::nullopt;
  // An unknown plan id and an archived plan are treated like having no active plan: there is
  // nothing to complete.
  auto active = std::find_if(plans.named_plans.begin(), plans.named_plans.end(), [&](const plan::NamedPlan& p) {
    return p.id == *plans.active_plan_id && !p.archived;
  });
  if (active == plans.named_plans.end()) return std::nullopt;
  auto finished = [&](const plan::PlanEntry& entry) {
    // issue_of looks up issues of this project only, so an entry from another project counts as
    // unfinished, as does an id it cannot find.
    if (!unicode::ascii_iequals(entry.project_key, plan::kLocalKey)) return false;
    const auto issue = issue_of(entry.issue_id);
    if (!issue) return false;
    // The finishing issue counts whatever its stored status. Declined and superseded issues count
    // too, as no more work is expected on them.
    return issue->id == finishing_issue_id || issue->status == model_types::Status::Done ||
           issue->status == model_types::Status::Declined || issue->superseded_by.has_value();
  };
  if (!plan::plan_is_complete(active->plan.entries, finished)) return std::nullopt;
  return CompletedPlan{active->id, active->name};
}

}  // namespace

std::optional<CompletedPlan> active_plan_completion_after_issue_done(const plan::AllPlans& plans,
                                                                     const std::vector<Issue>& issues,
                                                                     std::string_view finishing_issue_id) {
  return completion_after_issue_done(plans, finishing_issue_id, [&](std::string_view id) -> std::optional<Issue> {
    auto issue = std::find_if(issues.begin(), issues.end(), [&](const Issue& i) { return i.id == id; });
    if (issue == issues.end()) return std::nullopt;
    return *issue;
  });
}

std::optional<CompletedPlan> active_plan_completion_after_issue_done(const plan::AllPlans& plans,
                                                                     const workspace::Workspace& ws,
                                                                     std::string_view finishing_issue_id) {
  // Without an index the lookup searches ws.issues; with one, issue_brief is asked for each id
  // instead.
  if (!ws.index) return active_plan_completion_after_issue_done(plans, ws.issues, finishing_issue_id);
  return completion_after_issue_done(plans, finishing_issue_id,
                                     [&](std::string_view id) { return ws.issue_brief(id); });
}

}  // namespace olvet::model::service_release
