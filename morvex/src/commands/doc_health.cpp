#include "morvex/src/commands/doc_health.hpp"

#include <set>

#include "base/src/unicode.hpp"
#include "tarnwick/src/swum/splitter.hpp"

namespace morvex::commands::doc_health {

namespace {

constexpr std::string_view kUnknown = "unknown";

// The words of a text longer than 2 bytes, as a sorted set.
std::set<std::string> long_words(const std::vector<std::string>& words) {
  std::set<std::string> out;
  for (const std::string& w : words) {
    if (w.size() > 2) out.insert(w);
  }
  return out;
}

}  // namespace

AxisStatus ratio_status(std::uint64_t numerator, std::uint64_t denominator) {
  if (denominator == 0) return AxisStatus::NotApplicable;
  return numerator == denominator ? AxisStatus::Complete : AxisStatus::Incomplete;
}

std::vector<LanguageRatio> language_ratios(const std::vector<LanguageItem>& items) {
  std::map<std::string_view, std::pair<std::uint64_t, std::uint64_t>> tally;  // numerator, denominator
  for (const auto& [language, satisfied] : items) {
    auto& [numerator, denominator] = tally[language.empty() ? kUnknown : language];
    ++denominator;
    if (satisfied) ++numerator;
  }
  std::vector<LanguageRatio> out;
  out.reserve(tally.size());
  for (const auto& [language, counts] : tally) {
    const auto [numerator, denominator] = counts;
    out.push_back({std::string(language), numerator, denominator, denominator - numerator,
                   ratio_status(numerator, denominator)});
  }
  return out;
}

std::vector<LanguageFreshness> freshness_by_language(const std::map<std::string, FreshnessCount>& counts,
                                                     FreshnessCount& totals) {
  std::vector<LanguageFreshness> out;
  out.reserve(counts.size());
  for (const auto& [language, c] : counts) {
    totals.fresh += c.fresh;
    totals.stale += c.stale;
    totals.unavailable += c.unavailable;
    totals.unsupported += c.unsupported;
    LanguageFreshness f;
    f.language = language.empty() ? std::string(kUnknown) : language;
    f.fresh = c.fresh;
    f.verified = c.fresh + c.stale;
    f.stale = c.stale;
    f.unavailable = c.unavailable;
    f.unsupported = c.unsupported;
    if (c.unavailable != 0 || c.unsupported != 0) {
      f.status = AxisStatus::Unavailable;
    } else if (f.verified == 0) {
      f.status = AxisStatus::NotApplicable;
    } else {
      f.status = c.stale != 0 ? AxisStatus::Incomplete : AxisStatus::Complete;
    }
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<NamedCount> named_counts(const std::map<std::string, std::uint64_t>& counts) {
  std::vector<NamedCount> out;
  out.reserve(counts.size());
  for (const auto& [name, count] : counts) out.push_back({name, count});
  return out;
}

std::vector<const index::FileEntry*> production_files(const std::vector<index::FileEntry>& files) {
  std::vector<const index::FileEntry*> out;
  for (const index::FileEntry& f : files) {
    if (f.file_kind == tarnwick::file_context::FileContextKind::Production) out.push_back(&f);
  }
  return out;
}

bool is_name_restatement(std::string_view name, std::string_view first_sentence) {
  namespace splitter = tarnwick::swum::splitter;
  const std::set<std::string> name_words = long_words(splitter::split_identifier(name));
  if (name_words.empty()) return false;
  std::vector<std::string> pieces;
  for (std::string_view piece : base::unicode::split_white_space(first_sentence)) {
    for (std::string& w : splitter::split_identifier(piece)) pieces.push_back(std::move(w));
  }
  const std::set<std::string> sentence_words = long_words(pieces);
  std::size_t shared = 0;
  for (const std::string& w : name_words) shared += sentence_words.count(w);
  const float ratio = static_cast<float>(shared) / static_cast<float>(name_words.size());
  return ratio >= 0.8f;
}

}  // namespace morvex::commands::doc_health

namespace base::json::codec {

using namespace morvex::commands::doc_health;
using namespace shorthand;

const StructDesc& RecordSpec<LanguageRatio>::desc() {
  using R = LanguageRatio;
  static const StructDesc& d = *new StructDesc("LanguageRatio", {
                                                   field<&R::language>("language", E, E, N),
                                                   field<&R::numerator>("numerator", E, E, N),
                                                   field<&R::denominator>("denominator", E, E, N),
                                                   field<&R::remaining>("remaining", E, E, N),
                                                   field<&R::status>("status", E, E, N),
                                               });
  return d;
}

const StructDesc& RecordSpec<LanguageFreshness>::desc() {
  using R = LanguageFreshness;
  static const StructDesc& d = *new StructDesc("LanguageFreshness", {
                                                   field<&R::language>("language", E, E, N),
                                                   field<&R::fresh>("fresh", E, E, N),
                                                   field<&R::verified>("verified", E, E, N),
                                                   field<&R::stale>("stale", E, E, N),
                                                   field<&R::unavailable>("unavailable", E, E, N),
                                                   field<&R::unsupported>("unsupported", E, E, N),
                                                   field<&R::status>("status", E, E, N),
                                               });
  return d;
}

const StructDesc& RecordSpec<NamedCount>::desc() {
  using R = NamedCount;
  static const StructDesc& d = *new StructDesc("NamedCount", {
                                                   field<&R::name>("name", E, E, N),
                                                   field<&R::count>("count", E, E, N),
                                               });
  return d;
}

}  // namespace base::json::codec
