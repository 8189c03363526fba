#pragma once
// How well a mapped repository is documented, from its index and the git history of
// its files, on five axes: public symbols that carry a doc comment, doc comments that
// say more than the name, production files whose description a person wrote, docs that
// later changes to their code have not outrun, and production files that exactly one
// declared subsystem owns; with the ledger of the public-symbol records left out and
// why. The measures of each axis are pure functions over values the caller holds.
// Nothing here fails or writes: what cannot be determined counts as unavailable.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/doc_population.hpp"
#include "morvex/src/commands/doc_staleness.hpp"
#include "morvex/src/commands/summary_cmd.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/types.hpp"

namespace morvex::commands::doc_health {

enum class AxisStatus : std::uint8_t { Complete, Incomplete, Unavailable, NotApplicable };

// not_applicable without items, complete when every item satisfies the axis, else incomplete.
AxisStatus ratio_status(std::uint64_t numerator, std::uint64_t denominator);

// How the card writes a status: as its JSON word, but "not applicable" with a blank.
std::string_view card_text(AxisStatus status);

struct LanguageRatio {
  std::string language;  // "unknown" for items without a language
  std::uint64_t numerator = 0;
  std::uint64_t denominator = 0;
  std::uint64_t remaining = 0;
  AxisStatus status = AxisStatus::NotApplicable;
  friend bool operator==(const LanguageRatio&, const LanguageRatio&) = default;
};

// One (language, satisfied) pair per item.
using LanguageItem = std::pair<std::string_view, bool>;

// One ratio per language, by language name in byte order, the empty name counted (and
// sorted) as "unknown".
std::vector<LanguageRatio> language_ratios(const std::vector<LanguageItem>& items);

// Doc-freshness verdicts of one language.
struct FreshnessCount {
  std::uint64_t fresh = 0;
  std::uint64_t stale = 0;
  std::uint64_t unavailable = 0;
  std::uint64_t unsupported = 0;
  friend bool operator==(const FreshnessCount&, const FreshnessCount&) = default;
};

struct LanguageFreshness {
  std::string language;  // "unknown" for the empty name
  std::uint64_t fresh = 0;
  std::uint64_t verified = 0;  // fresh + stale
  std::uint64_t stale = 0;
  std::uint64_t unavailable = 0;
  std::uint64_t unsupported = 0;
  AxisStatus status = AxisStatus::NotApplicable;
  friend bool operator==(const LanguageFreshness&, const LanguageFreshness&) = default;
};

// unavailable when a doc is unavailable or unsupported, else not_applicable when none is
// verified, else incomplete when one is stale, else complete.
AxisStatus freshness_status(const FreshnessCount& counts);

// The freshness axis per language: one record per language in the map's order (the raw
// names, so the empty one comes first), every language's counts added into `totals`.
std::vector<LanguageFreshness> freshness_by_language(const std::map<std::string, FreshnessCount>& counts,
                                                     FreshnessCount& totals);

struct NamedCount {
  std::string name;
  std::uint64_t count = 0;
  friend bool operator==(const NamedCount&, const NamedCount&) = default;
};

// The counts by name in byte order.
std::vector<NamedCount> named_counts(const std::map<std::string, std::uint64_t>& counts);

// The production files, in index order; they feed the meaning and accounting axes and
// the projection freshness.
std::vector<const index::FileEntry*> production_files(const std::vector<index::FileEntry>& files);

// Whether a doc comment's first sentence only restates the symbol's name: at least 80%
// (in 32-bit floating point) of the name's words longer than 2 bytes are words of the
// sentence. A name without such words is never restated.
bool is_name_restatement(std::string_view name, std::string_view first_sentence);

// Why a documented symbol's doc is not informative.
struct QualityGap {
  struct TooShort {
    std::uint64_t words = 0;  // of the first sentence
    friend bool operator==(const TooShort&, const TooShort&) = default;
  };
  struct RestatesName {
    friend bool operator==(const RestatesName&, const RestatesName&) = default;
  };
  std::variant<TooShort, RestatesName> value;
  friend bool operator==(const QualityGap&, const QualityGap&) = default;
};

// A doc comment's first sentence: the text up to the first "." or line feed, trimmed.
std::string_view first_sentence(std::string_view doc_comment);

// The gap of one symbol's doc comment: its first sentence has at most 4 words, or
// restates the name; none when it has neither, or when the symbol has no doc comment.
std::optional<QualityGap> quality_gap(const index::SymbolEntry& symbol);

// ----- the axes ---------------------------------------------------------------------

struct PresenceAxis {
  std::uint64_t numerator = 0;    // documented counted records
  std::uint64_t denominator = 0;  // counted records
  std::uint64_t remaining = 0;
  AxisStatus status = AxisStatus::NotApplicable;
  std::uint64_t missing = 0;  // = remaining
  std::vector<LanguageRatio> by_language;
  friend bool operator==(const PresenceAxis&, const PresenceAxis&) = default;
};

struct QualityAxis {
  std::uint64_t numerator = 0;    // documented counted records without a gap
  std::uint64_t denominator = 0;  // documented counted records
  std::uint64_t remaining = 0;
  AxisStatus status = AxisStatus::NotApplicable;
  std::uint64_t too_short = 0;
  std::uint64_t restates_name = 0;
  std::vector<LanguageRatio> by_language;
  friend bool operator==(const QualityAxis&, const QualityAxis&) = default;
};

struct MeaningAxis {
  std::uint64_t numerator = 0;    // production files with an authored description
  std::uint64_t denominator = 0;  // production files
  std::uint64_t remaining = 0;
  AxisStatus status = AxisStatus::NotApplicable;
  std::uint64_t proposed = 0;  // = remaining
  std::vector<LanguageRatio> by_language;
  friend bool operator==(const MeaningAxis&, const MeaningAxis&) = default;
};

struct FreshnessAxis {
  std::uint64_t numerator = 0;    // fresh
  std::uint64_t denominator = 0;  // verified
  std::uint64_t remaining = 0;    // stale
  AxisStatus status = AxisStatus::NotApplicable;
  std::uint64_t candidates = 0;  // documented counted records
  std::uint64_t verified = 0;    // fresh + stale
  std::uint64_t stale = 0;
  std::uint64_t unavailable = 0;
  std::uint64_t unsupported = 0;
  std::vector<LanguageFreshness> by_language;  // the empty language first, as "unknown"
  friend bool operator==(const FreshnessAxis&, const FreshnessAxis&) = default;
};

struct AccountingAxis {
  std::uint64_t numerator = 0;    // production files exactly one declared subsystem lists
  std::uint64_t denominator = 0;  // production files
  std::uint64_t remaining = 0;
  AxisStatus status = AxisStatus::NotApplicable;
  std::uint64_t unassigned = 0;  // = remaining
  std::uint64_t excluded_non_production = 0;
  std::vector<LanguageRatio> by_language;
  std::vector<NamedCount> excluded_by_context;
  std::vector<NamedCount> excluded_by_language;
  friend bool operator==(const AccountingAxis&, const AccountingAxis&) = default;
};

// The population records left out, by reason and by language.
struct Exclusions {
  std::uint64_t total = 0;
  std::vector<NamedCount> by_reason;
  std::vector<NamedCount> by_language;
  friend bool operator==(const Exclusions&, const Exclusions&) = default;
};

using CountedRecords = std::vector<const doc_population::PopulationRecord*>;

PresenceAxis presence_axis(const CountedRecords& counted);
QualityAxis quality_axis(const CountedRecords& counted);
MeaningAxis meaning_axis(const std::vector<const index::FileEntry*>& production);
// File histories a caller has loaded already (or failed to load), by index path, so
// that one run of `git blame` and `git log` per file serves it and the health alike.
using LoadedHistories = std::map<std::string, base::Result<doc_staleness::FileDocHistory>, std::less<>>;

// Loads the history of each file of the documented counted records once, the files in
// byte order, and judges each record; a file in `loaded` is taken from there instead.
FreshnessAxis freshness_axis(const std::filesystem::path& root, const CountedRecords& counted,
                             const LoadedHistories* loaded = nullptr);
AccountingAxis accounting_axis(const std::vector<index::FileEntry>& files,
                               const std::vector<const index::FileEntry*>& production,
                               const std::vector<index::SubsystemIndex>& subsystems,
                               const summary_cmd::SubsystemNames& declared);
Exclusions exclusions_of(const doc_population::DocumentationPopulation& population);

inline constexpr std::string_view kDocHealthSchema = "morvex-doc-health/1";

struct DocumentationHealth {
  std::string schema = std::string(kDocHealthSchema);
  bool complete = false;  // every axis complete or not applicable
  PresenceAxis public_symbol_presence;
  QualityAxis public_symbol_quality;
  MeaningAxis authored_file_meaning;
  FreshnessAxis verified_doc_freshness;
  AccountingAxis production_file_accounting;
  Exclusions exclusions;

