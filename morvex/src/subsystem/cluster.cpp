/*
 * Groups the production and benchmark files of an index into subsystems by how densely they depend
 * on one another. The dependency edges become a graph of numbered paths; seeds taken from its
 * nodes and directed pairs are pruned until dense enough, ranked, and then claimed greedily, so
 * that no file lands in two clusters. When no cluster qualifies, the same files are grouped by
 * top-level directory or, if none lies in a directory, into one subsystem, with a note saying so.
 * The node numbers tie the steps together: they index the neighbour lists, the shared Scratch and
 * the assigned flags, and hold for one graph.
 */
#include "morvex/src/subsystem/cluster.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace morvex::subsystem::cluster {

namespace {

using tarnwick::file_context::FileContextKind;

// The share of possible ordered pairs that must exist. Three members have 6, so 3 pairs pass (0.5)
// and 2 fail (0.33); five members have 20, so 7 pairs just pass. Both notes below spell the number
// out and must change with it.
constexpr double kDensityThreshold = 0.35;
constexpr std::string_view kFlatNote =
    "Density clustering found no subsystem with a dense-enough cluster and internal density >= 0.35; grouped the "
    "flat repo into a single core subsystem.";
constexpr std::string_view kDirectoryNote =
    "Density clustering found no subsystem with a dense-enough cluster and internal density >= 0.35; grouped files "
    "by top-level directory.";

// Gates the graph's nodes and the files handed to the fallbacks, so both roads group the same set.
bool participates(const index::FileEntry& f) {
  return f.file_kind == FileContextKind::Production || f.file_kind == FileContextKind::Benchmark;
}

// The number of directed pairs an entry stands for: 1 for one direction, 2 when the files depend
// on each other.
std::uint32_t weight(std::uint8_t bits) {
  return static_cast<std::uint32_t>((bits & ClusterGraph::kOut) != 0) + ((bits & ClusterGraph::kIn) != 0);
}

// A binary search, so each neighbour list must stay sorted with one entry per neighbour, as
// graph_edges leaves it. Gives 0 when no pair joins the two in either direction.
std::uint8_t bits_between(const ClusterGraph& g, NodeId from, NodeId to) {
  const auto& list = g.neighbours[from];
  const auto it = std::lower_bound(list.begin(), list.end(), to, [](const auto& e, NodeId v) { return e.first < v; });
  return it != list.end() && it->first == to ? it->second : 0;
}

// Needs n of at least 2, since the divisor is 0 below that. A mutual dependency is two pairs, so
// 1.0 means that every member depends on every other.
double density_of(std::uint64_t pairs, std::size_t n) {
  return static_cast<double>(pairs) / static_cast<double>(n * (n - 1));
}

// Membership of the node set, reused from seed to seed: each node's place in the
// current member list, or -1.
struct Scratch {
  // Every slot is -1 between uses: whoever marks a list clears it again, which costs the size of
  // the list and not of the graph.
  std::vector<std::int64_t> slot;
  explicit Scratch(std::size_t nodes) : slot(nodes, -1) {}

  void mark(const std::vector<NodeId>& members) {
    for (std::size_t i = 0; i < members.size(); ++i) slot[members[i]] = static_cast<std::int64_t>(i);
  }
  void clear(const std::vector<NodeId>& members) {
    for (const NodeId v : members) slot[v] = -1;
  }
};

// The internal degree of each member; the members must be marked.
std::vector<std::uint32_t> member_degrees(const std::vector<NodeId>& members, const ClusterGraph& g,
                                          const Scratch& scratch) {
  std::vector<std::uint32_t> out(members.size(), 0);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const NodeId p = members[i];
    const auto& list = g.neighbours[p];
    // Takes the shorter side: walk the neighbours and test membership, or, for a node with more
    // neighbours than there are members, search its list for each member. Both give the same sum.
    if (list.size() <= members.size()) {
      for (const auto& [q, bits] : list) {
        if (scratch.slot[q] >= 0) out[i] += weight(bits);
      }
    } else {
      for (const NodeId q : members) {
        if (q != p) out[i] += weight(bits_between(g, p, q));
      }
    }
  }
  return out;
}

