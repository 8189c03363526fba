#pragma once
// JSON values are nlohmann::json, whose objects keep their members in ascending
// byte order of the member name. Only the forward declaration is here; include
// <nlohmann/json.hpp> in the .cpp that builds values.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace base::json {

using Json = nlohmann::json;

// Parses one JSON document; the error says where and why.
Result<Json> parse(std::string_view text);

// Compact text ("{"a":1}"); invalid UTF-8 in strings is written as U+FFFD, never thrown.
std::string dump_compact(const Json& value);
// Indented with two spaces per level.
std::string dump_pretty(const Json& value);

}  // namespace base::json
