#pragma once
// The control-flow nodes of a file, and the nesting, decision and cognitive measures
// of one function body.

#include <cstdint>
#include <string_view>
#include <vector>

#include "tarnwick/src/control_flow/model.hpp"

struct TSNode;

namespace tarnwick::control_flow::extract {

using model::ControlFlowNode;

// Appends the classified nodes of the subtree in pre-order; `nesting` is that of `node`.
void walk(TSNode node, std::string_view source, std::string_view ext, std::uint64_t nesting,
          std::vector<ControlFlowNode>& out);

// Deepest nesting (counted from 1 below `depth`) into `maximum`, decisions added to `decisions`.
void walk_burden(TSNode node, std::string_view source, std::string_view ext, std::uint64_t depth,
                 std::uint64_t& maximum, std::uint64_t& decisions);

// Cognitive complexity of the subtree added to `sum`.
void walk_cognitive(TSNode node, std::string_view source, std::string_view ext, std::uint64_t nesting,
                    std::uint64_t& sum);

// The file's figures from its node list: the largest nesting, and the sum of increments.
std::uint64_t max_nesting(const std::vector<ControlFlowNode>& nodes);
std::uint64_t cognitive_complexity(const std::vector<ControlFlowNode>& nodes);

}  // namespace tarnwick::control_flow::extract
