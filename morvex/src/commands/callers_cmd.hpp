#pragma once
// Which lines of a mapped repository mention a symbol: the `callers` command, its seed
// symbols and candidate order, and the optional pass that asks a Rust language server
// (`rust-analyzer`) which candidates are real references, with the small client that
// speaks to it. Also where the helper programs the code map starts are found on `PATH`.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/src/channel.hpp"
#include "base/src/json.hpp"
#include "base/src/process.hpp"
#include "base/src/result.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::callers_cmd {

using base::process::find_on_path;

// One name-matched caller site.
struct CallerCandidate {
  std::string file;  // as recorded in files.json
  std::uint32_t line = 0;
  std::string category;   // "production", "test", "comment" or "string"
  std::string subsystem = {};  // the first subsystem listing the file, or "no-subsystem"
  std::string text = {};       // the whole line without its terminator
  std::string via = {};        // the name the line holds (a caller's, past the first level)
  friend bool operator==(const CallerCandidate&, const CallerCandidate&) = default;
};

// (file, line) pairs a language server confirmed; each is also a candidate's.
using ResolvedSet = std::set<std::pair<std::string, std::uint32_t>>;

// Prints the caller candidates of `symbol`, seeds restricted to `file` when given and
// marked by the language-server pass with `lsp`; then, up to `depth` ("all" or a
// positive integer, at most 20 levels), the lines naming the functions that hold the
// code lines of the level before, each function name searched once.
base::Status callers_cmd(const std::filesystem::path& root, std::string_view symbol, std::string_view depth,
                         const std::optional<std::string>& file, bool lsp);

// Whether a depth text is "all" or a decimal integer of at least 1 (one leading "+"
// allowed) within 64 bits.
bool valid_depth(std::string_view depth);

// The category of a matching line of a file of `kind`, `symbol` occurring in it.
std::string_view candidate_category(std::string_view line, std::string_view symbol,
                                    tarnwick::file_context::FileContextKind kind);

// The order of candidates for a stable sort: file, line, then category text.
bool candidate_before(const CallerCandidate& a, const CallerCandidate& b);

// The symbols named `name` (exactly), in index order, whose file is `file` or ends with
// "/" + `file` (with `file` itself when it begins with "/"); any file without one.
std::vector<const index::SymbolEntry*> matching_seed_symbols(const std::vector<index::SymbolEntry>& symbols,
                                                             std::string_view name,
                                                             const std::optional<std::string>& file);

// A buffered reader over a file descriptor it does not own. With `wake`, a read also
// ends (as the end of the stream) once that descriptor turns readable or is hung up,
// so a server whose output some other process keeps open cannot hold the reader.
struct LspReader {
  explicit LspReader(int fd, int wake = -1) : fd(fd), wake(wake) {}
  int fd;
  int wake;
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
// the receiver is gone or `wake` (when not -1) stops it, then closes `fd` and drops the sender.
void run_lsp_reader(base::owned_fd::OwnedFd fd, base::channel::Sender<base::json::Json> sender, int wake);

// The time limits of the language-server pass. The command always uses these; tests
// shorten them.
struct LspLimits {
  std::chrono::milliseconds handshake{8000};         // the answer to "initialize"
  std::chrono::milliseconds settle{30000};           // waiting for the server to be idle
  std::chrono::milliseconds quiet_after_progress{400};  // silence that ends settling once progress ended
  std::chrono::milliseconds references{12000};       // each references answer
};

// A connection to a language server started as a child: every message is written from
// the calling thread, a reader thread parses the server's output into the channel, and
// requests and notifications of the server are handled while an answer is awaited.
// Ending it (or destroying it) asks the server to shut down and exit when it was
// connected, then always kills and reaps the server and joins the reader.
struct MiniLspSession {
  base::process::LiveChild child;
  std::optional<base::channel::Receiver<base::json::Json>> incoming;
  std::thread reader;
  std::filesystem::path root;  // canonical, to turn URIs back into relative paths
  std::uint64_t next_id = 1;
  std::set<std::string> active_progress;
  bool quiescent = false;
  bool progress_begun = false;
  bool connected = false;  // started with its reader and a canonical root
  base::owned_fd::OwnedFd wake_read;  // the reader stops once `wake_write` closes
  base::owned_fd::OwnedFd wake_write;

  MiniLspSession();
  MiniLspSession(const MiniLspSession&) = delete;
  MiniLspSession& operator=(const MiniLspSession&) = delete;
  ~MiniLspSession();

  // Takes the started server, starts the reader thread and canonicalises `root`; false
  // (the server then ended) when either fails.
  bool start(base::process::LiveChild server, const std::filesystem::path& project_root);
  // Writes one framed message: compact JSON with its members in byte order.
  bool write_json(const base::json::Json& message);
  // The response to request `id` (ids compared as signed 64-bit integers), handling
  // everything else that arrives first; none past `wait` or once the channel closed.
  std::optional<base::json::Json> read_response(std::int64_t id, std::chrono::milliseconds wait);
  // A message that is not the awaited response: server requests get a null result,
  // progress and status notifications update the idle state.
  void handle_async(const base::json::Json& message);
  void track_progress(const base::json::Json& params);
  // The next request id.
  std::uint64_t take_id() { return next_id++; }
  void close();
};

// The file URI of a path: canonicalised, invalid UTF-8 replaced, backslashes made "/",
// and every byte outside RFC 3986's unreserved set other than "/" percent-encoded (so a
// space is "%20" and "#", "%" or "?" cannot end the path).
base::Result<std::string> path_uri(const std::filesystem::path& path);

// The (relative path, 1-based line) a location names below the canonical `root`: the
// URI must be a "file://" one (every %XX decoded) inside the root, the line unsigned.
std::optional<std::pair<std::string, std::uint32_t>> location_key(const base::json::Json& location,
                                                                   const std::filesystem::path& root);

// The characters before `needle`'s first occurrence in `line`, counted in UTF-16 code
// units (what a language server reads as a column); none when it does not occur.
std::optional<std::uint32_t> utf16_column(std::string_view line, std::string_view needle);

// The candidates that `rust-analyzer` (found on PATH) confirms as references of the
// Rust seeds; empty when there is no Rust seed, no server, or it fails or is slow.
// Prints nothing and never fails.
ResolvedSet resolve_candidates_with_lsp(const std::filesystem::path& root, std::string_view symbol,
                                        const std::vector<const index::SymbolEntry*>& seeds,
                                        const std::vector<CallerCandidate>& candidates, const LspLimits& limits = {});

}  // namespace morvex::commands::callers_cmd
