/*
 * Checks the documentation-health record, which judges an index on five axes: presence, quality,
 * meaning, freshness and accounting. The first tests call the small counting and status functions
 * directly. The later ones pass hand-made or extracted file, symbol and subsystem lists through
 * health(), which builds the record and checks the relations between its numbers before the test
 * looks at exact values. Freshness alone needs git history, so the last tests build a repository
 * with two commits and also log which git commands are run.
 */
#include "morvex/src/commands/doc_health.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/extracted_symbols.hpp"
#include "morvex/src/git_repo.hpp"
#include "morvex/src/commands/index_records.hpp"
#include "morvex/src/temp_repo.hpp"

namespace dh = morvex::commands::doc_health;
namespace idx = morvex::index;
using dh::AxisStatus;

// An item is a language and whether it counts towards the numerator. Rust has three items, two of
// them true, so 2 of 3 with 1 remaining. The empty language is renamed before sorting, which puts
// "unknown" between rust and zig rather than at the front.
TEST(LanguageRatios, PerLanguageWithUnknownSortedAmongTheNames) {
  const std::vector<dh::LanguageItem> items = {
      {"rust", true}, {"", false}, {"python", true}, {"rust", false}, {"", true}, {"zig", true}, {"rust", true},
      {"c++", false}};
  const std::vector<dh::LanguageRatio> expected = {
      {"c++", 0, 1, 1, AxisStatus::Incomplete},     {"python", 1, 1, 0, AxisStatus::Complete},
      {"rust", 2, 3, 1, AxisStatus::Incomplete},    {"unknown", 1, 2, 1, AxisStatus::Incomplete},
      {"zig", 1, 1, 0, AxisStatus::Complete},
  };
  EXPECT_EQ(dh::language_ratios(items), expected);
  EXPECT_TRUE(dh::language_ratios({}).empty());
  // The status is written as a lower-case word in the JSON, not as a number.
  EXPECT_EQ(base::json::codec::to_json(expected[2]),
            "{\n  \"language\": \"rust\",\n  \"numerator\": 2,\n  \"denominator\": 3,\n  \"remaining\": 1,\n"
            "  \"status\": \"incomplete\"\n}");
}

TEST(RatioStatus, ByNumeratorAndDenominator) {
  // Zero of zero has to be caught before the two numbers are compared, as they are equal and would
  // otherwise read as complete.
  EXPECT_EQ(dh::ratio_status(0, 0), AxisStatus::NotApplicable);
  EXPECT_EQ(dh::ratio_status(3, 3), AxisStatus::Complete);
  EXPECT_EQ(dh::ratio_status(2, 3), AxisStatus::Incomplete);
  EXPECT_EQ(dh::ratio_status(0, 1), AxisStatus::Incomplete);
}

// A count holds fresh, stale, unavailable and unsupported, in that order. Verified is fresh plus
// stale, so python has 2 + 1 = 3. Unavailable or unsupported docs decide the status ahead of
// everything else, then stale ones; a language with no docs at all is not applicable. Unlike the
// ratio lists, this one keeps the order of the raw names, so the empty language stays first even
// though it is shown as "unknown".
TEST(FreshnessByLanguage, StatusRulesRawOrderAndTotals) {
  const std::map<std::string, dh::FreshnessCount> counts = {
      {"", {1, 0, 0, 0}},       // sorts first under its raw name
      {"go", {0, 0, 0, 0}},     // nothing verified
      {"python", {2, 1, 0, 0}}, // a stale doc
      {"rust", {5, 0, 0, 1}},   // one unsupported doc outweighs the fresh ones
      {"swift", {0, 0, 2, 0}},
      {"tsx", {3, 0, 0, 0}},
  };
  // Starting from 10 fresh shows the adding: 10 + 1 + 2 + 5 + 3 = 21. The result also carries
  // python's 1 stale, swift's 2 unavailable and rust's 1 unsupported.
  dh::FreshnessCount totals{10, 0, 0, 0};  // added to, not replaced
  const std::vector<dh::LanguageFreshness> expected = {
      {"unknown", 1, 1, 0, 0, 0, AxisStatus::Complete},
      {"go", 0, 0, 0, 0, 0, AxisStatus::NotApplicable},
      {"python", 2, 3, 1, 0, 0, AxisStatus::Incomplete},
      {"rust", 5, 5, 0, 0, 1, AxisStatus::Unavailable},
      {"swift", 0, 0, 0, 2, 0, AxisStatus::Unavailable},
      {"tsx", 3, 3, 0, 0, 0, AxisStatus::Complete},
  };
  EXPECT_EQ(dh::freshness_by_language(counts, totals), expected);
  EXPECT_EQ(totals, (dh::FreshnessCount{21, 1, 2, 1}));
  EXPECT_EQ(base::json::codec::to_json(expected[1]),
            "{\n  \"language\": \"go\",\n  \"fresh\": 0,\n  \"verified\": 0,\n  \"stale\": 0,\n  \"unavailable\": 0,\n"
            "  \"unsupported\": 0,\n  \"status\": \"not_applicable\"\n}");
}

