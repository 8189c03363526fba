#include "morvex/src/index/freshness.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <unordered_map>

#include "base/src/owned_fd.hpp"
#include "base/src/file_stamp.hpp"
#include "base/src/json/reader.hpp"
#include "base/src/sha256.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/config.hpp"
#include "morvex/src/config/detect.hpp"
#include "morvex/src/config/exclusion.hpp"
#include "morvex/src/generator/collect.hpp"
#include "morvex/src/index/fingerprint_memo.hpp"
#include "morvex/src/walk.hpp"

namespace morvex::index::freshness {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kConfigKey = "morvex.toml";
// Read by every file's entry: an edit asks for a generation too.
constexpr std::string_view kTaxonomyKey = "morvex-taxonomy.yaml";
constexpr std::size_t kBinaryProbe = 512;
constexpr std::size_t kChangedLimit = 10;

bool exists_following_links(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

using base::file_stamp::FileStamp;
using base::file_stamp::now_ns;
using base::file_stamp::stamp_of;

// Fingerprints this process already took: a tool server checks the same files before
// every call. About a quarter of a gigabyte of paths and digests at most.
constexpr std::size_t kMemoLimit = 1'000'000;
struct LockedMemo {
  std::mutex lock;
  FingerprintMemo kept{kMemoLimit};
};
LockedMemo& memo() {
  static LockedMemo instance;
  return instance;
}

// The fingerprint of `root`/`key`, by generation's rule for the configuration file;
// `known` is the file's stamp when the caller's walk has just taken it.
std::optional<std::string> current_fingerprint(const fs::path& root, std::string_view key,
                                               const std::optional<FileStamp>& known = std::nullopt) {
  const fs::path path = root / std::string(key);
  const ZeroByteTest rule = key == kConfigKey ? ZeroByteTest::Skip : ZeroByteTest::Apply;
  const char rule_byte = rule == ZeroByteTest::Skip ? '\0' : '\1';
  const std::optional<FileStamp> before = known ? known : stamp_of(path);
  if (!before) return fingerprint_file(path, rule);
  LockedMemo& m = memo();
  {
    const std::lock_guard<std::mutex> held(m.lock);
    if (auto kept = m.kept.find(path, rule_byte, *before)) return kept;
  }
  const std::int64_t hashed_at = now_ns();
  std::optional<std::string> fingerprint = fingerprint_file(path, rule);
  // Kept only when the file stood still while it was read and was last written well
  // before: a later write then shows in its stamp. A file written within the clock's
  // tick of the hash is hashed on every call until it is older.
  if (fingerprint &&
      base::file_stamp::stands_for_read(*before, stamp_of(path), hashed_at, base::file_stamp::racy_window_ns)) {
    const std::lock_guard<std::mutex> held(m.lock);
    m.kept.keep(path, rule_byte, *before, *fingerprint);
  }
  return fingerprint;
}

// Whether the first 512 bytes of a file hold a zero byte, given the `seen` bytes before `chunk`.
bool zero_byte_in_probe(std::string_view chunk, std::size_t seen) {
  return seen < kBinaryProbe && chunk.substr(0, kBinaryProbe - seen).find('\0') != std::string_view::npos;
}

}  // namespace

std::string fingerprint_bytes(std::string_view bytes, ZeroByteTest zero_bytes) {
  if (zero_bytes == ZeroByteTest::Apply && zero_byte_in_probe(bytes, 0)) return "binary";
  return base::sha256::hex_digest(bytes);
}

std::string fingerprint_bytes(std::string_view bytes, const std::array<unsigned char, 32>& digest,
                              ZeroByteTest zero_bytes) {
  if (zero_bytes == ZeroByteTest::Apply && zero_byte_in_probe(bytes, 0)) return "binary";
  return base::sha256::hex(digest);
}

std::optional<std::string> fingerprint_file(const fs::path& path, ZeroByteTest zero_bytes) {
  const base::owned_fd::OwnedFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file) {
    if (errno == ENOENT) return std::nullopt;
    return "unreadable";
  }
  const int fd = file.get();
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "unreadable";
  base::sha256::Hasher hasher;
  std::size_t seen = 0;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return "unreadable";
    }
    if (n == 0) break;
    const std::string_view chunk(buf, static_cast<std::size_t>(n));
    if (zero_bytes == ZeroByteTest::Apply && zero_byte_in_probe(chunk, seen)) return "binary";
    seen += chunk.size();
    hasher.update(chunk);
  }
  return base::sha256::hex(hasher.finish());
}

std::optional<std::string> hash_current_file(const fs::path& path) {
  return fingerprint_file(path, ZeroByteTest::Apply);
}

FileFreshness check_file_freshness(const fs::path& root, std::string_view relative, const ProjectIndex& index) {
  const auto entry = index.file_hashes.find(std::string(relative));
  if (entry == index.file_hashes.end()) return {FileFreshness::NotIndexed{}};
  if (!names_a_file_inside(relative)) return {FileFreshness::Stale{std::string(relative)}};
  const auto now = current_fingerprint(root, relative);
  if (!now || *now != entry->second) return {FileFreshness::Stale{std::string(relative)}};
  return {FileFreshness::Fresh{}};
}

