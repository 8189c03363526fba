#pragma once
// Error-handling sites: propagation, crashes, swallowed and rethrown errors, logged
// and continued errors, optional conversions.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/src/error_handling/model.hpp"
#include "tarnwick/src/functions/model.hpp"

struct TSNode;

namespace tarnwick::error_handling::extract {

using model::ErrorHandlingSite;

// The sites of the file from this thread's facts bundle.
std::vector<ErrorHandlingSite> extract_error_handling(std::string_view path, std::string_view text);

void walk(TSNode node, std::string_view text, std::string_view ext,
          const std::vector<functions::model::FunctionDef>& functions, std::vector<ErrorHandlingSite>& out);

}  // namespace tarnwick::error_handling::extract

namespace tarnwick::error_handling::languages {
using Detection = std::pair<model::ErrorHandlingCategory, const char*>;
std::optional<Detection> detect_node(TSNode node, std::string_view text, std::string_view ext);
std::optional<Detection> go_node(TSNode node, std::string_view text);
std::optional<TSNode> find_block_body(TSNode node);
bool catch_body_is_empty(TSNode node);
bool has_descendant_kind(TSNode node, std::string_view kind);
bool contains_logging_call(std::string_view text, std::string_view key);
bool body_has_logging_without_exit(TSNode node, std::string_view text, std::string_view key);
}  // namespace tarnwick::error_handling::languages
