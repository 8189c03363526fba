// The loopback HTTP hub: the request reader over a socket pair, the connection's
// answers in process, the pinned root, the token file, the bind refusal, and the
// fixture's hub over raw sockets (statuses and bodies, bounds, a panicking request,
// the busy frame, the banner and the start-up failures).
#include "toolhost/src/http.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "tests/toolhost/fixture_server/fixture_config.hpp"
#include "tests/toolhost/src/child.hpp"
#include "tests/toolhost/src/round_trip.hpp"

namespace {

namespace http = toolhost::http;
namespace fs = std::filesystem;
using toolhost::types::Json;
using toolhost_test::Child;
using toolhost_test::fixture_program;
using namespace std::chrono_literals;

// Sixty-four lowercase hex digits, the same shape `ensure_token` makes. The in-process tests hand
// it to `http::respond` as the expected token, so a request passes the token check when its bearer
// equals this text in full.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The port the hub in this process answers as.
constexpr std::uint16_t kPort = 7978;

// read_request over a socket pair whose other end sent `bytes` and closed.
base::Result<std::optional<http::Request>> read_bytes(const std::string& bytes) {
  // Both ends are stream sockets in this process, so the reader meets real partial reads and a
  // real end of stream, without a port.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return base::error("socketpair");
  toolhost::socket::Fd ours(pair[0]);
  toolhost::socket::Fd theirs(pair[1]);
  // The bytes go out from a second thread because a long input may not fit the socket's buffer:
  // sending it here before reading could block for good. The shutdown after it is what the reader
  // sees as end of stream. `bytes` is captured by reference, which holds because the thread is
  // joined before this function returns.
  std::thread writer([fd = theirs.get(), &bytes] {
    (void)toolhost::socket::send_all(fd, bytes);
    ::shutdown(fd, SHUT_WR);
  });
  toolhost::socket::Reader reader(ours.get());
  auto request = http::read_request(reader);
  // Our end closes before the join. When `read_request` stops early, as with a head past its
  // limit, the writer may still be blocked on a full buffer. Closing the reading end makes its
  // send fail, so the join can finish; joining first could hang.
  ours.reset();
  writer.join();
  return request;
}

using toolhost_test::post;

// Gives a whole header line with its line end, so it can be put straight into a request head or
// passed to `post` as extra headers.
std::string bearer(std::string_view token = kToken) { return fmt::format("Authorization: Bearer {}\r\n", token); }

// -- read_request --------------------------------------------------------------

TEST(HubReadRequest, ReadsLineHeadersAndBody) {
  // One request carries several rules: header names match in either case, the blanks around the
  // token are dropped, a leading plus is accepted in a length, and the query is split from the
  // path. The lengths are 2 and then 4, and the body has 4 bytes, so a reader that kept the first
  // length would return `{}` instead of `{}{}`.
  auto request = read_bytes(
      "POST /mcp?x=1&root=%2Fsrv%2Fa%20b HTTP/1.1\r\nCONTENT-length: 2\r\nauthorization:  bearer  tok  \r\n"
      "Content-Length: +4\r\n\r\n{}{}");
  ASSERT_TRUE(request.ok()) << request.message();
  ASSERT_TRUE(*request);
  const http::Request& r = **request;
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/mcp");
  EXPECT_EQ(r.bearer, "tok");
  // Decoded from the second query piece: `%2Fsrv%2Fa%20b` becomes `/srv/a b`, and the piece `x=1`
  // before it is passed over.
  EXPECT_EQ(r.pinned_root, "/srv/a b");
  // The later Content-Length wins.
  EXPECT_EQ(r.body, "{}{}");
}

TEST(HubReadRequest, EndOfStreamBeforeALineIsNothing) {
  // A peer that closes without sending is no error. The result is ok and holds no request, which
  // lets the caller tell it from a broken request, whose result carries a message.
  auto request = read_bytes("");
  ASSERT_TRUE(request.ok());
  EXPECT_FALSE(*request);
}

TEST(HubReadRequest, MissingPiecesAndHeadersAreEmpty) {
  // The stream ends here without the blank line that closes a head, and that counts as the end of
  // the headers. The line without a colon is skipped, and the missing target leaves an empty path
  // instead of failing the read.
  auto request = read_bytes("GET\r\nno colon here\r\n");
  ASSERT_TRUE(request.ok()) << request.message();
  EXPECT_EQ((*request)->method, "GET");
  EXPECT_EQ((*request)->path, "");
  EXPECT_FALSE((*request)->bearer);
  EXPECT_FALSE((*request)->pinned_root);
  EXPECT_EQ((*request)->body, "");
}

// The scheme is matched as exactly `Bearer` or `bearer` followed by a space. Another casing,
// another scheme, a bare token or the word alone gives no token. The read itself still succeeds,
// so the refusal is left to the later token check.
TEST(HubReadRequest, BearerNeedsOneOfTwoSpellingsAndOneSpace) {
  struct Case {
    std::string header;
    std::optional<std::string> token;
  };
  for (const Case& c : {Case{"Bearer abc", "abc"}, Case{"bearer abc", "abc"}, Case{"BEARER abc", std::nullopt},
                        Case{"abc", std::nullopt}, Case{"Basic abc", std::nullopt}, Case{"Bearer", std::nullopt}}) {
    auto request = read_bytes("POST /mcp HTTP/1.1\r\nAuthorization: " + c.header + "\r\n\r\n");
    ASSERT_TRUE(request.ok()) << c.header;
    EXPECT_EQ((*request)->bearer, c.token) << c.header;
  }
  // A later Authorization header without a bearer token takes the earlier one away.
  auto request = read_bytes("POST /mcp HTTP/1.1\r\nAuthorization: Bearer abc\r\nAuthorization: abc\r\n\r\n");
  EXPECT_FALSE((*request)->bearer);
}

TEST(HubReadRequest, ContentLengthRules) {
  struct Case {
    std::string value;
    std::string error;
  };
  // A single leading plus is allowed elsewhere in these tests, but a second one is not. The last
  // value is 2 to the power 64, one more than a 64-bit unsigned number holds, so it must be
  // refused instead of wrapping to 0. The message repeats the value as it was sent.
  for (const Case& c : {Case{"-1", "invalid Content-Length: -1"}, Case{"ten", "invalid Content-Length: ten"},
                        Case{"", "invalid Content-Length: "}, Case{"1 2", "invalid Content-Length: 1 2"},
                        Case{"++1", "invalid Content-Length: ++1"},
                        Case{"18446744073709551616", "invalid Content-Length: 18446744073709551616"}}) {
    auto request = read_bytes("POST /mcp HTTP/1.1\r\nContent-Length: " + c.value + "\r\n\r\n");
    ASSERT_FALSE(request.ok()) << c.value;
    EXPECT_EQ(request.message(), c.error);
  }
  // A body past the limit, or one in chunks, is left unread and kept as what it is.
  for (const std::string head : {"Content-Length: 8388609\r\n", "Content-Length: 18446744073709551615\r\n",
                                 "Content-Length: 8388609\r\nContent-Length: 1\r\n",
                                 "Transfer-Encoding: chunked\r\n"}) {
    // The three bytes after the head are there to show that they stay out of `body`. In the third
    // head the length 8388609 is followed by 1, and the large one is still reported: a later
    // length does not undo one past the limit, although it replaces one within it.
    auto request = read_bytes("POST /mcp HTTP/1.1\r\n" + head + "\r\nxyz");
    ASSERT_TRUE(request.ok() && request->has_value()) << head;
    const http::Request& r = **request;
    EXPECT_EQ(r.body, "") << head;
    EXPECT_EQ(r.chunked, head.starts_with("Transfer")) << head;
    // The expected size follows from the head: none for the chunked one, the largest 64-bit value
    // where the text contains `1844`, and otherwise 8388609, which is one byte past 8 MiB (8 *
    // 1024 * 1024 = 8388608). The largest value is still a valid number, so it counts as oversized
    // and not as malformed.
    EXPECT_EQ(r.oversized_body, head.starts_with("Transfer") ? std::nullopt
                                : head.find("1844") != std::string::npos
                                    ? std::optional<std::uint64_t>(18446744073709551615ull)
                                    : std::optional<std::uint64_t>(8388609))
        << head;
  }
}

TEST(HubReadRequest, BodyMustBeCompleteAndUtf8) {
  // Ten bytes are announced and three arrive before the end of stream. The read must fail here, as
  // a shortened body handed on could be taken for a complete one.
  auto short_body = read_bytes("POST /mcp HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  EXPECT_EQ(short_body.message(), "read body: unexpected end of stream");
  // The bytes FF and FE cannot occur in UTF-8. A body holding them is refused outright, unlike a
  // pinned root, where an invalid byte is replaced.
  auto bad = read_bytes("POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n\r\n\xff\xfe");
  EXPECT_EQ(bad.message(), "body is not valid UTF-8");
}

TEST(HubReadRequest, HeadIsBoundedTo64KiB) {
  // The padding of 60000 bytes plus the few around it stays under 65536, so one long header line
  // is fine as long as the whole head fits.
  const std::string fits = "POST /mcp HTTP/1.1\r\nX-Pad: " + std::string(60000, 'a') + "\r\n\r\n";
  EXPECT_TRUE(read_bytes(fits).ok());
  std::string many = "POST /mcp HTTP/1.1\r\n";
  // Each of these lines is 7 + 1000 + 2 = 1009 bytes, far below the limit, but a hundred of them
  // make 100900. The bound therefore has to count the head as a whole and not line by line.
  for (int i = 0; i < 100; ++i) many += "X-Pad: " + std::string(1000, 'a') + "\r\n";
  EXPECT_EQ(read_bytes(many + "\r\n").message(), "read header: request head too large");
  // Here the request line alone passes the bound. The message is the same one as for too many
  // headers.
  EXPECT_EQ(read_bytes("POST /" + std::string(70000, 'a') + " HTTP/1.1\r\n\r\n").message(),
            "read header: request head too large");
}

// -- pinned roots and URLs -----------------------------------------------------

TEST(HubPinnedRoot, ParsesTheFirstRootPiece) {
  // The value is percent-decoded after the query is cut at `&`. A piece counts when its name is
  // exactly `root` and it has an equals sign, so a bare `root` and `roots=/x` are both passed
  // over.
  EXPECT_EQ(http::parse_pinned_root("root=%2Fhome%2Fa%20b"), "/home/a b");
  EXPECT_EQ(http::parse_pinned_root("a=1&root&root=/x&root=/y"), "/x");
  EXPECT_EQ(http::parse_pinned_root("roots=/x&root=/y"), "/y");
  // A plus stays a plus, because this is not form decoding, and the malformed escapes `%zz` and
  // `%4` are kept as written.
  EXPECT_EQ(http::parse_pinned_root("root=a+b%zz%4"), "a+b%zz%4");
  // The escape decodes to a byte that is not UTF-8, and the result holds U+FFFD in its place (EF
  // BF BD). The root is later written into JSON text, which has to be valid UTF-8.
  EXPECT_EQ(http::parse_pinned_root("root=%ff"), "\xef\xbf\xbd");
  // Blanks around a value are part of it, since a directory name may contain them. Trimming serves
  // just to decide whether the value is blank.
  EXPECT_EQ(http::parse_pinned_root("root=%20x%20"), " x ");
  // A blank first root pins nothing, and later ones are not looked at.
  EXPECT_EQ(http::parse_pinned_root("root=%20"), std::nullopt);
  EXPECT_EQ(http::parse_pinned_root("root=&root=/x"), std::nullopt);
  EXPECT_EQ(http::parse_pinned_root(""), std::nullopt);
  EXPECT_EQ(http::parse_pinned_root("x=1"), std::nullopt);
}

TEST(HubPinnedRoot, SetsTheRootOfAToolCallWithoutOne) {
  const std::optional<std::string> root = "/home/a b";
  // The missing `arguments` object is created to hold the root. The expected text has `arguments`
  // before `name` because the changed body is written out again with its keys in sorted order.
  EXPECT_EQ(http::apply_pinned_root(R"({"id":1,"method":"tools/call","params":{"name":"echo"}})", root),
            R"({"id":1,"method":"tools/call","params":{"arguments":{"root":"/home/a b"},"name":"echo"}})");
  // The id has 30 digits, more than a 64-bit integer or a double can hold exactly. It must come
  // back digit for digit, since a client matches an answer to its request by the id.
  EXPECT_EQ(http::apply_pinned_root(R"({"id":123456789012345678901234567890,"method":"tools/call","params":{"arguments":{"x":1}}})", root),
            R"({"id":123456789012345678901234567890,"method":"tools/call","params":{"arguments":{"root":"/home/a b","x":1}}})");
  // These bodies come back byte for byte: a root already given, arguments that are a list, params
  // missing or a list, another method, text that is not JSON, and a JSON list. Broken or odd
  // bodies are passed on unchanged, so the server's own error describes what the client sent.
  for (const char* unchanged :
       {R"({"id":1,"method":"tools/call","params":{"arguments":{"root":"/mine"}}})",
        R"({"id":1,"method":"tools/call","params":{"arguments":[1]}})", R"({"id":1,"method":"tools/call"})",
        R"({"id":1,"method":"tools/call","params":[]})", R"({"id":1,"method":"tools/list","params":{}})",
        "not json", "[1]"}) {
    EXPECT_EQ(http::apply_pinned_root(unchanged, root), unchanged);
  }
  EXPECT_EQ(http::apply_pinned_root(R"({"method":"tools/call","params":{}})", std::nullopt),
            R"({"method":"tools/call","params":{}})");
}

TEST(HubUrls, DefaultPortAndPinnedUrls) {
  // The port here is the hub's default and nothing is bound. `url_for` puts in another port, as is
  // needed when a hub listens somewhere other than its default.
  const http::Hub hub{"olvet", 7977};
  EXPECT_EQ(hub.default_url(), "http://127.0.0.1:7977/mcp");
  EXPECT_EQ(hub.url_for(40000), "http://127.0.0.1:40000/mcp");
  EXPECT_EQ(hub.pinned_url("/home/me/my repo"), "http://127.0.0.1:7977/mcp?root=/home/me/my%20repo");
  // Escaping works on UTF-8 bytes, so the two-byte letter becomes `%C3%A9`. Slashes and the
  // characters `-._~` stay readable, while `?`, `&` and `%` are escaped; left alone, they would
  // change how the query is split or decoded when `parse_pinned_root` reads it back.
  EXPECT_EQ(hub.pinned_url("/a-b.c_d~e/\xc3\xa9?&%"), "http://127.0.0.1:7977/mcp?root=/a-b.c_d~e/%C3%A9%3F%26%25");
}

TEST(HubBind, LoopbackOnly) {
  const http::Hub hub{"fixture", 0};
  // The refusal comes from the address as written. `localhost` is refused too, although it
  // normally means this machine, because the check wants a literal loopback address and not a
  // name.
  EXPECT_EQ(hub.bind("0.0.0.0:0").message(), "refusing to bind 0.0.0.0:0: `fixture serve` is loopback-only");
  EXPECT_EQ(hub.bind("[::2]:0").message(), "refusing to bind [::2]:0: `fixture serve` is loopback-only");
  EXPECT_EQ(hub.bind("localhost:0").message(), "refusing to bind localhost:0: `fixture serve` is loopback-only");
  EXPECT_EQ(hub.bind("128.0.0.1:0").message(), "refusing to bind 128.0.0.1:0: `fixture serve` is loopback-only");
  EXPECT_TRUE(hub.bind("127.0.0.1:0").ok());
  EXPECT_TRUE(hub.bind("127.3.2.1:0").ok());
  // Port 0 lets the system choose a free port, and `local_address` reads back which one it was.
  // `taken` stays alive across the second bind, so the port is certain to be in use.
  auto taken = hub.bind("127.0.0.1:0");
  ASSERT_TRUE(taken.ok());
  const std::string address = toolhost::socket::local_address(taken->get())->text();
  EXPECT_EQ(hub.bind(address).message(), fmt::format("bind {}: Address already in use", address));
}

TEST(HubBind, TokenPathFollowsTheConfigurationDirectory) {
  const http::Hub hub{"fixture", 0};
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  const char* old_home = std::getenv("HOME");
  // The old values are copied into strings because the pointers from `getenv` may stop being valid
  // once `setenv` changes the same variable.
  const std::optional<std::string> saved_xdg = old_xdg ? std::optional<std::string>(old_xdg) : std::nullopt;
  const std::optional<std::string> saved_home = old_home ? std::optional<std::string>(old_home) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(*hub.token_path(), fs::path("/cfg/fixture/serve-token"));
  ::setenv("XDG_CONFIG_HOME", "", 1);
  ::setenv("HOME", "/home/me", 1);
  // An empty XDG_CONFIG_HOME counts as unset, so the path falls back to `.config` under HOME. With
  // HOME gone as well there is nothing left to build on, and the call reports an error.
  EXPECT_EQ(*hub.token_path(), fs::path("/home/me/.config/fixture/serve-token"));
  ::unsetenv("HOME");
  EXPECT_EQ(hub.token_path().message(), "cannot resolve a home directory");
  if (saved_xdg) ::setenv("XDG_CONFIG_HOME", saved_xdg->c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
  if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
}

// -- the token file ------------------------------------------------------------

mode_t mode_of(const fs::path& path) {
  // The struct starts zeroed, so a file that cannot be looked up gives mode 0 and fails the
  // comparison with 0600. The mask drops the file type bits and keeps the permissions.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(HubToken, MakesAnOwnerOnlyRandomTokenOnce) {
  base_test::TempDir dir;
  // Neither `a` nor `a/b` exists yet, so making the token also has to create its parent
  // directories.
  const fs::path path = dir.path / "a" / "b" / "serve-token";
  auto token = http::ensure_token(path);
  ASSERT_TRUE(token.ok()) << token.message();
  EXPECT_EQ(token->size(), 64u);
  EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
  // The file ends in a newline that the returned token does not have. A caller that reads the file
  // directly must trim it, as `LiveHub::run` does.
  EXPECT_EQ(*base::atomic_file::read_file(path), *token + "\n");
  EXPECT_EQ(mode_of(path), 0600u);
  // The second call finds the file and returns the same word, so clients set up with the token
  // keep working. A different path gets a token of its own.
  EXPECT_EQ(*http::ensure_token(path), *token);
  EXPECT_NE(*http::ensure_token(dir.path / "other"), *token);
}

TEST(HubToken, KeepsAnyWordAndNarrowsItsMode) {
  base_test::TempDir dir;
  const fs::path path = dir.path / "serve-token";
  ASSERT_TRUE(base::atomic_file::write_file_atomic(path, "  word \n"));
  ::chmod(path.c_str(), 0644);
  // The token need not look like a generated one: the trimmed content is used as it is. The mode
  // is narrowed from 0644 to 0600 without rewriting the content, so a token chosen by hand keeps
  // its text.
  EXPECT_EQ(*http::ensure_token(path), "word");
  EXPECT_EQ(*base::atomic_file::read_file(path), "  word \n");
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(HubToken, ReplacesABlankFileAndNarrowsItsMode) {
  base_test::TempDir dir;
  const fs::path path = dir.path / "serve-token";
  // Blank content counts as no token. If it were taken as a word, the token would be the empty
  // string. The file is filled with a fresh token instead, and its mode of 0666 is narrowed as
  // well.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(path, " \n"));
  ::chmod(path.c_str(), 0666);
  auto token = http::ensure_token(path);
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(token->size(), 64u);
  EXPECT_EQ(*base::atomic_file::read_file(path), *token + "\n");
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(HubToken, ReportsAnUncreatableDirectory) {
  base_test::TempDir dir;
  ASSERT_TRUE(base::atomic_file::write_file_atomic(dir.path / "file", "x"));
  const fs::path path = dir.path / "file" / "serve-token";
  // The parent is a regular file, so the directory cannot be made. `rfind` with position 0 tests
  // for a prefix, which leaves the system's own wording of the reason out of the comparison.
  EXPECT_EQ(http::ensure_token(path).message().rfind(fmt::format("create {}: ", (dir.path / "file").string()), 0), 0u)
      << http::ensure_token(path).message();
}

// -- a connection's answer, in process -----------------------------------------

struct InProcess {
  // Declared before `server`, which is built from its path. Members are made in this order and
  // destroyed in reverse, so the directory outlasts the server that uses it.
  base_test::TempDir dir;
  toolhost::server::McpServer server = toolhost::server::McpServer::make(toolhost_fixture::product_like(dir.path));

  // Calls `http::respond` directly, with no socket and no thread. The defaults pair concurrent
  // mode with no mutex; a test of the locking modes passes both a mode and the mutex that stands
  // for the running request.
  http::Response answer(http::Request request, http::HubLockMode mode = http::HubLockMode::Concurrent,
                        std::mutex* busy = nullptr) const {
    return http::respond(request, kToken, kPort, mode, server, busy);
  }
};

http::Request request_of(std::string method, std::string path, std::optional<std::string> token, std::string body,
                         std::optional<std::string> root = std::nullopt,
                         std::optional<std::string> origin = std::nullopt) {
  // The fields are filled by position, so their order must match `http::Request`. The host is set
  // to a name the hub accepts, which lets tests of later checks get past the Host check, and the
  // last two values say that the body is neither oversized nor chunked.
  return http::Request{std::move(method), std::move(path), std::move(token), std::move(root), std::move(body),
                       std::move(origin), "127.0.0.1", std::nullopt, false};
}

TEST(HubRespond, ChecksPathThenTokenThenMethodThenJson) {
  InProcess hub;
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  auto expect = [&](const http::Request& r, int status, std::string_view body) {
    const http::Response got = hub.answer(r);
    EXPECT_EQ(got.status, status) << r.method << " " << r.path;
    EXPECT_EQ(got.body, body) << r.method << " " << r.path;
  };
  // Each early case breaks more than one rule to show which is reported. A GET to a wrong path
  // without a token is 404 and not 401, and a GET to the right path without a token is 401 and not
  // 405. A client without the token therefore does not learn which methods are allowed.
  expect(request_of("GET", "/other", std::nullopt, ""), 404, R"({"error":"not found"})");
  expect(request_of("POST", "/mcp/", std::string(kToken), ping), 404, R"({"error":"not found"})");
  expect(request_of("POST", "/MCP", std::string(kToken), ping), 404, R"({"error":"not found"})");
  expect(request_of("GET", "/mcp", std::nullopt, ""), 401, R"({"error":"unauthorized"})");
  // The token is tried one character short at its front and one character too long, so neither a
  // suffix nor a prefix match may pass.
  expect(request_of("POST", "/mcp", std::string(kToken.substr(1)), ping), 401, R"({"error":"unauthorized"})");
  expect(request_of("POST", "/mcp", std::string(kToken) + "0", ping), 401, R"({"error":"unauthorized"})");
  expect(request_of("GET", "/mcp", std::string(kToken), ""), 405, R"({"error":"method not allowed"})");
  // Unlike header names, the method is compared with its case, so a lowercase `post` is not POST.
  expect(request_of("post", "/mcp", std::string(kToken), ping), 405, R"({"error":"method not allowed"})");
  const std::string parse_error =
      R"({"error":{"code":-32700,"message":"parse error: body is not valid JSON"},"id":null,"jsonrpc":"2.0"})";
  EXPECT_EQ(http::parse_error_frame(), parse_error);
  // From here on HTTP itself has succeeded, so the status is 200 and the failure is reported
  // inside the JSON-RPC frame. Its id is null because none could be read from the body.
  expect(request_of("POST", "/mcp", std::string(kToken), ""), 200, parse_error);
  // The brackets are balanced, so this is valid JSON that is merely too deep. It gets its own
  // frame instead of the general parse error, which would mislead the sender.
  expect(request_of("POST", "/mcp", std::string(kToken), std::string(100000, '[') + std::string(100000, ']')), 200,
         http::too_deep_frame());
  expect(request_of("POST", "/mcp", std::string(kToken), ping), 200, R"({"id":1,"jsonrpc":"2.0","result":{}})");
  expect(request_of("POST", "/mcp", std::string(kToken), R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
         202, "");
}

TEST(HubRespond, RefusesAPageWhoseOriginIsNotLoopback) {
  InProcess hub;
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  struct Case {
    std::string origin;
    int status;
  };
  // The port need not be the hub's own, and scheme and host may be in capitals, but the host must
  // be loopback after parsing. Names that merely begin with a loopback one, a user part, and a
  // port above 65535 are refused. An empty origin is refused too, while a request with no Origin
  // header passes, as the other tests show.
  const std::vector<Case> cases{
      {"http://127.0.0.1:7978", 200},   {"http://localhost", 200},    {"https://LOCALHOST:3000/", 200},
      {"http://[::1]:8080", 200},       {"http://127.9.8.7", 200},    {"https://evil.example", 403},
      {"http://127.0.0.1.evil.example", 403}, {"http://localhost.evil.example:80", 403},
      {"http://user@127.0.0.1", 403},   {"null", 403},                {"file://", 403},
      {"http://[::2]", 403},            {"http://127.0.0.1:99999", 403}, {"", 403},
  };
  for (const Case& c : cases) {
    const http::Response got = hub.answer(request_of("POST", "/mcp", std::string(kToken), ping, std::nullopt, c.origin));
    EXPECT_EQ(got.status, c.status) << c.origin;
  }
  // Refused before the token is looked at.
  EXPECT_EQ(hub.answer(request_of("POST", "/mcp", std::nullopt, ping, std::nullopt, "http://evil.example")).status, 403);
  auto origin = read_bytes("POST /mcp HTTP/1.1\r\norigin:  http://a.example \r\n\r\n");
  ASSERT_TRUE(origin.ok());
  EXPECT_EQ((*origin)->origin, "http://a.example");
}

// A page that rebound its name to 127.0.0.1 still sends that name: only the hub's own
// names pass, with its port or none, and the check comes before the token's.
TEST(HubRespond, RefusesAHostThatIsNotThisHub) {
  InProcess hub;
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  // The port, where given, is `kPort`. The name is compared without regard to case, and IPv6 needs
  // its brackets.
  const std::optional<std::string> cases_ok[] = {"127.0.0.1", "127.0.0.1:7978", "localhost", "LocalHost:7978",
                                                 "[::1]", "[::1]:7978"};
  const std::optional<std::string> cases_refused[] = {
      std::nullopt,  "",      "evil.example", "evil.example:7978", "127.0.0.1:7977", "localhost:80",
      "127.0.0.2",   "[::2]", "[::1]:",       "127.0.0.1:07978",   "localhost.evil.example", "user@127.0.0.1",
  };
  auto with_host = [&](std::optional<std::string> host, std::optional<std::string> token) {
    http::Request r = request_of("POST", "/mcp", std::move(token), ping);
    r.host = std::move(host);
    return hub.answer(r);
  };
  for (const auto& host : cases_ok) EXPECT_EQ(with_host(host, std::string(kToken)).status, 200) << *host;
  for (const auto& host : cases_refused) {
    // Sent without a token, so a 403 here instead of a 401 shows that the Host check runs first.
    const http::Response got = with_host(host, std::nullopt);
    EXPECT_EQ(got.status, 403) << host.value_or("(none)");
    EXPECT_EQ(got.body,
              R"({"error":"forbidden: the Host header must name this hub as 127.0.0.1, localhost or [::1]"})");
  }
  auto read = read_bytes("POST /mcp HTTP/1.1\r\nhOsT:  [::1]:7978 \r\n\r\n");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ((*read)->host, "[::1]:7978");
}

// Every body gets an answer: a batch gets one refusal, a body nested past the limit says so.
TEST(HubRespond, BatchesAndDeepBodiesAreAnswered) {
  InProcess hub;
  const std::string batch = R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":2,"method":"ping"}])";
  const std::string refused =
      R"({"error":{"code":-32600,"data":{"kind":"invalid_input"},"message":"Invalid Request: batches are not )"
      R"(supported; send each request on its own"},"id":null,"jsonrpc":"2.0"})";
  std::mutex busy;
  for (http::HubLockMode mode : {http::HubLockMode::Concurrent, http::HubLockMode::BusyReject,
                                 http::HubLockMode::SerialWrites}) {
    // Taken anew in each round and released at its end. With the lock held, an answer that
    // depended on getting it would block or come back as busy, so the expected refusal shows that
    // a batch is turned away before the lock matters.
    std::unique_lock held(busy);  // even while another request holds the lock
    const http::Response got = hub.answer(request_of("POST", "/mcp", std::string(kToken), batch), mode, &busy);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, refused);
    // A bare number is valid JSON but no request object. It too must be answered with status 200
    // while the lock is held.
    EXPECT_EQ(hub.answer(request_of("POST", "/mcp", std::string(kToken), "7"), mode, &busy).status, 200);
  }
  // The nesting is counted from the outermost brace: the request object, `params`, and then 127
  // lists make 129 levels, one past the limit of 128.
  std::string deep = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":)" + std::string(127, '[') +
                     std::string(127, ']') + "}}";
  const http::Response got = hub.answer(request_of("POST", "/mcp", std::string(kToken), deep));
  EXPECT_EQ(got.body,
            R"({"error":{"code":-32700,"message":"parse error: body nests deeper than 128 levels, the limit; send a )"
            R"(flatter request"},"id":null,"jsonrpc":"2.0"})");
}