TEST(NamedCounts, InNameOrder) {
  const std::map<std::string, std::uint64_t> counts = {{"test", 2}, {"non_public", 5}, {"fixture", 1}};
  EXPECT_EQ(dh::named_counts(counts),
            (std::vector<dh::NamedCount>{{"fixture", 1}, {"non_public", 5}, {"test", 2}}));
  EXPECT_TRUE(dh::named_counts({}).empty());
  EXPECT_EQ(base::json::codec::to_json(dh::NamedCount{"test", 2}), "{\n  \"name\": \"test\",\n  \"count\": 2\n}");
}

// The result points into the vector passed in, so that vector must outlive it and must not be
// resized meanwhile. The comparison is by address, not by content. Entries 0 and 2 leave file_kind
// at its default, which counts as production, and b.rs stays ahead of a.rs because nothing is
// sorted.
TEST(ProductionFiles, InIndexOrder) {
  std::vector<idx::FileEntry> files(4);
  files[0].path = "b.rs";
  files[1].path = "t.rs";
  files[1].file_kind = tarnwick::file_context::FileContextKind::Test;
  files[2].path = "a.rs";
  files[3].path = "s.sh";
  files[3].file_kind = tarnwick::file_context::FileContextKind::Script;
  EXPECT_EQ(dh::production_files(files), (std::vector<const idx::FileEntry*>{&files[0], &files[2]}));
}

