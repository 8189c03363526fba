/*
 * Answers one line of JSON-RPC at a time for a tool server. `handle_line` parses the line, decides
 * between the classic and the per-request style, routes by method to a `Reply`, and turns that
 * into a frame, or into nothing for a notification. A tools/call passes through argument checks,
 * an optional hook, the handler and an optional mutation hook, in that order. The shared `State`
 * is filled in `make` and then only read here. The remaining entry points parse the line again to
 * classify it or to add a notice to its answer.
 */
#include "toolhost/src/server.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "toolhost/src/activity.hpp"
#include "toolhost/src/bounded_text.hpp"
#include "toolhost/src/json_line.hpp"

namespace toolhost::server {

using response::RequestId;

// The list text is taken from the registry when `make` runs, so a tool added to the registry later
// would be missing from the classic answer.
struct McpServer::State {
  ServerConfig config;
  std::string tools_list_text;  // the classic tools/list result, written once
};

namespace {

constexpr std::string_view kMetaVersion = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kMetaCapabilities = "io.modelcontextprotocol/clientCapabilities";
constexpr std::string_view kMetaClientInfo = "io.modelcontextprotocol/clientInfo";

// A value that is not an object gives nullptr just as a missing key does, so callers need no type
// check first. The pointer leads into `object` and is good only while that lives unchanged.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A missing member and one of another type look the same to the caller; both give nullptr.
const std::string* string_member(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v != nullptr && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

Json supported_versions() {
  Json out = Json::array();
  for (std::string_view v : kSupportedProtocolVersions) out.push_back(std::string(v));
  return out;
}

Json capabilities(const ServerConfig& config) {
  Json out{{"tools", Json::object()}};
  // Announced under the same condition that `handle_line` uses to route the resources methods, so
  // the two must change together.
  if (config.resources) out["resources"] = Json::object();
  return out;
}

// What routing a request gives: nothing, a result to frame, or a finished frame.
struct Reply {
  // A Result still gets its framing, and its extra members in the per-request style. A Frame goes
  // out exactly as it is, which is how errors skip both steps. CachedResult leaves the choice
  // between stored and rebuilt text to the end of `handle_line`.
  enum class Kind { None, Result, CachedResult, Frame } kind = Kind::None;
  Json result;
  std::string text;  // the frame, or the cached result's text

  static Reply none() { return {}; }
  static Reply of(Json result) {
    Reply r;
    r.kind = Kind::Result;
    r.result = std::move(result);
    return r;
  }
  static Reply frame(std::string text) {
    Reply r;
    r.kind = Kind::Frame;
    r.text = std::move(text);
    return r;
  }
};

std::string method_not_found(const RequestId& id, const std::string& method) {
  // The method name comes from the client, so its quoted form is used in both the message and the
  // data.
  const std::string shown = bounded_text::quote(method);
  return response::error_frame_kinded(id, -32601, fmt::format("Method not found: {}", shown), "invalid_input",
                                      Json{{"method", shown}});
}

// The first failure of a request of the per-request style, or nothing.
std::optional<std::string> modern_failure(const RequestId& id, const Json* meta) {
  // The checks run from the outside in: metadata, version, capabilities, client information. A
  // request with several faults is told only of the first.
  if (meta == nullptr || !meta->is_object()) return response::error_frame(id, -32602, "Missing modern request metadata");
  const Json* version = member(*meta, kMetaVersion);
  if (version == nullptr || !version->is_string()) {
    return response::error_frame(id, -32602, "Missing io.modelcontextprotocol/protocolVersion");
  }
  // The version is compared only after it is known to be a string, because `get_ref` throws on
  // another type. The refusal lists the supported versions so that the client can choose again.
  if (version->get_ref<const std::string&>() != kModernProtocolVersion) {
    return response::error_frame_kinded(id, -32022, "Unsupported protocol version", std::nullopt,
                                        Json{{"requested", *version}, {"supported", supported_versions()}});
  }
  const Json* caps = member(*meta, kMetaCapabilities);
  if (caps == nullptr || !caps->is_object()) {
    return response::error_frame(id, -32602, "Missing io.modelcontextprotocol/clientCapabilities");
  }
  // Client information may be left out, but when it is present both its name and its version must
  // be strings.
  if (const Json* info = member(*meta, kMetaClientInfo)) {
    if (string_member(*info, "name") == nullptr || string_member(*info, "version") == nullptr) {
      return response::error_frame(id, -32602, "Invalid io.modelcontextprotocol/clientInfo");
    }
  }
  return std::nullopt;
}

bool is_modern(const std::string& method, const Json* meta) {
  // This method counts as per-request style even without metadata, so a bare call is refused by
  // `modern_failure` for the missing metadata.
  if (method == "server/discover") return true;
  if (meta == nullptr || !meta->is_object()) return false;
  // One of the three keys is enough, whatever its value. A request with only the capabilities is
  // thus told that its version is missing, and is not taken for a classic one.
  return meta->contains(kMetaVersion) || meta->contains(kMetaCapabilities) || meta->contains(kMetaClientInfo);
}

// The argument path of the first text (or key) holding U+0000: a system call takes a
// path only up to it, so "a\0../b" would name "a". Nothing when none holds one.
std::optional<std::string> nul_argument(const Json& value, const std::string& at) {
  // `at` is the path walked so far and is empty at the top, where a bare string is reported as
  // "arguments". For {"edit":{"paths":["a","b\0"]}} the path grows from "edit" to "edit.paths" to
  // "edit.paths[1]", which is returned.
  if (value.is_string()) {
    if (value.get_ref<const std::string&>().find('\0') != std::string::npos) return at.empty() ? "arguments" : at;
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto found = nul_argument(value[i], fmt::format("{}[{}]", at, i))) return found;
    }
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string inner = at.empty() ? it.key() : fmt::format("{}.{}", at, it.key());
      // Here the key itself holds the character, so the path goes through `quote` before it is put
      // into a message.
      if (it.key().find('\0') != std::string::npos) return bounded_text::quote(inner);
      if (auto found = nul_argument(it.value(), inner)) return found;
    }
  }
  return std::nullopt;
}