TEST(HubReadRequest, TheDeadlineHoldsHoweverThePeerTricklesBytes) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  toolhost::socket::Fd ours(pair[0]);
  toolhost::socket::Fd theirs(pair[1]);
  std::atomic<bool> stop{false};
  // Sends a complete request line and then a header that does not end, one byte every 50 ms. Data
  // keeps arriving, so a time limit that started again at each read would not run out; a fixed
  // deadline does.
  std::thread writer([fd = theirs.get(), &stop] {
    (void)toolhost::socket::send_all(fd, "POST /mcp HTTP/1.1\r\n");
    while (!stop) {
      (void)toolhost::socket::send_all(fd, "X");
      std::this_thread::sleep_for(50ms);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  toolhost::socket::Reader reader(ours.get(), start + 500ms);
  auto request = http::read_request(reader);
  const auto took = std::chrono::steady_clock::now() - start;
  // Set before the join, since the writer loops until it sees this flag.
  stop = true;
  writer.join();
  EXPECT_EQ(request.message(), "read header: timed out");
  // A wide margin over the 500 ms deadline, so that a slow machine does not fail the test while a
  // read without a deadline still would.
  EXPECT_LT(took, 10s);
}

TEST(HubRespond, PinnedRootReachesTheHandlerUnlessGiven) {
  InProcess hub;
  // The `echo` tool returns the arguments it was called with, so its structured content shows what
  // reached the handler after the pinned root was applied. A root in the call wins over the pinned
  // one, and a blank pinned root adds nothing.
  auto structured = [&](const std::string& body, std::optional<std::string> root) {
    const http::Response got = hub.answer(request_of("POST", "/mcp", std::string(kToken), body, std::move(root)));
    return Json::parse(got.body)["result"]["structuredContent"];
  };
  EXPECT_EQ(structured(R"({"id":1,"method":"tools/call","params":{"name":"echo","arguments":{"x":1}}})",
                       http::parse_pinned_root("root=%2Fhome%2Fa%20b")),
            (Json{{"root", "/home/a b"}, {"x", 1}}));
  EXPECT_EQ(structured(R"({"id":1,"method":"tools/call","params":{"name":"echo","arguments":{"root":"/mine"}}})",
                       "/pinned"),
            (Json{{"root", "/mine"}}));
  EXPECT_EQ(structured(R"({"id":1,"method":"tools/call","params":{"name":"echo"}})", http::parse_pinned_root("root=%20")),
            Json::object());
}

TEST(HubRespond, BusyRejectRefusesOnlyHeavyRequestsWhileTheLockIsHeld) {
  InProcess hub;
  std::mutex busy;
  // Holding the lock here plays the part of another request that is still running.
  std::unique_lock held(busy);
  auto send = [&](const std::string& body) {
    return hub.answer(request_of("POST", "/mcp", std::string(kToken), body), http::HubLockMode::BusyReject, &busy);
  };
  const http::Response refused = send(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"echo"}})");
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(refused.body,
            R"({"error":{"code":-32000,"data":{"executed":false,"kind":"busy","retryable":true},"message":"Server busy: )"
            R"(another application request is running; this request was not executed. Retry after it completes."},)"
            R"("id":7,"jsonrpc":"2.0"})");
  // An explicit null id is still an id, so the refusal is sent with `id` null. A request with no
  // id member is a notification: it gets 202 and an empty body, even when it was turned away as
  // busy.
  EXPECT_EQ(Json::parse(send(R"({"id":null,"method":"resources/list"})").body)["id"], nullptr);
  // Method names are matched with their case, so `Ping` is not the light `ping` and is refused
  // like other heavy requests.
  EXPECT_EQ(Json::parse(send(R"({"id":"x","method":"Ping"})").body)["error"]["code"], -32000);
  const http::Response idless = send(R"({"method":"tools/call","params":{"name":"echo"}})");
  EXPECT_EQ(idless.status, 202);
  EXPECT_EQ(idless.body, "");
  // These methods are answered without waiting for the lock. The check allows other errors, as
  // some of them may want params, and rules out the busy code alone.
  for (const char* light : {"ping", "initialize", "tools/list", "activity/list", "server/discover"}) {
    const http::Response got = send(fmt::format(R"({{"jsonrpc":"2.0","id":1,"method":"{}"}})", light));
    EXPECT_EQ(got.status, 200) << light;
    EXPECT_FALSE(Json::parse(got.body).contains("error") && Json::parse(got.body)["error"]["code"] == -32000) << light;
  }
  // Once the lock is free the same heavy call runs. `respond` takes the lock itself for that time,
  // so the test must not hold it here.
  held.unlock();
  EXPECT_EQ(Json::parse(send(R"({"id":8,"method":"tools/call","params":{"name":"echo"}})").body)["result"]["isError"],
            false);
  // The lock is free again after each request.
  EXPECT_TRUE(busy.try_lock());
  busy.unlock();
}

