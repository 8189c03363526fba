#include "morvex/src/commands/grep_cmd.hpp"

#include <algorithm>
#include <cstdio>
#include <future>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/parallel.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/config.hpp"
#include "morvex/src/config/exclusion.hpp"
#include "morvex/src/file_classify.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/walk.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::commands::grep_cmd {

namespace {

namespace fs = std::filesystem;
namespace codec = base::json::codec;
using file_classify::FileCategory;
using tarnwick::file_context::FileContextKind;

bool test_kind(FileContextKind kind) { return kind == FileContextKind::Test || kind == FileContextKind::Benchmark; }

bool category_wanted(FileCategory category, Switches s) {
  switch (category) {
    case FileCategory::Documentation:
    case FileCategory::LockFile:
    case FileCategory::ConfigOrScript: return s.config;
    case FileCategory::Vendor: return s.vendor;
    case FileCategory::Test:
    case FileCategory::BenchmarkOrExample: return s.tests;
    case FileCategory::Generated:
    case FileCategory::Asset: return s.generated;
    case FileCategory::Source: return true;
  }
  return true;
}

// Path order, component by component: "/" sorts before every other byte.
bool path_before(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    if (a[i] == '/') return true;
    if (b[i] == '/') return false;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

constexpr std::string_view kMetacharacters = "\\^$.|?*+()[]{}";

// Where a match may start: the successive non-overlapping matches, left to right, until
// `stop(start)` holds. True when it held; fails when the pattern runs away.
template <class Stop>
base::Result<bool> any_match_start(const GrepPattern& pattern, std::string_view line, Stop&& stop) {
  if (pattern.literal) {
    const std::string& literal = *pattern.literal;
    for (std::size_t at = line.find(literal); at != std::string_view::npos; at = line.find(literal, at + literal.size())) {
      if (stop(at)) return true;
    }
    return false;
  }
  // Checked again (a hit line only): a caller may hand in any bytes, and a search told
  // that invalid UTF-8 is valid would read past it.
  const base::regex::CheckedText checked = base::regex::check_text(line);
  std::size_t pos = 0;
  while (pos <= line.size()) {
    base::regex::Searched searched = base::regex::search_checked(pattern.regex, checked, pos);
    if (searched.too_complex) return base::error("too complex");
    if (!searched.match) return false;
    const std::size_t start = searched.match->start();
    const std::size_t end = searched.match->end();
    if (stop(start)) return true;
    if (end > start) {
      pos = end;
    } else {
      pos = end + 1;  // past an empty match, by one whole character
      while (pos < line.size() && (static_cast<unsigned char>(line[pos]) & 0xC0) == 0x80) ++pos;
    }
  }
  return false;
}

// Whether a match starting at `start` lies inside a quoted string.
bool inside_quotes(std::string_view line, std::size_t start) {
  bool escape = false, single = false, dbl = false;
  for (std::size_t i = 0; i < start && i < line.size(); ++i) {
    const char c = line[i];
    if (escape) {
      escape = false;
    } else if (c == '\\') {
      escape = true;
    } else if (c == '"' && !single) {
      dbl = !dbl;
    } else if (c == '\'' && !dbl) {
      single = !single;
    }
  }
  return single || dbl;
}

std::string too_complex(std::string_view relative, std::uint64_t number) {
  return fmt::format("pattern too complex: match limit exceeded in {}:{}", relative, number);
}

template <class T>
base::Result<T> optional_index_file(index::files::Read<T>&& read) {
  if (auto* value = std::get_if<T>(&read)) return std::move(*value);
  const auto& failure = std::get<index::files::ReadFailure>(read);
  switch (failure.kind) {
    case index::files::FailureKind::Missing: return T{};
    case index::files::FailureKind::Unreadable:
      return base::error(fmt::format("failed to read {}: {}", failure.path.string(), failure.cause));
    case index::files::FailureKind::Undecodable:
      return base::error(fmt::format("failed to parse {}: {}", failure.path.string(), failure.cause));
  }
  return T{};
}

struct FileHits {
  std::string relative;
  std::vector<HitLine> hits;
  std::size_t defs = 0;
};

// A file's matching lines with their numbers, up to the line (if any) where the pattern
// ran away. An unreadable or not UTF-8 file has none.
struct ScannedFile {
  std::vector<std::pair<std::string, std::uint64_t>> lines;
  std::optional<std::uint64_t> too_complex_at;
};

ScannedFile scan_file(const fs::path& path, const GrepPattern& pattern, std::string& buffer) {
  ScannedFile out;
  if (!base::atomic_file::read_regular_file_into(path, buffer).ok()) return out;
  const std::string_view text = buffer;
  if (!base::unicode::is_valid_utf8(text)) return out;
  if (pattern.literal) {
    for (const tarnwick::lines::NumberedLine& line : tarnwick::lines::lines_containing(text, *pattern.literal)) {
      out.lines.emplace_back(std::string(line.text), line.number);
    }
    return out;
  }
  std::uint64_t number = 0;
  for (std::string_view line : tarnwick::lines::split_lines(text)) {
    ++number;
    const base::regex::Searched searched = base::regex::search_checked(pattern.regex, {line, true});
    if (searched.too_complex) {
      out.too_complex_at = number;
      return out;
    }
    if (searched.match) out.lines.emplace_back(std::string(line), number);
  }
  return out;
}

// Threads for `count` files, each worth starting only for a share of about `per_worker`
// files: on a small tree the start of every CPU's thread costs more than the work.
constexpr std::size_t kFilesPerScanWorker = 256;
constexpr std::size_t kFilesPerLabelWorker = 32;
std::size_t workers_for(std::size_t count, std::size_t per_worker) {
  return std::clamp<std::size_t>(count / per_worker, 1, base::parallel::usable_cpus());
}

// Runs `task` on a thread of its own, or here when no thread can be started.
template <class F>
auto start_task(F task) -> std::future<decltype(task())> {
  try {
    return std::async(std::launch::async, task);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, task);
  }
}

}  // namespace

