/*
 * Lists the lines of an indexed project that may call a symbol, found by searching file text for
 * its name, and reads framed JSON messages from a language server's stream. callers_cmd picks the
 * seed symbols from the index, reads the eligible files once and lets scan_level search them. Each
 * deeper level takes the functions enclosing the previous level's lines and searches for their
 * names. The results are name matches labelled by candidate_category; on request the first level
 * is also passed to the language server step. Separately, run_lsp_reader forwards messages into a
 * channel until the stream, the receiver or the wake descriptor ends it.
 */
#include "morvex/src/commands/callers_cmd.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <map>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/deps/exports_wiring.hpp"
#include "morvex/src/file_classify.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/path_utils.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::commands::callers_cmd {

// Orders by file, line and category and ignores `via`. Callers use it with a stable sort, so
// candidates equal in all three keep their scan order.
bool candidate_before(const CallerCandidate& a, const CallerCandidate& b) {
  if (a.file != b.file) return a.file < b.file;
  if (a.line != b.line) return a.line < b.line;
  return a.category < b.category;
}

// Without a file every symbol of that name is a seed. The returned pointers refer into `symbols`,
// which must outlive them and must not grow meanwhile.
std::vector<const index::SymbolEntry*> matching_seed_symbols(const std::vector<index::SymbolEntry>& symbols,
                                                             std::string_view name,
                                                             const std::optional<std::string>& file) {
  std::string suffix;
  // The added slash makes the suffix start at a whole path component: "b.rs" matches "src/b.rs"
  // but not "src/ab.rs".
  if (file) suffix = file->starts_with('/') ? *file : "/" + *file;
  std::vector<const index::SymbolEntry*> out;
  for (const index::SymbolEntry& s : symbols) {
    if (s.name != name) continue;
    if (file && s.file != *file && !s.file.ends_with(suffix)) continue;
    out.push_back(&s);
  }
  return out;
}

