/*
 * Declares two sources of concurrency sites, function metadata and a syntax-tree walk, plus the
 * per-language detection that the walk runs on candidate nodes.
 */
#pragma once
// The concurrency walk and the async-function sites.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/src/concurrency/model.hpp"
#include "tarnwick/src/functions/model.hpp"

struct TSNode;

namespace tarnwick::concurrency::extract {

using model::ConcurrencySite;

// The sites of the file from this thread's facts bundle.
std::vector<ConcurrencySite> extract_concurrency_primitives(std::string_view path, std::string_view text);

std::vector<ConcurrencySite> async_function_sites(const std::vector<functions::model::FunctionDef>& functions);

// Adds to `out` without clearing it; an extension with no language leaves it unchanged.
void walk(TSNode node, std::string_view text, std::string_view ext,
          const std::vector<functions::model::FunctionDef>& functions, std::vector<ConcurrencySite>& out);

}  // namespace tarnwick::concurrency::extract

namespace tarnwick::concurrency::languages {
using Detection = std::pair<model::ConcurrencyKind, const char*>;
// The label in a Detection points to a string literal, so it stays valid and needs no freeing.
std::optional<Detection> detect_node(TSNode node, std::string_view text, std::string_view ext);
std::optional<Detection> go_node(TSNode node, std::string_view text);
bool go_is_waitgroup_call(std::string_view text);
}  // namespace tarnwick::concurrency::languages