SearchMetadata search_metadata(std::vector<index::FileEntry> files, const std::vector<index::SymbolEntry>& symbols) {
  SearchMetadata out;
  out.entries.reserve(files.size());
  for (index::FileEntry& f : files) {
    std::string key = f.path;
    out.entries.insert_or_assign(std::move(key), std::move(f));
  }
  for (const index::SymbolEntry& s : symbols) out.definitions[s.file].insert(s.start_line);
  return out;
}

namespace {

std::string_view lossy(std::string_view raw, std::string& buffer) {
  if (base::unicode::is_valid_utf8(raw)) return raw;
  buffer = base::unicode::to_valid_utf8(raw);
  return buffer;
}

// A build's output folder that the map leaves out is never searched: it may hold a
// whole toolchain's objects.
bool is_build_output(std::string_view name) { return name == "build" || name == "dist" || name == "target"; }

// What a file below a folder the map leaves out counts as: its path's category, or, for
// what would be source there, documentation below a documentation folder and generated
// output below any other.
FileCategory left_out_category(std::string_view relative, std::string_view outer_dir) {
  const FileCategory category = file_classify::classify(relative);
  if (category != FileCategory::Source) return category;
  const std::string_view name = outer_dir.substr(outer_dir.rfind('/') + 1);
  return name == "docs" || name == "docs_src" || name == "site" || name == "doc" ? FileCategory::Documentation
                                                                                  : FileCategory::Generated;
}

// The outermost of `dirs` that `relative` lies below, if any.
std::optional<std::string_view> outermost_below(std::string_view relative, const std::set<std::string, std::less<>>& dirs) {
  for (std::size_t slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/', slash + 1)) {
    const std::string_view dir = relative.substr(0, slash);
    if (dirs.contains(dir)) return dir;
  }
  return std::nullopt;
}

}  // namespace

base::Result<std::vector<CandidateFile>> candidate_files(const fs::path& root, const SearchMetadata& metadata,
                                                         Switches switches) {
  // The map's own folder rule decides what is first-party: the folders it leaves out are
  // searched only with the switch for what they hold.
  const config::GeneratorConfig settings = config::GeneratorConfig::from_sources(root);
  const std::vector<std::string>& excluded = settings.exclude_dirs;
  std::set<std::string, std::less<>> left_out;  // entered for a switch
  std::vector<std::string> unless_ignored;       // entered unless git ignores them
  std::vector<std::string> relatives;            // raw bytes, "/" separators
  std::string buffer;
  // No status query per file, no path object per entry.
  walk::walk_files(
      root,
      [&](std::string_view relative, std::string_view raw) {
        const std::string name(lossy(raw, buffer));
        switch (config::exclusion::judge_dir(root, relative, name, excluded)) {
          case config::exclusion::Verdict::Enter: return false;
          case config::exclusion::Verdict::EnterUnlessIgnored: unless_ignored.emplace_back(relative); return false;
          case config::exclusion::Verdict::Skip: break;
        }
        if (name.starts_with('.') || is_build_output(name)) return true;
        const std::string text(lossy(relative, buffer));
        if (!category_wanted(left_out_category(text + "/_", text), switches)) return true;
        left_out.emplace(relative);
        return false;
      },
      [&](const walk::FileMet& f) {
        const std::string_view name = lossy(f.name, buffer);
        if (name.empty() || name.starts_with('.')) return;
        if (std::find(excluded.begin(), excluded.end(), name) != excluded.end()) return;
        relatives.emplace_back(f.relative);
      },
      walk::Status::Skipped);
  // A folder git ignores is left out like the others; a build's output there never searched.
  std::unordered_set<std::string> ignored_output;
  for (std::string dir : config::exclusion::ignored_by_git(root, unless_ignored)) {
    const std::string_view name = std::string_view(dir).substr(dir.rfind('/') + 1);
    if (is_build_output(name)) {
      ignored_output.insert(std::move(dir));
    } else {
      left_out.insert(std::move(dir));
    }
  }
  std::sort(relatives.begin(), relatives.end(), path_before);
  std::vector<CandidateFile> out;
  for (const std::string& raw : relatives) {
    std::string relative = base::unicode::to_valid_utf8(raw);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (!metadata.entries.empty()) {
      const auto it = metadata.entries.find(relative);
      if (it != metadata.entries.end() && test_kind(it->second.file_kind) && !switches.tests) continue;
    }
    if (config::exclusion::lies_below(raw, ignored_output)) continue;
    const auto outer = outermost_below(raw, left_out);
    const FileCategory category = outer ? left_out_category(relative, lossy(*outer, buffer)) : file_classify::classify(relative);
    if (!category_wanted(category, switches)) continue;
    out.push_back(CandidateFile{root / raw, std::move(relative)});
  }
  return out;
}

