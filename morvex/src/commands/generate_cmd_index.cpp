// The index files of one generation, each computed from the run's values in memory.

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <span>
#include <system_error>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/datetime.hpp"
#include "base/src/parallel.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/config/morvex_toml.hpp"
#include "morvex/src/file_classify.hpp"
#include "morvex/src/generator/collect.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/index/git.hpp"
#include "morvex/src/walk.hpp"
#include "tarnwick/src/capability.hpp"
#include "tarnwick/src/doc_concepts.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/swum/splitter.hpp"

namespace morvex::commands::generate_cmd {

namespace {

namespace fs = std::filesystem;

// The facts are keyed by the root joined with the entry's path, so callers must pass the same root
// the cache was filled under. Null means no facts for the entry; the result points into `facts`
// and is good only while the cache stands unchanged.
const generator::CachedFileFacts* facts_of(const fs::path& root, const types::FileEntry& e,
                                           const generator::FactsCache& facts) {
  return facts.find(root / e.path);
}

// Layers in the order they are listed, then each layer's entries: this is the "map order" that the
// lists built below promise.
template <class F>
void each_entry(const types::MorvexFile& map, F&& f) {
  for (const types::Layer& layer : map.layers) {
    for (const types::FileEntry& e : layer.entries) f(layer, e);
  }
}

// Uses `find` because the map is const and an absent path must read as 0 without being added.
std::uint32_t lookup(const std::map<std::string, std::uint32_t>& m, const std::string& key) {
  const auto at = m.find(key);
  return at == m.end() ? 0 : at->second;
}

bool has_tag(const types::FileEntry& e, std::initializer_list<types::BehaviorTag> tags) {
  return std::any_of(e.behavior_tags.begin(), e.behavior_tags.end(),
                     [&](types::BehaviorTag t) { return std::find(tags.begin(), tags.end(), t) != tags.end(); });
}

// The first matching group wins, so the order of the tests is part of the result: a file tagged
// both `Async` and `Mutates` is "state-management". Return types are looked at only when no tag
// group matched, and by substring, so "Optional<T>" counts as an "Option".
std::string idiom_category(const types::FileEntry& e, const generator::CachedFileFacts& cached) {
  using B = types::BehaviorTag;
  if (has_tag(e, {B::PropagatesErrors, B::PanicsOnError, B::SwallowsErrors})) return "error-propagation";
  if (has_tag(e, {B::OwnsState, B::Mutates})) return "state-management";
  if (has_tag(e, {B::SpawnsWorker, B::Async, B::SyncPrimitives})) return "concurrency-pattern";
  for (const std::string& r : cached.facts.fingerprint.return_types) {
    if (r.find("Result") != std::string::npos || r.find("Option") != std::string::npos) return "result-option-idiom";
  }
  return "general-idioms";
}

// The overload with an error code makes a path that cannot be examined count as absent instead of
// throwing.
bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Headers and ".c" files do not count here, though `style_language` gives both the style "c++";
// the comparison is exact, so ".CPP" does not match either.
bool is_cpp_extension(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".cc" || ext == ".cpp" || ext == ".cxx";
}

// Looks only at the names directly in the root. A directory that cannot be listed counts as having
// no project.
bool has_visual_studio_project(const fs::path& root) {
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const std::string name = it->path().filename().string();
    if (name.ends_with(".vcxproj") || name.ends_with(".sln")) return true;
  }
  return false;
}

// `decode_utf8` moves `pos` past the character it reads, which is what ends the loop. A word such
// as "42" has no letter and is kept out of the term counts by `doc_concept_entry_of`.
bool has_letter(std::string_view word) {
  std::size_t pos = 0;
  while (pos < word.size()) {
    if (base::unicode::is_alphabetic(base::unicode::decode_utf8(word, pos))) return true;
  }
  return false;
}

// Plain comparisons instead of `std::isspace`, which is undefined for the negative values that
// bytes above 0x7F take where `char` is signed.
bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A line of an ignore file trimmed: by Unicode white space when it is UTF-8, else by
// ASCII white space (the file may hold any bytes).
std::string_view trim_line(std::string_view line) {
  // The test comes first because the Unicode trim works on characters, while an ignore file in
  // another encoding still has to be matched line by line.
  if (base::unicode::is_valid_utf8(line)) return base::unicode::trim_view(line);
  while (!line.empty() && is_space_byte(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_space_byte(line.back())) line.remove_suffix(1);
  return line;
}

// Compared with a directory's own name at whatever depth the walk meets it, not with its path.
// Names that begin with a dot are pruned by a test of their own in `collect_doc_files`.
constexpr std::array<std::string_view, 6> kDocSkippedDirs = {"dist", "build", "target", "vendor", "third_party",
                                                             "node_modules"};

}  // namespace

std::string index_timestamp() {
  const base::datetime::DateTime now = base::datetime::now_utc();
  if (now.unix_seconds < 0) return "1970-01-01T00:00:00Z";
  // Only whole seconds are carried over, so 90061 seconds after the epoch gives
  // "1970-01-02T01:01:01Z".
  const base::datetime::CivilTime t = base::datetime::to_civil(base::datetime::DateTime{now.unix_seconds, 0, 0});
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

base::Status write_atomic(const fs::path& target, std::string_view bytes) {
  // A refresh makes most index files again as they were: the sizes tell most changes
  // apart without a read.
  struct stat st {};
  // `lstat` looks at the link itself, so a symbolic link is not taken for a regular file and goes
  // on to the replacement. Any failure here, such as a missing target, also leads there.
  if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == bytes.size()) {
    auto held = base::atomic_file::read_regular_file(target, bytes.size());
    // Leaving equal bytes alone also keeps the file's modification time and inode. A failed read
    // is no error: the target is then simply replaced.
    if (held && *held == bytes) return base::ok();
  }
  return replace_index_file(target, bytes);
}

base::Status replace_index_file(const fs::path& target, std::string_view bytes) {
  // Index files are made again at will: no flush to disk.
  base::atomic_file::AtomicWriteOptions options;
  // Readers still see either the old bytes or the whole new ones because of the rename; what is
  // given up is the assurance that the new bytes outlast a crash of the machine.
  options.flush = false;
  return base::atomic_file::replace_file_atomic(target, bytes, options);
}

// The layer number and both fan-in counts are parameters because they come from outside the entry:
// `file_records` takes them from the enclosing layer and from the two count maps.
index::FileEntry file_record(const types::FileEntry& e, std::uint8_t layer, std::uint32_t fan_in,
                             std::uint32_t weighted_fan_in) {
  index::FileEntry r;
  r.path = e.path;
  r.layer = layer;
  r.file_kind = file_classify::context_kind(e.path);
  r.description = e.description;
  // An entry without an export list and one with an empty list give the same record.
  r.exports = e.exports.value_or(std::vector<std::string>{});
  r.role = e.role;
  r.surface_tags = e.surface_tags;
  r.quality_tags = e.quality_tags;
  r.evidence_lines = e.evidence_lines;
  r.semantic_summary = e.semantic_summary;
  r.analysis = e.analysis;
  r.hotspot = e.hotspot;
  r.description_authored = e.description_authored;
  r.weighted_fan_in = weighted_fan_in;
  r.fan_in = fan_in;
  r.risk_score = e.risk_score;
  return r;
}

std::vector<index::FileEntry> file_records(const types::MorvexFile& map,
                                           const std::map<std::string, std::uint32_t>& fan_in,
                                           const std::map<std::string, std::uint32_t>& weighted_fan_in) {
  std::vector<index::FileEntry> out;
  each_entry(map, [&](const types::Layer& layer, const types::FileEntry& e) {
    // A path missing from either count map gets 0, so those maps need to name only the files that
    // something depends on.
    out.push_back(file_record(e, layer.number, lookup(fan_in, e.path), lookup(weighted_fan_in, e.path)));
  });
  return out;
}

subsystem::detect::SubsystemDetection subsystem_records(const fs::path& root, const std::vector<index::FileEntry>& files,
                                                        const types::DependencyMap& deps,
                                                        subsystem::detect::DetectMemo* memo) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const index::FileEntry& f : files) paths.push_back(f.path);
  // Declared subsystems take the place of detection altogether; the two are not merged. On this
  // branch `memo` is neither read nor changed.
  if (auto declared = config::morvex_toml::load_subsystem_overrides(root, paths)) {
    // The enrichment changes the declared list in place and so has to come before the list is
    // moved into the result.
    subsystem::detect::enrich_subsystems(*declared, files, deps);
    return {std::move(*declared), std::nullopt};
  }
  return subsystem::detect::detect_subsystems(root, files, deps, memo);
}

