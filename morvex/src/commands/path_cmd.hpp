#pragma once
// `path`: the shortest chain of index edges from one file to another, or, when there is
// none, the reverse impact path of the files that depend on the source; and naming a
// file of the index's graph the way a user types it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::path_cmd {

using NodeSet = std::unordered_set<std::string>;

// The node equal to `query`; else the only node ending with "/" + `query` (with `query`
// itself when it begins with "/"); none when absent or ambiguous. Case-sensitive.
std::optional<std::string> resolve_node(std::string_view query, const NodeSet& nodes);

// Prints how FROM reaches TO (each an exact path or an unambiguous suffix).
base::Status path_cmd(const std::filesystem::path& root, std::string_view from, std::string_view to);

// One entry of an adjacency list: the node an edge leads to (or comes from, reversed)
// and its label. Views into the edge records the adjacency was built from.
struct Step {
  std::string_view node;
  std::string_view label;  // "[call]" or "[import]" (trait edges too)
  friend bool operator==(const Step&, const Step&) = default;
};

// Per node, its edges in edges.json order: forward from each `from` to its `to`, or
// reverse. Refers into `edges`.
using Adjacency = std::unordered_map<std::string_view, std::vector<Step>>;
Adjacency adjacency(const std::vector<index::EdgeRecord>& edges, bool reverse);

// A breadth-first search: the steps after `start` to `target` (each node with the label
// of the edge that first reached it), or none. Ties go to the earlier adjacency entry.
std::optional<std::vector<Step>> shortest_path(std::string_view start, std::string_view target,
                                               const Adjacency& adjacency);

// "{start's file name}\n", then "  {arrow} {file name} {label}\n" per step.
void print_path(std::string_view start, const std::vector<Step>& steps, std::string_view arrow);

// The part of a path after its last "/" (the whole path without one).
std::string_view file_name(std::string_view path);

}  // namespace morvex::commands::path_cmd
