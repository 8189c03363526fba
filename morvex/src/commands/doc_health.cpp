/*
 * Scores how well an indexed project is documented, on five separate axes, and gives the result as
 * a text card and as JSON records. DocumentationHealth::from_index drives it: it derives the
 * counted symbol records and the production file list once, hands them to one function per axis,
 * and then folds the five statuses into a single complete flag. Four axes share the ratio rule,
 * where equal counts mean complete and a zero denominator means not applicable; freshness has its
 * own rule, because some documents cannot be judged at all. Per-language rows are tallied in
 * ordered maps, so the output order does not depend on the order of the index. Only the freshness
 * axis may consult git, and only for files whose history the caller did not supply.
 */
#include "morvex/src/commands/doc_health.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/doc_staleness.hpp"
#include "tarnwick/src/swum/splitter.hpp"

namespace morvex::commands::doc_health {

namespace {

// Stands in for an empty language, so that such items still get a row and the per-language rows
// add up to the totals.
constexpr std::string_view kUnknown = "unknown";

// The words of a text longer than 2 bytes, as a sorted set.
std::set<std::string> long_words(const std::vector<std::string>& words) {
  // The order matters as well as the uniqueness: is_name_restatement copies this set into a vector
  // and searches it by bisection.
  std::set<std::string> out;
  for (const std::string& w : words) {
    // The size is in bytes, not letters, so a two-letter word outside ASCII can still pass.
    if (w.size() > 2) out.insert(w);
  }
  return out;
}

}  // namespace

// The zero test has to come first, since 0 of 0 would otherwise compare equal and count as
// Complete. So 3 of 3 is Complete, 2 of 3 is Incomplete and 0 of 0 is NotApplicable.
AxisStatus ratio_status(std::uint64_t numerator, std::uint64_t denominator) {
  if (denominator == 0) return AxisStatus::NotApplicable;
  return numerator == denominator ? AxisStatus::Complete : AxisStatus::Incomplete;
}

// Only NotApplicable is spelled out here, as two words for a reader; the other statuses use the
// shared enum words.
std::string_view card_text(AxisStatus status) {
  return status == AxisStatus::NotApplicable ? "not applicable" : base::enum_words::word(status);
}

// Tallies satisfied items against all items per language and returns rows sorted by language name.
// Items with no language share the "unknown" row. For example (cpp, true), (cpp, false), ("",
// true) gives cpp 1 of 2 with 1 remaining, Incomplete, and unknown 1 of 1, Complete.
std::vector<LanguageRatio> language_ratios(const std::vector<LanguageItem>& items) {
  // The keys are views that own no text, so what they point at must stay alive until the rows
  // below copy it into strings.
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

// Tests in order of precedence: one document that could not be judged outweighs any number of
// stale ones. Counts of 3 fresh, 1 stale and 1 unsupported give Unavailable, not Incomplete.
// NotApplicable is therefore left for the case where all four counts are zero.
AxisStatus freshness_status(const FreshnessCount& counts) {
  if (counts.unavailable != 0 || counts.unsupported != 0) return AxisStatus::Unavailable;
  if (counts.fresh + counts.stale == 0) return AxisStatus::NotApplicable;
  return counts.stale != 0 ? AxisStatus::Incomplete : AxisStatus::Complete;
}

// Makes one row per language and sums the same counts into totals in the same pass. It adds to
// totals without clearing it, so the caller must pass one that starts at zero. An empty language
// sorts first in the map and keeps that place, though its row is labelled "unknown".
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
    // Verified means that a verdict was reached either way, so it is the denominator that fresh is
    // measured against; unavailable and unsupported stay outside it.
    f.verified = c.fresh + c.stale;
    f.stale = c.stale;
    f.unavailable = c.unavailable;
    f.unsupported = c.unsupported;
    f.status = freshness_status(c);
    out.push_back(std::move(f));
  }
  return out;
}

// Turns a map into a list of records, keeping the map's ascending byte order of names.
std::vector<NamedCount> named_counts(const std::map<std::string, std::uint64_t>& counts) {
  std::vector<NamedCount> out;
  out.reserve(counts.size());
  for (const auto& [name, count] : counts) out.push_back({name, count});
  return out;
}

