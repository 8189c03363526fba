/*
 * Counts how many nodes own each path tail, then gives each node its shortest tail that was
 * counted once. Counting has to finish for every path before an alias is picked, since a later
 * path may share a tail. Lookups go through the finished table, with the slash-normalised path as
 * the fallback.
 */
#include "morvex/src/deps/render/aliases.hpp"

#include <algorithm>

namespace morvex::deps::render::aliases {

namespace {

std::string normalised(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Empty segments stay: a path always has at least one.
std::vector<std::string_view> segments_of(std::string_view path) {
  // The views point into the caller's text, which must outlive them. "a//b" gives "a", "" and "b".
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

std::string joined_from(const std::vector<std::string_view>& segments, std::size_t first) {
  std::string out;
  for (std::size_t i = first; i < segments.size(); ++i) {
    if (i > first) out += '/';
    out += segments[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> suffixes(const std::vector<std::string_view>& segments) {
  std::vector<std::string> out;
  out.reserve(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) out.push_back(joined_from(segments, i));
  return out;
}

std::vector<std::string> suffixes_reversed(const std::vector<std::string_view>& segments) {
  std::vector<std::string> out = suffixes(segments);
  std::reverse(out.begin(), out.end());
  return out;
}

AliasTable build_shortest_unique_names(const std::vector<types::DepNode>& nodes) {
  std::vector<std::string> paths;
  paths.reserve(nodes.size());
  for (const types::DepNode& n : nodes) paths.push_back(normalised(n.path));
  std::unordered_map<std::string, std::size_t> counts;
  std::vector<std::vector<std::string>> shortest_first;
  shortest_first.reserve(paths.size());
  for (const std::string& p : paths) {
    shortest_first.push_back(suffixes_reversed(segments_of(p)));
    // The tails of one path differ in segment count, so no path counts the same tail twice and a
    // count of 1 means a single node.
    for (const std::string& s : shortest_first.back()) ++counts[s];
  }
  AliasTable table;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // "p/x/a.h" and "p/y/a.h" share "a.h" and become "x/a.h" and "y/a.h". The whole path stays
    // when all its tails are shared, as for "a.h" beside "src/a.h".
    std::string alias = paths[i];
    for (const std::string& s : shortest_first[i]) {
      if (counts[s] == 1) {
        alias = s;
        break;
      }
    }
    table.insert_or_assign(paths[i], std::move(alias));
  }
  return table;
}

std::string alias_for(std::string_view path, const AliasTable& table) {
  const auto it = table.find(std::string(path));
  return it == table.end() ? normalised(path) : it->second;
}

}  // namespace morvex::deps::render::aliases
