/*
 * Turns the JSON files of an index directory into typed records, or into a ReadFailure that tells
 * how the read went wrong. Single-object files are loaded and decoded whole. List files are tried
 * in pieces first, and the whole text is loaded only when that gives no result, so a list's
 * failure comes from the whole read. The readers that filter by name hand the piecewise pass a
 * sink: `wanted` turns down raw text before it is parsed, `add` filters the decoded records.
 * Nothing is kept between calls.
 */
#include "morvex/src/index/files.hpp"

#include <string.h>

#include <system_error>

#include "base/src/json/codec.hpp"
#include "base/src/json/reader.hpp"

namespace morvex::index::files {

namespace fs = std::filesystem;
namespace codec = base::json::codec;

namespace {

// Whether a piece of a list file may hold a record whose `quoted_key` names one of
// `names`: each `"key": "value"` in the text is looked at; a value with an escape, the
// key followed by anything else, or a piece without the key count as a yes.
bool piece_may_name(std::string_view piece, std::string_view quoted_key, const NameSet& names) {
  // Gives the first position at or after `at` that is not JSON whitespace, or one past the end, so
  // callers check the bound before they index.
  const auto space = [&](std::size_t at) {
    while (at < piece.size() && (piece[at] == ' ' || piece[at] == '\n' || piece[at] == '\t' || piece[at] == '\r')) ++at;
    return at;
  };
  const char* const begin = piece.data();
  std::size_t from = 0;
  while (from < piece.size()) {
    const void* hit = ::memmem(begin + from, piece.size() - from, quoted_key.data(), quoted_key.size());
    // No further key: a no once at least one value was compared, but a yes when the key never
    // occurred, since then nothing was ruled out.
    if (hit == nullptr) return from == 0;
    std::size_t at = space(static_cast<std::size_t>(static_cast<const char*>(hit) - begin) + quoted_key.size());
    if (at >= piece.size() || piece[at] != ':') return true;
    at = space(at + 1);
    if (at >= piece.size() || piece[at] != '"') return true;
    const std::size_t end = piece.find_first_of("\"\\", at + 1);
    // An escaped value is spelled differently from the name it decodes to, so the raw text cannot
    // rule it out.
    if (end == std::string_view::npos || piece[end] == '\\') return true;
    // For `"path": "a.c"` the colon is at 6, the opening quote at 8 and the closing one at 12, so
    // the 3 bytes from 9 are compared and the search goes on from 13.
    if (names.contains(piece.substr(at + 1, end - at - 1))) return true;
    from = end + 1;
  }
  return from == 0;
}

// The JSON layer's own file read: a regular file only, straight into the padded buffer
// the parser needs, its error the cause alone; `decode` gives the records or the failure.
template <class T, class Decode>
Read<T> decode_index_file(fs::path path, Decode&& decode) {
  auto text = base::json::reader::load_file(path);
  if (!text.ok()) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // The status is asked only after the load failed, to choose the kind; a status error other
    // than not-found leaves the file Unreadable. `path` must not be moved from before this.
    const bool missing = status.type() == fs::file_type::not_found;
    return ReadFailure{missing ? FailureKind::Missing : FailureKind::Unreadable, std::move(path), text.message()};
  }
  auto records = decode(*text);
  if (!records.ok()) return ReadFailure{FailureKind::Undecodable, std::move(path), records.message()};
  return std::move(*records);
}

template <class T>
Read<T> read_index_file(const fs::path& index_dir, std::string_view name) {
  return decode_index_file<T>(index_dir / name,
                              [](const base::json::reader::PaddedText& text) { return codec::from_json<T>(text); });
}

// A list file: read in pieces, keeping the fields of `keep`; when that cannot settle it,
// read whole as above, which gives the same records or the exact failure.
template <class R>
Read<std::vector<R>> read_index_list(const fs::path& index_dir, std::string_view name, codec::FieldSet keep) {
  fs::path path = index_dir / name;
  // `path` is passed unmoved here because the whole read below still needs it.
  if (auto pieces = codec::list_from_file_in_pieces<R>(path, keep)) return std::move(*pieces);
  return decode_index_file<std::vector<R>>(std::move(path), [keep](const base::json::reader::PaddedText& text) {
    return codec::list_from_json<R>(text, keep);
  });
}

}  // namespace

// The error code overload keeps this from throwing: a path that cannot be examined counts as no
// index. Only presence is tested, not whether the file decodes.
bool has_project(const fs::path& index_dir) {
  std::error_code ec;
  return fs::exists(index_dir / kProjectFile, ec);
}

Read<ProjectIndex> read_project(const fs::path& index_dir) {
  return read_index_file<ProjectIndex>(index_dir, kProjectFile);
}

Read<std::vector<SubsystemIndex>> read_subsystems(const fs::path& index_dir) {
  return read_index_list<SubsystemIndex>(index_dir, kSubsystemsFile, {});
}