// The share is taken over the words of the name that are longer than 2 bytes, and a sentence
// restates the name from 0.8 upwards. Further words in the sentence do not lower the share. Names
// are split at underscores and at capitals, and case is ignored. Words must match whole: "Parses"
// does not match "parse", which leaves the first case at 1 of 2. A name with no long word restates
// nothing, so there is no division by zero.
TEST(NameRestatement, ShareOfTheNamesLongWords) {
  struct Case {
    const char* name;
    const char* sentence;
    bool restates;
  } cases[] = {
      {"parse_config", "Parses the config", false},  // config of {config, parse}: 0.5
      {"parse_config", "Parse config", true},        // 1.0
      {"parseConfig", "parse the CONFIG file", true},
      {"id", "id", false},                           // no name word longer than 2 bytes
      {"io_ok", "io ok", false},
      {"", "anything", false},
      // 4 of 5 name words: exactly 0.8 restates.
      {"load_user_profile_from_disk", "load user profile from cache", true},
      // 3 of 4: 0.75 does not.
      {"read_user_profile_cache", "read user profile now", false},
      {"HttpServer", "http\u00a0server", true},      // Unicode white space separates words
      {"fetch", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dh::is_name_restatement(c.name, c.sentence), c.restates) << c.name;
}

// ----- the record -----------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;
using FK = tarnwick::file_context::FileContextKind;
using idx::SymbolKind;
using idx::SymbolVisibility;

// By default a public function without documentation, the kind of symbol that counts against
// presence. The fixed line range is enough for tests whose outcome does not depend on where a
// symbol stands; MixedIndex takes real positions from the extractor instead.
idx::SymbolEntry sym(std::string name, std::string file, std::optional<std::string> doc = std::nullopt,
                     SymbolVisibility visibility = SymbolVisibility::Public, SymbolKind kind = SymbolKind::Function) {
  idx::SymbolEntry s;
  s.name = std::move(name);
  s.file = std::move(file);
  s.doc_comment = std::move(doc);
  s.visibility = visibility;
  s.kind = kind;
  s.start_line = 1;
  s.end_line = 2;
  return s;
}

// The name matters as much as the files: accounting looks it up among the subsystems declared in
// morvex.toml.
idx::SubsystemIndex subsystem(std::string name, std::vector<std::string> files) {
  idx::SubsystemIndex s;
  s.name = std::move(name);
  s.files = std::move(files);
  return s;
}

// Checks that the per-language rows of a ratio axis add up to its totals and that each row is
// consistent in itself. It fits the four axes whose rows have a numerator and a denominator;
// freshness rows have other fields and are summed separately in expect_invariants.
template <class Ratio>
void expect_language_sums(const std::vector<Ratio>& by_language, std::uint64_t numerator, std::uint64_t denominator,
                          const char* axis) {
  std::uint64_t n = 0, d = 0;
  for (const Ratio& r : by_language) {
    n += r.numerator;
    d += r.denominator;
    // These counts are unsigned, so a numerator larger than its denominator would wrap to a huge
    // value and fail here.
    EXPECT_EQ(r.remaining, r.denominator - r.numerator) << axis << " " << r.language;
    EXPECT_EQ(r.status, dh::ratio_status(r.numerator, r.denominator)) << axis << " " << r.language;
  }
  EXPECT_EQ(n, numerator) << axis;
  EXPECT_EQ(d, denominator) << axis;
}

// What holds of every record, whatever the index.
void expect_invariants(const dh::DocumentationHealth& h) {
  const auto& p = h.public_symbol_presence;
  const auto& q = h.public_symbol_quality;
  const auto& m = h.authored_file_meaning;
  const auto& f = h.verified_doc_freshness;
  const auto& a = h.production_file_accounting;
  EXPECT_EQ(h.schema, "morvex-doc-health/1");
  EXPECT_EQ(p.remaining, p.denominator - p.numerator);
  EXPECT_EQ(p.missing, p.remaining);
  EXPECT_EQ(q.remaining, q.denominator - q.numerator);
  // A documented symbol lands in exactly one of three groups: informative, too short or restating
  // its name. In the mixed index that is 3 + 1 + 1 = 5.
  EXPECT_EQ(q.numerator + q.too_short + q.restates_name, q.denominator);
  // Quality judges just the symbols that presence found documented, so a missing doc is held
  // against presence alone and not counted twice.
  EXPECT_EQ(q.denominator, p.numerator);
  EXPECT_EQ(m.remaining, m.denominator - m.numerator);
  EXPECT_EQ(m.proposed, m.remaining);
  EXPECT_EQ(a.remaining, a.denominator - a.numerator);
  EXPECT_EQ(a.unassigned, a.remaining);
  // Meaning and accounting are both measured over the production file records, so their
  // denominators must agree.
  EXPECT_EQ(a.denominator, m.denominator);
  EXPECT_EQ(f.remaining, f.denominator - f.numerator);
  // The freshness ratio covers just the docs that could be checked. Those that could not are still
  // candidates and must appear as unavailable or unsupported, so that no documented symbol drops
  // out unseen. For example, 5 candidates may be 3 fresh, 1 stale and 1 unavailable, which gives a
  // ratio of 3 of 4.
  EXPECT_EQ(f.denominator, f.verified);
  EXPECT_EQ(f.verified, f.numerator + f.stale);
  EXPECT_EQ(f.candidates, f.numerator + f.stale + f.unavailable + f.unsupported);
  EXPECT_EQ(f.candidates, p.numerator);
  // Freshness is left out of this list because its status does not follow from its ratio: 3 of 4
  // with one unavailable doc is unavailable, not incomplete. It is checked further down with
  // freshness_status.
  for (const auto& [status, ratio] : {std::pair{p.status, std::pair{p.numerator, p.denominator}},
                                      std::pair{q.status, std::pair{q.numerator, q.denominator}},
                                      std::pair{m.status, std::pair{m.numerator, m.denominator}},
                                      std::pair{a.status, std::pair{a.numerator, a.denominator}}}) {
    EXPECT_EQ(status, dh::ratio_status(ratio.first, ratio.second));
  }
  expect_language_sums(p.by_language, p.numerator, p.denominator, "presence");
  expect_language_sums(q.by_language, q.numerator, q.denominator, "quality");
  expect_language_sums(m.by_language, m.numerator, m.denominator, "meaning");
  expect_language_sums(a.by_language, a.numerator, a.denominator, "accounting");
  dh::FreshnessCount sum;
  for (const auto& l : f.by_language) {
    sum.fresh += l.fresh;
    sum.stale += l.stale;
    sum.unavailable += l.unavailable;
    sum.unsupported += l.unsupported;
    EXPECT_EQ(l.verified, l.fresh + l.stale);
    EXPECT_EQ(l.status, dh::freshness_status({l.fresh, l.stale, l.unavailable, l.unsupported}));
  }
  // The totals are compared field by field with the sum of the rows, and the status is then
  // derived from that sum in the same way as for a single language.
  EXPECT_EQ(sum, (dh::FreshnessCount{f.numerator, f.stale, f.unavailable, f.unsupported}));
  EXPECT_EQ(f.status, dh::freshness_status(sum));
  // An excluded symbol has one reason and one language, so both breakdowns must add up to the same
  // total. Counting a symbol under two reasons would break this.
  std::uint64_t reasons = 0, languages = 0;
  for (const auto& n : h.exclusions.by_reason) reasons += n.count;
  for (const auto& n : h.exclusions.by_language) languages += n.count;
  EXPECT_EQ(reasons, h.exclusions.total);
  EXPECT_EQ(languages, h.exclusions.total);
  // An axis with nothing to measure does not hold the record back; incomplete and unavailable both
  // do.
  const auto settled = [](AxisStatus s) { return s == AxisStatus::Complete || s == AxisStatus::NotApplicable; };
  EXPECT_EQ(h.complete, settled(p.status) && settled(q.status) && settled(m.status) && settled(f.status) &&
                            settled(a.status));
  const std::string card = dh::render_health_card(h);
  // One heading, five axes and the exclusions make seven lines, each ending in a newline.
  EXPECT_EQ(std::count(card.begin(), card.end(), '\n'), 7);
  EXPECT_TRUE(card.starts_with(h.complete ? "Documentation health [COMPLETE]:\n"
                                          : "Documentation health [INCOMPLETE]:\n"));
}

// The way to build a record in these tests, so that the general relations are checked along with
// the particular values. The checks are EXPECTs: a broken relation is reported, and the record is
// still returned for the test to go on with.
dh::DocumentationHealth health(const fs::path& root, const std::vector<idx::FileEntry>& files,
                               const std::vector<idx::SymbolEntry>& symbols,
                               const std::vector<idx::SubsystemIndex>& subsystems = {}) {
  dh::DocumentationHealth h = dh::DocumentationHealth::from_index(root, files, symbols, subsystems);
  expect_invariants(h);
  return h;
}

}  // namespace