// Whether `value` is of the schema's JSON type `type`.
bool of_type(const Json& value, std::string_view type) {
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  if (type == "number") return value.is_number();
  if (type == "integer") {
    // A float without a fraction counts as an integer: 3.0 passes and 3.5 does not.
    return value.is_number_integer() || (value.is_number_float() && std::trunc(value.get<double>()) == value.get<double>());
  }
  return true;  // a type the check does not know: the handler judges
}

// Whether `value` is of the property's type (one name, or a list of them); a property
// without a type takes anything.
bool of_property_type(const Json& value, const Json& property) {
  const auto type = property.find("type");
  if (type == property.end()) return true;
  if (type->is_string()) return of_type(value, type->get_ref<const std::string&>());
  if (!type->is_array()) return true;
  // One fitting name is enough: for ["string","null"] the value "a" passes and 5 does not. An
  // entry that is not a string can't be judged, so it accepts the value.
  return std::any_of(type->begin(), type->end(),
                     [&](const Json& t) { return !t.is_string() || of_type(value, t.get_ref<const std::string&>()); });
}

// The refusal of the first argument whose JSON type is not its schema property's, worded
// the same for every tool; a null stands for an argument left out.
std::optional<std::string> mistyped_argument(const Json& schema, const Json& arguments) {
  // Arguments or a schema of an unexpected shape can't be compared, so they pass and the handler
  // deals with them.
  if (!arguments.is_object() || !schema.is_object()) return std::nullopt;
  const auto properties = schema.find("properties");
  if (properties == schema.end() || !properties->is_object()) return std::nullopt;
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    const auto property = properties->find(it.key());
    // An argument that the schema does not list is passed over too, so unknown names are not
    // refused here.
    if (property == properties->end() || !property->is_object() || it->is_null()) continue;
    const Json* items = nullptr;
    if (auto i = property->find("items"); i != property->end() && i->is_object()) items = &*i;
    // True only when the items' type is exactly "string"; a union such as ["string","null"] gives
    // false, and its elements are then not reported.
    const bool text_items = items != nullptr && items->value("type", Json()) == "string";
    if (!of_property_type(*it, *property)) {
      const auto type = property->value("type", Json());
      // A mismatch with "number" also goes on to the handler, as do unions.
      if (!type.is_string() || type == "number") continue;  // no one wording fits a union
      using types::Expected;
      // `of_type` accepts type names it does not know and "number" was skipped above, so one of
      // the five named types applies here and the last branch is only a formal default.
      const Expected expected = type == "string"    ? Expected::Text
                                : type == "array"   ? (text_items ? Expected::TextList : Expected::List)
                                : type == "object"  ? Expected::Object
                                : type == "boolean" ? Expected::Flag
                                : type == "integer" ? Expected::Count
                                                    : Expected::Text;
      return types::wrong_type(bounded_text::quote(it.key()), expected, *it);
    }
    if (it->is_array() && items != nullptr) {
      for (std::size_t i = 0; i < it->size(); ++i) {
        const Json& element = (*it)[i];
        // Elements are refused only in lists of strings: for ["a", 7] the error names index 1. A
        // null element passes, as a null argument does.
        if (!element.is_null() && !of_property_type(element, *items) && text_items) {
          return types::wrong_type(fmt::format("{}[{}]", bounded_text::quote(it.key()), i), types::Expected::Text, element);
        }
      }
    }
  }
  return std::nullopt;
}

