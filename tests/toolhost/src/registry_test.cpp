// The tool model: annotations, the tools/list entries, mutation and routes, error
// data and the text of a caught panic.
#include "toolhost/src/registry.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using toolhost::types::Json;
using toolhost::types::ToolError;
using toolhost::types::ToolSpec;
namespace types = toolhost::types;

// Builds one sample registry and checks what it reports about its tools: the list entries, lookup
// by name, whether a call mutates and which execution route it takes. Each tool gets the echo
// handler, since the checks concern the tool's description and not its work. Two further tests
// stand apart from the registry: one on how an error's kind and data combine, one on the text
// recovered from a caught exception.
types::Handler echo() {
  return [](const types::ToolContext&, const Json& args) -> types::ToolOutcome { return args; };
}

// The order matters: the list test finds tools by position, 0 for the first "look" up to 6 for its
// duplicate. Add new tools at the end and adjust the expected size.
toolhost::registry::ToolRegistry sample() {
  toolhost::registry::ToolRegistry r;
  r.tools.push_back(ToolSpec::read("look", "reads", Json{{"type", "object"}}, echo()));
  r.tools.push_back(ToolSpec::write("save", "writes", Json{{"type", "object"}}, echo()));
  // The is_object() test must come first, because value() throws on a JSON value that is not an
  // object.
  r.tools.push_back(ToolSpec::dynamic(
      "maybe", "sometimes", Json{{"type", "object"}},
      [](const Json& args) { return args.is_object() && args.value("write", false); }, echo()));
  r.tools.push_back(ToolSpec::read("laned", "on a lane", Json::object(), echo()).with_execution(types::Lane{"git"}));
  r.tools.push_back(ToolSpec::read("hinted", "hinted", Json::object(), echo())
                        .with_annotations(Json{{"readOnlyHint", true}, {"destructiveHint", false}}));
  r.tools.push_back(ToolSpec::write("odd", "odd annotations", Json::object(), echo()).with_annotations(Json(5)));
  r.tools.push_back(ToolSpec::read("look", "the second registration", Json::object(), echo()));
  return r;
}

TEST(ToolRegistry, AnnotationsAndTheListInRegistrationOrder) {
  const auto r = sample();
  const Json list = r.tools_list_result();
  // Seven entries, because the second "look" stays in the list even though lookup by name never
  // returns it.
  ASSERT_EQ(list["tools"].size(), 7u);
  EXPECT_EQ(base::json::dump_compact(list["tools"][0]),
            R"({"annotations":{"readOnlyHint":true},"description":"reads","inputSchema":{"type":"object"},"name":"look"})");
  // A predicate tool is never read-only, whatever its predicate answers.
  EXPECT_EQ(list["tools"][2]["annotations"], (Json{{"readOnlyHint", false}}));
  // Annotations given as an object are reported with both of their hints.
  EXPECT_EQ(list["tools"][4]["annotations"], (Json{{"destructiveHint", false}, {"readOnlyHint", true}}));
  // The annotation 5 is not an object, so it adds nothing and the write tool's own hint remains.
  EXPECT_EQ(list["tools"][5]["annotations"], (Json{{"readOnlyHint", false}}));
  // With duplicate names the first registration wins; names match by exact case, and a miss gives
  // a null pointer.
  EXPECT_EQ(r.get("look")->description, "reads");
  EXPECT_EQ(r.get("LOOK"), nullptr);
}

TEST(ToolRegistry, MutationAndRoutes) {
  const auto r = sample();
  const Json writing{{"write", true}};
  const Json reading = Json::object();
  struct Case {
    const char* tool;
    // Points at the locals above, which must outlive the loop.
    const Json* args;
    bool mutates;
    types::ExecutionPolicy route;
  };
  // Arguments matter only to the predicate tool: "look" stays non-mutating even with write set to
  // true, and "save" mutates even with an empty object. An unknown name counts as non-mutating and
  // concurrent.
  for (const Case& c : {Case{"look", &writing, false, types::Concurrent{}}, Case{"save", &reading, true, types::Serial{}},
                        Case{"maybe", &writing, true, types::Serial{}},
                        Case{"maybe", &reading, false, types::Concurrent{}},
                        Case{"laned", &reading, false, types::Lane{"git"}},
                        Case{"unknown", &writing, false, types::Concurrent{}}}) {
    EXPECT_EQ(r.mutates(c.tool, *c.args), c.mutates) << c.tool;
    EXPECT_EQ(r.execution_policy(c.tool, *c.args), c.route) << c.tool;
  }
}

TEST(ToolError, ErrorData) {
  // With neither a kind nor data there is no error data at all, rather than an empty object.
  EXPECT_FALSE(ToolError::make(-1, "m").error_data());
  // The error's own kind replaces the "old" one inside the data, while the other keys survive.
  EXPECT_EQ(*ToolError::make(-1, "m", "invalid_input").with_data(Json{{"tool", "x"}, {"kind", "old"}}).error_data(),
            (Json{{"kind", "invalid_input"}, {"tool", "x"}}));
  // Data that is not an object is wrapped under "details", so the outcome is still an object.
  EXPECT_EQ(*ToolError::make(-1, "m").with_data(Json("text")).error_data(), (Json{{"details", "text"}}));
  EXPECT_EQ(*ToolError::make(-1, "m", "k").error_data(), (Json{{"kind", "k"}}));
}

TEST(PanicMessage, TextOfEachPayload) {
  // Taking the value by copy turns the literal "static" into a const char*, so that is the type
  // thrown. The message must be fetched inside the handler, where current_exception() is still
  // set.
  auto message_of = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return types::panic_message(std::current_exception());
    }
  };
  EXPECT_EQ(message_of(std::runtime_error("boom")), "boom");
  EXPECT_EQ(message_of(std::string("owned")), "owned");
  EXPECT_EQ(message_of("static"), "static");
  EXPECT_EQ(message_of(42), "unknown panic");
}

}  // namespace
