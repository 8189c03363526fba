/*
 * Finds how one indexed file reaches another over the recorded edges and prints the chain.
 * path_cmd resolves both names against the indexed paths, runs the freshness checks, then searches
 * forward and, if that finds nothing, again over reversed edges. The adjacency map, the search
 * state and the resulting steps all hold string views, so the edge list and the two resolved names
 * must stay alive until the path is printed. Finding no path is a normal result with a success
 * status; unknown names are errors.
 */
#include "morvex/src/commands/path_cmd.hpp"

#include <cstdio>
#include <deque>
#include <unordered_set>
#include <variant>

#include <fmt/format.h>

#include "morvex/src/index/files.hpp"
#include "morvex/src/index/freshness.hpp"

namespace morvex::commands::path_cmd {

namespace {

namespace fs = std::filesystem;

void write_out(std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::optional<std::string> resolve_node(std::string_view query, const NodeSet& nodes) {
  if (const auto it = nodes.find(std::string(query)); it != nodes.end()) return *it;
  // The leading slash makes the suffix begin at a path component: "b.cpp" matches "src/b.cpp" but
  // not "src/ab.cpp".
  const std::string needle = query.starts_with('/') ? std::string(query) : "/" + std::string(query);
  const std::string* found = nullptr;
  for (const std::string& node : nodes) {
    if (!node.ends_with(needle)) continue;
    // A second match makes the name ambiguous. Giving up here also keeps the result independent of
    // the set's unspecified order.
    if (found != nullptr) return std::nullopt;
    found = &node;
  }
  if (found == nullptr) return std::nullopt;
  return *found;
}

std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

Adjacency adjacency(const std::vector<index::EdgeRecord>& edges, bool reverse) {
  Adjacency out;
  for (const index::EdgeRecord& e : edges) {
    // Any kind other than Call is labelled as an import.
    const std::string_view label = e.kind == index::EdgeKind::Call ? "[call]" : "[import]";
    if (reverse) {
      // Files the edge under its far end, so a lookup yields the nodes that point at the key. The
      // label is the same in both directions.
      out[e.to].push_back(Step{e.from, label});
    } else {
      out[e.from].push_back(Step{e.to, label});
    }
  }
  return out;
}

// Expects start and target to differ. The start is marked visited at once and never gets a parent,
// so equal arguments would yield none; path_cmd handles that case beforehand.
std::optional<std::vector<Step>> shortest_path(std::string_view start, std::string_view target,
                                               const Adjacency& adjacency) {
  std::unordered_map<std::string_view, Step> parent;  // node -> (node it came from, label)
  std::unordered_set<std::string_view> visited = {start};
  std::deque<std::string_view> queue = {start};
  bool reached = false;
  while (!queue.empty() && !reached) {
    const std::string_view node = queue.front();
    queue.pop_front();
    const auto it = adjacency.find(node);
    if (it == adjacency.end()) continue;
    for (const Step& edge : it->second) {
      // A node is marked when it is first seen, not when it is taken from the queue. Cycles and
      // parallel edges therefore cannot queue it twice or replace its first, shortest parent.
      if (!visited.insert(edge.node).second) continue;
      parent.emplace(edge.node, Step{node, edge.label});
      if (edge.node == target) {
        reached = true;
        break;
      }
      queue.push_back(edge.node);
    }
  }
  if (!parent.contains(target)) return std::nullopt;
  std::vector<Step> steps;
  // Follows parents back from the target, so steps come out reversed: for A to B to C it collects
  // C, then B, and the return below turns them into B, C. The start itself is not included.
  for (std::string_view node = target; node != start;) {
    const Step& up = parent.at(node);
    steps.push_back(Step{node, up.label});
    node = up.node;
  }
  return std::vector<Step>(steps.rbegin(), steps.rend());
}

void print_path(std::string_view start, const std::vector<Step>& steps, std::string_view arrow) {
  std::string out = fmt::format("{}\n", file_name(start));
  for (const Step& step : steps) out += fmt::format("  {} {} {}\n", arrow, file_name(step.node), step.label);
  write_out(out);
}

base::Status path_cmd(const fs::path& root, std::string_view from, std::string_view to) {
  const fs::path dir = index::index_dir(root);
  if (!index::files::has_project(dir)) return base::error("No index found \u2014 run morvex generate first");
  // Unreadable edges or entries do not fail the command here; the lists go through or_empty, and
  // with no entries the name lookup below reports the file as not found.
  const auto edges = index::files::or_empty(index::files::read_edges(dir));
  const auto files = index::files::or_empty(index::files::read_file_entries(dir));
  NodeSet nodes;
  for (const index::FileEntry& f : files) nodes.insert(f.path);
  const std::optional<std::string> source = resolve_node(from, nodes);
  if (!source) return base::error(fmt::format("'{}' not found in index", from));
  const std::optional<std::string> target = resolve_node(to, nodes);
  if (!target) return base::error(fmt::format("'{}' not found in index", to));
  auto project = index::files::read_project(dir);
  if (const auto* failure = std::get_if<index::files::ReadFailure>(&project)) {
    const bool parse = failure->kind == index::files::FailureKind::Undecodable;
    return base::error(fmt::format("failed to {} project.json: {}", parse ? "parse" : "read", failure->cause));
  }
  const auto& index = std::get<index::ProjectIndex>(project);
  index::freshness::print_freshness_warning(index::freshness::check_file_freshness(root, *source, index));
  // Avoids checking, and possibly warning about, the same file twice.
  if (*target != *source) {
    index::freshness::print_freshness_warning(index::freshness::check_file_freshness(root, *target, index));
  }
  if (*source == *target) {
    write_out(fmt::format("{} (same node)\n", *source));
    return base::ok();
  }
  // The reverse adjacency is built only when the forward search found nothing.
  if (auto steps = shortest_path(*source, *target, adjacency(edges, false))) {
    print_path(*source, *steps, "\u2192");
    return base::ok();
  }
  // Searches from the same source over reversed edges. If the target imports the source, the edge
  // target to source is found backwards, and the text states that the target depends on the
  // source.
  if (auto steps = shortest_path(*source, *target, adjacency(edges, true))) {
    write_out(fmt::format("No forward dependency path found from {} to {}.\nReverse impact path: {} depends on {}\n",
                          *source, *target, *target, *source));
    print_path(*source, *steps, "\u2190");
    return base::ok();
  }
  // Shows the names as the user typed them, unlike the messages above, which show the resolved
  // paths.
  write_out(fmt::format("No dependency path found between {} and {}.\n", from, to));
  return base::ok();
}

}  // namespace morvex::commands::path_cmd