// A tool's error as the caller reads it: no argument echoed whole, no line or message
// past the limits, in the message and in its data.
types::ToolError bounded_error(types::ToolError error, const Json& arguments) {
  constexpr std::string_view kNarrow = "narrow the request to see less";
  // Echoed arguments are shortened first, and the limit on the whole answer is then applied to
  // what is left.
  error.message = bounded_text::bound_answer(bounded_text::bound_echoes(std::move(error.message), arguments), kNarrow);
  if (error.data) {
    Json data = *error.data;
    // The walk keeps its own stack in place of recursion. The pointers stay good because strings
    // are replaced where they stand and no array or object changes its size.
    std::vector<Json*> pending{&data};
    while (!pending.empty()) {
      Json* node = pending.back();
      pending.pop_back();
      if (node->is_string()) {
        *node = bounded_text::bound_answer(bounded_text::bound_echoes(node->get<std::string>(), arguments), kNarrow);
      } else if (node->is_structured()) {
        for (auto& child : *node) pending.push_back(&child);
      }
    }
    // The walk edited a copy; the finished copy now takes the place of the error's data.
    error = error.with_data(std::move(data));
  }
  return error;
}

// The arguments are moved out of `request`, so the caller must not read them from it afterwards.
// The reply is a Result on success and a Frame for every refusal or failure.
Reply tools_call_reply(const ServerConfig& config, const RequestId& id, Json& request) {
  // Indexing adds a null "params" when there is none; `string_member` finds no name in it, so that
  // case ends in the same error as a missing name.
  Json* params = request.is_object() ? &request["params"] : nullptr;
  const std::string* name = params != nullptr ? string_member(*params, "name") : nullptr;
  if (name == nullptr) {
    return Reply::frame(response::error_frame_kinded(id, -32602, "Missing tool name in params", "invalid_input"));
  }
  const types::ToolSpec* tool = config.registry.get(*name);
  if (tool == nullptr) {
    const std::string shown = bounded_text::quote(*name);
    return Reply::frame(response::error_frame_kinded(id, -32602, fmt::format("Unknown tool: {}", shown),
                                                     "invalid_input", Json{{"tool", shown}}));
  }
  // A call without arguments is handled as one with an empty object.
  Json arguments = Json::object();
  if (auto it = params->find("arguments"); it != params->end()) arguments = std::move(*it);

  std::optional<std::string> lane;
  if (tool->execution) {
    // Only a Lane policy has a name to record; for the others the record's lane stays empty.
    if (const auto* l = std::get_if<types::Lane>(&*tool->execution)) lane = l->name;
  }
  // The lease lives until this function returns, so it spans the checks, the hooks and the
  // handler, whichever way the call ends.
  activity::ActivityLease lease(
      activity::insert(activity::new_record(fmt::format("{} (tools/call)", tool->name), std::move(lane), false)));

  // The first step to set the outcome decides it. Each later step runs only while it is still
  // empty, so the handler never sees arguments that an earlier step refused.
  std::optional<types::ToolOutcome> outcome;
  if (auto at = nul_argument(arguments, "")) {
    outcome = types::ToolError::make(
        -32602,
        fmt::format("argument '{}' holds a NUL character (U+0000), which no path, id or name may hold; remove it and "
                    "send the call again",
                    *at),
        "invalid_input");
  }
  // Runs only when the server asks for it and the tool has a schema; otherwise wrongly typed
  // arguments reach the handler.
  if (!outcome && config.checked_argument_types && tool->input_schema) {
    if (auto mistyped = mistyped_argument(*tool->input_schema, arguments)) {
      outcome = types::ToolError::make(-32602, std::move(*mistyped));
    }
  }
  // An exception from the hook before the call or from the handler becomes an internal error for
  // this one request and does not leave the server loop without an answer.
  try {
    if (!outcome && config.before_tool) {
      if (auto refused = (*config.before_tool)(config.tool_context, tool->name, arguments)) outcome = std::move(*refused);
    }
    if (!outcome) outcome = (*tool->handler)(config.tool_context, arguments);
  } catch (...) {
    return Reply::frame(response::error_frame_kinded(
        id, -32603,
        fmt::format("Tool '{}' panicked while executing: {}", tool->name, types::panic_message(std::current_exception())),
        "internal", Json{{"tool", tool->name}}));
  }
  if (auto* error = std::get_if<types::ToolError>(&*outcome)) {
    // The arguments are still needed here, to find the places where the error repeats them.
    return Reply::frame(response::error_frame_for(id, bounded_error(std::move(*error), arguments)));
  }
  Json value = std::move(std::get<Json>(*outcome));
  // Reached only after the handler succeeded. Whether the call mutates is judged with the same
  // arguments, so a tool that only sometimes writes triggers the hook only for those calls.
  if (config.mutation_hook && tool->mutates(arguments)) {
    // A warning is added to the value and the call stays a success, because the handler has
    // already done its work.
    if (auto warning = (*config.mutation_hook)(config.tool_context, tool->name, value)) {
      attach_mutation_warning(value, *warning);
    }
  }
  return Reply::of(response::tool_ok(std::move(value)));
}

}  // namespace