// Returns pointers into files, in index order. They hold only while that vector lives and is not
// resized.
std::vector<const index::FileEntry*> production_files(const std::vector<index::FileEntry>& files) {
  std::vector<const index::FileEntry*> out;
  for (const index::FileEntry& f : files) {
    if (f.file_kind == tarnwick::file_context::FileContextKind::Production) out.push_back(&f);
  }
  return out;
}

// Tells whether a sentence says little beyond the name: true when at least 80% of the name's
// distinct long words occur in it. Names of one to four such words need every one of them, since 3
// of 4 is only 0.75, while a name of five may miss one. Other words in the sentence do not lower
// the share, so a long sentence can still count as a restatement.
bool is_name_restatement(std::string_view name, std::string_view first_sentence) {
  namespace splitter = tarnwick::swum::splitter;
  const std::set<std::string> name_set = long_words(splitter::split_identifier(name));
  // A name made only of short words, such as "id", leaves nothing to compare. Returning here also
  // keeps the division below away from zero.
  if (name_set.empty()) return false;
  // Which of the name's words the sentence holds, marked as its words go by: no set of
  // the sentence's words is built (this runs for every documented public symbol).
  const std::vector<std::string> name_words(name_set.begin(), name_set.end());
  // One flag for each entry of name_words, at the same position, so a word that the sentence
  // repeats is still counted once.
  std::vector<bool> found(name_words.size(), false);
  const auto mark = [&](std::string_view w) {
    // Words this short were dropped from the name too, so they cannot match; leaving early only
    // saves the search.
    if (w.size() <= 2) return;
    const auto at = std::lower_bound(name_words.begin(), name_words.end(), w);
    if (at != name_words.end() && *at == w) found[static_cast<std::size_t>(at - name_words.begin())] = true;
  };
  for (std::string_view piece : base::unicode::split_white_space(first_sentence)) {
    // A piece of lower-case ASCII without "_" is its own one word: no split needed.
    const bool plain = std::all_of(piece.begin(), piece.end(), [](char c) {
      // The cast keeps the comparison right where char is signed: there a byte of a multi-byte
      // character would be negative and pass as below 0x80.
      return static_cast<unsigned char>(c) < 0x80 && c != '_' && !(c >= 'A' && c <= 'Z');
    });
    if (plain) {
      mark(piece);
      continue;
    }
    // Pieces with capitals, underscores or non-ASCII bytes go through the same splitter as the
    // name, so both sides are cut into words by the same rules.
    for (const std::string& w : splitter::split_identifier(piece)) mark(w);
  }
  const auto shared = static_cast<std::size_t>(std::count(found.begin(), found.end(), true));
  const float ratio = static_cast<float>(shared) / static_cast<float>(name_words.size());
  // The limit itself counts as a restatement: 4 of 5 words gives exactly 0.8f and returns true.
  return ratio >= 0.8f;
}

// Cuts at the first full stop or line break, whichever comes first, and takes the whole text when
// there is neither. The cut is purely textual: "See foo.hpp for details" yields "See foo", and a
// comment that opens with a line break yields an empty sentence. The result is a view into
// doc_comment and must not outlive it.
std::string_view first_sentence(std::string_view doc_comment) {
  return base::unicode::trim_view(doc_comment.substr(0, doc_comment.find_first_of(".\n")));
}

// An empty result means either that the sentence passed or that there is no doc comment, so
// callers must separate undocumented symbols first, as quality_axis does. Only the first sentence
// is judged; detail further down the comment does not help it.
std::optional<QualityGap> quality_gap(const index::SymbolEntry& symbol) {
  if (!symbol.doc_comment) return std::nullopt;
  const std::string_view sentence = first_sentence(*symbol.doc_comment);
  const std::size_t words = base::unicode::split_white_space(sentence).size();
  // Length is tested before restatement, so a sentence with both gaps is reported only as too
  // short. Four words give TooShort with 4, five go on to the name check, and an empty sentence
  // gives TooShort with 0.
  if (words <= 4) return QualityGap{QualityGap::TooShort{words}};
  if (is_name_restatement(symbol.name, sentence)) return QualityGap{QualityGap::RestatesName{}};
  return std::nullopt;
}

