#include "morvex/src/index/files.hpp"

#include <system_error>

#include "base/src/json/codec.hpp"
#include "base/src/json/reader.hpp"

namespace morvex::index::files {

namespace fs = std::filesystem;
namespace codec = base::json::codec;

namespace {

// The JSON layer's own file read: a regular file only, straight into the padded buffer
// the parser needs, its error the cause alone; `decode` gives the records or the failure.
template <class T, class Decode>
Read<T> decode_index_file(fs::path path, Decode&& decode) {
  auto text = base::json::reader::load_file(path);
  if (!text.ok()) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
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
  if (auto pieces = codec::list_from_file_in_pieces<R>(path, keep)) return std::move(*pieces);
  return decode_index_file<std::vector<R>>(std::move(path), [keep](const base::json::reader::PaddedText& text) {
    return codec::list_from_json<R>(text, keep);
  });
}

}  // namespace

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

Read<std::vector<SymbolEntry>> read_symbols(const fs::path& index_dir, codec::FieldSet keep) {
  return read_index_list<SymbolEntry>(index_dir, kSymbolsFile, keep);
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
