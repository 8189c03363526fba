/*
 * Prints a file's stored bytes and keeps a record of such reads. override_cat_cmd loads the whole
 * file first, then tests for binary content, then asks auto_allowed whether a record is needed,
 * and only then writes to standard output. A file taken as binary ends earlier with a marker in
 * place of its contents. When a record is needed, audit builds an AuditEntry and appends it as one
 * JSON line; if that fails, the contents are not printed.
 */
#include "morvex/src/commands/override_cmd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/owned_fd.hpp"
#include "base/src/atomic_file.hpp"
#include "base/src/datetime.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/file_views.hpp"

namespace morvex::commands::override_cmd {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBinaryProbe = 512;
// Compared byte for byte, so "JSON" in capitals does not match.
constexpr std::array<std::string_view, 5> kAutoAllowed = {"json", "toml", "yaml", "yml", "lock"};

// Resolves links and dot segments, which requires the path to exist. Failure comes back as none
// through the error code rather than as an exception.
std::optional<fs::path> canonical_or_none(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return out;
}

// The "file" of the audit line: the canonical target, relative to the canonical root
// when it lies beneath it; the target as built when either does not canonicalise.
std::string audited_file(const fs::path& root, const fs::path& target) {
  const auto croot = canonical_or_none(root);
  const auto ctarget = canonical_or_none(target);
  fs::path shown = target;
  if (croot && ctarget) {
    shown = *ctarget;
    // Walks both paths component by component, not as text, so that root /w/app is not taken as a
    // prefix of /w/app2/x.
    auto r = croot->begin();
    auto t = ctarget->begin();
    for (; r != croot->end() && t != ctarget->end() && *r == *t; ++r, ++t) {
    }
    // The whole root matched, so what is left of the target is the relative path: root /w/app and
    // target /w/app/src/a.txt give src/a.txt. Otherwise the canonical absolute path is kept.
    if (r == croot->end()) {
      fs::path rest;
      for (; t != ctarget->end(); ++t) rest /= *t;
      shown = rest;
    }
  }
  return file_views::shown_path(shown);
}

// Appends one line with a single write: no link is followed and no other writer's line
// can fall inside it.
base::Status append_audit_line(const fs::path& file, const std::string& line) {
  base::owned_fd::OwnedFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return base::error(fmt::format("Failed to open {}: {}", file.string(), std::strerror(errno)));
  ssize_t n = -1;
  // A call interrupted by a signal before writing anything returns -1 with EINTR, so repeating it
  // cannot duplicate the line.
  do {
    n = ::write(fd.get(), line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  // Saved before the descriptor is closed, because closing may overwrite errno.
  const int err = errno;
  fd.reset();
  if (n < 0) return base::error(fmt::format("Failed to write {}: {}", file.string(), std::strerror(err)));
  // A partial write is reported, not continued: a second write could land after another process's
  // line.
  if (static_cast<std::size_t>(n) != line.size()) {
    return base::error(fmt::format("Failed to write {}: short write of {} of {} bytes", file.string(), n, line.size()));
  }
  return base::ok();
}

base::Status audit(const fs::path& root, const fs::path& target) {
  const fs::path dir = root / ".morvex";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::error(fmt::format("Failed to create {}: {}", dir.string(), ec.message()));
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count and is refused instead of being recorded.
  if (since_epoch.count() < 0) {
    return base::error(fmt::format("System time is before UNIX epoch: {}s before",
                                   -std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count()));
  }
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  AuditEntry entry{audit_timestamp(seconds), "override cat", audited_file(root, target)};
  // The line feed is joined on here, as audit_line returns the bare object, so that text and
  // terminator go out in the same write.
  return append_audit_line(dir / "session-audit.jsonl", audit_line(entry) + "\n");
}

}  // namespace

// Zero gives "1970-01-01T00:00:00Z" and 86400 gives "1970-01-02T00:00:00Z".
std::string audit_timestamp(std::int64_t unix_seconds) {
  const base::datetime::CivilTime t = base::datetime::to_civil(base::datetime::DateTime{unix_seconds, 0, 0});
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string audit_line(const AuditEntry& entry) {
  nlohmann::ordered_json j;
  j["timestamp"] = entry.timestamp;
  j["command"] = entry.command;
  j["file"] = entry.file;
  // Compact output with non-ASCII text left as it is. Bytes that are not valid UTF-8 become the
  // replacement character; the default handler would throw on such a file name.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool auto_allowed(const fs::path& root, const fs::path& target) {
  const auto croot = canonical_or_none(root);
  const auto ctarget = canonical_or_none(target);
  // Only direct children of the root qualify, so root/sub/a.json still needs a record.
  if (!croot || !ctarget || ctarget->parent_path() != *croot) return false;
  const std::string ext = target.extension().string();
  // Covers both a name without an extension and one ending in a bare dot, whose extension is just
  // ".".
  if (ext.size() < 2 || !base::unicode::is_valid_utf8(ext)) return false;
  const std::string_view word = std::string_view(ext).substr(1);
  for (std::string_view allowed : kAutoAllowed) {
    if (word == allowed) return true;
  }
  return false;
}

base::Status override_cat_cmd(const fs::path& root, std::string_view file) {
  const fs::path target = fs::path(file).is_absolute() ? fs::path(file) : root / file;
  // A FIFO or a device is refused, not waited on or read without end.
  auto bytes = base::atomic_file::read_regular_file(target);
  if (!bytes) return bytes.error();
  if (std::string_view(*bytes).substr(0, kBinaryProbe).find('\0') != std::string_view::npos) {
    file_views::print("[BINARY: cannot display]\n");
    return base::ok();
  }
  // Has to come before the output, so that contents are not shown when their record could not be
  // written.
  if (!auto_allowed(root, target)) {
    if (auto audited = audit(root, target); !audited) return audited;
  }
  if (!bytes->empty() && std::fwrite(bytes->data(), 1, bytes->size(), stdout) != bytes->size()) {
    return base::error(fmt::format("Failed to write stdout: {}", std::strerror(errno)));
  }
  // Output is buffered, so a full disk or closed pipe may show up only at this flush.
  if (std::fflush(stdout) != 0) return base::error(fmt::format("Failed to flush stdout: {}", std::strerror(errno)));
  return base::ok();
}

}  // namespace morvex::commands::override_cmd
