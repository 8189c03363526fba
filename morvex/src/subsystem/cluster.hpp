#pragma once
// Subsystems from the dependency graph: small groups of source files that depend
// densely on one another, else one subsystem per top-level directory, else a single
// "core" subsystem. A pure function of the index's file records and the graph.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvex/src/index.hpp"
#include "morvex/src/subsystem/detect.hpp"
#include "morvex/src/types.hpp"

namespace morvex::subsystem::cluster {

// Paths are numbered by their place in the ascending node set, so that comparing
// numbers compares paths.
using NodeId = std::uint32_t;

// The directed pairs between distinct participating files (edge kinds other than
// Trait), held as each node's neighbours in either direction.
struct ClusterGraph {
  static constexpr std::uint8_t kOut = 1;  // node -> neighbour
  static constexpr std::uint8_t kIn = 2;   // neighbour -> node
  std::vector<std::string> nodes;          // the participating paths, ascending, once each
  std::vector<std::vector<std::pair<NodeId, std::uint8_t>>> neighbours;  // by neighbour, ascending
  std::size_t pair_count = 0;
};

struct CandidateCluster {
  std::vector<NodeId> members;  // ascending
  double density = 0.0;
  friend bool operator==(const CandidateCluster&, const CandidateCluster&) = default;
};

detect::SubsystemDetection clusters_or_directory_fallback(const std::vector<index::FileEntry>& files,
                                                         const types::DependencyMap& deps);

// The cluster records, "cluster-1", "cluster-2", ...; empty when none qualifies.
std::vector<index::SubsystemIndex> density_clusters(const std::vector<index::FileEntry>& files,
                                                    const types::DependencyMap& deps);

ClusterGraph graph_edges(const std::vector<index::FileEntry>& files, const types::DependencyMap& deps);

// Removes the member of smallest internal degree (then smallest path) until the
// members are dense enough or fewer than m remain.
void prune_until_dense(std::vector<NodeId>& members, const ClusterGraph& graph, std::size_t m);

// Pairs from the node to members plus pairs from members to the node.
std::uint32_t internal_degree(NodeId node, const std::vector<NodeId>& members, const ClusterGraph& graph);

// Internal pairs over n * (n - 1).
double density(const std::vector<NodeId>& members, const ClusterGraph& graph);

// The number of distinct nodes outside `members` with a pair into them.
std::uint32_t external_callers(const std::vector<NodeId>& members, const ClusterGraph& graph);

index::SubsystemIndex fallback_subsystem(std::string name, std::string purpose,
                                         const std::vector<const index::FileEntry*>& files);

// One subsystem per top-level directory ("core" for root files), ascending by key.
std::vector<index::SubsystemIndex> directory_fallback(const std::vector<const index::FileEntry*>& files);

}  // namespace morvex::subsystem::cluster