// Must run before `cross_reference`, since the `callers` and `callees` lists hold ids and would
// otherwise keep the short forms.
void disambiguate_ids(std::vector<index::SymbolEntry>& records) {
  // The inner set counts distinct files, so an id that occurs twice within one file is not shared
  // by that alone. Its views point into the records' `file` strings, which stay untouched
  // throughout.
  std::unordered_map<std::string, std::set<std::string_view>> files_of;
  for (const index::SymbolEntry& r : records) files_of[r.stable_id].insert(r.file);
  // Holds copies of the ids, so rewriting `stable_id` below does not alter what is being looked
  // up.
  std::set<std::string> shared;
  for (const auto& [id, files] : files_of) {
    if (files.size() > 1) shared.insert(id);
  }
  if (shared.empty()) return;
  for (index::SymbolEntry& r : records) {
    if (shared.contains(r.stable_id)) r.stable_id += "@" + r.file;
  }
}

// Works in three steps: parts are taken from the memo on this thread, missing parts are extracted
// in parallel, and then all are joined in slot order. The outcome therefore does not depend on
// which task ends first.
std::vector<index::SymbolEntry> symbol_records(const fs::path& root, const types::MorvexFile& map,
                                               const generator::FactsCache& facts, IndexMemo* memo) {
  // The files with facts in map order, each with its part: kept from the memo when the
  // digest matches, else extracted (on several threads: files do not share anything).
  struct Slot {
    // This pointer and `cached` are borrowed from `map` and `facts`, which must stay unchanged
    // until the function returns.
    const types::FileEntry* entry;
    const generator::CachedFileFacts* cached;
    IndexMemo::FileSymbols part;
    bool kept = false;
  };
  std::vector<Slot> slots;
  std::vector<std::size_t> misses;
  each_entry(map, [&](const types::Layer&, const types::FileEntry& e) {
    const generator::CachedFileFacts* cached = facts_of(root, e, facts);
    if (cached == nullptr) return;
    Slot slot{&e, cached, {}, false};
    if (memo != nullptr) {
      const auto at = memo->symbols.find(e.path);
      // The digest stands for the file's text. Only what follows from that one text is reused;
      // shared ids and cross references depend on other files and are worked out afresh in each
      // run.
      if (at != memo->symbols.end() && at->second.digest == cached->digest) {
        slot.part = std::move(at->second);
        slot.kept = true;
        // The moved-from part would still carry its matching digest but no records, so a second
        // entry with the same path would wrongly be served an empty part if this one stayed.
        memo->symbols.erase(at);
      }
    }
    // The slot's index is noted before the slot is added, when it equals the current size.
    if (!slot.kept) misses.push_back(slots.size());
    slots.push_back(std::move(slot));
  });
  // Each task writes only to its own slot, as the indices in `misses` are distinct, and `slots` is
  // not resized while the tasks run.
  base::parallel::for_each_index(misses.size(), 0, [&](std::size_t m) {
    Slot& slot = slots[misses[m]];
    slot.part.digest = slot.cached->digest;
    // The joined absolute path serves for the extension, while the map path is what the records
    // carry as `file`.
    slot.part.records = extract_file_symbols((root / slot.entry->path).native(), slot.entry->path, *slot.cached);
    slot.part.calls = file_calls(slot.entry->path, *slot.cached);
  });
  std::vector<index::SymbolEntry> records;
  std::vector<FileCalls> calls;
  calls.reserve(slots.size());
  for (Slot& slot : slots) {
    if (memo != nullptr) {
      // Copied, because the memo must keep the records as extracted. `disambiguate_ids` and
      // `cross_reference` change the joined list, and reusing changed records would append "@file"
      // to an id again on the next run.
      records.insert(records.end(), slot.part.records.begin(), slot.part.records.end());
    } else {
      records.insert(records.end(), std::make_move_iterator(slot.part.records.begin()),
                     std::make_move_iterator(slot.part.records.end()));
    }
    // Moved into a list of their own because `cross_reference` takes a contiguous span of
    // `FileCalls`; with a memo they are moved back afterwards by the same index.
    calls.push_back(std::move(slot.part.calls));
  }
  // Needs the whole list: whether an id is shared shows only once the records of all files stand
  // together.
  disambiguate_ids(records);
  cross_reference(records, calls);
  if (memo != nullptr) {
    // Clearing drops what is left of files that are no longer in the map or whose text changed;
    // the entries that were reused had already been taken out.
    memo->symbols.clear();
    for (std::size_t i = 0; i < slots.size(); ++i) {
      slots[i].part.calls = std::move(calls[i]);
      memo->symbols.emplace(slots[i].entry->path, std::move(slots[i].part));
    }
  }
  return records;
}

