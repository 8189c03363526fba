/*
 * Checks LSP message framing, the thread that forwards framed messages to a channel, and the
 * matching, ordering and filtering behind the callers, diff-impact and inspect commands. The
 * framing tests send raw bytes through a real pipe, so end of input is a closed write end, as with
 * a server process. The other tests build records in memory and compare results in order, so
 * position and duplicates count as well as content.
 */
#include "morvex/src/commands/callers_cmd.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

#include "morvex/src/commands/diff_impact_cmd.hpp"
#include "morvex/src/commands/inspect_cmd.hpp"
#include "tests/morvex/src/commands/query_index.hpp"

namespace {

using namespace morvex::commands::callers_cmd;
using base::json::Json;
using morvex::index::SymbolEntry;
using morvex_test::symbol;

// The messages `read_lsp_message` gives for `bytes`, until it gives none.
std::vector<Json> frames(const std::string& bytes) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // Writing needs its own thread: a pipe holds a limited number of bytes, so writing a long input
  // before reading any could block forever. Closing the write end gives the reader its end of
  // input.
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  LspReader reader(fds[0]);
  std::vector<Json> out;
  while (auto m = read_lsp_message(reader)) out.push_back(std::move(*m));
  // Joining before the read end closes keeps the writer from hitting SIGPIPE. Bytes the reader
  // leaves unread must fit in the pipe's buffer, or this join never returns.
  writer.join();
  ::close(fds[0]);
  return out;
}

TEST(CallersCmd, ReadsFramesWithEitherLineEnd) {
  const struct {
    std::string bytes;
    std::size_t messages;
  } cases[] = {
      {"Content-Length: 2\r\n\r\n{}Content-Length: 7\n\n[1,2,3]", 2},
      {"Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}", 1},
      {"Content-Length:+2\r\n\r\n{}", 1},
      {"Content-Length: 9\r\nContent-Length: 2\r\n\r\n{}", 1},  // a later header wins
      {"content-length: 2\r\n\r\n{}", 0},
      {"Content-Length: 0\r\n\r\n", 0},
      {"Content-Length: 10\r\n\r\n{}", 0},  // short body
      {"Content-Length: 2\r\n\r\nxx", 0},
      {"Content-Length: x2\r\n\r\n{}", 0},
      {"Content-Length: 2\r\n\r\n{}\xff\n\r\n", 1},
      {"Content-Length: 99999999999\r\n\r\n{}", 0},  // above the body bound
      {"Content-Length: 99999999999999999999999\r\n\r\n{}", 0},
      {std::string(kMaxLspHeaderLine + 1, 'x') + "\r\nContent-Length: 2\r\n\r\n{}", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(frames(c.bytes).size(), c.messages) << c.bytes.substr(0, 60);
  // 20002 is the 20000 letters plus the two quotes that make the body a JSON string.
  const auto big = frames("Content-Length: 20002\r\n\r\n\"" + std::string(20000, 'a') + "\"");
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].get<std::string>().size(), 20000u);
}

TEST(CallersCmd, TheReaderThreadForwardsAChildsFramesAndClosesTheChannel) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The pipe becomes the child's stdout, and _exit keeps a failed exec from running the test
  // program's own cleanup. Each body, such as {"id":1}, is eight bytes.
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl("/bin/sh", "sh", "-c",
            "printf 'Content-Length: 8\\r\\n\\r\\n{\"id\":1}'; printf 'Content-Length: 8\\n\\n{\"id\":2}'", nullptr);
    ::_exit(127);
  }
  ::close(fds[1]);
  auto [sender, receiver] = base::channel::unbounded<Json>();
  // The thread takes over the read end and the sender, so the recv loop below ends when the
  // channel closes, without knowing how many messages to expect.
  std::thread reader(run_lsp_reader, base::owned_fd::OwnedFd(fds[0]), std::move(sender), -1);
  std::vector<int> ids;
  Json message;
  while (receiver.recv(message)) ids.push_back(message["id"].get<int>());
  reader.join();
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(ids, (std::vector<int>{1, 2}));
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "the reader closes the server's output";
}

