/*
 * Puts a small script in front of ripgrep that asks a guard program about the arguments first, and
 * keeps a block in shell start-up files that puts the script's directory on PATH. The ensure
 * functions work out the wanted text and write only when the file differs, so they can be
 * repeated. A shim is kept only while the real tool is found outside the shim directory. The
 * start-up block is found again by its two marker lines, which carry the program's name, so blocks
 * of several programs can share one file.
 */
#include "toolhost/src/shell_guard.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "base/src/unicode.hpp"

namespace toolhost::shell_guard {

namespace fs = std::filesystem;

namespace {

base::Status write_file(const fs::path& path, std::string_view text) {
  if (auto written = base::atomic_file::write_file_in_place(path, text); !written) {
    return base::error(fmt::format("failed to write {}: {}", path.string(), written.message()));
  }
  return base::ok();
}

base::Status create_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::error(fmt::format("failed to create {}: {}", dir.string(), ec.message()));
  return base::ok();
}

// The file's text; nothing when it cannot be read as UTF-8 text.
std::optional<std::string> read_text(const fs::path& path) {
  auto read = base::atomic_file::read_regular_file(path);
  if (!read || !base::unicode::is_valid_utf8(*read)) return std::nullopt;
  return std::move(*read);
}

// find_block looks for exactly this text in users' files. After a change to either marker, blocks
// written earlier would no longer be found, neither to update nor to remove.
std::string begin_marker(std::string_view program) { return fmt::format("# >>> {} shell-guard >>>", program); }
std::string end_marker(std::string_view program) { return fmt::format("# <<< {} shell-guard <<<", program); }

base::Status remove_shim(const fs::path& shim_dir, const fs::path& shim) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link is seen and removed as well.
  if (fs::exists(fs::symlink_status(shim, ec))) {
    // remove returns false without an error when the file has gone in the meantime, which is as
    // good as removing it.
    if (!fs::remove(shim, ec) && ec) return base::error(fmt::format("failed to remove {}: {}", shim.string(), ec.message()));
  }
  // The directory goes only when nothing else is in it. A failure here is ignored, since the shim
  // itself is already gone.
  if (fs::is_empty(shim_dir, ec) && !ec) fs::remove(shim_dir, ec);
  return base::ok();
}

base::Result<ShimReport> ensure_shim(const fs::path& shim_dir, std::string_view tool, const fs::path& shim,
                                     const std::string& script, bool executable) {
  // The shim directory is skipped, or an installed shim would pass for the real tool.
  const auto real = base::process::find_on_path({tool}, {.skip = shim_dir});
  if (!real) {
    // Without the real tool a shim could only fail, so one left from earlier is taken away.
    if (auto removed = remove_shim(shim_dir, shim); !removed) return base::error(removed.message());
    return ShimReport{ToolMissing{std::string(tool)}};
  }
  // A missing or unreadable shim gives nullopt, which equals no string, so it is written like an
  // outdated one.
  if (read_text(shim) != script) {
    if (auto made = create_dir(shim_dir); !made) return base::error(made.message());
    if (auto written = write_file(shim, script); !written) return base::error(written.message());
  }
  // Runs even when the text was already right, to bring back an execute bit that was lost.
  if (executable) {
    if (auto chmod = ensure_executable(shim); !chmod) return base::error(chmod.message());
  }
  return ShimReport{Installed{shim, *real}};
}

}  // namespace