// Built run by run, a run being neighbouring records of the same file, so that an unchanged file
// costs a comparison instead of being written again.
std::string symbols_json(const std::vector<index::SymbolEntry>& records, IndexMemo* memo) {
  // The joining below would turn an empty list into "[", a line feed and "]", so the codec writes
  // this case itself. The memo is emptied because this run has no files.
  if (records.empty()) {
    if (memo != nullptr) memo->symbols_text.clear();
    return base::json::codec::to_json(records);
  }
  // The pretty text of an array is "[", each element as "\n  {...}" with "," between,
  // then "\n]": a run of elements written in an array of its own, without the brackets,
  // is the same text wherever it stands.
  const auto text_of = [](std::span<const index::SymbolEntry> run) {
    base::json::writer::Writer w;
    w.begin_array();
    for (const index::SymbolEntry& r : run) base::json::codec::Codec<index::SymbolEntry>::write(r, w);
    w.end_array();
    std::string text = std::move(w).text();
    // Drops one byte in front, "[", and two behind, the line feed and "]". From a text of 20
    // bytes, bytes 1 to 17 remain.
    return text.substr(1, text.size() - 3);
  };
  std::unordered_map<std::string, IndexMemo::FileSymbolsText> next;
  std::string out = "[";
  for (std::size_t begin = 0; begin < records.size();) {
    std::size_t end = begin + 1;
    while (end < records.size() && records[end].file == records[begin].file) ++end;
    const std::span<const index::SymbolEntry> run(records.data() + begin, end - begin);
    // Only the opening bracket ends in '[', since a run ends with the closing brace of its last
    // record; so the comma goes before every run but the first.
    if (!out.ends_with('[')) out += ',';
    if (memo == nullptr) {
      out += text_of(run);
    } else {
      // A file's records stand together; a file met twice keeps only its last run's text.
      const auto at = memo->symbols_text.find(records[begin].file);
      // Whole records are compared, not the file's digest: a change in another file can alter this
      // file's callers, callees or ids while its own text is the same. The form of `equal` with
      // both ends also tells lists of different lengths apart.
      const bool same = at != memo->symbols_text.end() && std::equal(run.begin(), run.end(), at->second.records.begin(),
                                                                     at->second.records.end());
      // `text_of` is evaluated only when the records differ. After the move the old entry's record
      // list is empty, so a later run of the same file cannot match it and is written anew.
      IndexMemo::FileSymbolsText part = same ? std::move(at->second)
                                             : IndexMemo::FileSymbolsText{{run.begin(), run.end()}, text_of(run)};
      out += part.text;
      next.insert_or_assign(records[begin].file, std::move(part));
    }
    begin = end;
  }
  out += "\n]";
  // Replacing the map as a whole drops the texts of files that have no records in this run.
  if (memo != nullptr) memo->symbols_text = std::move(next);
  return out;
}

