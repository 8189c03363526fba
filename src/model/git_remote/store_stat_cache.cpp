#include "src/model/git_remote/store_stat_cache.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"

namespace olvet::model::git_remote::store_stat_cache {

namespace fs = std::filesystem;
using git_library::ObjectId;
namespace file_stamp = base::file_stamp;

// A file changed within the clock's tick of the recording walk keeps its times; two
// seconds cover the coarsest file system times, as git's index takes them.
constexpr std::int64_t kRacyWindowNs = file_stamp::racy_window_ns;

namespace {

constexpr std::string_view header = "olvet store stat cache 1\n";
constexpr std::uint64_t max_cache_bytes = 256ull << 20;
template <typename Number>
bool whole_number(std::string_view digits, Number& out) {
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
}

// The number before the next space, taken off the front of `line`.
template <typename Number>
bool take_number(std::string_view& line, Number& out) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos || !whole_number(line.substr(0, space), out)) return false;
  line.remove_prefix(space + 1);
  return true;
}

// The entries of a cache file's text, or nothing when any line is not as written.
std::optional<std::pair<std::int64_t, std::unordered_map<std::string, Entry>>> parse(std::string_view text) {
  if (!text.starts_with(header)) return std::nullopt;
  // The last line is the checksum of everything before it.
  constexpr std::string_view end_tag = "end ";
  const auto last = text.rfind(end_tag);
  if (last == std::string_view::npos || (last > 0 && text[last - 1] != '\n')) return std::nullopt;
  const std::string_view tail = text.substr(last + end_tag.size());
  if (tail.size() != 41 || tail.back() != '\n') return std::nullopt;
  const auto sum = git_library::parse_object_id(tail.substr(0, 40));
  if (!sum || !(*sum == git_library::blob_id(text.substr(0, last)))) return std::nullopt;

  std::string_view body = text.substr(header.size(), last - header.size());
  std::int64_t walk = 0;
  std::unordered_map<std::string, Entry> entries;
  bool first = true;
  while (!body.empty()) {
    const auto newline = body.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    std::string_view line = body.substr(0, newline);
    body.remove_prefix(newline + 1);
    if (first) {
      first = false;
      if (!line.starts_with("walk ")) return std::nullopt;
      if (!whole_number(line.substr(5), walk)) return std::nullopt;
      continue;
    }
    if (line.size() < 41 || line[40] != ' ') return std::nullopt;
    const auto blob = git_library::parse_object_id(line.substr(0, 40));
    if (!blob) return std::nullopt;
    line.remove_prefix(41);
    Entry entry{{}, *blob};
    if (!take_number(line, entry.stat.device) || !take_number(line, entry.stat.inode) ||
        !take_number(line, entry.stat.size) || !take_number(line, entry.stat.modified_ns) ||
        !take_number(line, entry.stat.changed_ns) || !take_number(line, entry.stat.mode) || line.empty()) {
      return std::nullopt;
    }
    entries.insert_or_assign(std::string(line), entry);
  }
  if (first) return std::nullopt;
  return std::make_pair(walk, std::move(entries));
}

}  // namespace

StatCache load(const fs::path& store_dir) {
  StatCache cache;
  cache.file = store_dir / "cache" / "store-stat.cache";
  cache.walk_start_ns = file_stamp::now_ns();
  struct stat st {};
  if (::lstat(cache.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return cache;
  auto text = base::atomic_file::read_regular_file(cache.file, max_cache_bytes);
  if (!text.ok()) return cache;
  auto parsed = parse(*text);
  if (!parsed) return cache;
  // Trusted only below both the walk that wrote the file and the file's own time.
  cache.recorded_at_ns = std::min(parsed->first, file_stamp::nanoseconds(st.st_mtim));
  cache.recorded = std::move(parsed->second);
  return cache;
}

std::optional<ObjectId> lookup(StatCache& cache, git_repository& repo, const std::string& path,
                               const struct stat& st) {
  if (cache.file.empty()) return std::nullopt;
  const auto found = cache.recorded.find(path);
  if (found == cache.recorded.end()) return std::nullopt;
  const Entry& entry = found->second;
  if (!file_stamp::stands_for_read(entry.stat, file_stamp::stamp_of(st), cache.recorded_at_ns, kRacyWindowNs)) {
    return std::nullopt;
  }
  // A blob pruned since (a snapshot that was only compared is never referenced): every
  // blob a tree names is confirmed in the object database.
  if (!git_library::has_object(repo, entry.blob)) return std::nullopt;
  cache.seen.insert_or_assign(path, entry);
  return entry.blob;
}

void record(StatCache& cache, const std::string& path, const struct stat& st, const ObjectId& blob) {
  if (cache.file.empty() || path.find('\n') != std::string::npos || path.empty()) return;
  cache.seen.insert_or_assign(path, Entry{file_stamp::stamp_of(st), blob});
  cache.changed = true;
}

void save(const StatCache& cache) {
  if (cache.file.empty()) return;
  struct stat st {};
  // The file holds what this walk saw already.
  if (!cache.changed && cache.seen.size() == cache.recorded.size()) return;
  // Never written through a link put where the cache folder belongs.
  const fs::path dir = cache.file.parent_path();
  if (::lstat(dir.c_str(), &st) != 0) {
    std::error_code ec;
    fs::create_directory(dir, ec);
    if (ec || ::lstat(dir.c_str(), &st) != 0) return;
  }
  if (!S_ISDIR(st.st_mode)) return;

  std::vector<std::pair<std::string_view, const Entry*>> sorted;
  sorted.reserve(cache.seen.size());
  for (const auto& [path, entry] : cache.seen) sorted.emplace_back(path, &entry);
  std::sort(sorted.begin(), sorted.end());
  std::string text(header);
  text.reserve(header.size() + sorted.size() * 120);
  text += fmt::format("walk {}\n", cache.walk_start_ns);
  for (const auto& [path, entry] : sorted) {
    const file_stamp::FileStamp& s = entry->stat;
    text += fmt::format("{} {} {} {} {} {} {} {}\n", entry->blob.hex(), s.device, s.inode, s.size, s.modified_ns,
                        s.changed_ns, s.mode, path);
  }
  text += fmt::format("end {}\n", git_library::blob_id(text).hex());
  (void)base::atomic_file::write_file_atomic(cache.file, text, {.new_file_mode = 0644, .owner_only = false, .flush = false});
}

}  // namespace olvet::model::git_remote::store_stat_cache