// ----- the axes ---------------------------------------------------------------------

namespace {

namespace ds = doc_staleness;
using doc_population::PopulationRecord;
using index::SymbolKind;

// Makes the same substitution as language_ratios, for the tallies that are keyed by language
// directly.
std::string_view language_name(std::string_view language) { return language.empty() ? kUnknown : language; }

// Numerator, denominator, remaining and status of an axis with the ratio rule.
template <class Axis>
void set_ratio(Axis& axis, std::uint64_t numerator, std::uint64_t denominator) {
  axis.numerator = numerator;
  axis.denominator = denominator;
  // The counts are unsigned, so a numerator above the denominator would wrap to a huge number.
  // Callers avoid this by counting the numerator over a subset of the items that make up the
  // denominator.
  axis.remaining = denominator - numerator;
  axis.status = ratio_status(numerator, denominator);
}

// Must agree with the test in production_files: accounting_axis gets its excluded total by
// subtracting that list and its breakdowns by asking this function.
bool is_production(const index::FileEntry& file) {
  return file.file_kind == tarnwick::file_context::FileContextKind::Production;
}

}  // namespace

// Measures how many counted symbols have documentation at all. Every record gives one item, so the
// language rows sum to the axis totals.
PresenceAxis presence_axis(const CountedRecords& counted) {
  PresenceAxis axis;
  std::vector<LanguageItem> items;
  items.reserve(counted.size());
  std::uint64_t documented = 0;
  for (const PopulationRecord* r : counted) {
    documented += r->documented ? 1 : 0;
    items.emplace_back(r->language, r->documented);
  }
  set_ratio(axis, documented, counted.size());
  // The same number as remaining, under a name that says what it means on this axis.
  axis.missing = axis.remaining;
  axis.by_language = language_ratios(items);
  return axis;
}

// Judges only symbols that are documented; the others are already counted as missing by
// presence_axis and would be penalised twice here. With 10 counted symbols, 8 documented, 1 too
// short and 2 restating their name, the axis reads 5 of 8 with 3 remaining.
QualityAxis quality_axis(const CountedRecords& counted) {
  QualityAxis axis;
  std::vector<LanguageItem> items;
  for (const PopulationRecord* r : counted) {
    if (!r->documented) continue;
    const std::optional<QualityGap> gap = quality_gap(*r->symbol);
    if (gap) {
      // The conditional picks which counter to increment, so each gap lands in exactly one of them
      // and their sum can be subtracted below. Any kind of gap other than TooShort is counted as a
      // restatement, which matters if another kind is added.
      ++(std::holds_alternative<QualityGap::TooShort>(gap->value) ? axis.too_short : axis.restates_name);
    }
    items.emplace_back(r->language, !gap);
  }
  // Items were added only for documented records, so their number is the denominator, not
  // counted.size().
  const std::uint64_t denominator = items.size();
  const std::uint64_t gaps = axis.too_short + axis.restates_name;
  set_ratio(axis, denominator - gaps, denominator);
  axis.by_language = language_ratios(items);
  return axis;
}

// Measures how many production files have an authored description; the rest are reported as
// proposed. These entries are files, not symbols, so the language comes from the path.
MeaningAxis meaning_axis(const std::vector<const index::FileEntry*>& production) {
  MeaningAxis axis;
  std::vector<LanguageItem> items;
  items.reserve(production.size());
  std::uint64_t authored = 0;
  for (const index::FileEntry* f : production) {
    authored += f->description_authored ? 1 : 0;
    items.emplace_back(doc_population::language_for_path(f->path), f->description_authored);
  }
  set_ratio(axis, authored, production.size());
  axis.proposed = axis.remaining;
  axis.by_language = language_ratios(items);
  return axis;
}

