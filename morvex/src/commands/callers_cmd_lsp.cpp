// The language-server pass of `callers` and its client.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/repo_paths.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/callers_cmd.hpp"
#include "morvex/src/path_utils.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::commands::callers_cmd {

namespace {

namespace fs = std::filesystem;
using base::json::Json;
using Clock = std::chrono::steady_clock;

// Takes unsigned char because a plain char may be signed; explicit ranges keep the answer
// independent of the locale.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Returns -1 for a non-digit, so percent_decode must test both digits before it combines them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every %XX as its byte; a "%" without two hex digits stays.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound keeps both digits inside the text, so a trailing "%4" is copied as it stands. For
    // "%2F" the byte is 2 * 16 + 15 = 47, a "/", and the index skips the two digits. Decoded
    // output is not scanned again, so "%2541" yields "%41" and not "A".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The id of a message as a signed 64-bit integer, when it is an integer in that range.
std::optional<std::int64_t> integer_id(const Json& message) {
  const auto it = message.find("id");
  if (it == message.end()) return std::nullopt;
  // The unsigned case comes first because a value above INT64_MAX read directly as signed would
  // turn into a negative number and could match the wrong id.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

Json request(std::uint64_t id, std::string_view method, Json params) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

Json notification(std::string_view method, Json params) {
  return Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// Where a references request points. Both numbers follow the protocol's zero-based positions, and
// the column counts UTF-16 units, not bytes.
struct Target {
  std::string uri;
  std::uint32_t line = 0;  // 0-based
  std::uint32_t column = 0;
};

}  // namespace

base::Result<std::string> path_uri(const fs::path& path) {
  std::error_code ec;
  // Canonicalising resolves symbolic links and needs the path to exist, so a deleted file ends
  // here with an error. location_key compares against a canonical root, so both directions use the
  // same spelling.
  const fs::path canonical = fs::canonical(path, ec);
  if (ec) return base::error(fmt::format("cannot canonicalise {}: {}", path.string(), ec.message()));
  std::string text = base::unicode::to_valid_utf8(canonical.native());
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (!text.starts_with('/')) text.insert(text.begin(), '/');
  std::string out = "file://";
  out.reserve(out.size() + text.size());
  for (const char c : text) {
    // Widening through unsigned char keeps bytes above 0x7F positive: "é" is the bytes C3 A9 and
    // becomes "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || unreserved(byte)) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

std::optional<std::pair<std::string, std::uint32_t>> location_key(const Json& location, const fs::path& root) {
  if (!location.is_object()) return std::nullopt;
  const auto uri = location.find("uri");
  if (uri == location.end() || !uri->is_string()) return std::nullopt;
  const std::string& text = uri->get_ref<const std::string&>();
  if (!text.starts_with("file://")) return std::nullopt;
  // Walks range, start, line one level at a time, checking that each level is an object before
  // looking inside, so a malformed answer gives none instead of an exception.
  const Json* line = &location;
  for (const char* key : {"range", "start", "line"}) {
    if (!line->is_object()) return std::nullopt;
    const auto it = line->find(key);
    if (it == line->end()) return std::nullopt;
    line = &*it;
  }
  if (!line->is_number_unsigned() && !(line->is_number_integer() && line->get<std::int64_t>() >= 0)) {
    return std::nullopt;
  }
  const std::uint64_t index = line->get<std::uint64_t>();
  if (index >= UINT32_MAX) return std::nullopt;
  const std::string decoded = percent_decode(std::string_view(text).substr(7));
  const std::optional<std::string> below = base::repo_paths::below(decoded, root.native());
  if (!below) return std::nullopt;
  std::string relative = base::unicode::to_valid_utf8(*below);
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return std::pair{std::move(relative), static_cast<std::uint32_t>(index + 1)};
}

std::optional<std::uint32_t> utf16_column(std::string_view line, std::string_view needle) {
  const std::size_t at = line.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  std::uint32_t units = 0;
  // The loop has no increment of its own: decode_utf8 moves pos past each character. Code points
  // from 0x10000 up need a surrogate pair, so a needle after one four-byte character and a space
  // is at column 3, though its byte offset is 5.
  for (std::size_t pos = 0; pos < at;) {
    units += base::unicode::decode_utf8(line, pos) >= 0x10000 ? 2 : 1;
  }
  return units;
}

// ----- the session ----------------------------------------------------------------

MiniLspSession::MiniLspSession() = default;

MiniLspSession::~MiniLspSession() { close(); }

bool MiniLspSession::start(base::process::LiveChild server, const fs::path& project_root) {
  // Ownership is taken before anything can fail, so each error path below can end the server
  // through child.
  child = std::move(server);
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    base::process::end(child);
    return false;
  }
  wake_read.reset(wake[0]);
  wake_write.reset(wake[1]);
  // The sender moves into the reader thread, so the channel closes when that thread finishes and a
  // waiting receiver learns that the output has ended.
  auto [sender, receiver] = base::channel::unbounded<Json>();
  incoming.emplace(std::move(receiver));
  try {
    reader = std::thread(run_lsp_reader, child.take_output(), std::move(sender), wake_read.get());
  } catch (const std::system_error&) {
    close();  // the output went with the thread's arguments
    return false;
  }
  std::error_code ec;
  root = fs::canonical(project_root, ec);
  if (ec) {
    close();
    return false;
  }
  // Set last: on the failure paths above, close() still ends the server and cleans up, but sends
  // no shutdown messages.
  connected = true;
  return true;
}

bool MiniLspSession::write_json(const Json& message) {
  // The header must give the length in bytes, which is what size() returns, not a count of
  // characters.
  const std::string body = base::json::dump_compact(message);
  return base::process::write_input(child, fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body));
}

std::optional<Json> MiniLspSession::read_response(std::int64_t id, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  while (incoming) {
    // The deadline is fixed once and checked before every receive, so a server that keeps sending
    // notifications cannot stretch the wait.
    if (Clock::now() >= deadline) return std::nullopt;
    Json message;
    if (incoming->recv_until(message, deadline) != base::channel::Received::Value) return std::nullopt;
    if (message.is_object() && integer_id(message) == id) return message;
    handle_async(message);
  }
  return std::nullopt;
}

// A message without a method is dropped. That covers a late response to a request whose wait
// already ran out, which would otherwise be taken for the next answer.
void MiniLspSession::handle_async(const Json& message) {
  if (!message.is_object()) return;
  const auto method = message.find("method");
  if (method == message.end() || !method->is_string()) return;
  // An id next to a method marks a request from the server. It gets a reply with the id echoed in
  // its own type, since a server may block until it is answered.
  if (const auto id = message.find("id"); id != message.end()) {
    (void)write_json(Json{{"jsonrpc", "2.0"}, {"id", *id}, {"result", nullptr}});
    return;
  }
  const std::string& name = method->get_ref<const std::string&>();
  const auto params = message.find("params");
  const Json none;
  const Json& p = params == message.end() ? none : *params;
  if (name == "$/progress") {
    track_progress(p);
  } else if (name == "experimental/serverStatus" || name == "rust-analyzer/serverStatus") {
    if (!p.is_object()) return;
    const auto q = p.find("quiescent");
    const auto health = p.find("health");
    // Only the health text "error" holds back the idle state; an absent or non-text health counts
    // as healthy. Once quiescent is set, nothing in the session clears it.
    const bool healthy = health == p.end() || !health->is_string() || health->get_ref<const std::string&>() != "error";
    if (q != p.end() && q->is_boolean() && q->get<bool>() && healthy) quiescent = true;
  }
}

// Keeps the set of running tasks by token, with number tokens stored as their text, so 7 becomes
// "7". Kinds other than "begin" and "end" change nothing, and an "end" for an unknown token is
// harmless.
void MiniLspSession::track_progress(const Json& params) {
  if (!params.is_object()) return;
  const auto token = params.find("token");
  if (token == params.end()) return;
  std::string key;
  if (token->is_string()) {
    key = token->get<std::string>();
  } else if (token->is_number()) {
    key = token->dump();
  } else {
    return;
  }
  const auto value = params.find("value");
  if (value == params.end() || !value->is_object()) return;
  const auto kind = value->find("kind");
  if (kind == value->end() || !kind->is_string()) return;
  if (kind->get_ref<const std::string&>() == "begin") {
    // Stays true after the task ends, which lets the settling loop tell "all work finished" from
    // "no work started yet", as active_progress is empty in both cases.
    progress_begun = true;
    active_progress.insert(std::move(key));
  } else if (kind->get_ref<const std::string&>() == "end") {
    active_progress.erase(key);
  }
}

// Clearing connected first keeps a second call, such as the destructor's after an explicit close,
// from sending the farewell again. The replies are not awaited. The server is ended and the wake
// pipe closed before the join, because the reader may still be blocked on output; wake_read goes
// after the join, as the thread uses that descriptor without owning it.
void MiniLspSession::close() {
  if (connected) {
    connected = false;
    (void)write_json(request(take_id(), "shutdown", nullptr));
    (void)write_json(notification("exit", nullptr));
  }
  base::process::end(child);
  wake_write.reset();
  if (reader.joinable()) reader.join();
  wake_read.reset();
  incoming.reset();
}

// ----- the pass -------------------------------------------------------------------

ResolvedSet resolve_candidates_with_lsp(const fs::path& root, std::string_view symbol,
                                        const std::vector<const index::SymbolEntry*>& seeds,
                                        const std::vector<CallerCandidate>& candidates, const LspLimits& limits) {
  // Checked first so that a symbol without Rust seeds costs no process start.
  const bool rust = std::any_of(seeds.begin(), seeds.end(), [](const auto* s) { return s->file.ends_with(".rs"); });
  if (!rust) return {};
  const auto program = find_on_path({"rust-analyzer"});
  if (!program) return {};
  base::process::Command command{program->string(), {}};
  command.cwd = root.string();
  auto started = base::process::start_live(command);
  auto* server = std::get_if<base::process::LiveChild>(&started);
  if (server == nullptr) return {};
  // From here on every early return relies on the destructor to end the server and join the
  // reader.
  MiniLspSession session;
  if (!session.start(std::move(*server), root)) return {};

  // The handshake.
  const auto root_uri = path_uri(root);
  if (!root_uri.ok()) return {};
  const Json capabilities = {{"window", {{"workDoneProgress", true}}},
                             {"experimental", {{"serverStatusNotification", true}}}};
  const std::uint64_t init = session.take_id();
  const Json params = {{"processId", ::getpid()}, {"rootUri", *root_uri}, {"capabilities", capabilities}};
  if (!session.write_json(request(init, "initialize", params))) return {};
  if (!session.read_response(static_cast<std::int64_t>(init), limits.handshake)) return {};
  if (!session.write_json(notification("initialized", Json::object()))) return {};

  // The positions the name search found; confirmed references are filtered against them at the
  // end.
  ResolvedSet keys;
  for (const CallerCandidate& c : candidates) keys.emplace(c.file, c.line);

  // The documents and the positions to ask about.
  std::vector<Target> targets;
  for (const index::SymbolEntry* seed : seeds) {
    if (!seed->file.ends_with(".rs") || !path_utils::names_a_file_inside(seed->file)) continue;
    const fs::path path = root / seed->file;
    auto text = base::atomic_file::read_regular_file(path);
    if (!text.ok() || !base::unicode::is_valid_utf8(*text)) continue;
    const std::vector<std::string_view> lines = tarnwick::lines::split_lines(*text);
    const std::uint32_t first = std::max<std::uint32_t>(seed->start_line, 1);
    const std::uint64_t count =
        seed->end_line < seed->start_line ? 1 : std::uint64_t{seed->end_line} - seed->start_line + 1;
    std::optional<Target> target;
    for (std::uint64_t i = 0; i < count && first - 1 + i < lines.size(); ++i) {
      const std::size_t index = first - 1 + i;
      // The first line of the seed's range holding the symbol's text supplies the position; a seed
      // whose range no longer holds it is skipped.
      if (const auto column = utf16_column(lines[index], symbol)) {
        target = Target{{}, static_cast<std::uint32_t>(index), *column};
        break;
      }
    }
    if (!target) continue;
    const auto uri = path_uri(path);
    if (!uri.ok()) continue;
    target->uri = *uri;
    const Json document = {{"uri", *uri}, {"languageId", "rust"}, {"version", 1}, {"text", *text}};
    (void)session.write_json(notification("textDocument/didOpen", {{"textDocument", document}}));
    targets.push_back(std::move(*target));
  }

  // Settling: until the server says it is idle, the deadline passes, or nothing comes.
  const auto deadline = Clock::now() + limits.settle;
  while (!session.quiescent) {
    const auto now = Clock::now();
    if (now >= deadline) break;
    auto until = deadline;
    // The silence limit applies only once some progress began and all of it ended, and it restarts
    // with each message. With the default limits, work that ends 5 s in and is followed by silence
    // stops the loop at about 5.4 s instead of 30 s.
    if (session.progress_begun && session.active_progress.empty()) {
      until = std::min(until, now + limits.quiet_after_progress);
    }
    Json message;
    if (session.incoming->recv_until(message, until) != base::channel::Received::Value) break;
    session.handle_async(message);
  }

  // The references of each target.
  ResolvedSet resolved;
  for (const Target& target : targets) {
    const std::uint64_t id = session.take_id();
    const Json ask = {{"textDocument", {{"uri", target.uri}}},
                      {"position", {{"line", target.line}, {"character", target.column}}},
                      {"context", {{"includeDeclaration", false}}}};
    if (!session.write_json(request(id, "textDocument/references", ask))) continue;
    const auto answer = session.read_response(static_cast<std::int64_t>(id), limits.references);
    if (!answer) continue;
    const auto result = answer->find("result");
    // A null result or an error response has no array to read, so the target adds nothing and the
    // next one is still asked.
    if (result == answer->end() || !result->is_array()) continue;
    std::vector<std::pair<std::string, std::uint32_t>> found;
    // An answer counts in full or not at all: one location that location_key cannot place below
    // the root discards the whole answer for this target, but not those of others.
    bool whole = true;
    for (const Json& location : *result) {
      auto key = location_key(location, session.root);
      if (!key) {
        whole = false;
        break;
      }
      found.push_back(std::move(*key));
    }
    if (!whole) continue;
    for (auto& key : found) {
      if (keys.contains(key)) resolved.insert(std::move(key));
    }
  }
  session.close();
  return resolved;
}

}  // namespace morvex::commands::callers_cmd
