/*
 * Checks how default and named plan records are written to TOML and read back: key order, omitted
 * keys, error wording and round trips. Sample or hand-built records go through the record writers,
 * and the rendered text is compared with literals. Hand-written TOML goes the other way, through
 * `read`, which parses a document and decodes the value under its key `v`. The last test passes
 * complete records to the shared round-trip runner.
 */
#include "src/model/project_store/plan_types.hpp"

#include <gtest/gtest.h>

#include "base/src/toml/record_round_trip.hpp"
#include "src/model/project_store/record_samples.hpp"

namespace olvet::model::project_store::plan_types {
namespace {

namespace record_codec = base::toml::record_codec;
namespace toml_render = base::toml::toml_render;
namespace toml_value = base::toml::toml_value;

using record_codec::Reader;

// The parse order must match the reader: Bytes for a record file, Document for the whole store. A
// parse error is returned like a decoding error, so malformed test text shows up as an unexpected
// message. The text has to define a top-level `v`, because the result of `find` is dereferenced at
// once.
template <class T>
base::Result<T> read(const std::string& text, Reader reader) {
  auto doc = toml_value::parse_document(
      text, reader == Reader::RecordFile ? toml_value::ParsedOrder::Bytes : toml_value::ParsedOrder::Document);
  if (!doc) return doc.error();
  return record_codec::read_value<T>(*doc->find("v"), reader);
}

TEST(PlanRecords, KeyOrdersAndOmissions) {
  NamedPlansStore s = samples::full_named_plans();
  {
    auto text2 = toml_render::render_document(*record_codec::to_toml_table(s), toml_render::KeyOrder::Declared,
                                              toml_render::Form::Compact);
    // Cutting at the first `[[plans.entries]]` leaves just the plain keys to compare. `archived`
    // and `milestone_id` must come before that header even though `entries` is declared ahead of
    // them, since in TOML a key written after the header would belong to the entry.
    EXPECT_EQ(text2->substr(0, text2->find("\n\n[[plans.entries]]")),
              "active_plan_id = \"\"\n\n[[plans]]\nplan_id = \"plan-release-1700000000000\"\nname = \"Release\"\n"
              "archived = true\nmilestone_id = \"\"");
    EXPECT_NE(text2->find("[[plans.entries]]\nproject_id = \"p-1\"\nproject_key = \"local\"\nissue_id = \"ISS-01\"\n"
                          "sort_order = 0\n"),
              std::string::npos);
    EXPECT_NE(text2->find("[[plans]]\nplan_id = \"plan-x-1\"\nname = \"X\"\n"), std::string::npos);
    // With sorted keys the same record starts its plan with `archived` and ends the plain keys
    // with `plan_id`, and inside an entry `issue_id` moves ahead of `project_id`.
    auto text3 = toml_render::render_document(*record_codec::to_toml_value(s), toml_render::KeyOrder::Sorted,
                                              toml_render::Form::Compact);
    EXPECT_EQ(text3->substr(0, text3->find("\n\n[[plans.entries]]")),
              "active_plan_id = \"\"\n\n[[plans]]\narchived = true\nmilestone_id = \"\"\nname = \"Release\"\n"
              "plan_id = \"plan-release-1700000000000\"");
    EXPECT_NE(text3->find("[[plans.entries]]\nissue_id = \"ISS-01\"\nproject_id = \"p-1\"\nproject_key = \"local\"\n"
                          "sort_order = 0\n"),
              std::string::npos);
  }
  // A default store writes no keys at all, so its table is empty.
  EXPECT_TRUE(record_codec::to_toml_table(PlanStore{})->empty());
  EXPECT_TRUE(record_codec::to_toml_table(NamedPlansStore{})->empty());
  // The unknown key `x` is accepted and dropped, and a false `archived` is left out on writing.
  // Reading and writing again can therefore yield shorter text than the input.
  auto archived_false = read<NamedPlanRecord>("v = { plan_id = 'p', name = 'n', archived = false, x = 1 }\n",
                                              Reader::RecordFile);
  ASSERT_TRUE(archived_false.ok());
  EXPECT_EQ(*record_codec::to_toml_text(*archived_false), "plan_id = \"p\"\nname = \"n\"\n");
}

// Messages are compared in full, so a change of wording in the codec breaks this test.
TEST(PlanRecords, ReaderErrors) {
  struct Case {
    std::string text;
    // Despite the name, this message is expected from both readers; the loop below checks it
    // against each.
    std::string record_file;
  };
  // The two range cases sit just outside u32: -1 is below zero and 4294967296 is one more than the
  // largest value, 4294967295.
  const Case cases[] = {
      {"v = { project_id = '', project_key = 'local', issue_id = 'I' }", "missing field `sort_order`"},
      {"v = { project_id = '', project_key = 'local', issue_id = 'I', sort_order = -1 }",
       "invalid value: integer `-1`, expected u32 for key `sort_order`"},
      {"v = { project_id = '', project_key = 'local', issue_id = 'I', sort_order = 4294967296 }",
       "invalid value: integer `4294967296`, expected u32 for key `sort_order`"},
      {"v = { project_id = 1, project_key = 'local', issue_id = 'I', sort_order = 0 }",
       "invalid type: integer `1`, expected a string for key `project_id`"},
      {"v = ['', 'local', 'I']", "invalid length 3, expected struct PlanEntryStore with 4 elements"},
      {"v = 'x'", "invalid type: string \"x\", expected struct PlanEntryStore"},
  };
  for (const auto& c : cases) {
    for (Reader reader : {Reader::RecordFile, Reader::WholeStore}) {
      auto r = read<PlanEntryStore>(c.text + "\n", reader);
      // A successful read is turned into an empty string, so it fails the comparison and
      // `message()` is called on errors alone.
      EXPECT_EQ(r.ok() ? "" : r.message(), c.record_file) << c.text;
    }
  }
  EXPECT_EQ(read<NamedPlanRecord>("v = ['p']\n", Reader::RecordFile).message(),
            "invalid length 1, expected struct NamedPlanRecord with 5 elements");
  EXPECT_EQ(read<NamedPlanRecord>("v = { name = 'n' }\n", Reader::RecordFile).message(), "missing field `plan_id`");
  EXPECT_EQ(read<NamedPlanRecord>("v = { plan_id = 'p', name = 'n', archived = 'yes' }\n", Reader::RecordFile).message(),
            "invalid type: string \"yes\", expected a boolean for key `archived`");
  EXPECT_EQ(read<PlanStore>("v = { entries = {} }\n", Reader::RecordFile).message(),
            "invalid type: map, expected a sequence for key `entries`");
  EXPECT_EQ(read<PlanStore>("v = 3\n", Reader::RecordFile).message(),
            "invalid type: integer `3`, expected struct PlanStore");
  EXPECT_EQ(read<NamedPlansStore>("v = true\n", Reader::RecordFile).message(),
            "invalid type: boolean `true`, expected struct NamedPlansStore");
  // A date-time in place of a plan record is refused by both readers.
  EXPECT_EQ(read<PlanStore>("v = 2026-01-01\n", Reader::WholeStore).message(),
            "invalid type: map, expected struct PlanStore");
  EXPECT_EQ(read<NamedPlansStore>("v = 2026-01-01\n", Reader::WholeStore).message(),
            "invalid type: map, expected struct NamedPlansStore");
  // The same date is described as a map by the whole-store reader and as a string by the
  // record-file reader, so these checks cannot join the table above, which holds one message per
  // text.
  EXPECT_EQ(read<NamedPlansStore>("v = 2026-01-01\n", Reader::RecordFile).message(),
            "invalid type: string \"2026-01-01\", expected struct NamedPlansStore");
  // Reading does not check that the active id names an existing plan; whoever uses the store has
  // to cope with a dangling id.
  auto dangling = read<NamedPlansStore>("v = { active_plan_id = 'nope' }\n", Reader::WholeStore);
  ASSERT_TRUE(dangling.ok());
  EXPECT_EQ(dangling->active_plan_id, "nope");
  // Four values fill the first four of five fields, and the trailing `milestone_id` may be
  // missing. The nested entry is positional too, with 2 landing in `sort_order`.
  auto positional = read<NamedPlanRecord>("v = ['p', 'n', [['', 'local', 'I', 2]], true]\n", Reader::RecordFile);
  ASSERT_TRUE(positional.ok()) << positional.message();
  EXPECT_EQ(positional->entries, (std::vector<PlanEntryStore>{{"", "local", "I", 2}}));
  EXPECT_TRUE(positional->archived);
}

TEST(PlanRecords, RoundTripThroughEveryWriterAndReader) {
  using record_codec::round_trip_test::make_case;
  NamedPlanRecord bare_plan{"plan-a-1", "A", {}, false, std::nullopt};
  record_codec::round_trip_test::run_all({
      make_case("plan entry", PlanEntryStore{"", "web", "ISS-1", 7}),
      make_case("default plan, empty", PlanStore{}),
      make_case("default plan", PlanStore{samples::full_named_plans().plans[0].entries}),
      make_case("named plan, bare", bare_plan),
      make_case("named plan, full", samples::full_named_plans().plans[0]),
      make_case("named plans, empty", NamedPlansStore{}),
      make_case("named plans", samples::full_named_plans()),
  });
  // The helper returns an optional, so the full plan is asked for outright here.
  EXPECT_TRUE(record_codec::round_trip_test::positional(samples::full_named_plans().plans[0],
                                                        record_codec::KeyOrder::Declared)
                  .has_value());
}

}  // namespace
}  // namespace olvet::model::project_store::plan_types
