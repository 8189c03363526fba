#pragma once
// What one generation leaves for the next one of the same root: every file's facts with
// its text, its map entry, its edges in the dependency graph and its parts of the index
// files, each used again only while the file's text (and whatever else it was made from)
// is what it was. A process keeps it in memory; the root's index folder keeps it for the
// next process, under the identity of the build that wrote it and the root as that run
// named it, so that another build, or the same root named otherwise (the facts read the
// path), starts afresh.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/src/file_stamp.hpp"
#include "base/src/result.hpp"
#include "base/src/sha256.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/deps/analyze_impl.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/generator/collect.hpp"

namespace morvex::commands::generate_cmd {

struct KeptAnalysis {
  generator::FactsCache facts;
  generator::collect::EntryMemo entries;
  deps::GraphMemo graph;
  IndexMemo index;
};

// What the index folder holds of it, as this process last read or wrote it: a save of an
// analysis whose form is the same writes nothing while the file is still that one.
struct KeptOnDisk {
  base::sha256::Digest form{};
  base::file_stamp::FileStamp stamp;
};

// In the index folder.
inline constexpr std::string_view kKeptAnalysisFile = "kept_analysis.bin";
// A tree whose analysis is larger than this keeps none on disk (its runs start afresh).
inline constexpr std::size_t kMaxKeptAnalysisBytes = std::size_t{1} << 30;

// The analysis a build of `identity` kept for the root named `root`; none when there is
// none, or it is damaged, cut, foreign, another build's or another name's.
// With `on_disk`, what was read is noted there.
std::optional<KeptAnalysis> load_kept_analysis(const std::filesystem::path& root, std::string_view identity,
                                               std::optional<KeptOnDisk>* on_disk = nullptr);

// Keeps it in the root's index folder (replaced atomically), or, when it cannot be kept
// (too large, an empty identity), removes what an earlier run kept. With `on_disk`, a
// file that holds this form already is left alone, and what the folder holds afterwards
// is noted there.
base::Status save_kept_analysis(const std::filesystem::path& root, std::string_view identity,
                                const KeptAnalysis& kept, std::optional<KeptOnDisk>* on_disk = nullptr);

}  // namespace morvex::commands::generate_cmd
