#include "morvex/src/commands/callers_cmd.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"

namespace morvex::commands::callers_cmd {

std::optional<std::filesystem::path> find_on_path(std::initializer_list<std::string_view> names) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view dirs(path);
  while (true) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      for (std::string_view name : names) {
        std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / std::string(name);
        struct stat st{};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) return candidate;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

bool candidate_before(const CallerCandidate& a, const CallerCandidate& b) {
  if (a.file != b.file) return a.file < b.file;
  if (a.line != b.line) return a.line < b.line;
  return a.category < b.category;
}

std::vector<const index::SymbolEntry*> matching_seed_symbols(const std::vector<index::SymbolEntry>& symbols,
                                                             std::string_view name,
                                                             const std::optional<std::string>& file) {
  std::string suffix;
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

// Refills an empty buffer; false at the end of the stream or on a read error.
bool fill(LspReader& r) {
  if (r.begin < r.end) return true;
  while (true) {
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
      if (line.empty()) return std::nullopt;
      return line;
    }
    const char* from = r.buffer.data() + r.begin;
    const std::size_t avail = r.end - r.begin;
    const void* nl = std::memchr(from, '\n', avail);
    const std::size_t take = nl == nullptr ? avail : static_cast<const char*>(nl) - from + 1;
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
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<base::json::Json> read_lsp_message(LspReader& reader) {
  std::optional<std::uint64_t> length;
  while (true) {
    std::optional<std::string> line = read_line(reader);
    if (!line || !base::unicode::is_valid_utf8(*line)) return std::nullopt;
    while (!line->empty() && (line->back() == '\r' || line->back() == '\n')) line->pop_back();
    if (line->empty()) break;
    if (line->size() >= 15 && line->starts_with("Content-Length:")) {
      length = parse_length(base::unicode::trim_view(std::string_view(*line).substr(15)));
    }
  }
  if (!length || *length > kMaxLspBody) return std::nullopt;
  // The body grows as bytes arrive; the announced length reserves nothing.
  std::string body;
  while (body.size() < *length) {
    if (!fill(reader)) return std::nullopt;
    const std::size_t take = std::min<std::uint64_t>(reader.end - reader.begin, *length - body.size());
    body.append(reader.buffer.data() + reader.begin, take);
    reader.begin += take;
  }
  auto value = base::json::parse(body);
  if (!value.ok()) return std::nullopt;
  return std::move(*value);
}

void run_lsp_reader(int fd, base::channel::Sender<base::json::Json> sender) {
  {
    LspReader reader(fd);
    while (std::optional<base::json::Json> message = read_lsp_message(reader)) {
      if (!sender.send(std::move(*message))) break;
    }
  }
  ::close(fd);
  base::channel::Sender<base::json::Json> dropped = std::move(sender);
}

}  // namespace morvex::commands::callers_cmd