// Sorts every documented symbol into fresh, stale, unavailable or unsupported. Records are grouped
// by file first, so a file's history is loaded at most once however many symbols it holds. Files
// found in loaded use that history and the others fall back to git; loaded may be null, and then
// every file falls back.
FreshnessAxis freshness_axis(const std::filesystem::path& root, const CountedRecords& counted,
                             const LoadedHistories* loaded) {
  FreshnessAxis axis;
  // The keys are views of the file names held by the symbols, so the symbols must outlive this
  // map.
  std::map<std::string_view, std::vector<const PopulationRecord*>> by_file;
  for (const PopulationRecord* r : counted) {
    if (!r->documented) continue;
    ++axis.candidates;
    by_file[r->symbol->file].push_back(r);
  }
  std::map<std::string, FreshnessCount> counts;
  // Returns null only when no history was supplied for the file. A supplied entry that holds an
  // error still counts as given: it is not retried through git, and its symbols become unavailable
  // below.
  const auto given = [&](std::string_view file) -> const base::Result<ds::FileDocHistory>* {
    if (loaded == nullptr) return nullptr;
    const auto found = loaded->find(file);
    return found == loaded->end() ? nullptr : &found->second;
  };
  bool all_given = true;
  for (const auto& entry : by_file) all_given = all_given && given(entry.first) != nullptr;
  // The work tree is checked once for all files, and not at all when there is nothing to judge or
  // every file came with a history. If loaded covers 3 of 4 files, the check runs and only the
  // fourth is loaded in the loop.
  const bool git_history = !by_file.empty() && !all_given && ds::in_work_tree(root);
  for (const auto& [file, records] : by_file) {
    const base::Result<ds::FileDocHistory>* known = given(file);
    // Declared outside the branch because history below may refer to it, so it has to live for the
    // rest of this iteration.
    std::optional<base::Result<ds::FileDocHistory>> own;
    if (known == nullptr) {
      // Without a work tree the file gets an error in place of a history, so it takes the same
      // path as a load that failed.
      own = git_history ? ds::FileDocHistory::load(root, file)
                        : base::Result<ds::FileDocHistory>(base::error("git history unavailable: no git work tree"));
    }
    const base::Result<ds::FileDocHistory>& history = known != nullptr ? *known : *own;
    for (const PopulationRecord* r : records) {
      FreshnessCount& c = counts[std::string(r->language)];
      // Tested before the history, so modules and macros count as unsupported even when the file's
      // history could not be read.
      if (r->symbol->kind == SymbolKind::Module || r->symbol->kind == SymbolKind::Macro) {
        ++c.unsupported;
      } else if (!history) {
        ++c.unavailable;
      } else {
        const ds::DocFreshness verdict = history->assess(*r->symbol);
        if (std::holds_alternative<ds::DocFreshness::Fresh>(verdict.value)) {
          ++c.fresh;
        } else if (std::holds_alternative<ds::DocFreshness::Stale>(verdict.value)) {
          ++c.stale;
        } else {
          // A verdict that is neither fresh nor stale is counted like a missing history, so each
          // record adds to exactly one counter.
          ++c.unavailable;
        }
      }
    }
  }
  FreshnessCount totals;
  axis.by_language = freshness_by_language(counts, totals);
  // Because each candidate was counted once, candidates equals verified plus unavailable plus
  // unsupported. With 6 fresh, 2 stale, 1 unavailable and 1 unsupported, the axis has 10
  // candidates and reads 6 of 8 with 2 remaining.
  axis.verified = totals.fresh + totals.stale;
  axis.stale = totals.stale;
  axis.unavailable = totals.unavailable;
  axis.unsupported = totals.unsupported;
  axis.numerator = totals.fresh;
  axis.denominator = axis.verified;
  axis.remaining = totals.stale;
  // The ratio rule is not used here: it sees only fresh against verified, so it would call 6 of 6
  // Complete even when other documents could not be judged.
  axis.status = freshness_status(totals);
  return axis;
}