// With nothing to measure, all five axes are not applicable and the record counts as complete.
TEST(DocumentationHealth, EmptyIndex) {
  morvex_test::TempRepo repo;
  const dh::DocumentationHealth h = health(repo.root, {}, {});
  EXPECT_EQ(dh::render_health_card(h),
            "Documentation health [COMPLETE]:\n"
            "  Presence:   0 / 0 public symbols documented (not applicable)\n"
            "  Quality:    0 / 0 documented symbols informative (not applicable; 0 too short, 0 restate names)\n"
            "  Meaning:    0 / 0 production files authored (not applicable; 0 proposed)\n"
            "  Freshness:  0 / 0 verified docs fresh (not applicable; 0 stale, 0 unavailable, 0 unsupported)\n"
            "  Accounting: 0 / 0 production files assigned (not applicable; 0 unassigned, 0 non-production excluded)\n"
            "  Exclusions: 0 public-symbol records excluded with typed reasons\n");
  // The whole text is compared, so the order of the fields, the indentation and the empty lists
  // are part of what is fixed here.
  EXPECT_EQ(base::json::codec::to_json(h), R"({
  "schema": "morvex-doc-health/1",
  "complete": true,
  "public_symbol_presence": {
    "numerator": 0,
    "denominator": 0,
    "remaining": 0,
    "status": "not_applicable",
    "missing": 0,
    "by_language": []
  },
  "public_symbol_quality": {
    "numerator": 0,
    "denominator": 0,
    "remaining": 0,
    "status": "not_applicable",
    "too_short": 0,
    "restates_name": 0,
    "by_language": []
  },
  "authored_file_meaning": {
    "numerator": 0,
    "denominator": 0,
    "remaining": 0,
    "status": "not_applicable",
    "proposed": 0,
    "by_language": []
  },
  "verified_doc_freshness": {
    "numerator": 0,
    "denominator": 0,
    "remaining": 0,
    "status": "not_applicable",
    "candidates": 0,
    "verified": 0,
    "stale": 0,
    "unavailable": 0,
    "unsupported": 0,
    "by_language": []
  },
  "production_file_accounting": {
    "numerator": 0,
    "denominator": 0,
    "remaining": 0,
    "status": "not_applicable",
    "unassigned": 0,
    "excluded_non_production": 0,
    "by_language": [],
    "excluded_by_context": [],
    "excluded_by_language": []
  },
  "exclusions": {
    "total": 0,
    "by_reason": [],
    "by_language": []
  }
})");
  // This form spells the status with a space where the JSON has an underscore. The five numbers
  // are fresh, verified, stale, unavailable and unsupported.
  EXPECT_EQ(h.architecture_freshness(),
            (morvex::types::ArchitectureDocumentationFreshness{"not applicable", "computed", 0, 0, 0, 0, 0}));
}

// A symbol is excluded for the first reason that applies: not public, then a file that is not
// production, then a trait implementation. Of the eight symbols six are excluded. Documentation
// does not save them: three of the six have a doc comment, and there is still no freshness
// candidate.
TEST(DocumentationHealth, ExclusionsByVisibilityThenContextThenTraitImplementation) {
  morvex_test::TempRepo repo;
  std::vector<idx::FileEntry> files = {morvex_test::file_entry("src/lib.rs"), morvex_test::file_entry("tests/t.rs", FK::Test),
                                       morvex_test::file_entry("gen/g.py"), morvex_test::file_entry("gen/g.py", FK::Generated),
                                       morvex_test::file_entry("x/data.xyz", FK::Fixture)};
  std::vector<idx::SymbolEntry> symbols = {
      sym("documented_in_test", "tests/t.rs", "Checks the whole loading path."),
      sym("private_in_test", "tests/t.rs", std::nullopt, SymbolVisibility::Private),
      sym("protected_here", "src/lib.rs", "Kept inside the crate for now.", SymbolVisibility::Protected),
      sym("fmt", "src/lib.rs", std::nullopt),
      sym("generated", "gen/g.py", "Generated by the schema compiler."),  // the later entry of the path wins
      sym("in_fixture", "x/data.xyz"),
      sym("no_entry", "src/other.rs"),  // a file without an entry counts as production
      sym("counted", "src/lib.rs"),
  };
  // These two are picked by position, fmt and private_in_test, so a symbol inserted above them in
  // the list would move the marks.
  symbols[3].trait_impl = true;
  symbols[1].trait_impl = true;  // visibility is judged first
  const dh::DocumentationHealth h = health(repo.root, files, symbols);
  EXPECT_EQ(h.exclusions.total, 6u);
  // private_in_test would fit three reasons and counts just as non_public, where it joins
  // protected_here.
  EXPECT_EQ(h.exclusions.by_reason,
            (std::vector<dh::NamedCount>{{"fixture", 1}, {"generated", 1}, {"non_public", 2}, {"test", 1},
                                         {"trait_implementation", 1}}));
  // Rust has four, two symbols from tests/t.rs and two from src/lib.rs.
  EXPECT_EQ(h.exclusions.by_language,
            (std::vector<dh::NamedCount>{{"python", 1}, {"rust", 4}, {"unknown", 1}}));
  EXPECT_EQ(h.public_symbol_presence.denominator, 2u);  // no_entry and counted
  EXPECT_EQ(h.public_symbol_presence.numerator, 0u);
  EXPECT_EQ(h.public_symbol_presence.status, AxisStatus::Incomplete);
  EXPECT_EQ(h.verified_doc_freshness.candidates, 0u);
  EXPECT_EQ(h.verified_doc_freshness.status, AxisStatus::NotApplicable);
  EXPECT_FALSE(h.complete);
  // Accounting counts file records; meaning and accounting see the production ones.
  EXPECT_EQ(h.authored_file_meaning.denominator, 2u);
  // gen/g.py has two records and is counted on both sides: the first with src/lib.rs among the 2
  // production files, the second with the test and the fixture among the 3 excluded. A symbol
  // lookup, by contrast, ends up with the later record alone.
  EXPECT_EQ(h.production_file_accounting.excluded_non_production, 3u);
  EXPECT_EQ(h.production_file_accounting.excluded_by_context,
            (std::vector<dh::NamedCount>{{"fixture", 1}, {"generated", 1}, {"test", 1}}));
  EXPECT_EQ(h.production_file_accounting.excluded_by_language,
            (std::vector<dh::NamedCount>{{"python", 1}, {"rust", 1}, {"unknown", 1}}));
}