// One record per edge in the given order; repeated edges are not merged.
std::vector<index::EdgeRecord> edge_records(const types::DependencyMap& deps) {
  std::vector<index::EdgeRecord> out;
  out.reserve(deps.edges.size());
  for (const types::DepEdge& e : deps.edges) {
    // The kind given here is only a start value, which the switch then sets for the three kinds it
    // names. Having no `default` lets the compiler warn when a new `DepKind` is added.
    index::EdgeRecord r{e.from, e.to, index::EdgeKind::Import, std::nullopt};
    switch (e.kind) {
      case types::DepKind::Import: r.kind = index::EdgeKind::Import; break;
      case types::DepKind::Call: r.kind = index::EdgeKind::Call; break;
      case types::DepKind::Trait: r.kind = index::EdgeKind::Trait; break;
    }
    if (e.intra_package) r.annotation = std::string(index::kIntraPackageAnnotation);
    out.push_back(std::move(r));
  }
  return out;
}

ImportCounts import_counts(const types::DependencyMap& deps) {
  ImportCounts out;
  std::uint32_t largest = 0;
  for (const types::DepEdge& e : deps.edges) {
    // The target's count is raised first and then compared. Import edges a to c, b to c and a to b
    // give c 2 and b 1, with a largest count of 2. Edges of other kinds are ignored, and a
    // repeated import edge counts again.
    if (e.kind == types::DepKind::Import) largest = std::max(largest, ++out.by_target[e.to]);
  }
  // At least 1 because `quality_record` divides by it, also when there is no import edge at all.
  out.most = static_cast<float>(std::max<std::uint32_t>(largest, 1));
  return out;
}

// `imports` must come from the whole dependency map, since the file's own count is weighed against
// the largest count of the project.
index::QualityEntry quality_record(std::string_view path, const generator::CachedFileFacts& cached,
                                   const ImportCounts& imports) {
  using tarnwick::visibility::Visibility;
  const tarnwick::facts::Facts& f = cached.facts;
  index::QualityEntry q;
  q.file = std::string(path);
  std::uint64_t cc = 0;
  std::uint64_t pub = 0;
  for (const auto& fn : f.functions) {
    // The file is judged by its most complex function, not by the sum over its functions.
    cc = std::max<std::uint64_t>(cc, fn.cognitive_complexity);
    // Public functions marked "trait_impl" are left out of the number of public symbols, which is
    // the divisor of the documentation coverage.
    if (fn.visibility == Visibility::Public && !fn.metadata.contains("trait_impl")) ++pub;
  }
  for (const auto& t : f.types) pub += t.visibility == Visibility::Public ? 1 : 0;
  for (const auto& s : f.statics) pub += s.visibility == Visibility::Public ? 1 : 0;
  q.cognitive_complexity_max = static_cast<std::uint32_t>(std::min<std::uint64_t>(cc, UINT32_MAX));
  const auto count = imports.by_target.find(q.file);
  q.import_fan_in = count == imports.by_target.end() ? 0 : count->second;
  // Without public symbols there is nothing to document, so the coverage is full and the division
  // by zero is avoided. Four public symbols with one undocumented give 0.75.
  q.doc_coverage = pub == 0 ? 1.0f : 1.0f - static_cast<float>(cached.undocumented.size()) / static_cast<float>(pub);
  // A higher score means more complex and more widely imported code. The complexity part reaches
  // its full 0.4 at 30, the fan-in part its full 0.6 for the most imported file. Complexity 15
  // with 3 imports, where the most is 6, gives 0.2 + 0.3 = 0.5.
  q.quality_score = std::min(static_cast<float>(q.cognitive_complexity_max) / 30.0f, 1.0f) * 0.4f +
                    (static_cast<float>(q.import_fan_in) / imports.most) * 0.6f;
  return q;
}

