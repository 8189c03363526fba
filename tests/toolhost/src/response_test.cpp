// Frames as exact text, the tool result, the newer revision's fields, and request ids.
#include "toolhost/src/response.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using toolhost::response::RequestId;
using toolhost::types::Json;
namespace response = toolhost::response;

// Compares complete frames as text, so key order, escaping and the digits of ids are all fixed,
// not just the parsed content. Ids may be absent, ordinary JSON or raw digits made with from_text.
// The later tests cover how a tool's value becomes a result object, and how a finished result
// frame is rewritten with the newer fields.
TEST(ResponseFrames, ExactText) {
  // A default RequestId is written as null, for errors where no id could be read.
  EXPECT_EQ(response::error_frame(RequestId(), -32700, "bad"),
            R"({"error":{"code":-32700,"message":"bad"},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(response::error_frame_kinded(Json(3), -32602, "m", "invalid_input"),
            R"({"error":{"code":-32602,"data":{"kind":"invalid_input"},"message":"m"},"id":3,"jsonrpc":"2.0"})");
  // Without a kind, the data goes out just as given.
  EXPECT_EQ(response::error_frame_kinded(Json("a"), -32022, "Unsupported protocol version", std::nullopt,
                                         Json{{"requested", "x"}, {"supported", Json::array({"y"})}}),
            R"({"error":{"code":-32022,"data":{"requested":"x","supported":["y"]},"message":"Unsupported protocol version"},"id":"a","jsonrpc":"2.0"})");
  EXPECT_EQ(response::result_frame(Json{{"b", 1}, {"a", Json::array()}}, Json::object()),
            R"({"id":{"a":[],"b":1},"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(response::result_frame(RequestId::from_text("18446744073709551616"), Json::object()),
            R"({"id":18446744073709551616,"jsonrpc":"2.0","result":{}})");
  // The minimum is written as a subtraction because 9223372036854775808 alone does not fit a
  // signed 64-bit literal.
  EXPECT_EQ(response::result_frame(Json(-9223372036854775807LL - 1), Json::object()),
            R"({"id":-9223372036854775808,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(response::result_frame(Json(18446744073709551615ULL), Json::object()),
            R"({"id":18446744073709551615,"jsonrpc":"2.0","result":{}})");
  // The two bytes of the non-ASCII letter pass through as they are; only the newline and quotes
  // are escaped.
  EXPECT_EQ(response::error_frame(Json("\xc3\xa9"), -1, "line\n\"q\""),
            "{\"error\":{\"code\":-1,\"message\":\"line\\n\\\"q\\\"\"},\"id\":\"\xc3\xa9\",\"jsonrpc\":\"2.0\"}");
}

TEST(ResponseFrames, ToolResult) {
  // A string result becomes the text itself, without a second layer of JSON quotes, and has no
  // structuredContent.
  EXPECT_EQ(base::json::dump_compact(response::tool_ok(Json("plain \"text\""))),
            R"({"content":[{"text":"plain \"text\"","type":"text"}],"isError":false})");
  // An object is sent twice, as text and as structuredContent.
  EXPECT_EQ(base::json::dump_compact(response::tool_ok(Json::object())),
            R"({"content":[{"text":"{}","type":"text"}],"isError":false,"structuredContent":{}})");
  const Json r = response::tool_ok(Json{{"list", Json::array({1, Json::array()})}, {"e", Json::object()}});
  // The text form is indented by two spaces, but empty objects and arrays stay on one line.
  EXPECT_EQ(r["content"][0]["text"], "{\n  \"e\": {},\n  \"list\": [\n    1,\n    []\n  ]\n}");
}

TEST(ResponseFrames, ModernizedResults) {
  // With the last argument false, cacheScope and ttlMs are left out; true adds them, as the next
  // case shows.
  EXPECT_EQ(response::modernize_result_frame(R"({"id":7,"jsonrpc":"2.0","result":{}})", "olvet", "V", false),
            R"({"id":7,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"olvet","version":"V"}},"resultType":"complete"}})");
  EXPECT_EQ(response::modernize_result_frame(R"({"id":7,"result":{"tools":[]}})", "s", "1", true),
            R"({"id":7,"result":{"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"s","version":"1"}},"cacheScope":"private","resultType":"complete","tools":[],"ttlMs":0}})");
  const std::string error = R"({"error":{"code":-1,"message":"m"},"id":1,"jsonrpc":"2.0"})";
  // An error frame has no result to extend, so it comes back byte for byte.
  EXPECT_EQ(response::modernize_result_frame(error, "s", "1", true), error);
  // Fields already present are kept, even with odd types: resultType stays 5, _meta stays 3 and
  // ttlMs stays 9. Only the missing cacheScope is added.
  EXPECT_EQ(response::modernize_result_frame(R"({"id":1,"result":{"resultType":5,"_meta":3,"ttlMs":9}})", "s", "1", true),
            R"({"id":1,"result":{"_meta":3,"cacheScope":"private","resultType":5,"ttlMs":9}})");
  EXPECT_EQ(response::modernize_result_frame("not json", "s", "1", true), "not json");
  // A result that is an array can't take the new fields, so the frame is returned unchanged,
  // oversized id included.
  EXPECT_EQ(response::modernize_result_frame(R"({"id":18446744073709551616,"result":[]})", "s", "1", true),
            R"({"id":18446744073709551616,"result":[]})");
}

}  // namespace