// No gap can mean two things: the symbol has no doc at all, which is presence's concern, or its
// doc is good enough. TooShort carries the number of words in the first sentence, which ends at a
// full stop or a line break. Four words are too few and six are enough. Length is judged before
// the name, so "Parses the config." is reported with its 3 words.
TEST(QualityGap, FirstSentenceWordsThenTheName) {
  using Gap = dh::QualityGap;
  struct Case {
    const char* name;
    std::optional<std::string> doc;
    std::optional<Gap> gap;
  } cases[] = {
      {"parse_config", std::nullopt, std::nullopt},
      {"parse_config", "Parses the config.", Gap{Gap::TooShort{3}}},
      {"parse_config", "", Gap{Gap::TooShort{0}}},
      {"parse_config", ". Then a long explanation of what it does.", Gap{Gap::TooShort{0}}},
      {"parse_config", "Reads the settings file\nfrom the disk and more.", Gap{Gap::TooShort{4}}},
      {"parse_config", "  Reads the settings file from disk  ", std::nullopt},  // no full stop: all of it
      {"parse_config", "Parse the config file once per run. More.", Gap{Gap::RestatesName{}}},
      {"id", "Returns the id of the current record.", std::nullopt},  // no name word longer than 2 bytes
      // load, user and profile of four name words: 0.75.
      {"load_user_profile_data", "Load the user profile from disk.", std::nullopt},
      // four of five: exactly 0.8.
      {"load_user_profile_data_cache", "Load the user profile data now.", Gap{Gap::RestatesName{}}},
  };
  for (const auto& c : cases) {
    idx::SymbolEntry s = sym(c.name, "src/lib.rs", c.doc);
    EXPECT_EQ(dh::quality_gap(s), c.gap) << c.name << " " << c.doc.value_or("<none>");
  }
  // The same cases through the axis.
  morvex_test::TempRepo repo;
  std::vector<idx::SymbolEntry> symbols;
  // There are no file records here, so all these symbols count as production ones.
  for (const auto& c : cases) symbols.push_back(sym(c.name, "src/lib.rs", c.doc));
  // A symbol in a file of no known language, to give the axis a second row.
  symbols.push_back(sym("parse", "lib.xyz", "A parser of the whole language we use."));
  const dh::DocumentationHealth h = health(repo.root, {}, symbols);
  const auto& q = h.public_symbol_quality;
  // One of the ten cases has no doc, which leaves nine, and the extra symbol makes ten. An empty
  // doc comment counts as documented and then as too short. Too short are the docs with 3, 0, 0
  // and 4 words; two restate the name; the other four are informative, three of them in rust.
  EXPECT_EQ(q.denominator, 10u);
  EXPECT_EQ(q.too_short, 4u);
  EXPECT_EQ(q.restates_name, 2u);
  EXPECT_EQ(q.numerator, 4u);
  EXPECT_EQ(q.status, AxisStatus::Incomplete);
  EXPECT_EQ(q.by_language, (std::vector<dh::LanguageRatio>{{"rust", 3, 9, 6, AxisStatus::Incomplete},
                                                            {"unknown", 1, 1, 0, AxisStatus::Complete}}));
}

// A production file is assigned when exactly one declared subsystem lists it. Being listed twice
// by the same subsystem, as src/a.rs is by core, still counts as one.
TEST(DocumentationHealth, AccountingByDeclaredSubsystems) {
  std::vector<idx::FileEntry> files = {
      morvex_test::file_entry("src/a.rs"),  morvex_test::file_entry("src/both.rs"), morvex_test::file_entry("src/detected.go"),
      morvex_test::file_entry("src/none.rs"), morvex_test::file_entry("tests/a_test.rs", FK::Test),
      morvex_test::file_entry("Build.xyz", FK::Script)};
  files[0].description_authored = true;
  const std::vector<idx::SubsystemIndex> subsystems = {
      subsystem("core", {"src/a.rs", "src/both.rs", "tests/a_test.rs", "src/a.rs"}), subsystem("api", {"src/both.rs"}),
      subsystem("cluster-1", {"src/detected.go"})};
  // With both declared, src/both.rs has two owners and does not count, leaving src/a.rs. With core
  // alone declared, api is ignored, so both files count. cluster-1 is not in morvex.toml, so
  // src/detected.go stays unassigned throughout. A morvex.toml that does not parse gives the same
  // result as none.
  struct Case {
    const char* name;
    std::optional<std::string> toml;
    std::uint64_t assigned;
  } cases[] = {
      {"two declared subsystems and a detected one", "[subsystem.core]\n[subsystem.api]\n", 1},
      {"only core declared", "[subsystem.core]\n", 2},
      {"no morvex.toml", std::nullopt, 0},
      {"not TOML", "[subsystem.core\n", 0},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so that the morvex.toml of the case before cannot be read.
    morvex_test::TempRepo repo;
    if (c.toml) repo.write("morvex.toml", *c.toml);
    const dh::DocumentationHealth h = health(repo.root, files, {}, subsystems);
    const auto& a = h.production_file_accounting;
    EXPECT_EQ(a.numerator, c.assigned) << c.name;
    EXPECT_EQ(a.denominator, 4u) << c.name;
    EXPECT_EQ(a.excluded_non_production, 2u) << c.name;
    EXPECT_EQ(a.excluded_by_context, (std::vector<dh::NamedCount>{{"script", 1}, {"test", 1}})) << c.name;
    EXPECT_EQ(a.excluded_by_language, (std::vector<dh::NamedCount>{{"rust", 1}, {"unknown", 1}})) << c.name;
    // Meaning depends on the file records alone: src/a.rs is the one authored file whatever
    // morvex.toml declares.
    EXPECT_EQ(h.authored_file_meaning.by_language,
              (std::vector<dh::LanguageRatio>{{"go", 0, 1, 1, AxisStatus::Incomplete},
                                              {"rust", 1, 3, 2, AxisStatus::Incomplete}}))
        << c.name;
  }
}