std::vector<index::QualityEntry> quality_records(const fs::path& root, const types::MorvexFile& map,
                                                 const generator::FactsCache& facts,
                                                 const types::DependencyMap& deps) {
  // Counted once before the loop, so that each file does not go through all edges again.
  const ImportCounts imports = import_counts(deps);
  std::vector<index::QualityEntry> out;
  each_entry(map, [&](const types::Layer&, const types::FileEntry& e) {
    if (const generator::CachedFileFacts* cached = facts_of(root, e, facts)) {
      out.push_back(quality_record(e.path, *cached, imports));
    }
  });
  return out;
}

std::string_view style_language(const fs::path& path) {
  const std::string ext = path.extension().string();
  // `extension()` is empty for "Makefile" and also for a name like ".profile", whose only dot
  // leads it.
  if (ext.empty() || !base::unicode::is_valid_utf8(ext)) return "unknown";
  static const std::map<std::string, std::string_view, std::less<>> kLanguages = {
      {".rs", "rust"},       {".go", "go"},          {".py", "python"},     {".ts", "typescript"},
      {".tsx", "typescript"}, {".js", "javascript"},  {".jsx", "javascript"}, {".c", "c++"},
      {".h", "c++"},          {".cc", "c++"},         {".cpp", "c++"},        {".cxx", "c++"},
      {".hpp", "c++"},        {".hxx", "c++"},        {".swift", "swift"},
  };
  const auto at = kLanguages.find(ext);
  return at == kLanguages.end() ? std::string_view("unknown") : at->second;
}

std::optional<index::StyleExcerpt> style_excerpt(const fs::path& root, const types::FileEntry& e,
                                                 const generator::CachedFileFacts& cached) {
  const std::string_view language = style_language(root / e.path);
  // Both tests come before the text is touched, so files that yield no excerpt cost no splitting.
  if (language == "unknown" || cached.facts.functions.empty()) return std::nullopt;
  // The first 15 lines: the text up to the 15th line feed is all the split needs.
  const std::string_view source = cached.source;
  // `cut` is the offset just past the last line feed found. With 20 lines it ends behind the 15th
  // feed; for "a\nb" it goes to 2, finds no further feed and becomes 3, the whole text.
  std::size_t cut = 0;
  for (int n = 0; n < 15; ++n) {
    const std::size_t feed = source.find('\n', cut);
    if (feed == std::string_view::npos) {
      cut = source.size();
      break;
    }
    cut = feed + 1;
  }
  const std::vector<std::string_view> all = tarnwick::lines::split_lines(source.substr(0, cut));
  // An empty source gives no lines and so no excerpt.
  if (all.empty()) return std::nullopt;
  // The split returns views into the cached source; the excerpt gets copies because it may outlive
  // the cache.
  std::vector<std::string> lines(all.begin(), all.end());
  return index::StyleExcerpt{e.path, std::string(language), idiom_category(e, cached), std::move(lines), {}};
}

index::StyleIndex style_index(const fs::path& root, const types::MorvexFile& map, const generator::FactsCache& facts,
                              std::string generated_at) {
  index::StyleIndex out;
  out.generated_at = std::move(generated_at);
  each_entry(map, [&](const types::Layer&, const types::FileEntry& e) {
    const generator::CachedFileFacts* cached = facts_of(root, e, facts);
    if (cached == nullptr) return;
    if (auto excerpt = style_excerpt(root, e, *cached)) out.entries.push_back(std::move(*excerpt));
  });
  return out;
}