// -- the fixture's hub over raw sockets ----------------------------------------

using toolhost_test::Answer;
using toolhost_test::round_trip;

// Runs the fixture server as a child process in a temporary directory and learns how to reach it
// from what it prints: the port from the banner, the token from its file. Tests then talk to it
// over real sockets. `child` is declared after `dir`, so it is destroyed first and the process is
// gone before its directory is removed.
struct LiveHub {
  base_test::TempDir dir;
  std::unique_ptr<Child> child;
  std::uint16_t port = 0;
  std::string token;
  std::vector<std::string> banner;

  // Passing false for `start` leaves time to prepare a failure, such as a port in use, before
  // calling `run`.
  explicit LiveHub(std::vector<std::string> extra = {}, bool start = true) {
    if (start) run(std::move(extra));
  }
  fs::path config() const { return dir.path / "config"; }
  fs::path token_file() const { return config() / "fixture-hub" / "serve-token"; }
  void run(std::vector<std::string> extra, std::string port_text = "0") {
    // Port 0 lets the hub pick a free port, so tests running side by side do not collide.
    std::vector<std::string> args{fixture_program().string(), "serve", "--hub", "fixture-hub", "--port", port_text,
                                  "--root", dir.path.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // Both variables point into the temporary directory, which keeps the hub away from the real
    // configuration and token of whoever runs the tests.
    child = std::make_unique<Child>(args, std::vector<std::string>{"XDG_CONFIG_HOME=" + config().string(),
                                                                   "HOME=" + (dir.path / "home").string()});
    for (int i = 0; i < 3; ++i) {
      auto line = child->read_line(10s);
      // A hub that fails to start closes its output without a full banner. `port` then stays 0,
      // which is why the tests check it before sending.
      if (!line) return;
      banner.push_back(*line);
    }
    const std::string prefix = "fixture-hub serve \u2014 MCP over HTTP at http://127.0.0.1:";
    // `stoi` stops at the first character that is not a digit, so `40000/mcp` gives 40000.
    if (banner[0].rfind(prefix, 0) == 0) port = static_cast<std::uint16_t>(std::stoi(banner[0].substr(prefix.size())));
    token = std::string(base::unicode::trim_view(*base::atomic_file::read_file(token_file())));
  }
  Answer send(const std::string& body, std::string_view target = "/mcp") const {
    return round_trip(port, post(target, body, bearer(token)));
  }
  // The fixture's gate tool runs in the hub's root until released.
  bool gate_started() const {
    // The gate tool creates this file once it is running, so waiting for it proves that the slow
    // call is inside its handler. A fixed sleep would be too short on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(dir.path / "gate.started")) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  void release_gate() const { ASSERT_TRUE(base::atomic_file::write_file_atomic(dir.path / "gate.release", "")); }
};

// A gated call that gives up after 60 s when nobody releases it.
std::string gate_call(int id) {
  // Doubled braces stand for single ones in a format string; the one plain pair takes the id.
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"gate","arguments":{{"ms":60000}}}}}})",
                     id);
}

