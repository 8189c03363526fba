#pragma once
// Finding the helper programs the code map starts (a language server, the clipboard
// client) on the `PATH`, the seed symbols and the candidate order of a caller lookup,
// and the framed reader of a language server's output.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/channel.hpp"
#include "base/src/json.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::callers_cmd {

// The first absolute `PATH` directory, in order, that holds one of `names` (tried in order
// within each directory) as a regular file with an execute bit, joined with that name;
// none when `PATH` is unset or nothing fits. Relative and empty entries (the current
// directory, a repository under the tool server) are skipped.
std::optional<std::filesystem::path> find_on_path(std::initializer_list<std::string_view> names);

// One name-matched caller site (the fields its ordering uses).
struct CallerCandidate {
  std::string file;
  std::uint32_t line = 0;
  std::string category;  // "production", "test", "comment" or "string"
  friend bool operator==(const CallerCandidate&, const CallerCandidate&) = default;
};

// The order of candidates for a stable sort: file, line, then category text.
bool candidate_before(const CallerCandidate& a, const CallerCandidate& b);

// The symbols named `name` (exactly), in index order, whose file is `file` or ends with
// "/" + `file` (with `file` itself when it begins with "/"); any file without one.
std::vector<const index::SymbolEntry*> matching_seed_symbols(const std::vector<index::SymbolEntry>& symbols,
                                                             std::string_view name,
                                                             const std::optional<std::string>& file);

// A buffered reader over a file descriptor it does not own.
struct LspReader {
  explicit LspReader(int fd) : fd(fd) {}
  int fd;
  std::array<char, 8192> buffer{};
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A hostile server can announce any length: bodies above this are refused, and a header
// line longer than the other bound ends the stream, so memory follows what arrives.
inline constexpr std::uint64_t kMaxLspBody = 64u << 20;
inline constexpr std::size_t kMaxLspHeaderLine = 8192;

// One "Content-Length:" frame's body as JSON; none at the end of the stream, on a read
// error, without a length, above the bounds, for a short body or one that is not JSON.
std::optional<base::json::Json> read_lsp_message(LspReader& reader);

// Sends every message of the server's output on `sender` until a message is absent or
// the receiver is gone, then closes `fd` and drops the sender.
void run_lsp_reader(int fd, base::channel::Sender<base::json::Json> sender);

}  // namespace morvex::commands::callers_cmd
