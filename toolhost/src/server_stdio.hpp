#pragma once
// The standard input/output transport: one request per input line, one frame per
// output line, in completion order. A reader thread and a parent watchdog feed one
// event queue; the loop thread alone writes standard output; tool calls run by their
// route: writes one at a time on the serial lane, each named lane on its own worker,
// everything else on a thread of its own.
//
// `McpServer::run_stdio` returns while calls may still run on other threads, which
// hold the server's configuration. The program must then end at once with _exit (as
// both programs end every command), not by returning from main or calling exit:
// destructors of statics would run under those threads.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/src/channel.hpp"
#include "toolhost/src/server.hpp"

namespace toolhost::server {

struct LineEvent {
  std::string line;
};
// A line that is not UTF-8, or one past kMaxLineBytes (dropped as it comes, not held):
// answered with a parse error, and the session goes on.
struct UnreadableLineEvent {
  bool too_long = false;
};
// The longest line a stdio server reads: 64 MiB.
inline constexpr std::size_t kMaxLineBytes = 64u << 20;
struct EofEvent {};
struct ParentGoneEvent {};
struct ResponseEvent {
  std::optional<std::string> frame;
};
using ServerEvent = std::variant<LineEvent, UnreadableLineEvent, EofEvent, ParentGoneEvent, ResponseEvent>;

struct DispatchTool {
  std::string name;
  types::ExecutionPolicy route;
  bool mutating = false;
};

struct QueuedDispatch {
  std::string line;
  std::optional<DispatchTool> tool;  // an answerable tools/call of a known tool
  std::chrono::steady_clock::time_point enqueued_at;
  std::optional<std::string> id_key;  // the request's id as compact JSON, when it has one
};

// How many lines of the concurrent route a stdio server runs at once, the rest waiting
// their turn: twice the CPUs the process may use, from 8 to 64 (reads wait on git and files).
std::size_t most_concurrent();

// The scheduler of one stdio server. Copies share it; when the last goes, the lane
// queues close and idle lane workers end.
class Dispatch {
 public:
  // Starts the serial lane's worker.
  static Dispatch make(McpServer server, base::channel::Sender<ServerEvent> events,
                       std::optional<sidecar::OwnerEndpoint> endpoint);
  // Hands the line to its lane or a new thread; its answer comes back as a
  // ResponseEvent. A thread that cannot be started answers the line with -32603.
  void dispatch(std::string line) const;

  struct Shared;

 private:
  explicit Dispatch(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

// Runs one dispatched line (every worker's body): handle_line_contained, then the
// dispatch observer of a tool call. Never throws.
std::optional<std::string> handle_queued(const McpServer& server, const QueuedDispatch& queued,
                                         const std::optional<sidecar::OwnerEndpoint>& endpoint);

// {prefix}_MCP_SHUTDOWN_DRAIN_MS, else 120 s; {prefix}_MCP_PARENT_WATCHDOG_MS, else 1 s.
// A value counts when it is an optional '+' and decimal digits, not 0.
std::chrono::milliseconds shutdown_drain(std::string_view prefix);
std::chrono::milliseconds parent_watchdog_interval(std::string_view prefix);

// Serves standard input/output until end of input (and the drain), a closed
// standard output or the parent's end: 0; 1 when a required owner could not be
// ensured. SIGPIPE is ignored from here on.
int run_stdio(McpServer server);

}  // namespace toolhost::server