TEST(HubProcess, PrintsItsBannerAndKeepsItsToken) {
  LiveHub hub;
  ASSERT_NE(hub.port, 0);
  const std::string url = fmt::format("http://127.0.0.1:{}/mcp", hub.port);
  EXPECT_EQ(hub.banner, (std::vector<std::string>{"fixture-hub serve \u2014 MCP over HTTP at " + url,
                                                  "  token: " + hub.token_file().string(),
                                                  "  host config: url = \"" + url + "\""}));
  EXPECT_EQ(hub.token.size(), 64u);
  EXPECT_EQ(mode_of(hub.token_file()), 0600u);
  // The banner names the file that holds the token and must not show the token itself, as output
  // often ends up in logs.
  EXPECT_EQ(hub.banner[0].find(hub.token), std::string::npos);
  const std::string kept = hub.token;
  // The first process is killed before the second starts. Both use the same configuration
  // directory, so the second must find the token file and keep its content.
  hub.child.reset();
  hub.run({});
  EXPECT_EQ(hub.token, kept);
}

TEST(HubProcess, AnswersRawRequestsWithTheirStatuses) {
  LiveHub hub;
  ASSERT_NE(hub.port, 0);
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  struct Case {
    std::string bytes;
    int status;
    std::string body;
  };
  const std::string auth = bearer(hub.token);
  const std::string host = "Host: 127.0.0.1\r\n";
  const std::string foreign_host =
      R"({"error":"forbidden: the Host header must name this hub as 127.0.0.1, localhost or [::1]"})";
  // The cases also fix the order of the checks over a real connection. The same oversized length
  // is 413 with the token and 401 without it, and a bad Host is 403 with or without a token. A
  // request that cannot be read at all, such as one with a malformed length, is 400.
  const std::vector<Case> cases{
      {post("/mcp", ping, auth), 200, R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {post("/mcp", ping, "Authorization: bearer " + hub.token + "\r\n"), 200, R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {post("/mcp", ping, "Authorization: BEARER " + hub.token + "\r\n"), 401, R"({"error":"unauthorized"})"},
      {post("/mcp", ping, "Authorization: " + hub.token + "\r\n"), 401, R"({"error":"unauthorized"})"},
      {post("/mcp", ping), 401, R"({"error":"unauthorized"})"},
      {post("/mcp", ping, bearer("wrong")), 401, R"({"error":"unauthorized"})"},
      {"GET /mcp HTTP/1.1\r\n" + host + auth + "Accept: text/event-stream\r\n\r\n", 405,
       R"({"error":"method not allowed"})"},
      {"GET /mcp HTTP/1.1\r\n" + host + "\r\n", 401, R"({"error":"unauthorized"})"},
      {post("/other", ping, auth), 404, R"({"error":"not found"})"},
      {post("/mcp/", ping, auth), 404, R"({"error":"not found"})"},
      {"POST /mcp HTTP/1.1\r\n" + host + auth + "Content-Length: 8388609\r\n\r\n", 413,
       R"({"error":"request body too large: 8388609 bytes; this hub takes at most 8388608 bytes in one request, so send smaller arguments"})"},
      {"POST /mcp HTTP/1.1\r\n" + host + auth + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 411,
       R"({"error":"length required: send the body with a Content-Length header; a chunked body is not read"})"},
      {"POST /mcp HTTP/1.1\r\n" + host + "Content-Length: 8388609\r\n\r\n", 401, R"({"error":"unauthorized"})"},
      {"POST /mcp HTTP/1.1\r\n" + host + auth + "Content-Length: -1\r\n\r\n", 400,
       R"({"error":"invalid Content-Length: -1"})"},
      {"POST /mcp HTTP/1.1\r\n" + host + auth + "Content-Length: many\r\n\r\n", 400,
       R"({"error":"invalid Content-Length: many"})"},
      {"POST /mcp HTTP/1.1\r\n" + host + auth + "\r\n", 200,
       R"({"error":{"code":-32700,"message":"parse error: body is not valid JSON"},"id":null,"jsonrpc":"2.0"})"},
      {post("/mcp", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", auth), 202, ""},
      // Before the token is looked at: a request without a Host, or one naming another host.
      {"POST /mcp HTTP/1.1\r\n" + auth + "Content-Length: 2\r\n\r\n{}", 403, foreign_host},
      {"POST /mcp HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 2\r\n\r\n{}", 403, foreign_host},
      {"POST /mcp HTTP/1.1\r\n" + std::string(70000, 'x') + "\r\n\r\n", 400,
       R"({"error":"read header: request head too large"})"},
  };
  for (const Case& c : cases) {
    const Answer got = round_trip(hub.port, c.bytes);
    EXPECT_EQ(got.status, c.status) << c.bytes.substr(0, 120);
    EXPECT_EQ(got.body, c.body) << c.bytes.substr(0, 120);
    // The length must match the body exactly, also when it is 0 for a 202, because a client uses
    // it to know where the answer ends.
    EXPECT_NE(got.head.find(fmt::format("Content-Length: {}\r\n", c.body.size())), std::string::npos) << got.head;
    EXPECT_NE(got.head.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(got.head.find("Connection: close\r\n"), std::string::npos);
  }
  const Answer accepted = round_trip(hub.port, post("/mcp", "", auth));
  EXPECT_EQ(accepted.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(round_trip(hub.port, post("/mcp", R"({"method":"notifications/x"})", auth)).head.rfind(
                "HTTP/1.1 202 Accepted\r\n", 0),
            0u);
  // Closing before a request line gets no answer; the hub keeps serving.
  const Answer nothing = round_trip(hub.port, "", true);
  // Status 0 with an empty body is what `round_trip` gives when the hub closes without a reply.
  // The ping after it shows that the hub did not stop.
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.body, "");
  EXPECT_EQ(hub.send(ping).status, 200);
}

TEST(HubProcess, TakesABodyOfExactly8MiB) {
  LiveHub hub;
  ASSERT_NE(hub.port, 0);
  const std::string head = R"({"jsonrpc":"2.0","id":3,"method":"ping","pad":")";
  // The 2 taken off are the closing quote and brace, so the body comes to exactly 8388608 bytes.
  // This is the largest size accepted; one byte more is answered with 413.
  const std::string body = head + std::string(8388608 - head.size() - 2, 'p') + "\"}";
  ASSERT_EQ(body.size(), 8388608u);
  const Answer got = hub.send(body);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, R"({"id":3,"jsonrpc":"2.0","result":{}})");
}

// A 10 MB body is answered 413 that the client reads once it has sent it all, instead of a
// reset of the connection; the hub serves the next request.
TEST(HubProcess, AnswersABodyPastTheLimitOnceTheClientHasSentIt) {
  LiveHub hub;
  ASSERT_NE(hub.port, 0);
  const std::string body = R"({"jsonrpc":"2.0","id":4,"method":"ping","pad":")" + std::string(10'000'000, 'p') + "\"}";
  const Answer got = hub.send(body);
  EXPECT_EQ(got.status, 413) << got.head;
  // The size reported is that of the whole body, the JSON around the padding included, so it is a
  // little over 10,000,000.
  EXPECT_NE(got.body.find(fmt::format("request body too large: {} bytes", body.size())), std::string::npos) << got.body;
  // Without the token it reads why as well.
  EXPECT_EQ(round_trip(hub.port, post("/mcp", body)).status, 401);
  EXPECT_EQ(hub.send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").status, 200);
}

TEST(HubProcess, SurvivesDeepNestingAndAPanickingRequest) {
  LiveHub hub;
  ASSERT_NE(hub.port, 0);
  // The body is 200,000 bytes, well within the size limit, so it is the depth that is refused. A
  // parser that recursed once per level could use up its stack and take the whole process down.
  const Answer deep = hub.send(std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_EQ(deep.status, 200);
  EXPECT_EQ(deep.body, http::too_deep_frame());
  // An exception from the handler becomes an internal error that keeps the request's id, so the
  // client can tell which call failed. The ping afterwards must be answered by the same process.
  const Answer panicked =
      hub.send(R"({"jsonrpc":"2.0","id":"p","method":"tools/call","params":{"name":"panicky_predicate","arguments":{"panic":true}}})");
  EXPECT_EQ(panicked.status, 200);
  EXPECT_EQ(panicked.body,
            R"({"error":{"code":-32603,"data":{"kind":"internal"},"message":"Internal error: request handling )"
            R"(panicked: predicate exploded"},"id":"p","jsonrpc":"2.0"})");
  const Answer after = hub.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, R"({"id":2,"jsonrpc":"2.0","result":{}})");
}

