#include "toolhost/src/server_stdio.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/env_setting.hpp"
#include "base/src/parallel.hpp"
#include "base/src/unicode.hpp"
#include "toolhost/src/json_line.hpp"
#include "toolhost/src/sidecar_client.hpp"

namespace toolhost::server {

using sidecar::OwnerEndpoint;
using Events = base::channel::Sender<ServerEvent>;
using Lane = base::channel::Sender<QueuedDispatch>;

namespace {

void write_stderr(const std::string& text) {
  const std::string line = text + "\n";
  (void)base::atomic_file::write_all(2, line);
}

DispatchErrorKind error_kind_of(const std::optional<std::string>& answer) {
  if (!answer) return NotAnError{};
  Json frame;
  if (!json_line::parse(*answer, frame) || !frame.is_object() || !frame.contains("error")) return NotAnError{};
  const Json& error = frame["error"];
  if (error.is_object() && error.contains("data") && error["data"].is_object() && error["data"].contains("kind") &&
      error["data"]["kind"].is_string()) {
    return ErrorKind{error["data"]["kind"].get<std::string>()};
  }
  return ErrorWithoutKind{};
}

// The requests a client cancelled (notifications/cancelled) before they started: a line
// still waiting for its turn is then dropped unrun and unanswered, as a cancelled request
// should be; one already running is answered as usual.
class Cancellations {
 public:
  void cancel(std::string id) {
    std::lock_guard lock(mutex_);
    if (ids_.size() >= kMost) ids_.clear();  // ids of requests long answered, or never sent
    ids_.insert(std::move(id));
  }
  // Whether the queued line was cancelled; its id is forgotten either way.
  bool take(const QueuedDispatch& queued) {
    if (!queued.id_key) return false;
    std::lock_guard lock(mutex_);
    return ids_.erase(*queued.id_key) > 0;
  }

