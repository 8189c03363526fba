#pragma once
// JSON-RPC 2.0 response frames: one line of compact JSON each, every object's keys
// in ascending byte order. A request id is echoed as the same JSON value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolhost/src/types.hpp"

namespace toolhost::response {

using types::Json;

// A request id as the frames write it: the compact text of the id's value. An
// integer beyond 64 bits keeps the digits that were sent (see json_line).
struct RequestId {
  std::string text = "null";

  RequestId() = default;
  RequestId(const Json& value);  // NOLINT: an id is given as its JSON value
  static RequestId from_text(std::string text);
};

// {"id":id,"jsonrpc":"2.0","result":result}
std::string result_frame(const RequestId& id, const Json& result);
// The same, with the result already written as compact JSON.
std::string result_frame_from_text(const RequestId& id, std::string_view result_text);
// {"error":{"code":code,"message":message},"id":id,"jsonrpc":"2.0"}
std::string error_frame(const RequestId& id, std::int64_t code, std::string_view message);
// With "data" (the error's error_data) between "code" and "message" when there is any.
std::string error_frame_for(const RequestId& id, const types::ToolError& error);
std::string error_frame_kinded(const RequestId& id, std::int64_t code, std::string message,
                               std::optional<std::string> kind);
std::string error_frame_kinded(const RequestId& id, std::int64_t code, std::string message,
                               std::optional<std::string> kind, Json data);

// The result of a successful tools/call: a string as the text itself, any other
// value as its pretty text beside "structuredContent".
Json tool_ok(Json value);

// The answer of the newer protocol revision: "resultType" "complete" and the server
// information in "_meta" of an object result, and with `cacheable` "ttlMs" 0 and
// "cacheScope" "private" when absent. Text that does not parse comes back unchanged.
std::string modernize_result_frame(std::string_view frame, std::string_view server_name,
                                   std::string_view server_version, bool cacheable);
// The same change on a result object.
void modernize_result(Json& result, std::string_view server_name, std::string_view server_version,
                      bool cacheable);

}  // namespace toolhost::response
