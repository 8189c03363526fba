/*
 * Writes response frames by joining text pieces, and shapes the results that go inside them.
 * Success frames end in `result_frame_from_text` and error frames in `error_frame_with`; both
 * insert the id's text as it stands. The keys are in ascending order because the literals are
 * written that way, so a new member has to be put in its sorted place by hand. The modernizing
 * functions work on a result before framing, or parse a finished frame again.
 */
#include "toolhost/src/response.hpp"

#include <nlohmann/json.hpp>

#include "toolhost/src/json_line.hpp"

namespace toolhost::response {

RequestId::RequestId(const Json& value) : text(base::json::dump_compact(value)) {}

// The text goes into frames unescaped, so it must already be one valid JSON value: a string id
// needs its quotes.
RequestId RequestId::from_text(std::string text) {
  RequestId id;
  id.text = std::move(text);
  return id;
}

std::string result_frame_from_text(const RequestId& id, std::string_view result_text) {
  std::string out;
  out.reserve(id.text.size() + result_text.size() + 32);
  out += "{\"id\":";
  out += id.text;
  out += ",\"jsonrpc\":\"2.0\",\"result\":";
  out += result_text;
  out += '}';
  return out;
}

std::string result_frame(const RequestId& id, const Json& result) {
  return result_frame_from_text(id, base::json::dump_compact(result));
}

namespace {

std::string error_frame_with(const RequestId& id, std::int64_t code, std::string_view message, const Json* data) {
  std::string out = "{\"error\":{\"code\":";
  out += std::to_string(code);
  if (data != nullptr) {
    out += ",\"data\":";
    out += base::json::dump_compact(*data);
  }
  out += ",\"message\":";
  // Dumping the message as a JSON string adds the quotes and escapes that keep the frame valid and
  // on one line.
  out += base::json::dump_compact(Json(std::string(message)));
  out += "},\"id\":";
  out += id.text;
  out += ",\"jsonrpc\":\"2.0\"}";
  return out;
}

}  // namespace

std::string error_frame(const RequestId& id, std::int64_t code, std::string_view message) {
  return error_frame_with(id, code, message, nullptr);
}

std::string error_frame_for(const RequestId& id, const types::ToolError& error) {
  const std::optional<Json> data = error.error_data();
  // The pointer refers to the local `data`, which lives until the frame has been written.
  return error_frame_with(id, error.code, error.message, data ? &*data : nullptr);
}

std::string error_frame_kinded(const RequestId& id, std::int64_t code, std::string message,
                               std::optional<std::string> kind) {
  return error_frame_for(id, types::ToolError::make(code, std::move(message), std::move(kind)));
}

std::string error_frame_kinded(const RequestId& id, std::int64_t code, std::string message,
                               std::optional<std::string> kind, Json data) {
  return error_frame_for(id, types::ToolError::make(code, std::move(message), std::move(kind)).with_data(std::move(data)));
}

Json tool_ok(Json value) {
  Json item = Json::object();
  if (value.is_string()) {
    item["text"] = std::move(value);
    item["type"] = "text";
    Json out = Json::object();
    out["content"] = Json::array({std::move(item)});
    out["isError"] = false;
    return out;
  }
  std::string text;
  // If the pretty writer throws, the compact text is used, so the call still gets its answer.
  try {
    text = base::json::dump_pretty(value);
  } catch (const std::exception&) {
    text = base::json::dump_compact(value);
  }
  item["text"] = std::move(text);
  item["type"] = "text";
  Json out = Json::object();
  out["content"] = Json::array({std::move(item)});
  out["isError"] = false;
  // The value is moved only now, because the text above had to be written from it.
  out["structuredContent"] = std::move(value);
  return out;
}

void modernize_result(Json& result, std::string_view server_name, std::string_view server_version,
                      bool cacheable) {
  if (!result.is_object()) return;
  if (!result.contains("resultType")) result["resultType"] = "complete";
  if (!result.contains("_meta")) result["_meta"] = Json::object();
  Json& meta = result["_meta"];
  if (meta.is_object()) {
    // Unlike the other members, the server information replaces one that is already there. A
    // "_meta" that is not an object is left alone.
    meta["io.modelcontextprotocol/serverInfo"] =
        Json{{"name", std::string(server_name)}, {"version", std::string(server_version)}};
  }
  if (cacheable) {
    if (!result.contains("ttlMs")) result["ttlMs"] = 0;
    if (!result.contains("cacheScope")) result["cacheScope"] = "private";
  }
}

std::string modernize_result_frame(std::string_view frame, std::string_view server_name,
                                   std::string_view server_version, bool cacheable) {
  Json value;
  json_line::Parsed parsed;
  if (!json_line::parse(frame, value, &parsed)) return std::string(frame);
  if (value.is_object()) {
    // An error frame has no "result", so it is only parsed and written again.
    auto it = value.find("result");
    if (it != value.end()) modernize_result(*it, server_name, server_version, cacheable);
  }
  // The parsed value holds a very large integer id only as a double, so its digits are put back
  // from the parse record.
  return json_line::dump_with_raw_id(value, parsed.raw_id);
}

}  // namespace toolhost::response