// The form of a symbol is judged before its history. The macro and the module are unsupported even
// though src/m.rs has no history either; zeta and parse are of a supported kind and become
// unavailable. The undocumented symbol is no candidate, which leaves four.
TEST(DocumentationHealth, FreshnessWithoutHistoryAndUnsupportedForms) {
  morvex_test::TempRepo repo;  // no git repository and no files: every history fails to load
  std::vector<idx::SymbolEntry> symbols = {
      sym("zeta", "src/z.rs", "Zeta does the last step of all."),
      sym("parse", "b.xyz", "Parses a whole document at once."),
      sym("macros", "src/m.rs", "Macros that the crate exports.", SymbolVisibility::Public, SymbolKind::Macro),
      sym("inner", "src/m.rs", "An inner module of helpers here.", SymbolVisibility::Public, SymbolKind::Module),
      sym("undocumented", "src/z.rs"),
  };
  const dh::DocumentationHealth h = health(repo.root, {}, symbols);
  const auto& f = h.verified_doc_freshness;
  EXPECT_EQ(f.candidates, 4u);
  EXPECT_EQ(f.unavailable, 2u);
  EXPECT_EQ(f.unsupported, 2u);
  // Nothing was verified, yet the status is not "not applicable": there were docs to check and
  // none could be.
  EXPECT_EQ(f.status, AxisStatus::Unavailable);
  // The empty language comes first under its raw name; the ratio axes sort "unknown" by name.
  EXPECT_EQ(f.by_language, (std::vector<dh::LanguageFreshness>{{"unknown", 0, 0, 0, 1, 0, AxisStatus::Unavailable},
                                                                {"rust", 0, 0, 0, 1, 2, AxisStatus::Unavailable}}));
  // Rust has zeta, the macro and the module documented out of four, and here it comes before
  // "unknown".
  EXPECT_EQ(h.public_symbol_presence.by_language,
            (std::vector<dh::LanguageRatio>{{"rust", 3, 4, 1, AxisStatus::Incomplete},
                                            {"unknown", 1, 1, 0, AxisStatus::Complete}}));
  EXPECT_FALSE(h.complete);
  const std::string card = dh::render_health_card(h);
  EXPECT_NE(card.find("Documentation health [INCOMPLETE]:\n"), std::string::npos);
  EXPECT_NE(card.find("  Freshness:  0 / 0 verified docs fresh (unavailable; 0 stale, 2 unavailable, 2 unsupported)\n"),
            std::string::npos);
  EXPECT_EQ(h.architecture_freshness(),
            (morvex::types::ArchitectureDocumentationFreshness{"unavailable", "computed", 0, 0, 0, 2, 2}));
}

// ----- on a real repository -------------------------------------------------------------

namespace {

// Each symbol has its part: load stays fresh, save becomes stale, bare has no doc, private_helper
// is excluded, and the doc of Point is too short at two words.
const char* const kLibV1 =
    "/// Loads the stored settings from the disk.\npub fn load() -> u32 {\n    1\n}\n\n"
    "/// Saves the settings back to the disk.\npub fn save() -> u32 {\n    1\n}\n\n"
    "pub fn bare() {}\n\nfn private_helper() {}\n\n/// A point.\npub struct Point {\n    pub x: i32,\n}\n";

// A mixed index: fresh, stale, too short and undocumented symbols, a Python docstring, a
// test file, a file of no language, one declared and one detected subsystem.
struct MixedIndex {
  // The record is built from the three lists below together with the root of this repository, so
  // paths in the lists must match the files written here.
  morvex_test::GitRepo repo;
  std::vector<idx::FileEntry> files;
  std::vector<idx::SymbolEntry> symbols;
  std::vector<idx::SubsystemIndex> subsystems;