namespace {

// One indexable file: its listed path, whether that path names the file on disk as it
// stands (a name that is UTF-8 and holds no backslash), and then its stamp from the walk.
struct Listed {
  std::string path;
  bool exact = false;
  std::optional<FileStamp> stamp;
};

std::string_view valid_or_lossy(std::string_view raw, std::string& buffer) {
  if (base::unicode::is_valid_utf8(raw)) return raw;
  buffer = walk::lossy_utf8(raw);
  return buffer;
}

std::vector<Listed> list_indexable_files(const fs::path& root) {
  // The generator's own selection (its configuration, marker detection and collection
  // rules) over one walk that also takes each file's stamp: the staleness check never
  // disagrees with it about which files exist, and stats nothing twice.
  config::GeneratorConfig settings = config::GeneratorConfig::from_sources(root);
  const bool detect = settings.detects_extensions();
  const std::vector<std::string>& excluded = settings.exclude_dirs;
  std::string lossy;
  const auto excluded_name = [&](std::string_view raw) {
    const std::string_view name = valid_or_lossy(raw, lossy);
    return name.starts_with('.') || std::find(excluded.begin(), excluded.end(), name) != excluded.end();
  };
  std::vector<std::string> unless_ignored;  // folders entered unless git ignores them
  const auto skip_dir = [&](std::string_view relative, std::string_view raw) {
    const std::string name(valid_or_lossy(raw, lossy));
    switch (config::exclusion::judge_dir(root, relative, name, excluded)) {
      case config::exclusion::Verdict::Enter: return false;
      case config::exclusion::Verdict::EnterUnlessIgnored: unless_ignored.emplace_back(relative); return false;
      case config::exclusion::Verdict::Skip: return true;
    }
    return true;
  };
  struct Met {
    std::string relative;
    std::size_t name_at = 0;
    FileStamp stamp;
  };
  std::vector<Met> met;
  std::set<std::string> detected;
  // Markers below a folder git may ignore count once git has been asked.
  std::vector<std::pair<std::string, std::set<std::string>>> deferred_markers;
  std::string marker_name;
  std::string last_dir;
  fs::path dir_path = root;
  walk::walk_files(root, skip_dir, [&](const walk::FileMet& f) {
    if (detect) {
      if (f.dir != last_dir) {
        last_dir.assign(f.dir);
        dir_path = f.dir.empty() ? root : root / std::string(f.dir);
      }
      marker_name.assign(valid_or_lossy(f.name, lossy));
      if (unless_ignored.empty()) {
        config::detect::add_marker_exts(marker_name, dir_path, detected);
      } else {
        std::set<std::string> exts;
        config::detect::add_marker_exts(marker_name, dir_path, exts);
        if (!exts.empty()) deferred_markers.emplace_back(std::string(f.relative), std::move(exts));
      }
    }
    if (excluded_name(f.name)) return;
    if (!detect && !generator::collect::is_collected_name(f.name, settings.include_exts)) return;
    met.push_back(Met{std::string(f.relative), f.relative.size() - f.name.size(), f.stamp});
  });
  const std::unordered_set<std::string> ignored = config::exclusion::ignored_by_git(root, unless_ignored);
  for (auto& [file, exts] : deferred_markers) {
    if (!config::exclusion::lies_below(file, ignored)) detected.insert(exts.begin(), exts.end());
  }
  if (!ignored.empty()) {
    std::erase_if(met, [&](const Met& m) { return config::exclusion::lies_below(m.relative, ignored); });
  }
  if (detect && !detected.empty()) settings.include_exts.assign(detected.begin(), detected.end());
  std::vector<Listed> out;
  out.reserve(met.size() + 1);
  for (Met& m : met) {
    if (detect && !generator::collect::is_collected_name(std::string_view(m.relative).substr(m.name_at),
                                                         settings.include_exts)) {
      continue;
    }
    std::string text = walk::lossy_utf8(m.relative);
    std::replace(text.begin(), text.end(), '\\', '/');
    const bool exact = text == m.relative;
    out.push_back({std::move(text), exact, exact ? std::optional<FileStamp>(m.stamp) : std::nullopt});
  }
  std::error_code ec;
  if (fs::is_regular_file(root / kConfigKey, ec)) out.push_back({std::string(kConfigKey), false, std::nullopt});
  // Of equal paths the exact one stays.
  std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
    return a.path != b.path ? a.path < b.path : a.exact > b.exact;
  });
  out.erase(std::unique(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.path == b.path; }),
            out.end());
  return out;
}

}  // namespace

std::vector<std::string> current_indexable_files(const fs::path& root) {
  std::vector<std::string> out;
  for (Listed& l : list_indexable_files(root)) out.push_back(std::move(l.path));
  return out;
}

