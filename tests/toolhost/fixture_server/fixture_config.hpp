#pragma once
// The test servers of the tool-server library: a product-like configuration (a
// resident owner in stdio mode, writes on the serial lane, annotated degraded reads)
// and a code-map-like one (inline dispatch, resources), with the same tools. The
// fixture program, the tests, the fuzz target and the benchmarks build them here.
//
// Tools: test_simple_text (a string), echo (its arguments), sleep ({"ms"}),
// append_line ({"line", "ms"?, "warning"?}: sleeps ms, then appends the line to
// ROOT/appended.txt),
// lane_sleep ({"ms"}, lane "slow"), throws, dynamic_append (a write when
// "write" is true), panicky_predicate (its write predicate throws when "panic" is
// true: outside the handler's guard), tool_error (a ToolError with a kind and data),
// test_error_handling (the conformance suite's failing tool: a ToolError).

#include <filesystem>

#include "toolhost/src/server.hpp"

namespace toolhost_fixture {

toolhost::server::ServerConfig product_like(const std::filesystem::path& root);
toolhost::server::ServerConfig codemap_like(const std::filesystem::path& root);

// The resident owner of ROOT: cache ROOT/cache, started as "--path ROOT mcp-owner",
// idle time-out from FIXTURE_OWNER_IDLE_TIMEOUT_MS. Its health hook reads ROOT/health:
// missing or "ready", "unhealthy DETAIL", "block SECONDS" (then ready) or "panic".
// Its drain hook waits while ROOT/drain-hold exists (at most a minute), then appends a
// line to ROOT/drained.txt.
toolhost::sidecar::SidecarConfig owner_config(const std::filesystem::path& root);

// Runs the resident owner of ROOT: the product-like server without an owner of its
// own answers the forwarded lines; the start hook fails when ROOT/fail-start exists
// and first sleeps for the milliseconds that ROOT/slow-start holds.
// Each owner process appends its pid to ROOT/owners.txt just before its election.
// Returns the exit code when it does not serve (1 after "fixture mcp-owner error: {}").
int run_owner(const std::filesystem::path& root);

// For a program that clients start as the fixture's owner (as their own executable):
// when an argument is "mcp-owner", runs the owner for exactly "--path ROOT mcp-owner"
// and ends the process with its exit code, or with 2 for any other arguments, so
// that an owner never runs the program's own work (its tests, say). Otherwise returns.
void run_owner_if_asked(int argc, char** argv);

// The file the write tools append to.
std::filesystem::path appended_file(const std::filesystem::path& root);

}  // namespace toolhost_fixture