  MixedIndex() {
    // core is declared and cluster-1 is not, so the listing of src/util.py under both does not
    // give it two owners.
    repo.write("morvex.toml", "[subsystem.core]\nfiles = [\"src/**\"]\n");
    repo.write("src/lib.rs", kLibV1);
    repo.write("src/util.py", "def tidy(text):\n    \"\"\"Removes the blank lines around the text.\"\"\"\n    return text\n");
    repo.write("tests/lib_test.rs", "/// Checks that loading gives one.\npub fn checks_load() {}\n");
    repo.write("notes.xyz", "whatever\n");
    repo.commit("first");
    // The second commit changes one line in the body of save and leaves its doc comment alone, so
    // the body is newer than the doc. The text searched for includes the signature because load
    // has the same body. If kLibV1 no longer contained it, find would return npos and replace
    // would throw.
    std::string v2 = kLibV1;
    const std::string save_body = "pub fn save() -> u32 {\n    1";
    v2.replace(v2.find(save_body), save_body.size(), "pub fn save() -> u32 {\n    2");
    repo.write("src/lib.rs", v2);
    repo.commit("second");
    files = {morvex_test::file_entry("src/lib.rs"), morvex_test::file_entry("src/util.py"),
             morvex_test::file_entry("tests/lib_test.rs", FK::Test), morvex_test::file_entry("notes.xyz")};
    files[1].description_authored = true;
    // Symbols are extracted after the last write, so their line numbers belong to the file as it
    // now stands.
    for (const char* f : {"src/lib.rs", "src/util.py", "tests/lib_test.rs"}) {
      for (auto& s : morvex_test::extracted_symbols(repo.root(), f)) symbols.push_back(std::move(s));
    }
    // Added by hand, with a doc long enough to pass on length; it restates the name instead, since
    // "note" is the single long word of the name and stands in the sentence.
    symbols.push_back(sym("note", "notes.xyz", "A note that no extractor can read back."));
    subsystems = {subsystem("core", {"src/lib.rs", "src/util.py"}), subsystem("cluster-1", {"src/util.py", "notes.xyz"})};
  }
};

}  // namespace

TEST(DocumentationHealth, MixedIndexOnGit) {
  const MixedIndex ix;
  const dh::DocumentationHealth h = health(ix.repo.root(), ix.files, ix.symbols, ix.subsystems);
  // Documented are load, save, Point, tidy and note; bare is the sixth public symbol. Point is too
  // short and note restates its name. src/util.py is the one authored file. src/lib.rs and
  // src/util.py belong to core, while notes.xyz is listed just by cluster-1 and stays unassigned.
  // private_helper and checks_load are the two exclusions.
  EXPECT_EQ(dh::render_health_card(h),
            "Documentation health [INCOMPLETE]:\n"
            "  Presence:   5 / 6 public symbols documented (incomplete)\n"
            "  Quality:    3 / 5 documented symbols informative (incomplete; 1 too short, 1 restate names)\n"
            "  Meaning:    1 / 3 production files authored (incomplete; 2 proposed)\n"
            "  Freshness:  3 / 4 verified docs fresh (unavailable; 1 stale, 1 unavailable, 0 unsupported)\n"
            "  Accounting: 2 / 3 production files assigned (incomplete; 1 unassigned, 1 non-production excluded)\n"
            "  Exclusions: 2 public-symbol records excluded with typed reasons\n");
  // load, Point and tidy fresh; save's body changed after its doc; note unreadable.
  EXPECT_EQ(base::json::codec::to_json(h), R"({
  "schema": "morvex-doc-health/1",
  "complete": false,
  "public_symbol_presence": {
    "numerator": 5,
    "denominator": 6,
    "remaining": 1,
    "status": "incomplete",
    "missing": 1,
    "by_language": [
      {
        "language": "python",
        "numerator": 1,
        "denominator": 1,
        "remaining": 0,
        "status": "complete"
      },
      {
        "language": "rust",
        "numerator": 3,
        "denominator": 4,
        "remaining": 1,
        "status": "incomplete"
      },
      {
        "language": "unknown",
        "numerator": 1,
        "denominator": 1,
        "remaining": 0,
        "status": "complete"
      }
    ]
  },
  "public_symbol_quality": {
    "numerator": 3,
    "denominator": 5,
    "remaining": 2,
    "status": "incomplete",
    "too_short": 1,
    "restates_name": 1,
    "by_language": [
      {
        "language": "python",
        "numerator": 1,
        "denominator": 1,
        "remaining": 0,
        "status": "complete"
      },
      {
        "language": "rust",
        "numerator": 2,
        "denominator": 3,
        "remaining": 1,
        "status": "incomplete"
      },
      {
        "language": "unknown",
        "numerator": 0,
        "denominator": 1,
        "remaining": 1,
        "status": "incomplete"
      }
    ]
  },
  "authored_file_meaning": {
    "numerator": 1,
    "denominator": 3,
    "remaining": 2,
    "status": "incomplete",
    "proposed": 2,
    "by_language": [
      {
        "language": "python",
        "numerator": 1,
        "denominator": 1,
        "remaining": 0,
        "status": "complete"
      },
      {
        "language": "rust",
        "numerator": 0,
        "denominator": 1,
        "remaining": 1,
        "status": "incomplete"
      },
      {
        "language": "unknown",
        "numerator": 0,
        "denominator": 1,
        "remaining": 1,
        "status": "incomplete"
      }
    ]
  },
  "verified_doc_freshness": {
    "numerator": 3,
    "denominator": 4,
    "remaining": 1,
    "status": "unavailable",
    "candidates": 5,
    "verified": 4,
    "stale": 1,
    "unavailable": 1,
    "unsupported": 0,
    "by_language": [
      {
        "language": "unknown",
        "fresh": 0,
        "verified": 0,
        "stale": 0,
        "unavailable": 1,
        "unsupported": 0,
        "status": "unavailable"
      },
      {
        "language": "python",
        "fresh": 1,
        "verified": 1,
        "stale": 0,
        "unavailable": 0,
        "unsupported": 0,
        "status": "complete"
      },
      {
        "language": "rust",
        "fresh": 2,
        "verified": 3,
        "stale": 1,
        "unavailable": 0,
        "unsupported": 0,
        "status": "incomplete"
      }
    ]
  },
  "production_file_accounting": {
    "numerator": 2,
    "denominator": 3,
    "remaining": 1,
    "status": "incomplete",
    "unassigned": 1,
    "excluded_non_production": 1,
    "by_language": [
      {
        "language": "python",
        "numerator": 1,
        "denominator": 1,
        "remaining": 0,
        "status": "complete"
      },
      {
        "language": "rust",
        "numerator": 1,
        "denominator": 1,
        "remaining": 0,
        "status": "complete"
      },
      {
        "language": "unknown",
        "numerator": 0,
        "denominator": 1,
        "remaining": 1,
        "status": "incomplete"
      }
    ],
    "excluded_by_context": [
      {
        "name": "test",
        "count": 1
      }
    ],
    "excluded_by_language": [
      {
        "name": "rust",
        "count": 1
      }
    ]
  },
  "exclusions": {
    "total": 2,
    "by_reason": [
      {
        "name": "non_public",
        "count": 1
      },
      {
        "name": "test",
        "count": 1
      }
    ],
    "by_language": [
      {
        "name": "rust",
        "count": 2
      }
    ]
  }
})");
  // The fifth candidate shows up here as the 1 unavailable; the number of candidates itself is not
  // part of this form.
  EXPECT_EQ(h.architecture_freshness(),
            (morvex::types::ArchitectureDocumentationFreshness{"unavailable", "computed", 3, 4, 1, 1, 0}));
}

