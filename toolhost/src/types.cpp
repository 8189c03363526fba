/*
 * Builds tool errors and tool specs, tells whether a call mutates, and words the messages for
 * mistyped arguments and caught exceptions. The three spec factories share one helper and differ
 * only in the mutation kind they store, which is what the later mutation check reads. JSON values
 * and callables sit behind shared pointers to const, so copies of a spec or an error share them.
 */
#include "toolhost/src/types.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace toolhost::types {

ToolError ToolError::make(std::int64_t code, std::string message, std::optional<std::string> kind) {
  ToolError e;
  e.code = code;
  e.message = std::move(message);
  e.kind = std::move(kind);
  return e;
}

// Works on a copy, so the original error keeps its data. JSON null is stored as an empty pointer,
// which lets error_data test the pointer alone.
ToolError ToolError::with_data(Json value) const {
  ToolError e = *this;
  e.data = value.is_null() ? nullptr : std::make_shared<const Json>(std::move(value));
  return e;
}

// With kind "busy" and data [1,2] the result is {"details":[1,2],"kind":"busy"}.
std::optional<Json> ToolError::error_data() const {
  if (!kind && !data) return std::nullopt;
  Json out = Json::object();
  if (data) {
    if (data->is_object()) {
      out = *data;
    } else {
      out["details"] = *data;
    }
  }
  // Set last, so it replaces a "kind" entry that came with the data.
  if (kind) out["kind"] = *kind;
  return out;
}

std::string wrong_type(std::string_view field, Expected expected, const Json& value) {
  std::string sent = value.type_name();
  // A number can still be a wrong count, and its type name would not show why: -1 reads "not -1",
  // while the text "3" reads "not string".
  if (expected == Expected::Count && value.is_number()) sent = base::json::dump_compact(value);
  switch (expected) {
    case Expected::Text:
      return fmt::format("field '{}' must be a string, not {}; send it as text in quotes", field, sent);
    case Expected::TextList:
      return fmt::format("field '{}' must be an array of strings, not {}; send a JSON list of texts such as [\"a\"]",
                         field, sent);
    case Expected::List:
      return fmt::format("field '{}' must be an array, not {}; send a JSON list", field, sent);
    case Expected::Object:
      return fmt::format("field '{}' must be an object, not {}; send a JSON object in braces", field, sent);
    case Expected::Flag:
      return fmt::format("field '{}' must be a boolean, not {}; send true or false without quotes", field, sent);
    case Expected::Count:
      break;
  }
  return fmt::format("field '{}' must be a non-negative integer, not {}; send a whole number without quotes", field,
                     sent);
}

namespace {

// Leaves execution and annotations unset; the with_ methods fill them in afterwards.
ToolSpec make_spec(MutationKind mutation, std::string name, std::string description, Json input_schema,
                   Handler handler) {
  ToolSpec spec;
  spec.mutation = std::move(mutation);
  spec.name = std::move(name);
  spec.description = std::move(description);
  spec.input_schema = std::make_shared<const Json>(std::move(input_schema));
  spec.handler = std::make_shared<const Handler>(std::move(handler));
  return spec;
}

}  // namespace

ToolSpec ToolSpec::read(std::string name, std::string description, Json input_schema, Handler handler) {
  return make_spec(Never{}, std::move(name), std::move(description), std::move(input_schema), std::move(handler));
}

ToolSpec ToolSpec::write(std::string name, std::string description, Json input_schema, Handler handler) {
  return make_spec(Always{}, std::move(name), std::move(description), std::move(input_schema), std::move(handler));
}

ToolSpec ToolSpec::dynamic(std::string name, std::string description, Json input_schema, Predicate predicate,
                           Handler handler) {
  return make_spec(ByPredicate{std::make_shared<const Predicate>(std::move(predicate))}, std::move(name),
                   std::move(description), std::move(input_schema), std::move(handler));
}

// Callable only on an rvalue, such as a factory's result, so calls chain and the spec is moved
// along, not copied.
ToolSpec ToolSpec::with_annotations(Json value) && {
  annotations = value.is_null() ? nullptr : std::make_shared<const Json>(std::move(value));
  return std::move(*this);
}

ToolSpec ToolSpec::with_execution(ExecutionPolicy policy) && {
  execution = std::move(policy);
  return std::move(*this);
}

bool ToolSpec::mutates(const Json& arguments) const {
  if (std::holds_alternative<Always>(mutation)) return true;
  // The predicate runs anew on each call, and an exception from it reaches the caller.
  if (const auto* p = std::get_if<ByPredicate>(&mutation)) return (*p->predicate)(arguments);
  return false;
}

// The payload must hold an exception: rethrowing is how its type is recovered, and a null pointer
// may not be rethrown.
std::string panic_message(const std::exception_ptr& payload) {
  try {
    std::rethrow_exception(payload);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    // A std::string may not be built from a null pointer.
    return s != nullptr ? std::string(s) : std::string("unknown panic");
  } catch (...) {
    return "unknown panic";
  }
}

}  // namespace toolhost::types
