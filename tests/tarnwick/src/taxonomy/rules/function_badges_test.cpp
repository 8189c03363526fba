/*
 * Tests the steps that label single functions and then fold those labels into one set for the
 * file. Byte offsets cut out a body, text checks on it find persistence and outward surfaces, and
 * error and concurrency sites add behaviours. Behaviours decide coupling, and classify_functions
 * joins all this into one record per function for the aggregate calls to merge. The labels are
 * plain strings that pass from step to step, so a changed spelling in one step breaks the next.
 */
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

// Offsets count bytes and the end is exclusive. In this text é fills bytes 3 and 4, so 3-5 returns
// it, while 3-4 and 4-5 would cut it in half and give an empty string. A reversed range or an end
// past the 10 bytes is also empty, not clipped.
TEST(FunctionBadges, BodyText) {
  const std::string text = "fn é() {}";
  struct Case {
    std::uint64_t start, end;
    const char* want;
  } cases[] = {{0, 2, "fn"}, {3, 5, "é"}, {3, 4, ""}, {4, 5, ""}, {5, 3, ""}, {0, 99, ""}, {0, 10, "fn é() {}"}};
  for (const auto& c : cases) EXPECT_EQ(fb::body_text(text, c.start, c.end), c.want) << c.start << "-" << c.end;
}

TEST(FunctionBadges, Persistence) {
  // Matching ignores case and word starts, so REOPEN(x) counts like an open call.
  for (const char* body : {"f, _ := os.Open(p)", "x.Profile()", "std::fs::read(p)", "REOPEN(x)", "ofstream out",
                           "pathlib.Path(p)", "ÖFFNEN fopen(x)"}) {
    EXPECT_TRUE(fb::body_matches_persistence(body)) << body;
  }
  // The parenthesis must follow at once, so a space before it prevents the match. A lone invalid
  // UTF-8 byte is simply no match.
  for (const char* body : {"open (x)", "fs:read", "", "\xff"}) EXPECT_FALSE(fb::body_matches_persistence(body)) << body;
}

TEST(FunctionBadges, SideEffects) {
  for (const char* b : {"mutates", "persists", "spawns-worker", "panic-on-error", "sync-primitives",
                        "logs-and-continues"}) {
    EXPECT_TRUE(fb::has_side_effects({"async", b})) << b;
  }
  // None of these five counts, so one false result covers them all: swallowing an error or passing
  // it on is not a side effect here.
  EXPECT_FALSE(
      fb::has_side_effects({"async", "swallows-errors", "propagates-errors", "explicit-recover", "returns-nil-on-error"}));
  EXPECT_FALSE(fb::has_side_effects({}));
}

// Labels come back sorted, not in the order found: requests.get stands before cursor.execute, yet
// database comes first.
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
  // State owned by the file overrides pure functions, so pure-computation gives way to
  // side-effecting. Constant state, on the next line, changes nothing.
  EXPECT_THAT(fb::aggregate_coupling(pure, {"owns-state"}), ElementsAre("side-effecting"));
  EXPECT_THAT(fb::aggregate_coupling(pure, {"owns-const-state"}), ElementsAre("pure-computation"));
  EXPECT_THAT(fb::aggregate_coupling({}, {}), IsEmpty());
  EXPECT_THAT(fb::aggregate_surface(mixed), ElementsAre("database", "template"));
  EXPECT_THAT(fb::aggregate_surface({}), IsEmpty());
}

TEST(FunctionBadges, SiteBadges) {
  using tarnwick::concurrency::model::ConcurrencyKind;
  using tarnwick::error_handling::model::ErrorHandlingCategory;
  const std::pair<ErrorHandlingCategory, const char*> errors[] = {
      {ErrorHandlingCategory::Panic, "panic-on-error"},        {ErrorHandlingCategory::Swallowed, "swallows-errors"},
      {ErrorHandlingCategory::Propagated, "propagates-errors"}, {ErrorHandlingCategory::Rethrown, "explicit-recover"},
      {ErrorHandlingCategory::Continued, "logs-and-continues"}, {ErrorHandlingCategory::Optional, "returns-nil-on-error"},
  };
  for (const auto& [category, badge] : errors) {
    tarnwick::error_handling::model::ErrorHandlingSite site;
    site.category = category;
    EXPECT_EQ(fb::behavior_from_error_site(site), badge);
  }
  // Kinds share labels, as Lock and Channel do, so a label can't be mapped back to its kind.
  const std::pair<ConcurrencyKind, const char*> kinds[] = {
      {ConcurrencyKind::AsyncFunction, "async"}, {ConcurrencyKind::Await, "async"},
      {ConcurrencyKind::Lock, "sync-primitives"}, {ConcurrencyKind::Channel, "sync-primitives"},
      {ConcurrencyKind::TaskSpawn, "spawns-worker"}, {ConcurrencyKind::ThreadSpawn, "spawns-worker"},
  };
  for (const auto& [kind, badge] : kinds) {
    tarnwick::concurrency::model::ConcurrencySite site;
    site.kind = kind;
    EXPECT_EQ(fb::behavior_from_concurrency_site(site), badge);
  }
}

// Set has an empty body, so its mutates has to come from the declaration. An unwrap gives a label
// that counts as a side effect, while ? only propagates and leaves b pure. The TypeScript function
// has both an async declaration and an await but lists async once.
TEST(FunctionBadges, ClassifyFunctions) {
  struct Case {
    const char* path;
    const char* text;
    std::vector<std::pair<Texts, Texts>> badges;  // behaviours and coupling per function
  } cases[] = {
      {"a.go", "package p\nfunc (s *S) Set() {}\nfunc (s S) Get() int { return 1 }\n",
       {{{"mutates"}, {"side-effecting"}}, {{}, {"pure-computation"}}}},
      {"a.rs", "fn a(r: R) { r.unwrap(); }\nfn b(r: R) -> R { r?; r }\n",
       {{{"panic-on-error"}, {"side-effecting"}}, {{"propagates-errors"}, {"pure-computation"}}}},
      // The inner function's site counts for the outer one too.
      {"a.rs", "fn outer() {\n  fn inner(r: R) { r.unwrap(); }\n}\n",
       {{{"panic-on-error"}, {"side-effecting"}}, {{"panic-on-error"}, {"side-effecting"}}}},
      {"a.py", "def f():\n    os.Open(p)\n    requests.get(u)\n    cursor.execute(q)\n",
       {{{"persists"}, {"side-effecting"}}}},
      {"a.ts", "async function f() { await g(); }\n", {{{"async"}, {"pure-computation"}}}},
  };
  for (const auto& c : cases) {
    const auto records = fb::classify_functions(c.path, c.text);
    // Stops here if the counts differ, because the loop indexes c.badges by the record's position.
    ASSERT_EQ(records.size(), c.badges.size()) << c.text;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].behaviors, c.badges[i].first) << c.text << " " << records[i].name;
      EXPECT_EQ(records[i].coupling, c.badges[i].second) << c.text << " " << records[i].name;
    }
  }
  const auto py = fb::classify_functions("a.py", "def f():\n    requests.get(u)\n    cursor.execute(q)\n");
  ASSERT_EQ(py.size(), 1u);
  EXPECT_THAT(py[0].surface, ElementsAre("database", "external-api"));
  // Lines are counted from 1.
  EXPECT_EQ(py[0].start_line, 1u);
  EXPECT_EQ(py[0].name, "f");
}