bool is_whole_tree_setting(std::string_view relative) { return relative == kConfigKey || relative == kTaxonomyKey; }

bool reaches_beyond_itself(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  if (path_utils::is_subproject_manifest(name)) return true;
  if (slash != std::string_view::npos) return false;
  static constexpr std::string_view kRootFiles[] = {kConfigKey,       kTaxonomyKey, "CMakeLists.txt", "requirements.txt",
                                                    "go.work",        "setup.cfg",  "pnpm-workspace.yaml"};
  return std::find(std::begin(kRootFiles), std::end(kRootFiles), name) != std::end(kRootFiles);
}

StalenessMode staleness_mode(const fs::path& root) {
  const fs::path project = root / kIndexDirName / "project.json";
  // Only a regular file is read: a FIFO or a device there would hang or never end.
  std::error_code ec;
  if (!fs::is_regular_file(project, ec)) return {StalenessMode::Fresh{}};
  auto text = base::json::reader::load_file(project);
  if (!text.ok()) return {StalenessMode::Fresh{}};
  auto parsed = base::json::codec::from_json<ProjectIndex>(*text);
  if (!parsed.ok()) return {StalenessMode::Full{}};
  const ProjectIndex& index = *parsed;
  const auto& hashes = index.file_hashes;

  const std::vector<Listed> files = list_indexable_files(root);
  if (!files.empty() && hashes.empty()) return {StalenessMode::Full{}};
  const auto& skipped = index.skipped_files;
  // Added and deleted files count as changed ones, unless they reach beyond themselves.
  std::vector<std::string> changed;
  auto note_change = [&](const std::string& path) {
    changed.push_back(path);
    return changed.size() <= kChangedLimit;
  };
  // A file the generation left out is no new file while it stays as it was.
  for (const Listed& f : files) {
    if (hashes.find(f.path) != hashes.end() || skipped.find(f.path) != skipped.end()) continue;
    if (reaches_beyond_itself(f.path) || !note_change(f.path)) return {StalenessMode::Full{}};
  }
  auto listed = [&](const std::string& key) {
    const auto at = std::lower_bound(files.begin(), files.end(), key,
                                     [](const Listed& l, const std::string& k) { return l.path < k; });
    return at != files.end() && at->path == key ? &*at : nullptr;
  };

  // A name that is not UTF-8 is listed (and indexed) under its lossy form, which opens
  // nothing; generation fingerprints it "unreadable". It still exists while the walk
  // lists it, so it must not count as deleted before every call. A file the walk has
  // just met under its own name needs no second status query.
  std::set<std::string_view> unnameable;
  std::set<std::string_view> gone;
  for (const auto& [key, fingerprint] : hashes) {
    if (!names_a_file_inside(key)) return {StalenessMode::Full{}};
    const Listed* seen = listed(key);
    if (seen != nullptr && seen->exact) continue;
    if (exists_following_links(root / key)) continue;
    if (seen == nullptr) {
      if (reaches_beyond_itself(key) || !note_change(key)) return {StalenessMode::Full{}};
      gone.insert(key);
      continue;
    }
    unnameable.insert(key);
  }
  // A left-out file that changed or went away may change the map: only a generation
  // knows. One listed under a lossy name cannot be opened to tell.
  for (const auto& [key, recorded] : skipped) {
    if (!names_a_file_inside(key)) return {StalenessMode::Full{}};
    const Listed* seen = listed(key);
    if (seen == nullptr) return {StalenessMode::Full{}};
    if (!seen->exact) continue;
    const auto now = current_fingerprint(root, key, seen->stamp);
    if (!now || *now != recorded) return {StalenessMode::Full{}};
  }

  auto fresh = [&](const std::string& key, const std::string& recorded) {
    if (unnameable.count(key) != 0) return recorded == "unreadable";
    const Listed* seen = listed(key);
    const auto now = current_fingerprint(root, key, seen != nullptr ? seen->stamp : std::nullopt);
    return now && *now == recorded;
  };
  for (const auto& [key, recorded] : hashes) {
    if (gone.contains(key) || fresh(key, recorded)) continue;
    if (is_whole_tree_setting(key) || !note_change(key)) return {StalenessMode::Full{}};
  }
  if (changed.empty()) return {StalenessMode::Fresh{}};
  std::sort(changed.begin(), changed.end());
  return {StalenessMode::Incremental{std::move(changed)}};
}

void print_freshness_warning(FileFreshness freshness) {
  std::string line;
  if (const auto* stale = std::get_if<FileFreshness::Stale>(&freshness.value)) {
    line = "[STALE: " + stale->path + " modified since last index \xE2\x80\x94 run morvex generate]\n";
  } else if (std::holds_alternative<FileFreshness::NotIndexed>(freshness.value)) {
    line = "[NEW FILE: not yet indexed]\n";
  } else {
    return;
  }
  // A failed write is ignored.
  (void)std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace morvex::index::freshness
