#pragma once
// Per-language collectors: called once per visited node, they add the node's
// imports, annotations, signature types, aliases and re-exports.

#include <string_view>

#include "tarnwick/src/harvester.hpp"

struct TSNode;

namespace tarnwick::harvester::tree::lang {

void collect_go(TSNode node, std::string_view kind, std::string_view source, HarvestAccumulator& acc, bool exported);
void collect_cpp(TSNode node, std::string_view kind, std::string_view text, std::string_view source,
                 HarvestAccumulator& acc, bool exported);
void collect_rust(TSNode node, std::string_view kind, std::string_view text, std::string_view source,
                  HarvestAccumulator& acc, bool exported);
void collect_python(TSNode node, std::string_view kind, std::string_view text, std::string_view source,
                    HarvestAccumulator& acc, bool exported);
void collect_typescript(TSNode node, std::string_view kind, std::string_view text, std::string_view source,
                        HarvestAccumulator& acc, bool exported);
void collect_swift(std::string_view kind, std::string_view text, HarvestAccumulator& acc);

// A decorator's name: "@" and any argument list stripped.
void collect_decorator(std::string_view text, HarvestAccumulator& acc);

}  // namespace tarnwick::harvester::tree::lang