TEST(HubProcess, PinsTheRootOfItsUrl) {
  LiveHub hub;
  ASSERT_NE(hub.port, 0);
  const std::string call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"echo"}})";
  EXPECT_EQ(Json::parse(hub.send(call, "/mcp?root=%2Fhome%2Fa%20b").body)["result"]["structuredContent"],
            (Json{{"root", "/home/a b"}}));
  EXPECT_EQ(Json::parse(hub.send(call, "/mcp?root=%20").body)["result"]["structuredContent"], Json::object());
  // The query is removed before the path is compared, so the trailing slash still makes this
  // another path.
  EXPECT_EQ(hub.send(call, "/mcp/?root=%2Fx").status, 404);
}

TEST(HubProcess, BusyRejectWhileASlowCallRuns) {
  LiveHub hub({"--busy-reject", "--codemap"});
  ASSERT_NE(hub.port, 0);
  Answer slow;
  // `send` returns once the answer is there, so the slow call needs a thread of its own. Waiting
  // for the gate to start makes sure it is already running when the next request arrives;
  // otherwise that request might be the one to get the lock.
  std::thread runner([&] { slow = hub.send(gate_call(1)); });
  ASSERT_TRUE(hub.gate_started()) << "the gated call never started";
  const Answer refused = hub.send(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"echo"}})");
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(Json::parse(refused.body),
            (Json{{"jsonrpc", "2.0"},
                  {"id", 7},
                  {"error",
                   {{"code", -32000},
                    {"message",
                     "Server busy: another application request is running; this request was not executed. Retry "
                     "after it completes."},
                    {"data", {{"kind", "busy"}, {"retryable", true}, {"executed", false}}}}}}));
  // Listing the tools is a light request, so it is answered while the gated call still runs.
  const Answer listed = hub.send(R"({"jsonrpc":"2.0","id":8,"method":"tools/list"})");
  EXPECT_EQ(listed.status, 200);
  EXPECT_TRUE(Json::parse(listed.body)["result"]["tools"].is_array());
  const Answer idless = hub.send(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"echo"}})");
  EXPECT_EQ(idless.status, 202);
  EXPECT_EQ(idless.body, "");
  // Released before the join, which would otherwise last until the gate gives up after 60 s.
  hub.release_gate();
  runner.join();
  // `released` is true when the gate ended because of its file and not because its time ran out.
  // The call was therefore still running when the refusals above came back.
  EXPECT_EQ(Json::parse(slow.body)["result"]["structuredContent"], (Json{{"released", true}}))
      << "the refusals came while the gated call ran";
  EXPECT_EQ(Json::parse(hub.send(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"echo"}})").body)
                ["result"]["isError"],
            false);
}

