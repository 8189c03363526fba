#pragma once
// The family tools through the tool server on a repository without a remote: calls by
// tool and arguments, answers without what the adapter adds, and the mutation rule of a
// call as the tool table gives it.

#include <string>
#include <vector>

#include "src/mcp/mcp_fixture.hpp"
#include "src/mcp/registry.hpp"

namespace family_test {

using mcp_test::Answer;
using mcp_test::Json;

inline bool mutates(const std::string& tool, const Json& args) {
  for (const auto& entry : olvet::mcp::registry::registry()) {
    if (entry.name == tool) return entry.mutates(args);
  }
  ADD_FAILURE() << "no tool " << tool;
  return false;
}

struct Family {
  mcp_test::Project project;
  mcp_test::Server server;

  explicit Family(bool with_origin = false) : project(with_origin), server(project.root()) {}

  const std::filesystem::path& root() const { return project.root(); }

  Answer call(const std::string& tool, Json args) const { return server.call(tool, std::move(args)); }

  // The tool's own answer: `target` and the publish state removed.
  Json value(const std::string& tool, Json args) const {
    const Answer a = call(tool, std::move(args));
    EXPECT_TRUE(a.value) << tool << ": " << a.message;
    Json out = a.value.value_or(Json::object());
    if (out.is_object()) {
      out.erase("target");
      out.erase("publish");
    }
    return out;
  }

  // The error message, or a note that the call succeeded.
  std::string error(const std::string& tool, Json args) const {
    const Answer a = call(tool, std::move(args));
    if (a.value) return "(succeeded) " + a.value->dump();
    EXPECT_EQ(a.code, -32602) << a.message;
    return a.message;
  }

  std::string new_issue(const std::string& title, const std::string& plan = "backlog") const {
    const Answer a = call("olvet_new", mcp_test::new_args(title, plan));
    EXPECT_TRUE(a.value) << a.message;
    return a.value ? a.value->at("id").get<std::string>() : std::string();
  }
};

}  // namespace family_test
