#pragma once
// The tool model of an MCP server: the context handed to every handler, one tool's
// description and handler, the error a handler returns, and how a call is
// scheduled. Handlers, predicates and hooks are shared, thread-safe callables: one
// instance is called from many threads at once.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/src/json.hpp"

namespace toolhost::types {

using Json = base::json::Json;

// Shared by all calls of one server; handlers get it by reference.
struct ToolContext {
  std::string server_name;
  std::filesystem::path root;
};

struct ToolError {
  std::int64_t code = 0;
  std::string message;
  std::optional<std::string> kind;  // "kind" in the error data
  std::shared_ptr<const Json> data;  // absent when null

  static ToolError make(std::int64_t code, std::string message, std::optional<std::string> kind = std::nullopt);
  // The same error with `data` replaced.
  ToolError with_data(Json value) const;
  // What goes under "data" of an error frame: nothing when both kind and data are
  // absent; else an object of the data's entries (a data value that is not an object
  // under "details") with "kind" set over them.
  std::optional<Json> error_data() const;
};

// How a call is scheduled on standard input/output.
struct Concurrent {
  friend bool operator==(const Concurrent&, const Concurrent&) = default;
};
struct Serial {
  friend bool operator==(const Serial&, const Serial&) = default;
};
struct Lane {
  std::string name;
  friend bool operator==(const Lane&, const Lane&) = default;
};
using ExecutionPolicy = std::variant<Concurrent, Serial, Lane>;

// What a handler returns.
using ToolOutcome = std::variant<Json, ToolError>;
using Handler = std::function<ToolOutcome(const ToolContext&, const Json& arguments)>;
using Predicate = std::function<bool(const Json& arguments)>;

// Whether a call mutates: never, always, or as the predicate answers for its arguments.
struct Never {};
struct Always {};
struct ByPredicate {
  std::shared_ptr<const Predicate> predicate;
};
using MutationKind = std::variant<Never, Always, ByPredicate>;

struct ToolSpec {
  MutationKind mutation;
  std::string name;
  std::string description;
  std::optional<ExecutionPolicy> execution;
  std::shared_ptr<const Json> input_schema;
  std::shared_ptr<const Json> annotations;  // absent when null
  std::shared_ptr<const Handler> handler;

  static ToolSpec read(std::string name, std::string description, Json input_schema, Handler handler);
  static ToolSpec write(std::string name, std::string description, Json input_schema, Handler handler);
  static ToolSpec dynamic(std::string name, std::string description, Json input_schema, Predicate predicate,
                          Handler handler);
  ToolSpec with_annotations(Json value) &&;
  ToolSpec with_execution(ExecutionPolicy policy) &&;

  // Whether a call with these arguments mutates.
  bool mutates(const Json& arguments) const;
};

// What a tool argument must be, for the one message of every tool that gets another type.
enum class Expected : std::uint8_t { Text, TextList, List, Object, Count, Flag };
// "field '{field}' must be a string, not number; send it as text in quotes" and its
// siblings for a list of texts, a list, an object, a count (a number sent for a count is
// shown) and a flag.
std::string wrong_type(std::string_view field, Expected expected, const Json& value);

// The text of a caught exception: its what(), a thrown string, else "unknown panic".
std::string panic_message(const std::exception_ptr& payload);

}  // namespace toolhost::types