std::vector<fs::path> collect_doc_files(const fs::path& root) {
  std::vector<fs::path> out;
  walk::walk_tree(
      root,
      [](const walk::WalkEntry& entry) {
        // Returning true prunes. Only directories are tested, so a hidden document in a visited
        // directory still reaches the second callback.
        if (!entry.is_directory) return false;
        const std::string name = walk::lossy_utf8(entry.path.filename().native());
        return name.starts_with('.') ||
               std::find(kDocSkippedDirs.begin(), kDocSkippedDirs.end(), name) != kDocSkippedDirs.end();
      },
      [&](const walk::WalkEntry& entry) {
        if (entry.is_regular_file && tarnwick::doc_concepts::is_doc_file(entry.path.native())) out.push_back(entry.path);
      });
  // Makes the result independent of the order in which the file system lists names.
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

// The analysis alone, apart from the reading, so that `doc_concept_index` can pass a text it has
// already read and keeps. A text that is not UTF-8 has no entry.
std::optional<index::DocConceptEntry> doc_concept_entry_of(const fs::path& root, const fs::path& path,
                                                           std::string_view text) {
  if (!base::unicode::is_valid_utf8(text)) return std::nullopt;
  const std::string_view native = path.native();
  std::string_view rel = native;
  // A path that is not below the root is shown in full.
  if (auto below = generator::collect::relative_bytes(path, root)) rel = *below;
  std::string shown = walk::lossy_utf8(rel);
  std::replace(shown.begin(), shown.end(), '\\', '/');
  const tarnwick::doc_concepts::DocConceptFacts facts = tarnwick::doc_concepts::extract_doc_concepts(shown, text);
  index::DocConceptEntry entry;
  entry.path = std::move(shown);
  for (const std::string& word : facts.identifier_words) entry.term_freq[word] += 1;
  for (const auto& section : facts.sections) {
    entry.headings.push_back(section.heading);
    for (const std::string& term : section.terms) {
      for (const std::string& word : tarnwick::swum::splitter::split_identifier(term)) {
        // The length is counted in bytes, so single ASCII letters are dropped while one letter of
        // two bytes passes. This filter applies to the words split from section terms, not to the
        // identifier words above.
        if (word.size() >= 2 && has_letter(word)) entry.term_freq[word] += 1;
      }
    }
  }
  // The length is the sum of all counts, not the number of different terms, so it has to be taken
  // after all counting is done.
  for (const auto& [term, count] : entry.term_freq) entry.length += count;
  return entry;
}

}  // namespace

// Reads the document on each call and uses no memo; a file that cannot be read gives none, just as
// one that is not UTF-8 does.
std::optional<index::DocConceptEntry> doc_concept_entry(const fs::path& root, const fs::path& path) {
  auto text = base::atomic_file::read_regular_file(path);
  if (!text) return std::nullopt;
  return doc_concept_entry_of(root, path, *text);
}

index::DocConceptIndex doc_concept_index(const fs::path& root, std::string generated_at, IndexMemo* memo) {
  index::DocConceptIndex out;
  out.generated_at = std::move(generated_at);
  const std::vector<fs::path> paths = collect_doc_files(root);
  // Each document read and, unless the memo holds its text, analysed, on several threads.
  std::vector<std::optional<IndexMemo::DocConcepts>> parts(paths.size());
  // Each task takes its own document's part out of the memo, which is made anew below.
  base::parallel::for_each_index(paths.size(), 0, [&](std::size_t i) {
    // The tasks search the shared map at the same time, which holds only because none of them
    // inserts or erases; each changes just the value under its own path. Without a memo this
    // iterator is a mere placeholder, and `known` tests the pointer before comparing it.
    const auto remembered = memo != nullptr ? memo->doc_concepts.find(paths[i].native()) : decltype(memo->doc_concepts.end()){};
    const bool known = memo != nullptr && remembered != memo->doc_concepts.end();
    // Taken before the read, so that a change made during the read can show as a difference from
    // the stamp taken afterwards.
    const std::optional<base::file_stamp::FileStamp> stamp = base::file_stamp::stamp_of(paths[i]);
    // A document whose stamp is the one its text was read under is not read again.
    if (known && stamp && remembered->second.stamp == stamp) {
      parts[i] = std::move(remembered->second);
      return;
    }
    const std::int64_t read_at = base::file_stamp::now_ns();
    auto text = base::atomic_file::read_regular_file(paths[i]);
    // The part stays empty: an unreadable document gets no entry and is not carried over into the
    // memo.
    if (!text) return;
    std::optional<base::file_stamp::FileStamp> standing;
    // The stamp is kept only if it can stand for the text just read, judged from the stamps before
    // and after and the time of reading. Otherwise `standing` stays empty, and the next run reads
    // the document again.
    if (stamp && base::file_stamp::stands_for_read(*stamp, base::file_stamp::stamp_of(paths[i]), read_at,
                                                   base::file_stamp::racy_window_ns)) {
      standing = stamp;
    }
    // The text is the same although the stamp did not settle it, for instance after the file was
    // merely touched: the analysis is reused and only the stamp renewed.
    if (known && remembered->second.text == *text) {
      parts[i] = std::move(remembered->second);
      parts[i]->stamp = standing;
      return;
    }
    // An empty entry is remembered as well, so a document that is not UTF-8 is not analysed again
    // while its text stays the same. The analysis must precede the move of the text on the next
    // line.
    std::optional<index::DocConceptEntry> entry = doc_concept_entry_of(root, paths[i], *text);
    parts[i] = IndexMemo::DocConcepts{std::move(*text), std::move(entry), standing};
  });
  for (const auto& part : parts) {
    // Copied, not moved, since the same part goes into the memo below.
    if (part && part->entry) out.entries.push_back(*part->entry);
  }
  if (memo != nullptr) {
    memo->doc_concepts.clear();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (parts[i]) memo->doc_concepts.emplace(paths[i].native(), std::move(*parts[i]));
    }
  }
  // The paths were sorted as `fs::path`, which compares component by component and puts "a/b.md"
  // before "a-b.md". The entries are ordered by their shown text, where '-' comes before '/', so
  // "a-b.md" is first.
  std::stable_sort(out.entries.begin(), out.entries.end(),
                   [](const index::DocConceptEntry& a, const index::DocConceptEntry& b) { return a.path < b.path; });
  return out;
}

