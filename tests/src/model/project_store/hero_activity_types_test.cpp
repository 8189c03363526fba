/*
 * Pins the accepted spellings of an activity signal kind, the JSON form of a signal record and the
 * equality of registries.
 */
#include "src/model/project_store/hero_activity_types.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/model/project_store/record_samples.hpp"

namespace olvet::model::project_store::hero_activity_types {
namespace {

using Kind = HomeHeroActivitySignalKind;

// Surrounding white space is dropped, including the ideographic and no-break spaces, but the rest
// must match a name exactly: other case, a hyphen for the underscore or a second word gives no
// kind.
TEST(HomeHeroActivity, ParseKind) {
  const std::pair<std::string, std::optional<Kind>> cases[] = {
      {"working", Kind::Working},
      {" \t\nrunning_checks\r\n ", Kind::RunningChecks},
      {"\u3000preparing_resolution\u00a0", Kind::PreparingResolution},
      {"waiting_on_tool", Kind::WaitingOnTool},
      {"handoff_ready", Kind::HandoffReady},
      {"Working", std::nullopt},
      {"handoff-ready", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"working now", std::nullopt},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(parse_home_hero_activity_signal_kind(text), kind) << text;
}

TEST(HomeHeroActivity, JsonAndEquality) {
  const HomeHeroActivitySignalRecord s = samples::signal("op-1");
  // The ordered JSON type keeps insertion order, so this also fixes the order of the keys.
  EXPECT_EQ(nlohmann::ordered_json(s).dump(),
            "{\"operation_id\":\"op-1\",\"kind\":\"waiting_on_tool\",\"source\":\"claude\","
            "\"recorded_at\":\"2026-01-01T00:00:00Z\",\"expires_at\":\"2026-01-01T00:05:00Z\"}");
  HomeHeroActivityRegistry a{{s, samples::signal("op-2")}};
  HomeHeroActivityRegistry b = a;
  EXPECT_EQ(a, b);
  // Changes one field of the second entry, so equality has to look inside every record.
  b.entries[1].source = "codex";
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace olvet::model::project_store::hero_activity_types