// Measures how many production files belong to exactly one subsystem, and breaks down the
// non-production files that are left out of that ratio.
AccountingAxis accounting_axis(const std::vector<index::FileEntry>& files,
                               const std::vector<const index::FileEntry*>& production,
                               const std::vector<index::SubsystemIndex>& subsystems,
                               const summary_cmd::SubsystemNames& declared) {
  AccountingAxis axis;
  // The one map the coverage ledger reads too: a subsystem that lists a path twice, or
  // two records of one name, still make one owner.
  const chapters_cmd::FileMembership owners = chapters_cmd::declared_membership_map(subsystems, declared);
  std::vector<LanguageItem> items;
  items.reserve(production.size());
  std::uint64_t assigned = 0;
  for (const index::FileEntry* f : production) {
    const auto found = owners.find(f->path);
    // A file without an owner and a file claimed by two different subsystems both fail this test,
    // so both are reported as unassigned.
    const bool owned = found != owners.end() && found->second.size() == 1;
    assigned += owned ? 1 : 0;
    items.emplace_back(doc_population::language_for_path(f->path), owned);
  }
  set_ratio(axis, assigned, production.size());
  axis.unassigned = axis.remaining;
  // Relies on production having been selected from this same files vector; a list from elsewhere
  // could make the subtraction wrap.
  axis.excluded_non_production = files.size() - production.size();
  axis.by_language = language_ratios(items);
  std::map<std::string, std::uint64_t> by_context;
  std::map<std::string, std::uint64_t> by_language;
  for (const index::FileEntry& f : files) {
    if (is_production(f)) continue;
    // Each excluded file is counted once by context and once by language, so either breakdown sums
    // to excluded_non_production.
    ++by_context[std::string(base::enum_words::word(f.file_kind))];
    ++by_language[std::string(language_name(doc_population::language_for_path(f.path)))];
  }
  axis.excluded_by_context = named_counts(by_context);
  axis.excluded_by_language = named_counts(by_language);
  return axis;
}

// Counts the records that carry an exclusion, by reason and by language. Each adds one to both
// breakdowns and to the total, so all three agree.
Exclusions exclusions_of(const doc_population::DocumentationPopulation& population) {
  Exclusions out;
  std::map<std::string, std::uint64_t> by_reason;
  std::map<std::string, std::uint64_t> by_language;
  for (const PopulationRecord& r : population.records) {
    if (!r.exclusion) continue;
    ++by_reason[std::string(r.exclusion->name())];
    ++by_language[std::string(language_name(r.language))];
    ++out.total;
  }
  out.by_reason = named_counts(by_reason);
  out.by_language = named_counts(by_language);
  return out;
}

// Builds the whole report. Presence, quality and freshness read the counted symbols, while meaning
// and accounting read the production files. The axes do not depend on one another, but each pair
// of inputs must come from the same index, since records and file entries are passed on as
// pointers.
DocumentationHealth DocumentationHealth::from_index(const std::filesystem::path& root,
                                                    const std::vector<index::FileEntry>& files,
                                                    const std::vector<index::SymbolEntry>& symbols,
                                                    const std::vector<index::SubsystemIndex>& subsystems,
                                                    const LoadedHistories* loaded) {
  // Kept in a named local because counted is a list of record pointers that the axes read further
  // down.
  const auto population = doc_population::DocumentationPopulation::from_index(files, symbols);
  const CountedRecords counted = population.counted_records();
  const std::vector<const index::FileEntry*> production = production_files(files);
  DocumentationHealth h;
  h.public_symbol_presence = presence_axis(counted);
  h.public_symbol_quality = quality_axis(counted);
  h.authored_file_meaning = meaning_axis(production);
  h.verified_doc_freshness = freshness_axis(root, counted, loaded);
  h.production_file_accounting =
      accounting_axis(files, production, subsystems, summary_cmd::declared_subsystem_names(root));
  h.exclusions = exclusions_of(population);
  // An axis with nothing to measure does not block completion, so a project with no files and no
  // symbols is complete. An Unavailable axis does block it, even with no stale document.
  const auto settled = [](AxisStatus s) { return s == AxisStatus::Complete || s == AxisStatus::NotApplicable; };
  h.complete = settled(h.public_symbol_presence.status) && settled(h.public_symbol_quality.status) &&
               settled(h.authored_file_meaning.status) && settled(h.verified_doc_freshness.status) &&
               settled(h.production_file_accounting.status);
  return h;
}