// Pruning with degrees kept up to date from the neighbour lists. Gives the internal
// pair count of the members left.
std::uint64_t prune(std::vector<NodeId>& members, const ClusterGraph& g, std::size_t m, Scratch& scratch) {
  if (members.size() < m) return 0;
  scratch.mark(members);
  std::vector<std::uint32_t> degree = member_degrees(members, g, scratch);
  // An internal pair adds 1 to the degree of both its ends, so the sum is twice the number of
  // pairs.
  std::uint64_t twice_pairs = 0;
  for (const std::uint32_t d : degree) twice_pairs += d;
  std::size_t n = members.size();
  if (density_of(twice_pairs / 2, n) >= kDensityThreshold) {
    scratch.clear(members);
    return twice_pairs / 2;
  }
  // Ordered by degree, then node number, so the first entry is the next member to drop and equal
  // degrees fall to the smallest path.
  std::set<std::pair<std::uint32_t, NodeId>> by_degree;
  for (std::size_t i = 0; i < members.size(); ++i) by_degree.emplace(degree[i], members[i]);
  // The degree is part of the set's key, so the old entry must go before the degree changes;
  // otherwise the erase would miss it and leave a stale entry behind.
  const auto lower = [&](std::size_t i, std::uint32_t by) {
    by_degree.erase({degree[i], members[i]});
    degree[i] -= by;
    by_degree.emplace(degree[i], members[i]);
  };
  // With m = 3 and the pairs a-b, b-c, c-a and d-a, four members have 4 of 12 pairs (0.33). The
  // degrees are 3, 2, 2 and 1, so d goes, and the 3 of 6 pairs left (0.5) end the loop.
  while (n >= m && density_of(twice_pairs / 2, n) < kDensityThreshold) {
    const auto [d, x] = *by_degree.begin();
    by_degree.erase(by_degree.begin());
    // The slots of the others keep pointing into the original member list, so the degrees need no
    // renumbering when a member leaves.
    scratch.slot[x] = -1;
    --n;
    // The dropped member takes away its own degree d and a total of d from its neighbours'
    // degrees, hence twice.
    twice_pairs -= 2 * static_cast<std::uint64_t>(d);
    const auto& list = g.neighbours[x];
    if (list.size() <= n) {
      for (const auto& [q, bits] : list) {
        if (scratch.slot[q] >= 0) lower(static_cast<std::size_t>(scratch.slot[q]), weight(bits));
      }
    } else {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (scratch.slot[members[i]] < 0) continue;
        if (const std::uint8_t bits = bits_between(g, x, members[i])) lower(i, weight(bits));
      }
    }
  }
  std::vector<NodeId> kept;
  kept.reserve(n);
  for (const NodeId v : members) {
    if (scratch.slot[v] >= 0) kept.push_back(v);
  }
  // Dropped members already stand at -1, so clearing the kept ones leaves the scratch empty.
  scratch.clear(kept);
  members = std::move(kept);
  return twice_pairs / 2;
}

std::uint32_t external_of(const std::vector<NodeId>& members, const ClusterGraph& g, Scratch& scratch) {
  scratch.mark(members);
  // A set, because a caller that reaches several members counts once.
  std::set<NodeId> callers;
  for (const NodeId b : members) {
    for (const auto& [q, bits] : g.neighbours[b]) {
      if ((bits & ClusterGraph::kIn) != 0 && scratch.slot[q] < 0) callers.insert(q);
    }
  }
  scratch.clear(members);
  return static_cast<std::uint32_t>(callers.size());
}

// A candidate of the seed members when at least m stay after pruning and they are
// dense enough.
void try_seed(std::vector<NodeId> members, const ClusterGraph& g, std::size_t m, Scratch& scratch,
              std::vector<CandidateCluster>& out) {
  const std::uint64_t pairs = prune(members, g, m, scratch);
  // Catches both a seed that was too small to begin with, which prune leaves as it was, and one
  // that shrank below m.
  if (members.size() < m) return;
  const double d = density_of(pairs, members.size());
  if (d >= kDensityThreshold) out.push_back({std::move(members), d});
}

}  // namespace

