#include "morvex/src/commands/doc_health.hpp"

#include <gtest/gtest.h>

#include "base/src/json/codec.hpp"

namespace dh = morvex::commands::doc_health;
namespace idx = morvex::index;
using dh::AxisStatus;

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
  EXPECT_EQ(base::json::codec::to_json(expected[2]),
            "{\n  \"language\": \"rust\",\n  \"numerator\": 2,\n  \"denominator\": 3,\n  \"remaining\": 1,\n"
            "  \"status\": \"incomplete\"\n}");
}

TEST(RatioStatus, ByNumeratorAndDenominator) {
  EXPECT_EQ(dh::ratio_status(0, 0), AxisStatus::NotApplicable);
  EXPECT_EQ(dh::ratio_status(3, 3), AxisStatus::Complete);
  EXPECT_EQ(dh::ratio_status(2, 3), AxisStatus::Incomplete);
  EXPECT_EQ(dh::ratio_status(0, 1), AxisStatus::Incomplete);
}

TEST(FreshnessByLanguage, StatusRulesRawOrderAndTotals) {
  const std::map<std::string, dh::FreshnessCount> counts = {
      {"", {1, 0, 0, 0}},       // sorts first under its raw name
      {"go", {0, 0, 0, 0}},     // nothing verified
      {"python", {2, 1, 0, 0}}, // a stale doc
      {"rust", {5, 0, 0, 1}},   // one unsupported doc outweighs the fresh ones
      {"swift", {0, 0, 2, 0}},
      {"tsx", {3, 0, 0, 0}},
  };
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
