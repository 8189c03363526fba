#pragma once
// The spine of files reachable from one entry file over the index's edges: a bounded
// breadth-first tree, each file labelled by the edge that reached it.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace morvex::trace {

// One outgoing edge in the trace adjacency.
struct AnnotatedEdge {
  std::string target;
  std::string_view label;  // "[import]", "[call]" or "[opaque]"
};

// Nodes are expanded to depth 5 (so depth 6 is the deepest listed); at most 30 are listed.
inline constexpr unsigned kMaxExpandDepth = 5;
inline constexpr std::size_t kMaxNodes = 30;

// The whole report from `entry` (as typed): every edge kind, or call edges only when
// `execution`. Prints nothing.
base::Result<std::string> trace_indexed(const std::filesystem::path& root, std::string_view entry, bool execution);

}  // namespace morvex::trace
