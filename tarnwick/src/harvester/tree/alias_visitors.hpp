/*
 * Declares the collectors for renamed imports, one for each supported form, and one for exports
 * that name a source module; each adds to the accumulator and records nothing when a part it needs
 * is absent.
 */
#pragma once
// Aliased imports and re-exports.

#include <string_view>

#include "tarnwick/src/harvester.hpp"

struct TSNode;

namespace tarnwick::harvester::tree::alias_visitors {

void collect_rust_alias(TSNode node, std::string_view source, HarvestAccumulator& acc);        // use_as_clause
void collect_python_alias(TSNode node, std::string_view source, HarvestAccumulator& acc);      // aliased_import
void collect_ts_import_alias(TSNode node, std::string_view source, HarvestAccumulator& acc);   // import_specifier
void collect_go_import_alias(TSNode node, std::string_view source, HarvestAccumulator& acc);   // import_spec
void collect_ts_re_export(TSNode node, std::string_view source, HarvestAccumulator& acc);      // export_statement

}  // namespace tarnwick::harvester::tree::alias_visitors
