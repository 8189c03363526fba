/*
 * Replaces an installed executable with one built from a checkout, and puts the old one back if
 * that fails and leaves nothing in its place. Control runs through reinstall: it picks the prefix,
 * deletes old images, renames the current executable aside, then runs the cmake steps up to the
 * first failure. The steps share only the file system, so their order matters. A late failure
 * returns an error text that says where the previous binary is, if one was moved.
 */
#include "src/model/self_reinstall.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/runtime.hpp"

namespace olvet::model::self_reinstall {

namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset, so an empty CMAKE_INSTALL_PREFIX falls through to HOME in
// install_prefix instead of giving an empty path.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

std::int64_t now_seconds() {
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<std::int64_t>(secs);
}

// Looks at the entry itself without following a link, so a dangling symlink counts as present and
// is moved aside too. A lookup error reads as nothing there.
bool something_at(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Joins with single spaces and no quoting, for messages only: a path with a space in it cannot be
// told from two arguments.
std::string shown(const base::process::Command& c) {
  std::string out = c.program;
  for (const std::string& a : c.args) out += " " + a;
  return out;
}

struct StepFailure {
  std::string command;
  std::optional<int> exit_code;  // absent: it could not be started
  std::string start_error;
};

// Runs the configure, build and install steps in turn; the first that fails.
std::optional<StepFailure> run_install(const fs::path& checkout, const fs::path& prefix) {
  const fs::path build = checkout / kBuildFolder;
  const std::vector<base::process::Command> steps = {
      {"cmake", {"-S", checkout.string(), "-B", build.string()}},
      {"cmake", {"--build", build.string(), "--target", std::string(kExecutable)}},
      // CMAKE_INSTALL_ALWAYS makes cmake copy even a file it thinks up to date.
      {"cmake", {"--install", build.string(), "--prefix", prefix.string()}, {{"CMAKE_INSTALL_ALWAYS", "1"}}},
  };
  for (const base::process::Command& step : steps) {
    const base::process::Outcome o = base::process::run_attached(step);
    if (const auto* failed = std::get_if<base::process::Failed>(&o)) {
      return StepFailure{shown(step), std::nullopt, failed->message};
    }
    const auto* done = std::get_if<base::process::Finished>(&o);
    if (done == nullptr) return StepFailure{shown(step), std::nullopt, "it did not finish"};
    // A finished step without an exit code is reported as status 1, since an absent code would
    // make reinstall word it as a step that could not be started.
    if (!done->success()) return StepFailure{shown(step), done->exit_code().value_or(1), ""};
  }
  return std::nullopt;
}

}  // namespace

base::Result<fs::path> install_prefix() {
  if (auto prefix = env_text("CMAKE_INSTALL_PREFIX")) return fs::path(*prefix);
  if (auto home = env_text("HOME")) return fs::path(*home) / ".local";
  if (auto home = env_text("USERPROFILE")) return fs::path(*home) / ".local";
  return base::error(
      "Cannot tell where to install: none of CMAKE_INSTALL_PREFIX, HOME and USERPROFILE is set. Set "
      "CMAKE_INSTALL_PREFIX to the install prefix and run the reinstall again.");
}

std::vector<fs::path> clean_left_over_images(const fs::path& bin_dir) {
  const std::string prefix = fmt::format("{}.old-", kExecutable);
  std::vector<fs::path> cleaned;
  std::error_code ec;
  fs::directory_iterator it(bin_dir, ec);
  if (ec) return cleaned;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path entry = it->path();
    if (base::unicode::to_valid_utf8(entry.filename().string()).rfind(prefix, 0) != 0) continue;
    // A separate error code keeps one entry that cannot be deleted from ending the loop, which
    // stops on ec.
    std::error_code removed;
    if (fs::remove(entry, removed) && !removed) cleaned.push_back(entry);
  }
  return cleaned;
}

// The suffix must stay in step with the prefix in clean_left_over_images: olvet at 1700000000
// becomes olvet.old-1700000000, which a later run finds and deletes.
fs::path aside_path(const fs::path& executable, std::int64_t unix_seconds) {
  return fs::path(fmt::format("{}.old-{}", executable.string(), unix_seconds));
}

base::Result<ReinstallReport> reinstall(const fs::path& checkout) {
  auto prefix = install_prefix();
  if (!prefix.ok()) return prefix.error();
  ReinstallReport report;
  report.bin_dir = *prefix / "bin";
  report.executable = std::string(kExecutable);
  const fs::path executable = report.bin_dir / kExecutable;

  // Must run before the rename: the new aside name matches the same prefix, so cleaning later
  // would delete the copy kept for putting back.
  report.cleaned = clean_left_over_images(report.bin_dir);
  if (something_at(executable)) {
    const fs::path aside = aside_path(executable, now_seconds());
    std::error_code ec;
    fs::rename(executable, aside, ec);
    if (ec) {
      return base::error(fmt::format(
          "rename-aside failed ({} → {}): {}. On Windows this usually means another process holds a "
          "non-renameable lock; try again or free the file.",
          executable.string(), aside.string(), ec.message()));
    }
    report.moved_aside = aside;
  }

  auto abs_checkout = git_remote::runtime::absolute_path(checkout);
  // A checkout path that cannot be made absolute becomes a failure rather than an immediate
  // return, because the executable may already be aside and must go through the put-back below.
  std::optional<StepFailure> failure;
  if (!abs_checkout.ok()) {
    failure = StepFailure{"cmake", std::nullopt, abs_checkout.message()};
  } else {
    failure = run_install(*abs_checkout, *prefix);
  }
  if (!failure) return report;

  const std::string what = failure->exit_code
                               ? fmt::format("The install command failed with exit status {} ({})",
                                             *failure->exit_code, failure->command)
                               : fmt::format("The install command could not be started ({}): {}", failure->command,
                                             failure->start_error);
  if (!report.moved_aside) return base::error(what);
  // Without this the user would be left with no program at all.
  if (!something_at(executable)) {
    std::error_code ec;
    fs::rename(*report.moved_aside, executable, ec);
    if (!ec) return base::error(fmt::format("{}; the previous binary was put back at {}", what, executable.string()));
    return base::error(fmt::format("{} (previous binary left at {}; putting it back at {} failed: {})", what,
                                   report.moved_aside->string(), executable.string(), ec.message()));
  }
  // Something already stands at the executable's path, so it is kept and the old image stays
  // aside.
  return base::error(fmt::format("{} (previous binary left at {})", what, report.moved_aside->string()));
}

}  // namespace olvet::model::self_reinstall