// The quick call is answered while the gated one still waits for its release: a hub
// that ran them one after the other would answer it only once the gate gave up.
TEST(HubProcess, ConcurrentModeRunsRequestsAtOnce) {
  LiveHub hub;
  ASSERT_NE(hub.port, 0);
  Answer slow;
  std::thread runner([&] { slow = hub.send(gate_call(1)); });
  ASSERT_TRUE(hub.gate_started()) << "the gated call never started";
  // The hub was started without a lock option, so a second tool call runs beside the first instead
  // of being refused.
  const Answer quick = hub.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo"}})");
  EXPECT_EQ(Json::parse(quick.body)["result"]["isError"], false);
  hub.release_gate();
  runner.join();
  EXPECT_EQ(slow.status, 200);
  EXPECT_EQ(Json::parse(slow.body)["result"]["structuredContent"], (Json{{"released", true}}));
}

// Idle connections hold at most kMaxConnections threads: the next client reads a 503 that
// says so, and once they close, requests are served again.
TEST(HubProcess, CapsConnectionsAndAnswersTheNextWith503) {
  LiveHub hub;
  ASSERT_NE(hub.port, 0);
  const auto address = *toolhost::socket::parse_address(fmt::format("127.0.0.1:{}", hub.port));
  std::vector<toolhost::socket::Fd> idle;
  // These connections send nothing, and each takes a slot until it closes or its time to send a
  // request runs out. They are kept in `idle` because dropping the descriptor would free the slot.
  for (int i = 0; i < http::kMaxConnections; ++i) {
    auto conn = toolhost::socket::connect_within(address, 5000ms);
    ASSERT_TRUE(conn.ok());
    idle.push_back(std::move(*conn));
  }
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  // Accepted in order, after the idle ones: every slot is taken.
  const Answer refused = hub.send(ping);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, R"({"error":"too many connections: this hub serves at most 64 at once; retry in a moment"})");
  EXPECT_EQ(refused.head.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << refused.head;
  idle.clear();
  Answer served;
  // Closing the sockets does not free the slots at once, since the hub must first notice each
  // close. Until then a ping may still get 503, so it is repeated for up to 10 s, which is less
  // than the 30 s a silent connection may last.
  for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    served = hub.send(ping);
    if (served.status == 200) break;
  }
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, R"({"id":1,"jsonrpc":"2.0","result":{}})");
}

