#pragma once
// The measures that documentation health takes on each of its axes: the status of a
// ratio, the ratios and freshness counts per language, the named counts, the selection
// of production files and the test whether a doc comment only restates its symbol's
// name. Pure functions over values the caller holds; none of them fails.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/json/codec.hpp"
#include "morvex/src/index.hpp"

namespace morvex::commands::doc_health {

enum class AxisStatus : std::uint8_t { Complete, Incomplete, Unavailable, NotApplicable };

// not_applicable without items, complete when every item satisfies the axis, else incomplete.
AxisStatus ratio_status(std::uint64_t numerator, std::uint64_t denominator);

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
#undef MORVEX_DOC_HEALTH_RECORD
}  // namespace base::json::codec