Read<std::vector<FileEntry>> read_file_entries(const fs::path& index_dir, codec::FieldSet keep) {
  return read_index_list<FileEntry>(index_dir, kFilesFile, keep);
}

// `keep` must include the path field: both ways of reading filter on the decoded `path`, which
// stays at its default when it is not stored.
Read<std::vector<FileEntry>> read_file_entries_of(const fs::path& index_dir, codec::FieldSet keep, const NameSet& only) {
  struct Sink {
    const NameSet* only = nullptr;
    std::vector<FileEntry> out;
    bool wanted(std::string_view piece) const { return piece_may_name(piece, "\"path\"", *only); }
    void add(FileEntry&& entry) {
      // A wanted piece can hold other records beside the named one, so each record is tested again
      // by its decoded path.
      if (only->contains(entry.path)) out.push_back(std::move(entry));
    }
  };
  Sink sink{&only, {}};
  fs::path path = index_dir / kFilesFile;
  if (codec::each_from_file_in_pieces<FileEntry>(path, keep, sink)) return std::move(sink.out);
  Read<std::vector<FileEntry>> whole = decode_index_file<std::vector<FileEntry>>(
      std::move(path),
      [keep](const base::json::reader::PaddedText& text) { return codec::list_from_json<FileEntry>(text, keep); });
  // A failure passes through unchanged; only decoded entries are filtered, to match what the sink
  // would have kept.
  if (auto* entries = std::get_if<std::vector<FileEntry>>(&whole)) {
    std::erase_if(*entries, [&](const FileEntry& e) { return !only.contains(e.path); });
  }
  return whole;
}

Read<std::vector<SymbolEntry>> read_symbols(const fs::path& index_dir, codec::FieldSet keep) {
  return read_index_list<SymbolEntry>(index_dir, kSymbolsFile, keep);
}

Read<DefinitionLines> read_definition_lines(const fs::path& index_dir, const NameSet* only) {
  struct Sink {
    const NameSet* only = nullptr;
    DefinitionLines out;
    // A file's symbols mostly come together: its set is looked up once per run of them.
    const std::string* run_file = nullptr;
    // Both pointers aim into `out`; an unordered_map keeps its elements in place when it rehashes,
    // so they outlast later insertions.
    std::unordered_set<std::uint32_t>* run_lines = nullptr;
    bool wanted(std::string_view piece) const { return only == nullptr || piece_may_name(piece, "\"file\"", *only); }
    void add(SymbolEntry&& symbol) {
      // For a.c:3, a.c:9, b.c:2 the map is searched twice, not three times. A file outside `only`
      // returns before the run changes, so the earlier run can still go on after it.
      if (run_file == nullptr || *run_file != symbol.file) {
        if (only != nullptr && !only->contains(symbol.file)) return;
        auto [at, added] = out.try_emplace(std::move(symbol.file));
        run_file = &at->first;
        run_lines = &at->second;
      }
      run_lines->insert(symbol.start_line);
    }
  };
  const codec::FieldSet keep =
      codec::passing_over_others(codec::field_set<SymbolEntry, &SymbolEntry::file, &SymbolEntry::start_line>());
  Sink sink{only, {}, nullptr, nullptr};
  fs::path path = index_dir / kSymbolsFile;
  if (codec::each_from_file_in_pieces<SymbolEntry>(path, keep, sink)) return std::move(sink.out);
  // A fresh sink, because the abandoned piecewise pass may already have added some lines to the
  // first one.
  Sink whole_sink{only, {}, nullptr, nullptr};
  Read<std::vector<SymbolEntry>> whole = decode_index_file<std::vector<SymbolEntry>>(
      std::move(path),
      [keep](const base::json::reader::PaddedText& text) { return codec::list_from_json<SymbolEntry>(text, keep); });
  auto* symbols = std::get_if<std::vector<SymbolEntry>>(&whole);
  if (symbols == nullptr) return std::get<ReadFailure>(std::move(whole));
  for (SymbolEntry& symbol : *symbols) whole_sink.add(std::move(symbol));
  return std::move(whole_sink.out);
}

Read<std::vector<EdgeRecord>> read_edges(const fs::path& index_dir) {
  return read_index_list<EdgeRecord>(index_dir, kEdgesFile, {});
}

Read<std::vector<QualityEntry>> read_quality(const fs::path& index_dir) {
  return read_index_list<QualityEntry>(index_dir, kQualityFile, {});
}

Read<DocConceptIndex> read_doc_concepts(const fs::path& index_dir) {
  return read_index_file<DocConceptIndex>(index_dir, kDocConceptsFile);
}

Read<StyleIndex> read_style(const fs::path& index_dir) { return read_index_file<StyleIndex>(index_dir, kStyleFile); }

}  // namespace morvex::index::files
