/*
 * Builds the text report of the files reachable from one entry file, using edges read from the
 * index directory. Edges are first labelled and grouped by source file, then walked breadth-first
 * from the resolved entry, and the resulting list feeds both the summary counts and the indented
 * rows. The index must already exist: without it, or when the entry matches no indexed file, the
 * caller gets an error and no report.
 */
#include "morvex/src/trace.hpp"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "morvex/src/commands/path_cmd.hpp"
#include "morvex/src/index/files.hpp"

namespace morvex::trace {

namespace {

namespace fs = std::filesystem;

struct Listed {
  std::string path;
  unsigned depth = 0;
  // Empty only for the entry itself, which no edge reached; the other rows view one of three
  // string literals, so the views stay valid.
  std::string_view label;
};

// The last component of the path; the whole path without one or when it is not UTF-8.
std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "src/" leaves an empty last component and "a/.." leaves "..", so both are shown whole.
  if (name.empty() || name == "." || name == ".." || !base::unicode::is_valid_utf8(name)) return path;
  return name;
}

}  // namespace

base::Result<std::string> trace_indexed(const fs::path& root, std::string_view entry, bool execution) {
  const fs::path dir = index::index_dir(root);
  if (!index::files::has_project(dir)) {
    return base::error("No index found \u2014 run morvex generate first");
  }
  const auto edges = index::files::or_empty(index::files::read_edges(dir));
  const auto files = index::files::or_empty(index::files::read_file_entries(dir));
  commands::path_cmd::NodeSet nodes;
  for (const index::FileEntry& f : files) nodes.insert(f.path);
  const std::optional<std::string> start = commands::path_cmd::resolve_node(entry, nodes);
  if (!start) return base::error(fmt::format("'{}' not found in index \u2014 run morvex generate first", entry));

  std::unordered_map<std::string, std::vector<AnnotatedEdge>> adjacency;
  for (const index::EdgeRecord& e : edges) {
    // Every kind other than Call counts as an import. A call to a file outside the indexed nodes
    // becomes opaque, so an execution trace still keeps it and drops only the imports.
    std::string_view label = "[import]";
    if (e.kind == index::EdgeKind::Call) label = nodes.contains(e.to) ? "[call]" : "[opaque]";
    if (execution && label == "[import]") continue;
    adjacency[e.from].push_back(AnnotatedEdge{e.to, label});
  }

  std::vector<Listed> listed = {{*start, 0, {}}};
  std::unordered_map<std::string, bool> visited = {{*start, true}};
  std::deque<std::pair<std::string, unsigned>> queue = {{*start, 0}};
  std::size_t truncated = 0;
  while (!queue.empty()) {
    auto [node, depth] = std::move(queue.front());
    queue.pop_front();
    if (depth > kMaxExpandDepth || listed.size() >= kMaxNodes) {
      ++truncated;
      continue;
    }
    const auto it = adjacency.find(node);
    if (it == adjacency.end()) continue;
    for (const AnnotatedEdge& edge : it->second) {
      // The first edge to reach a file claims it. Later edges, including cycles back to the entry,
      // are skipped, so a file both imported and called shows one label.
      if (!visited.emplace(edge.target, true).second) continue;
      if (listed.size() >= kMaxNodes) {
        ++truncated;
        continue;
      }
      listed.push_back(Listed{edge.target, depth + 1, edge.label});
      queue.emplace_back(edge.target, depth + 1);
    }
  }

  unsigned max_depth = 0;
  std::size_t imports = 0;
  std::size_t calls = 0;
  std::size_t opaque = 0;
  // The entry's empty label matches none of the three, so with 5 files listed the label counts add
  // up to 4, the downstream figure.
  for (const Listed& l : listed) {
    max_depth = std::max(max_depth, l.depth);
    imports += l.label == "[import]" ? 1 : 0;
    calls += l.label == "[call]" ? 1 : 0;
    opaque += l.label == "[opaque]" ? 1 : 0;
  }
  std::string out = fmt::format("{} from {}\n\n", execution ? "Execution trace" : "Dependency trace", entry);
  out += "Trace summary:\n";
  out += fmt::format("  Reachable files: {} total, {} downstream\n", listed.size(), listed.size() - 1);
  out += fmt::format("  Max depth: {}\n", max_depth);
  out += fmt::format("  Edge labels: import={}, call={}, opaque={} ([opaque]=target outside index)\n", imports, calls,
                     opaque);
  out += "  Edge resolution: static-analysis only (import/call patterns); no LSP type resolution applied\n";
  out += fmt::format("  Truncated: {}\n\n", truncated > 0 ? "yes" : "no");
  // Rows keep breadth-first order, so an indent tells the distance from the entry, not which row
  // above led to it.
  for (const Listed& l : listed) {
    const std::string indent(2 * static_cast<std::size_t>(l.depth), ' ');
    if (l.label.empty()) {
      out += fmt::format("{}{}\n", indent, file_name(l.path));
    } else {
      out += fmt::format("{}{} {}\n", indent, file_name(l.path), l.label);
    }
  }
  if (truncated > 0) {
    out += fmt::format("\n... {} more nodes (truncated at depth {} / {} nodes)\n", truncated, kMaxExpandDepth + 1,
                       kMaxNodes);
  }
  return out;
}

}  // namespace morvex::trace
