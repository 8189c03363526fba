#pragma once
// Parameter and return type texts of exported functions.

#include <set>
#include <string>
#include <string_view>

#include "tarnwick/src/harvester.hpp"

struct TSNode;

namespace tarnwick::harvester::tree::signatures {

// Records the normalised text of every type node at and below `node`.
void collect_type_texts(TSNode node, std::string_view source, std::set<std::string>& target);

void collect_cpp_signature(TSNode function, std::string_view source, HarvestAccumulator& acc);
void collect_python_signature(TSNode function, std::string_view source, HarvestAccumulator& acc);

}  // namespace tarnwick::harvester::tree::signatures
