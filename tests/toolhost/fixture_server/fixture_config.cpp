/*
 * Builds the server configurations and the resident owner that the tests run against, and lets
 * tests steer both through small files under the root directory. Both configurations pass through
 * one tool chain, so a test sees the same tools whichever server it starts. The owner answers
 * forwarded lines with the product-like configuration, while its start, health and drain hooks
 * look for their control files when they are called, so a test can change the behaviour of an
 * owner that already runs. The owner's start arguments and the check that recognises them must
 * agree exactly, or a started owner exits with code 2.
 */
#include "tests/toolhost/fixture_server/fixture_config.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "toolhost/src/sidecar_owner.hpp"

namespace toolhost_fixture {

namespace {

using toolhost::types::Json;
using toolhost::types::ToolContext;
using toolhost::types::ToolError;
using toolhost::types::ToolOutcome;
using toolhost::types::ToolSpec;

// The default argument gives an object schema with no properties, which the tools without declared
// arguments use.
Json object_schema(Json properties = Json::object()) {
  return Json{{"type", "object"}, {"properties", std::move(properties)}};
}

// A missing, non-integer or non-object input counts as 0, so callers can pass the arguments
// unchecked. A negative number is passed on as it is: a sleep then returns at once, and a gate's
// deadline has already passed.
std::int64_t ms_of(const Json& args) {
  return args.is_object() && args.contains("ms") && args["ms"].is_number_integer() ? args["ms"].get<std::int64_t>() : 0;
}

// Sleeps before it writes, so a test can have a second call arrive while this one is still under
// way and its line is not yet in the file. A call without "line" still appends an empty line and
// reports "appended" as "".
ToolOutcome append(const ToolContext& context, const Json& args) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms_of(args)));
  const std::string line = args.is_object() ? args.value("line", std::string()) : std::string();
  if (auto s = base::atomic_file::append_to_file(appended_file(context.root), line + "\n"); !s) {
    return ToolError::make(-32001, "cannot append: " + s.message(), "io");
  }
  Json out{{"appended", line}};
  // Copies the caller's warning into the result under the key that the mutation hook in with_tools
  // looks for. The two names must stay the same, or the warning no longer reaches the hook.
  if (args.is_object() && args.contains("warning")) out["request_warning"] = args["warning"];
  return out;
}