// A connection that sends nothing is answered and closed 30 s after it was accepted,
// however many calls run meanwhile.
TEST(HubProcessLongTest, ASilentConnectionEndsAfter30SecondsWhileCallsRun) {
  LiveHub hub;
  ASSERT_NE(hub.port, 0);
  std::vector<std::thread> calls;
  // Each call sleeps for 32 s, longer than the 30 s limit under test, so the calls are still busy
  // when the silent connection should end.
  for (int i = 0; i < 4; ++i) {
    calls.emplace_back([&hub, i] {
      (void)hub.send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"sleep",)"
                                 R"("arguments":{{"ms":32000}}}}}})",
                                 i));
    });
  }
  auto conn = toolhost::socket::connect_within(*toolhost::socket::parse_address(fmt::format("127.0.0.1:{}", hub.port)),
                                               5000ms);
  ASSERT_TRUE(conn.ok());
  const auto start = std::chrono::steady_clock::now();
  (void)toolhost::socket::set_read_timeout(conn->get(), 90s);
  std::string all;
  char chunk[4096];
  // The hub closes after its answer, so reading to the end of the stream collects the whole reply,
  // head and body.
  for (;;) {
    const ssize_t n = ::recv(conn->get(), chunk, sizeof chunk, 0);
    if (n <= 0) break;
    all.append(chunk, static_cast<std::size_t>(n));
  }
  const auto took = std::chrono::steady_clock::now() - start;
  for (auto& call : calls) call.join();
  EXPECT_TRUE(all.starts_with("HTTP/1.1 400 Bad Request\r\n")) << all;
  EXPECT_TRUE(all.ends_with(R"({"error":"read request line: timed out"})")) << all;
  // Five seconds of slack over the limit of 30. A hub that let the running calls hold up its time
  // limit would show up here or in the answer's text.
  EXPECT_LT(took, 35s);
}