base::Result<GrepPattern> compile_pattern(std::string_view pattern) {
  auto regex = base::regex::compile(pattern);
  if (!regex.ok()) return base::error(fmt::format("invalid regex pattern: {}", regex.message()));
  GrepPattern out{std::move(*regex), std::nullopt};
  if (!pattern.empty() && pattern.find_first_of(kMetacharacters) == std::string_view::npos) {
    out.literal = std::string(pattern);
  }
  return out;
}

namespace {

// What a hit's labels read of its file, looked up once per file.
struct FileFacts {
  bool test = false;
  const std::unordered_set<std::uint32_t>* definitions = nullptr;
  std::string tags;  // the subsystem and hotspot tags
};

FileFacts file_facts(std::string_view relative, const SearchMetadata& metadata) {
  FileFacts out;
  const std::string key(relative);
  const auto entry = metadata.entries.find(key);
  const index::FileEntry* file = entry == metadata.entries.end() ? nullptr : &entry->second;
  const FileCategory category = file_classify::classify(relative);
  out.test = (file != nullptr && test_kind(file->file_kind)) || category == FileCategory::Test ||
             category == FileCategory::BenchmarkOrExample;
  const auto defs = metadata.definitions.find(key);
  if (defs != metadata.definitions.end()) out.definitions = &defs->second;
  if (file != nullptr) {
    if (file->subsystem) out.tags += fmt::format("[{}]", *file->subsystem);
    if (file->hotspot || file->risk_score >= 50.0f) out.tags += "[HOTSPOT]";
  }
  return out;
}

base::Result<HitLine> labelled_line(std::string_view line, std::uint32_t number, std::string_view relative,
                                    const GrepPattern& pattern, const FileFacts& facts) {
  std::string_view label;
  if (facts.test) label = "test";
  if (label.empty() && facts.definitions != nullptr && facts.definitions->contains(number)) {
    const std::size_t brace = line.find('{');
    const std::size_t limit = brace == std::string_view::npos ? line.size() : brace;
    auto def = any_match_start(pattern, line, [&](std::size_t s) { return s < limit && !inside_quotes(line, s); });
    if (!def.ok()) return base::error(too_complex(relative, number));
    if (*def) label = "def";
  }
  if (label.empty()) {
    const std::string_view trimmed = base::unicode::trim_start_view(line);
    for (std::string_view mark : {"//", "/*", "#", "*"}) {
      if (trimmed.starts_with(mark)) label = "comment";
    }
  }
  if (label.empty()) {
    auto quoted = any_match_start(pattern, line, [&](std::size_t s) { return inside_quotes(line, s); });
    if (!quoted.ok()) return base::error(too_complex(relative, number));
    label = *quoted ? "string" : "call";
  }
  return HitLine{fmt::format("{}:{} [{}]{} {}", relative, number, label, facts.tags, base::unicode::trim_view(line)),
                 label == "def"};
}

}  // namespace

base::Result<HitLine> hit_line(std::string_view line, std::uint32_t number, std::string_view relative,
                               const GrepPattern& pattern, const SearchMetadata& metadata) {
  return labelled_line(line, number, relative, pattern, file_facts(relative, metadata));
}

namespace {

base::Result<FileHits> label_file(const std::string& relative, const ScannedFile& found, const GrepPattern& pattern,
                                  const SearchMetadata& metadata) {
  FileHits file{relative, {}, 0};
  const FileFacts facts = file_facts(relative, metadata);
  for (const auto& [line, number] : found.lines) {
    if (number > UINT32_MAX) return base::error(fmt::format("line number overflow in {}", relative));
    auto hit = labelled_line(line, static_cast<std::uint32_t>(number), relative, pattern, facts);
    if (!hit.ok()) return hit.error();
    file.defs += hit->is_def ? 1 : 0;
    file.hits.push_back(std::move(*hit));
  }
  if (found.too_complex_at) return base::error(too_complex(relative, *found.too_complex_at));
  return file;
}

}  // namespace

