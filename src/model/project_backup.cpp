/*
 * Drives git as a series of child processes that write, list, verify and clone a bundle. They all
 * go through git(), which keeps two failures apart: an error Result when the process gave no exit,
 * and ok == false when git ran and exited with a failure. back_up_project picks a free name,
 * writes the bundle, reads its refs back and writes it again if the store ref is missing.
 * restore_project clones the bundle, fetches the store ref separately and then makes the store
 * readable. In both, a failed verification is only a field of the report, so callers have to look
 * at verified.
 */
#include "src/model/project_backup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "base/src/datetime.hpp"
#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/model_paths.hpp"

namespace olvet::model::project_backup {

namespace fs = std::filesystem;
namespace runtime = git_remote::runtime;

namespace {

// The highest number tried when looking for a free bundle name on one date.
constexpr int kLastNumber = 999;

// Every path handed to git is absolute, resolved against the working directory.
base::Result<fs::path> absolute_form(const fs::path& p) { return runtime::absolute_path(p); }

// symlink_status does not follow links, so a dangling symlink still counts as something in the
// way.
bool something_at(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Used for error messages only; the arguments are not quoted, so the result is not a command line
// to run.
std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

// Splits on runs of blanks and tabs, and on carriage returns too, so a line ending in CRLF leaves
// no stray character on its last word: "abc  refs/heads/main\r" gives "abc" and "refs/heads/main".
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

// A folder that cannot be listed gives false, so restore_project treats it as occupied.
bool empty_listable_directory(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_directory(p, ec)) return false;
  fs::directory_iterator it(p, ec);
  return !ec && it == fs::directory_iterator();
}

// Works on abs, but names the folder in messages as shown, the form the caller gave. A directory
// that already exists is fine.
base::Status make_folder(const fs::path& abs, const fs::path& shown) {
  std::error_code ec;
  fs::create_directories(abs, ec);
  // create_directories reports nothing for a file in the way of the last component.
  if (!ec && !fs::is_directory(abs, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return base::error(fmt::format("Could not use {}: {}", shown.string(), ec.message()));
  return base::ok();
}

// Returns the bare file name, not a full path, so that the caller can join it both to the absolute
// folder for git and to the destination as the user named it for the report.
base::Result<fs::path> free_bundle_path(const fs::path& dir, const fs::path& shown, const fs::path& root,
                                        const std::string& date) {
  for (int n = 1; n <= kLastNumber; ++n) {
    // The first candidate carries no number and the second ends in "-2", so no name ends in "-1";
    // 999 names are tried in all.
    const std::optional<int> number = n == 1 ? std::nullopt : std::optional<int>(n);
    const std::string name = bundle_file_name(root, date, number);
    if (!something_at(dir / name)) return fs::path(name);
  }
  return base::error(fmt::format("Could not name the backup: {} already holds {} and every numbered name up to {}. "
                                 "Move older backups elsewhere or choose another folder.",
                                 shown.string(), bundle_file_name(root, date, std::nullopt),
                                 bundle_file_name(root, date, kLastNumber)));
}

}  // namespace

base::Result<GitOut> git(const fs::path& dir, const std::vector<std::string>& args) {
  const base::process::Outcome o = base::process::run(runtime::plain_git(dir, args));
  if (const auto* f = std::get_if<base::process::Failed>(&o)) {
    return base::error(fmt::format("git {}: {}", joined(args), f->message));
  }
  const auto* f = std::get_if<base::process::Finished>(&o);
  // An outcome that is neither Failed nor Finished has no exit status to report, so it becomes an
  // error as well.
  if (f == nullptr) return base::error(fmt::format("git {}: did not finish", joined(args)));
  return GitOut{base::unicode::to_valid_utf8(f->out) + base::unicode::to_valid_utf8(f->err), f->success()};
}

// rev-parse exits with a failure when the ref does not resolve. A git that could not run also
// counts as no ref.
bool store_ref_exists(const fs::path& dir) {
  auto out = git(dir, {"rev-parse", "--verify", "--quiet", std::string(kStoreRef)});
  return out.ok() && out->ok;
}

base::Status write_bundle(const fs::path& dir, const fs::path& path, bool with_store) {
  std::vector<std::string> args = {"bundle", "create", path.string(), "--all"};
  if (with_store) args.emplace_back(kStoreRef);
  auto out = git(dir, args);
  if (!out.ok()) return out.error();
  if (!out->ok) return base::error(fmt::format("Could not write the backup: {}", out->text));
  return base::ok();
}

base::Result<std::vector<std::string>> bundle_refs(const fs::path& dir, const fs::path& path) {
  auto out = git(dir, {"bundle", "list-heads", path.string()});
  if (!out.ok()) return out.error();
  if (!out->ok) return base::error(fmt::format("Could not read the backup back: {}", out->text));
  std::vector<std::string> refs;
  std::size_t start = 0;
  const std::string& text = out->text;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack a newline; end then becomes the text size, and start moves past it,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    const auto w = words(std::string_view(text).substr(start, end - start));
    // A list-heads line is an object id followed by a ref name, so the second word is the name;
    // shorter lines are skipped.
    if (w.size() >= 2) refs.push_back(w[1]);
    start = end + 1;
  }
  return refs;
}

std::pair<bool, std::string> verify_bundle(const fs::path& dir, const fs::path& path) {
  auto out = git(dir, {"bundle", "verify", path.string()});
  // A git that could not run becomes a failed verification, with the error message as its detail.
  if (!out.ok()) return {false, out.message()};
  return {out->ok, base::unicode::trim(out->text)};
}

std::string bundle_file_name(const fs::path& root, std::string_view date, std::optional<int> n) {
  std::string folder = base::unicode::to_valid_utf8(model_paths::last_component(root).value_or(""));
  if (folder.empty()) folder = "project";
  if (n) return fmt::format("{}-{}-{}.bundle", folder, date, *n);
  return fmt::format("{}-{}.bundle", folder, date);
}

std::string bundle_date() {
  const base::datetime::CivilTime c = base::datetime::to_civil(base::datetime::now_utc());
  // The format pads to at least four digits, so year 33 gives "0033", but a longer or negative
  // year would break the fixed shape of the name.
  if (c.year < 0 || c.year > 9999) return "backup";
  return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
}

base::Result<BackupReport> back_up_project(const fs::path& folder, const fs::path& destination) {
  auto abs_folder = absolute_form(folder);
  if (!abs_folder.ok()) return abs_folder.error();
  const auto found = runtime::find_git_root(*abs_folder);
  if (!found) return base::error("This project is not a git repository yet, so there is no history to back up.");
  const fs::path root = runtime::canonical_workspace_root(*found);
  // HEAD does not resolve while a repository has no commits, and git refuses to create an empty
  // bundle, so this case is caught before the destination folder is created.
  auto head = git(root, {"rev-parse", "--verify", "--quiet", "HEAD"});
  if (!head.ok() || !head->ok) {
    return base::error("This project has no commits yet, so there is nothing to put in a backup.");
  }

  // A relative destination must be resolved now, because git runs with -C root and would otherwise
  // take it relative to the root.
  auto abs_dest = absolute_form(destination);
  if (!abs_dest.ok()) return abs_dest.error();
  if (auto s = make_folder(*abs_dest, destination); !s.ok()) return s.error();
  auto name = free_bundle_path(*abs_dest, destination, root, bundle_date());
  if (!name.ok()) return name.error();
  const fs::path bundle = *abs_dest / *name;

  if (auto s = write_bundle(root, bundle, false); !s.ok()) return s.error();
  auto refs = bundle_refs(root, bundle);
  if (!refs.ok()) return refs.error();
  auto has_store = [](const std::vector<std::string>& r) { return std::find(r.begin(), r.end(), kStoreRef) != r.end(); };
  // --all normally covers the store ref. This second write is for a bundle whose listing lacks it
  // although the repository has it; a project without a store keeps the first bundle.
  if (!has_store(*refs) && store_ref_exists(root)) {
    std::error_code ignored;
    fs::remove(bundle, ignored);
    if (auto s = write_bundle(root, bundle, true); !s.ok()) return s.error();
    // The listing of the first bundle is out of date now, and includes_store is taken from refs.
    refs = bundle_refs(root, bundle);
    if (!refs.ok()) return refs.error();
  }
  auto [verified, detail] = verify_bundle(root, bundle);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(bundle, ec);

  BackupReport report;
  report.path = destination / *name;
  // Has to come before the next line, which moves the refs away.
  report.includes_store = has_store(*refs);
  report.refs = std::move(*refs);
  report.verify_detail = std::move(detail);
  // A size that cannot be read is reported as 0 and does not fail the backup.
  report.size = ec ? 0 : static_cast<std::uint64_t>(size);
  report.verified = verified;
  return report;
}

base::Result<RestoreReport> restore_project(const fs::path& bundle, const fs::path& target) {
  auto abs_bundle = absolute_form(bundle);
  if (!abs_bundle.ok()) return abs_bundle.error();
  std::error_code ec;
  if (!fs::is_regular_file(*abs_bundle, ec)) return base::error(fmt::format("No backup file at {}", bundle.string()));

  auto abs_target = absolute_form(target);
  if (!abs_target.ok()) return abs_target.error();
  // An existing empty folder is allowed, since git clone accepts one as its target.
  if (something_at(*abs_target) && !empty_listable_directory(*abs_target)) {
    return base::error(
        fmt::format("{} already has something in it. Restore into a new, empty folder.", target.string()));
  }
  // The absolute form always has a parent; for a bare name it is the working directory.
  const fs::path parent = abs_target->parent_path();
  // The parent has to exist first, because the clone runs with it as git's directory.
  if (auto s = make_folder(parent, parent); !s.ok()) return s.error();

  auto cloned = git(parent, {"clone", abs_bundle->string(), abs_target->string()});
  if (!cloned.ok()) return cloned.error();
  if (!cloned->ok) {
    return base::error(
        fmt::format("{} is not a usable backup: {}", bundle.string(), base::unicode::trim(cloned->text)));
  }
  // The restored repository must not point back at the bundle file.
  (void)git(*abs_target, {"remote", "remove", "origin"});

  RestoreReport report;
  report.into = target;
  // Gives "+refs/olvet/store:refs/olvet/store". A plain clone brings branches and tags but not
  // refs in other namespaces, so the store ref needs its own fetch; the plus sign lets the update
  // overwrite an existing ref.
  const std::string refspec = fmt::format("+{0}:{0}", kStoreRef);
  auto fetched = git(*abs_target, {"fetch", abs_bundle->string(), refspec});
  if (!fetched.ok()) return fetched.error();
  // A bundle without the store ref makes the fetch exit with a failure; the restore still
  // succeeds, with store_ref false.
  report.store_ref = fetched->ok && store_ref_exists(*abs_target);
  // The order counts: the store is materialized first, and only then is the workspace looked for.
  report.store_readable = git_remote::store_drift::materialize_store_if_absent(*abs_target).ok() &&
                          model_paths::workspace_exists(*abs_target);
  report.verified = verify_bundle(*abs_target, *abs_bundle).first;
  // head stays empty when the restored HEAD does not resolve to a commit.
  if (auto h = git(*abs_target, {"rev-parse", "HEAD"}); h.ok() && h->ok) report.head = base::unicode::trim(h->text);
  return report;
}

}  // namespace olvet::model::project_backup