ClusterGraph graph_edges(const std::vector<index::FileEntry>& files, const types::DependencyMap& deps) {
  ClusterGraph g;
  for (const auto& f : files) {
    if (participates(f)) g.nodes.push_back(f.path);
  }
  std::sort(g.nodes.begin(), g.nodes.end());
  g.nodes.erase(std::unique(g.nodes.begin(), g.nodes.end()), g.nodes.end());
  // The keys view the strings in g.nodes, so that vector must not change while the map is in use.
  std::unordered_map<std::string_view, NodeId> id;
  id.reserve(g.nodes.size());
  for (std::size_t i = 0; i < g.nodes.size(); ++i) id.emplace(g.nodes[i], static_cast<NodeId>(i));
  std::vector<std::pair<NodeId, NodeId>> pairs;
  for (const types::DepEdge& e : deps.edges) {
    if (e.kind == types::DepKind::Trait || e.from == e.to) continue;
    const auto a = id.find(e.from);
    const auto b = id.find(e.to);
    if (a != id.end() && b != id.end()) pairs.emplace_back(a->second, b->second);
  }
  // Several edges from one file to another collapse into one pair, so density measures which files
  // are linked and not how often.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  g.pair_count = pairs.size();
  g.neighbours.resize(g.nodes.size());
  for (const auto& [a, b] : pairs) {
    g.neighbours[a].emplace_back(b, ClusterGraph::kOut);
    g.neighbours[b].emplace_back(a, ClusterGraph::kIn);
  }
  // A mutual dependency leaves two entries for one neighbour, kOut and kIn. Sorting brings them
  // together, and they merge into a single entry with both bits set, which bits_between relies on.
  for (auto& list : g.neighbours) {
    std::sort(list.begin(), list.end());
    std::vector<std::pair<NodeId, std::uint8_t>> merged;
    merged.reserve(list.size());
    for (const auto& [v, bits] : list) {
      if (!merged.empty() && merged.back().first == v) {
        merged.back().second |= bits;
      } else {
        merged.emplace_back(v, bits);
      }
    }
    list = std::move(merged);
  }
  return g;
}

// Needs no marked Scratch, unlike member_degrees, at the price of a search per member. The node
// itself may be among the members; it is skipped.
std::uint32_t internal_degree(NodeId node, const std::vector<NodeId>& members, const ClusterGraph& graph) {
  std::uint32_t out = 0;
  for (const NodeId q : members) {
    if (q != node) out += weight(bits_between(graph, node, q));
  }
  return out;
}

double density(const std::vector<NodeId>& members, const ClusterGraph& graph) {
  std::uint64_t twice_pairs = 0;
  for (const NodeId p : members) twice_pairs += internal_degree(p, members, graph);
  // Fewer than two members have no possible pair, so they give 0.0 instead of a division by zero.
  return members.size() < 2 ? 0.0 : density_of(twice_pairs / 2, members.size());
}

// The members must be distinct nodes of this graph, as their numbers index the scratch. A list
// already shorter than m stays as it is.
void prune_until_dense(std::vector<NodeId>& members, const ClusterGraph& graph, std::size_t m) {
  Scratch scratch(graph.nodes.size());
  (void)prune(members, graph, m, scratch);
}

std::uint32_t external_callers(const std::vector<NodeId>& members, const ClusterGraph& graph) {
  Scratch scratch(graph.nodes.size());
  return external_of(members, graph, scratch);
}