// Repackages the freshness axis for the architecture report. The values are matched by position,
// so their order must follow the fields of the returned type. The number of candidates is not
// passed on, and the status uses the card's wording.
types::ArchitectureDocumentationFreshness DocumentationHealth::architecture_freshness() const {
  const FreshnessAxis& f = verified_doc_freshness;
  return {std::string(card_text(f.status)), "computed", f.numerator, f.verified, f.stale, f.unavailable,
          f.unsupported};
}

// Prints the totals of each axis and leaves out the breakdowns by language, context and reason.
// The heading knows only two states, so an unavailable axis shows as INCOMPLETE there and by its
// own word on its line.
std::string render_health_card(const DocumentationHealth& h) {
  const PresenceAxis& p = h.public_symbol_presence;
  const QualityAxis& q = h.public_symbol_quality;
  const MeaningAxis& m = h.authored_file_meaning;
  const FreshnessAxis& f = h.verified_doc_freshness;
  const AccountingAxis& a = h.production_file_accounting;
  std::string out = fmt::format("Documentation health [{}]:\n", h.complete ? "COMPLETE" : "INCOMPLETE");
  out += fmt::format("  Presence:   {} / {} public symbols documented ({})\n", p.numerator, p.denominator,
                     card_text(p.status));
  out += fmt::format("  Quality:    {} / {} documented symbols informative ({}; {} too short, {} restate names)\n",
                     q.numerator, q.denominator, card_text(q.status), q.too_short, q.restates_name);
  out += fmt::format("  Meaning:    {} / {} production files authored ({}; {} proposed)\n", m.numerator,
                     m.denominator, card_text(m.status), m.proposed);
  out += fmt::format("  Freshness:  {} / {} verified docs fresh ({}; {} stale, {} unavailable, {} unsupported)\n",
                     f.numerator, f.denominator, card_text(f.status), f.stale, f.unavailable, f.unsupported);
  out += fmt::format(
      "  Accounting: {} / {} production files assigned ({}; {} unassigned, {} non-production excluded)\n",
      a.numerator, a.denominator, card_text(a.status), a.unassigned, a.excluded_non_production);
  out += fmt::format("  Exclusions: {} public-symbol records excluded with typed reasons\n", h.exclusions.total);
  return out;
}

}  // namespace morvex::commands::doc_health