McpServer McpServer::make(ServerConfig config) {
  auto state = std::make_shared<State>();
  // Must come before the next line, which moves the config and its registry away.
  state->tools_list_text = base::json::dump_compact(config.registry.tools_list_result());
  state->config = std::move(config);
  return McpServer(std::move(state));
}

const ServerConfig& McpServer::config() const { return state_->config; }

Json McpServer::initialize_result(const Json& request) const {
  const ServerConfig& config = state_->config;
  const Json* params = member(request, "params");
  const std::string* version = params != nullptr ? string_member(*params, "protocolVersion") : nullptr;
  Json out = Json::object();
  // The client's version string comes back as it was sent; a missing one, or one that is not a
  // string, gives the default.
  out["protocolVersion"] = version != nullptr ? *version : std::string(kDefaultProtocolVersion);
  out["capabilities"] = capabilities(config);
  out["serverInfo"] = Json{{"name", config.name}, {"version", config.version}};
  if (config.instructions) out["instructions"] = *config.instructions;
  return out;
}

// The server's name and version are not set here, because `handle_line` adds them through
// `modernize_result`.
Json McpServer::discover_result() const {
  const ServerConfig& config = state_->config;
  Json out = Json::object();
  out["capabilities"] = capabilities(config);
  out["supportedVersions"] = supported_versions();
  if (config.instructions) out["instructions"] = *config.instructions;
  return out;
}

// The provider is dereferenced without a test, so `config.resources` must be set; `handle_line`
// checks that before it calls this.
std::string McpServer::resources_read(const RequestId& id, const Json& request) const {
  const ServerConfig& config = state_->config;
  const Json* params = member(request, "params");
  const std::string* uri = params != nullptr ? string_member(*params, "uri") : nullptr;
  if (uri == nullptr || base::unicode::is_blank(*uri)) {
    return response::error_frame_kinded(id, -32602, "Missing resource uri in params", "invalid_input");
  }
  auto read = resources::read(*config.resources, config.tool_context, *uri);
  // The error text repeats the requested URI, which may be long, so the echo is bounded first.
  if (!read.ok()) return response::error_frame(id, -32602, bounded_text::bound_echoes(read.message(), *uri));
  return response::result_frame(id, *read);
}

// The request is taken by value because `tools_call_reply` moves the arguments out of it.
std::string McpServer::tools_call(const RequestId& id, Json request) const {
  Reply reply = tools_call_reply(state_->config, id, request);
  // `tools_call_reply` gives only a Frame or a Result, so anything that gets past this line has a
  // result to frame.
  if (reply.kind == Reply::Kind::Frame) return std::move(reply.text);
  return response::result_frame(id, reply.result);
}

