/*
 * Edits two kinds of user files by computing the full new text first and writing only when
 * something must change. Both editors read through `read_config_text`: a missing file is created,
 * an unreadable one gives a `Skipped` action, and a failed write gives an error. An empty optional
 * means the step succeeded, whether or not it wrote, so a caller that needs the difference must
 * compare the file before and after.
 */
#include "toolhost/src/adapters/managed.hpp"

#include <system_error>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"

namespace toolhost::adapters {

namespace fs = std::filesystem;

namespace {

base::Status write_in_place(const fs::path& path, std::string_view text) {
  if (auto written = base::atomic_file::write_file_in_place(path, text); !written) {
    return base::error(fmt::format("failed to write {}: {}", display(path), written.message()));
  }
  return base::ok();
}

// The link itself is examined, so a dangling link counts as something that exists.
bool exists_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

// An unset body is treated as empty, which leaves one blank line between the markers.
std::string managed_block(const HostInstall& install) {
  const auto [begin, end] = install.markers();
  return fmt::format("{}\n{}\n{}\n", begin, install.managed_markdown_body.value_or(""), end);
}

std::optional<AdapterAction> not_a_directory(const fs::path& directory) {
  std::error_code ec;
  // Nothing at the path is acceptable, since the directory can still be created. `is_directory`
  // follows links, so a link to a directory passes and a dangling link is skipped.
  if (!exists_at(directory) || fs::is_directory(directory, ec)) return std::nullopt;
  return AdapterAction::skipped(
      fmt::format("{} exists but is not a directory; leaving it untouched", display(directory)));
}

std::string text_with_managed_block(const HostInstall& install, const std::string& text) {
  const std::string block = managed_block(install);
  const auto [begin, end] = install.markers();
  const auto b = text.find(begin);
  const auto e = text.find(end);
  // A missing marker, or an end before the begin, gives no range to replace. The old text is then
  // kept whole below a new block.
  if (b == std::string::npos || e == std::string::npos || e < b) return block + "\n" + text;
  // The text after the old end marker keeps its own line feed, so the block must lose its last one
  // or each run would add an empty line. With markers B and E, "x\nB\nold\nE\ny" keeps "x\n" and
  // "\ny" around the new block, and a second run changes nothing.
  std::string_view trimmed_block = block;
  while (trimmed_block.ends_with('\n')) trimmed_block.remove_suffix(1);
  std::string updated = text.substr(0, b);
  updated += trimmed_block;
  updated += text.substr(e + end.size());
  return updated;
}

base::Result<std::optional<AdapterAction>> ensure_managed_markdown(const HostInstall& install, const fs::path& file) {
  const std::string block = managed_block(install);
  const ConfigText old = read_config_text(file);
  if (old.missing()) {
    if (auto written = write_in_place(file, block); !written) return base::error(written.message());
    return std::optional<AdapterAction>{};
  }
  if (!old.readable()) return std::optional<AdapterAction>{AdapterAction::skipped(unreadable_reason(file, old))};

  const std::string& text = old.text;
  const std::string updated = text_with_managed_block(install, text);
  // An up-to-date file is neither written nor backed up.
  if (updated == text) return std::optional<AdapterAction>{};
  if (install.backup_markdown) {
    fs::path backup = file;
    backup += ".bak";
    // An existing backup is kept, so later updates do not replace the text saved first. The backup
    // is written before the file itself, and if that fails the function returns with the file
    // untouched.
    if (!exists_at(backup)) {
      if (auto saved = write_in_place(backup, text); !saved) return base::error(saved.message());
    }
  }
  if (auto written = write_in_place(file, updated); !written) return base::error(written.message());
  return std::optional<AdapterAction>{};
}

base::Result<std::optional<AdapterAction>> ensure_managed_gitignore(const fs::path& directory, std::string_view line) {
  if (auto skipped = not_a_directory(directory)) return std::optional<AdapterAction>{std::move(*skipped)};
  const fs::path file = directory / ".gitignore";
  const ConfigText old = read_config_text(file);
  // A missing file passes this test with empty text, so the scan below finds nothing and the file
  // is created.
  if (!old.missing() && !old.readable()) {
    return std::optional<AdapterAction>{AdapterAction::skipped(unreadable_reason(file, old))};
  }
  const std::string& text = old.text;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Only the file's line is trimmed; `line` must come without surrounding white space or it
    // never matches and is added on each call.
    if (base::unicode::trim_view(std::string_view(text).substr(start, end - start)) == line) {
      return std::optional<AdapterAction>{};
    }
    // Steps over the line feed. On a last line without one, `start` ends up past the size and the
    // loop stops.
    start = end + 1;
  }
  std::error_code ec;
  // Created only once the line is known to be absent. A directory that already exists is not an
  // error.
  fs::create_directories(directory, ec);
  if (ec) return base::error(fmt::format("failed to create {}: {}", display(directory), ec.message()));
  std::string updated = text;
  // Without this, adding "out/" to a file that ends in "tmp" would give the single line "tmpout/".
  if (!updated.empty() && !updated.ends_with('\n')) updated += '\n';
  updated += line;
  updated += '\n';
  if (auto written = write_in_place(file, updated); !written) return base::error(written.message());
  return std::optional<AdapterAction>{};
}

}  // namespace toolhost::adapters