TEST(HubProcess, StartUpFailuresExitOneWithOneLine) {
  {
    // Not started yet, because the port has to be taken first. `taken` holds it open while the
    // child tries to bind the same one.
    LiveHub hub({}, false);
    const http::Hub probe{"probe", 0};
    auto taken = probe.bind("127.0.0.1:0");
    ASSERT_TRUE(taken.ok());
    const std::uint16_t port = static_cast<std::uint16_t>(std::stoi(
        toolhost::socket::local_address(taken->get())->text().substr(std::string("127.0.0.1:").size())));
    hub.run({}, std::to_string(port));
    EXPECT_EQ(hub.child->wait(), 1);
    EXPECT_EQ(hub.child->stderr_text(),
              fmt::format("fixture-hub serve: bind 127.0.0.1:{}: Address already in use\n", port));
  }
  {
    base_test::TempDir dir;
    // Started directly, as `LiveHub` would set both variables to real paths. Empty values count as
    // unset, so the hub finds no place for its token and gives up.
    Child child({fixture_program().string(), "serve", "--hub", "fixture-hub", "--port", "0", "--root",
                 dir.path.string()},
                {"XDG_CONFIG_HOME=", "HOME="});
    EXPECT_EQ(child.wait(), 1);
    EXPECT_EQ(child.stderr_text(), "fixture-hub serve: cannot resolve a home directory\n");
  }
  {
    LiveHub hub({}, false);
    // A regular file where the configuration directory should be makes it impossible to create
    // `fixture-hub` below it. The error text is compared by its prefix, since the rest is the
    // system's wording.
    ASSERT_TRUE(base::atomic_file::write_file_atomic(hub.config(), "a file, not a directory"));
    hub.run({});
    EXPECT_EQ(hub.child->wait(), 1);
    const std::string err = hub.child->stderr_text();
    EXPECT_EQ(err.rfind(fmt::format("fixture-hub serve: create {}: ", (hub.config() / "fixture-hub").string()), 0), 0u)
        << err;
  }
}

}  // namespace