// A call that runs until the test lets it end: the test waits for gate.started, so it
// knows the call runs, and a call still running when it answers another proves that
// the two ran at once. "released" is false when the time ran out instead.
ToolOutcome gate(const ToolContext& context, const Json& args) {
  // The marker is written before the deadline is computed, so the time spent writing it does not
  // shorten the wait.
  if (auto s = base::atomic_file::write_file_atomic(context.root / "gate.started", ""); !s) {
    return ToolError::make(-32001, "cannot start the gate: " + s.message(), "io");
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms_of(args));
  bool released = false;
  // The file is checked before the clock, so a gate.release that already exists gives true even
  // with ms 0. With ms 0 and no file the loop makes one check, does not sleep and returns false. A
  // gate.release left over from an earlier call opens the next gate at once, so a test that uses
  // two gates in one root must remove it in between.
  while (!(released = std::filesystem::exists(context.root / "gate.release")) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Json{{"released", released}};
}

// Takes the configuration by value and moves it through the builder chain, so the caller's copy is
// handed over and the finished one comes back. A tool added here appears in both the product-like
// and the code-map-like server.
toolhost::server::ServerConfig with_tools(toolhost::server::ServerConfig config) {
  return std::move(config)
      .tool(ToolSpec::read("test_simple_text", "Returns a fixed text.", object_schema(),
                           [](const ToolContext&, const Json&) -> ToolOutcome {
                             return Json("This is a simple text response for testing.");
                           }))
      .tool(ToolSpec::read("echo", "Returns its arguments.", object_schema(),
                           [](const ToolContext&, const Json& args) -> ToolOutcome { return args; }))
      .tool(ToolSpec::read("sleep", "Sleeps for ms milliseconds.", object_schema({{"ms", {{"type", "integer"}}}}),
                           [](const ToolContext&, const Json& args) -> ToolOutcome {
                             std::this_thread::sleep_for(std::chrono::milliseconds(ms_of(args)));
                             // Reports the requested time, not a measured one: a call without ms
                             // answers 0, and a negative ms comes back unchanged though nothing
                             // was slept.
                             return Json{{"slept_ms", ms_of(args)}};
                           }))
      .tool(ToolSpec::read("gate", "Writes gate.started, then waits for gate.release (up to ms milliseconds).",
                           object_schema({{"ms", {{"type", "integer"}}}}), gate))
      .tool(ToolSpec::write("write_gate",
                            "On the write lane: writes gate.started, then waits for gate.release (up to ms "
                            "milliseconds).",
                            object_schema({{"ms", {{"type", "integer"}}}}), gate))
      .tool(ToolSpec::write("append_line", "Appends a line to appended.txt.",
                            object_schema({{"line", {{"type", "string"}}}}), append))
      .tool(ToolSpec::read("lane_sleep", "Sleeps on the slow lane.", object_schema({{"ms", {{"type", "integer"}}}}),
                           [](const ToolContext&, const Json& args) -> ToolOutcome {
                             std::this_thread::sleep_for(std::chrono::milliseconds(ms_of(args)));
                             return Json{{"lane", "slow"}, {"slept_ms", ms_of(args)}};
                           })
                .with_execution(toolhost::types::Lane{"slow"}))
      .tool(ToolSpec::read("throws", "Throws.", object_schema(),
                           [](const ToolContext&, const Json&) -> ToolOutcome { throw std::runtime_error("boom"); }))
      .tool(ToolSpec::dynamic(
          "dynamic_append", "Appends a line when write is true.", object_schema(),
          [](const Json& args) { return args.is_object() && args.value("write", false); },
          [](const ToolContext& context, const Json& args) -> ToolOutcome {
            // The same test as in the predicate above. The two must agree, or a call declared as a
            // read would append to the file.
            if (args.is_object() && args.value("write", false)) return append(context, args);
            return Json{{"wrote", false}};
          }))
      .tool(ToolSpec::dynamic(
          "panicky_predicate", "Its write predicate throws when panic is true.", object_schema(),
          [](const Json& args) -> bool {
            // Only a "panic" of true throws here; otherwise the predicate says the call is no
            // write and the handler answers "ran".
            if (args.is_object() && args.value("panic", false)) throw std::runtime_error("predicate exploded");
            return false;
          },
          [](const ToolContext&, const Json&) -> ToolOutcome { return Json{{"ran", true}}; }))
      .tool(ToolSpec::read("tool_error", "Fails with a tool error.", object_schema(),
                           [](const ToolContext&, const Json&) -> ToolOutcome {
                             return ToolError::make(-32050, "refused by the tool", "refused")
                                 .with_data(Json{{"why", "always"}});
                           }))
      .tool(ToolSpec::read("test_error_handling", "Always fails (the conformance suite's error scenario).",
                           object_schema(), [](const ToolContext&, const Json&) -> ToolOutcome {
                             return ToolError::make(-32603, "This tool intentionally returns an error for testing",
                                                    "internal");
                           }))
      .with_mutation_hook([](const ToolContext&, std::string_view, Json& result) -> std::optional<std::string> {
        // Only a string becomes a warning; a number or an object under this key gives none. The
        // key is read but not removed, so it also stays in the result.
        if (result.is_object() && result.contains("request_warning") && result["request_warning"].is_string()) {
          return result["request_warning"].get<std::string>();
        }
        return std::nullopt;
      });
}

}  // namespace

