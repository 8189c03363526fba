#pragma once
// The hub probe: an ordinary client of the product hub and the code-map hub that asks
// each for its tool list and its build, over one raw HTTP/1.1 request per question,
// and says whether the hub answers with the build that is installed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/result.hpp"
#include "toolhost/src/http.hpp"

namespace olvet::mcp::probe {

inline constexpr toolhost::http::Hub kMorvexHub{"morvex", 7978};
// The hub's own request limit: a longer reply is no answer.
inline constexpr std::size_t kMaxReplyBytes = 8388608;
inline constexpr std::string_view kToolsListBody = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
inline constexpr std::string_view kInitializeBody =
    R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})";

struct Answering {
  std::uint64_t tools = 0;
  std::string build;
  friend bool operator==(const Answering&, const Answering&) = default;
};
struct WrongBuild {
  std::string expected;
  std::string reported;
  friend bool operator==(const WrongBuild&, const WrongBuild&) = default;
};
struct Unidentified {
  friend bool operator==(const Unidentified&, const Unidentified&) = default;
};
struct NotRunning {
  std::string reason;
  friend bool operator==(const NotRunning&, const NotRunning&) = default;
};
struct NotUsable {
  std::uint16_t status = 0;
  std::string detail;
  friend bool operator==(const NotUsable&, const NotUsable&) = default;
};

struct ProbeOutcome {
  std::variant<Answering, WrongBuild, Unidentified, NotRunning, NotUsable> kind;

  bool answering() const { return std::holds_alternative<Answering>(kind); }
  // One line for a person, build identities cut to 12 bytes.
  std::string describe() const;
  friend bool operator==(const ProbeOutcome&, const ProbeOutcome&) = default;
};

struct ProbeReport {
  std::string name;
  std::string url;
  ProbeOutcome outcome;
  std::string repair_command;
};

struct Reply {
  std::uint16_t status = 0;
  std::string body;
  friend bool operator==(const Reply&, const Reply&) = default;
};

// The first 12 bytes of a build identity, fewer where that would split a character.
std::string short_identity(std::string_view identity);
// The status and body of a whole reply as read from the socket; the error names `address`.
base::Result<Reply> parse_reply(std::string_view bytes, std::string_view address);
// The text after the first "+" of `result.serverInfo.version` of an initialize reply.
std::optional<std::string> reported_identity(std::string_view body);

// One POST /mcp to 127.0.0.1:port with the bearer token; the reply read whole within one
// 5-second deadline and at most kMaxReplyBytes.
base::Result<Reply> exchange(std::uint16_t port, std::string_view token, std::string_view body);
ProbeOutcome probe(const toolhost::http::Hub& hub, std::uint16_t port, const std::optional<std::string>& expected);
// The product hub on `port` (with this build expected), then the code-map hub on 7978.
std::vector<ProbeReport> probe_all(std::uint16_t port);
// `serve --check`: the report lines on standard output, what to do on standard error; 0 or 1.
int run_check_command(std::uint16_t port);

}  // namespace olvet::mcp::probe
