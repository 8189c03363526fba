/*
 * Copies a list of files into a time-stamped folder below a backup root and adds a manifest naming
 * where the copies came from. For each source, backup_files reads the whole content, picks a free
 * name, makes the folder if needed and records the outcome, so one failing file does not stop the
 * others. The growing list of records also feeds the choice of names and, at the end, the
 * manifest. New copies get owner-only permissions.
 */
#include "src/model/config_backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "base/src/atomic_file.hpp"
#include "base/src/datetime.hpp"
#include "base/src/owned_fd.hpp"
#include "base/src/unicode.hpp"
#include "base/src/user_dirs.hpp"
#include "src/model/model_paths.hpp"

namespace olvet::model::config_backup {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kPrivateDir = 0700;
constexpr mode_t kPrivateFile = 0600;

// For text shown or stored in the manifest. Invalid bytes may be altered, so the result must not
// be used to open a file.
std::string display(const fs::path& p) { return base::unicode::to_valid_utf8(p.string()); }

// Missing is kept apart because an absent source is not a failed backup: it gets its own outcome,
// and BackupRun::failures leaves it out.
enum class ReadFailure { Missing, Other };

// The whole file, or why not. Never blocks on a FIFO or a device.
std::variant<std::string, std::pair<ReadFailure, std::string>> read_whole(const fs::path& p) {
  using Fail = std::pair<ReadFailure, std::string>;
  // With O_NONBLOCK, opening a FIFO that has no writer returns at once. The type is then checked
  // on the open descriptor, so the object checked is the one that is read.
  const base::owned_fd::OwnedFd f(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!f) {
    const int e = errno;
    return Fail{e == ENOENT ? ReadFailure::Missing : ReadFailure::Other, std::strerror(e)};
  }
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) return Fail{ReadFailure::Other, std::strerror(errno)};
  if (S_ISDIR(st.st_mode)) return Fail{ReadFailure::Other, std::strerror(EISDIR)};
  if (!S_ISREG(st.st_mode)) return Fail{ReadFailure::Other, "not a regular file"};
  std::string bytes;
  char buf[65536];
  for (;;) {
    // Reads until end of file rather than trusting the size from fstat, so a file that changes
    // length meanwhile does not upset the loop. A read interrupted by a signal is repeated.
    const ssize_t n = ::read(f.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail{ReadFailure::Other, std::strerror(errno)};
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return bytes;
}

// A directory private to the user when this call makes it; one that exists is left as it is.
base::Status make_private_dir(const fs::path& dir) {
  // Trying mkdir first, instead of asking whether the directory exists, tells for certain whether
  // this call made it; chmod is applied in that case alone.
  if (::mkdir(dir.c_str(), kPrivateDir) == 0) {
    // The umask may have taken bits away; 0700 exactly is what is meant.
    if (::chmod(dir.c_str(), kPrivateDir) != 0) return base::error(std::strerror(errno));
    return base::ok();
  }
  const int e = errno;
  std::error_code ec;
  if (e == EEXIST && fs::is_directory(dir, ec)) return base::ok();
  // mkdir reports EEXIST for anything at the path. If that is not a directory, "not a directory"
  // explains the failure better than "exists".
  return base::error(std::strerror(e == EEXIST ? ENOTDIR : e));
}

// The run folder with the backup root above it private, their ancestors as usual.
base::Status make_run_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return base::ok();
  const fs::path root = folder.parent_path();
  // A relative root of one component, such as "backups", has an empty parent path, and there is
  // nothing to create above it.
  if (!root.parent_path().empty()) {
    fs::create_directories(root.parent_path(), ec);
    if (ec) return base::error(ec.message());
  }
  if (auto s = make_private_dir(root); !s.ok()) return s;
  return make_private_dir(folder);
}

// Writes in place with mode 0600; `fresh` refuses to replace anything.
base::Status write_private(const fs::path& p, std::string_view bytes, bool fresh) {
  // O_EXCL makes open fail if the name exists, so a copy cannot overwrite anything; O_TRUNC lets
  // the manifest be rewritten. O_NOFOLLOW refuses a symbolic link as the last component.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (fresh ? O_EXCL : O_TRUNC);
  const base::owned_fd::OwnedFd f(::open(p.c_str(), flags, kPrivateFile));
  if (!f) return base::error(std::strerror(errno));
  // The mode given to open applies just to a newly created file and is cut by the umask; this sets
  // 0600 for an existing file too, before any content is written.
  if (::fchmod(f.get(), kPrivateFile) != 0) return base::error(std::strerror(errno));
  return base::atomic_file::write_all(f.get(), bytes);
}

bool name_taken(const fs::path& folder, const std::string& name, const std::vector<BackupRecord>& records) {
  for (const BackupRecord& r : records) {
    if (const auto* s = std::get_if<BackupOutcome::Saved>(&r.outcome.value); s && s->copy.filename() == name) {
      return true;
    }
  }
  std::error_code ec;
  // The disk is checked besides the records because the folder may hold entries that no Saved
  // record names, such as the remains of a failed write. A dangling link counts as taken.
  return fs::exists(fs::symlink_status(folder / name, ec));
}

std::string copy_name(const fs::path& folder, const fs::path& source, const std::vector<BackupRecord>& records) {
  const std::string base = copy_base_name(source);
  if (!name_taken(folder, base, records)) return base;
  // Numbering starts at 2, the plain name being the first: "etc__hosts", then "etc__hosts.2", then
  // "etc__hosts.3".
  for (unsigned n = 2;; ++n) {
    std::string numbered = fmt::format("{}.{}", base, n);
    if (!name_taken(folder, numbered, records)) return numbered;
  }
}

std::string manifest_text(const std::vector<BackupRecord>& records) {
  std::string text(kManifestHeader);
  for (const BackupRecord& r : records) {
    if (const auto* s = std::get_if<BackupOutcome::Saved>(&r.outcome.value)) {
      text += fmt::format("{}\n  came from  {}\n", display(s->copy.filename()), display(r.source));
    }
  }
  return text;
}

}  // namespace

