#pragma once
// The documentation work queue: what the code map knows is missing in a project's
// authored meaning (a manifest description, subsystem declarations, file descriptions,
// public-symbol docs, docs their code has outrun), each finding one ranked item, printed
// after the documentation health card with a per-file rollup; and the draft of subsystem
// declarations for morvex.toml that `--draft` writes to .morvex/subsystems.draft.toml.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::gaps_cmd {

// The categories, in the order the command collects them.
inline constexpr std::string_view kManifestDescription = "manifest-description";
inline constexpr std::string_view kSubsystemDeclarations = "subsystem-declarations";
inline constexpr std::string_view kFileMeaning = "file-meaning";
inline constexpr std::string_view kPublicSymbolDoc = "public-symbol-doc";
inline constexpr std::string_view kPublicSymbolWeakDoc = "public-symbol-weak-doc";
inline constexpr std::string_view kDocStaleness = "doc-staleness";
inline constexpr std::string_view kDocStalenessUnavailable = "doc-staleness-unavailable";

// One item of the queue.
struct Gap {
  std::string target;
  std::string detail;
  std::string_view category;  // one of the seven above
  std::uint32_t fan_in = 0;   // second ranking key, higher first
  std::uint32_t impact = 0;   // first ranking key within a priority, higher first
  std::uint8_t priority = 0;  // 0 to 3, lower first
  friend bool operator==(const Gap&, const Gap&) = default;
};

// The documentation finding of one public symbol.
struct DocGap {
  struct Missing {
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct TooShort {
    std::uint64_t words = 0;
    friend bool operator==(const TooShort&, const TooShort&) = default;
  };
  struct RestatesName {
    friend bool operator==(const RestatesName&, const RestatesName&) = default;
  };
  std::variant<Missing, TooShort, RestatesName> value;
  friend bool operator==(const DocGap&, const DocGap&) = default;
};

// What the ranking knows of one indexed file.
struct FileDocSignal {
  std::uint32_t fan_in = 0;
  std::uint32_t weighted_fan_in = 0;  // the file's fan-in when the record has none
  bool description_authored = false;
  friend bool operator==(const FileDocSignal&, const FileDocSignal&) = default;
};

// One line of the per-file rollup.
struct FileRollup {
  std::string file;
  std::string detail;
  std::uint32_t gap_count = 0;
  friend bool operator==(const FileRollup&, const FileRollup&) = default;
};

// ----- ranking: unsigned 32-bit, saturating -----------------------------------------

// The larger of the signal's fan-in and weighted fan-in, at least 1 (1 without a signal).
std::uint32_t reach(const std::optional<FileDocSignal>& signal);
// reach × 1 (authored description) or 3 for a missing doc; reach × 2 for a weak one.
std::uint32_t symbol_impact(const std::optional<FileDocSignal>& signal, const DocGap& gap);
// reach × max(1, missing × missing weight + weak × 2).
std::uint32_t file_impact(const std::optional<FileDocSignal>& signal, std::uint64_t missing, std::uint64_t weak);

// ----- the draft ----------------------------------------------------------------------

// The draft file's text: two comment lines, an empty line, then one table per subsystem
// name (bytewise order; a later record of a name wins) under `subsystem`, with `files`,
// `interface` and `purpose`. "failed to render subsystem draft: {}" for text TOML cannot
// hold (invalid UTF-8).
base::Result<std::string> render_subsystem_draft(const std::vector<index::SubsystemIndex>& subsystems);

// Writes the draft to `root`/.morvex/subsystems.draft.toml (replacing the file by
// rename, never writing through a link planted there); the report's note line.
base::Result<std::string> write_subsystem_draft(const std::filesystem::path& root,
                                                const std::vector<index::SubsystemIndex>& subsystems);

// ----- the report ---------------------------------------------------------------------

// The report: the health card, the draft note, the queue (sorted stably by priority,
// impact and fan-in descending, category, target) with its category counts, and the
// rollups by file. Reorders both lists.
std::string render_report(std::string_view health_card, const std::optional<std::string>& draft_note,
                          std::vector<Gap>& gaps, std::vector<FileRollup>& rollups);

// The whole report text of the root's index, after writing the draft with `draft`.
base::Result<std::string> gaps_report(const std::filesystem::path& root, bool draft);

// Prints `gaps_report` unchanged.
base::Status gaps_cmd(const std::filesystem::path& root, bool draft);

}  // namespace morvex::commands::gaps_cmd
