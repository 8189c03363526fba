#pragma once
// The code map's tool server: the one configuration every server mode is built from (its
// identity, instructions, tools, resources and before-tool hook), the hook that keeps the
// index current, and the server modes: standard input/output, the loopback hub and its
// user service.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "morvex/src/mcp/registry.hpp"
#include "toolhost/src/types.hpp"

namespace toolhost::http {
struct Hub;
}
namespace toolhost::server {
struct ServerConfig;
}
namespace toolhost::service {
struct Service;
}

namespace morvex::mcp {

using Json = base::json::Json;

// The hub: "morvex" on port 7978.
extern const toolhost::http::Hub HUB;
// The hub's user service, "morvex-serve.service", with MORVEX_CLI=1.
extern const toolhost::service::Service SERVICE;

// The 14 lines agents read at `initialize`, joined by line feeds.
std::string_view instructions();
// "0.6.0+" and the build commit.
std::string server_version(std::string_view build_commit);

// Which roots the calls of a server may name.
struct RootRules {
  // The hub: every call names its root, an absolute folder that is a served project.
  bool hub = false;
  // Standard input/output: a call may name a root other than the launch root, when that
  // is a served project; without it, only the launch root is answered for.
  bool other_roots = false;
};

// The configuration of a server for `root` (made absolute), with its root rules;
// answered in this process, one line at a time.
toolhost::server::ServerConfig server_config_for(const std::filesystem::path& root, RootRules rules);

// Before every tool call: the root rules; then, but for the four tools that need no
// index, an incremental refresh or a full generation of a stale index of the call's
// target root.
std::optional<toolhost::types::ToolError> before_tool_hook(RootRules rules, const toolhost::types::ToolContext& context,
                                                           std::string_view tool, const Json& arguments);

// The generate pipeline on `root` into its MORVEX.md, without prompting, its output
// captured; its failure as "Auto-refresh failed: …".
base::Status full_generate(const std::filesystem::path& root);

// A table handler in the library's form: the context's root and the arguments in, the
// text as a JSON string (within the answer limits, saying how to ask for less when cut,
// as `narrow` words it) or the failure as a ToolError out.
toolhost::types::Handler adapt_tool(registry::Handler handler, std::string_view narrow);
// How to ask a tool for a smaller answer, for the note of an answer that was cut.
std::string_view narrowing(std::string_view tool);

// `morvex mcp`: serves standard input/output until its end, for the launch root only
// unless `other_roots`; the library's status.
int run_server(const std::filesystem::path& root, bool other_roots);
// `morvex serve`: the hub on 127.0.0.1 and the port, refusing requests while one runs;
// 1 when it cannot start, otherwise it serves until the process ends.
int run_http_server(const std::filesystem::path& root, std::uint16_t port);
// `morvex serve --install-service` (install) or `--uninstall-service`: the report, 0 or 1.
int run_service_command(std::uint16_t port, bool install);

}  // namespace morvex::mcp
