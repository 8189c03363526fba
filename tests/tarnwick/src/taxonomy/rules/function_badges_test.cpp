#include "tarnwick/src/taxonomy/rules/function_badges.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fb = tarnwick::taxonomy::rules::function_badges;
using tarnwick::taxonomy::FunctionSemanticBadges;
using Texts = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(FunctionBadges, BodyText) {
  const std::string text = "fn é() {}";
  struct Case {
    std::uint64_t start, end;
    const char* want;
  } cases[] = {{0, 2, "fn"}, {3, 5, "é"}, {3, 4, ""}, {4, 5, ""}, {5, 3, ""}, {0, 99, ""}, {0, 10, "fn é() {}"}};
  for (const auto& c : cases) EXPECT_EQ(fb::body_text(text, c.start, c.end), c.want) << c.start << "-" << c.end;
}

TEST(FunctionBadges, Persistence) {
  for (const char* body : {"f, _ := os.Open(p)", "x.Profile()", "std::fs::read(p)", "REOPEN(x)", "ofstream out",
                           "pathlib.Path(p)", "ÖFFNEN fopen(x)"}) {
    EXPECT_TRUE(fb::body_matches_persistence(body)) << body;
  }
  for (const char* body : {"open (x)", "fs:read", "", "\xff"}) EXPECT_FALSE(fb::body_matches_persistence(body)) << body;
}

TEST(FunctionBadges, SideEffects) {
  for (const char* b : {"mutates", "persists", "spawns-worker", "panic-on-error", "sync-primitives",
                        "logs-and-continues"}) {
    EXPECT_TRUE(fb::has_side_effects({"async", b})) << b;
  }
  EXPECT_FALSE(
      fb::has_side_effects({"async", "swallows-errors", "propagates-errors", "explicit-recover", "returns-nil-on-error"}));
  EXPECT_FALSE(fb::has_side_effects({}));
}

TEST(FunctionBadges, SurfaceFromBody) {
  struct Case {
    const char* body;
    Texts want;
  } cases[] = {
      {"r = requests.get(u); cursor.execute(q)", {"database", "external-api"}},
      {"func (h) ServeHTTP(w http.ResponseWriter, r *http.Request)", {"http-handler"}},
      {"return TEMPLATE.RENDER(ctx)", {"template"}},
      {"#[GET(\"/\")] fn x() { db.execute(q); fetch(u); env.get_template(t) }",
       {"database", "external-api", "http-handler", "template"}},
      {"fetch (u)", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(fb::surface_from_body(c.body), c.want) << c.body;
}

TEST(FunctionBadges, Aggregations) {
  const auto fn = [](Texts behaviors, Texts coupling, Texts surface) {
    FunctionSemanticBadges f;
    f.behaviors = std::move(behaviors);
    f.coupling = std::move(coupling);
    f.surface = std::move(surface);
    return f;
  };
  const std::vector<FunctionSemanticBadges> mixed{fn({"persists", "async"}, {"side-effecting"}, {"template"}),
                                                  fn({"async"}, {"pure-computation"}, {"database", "template"})};
  const std::vector<FunctionSemanticBadges> pure{fn({}, {"pure-computation"}, {})};

  EXPECT_THAT(fb::aggregate_behaviors(mixed, {"owns-state", "async"}), ElementsAre("async", "owns-state", "persists"));
  EXPECT_THAT(fb::aggregate_behaviors({}, {"b", "a", "b"}), ElementsAre("a", "b"));
  EXPECT_THAT(fb::aggregate_coupling(mixed, {}), ElementsAre("pure-computation", "side-effecting"));
  EXPECT_THAT(fb::aggregate_coupling(pure, {"owns-state"}), ElementsAre("side-effecting"));
  EXPECT_THAT(fb::aggregate_coupling(pure, {"owns-const-state"}), ElementsAre("pure-computation"));
  EXPECT_THAT(fb::aggregate_coupling({}, {}), IsEmpty());
  EXPECT_THAT(fb::aggregate_surface(mixed), ElementsAre("database", "template"));
  EXPECT_THAT(fb::aggregate_surface({}), IsEmpty());
}