// Guard status 86 ends the shim with 2 and rg does not run; after 0, 2 or 127 it does. `set -f`
// and `IFS=:` let the unquoted $PATH split at colons without expanding wildcards. The shim's own
// directory is passed over, or the script would start itself again: with PATH `/shim:/usr/bin` it
// skips /shim and runs /usr/bin/rg. exec hands the process over, so the caller gets rg's own exit
// status.
std::string shim_script(std::string_view program, std::string_view guard) {
  return fmt::format(
      "#!/bin/sh\n"
      "# {0} shell-guard shim for ripgrep.\n"
      "# Blocks known output-corrupting flag misuse (rg short -r = --replace, the\n"
      "# grep-muscle-memory footgun), then hands through to the real rg.\n"
      "# Fails OPEN: if the guard binary is missing or errors, the real rg runs\n"
      "# untouched. Remove with `{0} enable --shell-guard --remove`.\n"
      "GUARD=\"{1}\"\n"
      "if [ -x \"$GUARD\" ]; then\n"
      "  \"$GUARD\" agent-guard --check-rg -- \"$@\"\n"
      "  # 86 is the guard's dedicated block code. Any other status, including a usage\n"
      "  # error (exit 2) from a guard binary of another version, falls through open.\n"
      "  if [ $? -eq 86 ]; then\n"
      "    exit 2\n"
      "  fi\n"
      "fi\n"
      "SELF_DIR=$(CDPATH= cd -- \"$(dirname -- \"$0\")\" && pwd)\n"
      "set -f\n"
      "IFS=:\n"
      "for dir in $PATH; do\n"
      "  case \"$dir\" in\n"
      "    \"\"|\"$SELF_DIR\") continue ;;\n"
      "  esac\n"
      "  if [ -x \"$dir/rg\" ]; then\n"
      "    exec \"$dir/rg\" \"$@\"\n"
      "  fi\n"
      "done\n"
      "echo \"{0} shell-guard: ripgrep is not installed or is no longer on PATH behind the shim; install it, then "
      "re-enable the shell guard\" >&2\n"
      "exit 127\n",
      program, guard);
}

// `if errorlevel 86` holds for 86 and above, so the second test with 87 narrows it to 86 alone.
// The loop leaves at the first path `where` prints. It asks for rg.exe while the shim is called
// rg.cmd, so the script cannot find itself and needs no check of its own directory.
std::string windows_shim_script(std::string_view program, std::string_view guard) {
  return fmt::format(
      "@echo off\r\n"
      "rem {0} shell-guard shim for ripgrep. Fails OPEN: if the guard is missing or errors,\r\n"
      "rem the real rg.exe runs untouched. Remove with `{0} enable --shell-guard --remove`.\r\n"
      "setlocal\r\n"
      "set \"GUARD={1}\"\r\n"
      "if exist \"%GUARD%\" (\r\n"
      "  \"%GUARD%\" agent-guard --check-rg -- %*\r\n"
      "  if errorlevel 86 if not errorlevel 87 exit /b 2\r\n"
      ")\r\n"
      "for /f \"delims=\" %%R in ('where rg.exe 2^>nul') do (\r\n"
      "  set \"REAL=%%R\"\r\n"
      "  goto run\r\n"
      ")\r\n"
      "echo {0} shell-guard: ripgrep is not installed or is no longer on PATH behind the shim; install it, then "
      "re-enable the shell guard 1>&2\r\n"
      "exit /b 127\r\n"
      ":run\r\n"
      "\"%REAL%\" %*\r\n"
      "exit /b %errorlevel%\r\n",
      program, guard);
}

// Sets the whole mode and does not just add bits: the owner may write, everyone may read and run.
base::Status ensure_executable(const fs::path& path) {
  if (::chmod(path.c_str(), 0755) != 0) {
    return base::error(fmt::format("failed to chmod {}: {}", path.string(), std::error_code(errno, std::generic_category()).message()));
  }
  return base::ok();
}

base::Result<ShimReport> ensure_rg_shim_report(const fs::path& shim_dir, std::string_view program, std::string_view guard) {
  return ensure_shim(shim_dir, "rg", shim_dir / "rg", shim_script(program, guard), true);
}

base::Status remove_rg_shim(const fs::path& shim_dir) { return remove_shim(shim_dir, shim_dir / "rg"); }

// The name searched for and the name written differ here, rg.exe and rg.cmd. Batch files need no
// execute bit, hence the false.
base::Result<ShimReport> ensure_windows_rg_shim_report(const fs::path& shim_dir, std::string_view program,
                                                       std::string_view guard) {
  return ensure_shim(shim_dir, "rg.exe", shim_dir / "rg.cmd", windows_shim_script(program, guard), false);
}