std::vector<index::SubsystemIndex> density_clusters(const std::vector<index::FileEntry>& files,
                                                    const types::DependencyMap& deps) {
  std::vector<index::SubsystemIndex> out;
  const ClusterGraph g = graph_edges(files, deps);
  const std::size_t n = g.nodes.size();
  // Up to 30 nodes a cluster needs three files, from 31 on it needs five.
  const std::size_t m = n < 31 ? 3 : 5;
  if (n < m) return out;
  Scratch scratch(n);

  std::vector<CandidateCluster> candidates;
  // First kind of seed: a node with all its neighbours in either direction. Self edges were
  // dropped from the graph, so the node is missing from its own list and is inserted at its sorted
  // place.
  for (NodeId p = 0; p < n; ++p) {
    std::vector<NodeId> members;
    members.reserve(g.neighbours[p].size() + 1);
    for (const auto& [q, bits] : g.neighbours[p]) members.push_back(q);
    members.insert(std::lower_bound(members.begin(), members.end(), p), p);
    try_seed(std::move(members), g, m, scratch, candidates);
  }
  // Second kind of seed: the two ends of a pair with the neighbours they share. A mutual pair is
  // visited from both ends and gives the same candidate twice; the copy never forms a second
  // cluster, because its files are taken by then or were too few the first time.
  for (NodeId a = 0; a < n; ++a) {
    for (const auto& [b, bits] : g.neighbours[a]) {
      if ((bits & ClusterGraph::kOut) == 0) continue;
      const auto& la = g.neighbours[a];
      const auto& lb = g.neighbours[b];
      // Scans the shorter list and searches the longer one, which finds the same shared neighbours
      // with less work.
      const auto& small = la.size() <= lb.size() ? la : lb;
      const NodeId other = la.size() <= lb.size() ? b : a;
      std::vector<NodeId> members{a, b};
      for (const auto& [v, vbits] : small) {
        if (v != a && v != b && bits_between(g, other, v) != 0) members.push_back(v);
      }
      std::sort(members.begin(), members.end());
      try_seed(std::move(members), g, m, scratch, candidates);
    }
  }
  // Densest first, then largest, then by path. The order decides who gets a contested file, and
  // the full tie-break makes the outcome independent of the order of the seeds.
  std::stable_sort(candidates.begin(), candidates.end(), [](const CandidateCluster& x, const CandidateCluster& y) {
    if (x.density != y.density) return x.density > y.density;
    if (x.members.size() != y.members.size()) return x.members.size() > y.members.size();
    return x.members < y.members;
  });

  // At least three clusters, or one per eight nodes if that is more: 20 nodes allow 3, 40 nodes
  // allow 5.
  const std::size_t limit = std::max<std::size_t>(3, n / 8);
  std::unordered_map<std::string_view, const index::FileEntry*> entry_of;
  for (const auto& f : files) entry_of.insert_or_assign(f.path, &f);
  std::vector<char> assigned(n, 0);
  for (const CandidateCluster& c : candidates) {
    if (out.size() == limit) break;
    std::vector<NodeId> fresh;
    for (const NodeId v : c.members) {
      if (!assigned[v]) fresh.push_back(v);
    }
    // A candidate left with fewer than m unclaimed files is skipped without claiming them, so they
    // stay open to later candidates.
    if (fresh.size() < m) continue;
    for (const NodeId v : fresh) assigned[v] = 1;
    index::SubsystemIndex s;
    // The naming steps in detect.cpp recognise a cluster by this prefix and by the opening words
    // of its purpose, so these texts must change together with the tests there.
    s.name = fmt::format("cluster-{}", out.size() + 1);
    s.purpose = fmt::format("Dense dependency cluster with {} files.", fresh.size());
    for (const NodeId v : fresh) {
      s.files.push_back(g.nodes[v]);
      const auto it = entry_of.find(g.nodes[v]);
      if (it != entry_of.end() && it->second->hotspot) s.hotspot_files.push_back(g.nodes[v]);
    }
    s.internal_edge_density = c.density;
    s.external_callers = external_of(fresh, g, scratch);
    out.push_back(std::move(s));
  }
  return out;
}

index::SubsystemIndex fallback_subsystem(std::string name, std::string purpose,
                                         const std::vector<const index::FileEntry*>& files) {
  index::SubsystemIndex s;
  s.name = std::move(name);
  s.purpose = std::move(purpose);
  // The files are sorted afterwards, while the hotspot files keep the order of the records given.
  for (const index::FileEntry* f : files) {
    s.files.push_back(f->path);
    if (f->hotspot) s.hotspot_files.push_back(f->path);
  }
  std::sort(s.files.begin(), s.files.end());
  return s;
}

std::vector<index::SubsystemIndex> directory_fallback(const std::vector<const index::FileEntry*>& files) {
  std::map<std::string, std::vector<const index::FileEntry*>> groups;
  for (const index::FileEntry* f : files) {
    const std::size_t slash = f->path.find('/');
    // "src/a/b.cpp" goes to "src" and "main.cpp" to "core", a group that a top-level directory
    // named "core" would share.
    groups[slash == std::string::npos ? std::string("core") : f->path.substr(0, slash)].push_back(f);
  }
  std::vector<index::SubsystemIndex> out;
  for (const auto& [key, group] : groups) {
    out.push_back(fallback_subsystem(key, fmt::format("Directory fallback subsystem for {}.", key), group));
  }
  return out;
}

detect::SubsystemDetection clusters_or_directory_fallback(const std::vector<index::FileEntry>& files,
                                                         const types::DependencyMap& deps) {
  std::vector<index::SubsystemIndex> clusters = density_clusters(files, deps);
  if (!clusters.empty()) return {std::move(clusters), std::nullopt};
  std::vector<const index::FileEntry*> participating;
  for (const auto& f : files) {
    if (participates(f)) participating.push_back(&f);
  }
  // With nothing to group there are no subsystems and no note either.
  if (participating.empty()) return {};
  // One participating file inside a directory is enough for the directory road; files of other
  // kinds have no say.
  const bool flat = std::none_of(participating.begin(), participating.end(),
                                 [](const index::FileEntry* f) { return f->path.find('/') != std::string::npos; });
  if (flat) {
    return {{fallback_subsystem("core", "Flat repository core subsystem.", participating)}, std::string(kFlatNote)};
  }
  return {directory_fallback(participating), std::string(kDirectoryNote)};
}

}  // namespace morvex::subsystem::cluster