// An empty return means that nothing is to be sent. Failures found before the id can be read are
// answered with a null id.
std::optional<std::string> McpServer::handle_line(std::string_view line) const {
  const ServerConfig& config = state_->config;
  Json request;
  json_line::Parsed parsed;
  if (auto s = json_line::parse(line, request, &parsed); !s) {
    return response::error_frame_kinded(RequestId(), -32700, "Parse error: " + s.message(), "invalid_input");
  }
  if (request.is_array()) {
    return response::error_frame_kinded(
        RequestId(), -32600, "Invalid Request: batches are not supported; send each request on its own", "invalid_input");
  }
  if (!request.is_object()) {
    return response::error_frame_kinded(RequestId(), -32600, "Invalid Request: a request is a JSON object",
                                        "invalid_input");
  }
  // What counts is whether the member is there: "id": null is a request and gets an answer, while
  // a line without "id" is a notification.
  const Json* id_value = member(request, "id");
  const RequestId id =
      id_value != nullptr ? RequestId::from_text(json_line::id_text(*id_value, parsed.raw_id)) : RequestId();
  const std::string* method_ptr = string_member(request, "method");
  if (method_ptr == nullptr) {
    // A notification is not answered, not even to say that it is malformed.
    if (id_value == nullptr) return std::nullopt;
    return response::error_frame_kinded(id, -32600, "Invalid Request: missing method", "invalid_input");
  }
  // Copied because `tools_call_reply` changes the request while the method name is still needed
  // after routing.
  const std::string method = *method_ptr;
  const Json* params = member(request, "params");
  const Json* meta = params != nullptr ? member(*params, "_meta") : nullptr;
  const bool modern = is_modern(method, meta);
  // The metadata is checked before routing, so a bad version is reported even for a method that
  // does not exist.
  if (modern) {
    if (auto failure = modern_failure(id, meta)) {
      if (id_value == nullptr) return std::nullopt;
      return failure;
    }
  }
  // No line without an id gets past this point, so a tools/call sent as a notification does not
  // run its tool.
  if (id_value == nullptr) return std::nullopt;

  Reply reply;
  if (method == "ping") {
    reply = Reply::of(Json::object());
  } else if (method == "initialize") {
    // The per-request style carries its version in every request and has no handshake, so there
    // initialize is answered as an unknown method.
    reply = modern ? Reply::frame(method_not_found(id, method)) : Reply::of(initialize_result(request));
  } else if (method == "tools/list") {
    // Only marked here; the style decides below which form of the list is sent.
    reply.kind = Reply::Kind::CachedResult;
  } else if (method == "tools/call") {
    reply = tools_call_reply(config, id, request);
  } else if (method == "activity/list") {
    reply = Reply::of(Json{{"activities", activity::snapshot()}});
  } else if (method == "resources/list" && config.resources) {
    reply = Reply::of(resources::list(*config.resources, config.tool_context));
  } else if (method == "resources/read" && config.resources) {
    reply = Reply::frame(resources_read(id, request));
  } else if (method == "server/discover") {
    reply = Reply::of(discover_result());
  } else if (method.rfind("notifications/", 0) == 0) {
    return std::nullopt;
  } else {
    reply = Reply::frame(method_not_found(id, method));
  }

  switch (reply.kind) {
    case Reply::Kind::None:
      return std::nullopt;
    case Reply::Kind::Frame:
      return std::move(reply.text);
    case Reply::Kind::CachedResult:
      // The classic answer joins the prepared text to the id, with no JSON built. The per-request
      // style adds members to the result, so it needs the value itself.
      if (!modern) return response::result_frame_from_text(id, state_->tools_list_text);
      reply.result = config.registry.tools_list_result();
      break;
    case Reply::Kind::Result:
      break;
  }
  if (modern) {
    // Only the listing and discovery answers get the cache members; the result of a tool call does
    // not.
    const bool cacheable = method == "tools/list" || method == "resources/list" || method == "server/discover";
    response::modernize_result(reply.result, config.name, config.version, cacheable);
  }
  return response::result_frame(id, reply.result);
}

