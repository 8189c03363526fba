#pragma once
// A stdio session with `olvet mcp` as an agent host runs one: JSON-RPC frames, one a
// line, and the tools' structured answers.

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/cli_fixture.hpp"

namespace cli_test {

using Json = nlohmann::json;

inline Json request(int id, const std::string& method, Json params = Json::object()) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

inline Json tool_call(int id, const std::string& tool, Json args) {
  return request(id, "tools/call", Json{{"name", tool}, {"arguments", std::move(args)}});
}

inline Json new_args(const std::string& title, const std::string& plan = "P") {
  return Json{{"title", title},
              {"plan", plan},
              {"concrete_change", "Add the thing."},
              {"main_surface", "src/thing.cpp"},
              {"proof_of_done", "The thing test passes."},
              {"out_of_scope", "Other things."},
              {"decisions", Json::array()},
              {"depends_on", Json::array()}};
}

// A stdio session: every line on standard output must be one JSON-RPC frame.
struct Session {
  Child child;

  void send(const Json& frame) const {
    const std::string line = frame.dump() + "\n";
    ASSERT_EQ(::write(child.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  Json next() {
    const auto line = child.read_line(std::chrono::seconds(120));
    EXPECT_TRUE(line) << "no answer";
    if (!line) return Json();
    const Json parsed = Json::parse(*line, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << "not JSON on standard output: " << *line;
    return parsed;
  }
  Json ask(const Json& frame) {
    send(frame);
    return next();
  }
  void open() {
    const Json init = ask(request(0, "initialize",
                                  Json{{"protocolVersion", "2025-06-18"},
                                       {"capabilities", Json::object()},
                                       {"clientInfo", {{"name", "cli-test"}, {"version", "1"}}}}));
    EXPECT_EQ(init.at("result").at("serverInfo").at("name"), "olvet");
    send(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  }
  // The structured value of a tool result; null with a failure for an error.
  static Json value(const Json& response) {
    if (response.contains("error")) {
      ADD_FAILURE() << response.dump();
      return Json();
    }
    return response.at("result").at("structuredContent");
  }
  // Ends the session; the rest of standard output must be JSON frames too.
  RunResult close() {
    RunResult r = child.finish_within(std::chrono::seconds(120));
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      EXPECT_FALSE(Json::parse(line, nullptr, false).is_discarded()) << "not JSON on standard output: " << line;
    }
    return r;
  }
};

}  // namespace cli_test