base::Status grep_cmd(const fs::path& root, std::string_view pattern, bool include_tests, bool include_vendor,
                      bool include_generated, bool include_config, bool include_all) {
  const fs::path dir = index::index_dir(root);
  if (!index::files::has_project(dir)) return base::error("No index found - run morvex generate first");
  auto compiled = compile_pattern(pattern);
  if (!compiled.ok()) return compiled.error();
  const Switches switches{include_tests || include_all, include_vendor || include_all,
                          include_generated || include_all, include_config || include_all};
  // Without the index the walk keeps every file the path check keeps; the index's test
  // kinds are dropped below, before anything of those files is reported.
  auto candidates = candidate_files(root, SearchMetadata{}, switches);
  std::vector<ScannedFile> scanned(candidates.ok() ? candidates->size() : 0);
  if (candidates.ok()) {
    base::parallel::for_each_index(scanned.size(), workers_for(scanned.size(), kFilesPerScanWorker), [&](std::size_t i) {
      thread_local std::string buffer;
      scanned[i] = scan_file((*candidates)[i].full, *compiled, buffer);
    });
  }
  // Only the files with hits are looked up below.
  std::vector<std::size_t> hit_indices;  // in path order
  index::files::NameSet hit_files;
  for (std::size_t i = 0; i < scanned.size(); ++i) {
    if (scanned[i].lines.empty() && !scanned[i].too_complex_at) continue;
    hit_indices.push_back(i);
    hit_files.insert((*candidates)[i].relative);
  }
  // Of the two index files only the records of those files are read, and of them only
  // the fields the selection and the labels need.
  using index::FileEntry;
  auto files_read = start_task([&dir, &hit_files] {
    return optional_index_file(index::files::read_file_entries_of(
        dir,
        codec::passing_over_others(codec::field_set<FileEntry, &FileEntry::path, &FileEntry::file_kind,
                                                    &FileEntry::subsystem, &FileEntry::hotspot,
                                                    &FileEntry::risk_score>()),
        hit_files));
  });
  auto symbols = optional_index_file(index::files::read_definition_lines(dir, &hit_files));
  auto files = files_read.get();
  if (!files.ok()) return files.error();
  if (!symbols.ok()) return symbols.error();
  if (!candidates.ok()) return candidates.error();
  SearchMetadata metadata = search_metadata(std::move(*files), {});
  metadata.definitions = std::move(*symbols);

  // Each file's hits are labelled on the workers; the first failure in path order wins.
  std::vector<std::optional<base::Result<FileHits>>> labelled(hit_indices.size());
  base::parallel::for_each_index(hit_indices.size(), workers_for(hit_indices.size(), kFilesPerLabelWorker),
                                 [&](std::size_t k) {
    const std::size_t i = hit_indices[k];
    const CandidateFile& candidate = (*candidates)[i];
    if (!switches.tests) {
      const auto it = metadata.entries.find(candidate.relative);
      if (it != metadata.entries.end() && test_kind(it->second.file_kind)) return;
    }
    labelled[k] = label_file(candidate.relative, scanned[i], *compiled, metadata);
  });
  std::vector<FileHits> results;
  for (std::optional<base::Result<FileHits>>& file : labelled) {
    if (!file) continue;
    if (!file->ok()) return file->error();
    if (!(*file)->hits.empty()) results.push_back(std::move(**file));
  }
  if (results.empty()) return base::error("No matches found.");
  std::stable_sort(results.begin(), results.end(), [](const FileHits& a, const FileHits& b) {
    if (a.defs != b.defs) return a.defs > b.defs;
    if (a.hits.size() != b.hits.size()) return a.hits.size() > b.hits.size();
    return a.relative < b.relative;
  });

  std::string out;
  for (std::size_t i = 0; i < results.size() && i < 8; ++i) {
    const FileHits& f = results[i];
    const char* word = f.hits.size() == 1 ? "hit" : "hits";
    if (f.defs > 0) {
      out += fmt::format("{} ({} {}, {} def)\n", f.relative, f.hits.size(), word, f.defs);
    } else {
      out += fmt::format("{} ({} {})\n", f.relative, f.hits.size(), word);
    }
  }
  if (results.size() > 8) out += fmt::format("... {} more files\n", results.size() - 8);
  out += "\n";
  for (const FileHits& f : results) {
    for (const HitLine& h : f.hits) {
      out += h.text;
      out += '\n';
    }
  }
  (void)std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return base::ok();
}

}  // namespace morvex::commands::grep_cmd
