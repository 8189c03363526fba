/*
 * Keeps a list of removed record paths, one to a line, in a single cache file.
 * note_removed_records reads the list through removed_records, adds to it and replaces the file in
 * one step; forget_removed_records deletes it. Since adding is a read followed by a write, two
 * processes doing it at once without the lock would lose one another's paths.
 */
#include "src/model/project_store/removed_records.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"

namespace olvet::model::project_store::removed_records {

namespace fs = std::filesystem;

namespace {

fs::path removed_records_path(const fs::path& store_dir) { return store_dir / "cache" / "removed-records"; }

}  // namespace

std::vector<std::string> removed_records(const fs::path& store_dir) {
  std::vector<std::string> paths;
  auto text = base::atomic_file::read_file(removed_records_path(store_dir));
  // A file that does not exist reads as an empty list, and so does one that cannot be read.
  if (!text.ok()) return paths;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!line.empty()) paths.emplace_back(line);
    // A last line without a newline is still taken; `end` is npos then and the loop stops.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return paths;
}

base::Status note_removed_records(const fs::path& store_dir, const std::vector<std::string>& relative) {
  if (relative.empty()) return base::ok();
  std::vector<std::string> paths = removed_records(store_dir);
  paths.insert(paths.end(), relative.begin(), relative.end());
  // unique drops only neighbours, so the sort must come first.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::string text;
  for (const std::string& path : paths) text += path + "\n";
  const fs::path file = removed_records_path(store_dir);
  std::error_code ec;
  // The error is left to the write below, which fails when the folder is not there.
  fs::create_directories(file.parent_path(), ec);
  if (auto s = base::atomic_file::write_file_atomic(file, text); !s) {
    return base::error(fmt::format("Failed to note the removed records in {}: {}; nothing was removed. Check that the "
                                   "folder is writable, then retry.",
                                   file.string(), s.message()));
  }
  return base::ok();
}

void forget_removed_records(const fs::path& store_dir) {
  std::error_code ec;
  // The error_code form does not throw, and a file already gone is fine.
  fs::remove(removed_records_path(store_dir), ec);
}

}  // namespace olvet::model::project_store::removed_records