namespace base::json::codec {

using namespace morvex::commands::doc_health;
using namespace shorthand;

// Describes the record's JSON form. The descriptor is built on the first call and deliberately
// never deleted, so it stays valid for code that runs during program exit; the other descriptors
// below do the same. Keys are given as strings apart from the member pointers, so renaming a
// member leaves the JSON key unchanged until the string is edited too.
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

// Here fresh and verified take the place of numerator and denominator, and stale that of
// remaining.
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

// Shared by the reason, context and language breakdowns, so a changed key here shows in all of
// them.
const StructDesc& RecordSpec<NamedCount>::desc() {
  using R = NamedCount;
  static const StructDesc& d = *new StructDesc("NamedCount", {
                                                   field<&R::name>("name", E, E, N),
                                                   field<&R::count>("count", E, E, N),
                                               });
  return d;
}

const StructDesc& RecordSpec<PresenceAxis>::desc() {
  using R = PresenceAxis;
  static const StructDesc& d = *new StructDesc("PresenceAxis", {
                                                   field<&R::numerator>("numerator", E, E, N),
                                                   field<&R::denominator>("denominator", E, E, N),
                                                   field<&R::remaining>("remaining", E, E, N),
                                                   field<&R::status>("status", E, E, N),
                                                   field<&R::missing>("missing", E, E, N),
                                                   field<&R::by_language>("by_language", E, E, N),
                                               });
  return d;
}

// The keys too_short and restates_name add up to remaining.
const StructDesc& RecordSpec<QualityAxis>::desc() {
  using R = QualityAxis;
  static const StructDesc& d = *new StructDesc("QualityAxis", {
                                                   field<&R::numerator>("numerator", E, E, N),
                                                   field<&R::denominator>("denominator", E, E, N),
                                                   field<&R::remaining>("remaining", E, E, N),
                                                   field<&R::status>("status", E, E, N),
                                                   field<&R::too_short>("too_short", E, E, N),
                                                   field<&R::restates_name>("restates_name", E, E, N),
                                                   field<&R::by_language>("by_language", E, E, N),
                                               });
  return d;
}

const StructDesc& RecordSpec<MeaningAxis>::desc() {
  using R = MeaningAxis;
  static const StructDesc& d = *new StructDesc("MeaningAxis", {
                                                   field<&R::numerator>("numerator", E, E, N),
                                                   field<&R::denominator>("denominator", E, E, N),
                                                   field<&R::remaining>("remaining", E, E, N),
                                                   field<&R::status>("status", E, E, N),
                                                   field<&R::proposed>("proposed", E, E, N),
                                                   field<&R::by_language>("by_language", E, E, N),
                                               });
  return d;
}

// The keys denominator and verified carry the same number, as do remaining and stale: the first of
// each pair matches the other axes, the second names its meaning here.
const StructDesc& RecordSpec<FreshnessAxis>::desc() {
  using R = FreshnessAxis;
  static const StructDesc& d = *new StructDesc("FreshnessAxis", {
                                                   field<&R::numerator>("numerator", E, E, N),
                                                   field<&R::denominator>("denominator", E, E, N),
                                                   field<&R::remaining>("remaining", E, E, N),
                                                   field<&R::status>("status", E, E, N),
                                                   field<&R::candidates>("candidates", E, E, N),
                                                   field<&R::verified>("verified", E, E, N),
                                                   field<&R::stale>("stale", E, E, N),
                                                   field<&R::unavailable>("unavailable", E, E, N),
                                                   field<&R::unsupported>("unsupported", E, E, N),
                                                   field<&R::by_language>("by_language", E, E, N),
                                               });
  return d;
}

// The key by_language covers production files only and excluded_by_language the others, so no file
// is in both.
const StructDesc& RecordSpec<AccountingAxis>::desc() {
  using R = AccountingAxis;
  static const StructDesc& d =
      *new StructDesc("AccountingAxis", {
                                            field<&R::numerator>("numerator", E, E, N),
                                            field<&R::denominator>("denominator", E, E, N),
                                            field<&R::remaining>("remaining", E, E, N),
                                            field<&R::status>("status", E, E, N),
                                            field<&R::unassigned>("unassigned", E, E, N),
                                            field<&R::excluded_non_production>("excluded_non_production", E, E, N),
                                            field<&R::by_language>("by_language", E, E, N),
                                            field<&R::excluded_by_context>("excluded_by_context", E, E, N),
                                            field<&R::excluded_by_language>("excluded_by_language", E, E, N),
                                        });
  return d;
}

const StructDesc& RecordSpec<Exclusions>::desc() {
  using R = Exclusions;
  static const StructDesc& d = *new StructDesc("Exclusions", {
                                                   field<&R::total>("total", E, E, N),
                                                   field<&R::by_reason>("by_reason", E, E, N),
                                                   field<&R::by_language>("by_language", E, E, N),
                                               });
  return d;
}

// The top-level record, which nests the axis records above. from_index never assigns schema, so
// what is written is the value the type itself gives it.
const StructDesc& RecordSpec<DocumentationHealth>::desc() {
  using R = DocumentationHealth;
  static const StructDesc& d =
      *new StructDesc("DocumentationHealth", {
                                                 field<&R::schema>("schema", E, E, N),
                                                 field<&R::complete>("complete", E, E, N),
                                                 field<&R::public_symbol_presence>("public_symbol_presence", E, E, N),
                                                 field<&R::public_symbol_quality>("public_symbol_quality", E, E, N),
                                                 field<&R::authored_file_meaning>("authored_file_meaning", E, E, N),
                                                 field<&R::verified_doc_freshness>("verified_doc_freshness", E, E, N),
                                                 field<&R::production_file_accounting>("production_file_accounting",
                                                                                       E, E, N),
                                                 field<&R::exclusions>("exclusions", E, E, N),
                                             });
  return d;
}

}  // namespace base::json::codec
