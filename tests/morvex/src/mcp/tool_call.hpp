#pragma once
// One `tools/call` line answered by a freshly configured server, as a host sends it, and a
// small crate mapped through the generate tool, for the end-to-end tool tests.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "morvex/src/mcp/mod.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/git_repo.hpp"
#include "tests/morvex/src/shop_crate.hpp"
#include "tests/morvex/src/tool_path.hpp"
#include "toolhost/src/server.hpp"

namespace morvex_test {

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Answer {
  std::string text;       // the result's text, or the error's message
  std::int64_t code = 0;  // 0 for a result
  std::string err;        // what the call printed on standard error
};

// The server answers for other projects than its root: these calls name their `root`.
inline Answer call(const std::filesystem::path& server_root, const std::string& tool, const nlohmann::json& arguments) {
  const auto server =
      toolhost::server::McpServer::make(morvex::mcp::server_config_for(server_root, {.other_roots = true}));
  const nlohmann::json request = {{"jsonrpc", "2.0"},
                                  {"id", 1},
                                  {"method", "tools/call"},
                                  {"params", {{"name", tool}, {"arguments", arguments}}}};
  std::optional<std::string> line;
  const auto printed = base_test::printed([&] {
    line = server.handle_line(request.dump());
    return base::ok();
  });
  EXPECT_EQ(printed.out, "") << "nothing of a tool reaches standard output";
  EXPECT_TRUE(line.has_value());
  const nlohmann::json answer = nlohmann::json::parse(line.value_or("{}"));
  if (answer.contains("error")) return {answer["error"]["message"], answer["error"]["code"], printed.err};
  EXPECT_EQ(answer["result"]["isError"], false);
  return {answer["result"]["content"][0]["text"], 0, printed.err};
}

// One call and the text or message it must give.
struct Case {
  std::string tool;
  nlohmann::json arguments;
  std::int64_t code;
  std::string starts;  // the text's or message's start; the whole of it when `whole`
  bool whole = false;
};

inline void expect(const std::filesystem::path& server_root, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.arguments.dump());
    const Answer r = call(server_root, c.tool, c.arguments);
    EXPECT_EQ(r.code, c.code) << r.text;
    if (c.whole) {
      EXPECT_EQ(r.text, c.starts);
    } else {
      EXPECT_TRUE(r.text.starts_with(c.starts)) << r.text;
    }
  }
}

// A small crate with a document, mapped through the generate tool; no display, and only
// git and a quiet embedding helper on PATH.
struct Mapped {
  GitRepo git;
  EnvGuard display{"DISPLAY", nullptr};
  ToolPath tools;
  std::filesystem::path root = git.root();

  Mapped() {
    tools.add_program("python3", kQuietPython);
    write_shop_crate(git);
    git.commit("fixture");
    const Answer made = call(root, "morvex_generate", nlohmann::json::object());
    EXPECT_EQ(made.code, 0) << made.text;
    EXPECT_TRUE(made.text.starts_with("* Generated " + (root / "MORVEX.md").string() + " (")) << made.text;
    EXPECT_TRUE(made.text.ends_with(" layers, 4 files)\n")) << made.text;
  }
};

}  // namespace morvex_test