TEST(CallersCmd, SeedsAndCandidateOrder) {
  const std::vector<SymbolEntry> syms = {symbol("run", "src/a.rs", 1), symbol("run", "lib/src/a.rs", 2),
                                         symbol("run", "lib/xsrc/a.rs", 3), symbol("Run", "src/a.rs", 4)};
  auto files = [](const std::vector<const SymbolEntry*>& v) {
    std::vector<std::string> out;
    for (const auto* s : v) out.push_back(s->file);
    return out;
  };
  using V = std::vector<std::string>;
  // A file hint must match whole path components from the end: src/a.rs fits lib/src/a.rs but not
  // lib/xsrc/a.rs. Names are case-sensitive, so Run is left out.
  EXPECT_EQ(files(matching_seed_symbols(syms, "run", std::string("src/a.rs"))), (V{"src/a.rs", "lib/src/a.rs"}));
  EXPECT_EQ(files(matching_seed_symbols(syms, "run", std::string("/a.rs"))),
            (V{"src/a.rs", "lib/src/a.rs", "lib/xsrc/a.rs"}));
  EXPECT_EQ(files(matching_seed_symbols(syms, "run", std::nullopt)).size(), 3u);

  std::vector<CallerCandidate> c = {{"b.rs", 1, "test"},       {"a.rs", 9, "string"},    {"a.rs", 2, "test"},
                                    {"a.rs", 2, "production"}, {"a.rs", 2, "comment"}, {"a.rs", 2, "string"}};
  std::stable_sort(c.begin(), c.end(), candidate_before);
  EXPECT_EQ(c, (std::vector<CallerCandidate>{{"a.rs", 2, "comment"},
                                             {"a.rs", 2, "production"},
                                             {"a.rs", 2, "string"},
                                             {"a.rs", 2, "test"},
                                             {"a.rs", 9, "string"},
                                             {"b.rs", 1, "test"}}));
}

TEST(CallersCmd, ImpactAndInspectComputations) {
  using namespace morvex::commands::diff_impact_cmd;
  using V = std::vector<std::string>;
  // The explicit length, 4 + 1 + 6 + 1 = 12, keeps the NUL separators, where a plain C string
  // would end.
  EXPECT_EQ(changed_files(std::string("a.rs\0b c.rs\0", 12)), (V{"a.rs", "b c.rs"}));
  EXPECT_EQ(changed_files(std::string("a.rs\0b.rs", 9)), (V{"a.rs", "b.rs"}));
  EXPECT_EQ(changed_files(""), V{});
  EXPECT_EQ(changed_files(std::string("a\r\nb\0\"q\"\0", 9)), (V{"a\r\nb", "\"q\""}));

  morvex::index::SubsystemIndex s1, s2;
  s1.interface_symbols = {"open", "close"};
  s2.interface_symbols = {"open", "read"};
  const auto set = interface_symbol_set({s1, s2});
  EXPECT_EQ(set.size(), 3u);
  morvex::index::FileEntry f;
  f.exports = {"read", "open", "other", "open"};
  // Exports keep their own order and repeats; only names outside the set drop out.
  EXPECT_EQ(interface_changes(f, set), (V{"read", "open", "open"}));
  EXPECT_EQ(interface_changes(f, {}), V{});

  std::vector<SymbolEntry> syms = {symbol("a", "x.rs", 1), symbol("b", "x.rs", 2), symbol("c", "y.rs", 3),
                                   symbol("d", "x.rs", 4)};
  for (auto& s : syms) s.visibility = morvex::index::SymbolVisibility::Public;
  // An empty doc comment still counts as one, so b is not reported.
  syms[1].doc_comment = "";
  syms[3].visibility = morvex::index::SymbolVisibility::Private;
  EXPECT_EQ(file_symbols(syms, "x.rs").size(), 3u);
  EXPECT_EQ(morvex::commands::inspect_cmd::undocumented_public_symbols(syms, "x.rs"), (V{"a"}));
}

}  // namespace