 private:
  static constexpr std::size_t kMost = 4096;
  std::mutex mutex_;
  std::set<std::string> ids_;
};

// The answer of a queued line, or nothing for one cancelled while it waited.
std::optional<std::string> answer_of(Cancellations& cancellations, const McpServer& server,
                                     const QueuedDispatch& queued, const std::optional<OwnerEndpoint>& endpoint) {
  if (cancellations.take(queued)) return std::nullopt;
  return handle_queued(server, queued, endpoint);
}

// Runs queued lines one after another until the queue closes.
void lane_worker(McpServer server, Events events, std::optional<OwnerEndpoint> endpoint,
                 std::shared_ptr<Cancellations> cancellations, base::channel::Receiver<QueuedDispatch> queue) {
  QueuedDispatch queued;
  while (queue.recv(queued)) (void)events.send(ResponseEvent{answer_of(*cancellations, server, queued, endpoint)});
}

}  // namespace

std::size_t most_concurrent() {
  static const std::size_t most = std::clamp<std::size_t>(2 * base::parallel::usable_cpus(), 8, 64);
  return most;
}

std::chrono::milliseconds shutdown_drain(std::string_view prefix) {
  return base::env_setting::milliseconds_setting(fmt::format("{}_MCP_SHUTDOWN_DRAIN_MS", prefix),
                                                 std::chrono::milliseconds(120'000));
}

std::chrono::milliseconds parent_watchdog_interval(std::string_view prefix) {
  return base::env_setting::milliseconds_setting(fmt::format("{}_MCP_PARENT_WATCHDOG_MS", prefix),
                                                 std::chrono::milliseconds(1000));
}

std::optional<std::string> handle_queued(const McpServer& server, const QueuedDispatch& queued,
                                         const std::optional<OwnerEndpoint>& endpoint) {
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::string> answer = handle_line_contained(server, queued.line, endpoint);
  const ServerConfig& config = server.config();
  if (config.dispatch_observer && queued.tool) {
    const auto end = std::chrono::steady_clock::now();
    DispatchRecord record;
    record.tool = queued.tool->name;
    if (endpoint) record.owner_generation = endpoint->generation;
    record.route = queued.tool->route;
    record.error_kind = error_kind_of(answer);
    record.queued = start - queued.enqueued_at;
    record.total = end - queued.enqueued_at;
    (endpoint ? record.forwarded : record.local) = end - start;
    record.mutating = queued.tool->mutating;
    record.via_owner = endpoint.has_value() && config.sidecar.has_value();
    try {
      (*config.dispatch_observer)(record);
    } catch (...) {
      // An observer that fails changes nothing of the answer.
    }
  }
  return answer;
}

struct Dispatch::Shared {
  Shared(McpServer s, Events e, std::optional<OwnerEndpoint> ep)
      : server(std::move(s)), events(std::move(e)), endpoint(std::move(ep)) {}

  McpServer server;
  Events events;
  std::optional<OwnerEndpoint> endpoint;
  std::shared_ptr<Cancellations> cancellations = std::make_shared<Cancellations>();
  std::mutex mutex;                  // guards the lanes
  std::optional<Lane> serial;        // started with the dispatcher, again on first use if that failed
  std::map<std::string, Lane> lanes;  // named lanes, created on first use
  // Lines that run at once: at most most_concurrent() threads, each taking the next waiting
  // line when its own is answered, so a burst of a thousand calls makes no thousand threads.
  // A thread out of work waits a while for the next line before it ends (`concurrent_idle`
  // of them now): one that ended lives on briefly beside the thread a new line would start.
  std::size_t concurrent_running = 0;
  std::size_t concurrent_idle = 0;
  std::deque<QueuedDispatch> concurrent_waiting;
  std::condition_variable concurrent_wake;

  // The sender of a lane, starting its worker when there is none; nothing when no
  // thread could be started.
  std::optional<Lane> lane(const std::string* name) {
    std::lock_guard lock(mutex);
    if (name == nullptr && serial) return serial;
    if (name != nullptr) {
      if (auto it = lanes.find(*name); it != lanes.end()) return it->second;
    }
    auto [sender, receiver] = base::channel::unbounded<QueuedDispatch>();
    try {
      std::thread(lane_worker, server, events, endpoint, cancellations, std::move(receiver)).detach();
    } catch (const std::system_error&) {
      return std::nullopt;
    }
    if (name == nullptr) {
      serial = sender;
    } else {
      lanes.emplace(*name, sender);
    }
    return sender;
  }
};

namespace {

// How long a concurrent thread out of work waits for the next line before it ends.
constexpr std::chrono::seconds kConcurrentIdle{2};

// Runs `first`, then each waiting line until none has come for a while, answering each.
void concurrent_worker(const std::shared_ptr<Dispatch::Shared>& shared, QueuedDispatch first) {
  QueuedDispatch queued = std::move(first);
  for (;;) {
    (void)shared->events.send(
        ResponseEvent{answer_of(*shared->cancellations, shared->server, queued, shared->endpoint)});
    std::unique_lock lock(shared->mutex);
    ++shared->concurrent_idle;
    shared->concurrent_wake.wait_for(lock, kConcurrentIdle, [&] { return !shared->concurrent_waiting.empty(); });
    --shared->concurrent_idle;
    if (shared->concurrent_waiting.empty()) {
      --shared->concurrent_running;
      return;
    }
    queued = std::move(shared->concurrent_waiting.front());
    shared->concurrent_waiting.pop_front();
  }
}

}  // namespace

Dispatch Dispatch::make(McpServer server, Events events, std::optional<OwnerEndpoint> endpoint) {
  auto shared = std::make_shared<Shared>(std::move(server), std::move(events), std::move(endpoint));
  (void)shared->lane(nullptr);
  return Dispatch(std::move(shared));
}

void Dispatch::dispatch(std::string line) const {
  Shared& s = *shared_;
  const registry::ToolRegistry& registry = s.server.config().registry;
  types::ExecutionPolicy route = types::Concurrent{};
  std::optional<DispatchTool> tool;
  // Whether the line gets an answer (a line that is not JSON gets the parse error), and its id.
  bool answerable = true;
  response::RequestId id;
  std::optional<std::string> id_key;
  {
    Json request;
    json_line::Parsed parsed;
    if (json_line::parse(line, request, &parsed) && request.is_object()) {
      auto id_member = request.find("id");
      answerable = id_member != request.end();
      if (answerable) {
        id = response::RequestId::from_text(json_line::id_text(*id_member, parsed.raw_id));
        id_key = base::json::dump_compact(*id_member);
      }
      auto method = request.find("method");
      auto params = request.find("params");
      if (!answerable && method != request.end() && *method == "notifications/cancelled" && params != request.end() &&
          params->is_object()) {
        if (auto cancelled = params->find("requestId"); cancelled != params->end() && !cancelled->is_null()) {
          s.cancellations->cancel(base::json::dump_compact(*cancelled));
        }
      }
      if (method != request.end() && *method == "tools/call" && params != request.end() && params->is_object()) {
        auto name = params->find("name");
        if (name != params->end() && name->is_string()) {
          auto arguments = params->find("arguments");
          const Json& args = arguments != params->end() ? *arguments : Json();
          const std::string& tool_name = name->get_ref<const std::string&>();
          // A predicate that throws routes the call as a read; its worker answers the panic.
          try {
            route = registry.execution_policy(tool_name, args);
            if (answerable && registry.get(tool_name) != nullptr) {
              tool = DispatchTool{tool_name, route, registry.mutates(tool_name, args)};
            }
          } catch (...) {
            route = types::Concurrent{};
          }
        }
      }
    }
  }
  QueuedDispatch queued{std::move(line), std::move(tool), std::chrono::steady_clock::now(), std::move(id_key)};
  // The answer of a line whose worker could not run it.
  auto refuse = [&](std::string message) {
    std::optional<std::string> frame;
    if (answerable) frame = response::error_frame_kinded(id, -32603, std::move(message), "internal");
    (void)s.events.send(ResponseEvent{std::move(frame)});
  };
  if (std::holds_alternative<types::Concurrent>(route)) {
    {
      std::lock_guard lock(s.mutex);
      if (s.concurrent_waiting.size() < s.concurrent_idle || s.concurrent_running >= most_concurrent()) {
        s.concurrent_waiting.push_back(std::move(queued));
        s.concurrent_wake.notify_one();
        return;
      }
      ++s.concurrent_running;
    }
    try {
      std::thread([shared = shared_](QueuedDispatch q) { concurrent_worker(shared, std::move(q)); }, std::move(queued))
          .detach();
    } catch (const std::system_error&) {
      {
        std::lock_guard lock(s.mutex);
        --s.concurrent_running;
      }
      refuse("failed to spawn thread");
    }
    return;
  }
  const auto* named = std::get_if<types::Lane>(&route);
  auto lane = s.lane(named != nullptr ? &named->name : nullptr);
  if (!lane) return refuse("failed to spawn thread");
  if (!lane->send(std::move(queued))) refuse("Internal error: the dispatch lane has stopped");
}

namespace {

// Lines of standard input, then Eof (also for a read error).
void read_stdin(Events events) {
  std::string pending;
  char buffer[65536];
  auto send_line = [&](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!base::unicode::is_valid_utf8(line)) return events.send(UnreadableLineEvent{});
    return events.send(LineEvent{std::move(line)});
  };
  // Past the limit the rest of the line is dropped as it comes, so memory stays bounded.
  bool too_long = false;
  auto take = [&](const char* bytes, std::size_t size) {
    if (too_long) return;
    if (pending.size() + size > kMaxLineBytes) {
      too_long = true;
      std::string().swap(pending);
      return;
    }
    pending.append(bytes, size);
  };
  auto finish_line = [&] {
    if (too_long) {
      too_long = false;
      return events.send(UnreadableLineEvent{.too_long = true});
    }
    return send_line(std::exchange(pending, std::string()));
  };
  for (;;) {
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::size_t from = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
      if (buffer[i] != '\n') continue;
      take(buffer + from, i - from);
      from = i + 1;
      if (!finish_line()) return;
    }
    take(buffer + from, static_cast<std::size_t>(n) - from);
  }
  if ((!pending.empty() || too_long) && !finish_line()) return;
  (void)events.send(EofEvent{});
}

void watch_parent(Events events, pid_t parent, std::chrono::milliseconds interval) {
  for (;;) {
    const pid_t now = ::getppid();
    if (now < 2 || now != parent) break;
    std::this_thread::sleep_for(interval);
  }
  (void)events.send(ParentGoneEvent{});
}

}  // namespace

int run_stdio(McpServer server) {
  const ServerConfig& config = server.config();
  std::optional<OwnerEndpoint> endpoint;
  if (config.sidecar) {
    auto ensured = sidecar::ensure_owner_process(*config.sidecar);
    if (ensured.ok()) {
      endpoint = std::move(*ensured);
    } else if (config.owner_required) {
      write_stderr(fmt::format("{} mcp error: {}", config.name, ensured.message()));
      return 1;
    } else {
      write_stderr(fmt::format("{} mcp: running without a resident owner ({})", config.name, ensured.message()));
    }
  }
  // A closed standard output then fails the write instead of killing the process.
  ::signal(SIGPIPE, SIG_IGN);

  auto [events, queue] = base::channel::unbounded<ServerEvent>();
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  try {
    std::thread(read_stdin, events).detach();
    std::thread(watch_parent, events, parent, parent_watchdog_interval(config.env_prefix)).detach();
  } catch (const std::system_error&) {
    write_stderr(fmt::format("{} mcp error: failed to spawn thread", config.name));
    return 1;
  }

  std::optional<Dispatch> dispatch;
  if (!config.inline_dispatch) dispatch = Dispatch::make(server, events, endpoint);
  auto write_frame = [](const std::string& frame) {
    std::string out = frame;
    out += '\n';
    return static_cast<bool>(base::atomic_file::write_all(1, out));
  };

  std::size_t in_flight = 0;
  bool draining = false;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  ServerEvent event;
  for (;;) {
    if (deadline) {
      if (queue.recv_until(event, *deadline) != base::channel::Received::Value) break;
    } else if (!queue.recv(event)) {
      break;
    }
    if (auto* line = std::get_if<LineEvent>(&event)) {
      if (base::unicode::is_blank(line->line)) continue;
      if (!dispatch) {
        if (auto answer = handle_line_contained(server, line->line, endpoint); answer && !write_frame(*answer)) break;
        continue;
      }
      dispatch->dispatch(std::move(line->line));
      ++in_flight;
    } else if (const auto* unreadable = std::get_if<UnreadableLineEvent>(&event)) {
      const std::string why =
          unreadable->too_long
              ? fmt::format("Parse error: the line is longer than {} bytes and was not read; send smaller arguments",
                            kMaxLineBytes)
              : std::string("Parse error: the line is not valid UTF-8");
      if (!write_frame(response::error_frame_kinded(response::RequestId(), -32700, why, "invalid_input"))) break;
    } else if (std::holds_alternative<EofEvent>(event)) {
      if (in_flight == 0) break;
      deadline = std::chrono::steady_clock::now() + shutdown_drain(config.env_prefix);
      draining = true;
    } else if (std::holds_alternative<ParentGoneEvent>(event)) {
      break;
    } else if (auto* response = std::get_if<ResponseEvent>(&event)) {
      const std::size_t before = in_flight;
      if (in_flight > 0) --in_flight;
      if (response->frame && !write_frame(*response->frame)) break;
      if (draining && before <= 1) break;
    }
  }
  return 0;
}

}  // namespace toolhost::server
