// The hub probe. The client is a raw HTTP/1.1 exchange of our own: the request bytes are
// fixed, and the reply is whatever listens on the port, so it is read under one deadline
// and one size cap.
#include "src/mcp/probe.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/json.hpp"
#include "base/src/unicode.hpp"
#include "src/main_dispatch/build_settings.hpp"
#include "src/mcp/mod.hpp"
#include "toolhost/src/socket.hpp"

namespace olvet::mcp::probe {

namespace fs = std::filesystem;
namespace socket = toolhost::socket;
using Json = base::json::Json;

namespace {

// The connect, each socket timeout and the wait for the reply each start a limit of this length of
// their own, so one exchange can last longer than 5 seconds in total. The timeout messages below
// spell out "5 s" as text and have to change along with this value.
constexpr auto kLimit = std::chrono::seconds(5);

// Takes a plain char and compares it directly, because std::isspace is undefined for negative
// values and the reply text can hold UTF-8 bytes above 0x7F.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The bytes until the peer closes, within one deadline for the whole reply.
base::Result<std::string> read_until_close(int fd) {
  // Grows only by chunks that passed the size check below, so it never holds more than
  // kMaxReplyBytes.
  std::string out;
  char buffer[8192];
  // Fixed once before the loop, so a peer that trickles one byte at a time cannot extend it. The
  // steady clock keeps it unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (true) {
    // Worked out afresh on each pass, so time spent in earlier waits and interrupted calls counts.
    // The cast drops fractions: 0.7 ms left becomes 0 and ends as a timeout.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Must come before poll, which takes a negative timeout as "wait without limit".
    if (left <= 0) return base::error("timed out after 5 s");
    // A hangup or socket error also wakes poll without being asked for. The returned flags are not
    // looked at, since the recv below tells data, close and error apart.
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    // A signal is no failure: the loop starts over with the time that is still left.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return base::error(std::strerror(errno));
    if (ready == 0) return base::error("timed out after 5 s");
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::error(std::strerror(errno));
    // An orderly close by the peer is the only successful way out, which is why exchange asks for
    // "Connection: close". A peer that closes without sending anything gives an empty string here,
    // and parse_reply then rejects it.
    if (n == 0) return out;
    // Checked before the append. A reply of exactly 8388608 bytes, or 1024 full buffers of 8192,
    // still passes; one byte more is an error and what was read is dropped.
    if (out.size() + static_cast<std::size_t>(n) > kMaxReplyBytes) {
      return base::error(fmt::format("the reply exceeds {} bytes", kMaxReplyBytes));
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// A failed result becomes an empty string, so its value is never touched.
std::string shown(const base::Result<fs::path>& path) { return path.ok() ? path->string() : std::string(); }

}  // namespace

// Works on bytes, not characters. A 40-digit hash gives its first 12 digits. With eleven ASCII
// bytes followed by a two-byte character, byte 12 is a continuation byte, so the cut moves back to
// 11 and the whole character is left out.
std::string short_identity(std::string_view identity) {
  // Past this check the text has at least 13 bytes, so reading identity[12] below stays in range.
  if (identity.size() <= 12) return std::string(identity);
  std::size_t cut = 12;
  // Back off continuation bytes so that no character is split.
  while (cut > 0 && (static_cast<unsigned char>(identity[cut]) & 0xC0) == 0x80) --cut;
  return std::string(identity.substr(0, cut));
}

// Takes the second whitespace-separated word as the status and everything after the first blank
// line as the body. "HTTP/1.1 200 OK", some headers, a blank line and "{}" give status 200 and
// body "{}". Any status that parses is a success here; judging it is left to probe.
base::Result<Reply> parse_reply(std::string_view bytes, std::string_view address) {
  // The views returned by token point into this string, so it has to outlive them. The body is cut
  // from it too, which means callers get the converted text and not the raw bytes.
  const std::string text = base::unicode::to_valid_utf8(bytes);
  std::size_t pos = 0;
  // Each call moves the shared pos past one word. At the end of the text it returns an empty view,
  // so it can be called on an empty reply.
  auto token = [&]() -> std::string_view {
    while (pos < text.size() && is_space(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !is_space(text[pos])) ++pos;
    return std::string_view(text).substr(start, pos - start);
  };
  // Skips the first word; only the second one decides whether this counts as HTTP.
  token();
  const std::string_view second = token();
  std::uint16_t status = 0;
  // from_chars accepts neither leading spaces nor a plus sign, and reports a number beyond 65535
  // as an error instead of wrapping it.
  const auto [end, ec] = std::from_chars(second.data(), second.data() + second.size(), status);
  // The end check demands that the whole word is a number: "200" passes, while "200x" stops early
  // at the "x" and is refused.
  if (second.empty() || ec != std::errc() || end != second.data() + second.size()) {
    return base::error(fmt::format("{} answered, but not with HTTP", address));
  }
  // The first blank line ends the headers, and the 4 skips its two line breaks. Without one the
  // body is empty but the status is kept, so a bare 401 still reaches probe as a 401.
  const std::size_t split = text.find("\r\n\r\n");
  return Reply{status, split == std::string::npos ? std::string() : text.substr(split + 4)};
}

// Walks down one level at a time and checks each type, because the body may be any JSON or none.
// "1.4.0+abc123" gives "abc123" and "1+a+b" gives "a+b". Every mismatch ends in nullopt, which
// probe turns into Unidentified.
std::optional<std::string> reported_identity(std::string_view body) {
  auto parsed = base::json::parse(body);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  auto result = parsed->find("result");
  if (result == parsed->end() || !result->is_object()) return std::nullopt;
  auto info = result->find("serverInfo");
  if (info == result->end() || !info->is_object()) return std::nullopt;
  auto version = info->find("version");
  if (version == info->end() || !version->is_string()) return std::nullopt;
  // get_ref throws if the value is not a string, so the is_string check above has to stay ahead of
  // it. The reference points into parsed.
  const std::string& text = version->get_ref<const std::string&>();
  const std::size_t plus = text.find('+');
  // A version with no plus sign, such as "1.4.0", or with nothing after it, such as "1.4.0+",
  // names no build. An empty identity is therefore never returned.
  if (plus == std::string::npos || plus + 1 == text.size()) return std::nullopt;
  return text.substr(plus + 1);
}

// Opens a new connection for every call, since the request asks the peer to close after one reply.
// Each stage rewords its error to name the address and what failed. An HTTP error status is not a
// failure here: a 401 or 500 comes back as a normal Reply.
base::Result<Reply> exchange(std::uint16_t port, std::string_view token, std::string_view body) {
  const std::string address = fmt::format("127.0.0.1:{}", port);
  auto parsed = socket::parse_address(address);
  if (!parsed.ok()) return base::reworded(parsed.error(), fmt::format("nothing is listening on {}: {}", address, parsed.message()));
  auto fd = socket::connect_within(*parsed, kLimit);
  if (!fd.ok()) return base::reworded(fd.error(), fmt::format("nothing is listening on {}: {}", address, fd.message()));
  // Set before the first send, so that a peer that accepts the connection but does not read cannot
  // block the sending for good. The overall limit on the reply comes from read_until_close.
  for (auto set : {socket::set_read_timeout, socket::set_write_timeout}) {
    if (auto s = set(fd->get(), kLimit); !s.ok()) {
      return base::reworded(s.error(), fmt::format("cannot set a timeout on {}: {}", address, s.message()));
    }
  }
  // Content-Length is the byte count of body, and the closing header is what lets read_until_close
  // find the end of the reply. The token goes into the header line unchanged, so the caller must
  // pass it without line breaks at its ends.
  const std::string request = fmt::format(
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer {}\r\nContent-Type: "
      "application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      port, token, body.size(), body);
  if (auto sent = socket::send_all(fd->get(), request); !sent.ok()) {
    return base::reworded(sent.error(), fmt::format("cannot send to {}: {}", address, sent.message()));
  }
  auto bytes = read_until_close(fd->get());
  if (!bytes.ok()) return base::reworded(bytes.error(), fmt::format("no answer from {}: {}", address, bytes.message()));
  return parse_reply(*bytes, address);
}

// Needs the token first, then asks for the tool list and last for the build, returning at the
// first step that settles the matter. Every failure becomes one of the outcome kinds, so callers
// have no separate error to handle.
ProbeOutcome probe(const toolhost::http::Hub& hub, std::uint16_t port, const std::optional<std::string>& expected) {
  const auto path = hub.token_path();
  if (!path.ok()) return {NotRunning{path.message()}};
  auto read = base::atomic_file::read_regular_file(*path, 4096);
  if (!read.ok()) return {NotRunning{fmt::format("no serve token at {}; it has never run", path->string())}};
  // A newline at the end of the token file would otherwise end the Authorization header early and
  // spoil the request.
  const std::string token = base::unicode::trim(*read);
  if (token.empty()) return {NotRunning{fmt::format("the serve token at {} is empty", path->string())}};

  auto listed = exchange(port, token, kToolsListBody);
  // Covers everything from a refused connection to a reply that is not HTTP; the reason text tells
  // them apart.
  if (!listed.ok()) return {NotRunning{listed.message()}};
  std::uint64_t tools = 0;
  if (listed->status == 200) {
    auto parsed = base::json::parse(listed->body);
    // Stays null for every wrong shape: invalid JSON, no "result", or no "tools" array. That
    // includes a JSON-RPC error sent with status 200. An empty array is not null and counts as a
    // valid list of 0 tools. The pointer refers into parsed, so it is used only inside this block.
    const Json* list = nullptr;
    if (parsed.ok() && parsed->is_object()) {
      auto result = parsed->find("result");
      if (result != parsed->end() && result->is_object()) {
        auto found = result->find("tools");
        if (found != result->end() && found->is_array()) list = &*found;
      }
    }
    if (list == nullptr) return {NotUsable{200, "the reply was not a JSON-RPC tool list"}};
    tools = list->size();
  } else if (listed->status == 401) {
    // A 401 shows that a process did answer, so the outcome is NotUsable and not NotRunning. The
    // path is looked up to tell the reader which token file was used, with the hub's name as the
    // fallback.
    const auto again = hub.token_path();
    const std::string where = again.ok() ? shown(again) : fmt::format("the {} config directory", hub.name);
    return {NotUsable{401, fmt::format("the token in {} is not the one the running process loaded; restart it", where)}};
  } else {
    // Keeps the received status, so that describe can show, for instance, a 404 or a 500.
    return {NotUsable{listed->status, "the endpoint answered, but not with a tool list"}};
  }

  std::optional<std::string> identity;
  // A second connection with the same token. If it fails, the outcome is still not NotRunning,
  // because the hub has already answered with its tool list; identity simply stays empty.
  if (auto init = exchange(port, token, kInitializeBody); init.ok() && init->status == 200) {
    identity = reported_identity(init->body);
  }
  // Tested before the expected build, so a hub must name its build even when the caller would
  // accept any.
  if (!identity) return {Unidentified{}};
  // Compares the full identities; they are shortened only for display. Without an expected value,
  // any reported build passes.
  if (expected && *identity != *expected) return {WrongBuild{*expected, *identity}};
  return {Answering{tools, *identity}};
}

// Picks the text by the type held in kind. Each kind needs its own overload: one added to the
// variant without a matching operator() here stops the build at std::visit.
std::string ProbeOutcome::describe() const {
  struct Describe {
    std::string operator()(const Answering& a) const {
      return fmt::format("answering ({} tools, build {})", a.tools, short_identity(a.build));
    }
    std::string operator()(const WrongBuild& w) const {
      return fmt::format("answering, but it is build {} \u2014 NOT the {} just installed", short_identity(w.reported),
                         short_identity(w.expected));
    }
    std::string operator()(const Unidentified&) const { return "answering, but it will not say which build it is"; }
    std::string operator()(const NotRunning& n) const { return fmt::format("not running ({})", n.reason); }
    std::string operator()(const NotUsable& n) const {
      return fmt::format("running but not usable (HTTP {}: {})", n.status, n.detail);
    }
  };
  return std::visit(Describe{}, kind);
}

// Asks the hubs one after the other, so their waiting times add up. The order of the entries is
// the order of the report lines.
std::vector<ProbeReport> probe_all(std::uint16_t port) {
  std::vector<ProbeReport> out;
  out.push_back(ProbeReport{std::string(kHub.name), kHub.url_for(port),
                            probe(kHub, port, std::string(main_dispatch::build_settings::build_commit)),
                            "olvet serve --install-service"});
  // The port argument does not apply to this hub, which is asked on its default port. No build is
  // expected of it, so it can never come out as WrongBuild.
  out.push_back(ProbeReport{std::string(kMorvexHub.name), kMorvexHub.default_url(),
                            probe(kMorvexHub, kMorvexHub.default_port, std::nullopt),
                            "morvex serve --install-service"});
  return out;
}

namespace {

// The report lines, and in `errors` what to do about each failing hub.
std::string check_report_text(const std::vector<ProbeReport>& reports, std::string& errors) {
  // Goes through the reports twice: every hub gets a line in out, and only those that are not
  // Answering add to errors. Names are padded to 7 columns, so "olvet" and "morvex" have their
  // addresses start in the same column.
  std::string out;
  for (const auto& r : reports) out += fmt::format("{:<7} {}  {}\n", r.name, r.url, r.outcome.describe());
  // Whatever the caller left in the string must go, because an empty errors is the sign of success
  // both below and in run_check_command.
  errors.clear();
  for (const auto& r : reports) {
    // Here and in the Unidentified case a process already holds the port, so the advice is to stop
    // it before running the repair command.
    if (const auto* wrong = std::get_if<WrongBuild>(&r.outcome.kind)) {
      errors += fmt::format(
          "{} is answering from build {}, which is not the one just installed. Stop the process holding {}, then "
          "run: {}\n",
          r.name, short_identity(wrong->reported), r.url, r.repair_command);
    } else if (std::holds_alternative<Unidentified>(r.outcome.kind)) {
      errors += fmt::format(
          "{} answered but would not say which build it is, so it cannot be confirmed as the one just installed. "
          "Stop the process holding {}, then run: {}\n",
          r.name, r.url, r.repair_command);
    } else if (!r.outcome.answering()) {
      // Reached for NotRunning and NotUsable, whose exact reason is already in the report line.
      errors += fmt::format("{} is not usable. Run: {}\n", r.name, r.repair_command);
    }
  }
  // The sentence speaks of two servers, which fits the two reports probe_all returns; adding a hub
  // there means rewording it.
  if (errors.empty()) {
    out += "\nBoth servers answer. Your agent can reach them without a terminal open.\n";
  } else {
    // The blank line sets the advice apart from the report when both streams end up on one
    // terminal.
    errors = std::string("\n") + errors;
  }
  return out;
}

}  // namespace

// Writes the report before the advice, so they appear in that order on a terminal. The results of
// both writes are ignored: the exit code depends on the probes alone.
int run_check_command(std::uint16_t port) {
  std::string errors;
  const std::string out = check_report_text(probe_all(port), errors);
  (void)base::atomic_file::write_all(1, out);
  // Nothing is written to standard error on success.
  if (errors.empty()) return 0;
  (void)base::atomic_file::write_all(2, errors);
  return 1;
}

}  // namespace olvet::mcp::probe