  // The health of an index: its files, symbols and subsystems in index order, the
  // paths relative to `root`, whose morvex.toml declares the subsystem names.
  // Histories in `loaded` are not loaded again.
  static DocumentationHealth from_index(const std::filesystem::path& root, const std::vector<index::FileEntry>& files,
                                        const std::vector<index::SymbolEntry>& symbols,
                                        const std::vector<index::SubsystemIndex>& subsystems,
                                        const LoadedHistories* loaded = nullptr);

  // The freshness axis as the architecture data records it, its status in card text.
  types::ArchitectureDocumentationFreshness architecture_freshness() const;

  friend bool operator==(const DocumentationHealth&, const DocumentationHealth&) = default;
};

// The seven-line card, a line feed after each line.
std::string render_health_card(const DocumentationHealth& health);

}  // namespace morvex::commands::doc_health

namespace base::enum_words {
template <>
struct EnumWords<morvex::commands::doc_health::AxisStatus> {
  static constexpr std::string_view name = "AxisStatus";
  static constexpr std::array<std::string_view, 4> words = {"complete", "incomplete", "unavailable",
                                                            "not_applicable"};
};
}  // namespace base::enum_words

namespace base::json::codec {
#define MORVEX_DOC_HEALTH_RECORD(R)                      \
  template <>                                            \
  struct RecordSpec<morvex::commands::doc_health::R> {   \
    static const StructDesc& desc();                     \
  };
MORVEX_DOC_HEALTH_RECORD(LanguageRatio)
MORVEX_DOC_HEALTH_RECORD(LanguageFreshness)
MORVEX_DOC_HEALTH_RECORD(NamedCount)
MORVEX_DOC_HEALTH_RECORD(PresenceAxis)
MORVEX_DOC_HEALTH_RECORD(QualityAxis)
MORVEX_DOC_HEALTH_RECORD(MeaningAxis)
MORVEX_DOC_HEALTH_RECORD(FreshnessAxis)
MORVEX_DOC_HEALTH_RECORD(AccountingAxis)
MORVEX_DOC_HEALTH_RECORD(Exclusions)
MORVEX_DOC_HEALTH_RECORD(DocumentationHealth)
#undef MORVEX_DOC_HEALTH_RECORD
}  // namespace base::json::codec