std::map<std::string, std::string> compute_file_hashes(const fs::path& root, const types::MorvexFile& map,
                                                       const generator::FactsCache& facts) {
  // Each map entry gets a key, even without facts, so the keys name the full set of mapped files.
  std::map<std::string, std::string> out;
  each_entry(map, [&](const types::Layer&, const types::FileEntry& e) {
    const generator::CachedFileFacts* cached = facts_of(root, e, facts);
    // The text the map pass read, not the file as it is now: a file edited since then
    // must look changed to the staleness check.
    out[e.path] = cached != nullptr ? index::freshness::fingerprint_bytes(cached->source, cached->digest,
                                                                          index::freshness::ZeroByteTest::Apply)
                                    : std::string("unreadable");
  });
  return out;
}

std::uint64_t count_lines(std::string_view text) {
  std::uint64_t n = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  // A last line without a line feed counts too: "a\nb" and "a\nb\n" both have 2 lines, and an
  // empty text has 0.
  if (!text.empty() && text.back() != '\n') ++n;
  return n;
}

std::uint64_t count_total_lines(const fs::path& root, const types::MorvexFile& map, const generator::FactsCache& facts) {
  std::uint64_t total = 0;
  each_entry(map, [&](const types::Layer&, const types::FileEntry& e) {
    if (const generator::CachedFileFacts* cached = facts_of(root, e, facts)) total += count_lines(cached->source);
  });
  return total;
}

// Looks in the directory and one level below it: "src/main.cpp" is found, "src/core/main.cpp" is
// not.
bool has_cpp_sources(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const fs::path& p = it->path();
    if (is_cpp_extension(p)) return true;
    // A separate error code keeps trouble in one subdirectory from ending the search: that one is
    // passed over, while an error in the outer listing gives false.
    std::error_code sub;
    if (!it->is_directory(sub)) continue;
    fs::directory_iterator inner(p, sub);
    if (sub) continue;
    for (; inner != fs::directory_iterator(); inner.increment(sub)) {
      if (sub) break;
      if (is_cpp_extension(inner->path())) return true;
    }
  }
  return false;
}

// The first match decides, so the order matters for mixed roots. With C++ sources and a
// package.json, a CMakeLists.txt makes the root "c++"; without any C++ build file it is
// "typescript".
std::pair<std::string, std::vector<std::string>> project_languages(const fs::path& root) {
  using Langs = std::pair<std::string, std::vector<std::string>>;
  if (path_exists(root / "Cargo.toml")) return Langs{"rust", {"rust"}};
  if (path_exists(root / "go.mod")) return Langs{"go", {"go"}};
  const bool build_files = path_exists(root / "CMakeLists.txt") || has_visual_studio_project(root);
  if (build_files && has_cpp_sources(root)) return Langs{"c++", {"c++"}};
  if (path_exists(root / "Package.swift")) return Langs{"swift", {"swift"}};
  if (path_exists(root / "pyproject.toml") || path_exists(root / "requirements.txt")) return Langs{"python", {"python"}};
  if (path_exists(root / "package.json")) return Langs{"typescript", {"typescript", "javascript"}};
  // C++ sources without a build file count only after every other marker has failed.
  if (has_cpp_sources(root)) return Langs{"c++", {"c++"}};
  return Langs{"unknown", {}};
}

std::string head_commit(const fs::path& root) {
  const base::process::Outcome outcome = index::git::run(root, {"rev-parse", "HEAD"}, std::chrono::seconds(10));
  const auto* finished = std::get_if<base::process::Finished>(&outcome);
  // A run that did not finish, one that failed, as outside a repository, and output that is not
  // UTF-8 all give the empty text; none is reported as an error.
  if (finished == nullptr || !finished->success() || !base::unicode::is_valid_utf8(finished->out)) return "";
  return base::unicode::trim(finished->out);
}

