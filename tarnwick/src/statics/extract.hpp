#pragma once
// The static walk over a file's tree and the kind inference of initial values.

#include <string_view>
#include <vector>

#include "tarnwick/src/statics/model.hpp"

struct TSNode;

namespace tarnwick::statics::extract {

using model::StaticDef;

// The statics of the file from this thread's facts bundle.
std::vector<StaticDef> extract_statics(std::string_view path, std::string_view text);

void walk(TSNode node, std::string_view text, std::string_view ext, std::vector<StaticDef>& out);

}  // namespace tarnwick::statics::extract

namespace tarnwick::statics::helpers {
model::StaticKind infer_kind(TSNode value, std::string_view text);
bool is_string_node(std::string_view kind);
bool is_numeric_node(std::string_view kind);
bool is_collection_node(std::string_view kind);
model::StaticKind infer_macro_kind(TSNode node, std::string_view text);
}  // namespace tarnwick::statics::helpers
