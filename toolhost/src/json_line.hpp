#pragma once
// The one JSON parse of the tool-server library, for every line, body and frame it
// reads from outside: nesting is limited to 128 levels (as base/src/json's reader),
// because the JSON type's writer recurses and a deeper value read here would
// overflow the stack when an answer is written. It also keeps the text of a
// top-level "id" that is an integer beyond 64 bits, which the JSON type can hold
// only as a double, so that a request id is echoed exactly as it was sent.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/src/json.hpp"
#include "base/src/result.hpp"

namespace toolhost::json_line {

using Json = base::json::Json;

inline constexpr std::size_t kMaxDepth = 128;

struct Parsed {
  // The digits of a top-level "id" integer too large for 64 bits; empty otherwise.
  std::string raw_id;
  // The text nested deeper than kMaxDepth (the parse failed for that alone).
  bool too_deep = false;
};

// Parses one JSON text into `out`. The error is the parser's message, or "nesting
// deeper than 128 levels".
base::Status parse(std::string_view text, Json& out, Parsed* parsed = nullptr);

// The compact text of an id value: `raw_id` when it is set, else the value's text.
std::string id_text(const Json& id, std::string_view raw_id);

// The compact text of a JSON value with its top-level "id" member written as
// `raw_id` (keys in ascending byte order). Without a raw id it is plain compact text.
std::string dump_with_raw_id(const Json& value, std::string_view raw_id);

}  // namespace toolhost::json_line
