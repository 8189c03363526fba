#pragma once
// The walk over one file's syntax tree that fills a HarvestAccumulator, and
// the node text readers the language collectors share.
//
// Nodes are tree-sitter's TSNode passed by value; callers include
// <tree_sitter/api.h>.

#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/src/harvester.hpp"
#include "tarnwick/src/semantic_language.hpp"

struct TSNode;

namespace tarnwick::harvester::tree {

// Visits `node` and everything below it in pre-order with the collector of the file's
// language; a file without a language has only its comments and strings recorded.
// `exported` is the flag inherited from above; once a node counts as exported, so do
// its descendants.
void walk(TSNode node, std::string_view source, HarvestAccumulator& acc,
          std::optional<semantic_language::FileLanguage> file, bool exported);

// Whether a node counts as exported by the rule of its language (never without one).
bool node_is_exported(TSNode node, std::string_view node_text, std::string_view source,
                      std::optional<semantic_language::FileLanguage> file);

// The source bytes of the node; empty when the range does not fit the source
// or does not fall on UTF-8 character boundaries.
std::string_view node_text(TSNode node, std::string_view source);

// The trimmed text of the child under `field`; none without such a child.
std::optional<std::string> child_text(TSNode node, std::string_view source, std::string_view field);

// The normalised value of the first direct child whose kind contains "string"
// and that normalises to something.
std::optional<std::string> quoted_child_value(TSNode node, std::string_view source);

// The text between the first pair of double quotes (else single quotes).
std::optional<std::string> extract_import_path(std::string_view text);

}  // namespace tarnwick::harvester::tree
