/*
 * Prints the indexed subsystems, as one line each up to depth 1 and with their leading files
 * beyond that. tree reads the project record first and fails without it at either depth, though
 * only the deeper view uses its entry points. In that view ordered_files decides which files come
 * first, and thus which ones survive the cut to the shown number.
 */
#include "morvex/src/commands/tree_cmd.hpp"

#include <algorithm>
#include <unordered_map>

#include "morvex/src/commands/cat_cmd.hpp"
#include "morvex/src/commands/file_views.hpp"
#include "morvex/src/index/files.hpp"

namespace morvex::commands::tree_cmd {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kShownFiles = 5;

std::string one_line_listing(const std::vector<index::SubsystemIndex>& subsystems) {
  std::size_t width = 0;
  for (const auto& s : subsystems) width = std::max(width, s.name.size());
  // The cap keeps one very long name from pushing every purpose far to the right.
  width = std::min(width, kMaxNameWidth);
  std::string out;
  for (const auto& s : subsystems) {
    // A name without a purpose is not padded, which would only leave trailing spaces.
    if (s.purpose.empty()) {
      out += s.name;
    } else {
      out += file_views::pad_right(s.name, width);
      out += "   ";
      out += s.purpose;
    }
    out += '\n';
  }
  return out;
}

}  // namespace

std::vector<std::string> ordered_files(const index::SubsystemIndex& subsystem,
                                       const std::unordered_set<std::string>& entry_points) {
  const std::unordered_set<std::string> hotspots(subsystem.hotspot_files.begin(), subsystem.hotspot_files.end());
  // Hotspots keep their own order and are taken even if the file list lacks them. The two loops
  // then skip them so that none appears twice: hotspot c, files a, b, c and entry point b give c,
  // b, a.
  std::vector<std::string> out = subsystem.hotspot_files;
  for (const std::string& path : subsystem.files) {
    if (entry_points.contains(path) && !hotspots.contains(path)) out.push_back(path);
  }
  for (const std::string& path : subsystem.files) {
    if (!entry_points.contains(path) && !hotspots.contains(path)) out.push_back(path);
  }
  return out;
}

base::Status tree(const fs::path& root, std::uint8_t depth) {
  const fs::path dir = index::index_dir(root);
  if (!index::files::has_project(dir)) return base::error(std::string(file_views::kNoIndex));
  auto project = cat_cmd::read_project(dir);
  if (!project) return project.error();
  const auto subsystems = index::files::or_empty(index::files::read_subsystems(dir));
  // An empty list is answered with a hint and an ok status, not a failure.
  if (subsystems.empty()) {
    file_views::print("(no subsystems \u2014 run morvex generate first)\n");
    return base::ok();
  }
  if (depth <= 1) {
    file_views::print(one_line_listing(subsystems));
    return base::ok();
  }

  const auto files = index::files::or_empty(index::files::read_file_entries(dir));
  // Keys and pointers both refer into files, which must stay unchanged while the map is used.
  std::unordered_map<std::string_view, const index::FileEntry*> by_path;
  for (const index::FileEntry& f : files) by_path[f.path] = &f;  // a later record replaces an earlier one
  const std::unordered_set<std::string> entry_points(project->entry_points.begin(), project->entry_points.end());
  std::string out;
  for (std::size_t i = 0; i < subsystems.size(); ++i) {
    const index::SubsystemIndex& s = subsystems[i];
    if (i > 0) out += '\n';
    out += s.name + "/\n";
    const std::unordered_set<std::string> hotspots(s.hotspot_files.begin(), s.hotspot_files.end());
    const std::vector<std::string> listed = ordered_files(s, entry_points);
    for (std::size_t n = 0; n < listed.size() && n < kShownFiles; ++n) {
      const std::string& path = listed[n];
      out += "  ";
      out += file_views::base_name(path);
      // A file that is both gets only the hotspot mark, in line with its place in the order.
      if (hotspots.contains(path)) {
        out += " [HOTSPOT]";
      } else if (entry_points.contains(path)) {
        out += " [ENTRY]";
      }
      const auto record = by_path.find(path);
      // A listed path may have no file record; it is then shown by name and mark alone.
      if (record != by_path.end() && !record->second->description.empty()) {
        out += "   ";
        out += record->second->description;
      }
      out += '\n';
    }
    // The dots appear only when something was left out: six files show five and the dots, five
    // show no dots.
    if (listed.size() > kShownFiles) out += "  ...\n";
  }
  file_views::print(out);
  return base::ok();
}

}  // namespace morvex::commands::tree_cmd
