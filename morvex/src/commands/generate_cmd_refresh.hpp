#pragma once
// What the incremental refresh's two files share: a list file of the index as its
// elements' texts, the changed files and their places in the map, and the symbols'
// merge. Include only in the refresh's .cpp files (it brings in the JSON codec).

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/src/json/codec.hpp"
#include "base/src/json/reader.hpp"
#include "base/src/result.hpp"
#include "base/src/sha256.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::generate_cmd::refresh {

// A string as the writer writes it, quotes and escapes included: the form in which the
// list texts are compared.
std::string token_of(std::string_view s);

// The string a token stands for; none when it is not a string token.
std::optional<std::string> string_of(std::string_view token);

// A list file of the index as its elements' texts; new elements keep their text here.
struct ListText {
  base::json::reader::PaddedText read;
  std::string relaid;  // the records laid out again, when the file was laid out otherwise
  std::vector<std::string_view> elements;
  std::deque<std::string> made;

  std::string_view add(std::string text) { return made.emplace_back(std::move(text)); }
};

template <class R>
base::Result<R> decode(std::string_view element, std::string_view file) {
  auto r = base::json::codec::from_json<R>(element);
  if (!r) return base::error(fmt::format("Cannot parse {}: {}", file, r.message()));
  return std::move(*r);
}

// One changed path and what it is now.
struct Change {
  enum class Kind : std::uint8_t { Gone, Skipped, Mapped };
  std::string path;
  Kind kind = Kind::Gone;
  std::string fingerprint;  // Skipped, Mapped
  base::sha256::Digest digest{};     // Mapped: of the text read
  generator::CachedFileFacts facts;  // Mapped
  types::FileEntry entry;            // Mapped: its map entry, tagged from the last graph
  std::uint8_t layer = 0;            // Mapped: its layer in files.json
  std::vector<index::SymbolEntry> symbols;  // Mapped
  FileCalls calls;                          // Mapped
};

// One file of files.json in map order.
struct FileSlot {
  std::string path;
  std::uint8_t layer = 0;
  std::string_view element;
  const Change* change = nullptr;  // a file made again
};

// The index files a refresh changes, as they stand.
struct IndexNow {
  ListText symbols;
  ListText files;
  std::vector<index::EdgeRecord> edges;
  std::vector<index::QualityEntry> quality;
  index::StyleIndex style;
  std::vector<index::SubsystemIndex> subsystems;
};

// Reads them from the index folder `dir`, in that order; the first that does not read
// or parse is the failure.
base::Result<IndexNow> read_index(const std::filesystem::path& dir);

// The symbols of every file made again, put in place among the others, as the elements
// of symbols.json; new or rewritten elements keep their text in `list`.
base::Result<std::vector<std::string_view>> refreshed_symbols(ListText& list, const std::vector<Change*>& changes,
                                                              const std::vector<FileSlot>& files);

}  // namespace morvex::commands::generate_cmd::refresh
