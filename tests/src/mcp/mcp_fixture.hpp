#pragma once
// The product's tool server in this process: a temporary home, XDG and data folders and a
// closed model hub, a repository with a store (with or without a bare `origin`), and
// calls through `McpServer::handle_line` as a client sends them.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/src/env_guard.hpp"
#include "base/src/json.hpp"
#include "src/mcp/mod.hpp"
#include "src/model/git_remote/store_sharing_fixture.hpp"
#include "src/model/issue_search/stand_in_hub.hpp"
#include "src/model/model_paths.hpp"
#include "toolhost/src/server.hpp"

namespace mcp_test {

namespace fs = std::filesystem;
using Json = base::json::Json;
using base_test::EnvGuard;

// HOME, the XDG folders and the data folder in a temporary folder of their own.
struct Home {
  morvex_test::TempRepo dir;
  EnvGuard home{"HOME", (dir.root / "home").c_str()};
  EnvGuard config{"XDG_CONFIG_HOME", (dir.root / "xdg-config").c_str()};
  EnvGuard data_home{"XDG_DATA_HOME", (dir.root / "xdg-data").c_str()};
  EnvGuard cache{"XDG_CACHE_HOME", (dir.root / "xdg-cache").c_str()};
  EnvGuard state{"XDG_STATE_HOME", (dir.root / "xdg-state").c_str()};
  EnvGuard data{"OLVET_DATA_DIR", (dir.root / "data").c_str()};
  EnvGuard system_git{"GIT_CONFIG_NOSYSTEM", "1"};
  sharing_test::PushLimit push_limit;
  stand_in_hub::HubEnvironment hub;  // the search falls back to its lexical ranking

  Home() {
    for (const char* d : {"home", "xdg-config", "xdg-data", "xdg-cache", "xdg-state", "data"}) {
      fs::create_directories(dir.root / d);
    }
  }
};

// A repository on `main` with a store; with a bare `origin` unless asked otherwise.
struct Project {
  Home home;
  std::optional<sharing_test::Origin> origin;
  std::optional<sharing_test::Clone> clone;

  explicit Project(bool with_origin = true) {
    if (with_origin) {
      origin.emplace();
      clone.emplace(*origin);
    } else {
      clone.emplace();
    }
    EXPECT_TRUE(olvet::model::model_paths::init_project_store(root()).ok());
  }
  const fs::path& root() const { return clone->root; }
  // The subject of a commit of the bare origin's store ref, waiting up to 30 s for it.
  std::string origin_store_subject(const std::string& after = {}) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string tip = origin->tip();
      if (!tip.empty() && tip != after) return git_test::git(origin->root, {"log", "-1", "--format=%s", tip});
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }
};

// One answer: the tool's structured value, or its error.
struct Answer {
  std::optional<Json> value;
  std::int64_t code = 0;
  std::string message;
  Json data;
};

struct Server {
  toolhost::server::McpServer server;

  explicit Server(const fs::path& launch_root, bool hub = false)
      : server(toolhost::server::McpServer::make(olvet::mcp::server_config_for(launch_root, hub))) {}

  // The response to one request.
  Json request(const std::string& method, Json params = Json::object()) const {
    const Json frame{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", std::move(params)}};
    const auto line = server.handle_line(base::json::dump_compact(frame));
    if (!line) return Json();
    auto parsed = base::json::parse(*line);
    return parsed.ok() ? *parsed : Json();
  }

  Answer call(const std::string& tool, Json args = Json::object()) const {
    const Json response = request("tools/call", Json{{"name", tool}, {"arguments", std::move(args)}});
    Answer answer;
    if (auto error = response.find("error"); error != response.end()) {
      answer.code = error->value("code", std::int64_t{0});
      answer.message = error->value("message", std::string());
      if (auto data = error->find("data"); data != error->end()) answer.data = *data;
      return answer;
    }
    const Json& result = response.at("result");
    if (auto structured = result.find("structuredContent"); structured != result.end()) {
      answer.value = *structured;
    } else {
      answer.value = result.at("content").at(0).at("text");
    }
    return answer;
  }
};

// The arguments of a complete `olvet_new` call.
inline Json new_args(const std::string& title, const std::string& plan = "backlog") {
  return Json{{"title", title},
              {"plan", plan},
              {"concrete_change", "Add the thing."},
              {"main_surface", "src/thing.cpp"},
              {"proof_of_done", "The thing test passes."},
              {"out_of_scope", "Other things."},
              {"decisions", Json::array({"none"})},
              {"depends_on", Json::array({"none"})}};
}

}  // namespace mcp_test