// One run asks whether the root is in a work tree; then two runs per file with
// candidates, in byte order of the paths, none for the test file, whose documented
// symbol is excluded. Outside a work tree the first run is the only one.
TEST(DocumentationHealth, GitRunsPerFileWithCandidates) {
  const MixedIndex ix;
  const dh::DocumentationHealth direct = dh::DocumentationHealth::from_index(ix.repo.root(), ix.files, ix.symbols, ix.subsystems);
  const std::string real_git = morvex_test::real_git();
  morvex_test::TempRepo bin_dir;
  const fs::path log = bin_dir.root / "git.log";
  const fs::path bin = morvex_test::stand_in_git(bin_dir.root, "exec '" + real_git + "' \"$@\"", log);
  morvex_test::EnvGuard path{"PATH", bin.c_str()};
  // Reading also removes the log, so a call returns the runs since the call before. Without that,
  // the last check would still see the runs for the repository. If git was not run at all, there
  // is no file to open and the list is empty.
  const auto runs_logged = [&log] {
    std::ifstream in(log);
    std::vector<std::string> runs;
    for (std::string line; std::getline(in, line);) runs.push_back(line);
    fs::remove(log);
    return runs;
  };
  EXPECT_EQ(health(ix.repo.root(), ix.files, ix.symbols, ix.subsystems), direct);
  // The setting on every command line overrides the user's own line-ending conversion, so the
  // results do not vary with the machine's git configuration.
  const std::string prefix = "-C " + ix.repo.root().string() + " -c core.autocrlf=false ";
  std::vector<std::string> expected = {prefix + "rev-parse --is-inside-work-tree"};
  // Seven runs in all, one plus two for each of three files. notes.xyz comes first although it is
  // last in the index, and it gets its two runs even though its doc cannot be read back.
  for (const char* file : {"notes.xyz", "src/lib.rs", "src/util.py"}) {
    expected.push_back(prefix + "blame --line-porcelain -- " + file);
    expected.push_back(prefix + "log --format=%H HEAD -- " + file);
  }
  EXPECT_EQ(runs_logged(), expected);

  // The same file contents without any history. tests/lib_test.rs need not be copied, since its
  // one symbol is excluded and the file has no candidates.
  morvex_test::TempRepo plain;
  for (const char* file : {"src/lib.rs", "src/util.py", "notes.xyz"}) {
    fs::create_directories((plain.root / file).parent_path());
    fs::copy_file(ix.repo.root() / file, plain.root / file);
  }
  const dh::DocumentationHealth outside = health(plain.root, ix.files, ix.symbols, ix.subsystems);
  // None of the candidates was verified, fresh or stale: without history a doc is not taken to be
  // fresh.
  EXPECT_EQ(outside.verified_doc_freshness.unavailable + outside.verified_doc_freshness.unsupported,
            outside.verified_doc_freshness.candidates);
  // The answer to the first question settles it for all files, so no blame or log run follows.
  EXPECT_EQ(runs_logged(),
            std::vector<std::string>{"-C " + plain.root.string() + " -c core.autocrlf=false rev-parse --is-inside-work-tree"});
}