index::ProjectIndex project_record(const fs::path& root, const types::MorvexFile& map,
                                   const generator::FactsCache& facts,
                                   const subsystem::detect::SubsystemDetection& subsystems, bool with_commit) {
  index::ProjectIndex p;
  p.name = map.project_name;
  p.one_liner = map.purpose;
  std::tie(p.language_primary, p.languages) = project_languages(root);
  std::uint64_t total = 0;
  each_entry(map, [&](const types::Layer&, const types::FileEntry& e) {
    // Counts every map entry, while `total_lines` covers only the entries with facts.
    ++total;
    if (e.stereotype && *e.stereotype == "ENTRY") p.entry_points.push_back(e.path);
  });
  p.total_files = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX));
  p.total_lines = count_total_lines(root, map, facts);
  for (const index::SubsystemIndex& s : subsystems.subsystems) p.subsystems.push_back(s.name);
  p.generated_at = index_timestamp();
  p.tarnwick_version = tarnwick::capability::manifest_v1().version;
  p.flat_repo_note = subsystems.flat_repo_note;
  p.file_hashes = compute_file_hashes(root, map, facts);
  const fs::path settings = root / "morvex.toml";
  std::error_code ec;
  if (fs::is_regular_file(settings, ec)) {
    // Has to follow the assignment of `file_hashes`, which would drop it. With this key a change
    // to the settings can show in the hashes even when the map does not list that file.
    p.file_hashes["morvex.toml"] =
        index::freshness::fingerprint_file(settings, index::freshness::ZeroByteTest::Skip).value_or("unreadable");
  }
  if (with_commit) p.generated_at_commit = head_commit(root);
  p.skipped_files = facts.skipped;
  return p;
}

// Only reports what is missing and writes nothing. The match is exact after trimming: "
// MORVEX.md" counts as listed, but "/MORVEX.md" or ".morvex" does not.
std::vector<std::string> ensure_gitignore(std::string_view text) {
  bool map_listed = false;
  bool dir_listed = false;
  for (const std::string_view raw : tarnwick::lines::split_lines(text)) {
    const std::string_view line = trim_line(raw);
    map_listed = map_listed || line == "MORVEX.md";
    dir_listed = dir_listed || line == ".morvex/";
  }
  std::vector<std::string> missing;
  if (!map_listed) missing.emplace_back("MORVEX.md");
  if (!dir_listed) missing.emplace_back(".morvex/");
  return missing;
}

std::string embedding_text_for_file(const index::FileEntry& file, const std::vector<const index::SymbolEntry*>& symbols) {
  // Holds views only, so `exports` and `words` are declared at function level and are not changed
  // once their views are added.
  std::vector<std::string_view> parts;
  if (!file.description.empty()) parts.push_back(file.description);
  // The limit is on symbols, not on parts: each one can add up to three lines.
  for (std::size_t i = 0; i < symbols.size() && i < 48; ++i) {
    const index::SymbolEntry& s = *symbols[i];
    parts.push_back(s.name);
    if (s.doc_comment && !s.doc_comment->empty()) parts.push_back(*s.doc_comment);
    if (s.signature && !s.signature->empty()) parts.push_back(*s.signature);
  }
  std::string exports;
  for (const std::string& e : file.exports) exports += (exports.empty() ? "" : " ") + e;
  if (!exports.empty()) parts.push_back(exports);
  // The separators become spaces so that the path reads as words: "src/http-api/user_store.cpp"
  // gives "src http api user store cpp". This part is always added, even when all others are
  // empty.
  std::string words = file.path;
  for (char& c : words) {
    if (c == '.' || c == '/' || c == '-' || c == '_') c = ' ';
  }
  parts.push_back(words);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\n';
    out += parts[i];
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> embedding_rows(const std::vector<index::FileEntry>& files,
                                                                const std::vector<index::SymbolEntry>& symbols) {
  // Keys and pointers refer into `symbols`, which spares copying the records; the map lives no
  // longer than this call.
  std::unordered_map<std::string_view, std::vector<const index::SymbolEntry*>> by_file;
  for (const index::SymbolEntry& s : symbols) by_file[s.file].push_back(&s);
  // A named empty list lets both arms of the conditional below be lvalues, so a file's pointer
  // list is passed by reference and not copied.
  static const std::vector<const index::SymbolEntry*> kNone;
  std::vector<std::pair<std::string, std::string>> rows;
  for (const index::FileEntry& f : files) {
    if (f.file_kind != tarnwick::file_context::FileContextKind::Production || f.description.empty()) continue;
    const auto at = by_file.find(f.path);
    // A file without symbols still gets a row, from its description, exports and path.
    rows.emplace_back(f.path, embedding_text_for_file(f, at == by_file.end() ? kNone : at->second));
  }
  return rows;
}

}  // namespace morvex::commands::generate_cmd