namespace {

// Whether `fd` can be read, or the wake descriptor says to stop.
bool readable(const LspReader& r) {
  // Without a wake descriptor there is nothing to wait for besides the data, so the read itself is
  // left to block.
  if (r.wake < 0) return true;
  while (true) {
    struct pollfd fds[2] = {{r.fd, POLLIN, 0}, {r.wake, POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    // The wake descriptor is looked at first, so a request to stop wins even when data is waiting.
    if (n < 0 || fds[1].revents != 0) return false;
    // Any event counts, not just POLLIN: after a hang-up the read must still run to fetch what is
    // left or to report the end.
    if (fds[0].revents != 0) return true;
  }
}

// Refills an empty buffer; false at the end of the stream or on a read error.
bool fill(LspReader& r) {
  // Unread bytes must be used up first, because a read starts at the front of the buffer and would
  // overwrite them.
  if (r.begin < r.end) return true;
  while (true) {
    if (!readable(r)) return false;
    const ssize_t n = ::read(r.fd, r.buffer.data(), r.buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    r.begin = 0;
    r.end = static_cast<std::size_t>(n);
    return true;
  }
}

// One line up to and including its line feed (or the end of the stream); none at the
// end, on an error or past the bound.
std::optional<std::string> read_line(LspReader& r) {
  std::string line;
  while (true) {
    if (!fill(r)) {
      // Text cut off by the end of the stream is still returned once; the next call then finds
      // nothing and returns none.
      if (line.empty()) return std::nullopt;
      return line;
    }
    const char* from = r.buffer.data() + r.begin;
    const std::size_t avail = r.end - r.begin;
    const void* nl = std::memchr(from, '\n', avail);
    // Takes the line feed but nothing after it. With "ab\ncd" buffered, 3 bytes are taken and "cd"
    // stays for the next line or the message body.
    const std::size_t take = nl == nullptr ? avail : static_cast<const char*>(nl) - from + 1;
    // Checked before appending, so the line never grows past the bound however long the peer sends
    // without a line feed.
    if (line.size() + take > kMaxLspHeaderLine) return std::nullopt;
    line.append(from, take);
    r.begin += take;
    if (nl != nullptr) return line;
  }
}

// The unsigned decimal number, with an optional leading "+"; none otherwise or on overflow.
std::optional<std::uint64_t> parse_length(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before it can happen. At value 1844674407370955161 a digit 5 gives
    // exactly UINT64_MAX and passes; for a digit 6 the limit is 1844674407370955160, so the number
    // is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

// Reads header lines up to an empty one, then exactly the announced number of bytes.
// "Content-Length: 2", an empty line and "{}" give an empty object. None stands for the end of the
// stream as well as for a malformed message, and the caller stops on either.
std::optional<base::json::Json> read_lsp_message(LspReader& reader) {
  std::optional<std::uint64_t> length;
  while (true) {
    std::optional<std::string> line = read_line(reader);
    if (!line || !base::unicode::is_valid_utf8(*line)) return std::nullopt;
    while (!line->empty() && (line->back() == '\r' || line->back() == '\n')) line->pop_back();
    if (line->empty()) break;
    // 15 is the length of "Content-Length:". The name is matched with exact case, other headers
    // are ignored, and a repeated header replaces the earlier value, even with none if it does not
    // parse.
    if (line->size() >= 15 && line->starts_with("Content-Length:")) {
      length = parse_length(base::unicode::trim_view(std::string_view(*line).substr(15)));
    }
  }
  if (!length || *length > kMaxLspBody) return std::nullopt;
  // The body grows as bytes arrive; the announced length reserves nothing.
  std::string body;
  while (body.size() < *length) {
    if (!fill(reader)) return std::nullopt;
    // Never takes more than the body still needs, since the buffer may already hold the start of
    // the next message.
    const std::size_t take = std::min<std::uint64_t>(reader.end - reader.begin, *length - body.size());
    body.append(reader.buffer.data() + reader.begin, take);
    reader.begin += take;
  }
  auto value = base::json::parse(body);
  if (!value.ok()) return std::nullopt;
  return std::move(*value);
}

// Owns the descriptor and the sender and blocks until reading ends, so it suits a thread of its
// own. `wake` is only borrowed and is not closed here.
void run_lsp_reader(base::owned_fd::OwnedFd fd, base::channel::Sender<base::json::Json> sender, int wake) {
  {
    LspReader reader(fd.get(), wake);
    while (std::optional<base::json::Json> message = read_lsp_message(reader)) {
      // A failed send means that nobody takes messages any more, so reading on would serve no
      // purpose.
      if (!sender.send(std::move(*message))) break;
    }
  }
  // The order matters: the descriptor is closed first, and the sender, moved into a local, is
  // destroyed at the closing brace. When this sender goes away the descriptor is therefore already
  // closed.
  fd.reset();
  base::channel::Sender<base::json::Json> dropped = std::move(sender);
}

// Accepts "all", "3" and "+3"; refuses "0", "-1", an empty text and numbers that do not fit 64
// bits.
bool valid_depth(std::string_view depth) {
  if (depth == "all") return true;
  const std::optional<std::uint64_t> value = parse_length(depth);
  return value && *value >= 1;
}

std::string_view candidate_category(std::string_view line, std::string_view symbol,
                                    tarnwick::file_context::FileContextKind kind) {
  using tarnwick::file_context::FileContextKind;
  // The file's kind outranks the line's content: in a test or benchmark file even a comment line
  // counts as "test".
  if (kind == FileContextKind::Test || kind == FileContextKind::Benchmark) return "test";
  const std::string_view trimmed = base::unicode::trim_start_view(line);
  for (std::string_view mark : {"//", "/*", "*", "#"}) {
    if (trimmed.starts_with(mark)) return "comment";
  }
  // Quote and backslash bytes never occur inside a multi-byte character, so a walk over
  // bytes sees the same quotes as one over characters.
  const std::size_t at = line.find(symbol);
  bool in_double = false;
  bool in_single = false;
  for (std::size_t i = 0; i < at && i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\') {
      // Steps over the escaped byte, so \" inside a literal does not end it.
      ++i;
    } else if (c == '"' && !in_single) {
      in_double = !in_double;
    } else if (c == '\'' && !in_double) {
      in_single = !in_single;
    }
  }
  return in_double || in_single ? "string" : "production";
}

namespace {

namespace fs = std::filesystem;
using tarnwick::file_context::FileContextKind;

// The lines of a definition, both ends included.
struct Span {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// The deepest level `--depth all` reaches, and any larger number.
constexpr std::size_t kMaxDepth = 20;

// "3" gives 3, while "all" and "500" both give 20. The fallback of 1 is for text that does not
// parse, which callers_cmd has refused before calling this.
std::size_t depth_levels(std::string_view depth) {
  if (depth == "all") return kMaxDepth;
  return static_cast<std::size_t>(std::min<std::uint64_t>(parse_length(depth).value_or(1), kMaxDepth));
}

// A scanned file: its entry, its text and its function symbols (innermost first wins).
struct Scanned {
  // Points into the file list loaded by callers_cmd, which must outlive the scan.
  const index::FileEntry* entry;
  std::string text;
  std::string_view subsystem;
  std::vector<const index::SymbolEntry*> functions;
};

// The lines of the scanned files naming one of `names`, outside the definitions of the
// symbols so named (`spans`), each line once with the first name it holds. With
// `whole_words` a name counts only as a whole identifier: a caller's name such as `t`
// would otherwise match most lines.
void scan_level(const std::vector<Scanned>& scanned, const std::vector<std::string>& names,
                const std::unordered_map<std::string_view, std::vector<Span>>& spans, bool whole_words,
                std::vector<CallerCandidate>& out) {
  for (const Scanned& f : scanned) {
    const auto own = spans.find(f.entry->path);
    // Line number -> the first of the names it holds, and the line.
    std::map<std::uint64_t, std::pair<std::size_t, std::string_view>> first;
    // Names are tried in order and try_emplace keeps the first one, so a line holding two of them
    // yields one candidate. The map also hands the lines back in ascending order.
    for (std::size_t n = 0; n < names.size(); ++n) {
      for (const tarnwick::lines::NumberedLine& hit : tarnwick::lines::lines_containing(f.text, names[n])) {
        if (whole_words && !deps::exports_wiring::is_word_match(hit.text, names[n])) continue;
        first.try_emplace(hit.number, n, hit.text);
      }
    }
    for (const auto& [line_number, hit] : first) {
      const auto& [n, line] = hit;
      const auto number = line_number;  // a copy: clang 14 lambdas cannot capture a structured binding
      const bool in_definition =
          own != spans.end() && std::any_of(own->second.begin(), own->second.end(), [&](const Span& span) {
            return span.start <= number && number <= span.end;
          });
      // Candidates store 32-bit line numbers, so a larger one is dropped instead of being cut
      // short.
      if (in_definition || number > UINT32_MAX) continue;
      CallerCandidate c{f.entry->path, static_cast<std::uint32_t>(number),
                        std::string(candidate_category(line, names[n], f.entry->file_kind)), std::string(f.subsystem),
                        std::string(line)};
      c.via = names[n];
      out.push_back(std::move(c));
    }
  }
}

// The innermost function of the file whose lines hold `line`.
const index::SymbolEntry* enclosing_function(const Scanned& f, std::uint32_t line) {
  const index::SymbolEntry* best = nullptr;
  for (const index::SymbolEntry* s : f.functions) {
    if (s->start_line > line || line > s->end_line) continue;
    if (best == nullptr || s->end_line - s->start_line < best->end_line - best->start_line) best = s;
  }
  return best;
}

}  // namespace

base::Status callers_cmd(const fs::path& root, std::string_view symbol, std::string_view depth,
                         const std::optional<std::string>& file, bool lsp) {
  const fs::path dir = index::index_dir(root);
  if (!index::files::has_project(dir)) return base::error("No index found - run morvex generate first");
  if (!valid_depth(depth)) {
    return base::error(fmt::format("--depth must be a positive integer or 'all', got '{}'", depth));
  }
  // These three lists must live unchanged to the end of the function: seeds, scanned files and the
  // map keys below are pointers and views into them.
  const auto symbols = index::files::or_empty(index::files::read_symbols(dir));
  const auto files = index::files::or_empty(index::files::read_file_entries(dir));
  const auto subsystems = index::files::or_empty(index::files::read_subsystems(dir));

  const std::vector<const index::SymbolEntry*> seeds = matching_seed_symbols(symbols, symbol, file);
  if (seeds.empty()) return base::error(fmt::format("symbol '{}' not found in index", symbol));
  std::unordered_map<std::string_view, std::string_view> subsystem_of;
  for (const index::SubsystemIndex& s : subsystems) {
    // A file listed by several subsystems belongs to the first of them.
    for (const std::string& f : s.files) subsystem_of.try_emplace(f, s.name);
  }

  // Every scanned file is read once, whatever the depth.
  std::vector<Scanned> scanned;
  std::unordered_map<std::string_view, std::size_t> scanned_at;
  for (const index::FileEntry& entry : files) {
    const file_classify::FileCategory category = file_classify::classify(entry.path);
    if (category != file_classify::FileCategory::Source && category != file_classify::FileCategory::Test &&
        category != file_classify::FileCategory::BenchmarkOrExample) {
      continue;
    }
    // Index paths are joined to the root below, and joining an absolute path would replace the
    // root altogether.
    if (!path_utils::names_a_file_inside(entry.path)) continue;
    std::string text;
    // Files that cannot be read, or are not UTF-8, are passed over without a message and so add no
    // candidates.
    if (!base::atomic_file::read_regular_file_into(root / entry.path, text).ok()) continue;
    if (!base::unicode::is_valid_utf8(text)) continue;
    const auto sub = subsystem_of.find(entry.path);
    scanned.push_back(Scanned{&entry, std::move(text),
                              sub == subsystem_of.end() ? std::string_view("no-subsystem") : sub->second, {}});
    // Stores an index and not a pointer, because `scanned` may reallocate as it grows.
    scanned_at.try_emplace(entry.path, scanned.size() - 1);
  }
  const std::size_t levels = depth_levels(depth);
  // Enclosing functions are needed only to go from one level to the next, so depth 1 skips this
  // work.
  if (levels > 1) {
    for (const index::SymbolEntry& s : symbols) {
      if (s.kind != index::SymbolKind::Function) continue;
      const auto at = scanned_at.find(s.file);
      if (at != scanned_at.end()) scanned[at->second].functions.push_back(&s);
    }
  }

  // Level 1: the lines naming the symbol outside its seeds. Each further level: the
  // lines naming a function that holds a code line of the level before, every name
  // searched once however often the traversal meets it again.
  std::vector<std::vector<CallerCandidate>> found(1);
  // level_names[i] holds the names whose matches are in found[i], so the two must grow together.
  std::vector<std::vector<std::string>> level_names{{std::string(symbol)}};
  // Seeded with the symbol itself, so recursion or a cycle such as a calling b calling a cannot
  // bring a name back.
  std::set<std::string> searched{std::string(symbol)};
  {
    std::unordered_map<std::string_view, std::vector<Span>> spans;
    // Only the chosen seeds are excluded. With a file filter, a definition of the same name in
    // another file can still appear as a candidate.
    for (const index::SymbolEntry* s : seeds) spans[s->file].push_back({s->start_line, s->end_line});
    scan_level(scanned, level_names[0], spans, false, found[0]);
    std::stable_sort(found[0].begin(), found[0].end(), candidate_before);
  }
  for (std::size_t level = 1; level < levels; ++level) {
    std::vector<std::string> next;
    for (const CallerCandidate& c : found[level - 1]) {
      // A name in a comment or a string is no call, so such lines are listed but not followed
      // further.
      if (c.category != "production" && c.category != "test") continue;
      const auto at = scanned_at.find(c.file);
      if (at == scanned_at.end()) continue;
      const index::SymbolEntry* holder = enclosing_function(scanned[at->second], c.line);
      if (holder != nullptr && searched.insert(holder->name).second) next.push_back(holder->name);
    }
    // No new names means that deeper levels would be empty too; this is how "all" usually ends
    // before its limit.
    if (next.empty()) break;
    std::unordered_map<std::string_view, std::vector<Span>> spans;
    const std::set<std::string_view> wanted(next.begin(), next.end());
    // Here every symbol of a wanted name is excluded, whatever its kind or file, since the search
    // goes by name alone.
    for (const index::SymbolEntry& s : symbols) {
      if (wanted.contains(s.name)) spans[s.file].push_back({s.start_line, s.end_line});
    }
    found.emplace_back();
    scan_level(scanned, next, spans, true, found.back());
    std::stable_sort(found.back().begin(), found.back().end(), candidate_before);
    level_names.push_back(std::move(next));
  }

  // Taken only now because growing `found` could have moved its elements and left the reference
  // dangling.
  std::vector<CallerCandidate>& candidates = found[0];
  const ResolvedSet resolved = lsp ? resolve_candidates_with_lsp(root, symbol, seeds, candidates) : ResolvedSet{};

  std::size_t production = 0, tests = 0, comments = 0, strings = 0, n = 0;
  for (const std::vector<CallerCandidate>& list : found) {
    n += list.size();
    for (const CallerCandidate& c : list) {
      if (c.category == "production") ++production;
      if (c.category == "test") ++tests;
      if (c.category == "comment") ++comments;
      if (c.category == "string") ++strings;
    }
  }
  std::string out = fmt::format("Caller candidates for '{}' (name matches, depth={}):\n", symbol, depth);
  if (resolved.empty()) {
    out += fmt::format("Resolution: {} candidates, {} call sites unresolved/opaque\n", n, n);
  } else {
    const std::size_t r = resolved.size();
    // The counts are unsigned, so more resolved sites than candidates must give 0 and not wrap
    // around: 3 candidates with 1 resolved leave 2, with 5 resolved leave 0.
    out += fmt::format("Resolution: {} candidates, {} resolved by rust-analyzer, {} unresolved/opaque\n", n, r,
                       r > n ? 0 : n - r);
  }
  out += fmt::format("Candidate summary: production={}, tests={}, comments={}, strings={}\n", production, tests,
                     comments, strings);
  if (n == 0) {
    out += "No caller candidates found.\n";
  } else {
    for (const CallerCandidate& c : candidates) {
      const bool confirmed = resolved.contains({c.file, c.line});
      out += fmt::format("{}:{} [{}] [{}]{} {}\n", c.file, c.line, c.category, c.subsystem,
                         confirmed ? " [resolved:rust-analyzer]" : "", base::unicode::trim_view(c.text));
    }
    // Index 1 is printed as depth 2, since found[0] holds the direct matches printed above.
    for (std::size_t level = 1; level < found.size(); ++level) {
      out += fmt::format("Depth {}: callers of {}\n", level + 1, fmt::join(level_names[level], ", "));
      for (const CallerCandidate& c : found[level]) {
        out += fmt::format("{}:{} [{}] [{}] [via {}] {}\n", c.file, c.line, c.category, c.subsystem, c.via,
                           base::unicode::trim_view(c.text));
      }
      if (found[level].empty()) out += "No caller candidates found.\n";
    }
  }
  (void)std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return base::ok();
}

}  // namespace morvex::commands::callers_cmd