std::vector<std::string> BackupRun::failures() const {
  std::vector<std::string> out;
  for (const BackupRecord& r : records) {
    if (const auto* f = std::get_if<BackupOutcome::Failed>(&r.outcome.value)) {
      out.push_back(fmt::format("{}: {}", display(r.source), f->reason));
    }
  }
  return out;
}

std::vector<BackupRecord> BackupRun::saved() const {
  std::vector<BackupRecord> out;
  std::copy_if(records.begin(), records.end(), std::back_inserter(out), [](const BackupRecord& r) {
    return std::holds_alternative<BackupOutcome::Saved>(r.outcome.value);
  });
  return out;
}

std::string backup_stamp() {
  const base::datetime::DateTime now = base::datetime::now_utc();
  auto text = base::datetime::format_utc(now.unix_seconds, now.nanos);
  // Runs that fall back to this fixed name share one folder; the numbering in copy_name and O_EXCL
  // then keep earlier copies from being replaced.
  if (!text.ok()) return "unknown-time";
  std::string stamp = std::move(*text);
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  return stamp;
}

// Putting the parent directory in front tells apart files that share a name:
// "/srv/app/settings.json" becomes "app__settings.json". Sources whose parent directories are also
// named alike still collide, and copy_name numbers them.
std::string copy_base_name(const fs::path& source) {
  const std::string file = base::unicode::to_valid_utf8(model_paths::last_component(source).value_or("unnamed"));
  std::string dir;
  if (const auto parent = model_paths::parent_of(source)) {
    dir = base::unicode::to_valid_utf8(model_paths::last_component(*parent).value_or(""));
  }
  return dir.empty() ? file : fmt::format("{}__{}", dir, file);
}

BackupRun backup_files(const fs::path& backup_root, const std::vector<fs::path>& files) {
  BackupRun run;
  run.folder = backup_root / backup_stamp();
  for (const fs::path& source : files) {
    auto read = read_whole(source);
    if (auto* failed = std::get_if<1>(&read)) {
      if (failed->first == ReadFailure::Missing) {
        run.records.push_back({source, {BackupOutcome::Missing{}}});
      } else {
        run.records.push_back({source, {BackupOutcome::Failed{fmt::format("cannot read it: {}", failed->second)}}});
      }
      continue;
    }
    const fs::path copy = run.folder / copy_name(run.folder, source, run.records);
    // The folder is made after a source was read, so a run in which no source could be read leaves
    // no empty folder. For later files, this finds it already there.
    base::Status written = make_run_folder(run.folder);
    if (written.ok()) written = write_private(copy, std::get<0>(read), true);
    if (!written.ok()) {
      run.records.push_back({source, {BackupOutcome::Failed{fmt::format("cannot write the copy: {}", written.message())}}});
    } else {
      run.records.push_back({source, {BackupOutcome::Saved{copy}}});
    }
  }
  // Without a saved copy there is nothing to list, and the folder may not exist.
  if (!run.saved().empty()) {
    // Losing the manifest loses no copy; its failure is ignored.
    (void)write_private(run.folder / kManifestName, manifest_text(run.records), false);
  }
  return run;
}

base::Result<fs::path> default_backup_root() {
  const auto home = base::user_dirs::home_directory();
  if (!home) return base::error("cannot resolve a home directory");
  return *home / ".olvet" / "backups";
}

}  // namespace olvet::model::config_backup
