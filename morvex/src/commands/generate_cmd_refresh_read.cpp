// The incremental refresh's reading of the index as it stands: the list files as their
// elements' texts, the other files as records.

#include "morvex/src/commands/generate_cmd_refresh.hpp"

#include "base/src/json/writer.hpp"
#include "morvex/src/index/files.hpp"

namespace morvex::commands::generate_cmd::refresh {

namespace {

namespace fs = std::filesystem;
namespace codec = base::json::codec;
namespace writer = base::json::writer;
namespace reader = base::json::reader;

// The elements of an index list file of records R. A text in the writer's layout is
// taken as it is: the elements a refresh keeps are copied, not read (a fault inside one
// goes unseen here, as in the other readers that pass over what they do not need), and
// those it reads are decoded whole. A text laid out otherwise is read as records.
template <class R>
base::Result<ListText> read_list(const fs::path& dir, std::string_view name) {
  ListText out;
  auto loaded = reader::load_file(dir / name);
  if (!loaded) return base::error(fmt::format("Cannot read {}: {}", name, loaded.message()));
  out.read = std::move(*loaded);
  if (auto parts = writer::split_pretty_list(out.read.view())) {
    out.elements = std::move(*parts);
    return out;
  }
  // JSON laid out otherwise (edited by hand, say): its records, laid out as the writer does.
  auto records = codec::from_json<std::vector<R>>(out.read);
  if (!records) return base::error(fmt::format("Cannot parse {}: {}", name, records.message()));
  out.relaid = codec::to_json(*records);
  out.elements = writer::split_pretty_list(out.relaid).value_or(std::vector<std::string_view>{});
  return out;
}

template <class T>
base::Result<T> read_whole(const fs::path& dir, std::string_view name) {
  auto loaded = reader::load_file(dir / name);
  if (!loaded) return base::error(fmt::format("Cannot read {}: {}", name, loaded.message()));
  auto value = codec::from_json<T>(*loaded);
  if (!value) return base::error(fmt::format("Cannot parse {}: {}", name, value.message()));
  return std::move(*value);
}

}  // namespace

base::Result<IndexNow> read_index(const fs::path& dir) {
  IndexNow now;
  auto symbols = read_list<index::SymbolEntry>(dir, index::files::kSymbolsFile);
  if (!symbols) return symbols.error();
  now.symbols = std::move(*symbols);
  auto file_list = read_list<index::FileEntry>(dir, index::files::kFilesFile);
  if (!file_list) return file_list.error();
  now.files = std::move(*file_list);
  auto edges = read_whole<std::vector<index::EdgeRecord>>(dir, index::files::kEdgesFile);
  if (!edges) return edges.error();
  now.edges = std::move(*edges);
  auto quality = read_whole<std::vector<index::QualityEntry>>(dir, index::files::kQualityFile);
  if (!quality) return quality.error();
  now.quality = std::move(*quality);
  auto style = read_whole<index::StyleIndex>(dir, index::files::kStyleFile);
  if (!style) return style.error();
  now.style = std::move(*style);
  auto subsystems = read_whole<std::vector<index::SubsystemIndex>>(dir, index::files::kSubsystemsFile);
  if (!subsystems) return subsystems.error();
  now.subsystems = std::move(*subsystems);
  return now;
}

}  // namespace morvex::commands::generate_cmd::refresh