namespace {

// The tool a tools/call request names, and its arguments (nullptr when absent).
const std::string* called_tool(const Json& request, const Json** arguments = nullptr) {
  // The returned pointers lead into `request`, which must outlive them. `*arguments` is written
  // only when a tool name is found, so the caller sets it to nullptr beforehand.
  const std::string* method = string_member(request, "method");
  if (method == nullptr || *method != "tools/call") return nullptr;
  const Json* params = member(request, "params");
  const std::string* name = params != nullptr ? string_member(*params, "name") : nullptr;
  if (name != nullptr && arguments != nullptr) *arguments = member(*params, "arguments");
  return name;
}

bool annotates(const ServerConfig& config, std::string_view line) {
  // No list means that every line qualifies, and an empty list that none does. Otherwise the line
  // must be a tools/call of a listed tool, compared by exact name.
  if (!config.degraded_reads) return true;
  if (config.degraded_reads->empty()) return false;
  Json request;
  if (!json_line::parse(line, request)) return false;
  const std::string* name = called_tool(request);
  if (name == nullptr) return false;
  for (const std::string& listed : *config.degraded_reads) {
    if (listed == *name) return true;
  }
  return false;
}

}  // namespace

// The line is handled exactly once on either path, so the tool does not run twice. A notice about
// the unreachable owner is then added to the answer where there is a place for it.
std::optional<std::string> McpServer::degraded_read_response(std::string_view line, std::string_view error) const {
  const ServerConfig& config = state_->config;
  if (!annotates(config, line)) return handle_line(line);
  std::optional<std::string> answer = handle_line(line);
  if (!answer) return answer;
  Json frame;
  json_line::Parsed parsed;
  if (!json_line::parse(*answer, frame, &parsed)) return answer;
  // `contains` is asked first because indexing would add a null "result" to an error frame.
  Json* result = frame.is_object() && frame.contains("result") ? &frame["result"] : nullptr;
  if (result == nullptr || !result->is_object()) return answer;
  auto structured = result->find("structuredContent");
  // Errors, plain string results and the answers of other methods have no structured object to
  // hold the notice, so they go out as they are.
  if (structured == result->end() || !structured->is_object()) return answer;
  (*structured)["mcp_owner"] = Json{{"error", std::string(error)},
                                    {"source", config.owner_source},
                                    {"state", "unreachable"},
                                    {"system_action", "next_mutation_recovers_if_owner_is_dead"},
                                    {"write_behavior", "fail_closed_or_reattach"}};
  // The first content item repeats the structured value as text, so it is written again; otherwise
  // a client that reads only the text would miss the notice.
  if (auto content = result->find("content");
      content != result->end() && content->is_array() && !content->empty() && (*content)[0].is_object()) {
    (*content)[0]["text"] = base::json::dump_pretty(*structured);
  }
  // The frame was parsed again, so an id beyond 64 bits has to get its digits back here.
  return json_line::dump_with_raw_id(frame, parsed.raw_id);
}

// Classifies the line without running anything. Text that does not parse, another method and an
// unknown tool all give false.
bool McpServer::line_calls_mutating_tool(std::string_view line) const {
  Json request;
  if (!json_line::parse(line, request)) return false;
  const Json* arguments = nullptr;
  const std::string* name = called_tool(request, &arguments);
  if (name == nullptr) return false;
  // Arguments that were left out are judged as a JSON null.
  return state_->config.registry.mutates(*name, arguments != nullptr ? *arguments : Json());
}

void attach_mutation_warning(Json& value, std::string_view warning) {
  Json notice{{"reason", std::string(warning)},
              {"recovery",
               "The tool handler completed. Do not blindly retry unless your app-level result says the operation is "
               "idempotent."},
              {"state", "failed_after_success"}};
  // An object keeps its shape and gains one member. Any other value is wrapped: 7 becomes an
  // object with "mutation_warning" and "value": 7, so a string result is also sent as structured
  // content.
  if (value.is_object()) {
    value["mutation_warning"] = std::move(notice);
    return;
  }
  Json wrapped = Json::object();
  wrapped["mutation_warning"] = std::move(notice);
  // The old value must be moved into the wrapper before `value` is overwritten by it.
  wrapped["value"] = std::move(value);
  value = std::move(wrapped);
}

// Reads the id by the same steps as `handle_line`, so both write the same text for it. A line that
// does not parse, is not an object or has no id gives null.
RequestId request_id(std::string_view line) {
  Json request;
  json_line::Parsed parsed;
  if (!json_line::parse(line, request, &parsed)) return RequestId();
  const Json* id = member(request, "id");
  return id != nullptr ? RequestId::from_text(json_line::id_text(*id, parsed.raw_id)) : RequestId();
}

}  // namespace toolhost::server
