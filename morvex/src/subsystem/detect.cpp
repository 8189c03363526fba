#include "morvex/src/subsystem/detect.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "morvex/src/subsystem/cluster.hpp"
#include "morvex/src/walk.hpp"

namespace morvex::subsystem::detect {

namespace fs = std::filesystem;

std::string normalize_path(std::string_view path) {
  std::vector<std::string_view> parts;
  const bool rooted = path.starts_with('/');
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && (part != "." || (start == 0 && !rooted))) parts.push_back(part);
    start = end + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 || rooted) out += '/';
    out += walk::lossy_utf8(parts[i]);
  }
  return out;
}

std::string shared_dir_prefix_name(const std::vector<std::string>& paths) {
  std::vector<std::vector<std::string_view>> dirs;
  for (const std::string& path : paths) {
    const std::size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) continue;
    std::vector<std::string_view> segments;
    const std::string_view dir = std::string_view(path).substr(0, last);
    std::size_t start = 0;
    for (;;) {
      const std::size_t slash = dir.find('/', start);
      segments.push_back(dir.substr(start, slash == std::string_view::npos ? slash : slash - start));
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    dirs.push_back(std::move(segments));
  }
  if (dirs.empty()) return "core";
  std::size_t shortest = dirs[0].size();
  for (const auto& d : dirs) shortest = std::min(shortest, d.size());
  std::size_t k = 0;
  while (k < shortest && std::all_of(dirs.begin(), dirs.end(), [&](const auto& d) { return d[k] == dirs[0][k]; })) {
    ++k;
  }
  const std::string_view segment = dirs[0][k == 0 ? 0 : k - 1];
  return segment.empty() ? "core" : std::string(segment);
}

void make_names_unique(std::vector<index::SubsystemIndex>& subsystems) {
  std::set<std::string> all;
  for (const auto& s : subsystems) all.insert(s.name);
  std::set<std::string> given;
  for (auto& s : subsystems) {
    if (given.insert(s.name).second) continue;
    std::size_t n = 2;
    while (all.contains(fmt::format("{}-{}", s.name, n))) ++n;
    s.name = fmt::format("{}-{}", s.name, n);
    all.insert(s.name);
    given.insert(s.name);
  }
}

SubsystemDetection detect_subsystems(const fs::path&, const std::vector<index::FileEntry>& files,
                                     const types::DependencyMap& deps) {
  return cluster::clusters_or_directory_fallback(files, deps);
}

}  // namespace morvex::subsystem::detect