base::Status remove_windows_rg_shim(const fs::path& shim_dir) { return remove_shim(shim_dir, shim_dir / "rg.cmd"); }

// The colons round $PATH and round the pattern make only a whole entry match: `/a/bin` is not
// found in `/a/bin2`. A start-up file read twice therefore adds the directory once. The directory
// goes in front, since behind the real rg the shim would never be reached.
std::string rc_block(std::string_view program, std::string_view directory) {
  return fmt::format(
      "{0}\n"
      "# Managed by `{1} enable --shell-guard` \xE2\x80\x94 remove with `--shell-guard --remove`.\n"
      "case \":$PATH:\" in\n"
      "  *:\"{2}\":*) ;;\n"
      "  *) export PATH=\"{2}:$PATH\" ;;\n"
      "esac\n"
      "{3}\n",
      begin_marker(program), program, directory, end_marker(program));
}

// Returns the half-open byte range of the first complete block, with the newline after its end
// marker. Begin markers at 0 and 40 and a 25-byte end marker at 90 with a newline give {40, 116}.
std::optional<std::pair<std::size_t, std::size_t>> find_block(std::string_view text, std::string_view program) {
  const auto start = text.find(begin_marker(program));
  if (start == std::string_view::npos) return std::nullopt;
  const std::string end_text = end_marker(program);
  // The search starts at the begin marker, so a stray end marker further up is not taken for this
  // block's end.
  const auto end_at = text.find(end_text, start);
  if (end_at == std::string_view::npos) return std::nullopt;
  std::size_t end = end_at + end_text.size();
  if (end < text.size() && text[end] == '\n') ++end;
  // A begin marker left without its end (an end line deleted by hand) is user text: the
  // block starts at the last begin marker before its end, so editing the block never
  // swallows what lies between the two.
  return std::pair{text.rfind(begin_marker(program), end_at), end};
}

// An existing block is replaced where it stands, which keeps its place among the user's own lines.
// A new one goes to the end after one blank line: "x" and "x\n" both become "x\n\n" plus the
// block. Applied again with the same directory, it returns the same text.
std::string text_with_rc_block(std::string_view old, std::string_view program, std::string_view directory) {
  const std::string block = rc_block(program, directory);
  if (const auto range = find_block(old, program)) {
    return std::string(old.substr(0, range->first)) + block + std::string(old.substr(range->second));
  }
  std::string updated(old);
  if (!old.empty()) {
    if (!old.ends_with('\n')) updated += '\n';
    updated += '\n';
  }
  return updated + block;
}

std::string text_without_rc_block(std::string_view text, std::string_view program) {
  const auto range = find_block(text, program);
  if (!range) return std::string(text);
  std::string before(text.substr(0, range->first));
  // Takes back the blank line that was added in front of the block: "x\n\n" plus the block becomes
  // "x\n".
  if (before.ends_with("\n\n")) before.pop_back();
  return before + std::string(text.substr(range->second));
}

base::Status ensure_rc_path_block(const fs::path& file, std::string_view program, std::string_view directory) {
  std::error_code ec;
  // A dangling link counts as existing, so it ends in the read error below and no file is created
  // through it.
  const bool exists = fs::exists(fs::symlink_status(file, ec));
  std::string old;
  if (exists) {
    auto text = read_text(file);
    // Never overwrite a start-up file that cannot be read as text.
    if (!text) return base::error(fmt::format("failed to read {}: not a readable UTF-8 text file", file.string()));
    old = std::move(*text);
  }
  const std::string updated = text_with_rc_block(old, program, directory);
  // An unchanged file is not written at all.
  if (updated == old && exists) return base::ok();
  if (file.has_parent_path()) {
    if (auto made = create_dir(file.parent_path()); !made) return made;
  }
  return write_file(file, updated);
}

base::Status remove_rc_path_block(const fs::path& file, std::string_view program) {
  const auto text = read_text(file);
  // A file that is missing or is not text is left alone and counts as success.
  if (!text) return base::ok();
  if (!find_block(*text, program)) return base::ok();
  return write_file(file, text_without_rc_block(*text, program));
}

}  // namespace toolhost::shell_guard