// The hooks capture the root by value, because they are kept in the returned configuration and may
// run long after the caller's path is gone. The owner arguments are the exact four-word command
// line, program name included, that run_owner_if_asked accepts.
toolhost::sidecar::SidecarConfig owner_config(const std::filesystem::path& root) {
  using toolhost::sidecar::OwnerHealth;
  using toolhost::sidecar::OwnerHealthState;
  return toolhost::sidecar::SidecarConfig::make("fixture", root, root / "cache")
      .with_owner_args({"--path", root.string(), "mcp-owner"})
      .with_idle_timeout_env("FIXTURE_OWNER_IDLE_TIMEOUT_MS")
      .with_drain([root] {
        // A drain that takes as long as the test wants: held while ROOT/drain-hold exists.
        for (int i = 0; i < 12000 && std::filesystem::exists(root / "drain-hold"); ++i) {
          // 12000 rounds of 5 ms bound the hold at about 60 seconds, so a forgotten drain-hold
          // file cannot keep the owner alive for good. The loop ends the same way on release and
          // on time-out, and drained.txt gets its line in both cases.
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        (void)base::atomic_file::append_to_file(root / "drained.txt", "drained\n");
      })
      .with_health([root]() -> OwnerHealth {
        auto text = base::atomic_file::read_file(root / "health");
        // A file that cannot be read counts as "ready", and so does a word that none of the
        // branches below knows. Trimming lets a test write the word with a final newline.
        const std::string word = text.ok() ? std::string(base::unicode::trim_view(*text)) : std::string("ready");
        if (word.rfind("unhealthy", 0) == 0) {
          // 9 is the length of "unhealthy": "unhealthy disk full" leaves " disk full", trimmed to
          // "disk full". The bare word leaves an empty detail, since substr may start at the very
          // end of the string.
          return {OwnerHealthState::Unhealthy, std::string(base::unicode::trim_view(word.substr(9)))};
        }
        if (word.rfind("block", 0) == 0) {
          // 5 is the length of "block", and atoi skips the space after it: "block 3" sleeps 3
          // seconds. Without a number it yields 0 and the answer comes at once.
          std::this_thread::sleep_for(std::chrono::seconds(std::atoi(word.c_str() + 5)));
          return {OwnerHealthState::Ready, std::nullopt};
        }
        if (word == "panic") throw std::runtime_error("health is broken");
        return {OwnerHealthState::Ready, std::nullopt};
      });
}

// The server is built and the pid recorded before run_owner_server is called, so owners.txt also
// counts processes that fail to start. The line handler holds its own copy of the server object.
int run_owner(const std::filesystem::path& root) {
  const auto server = toolhost::server::McpServer::make(product_like(root));
  (void)base::atomic_file::append_to_file(root / "owners.txt", std::to_string(::getpid()) + "\n");
  const auto failed = toolhost::sidecar::run_owner_server(
      owner_config(root),
      [root]() -> base::Status {
        // The failure is checked before the delay, so with both files present the start fails at
        // once instead of sleeping first.
        if (std::filesystem::exists(root / "fail-start")) return base::error("the start hook was told to fail");
        // A start as slow as a loaded machine makes it.
        if (auto slow = base::atomic_file::read_file(root / "slow-start"); slow.ok()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(slow->c_str())));
        }
        return base::ok();
      },
      [server](std::string_view line) { return server.handle_line(line); });
  if (failed.ok()) return 0;
  std::fprintf(stderr, "fixture mcp-owner error: %s\n", failed.message().c_str());
  return 1;
}

// Looks for the word at any position, so a malformed owner command line also ends here and does
// not fall through to the caller's main. With "prog --path /r mcp-owner", argc is 4 and the word
// is at index 3, so the owner of /r runs; one argument more or less keeps code 2.
void run_owner_if_asked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "mcp-owner") != 0) continue;
    int code = 2;
    if (argc == 4 && i == 3 && std::strcmp(argv[1], "--path") == 0) code = run_owner(argv[2]);
    // _exit does not flush stdio buffers, so pending output would be lost without this.
    std::fflush(nullptr);
    ::_exit(code);
  }
}

std::filesystem::path appended_file(const std::filesystem::path& root) { return root / "appended.txt"; }

toolhost::server::ServerConfig product_like(const std::filesystem::path& root) {
  return with_tools(toolhost::server::ServerConfig::make("fixture", "1.0.0", root))
      .with_instructions("A test server.")
      .annotate_degraded_reads({"echo", "sleep"});
}

// The two fields are set directly on the named configuration, which then has to be moved into the
// last builder call. A program may still set owner_required afterwards, as the fixture server does
// for its --owner option.
toolhost::server::ServerConfig codemap_like(const std::filesystem::path& root) {
  auto config = with_tools(toolhost::server::ServerConfig::make("fixture-map", "2.0.0", root));
  config.inline_dispatch = true;
  config.owner_required = false;
  // The list is built from the context on each call, so map.md is looked for under the root of
  // that context; the callback captures nothing.
  return std::move(config).with_resources([](const ToolContext& context) {
    return std::vector<toolhost::resources::ResourceEntry>{
        toolhost::resources::ResourceEntry::text("test://static-text", "This is the content of the static text resource.",
                                                 "static-text", "A fixed text.", "text/plain"),
        toolhost::resources::ResourceEntry::file(context.root / "map.md", "map", "The rendered map.", "text/markdown")};
  });
}

}  // namespace toolhost_fixture
