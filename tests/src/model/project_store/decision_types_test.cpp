/*
 * Checks how decision records and their registry turn into TOML and back. Small TOML texts are
 * parsed, the value under v is read as a record, and either the fields or the exact error text is
 * compared. Most inputs go through two readers, one for single record files and one for the whole
 * store, because the two differ on dates and on arrays that are too long. The writing side is
 * pinned by key order, by which empty fields are left out, and by a round trip of full and minimal
 * samples.
 */
#include "src/model/project_store/decision_types.hpp"

#include <gtest/gtest.h>

#include "base/src/toml/record_round_trip.hpp"
#include "src/model/project_store/record_samples.hpp"

namespace olvet::model::project_store::decision_types {
namespace {

namespace record_codec = base::toml::record_codec;
namespace toml_render = base::toml::toml_render;
namespace toml_value = base::toml::toml_value;

using record_codec::Reader;
using toml_value::Value;

// The parse order has to go with the reader: byte order for a record file, document order for the
// whole store. Parse errors are passed on as they are, while a text without v is not handled, so
// each input must define it.
base::Result<DecisionRecord> read(const std::string& text, Reader reader) {
  auto doc = toml_value::parse_document(
      text, reader == Reader::RecordFile ? toml_value::ParsedOrder::Bytes : toml_value::ParsedOrder::Document);
  if (!doc) return doc.error();
  return record_codec::read_value<DecisionRecord>(*doc->find("v"), reader);
}

std::vector<std::string> keys(const toml_value::Table& t) {
  std::vector<std::string> out;
  for (const auto& e : t.entries) out.push_back(e.key);
  return out;
}

TEST(DecisionRecord, KeyOrdersAndSparseWriting) {
  auto declared = record_codec::to_toml_table(samples::full_decision());
  EXPECT_EQ(keys(*declared),
            (std::vector<std::string>{"decision_id", "title", "status", "decision", "problem", "scope", "rule",
                                      "consequences", "alternatives_rejected", "operational_impact",
                                      "supporting_note", "summary", "rationale", "related_issues", "related_files",
                                      "supersedes", "superseded_by", "tags", "recorded_at", "closed_at"}));
  // The same record as a value has its keys sorted, whereas the table above keeps the order of
  // declaration. Code that compares written text has to know which of the two made it.
  auto sorted = record_codec::to_toml_value(samples::full_decision());
  EXPECT_EQ(keys(*sorted),
            (std::vector<std::string>{"alternatives_rejected", "closed_at", "consequences", "decision", "decision_id",
                                      "operational_impact", "problem", "rationale", "recorded_at", "related_files",
                                      "related_issues", "rule", "scope", "status", "summary", "superseded_by",
                                      "supersedes", "supporting_note", "tags", "title"}));

  auto minimal = read("[v]\ndecision_id = 'DEC-1'\ntitle = 't'\nrecorded_at = '2026-01-01T00:00:00Z'\n",
                      Reader::RecordFile);
  ASSERT_TRUE(minimal.ok());
  EXPECT_EQ(*minimal, samples::minimal_decision());
  // Reading three keys filled in proposed and empty strings, and writing spells those out. Lists
  // and optional fields without a value are left out instead, so summary, tags and closed_at do
  // not appear.
  EXPECT_EQ(*record_codec::to_toml_text(*minimal),
            "decision_id = \"DEC-1\"\ntitle = \"t\"\nstatus = \"proposed\"\ndecision = \"\"\nproblem = \"\"\n"
            "scope = \"\"\nrule = \"\"\nconsequences = \"\"\nalternatives_rejected = \"\"\n"
            "operational_impact = \"\"\nsupporting_note = \"\"\nrecorded_at = \"2026-01-01T00:00:00Z\"\n");

  DecisionRecord empty_supersedes = samples::minimal_decision();
  // An optional field that holds an empty string is still present, so it is written; only an
  // absent one is skipped.
  empty_supersedes.supersedes = "";
  EXPECT_NE(record_codec::to_toml_text(empty_supersedes)->find("supersedes = \"\"\n"), std::string::npos);
}

TEST(DecisionRecord, Reading) {
  const std::string base = "[v]\ndecision_id = 'DEC-1'\ntitle = 't'\n";
  struct Case {
    std::string extra;
    std::string record_file;  // "" when it reads
    std::string whole_store;  // "=" when equal to record_file
  };
  // The rows show what is tolerated and what is not. Unknown keys are ignored, and a status may
  // also be a table with the variant as its key, but variant names must match exactly, with no
  // trimming or change of case. An unquoted date is text to the record-file reader and a map to
  // the whole-store reader, hence the two differing columns.
  const Case cases[] = {
      {"recorded_at = 'x'\nstatus = 'superseded'\nrelated_issues = []\nodd = { a = 1 }", "", "="},
      {"recorded_at = 'x'\nstatus = { accepted = [] }", "", "="},
      {"recorded_at = 'x'\nstatus = 'Accepted'",
       "unknown variant `Accepted`, expected one of `proposed`, `accepted`, `superseded` for key `status`", "="},
      {"recorded_at = 'x'\nstatus = ' accepted'",
       "unknown variant ` accepted`, expected one of `proposed`, `accepted`, `superseded` for key `status`", "="},
      {"recorded_at = 'x'\nstatus = 'rejected'",
       "unknown variant `rejected`, expected one of `proposed`, `accepted`, `superseded` for key `status`", "="},
      {"recorded_at = 'x'\ntags = 'a'", "invalid type: string \"a\", expected a sequence for key `tags`", "="},
      {"recorded_at = 'x'\nrelated_files = ['a', 1]", "invalid type: integer `1`, expected a string for key `related_files[1]`",
       "="},
      {"recorded_at = 'x'\nscope = 3", "invalid type: integer `3`, expected a string for key `scope`", "="},
      {"recorded_at = 2026-01-01T00:00:00Z", "", "invalid type: map, expected a string for key `recorded_at`"},
      {"related_issues = [2026-01-01]\nrecorded_at = 'x'", "",
       "invalid type: map, expected a string for key `related_issues[0]`"},
      {"status = 'accepted'", "missing field `recorded_at`", "="},
  };
  for (const auto& c : cases) {
    auto file = read(base + c.extra + "\n", Reader::RecordFile);
    auto store = read(base + c.extra + "\n", Reader::WholeStore);
    std::string want_store = c.whole_store == "=" ? c.record_file : c.whole_store;
    EXPECT_EQ(file.ok() ? "" : file.message(), c.record_file) << c.extra;
    EXPECT_EQ(store.ok() ? "" : store.message(), want_store) << c.extra;
  }
  auto dt = read(base + "recorded_at = 2026-01-01T00:00:00Z\n", Reader::RecordFile);
  EXPECT_EQ(dt->recorded_at, "2026-01-01T00:00:00Z");
  // Title is missing as well, but the error names the first missing field in declared order. The
  // next check supplies decision_id and so gets title.
  EXPECT_EQ(read("[v]\nrecorded_at = 'x'\n", Reader::RecordFile).message(), "missing field `decision_id`");
  EXPECT_EQ(read("v = { decision_id = 'D', recorded_at = 'x' }\n", Reader::WholeStore).message(),
            "missing field `title`");
  EXPECT_EQ(read("v = 'D'\n", Reader::WholeStore).message(), "invalid type: string \"D\", expected struct DecisionRecord");
  EXPECT_EQ(read("v = 2026-01-01\n", Reader::WholeStore).message(), "invalid type: map, expected struct DecisionRecord");
  EXPECT_EQ(read("[v]\ndecision_id = 'D'\ntitle = 't'\nrecorded_at = 'x'\nstatus = 2026-01-01\n", Reader::WholeStore)
                .message(),
            "invalid type: map, expected enum DecisionStatus for key `status`");

  // Positional: decision_id, title and recorded_at (the 19th value) must be there.
  std::string eighteen = "v = ['D', 't', 'accepted', '', '', '', '', '', '', '', '', '', '', [], [], 's', 'sb', []]\n";
  // Eighteen values end at tags, one short of recorded_at. The error gives the full count of 20,
  // although 19 are enough, as the next step shows: closed_at comes last and may be absent.
  EXPECT_EQ(read(eighteen, Reader::RecordFile).message(),
            "invalid length 18, expected struct DecisionRecord with 20 elements");
  // Cuts the closing bracket and newline, two characters, and puts the 19th value in their place.
  std::string nineteen = eighteen.substr(0, eighteen.size() - 2) + ", 'r']\n";
  auto ok = read(nineteen, Reader::RecordFile);
  ASSERT_TRUE(ok.ok()) << ok.message();
  EXPECT_EQ(ok->recorded_at, "r");
  EXPECT_EQ(ok->supersedes, "s");
  EXPECT_FALSE(ok->closed_at.has_value());
  // One value more than there are fields. The record-file reader refuses it, while the whole-store
  // reader takes c as closed_at and ignores the x.
  std::string twenty_one = nineteen.substr(0, nineteen.size() - 2) + ", 'c', 'x']\n";
  EXPECT_EQ(read(twenty_one, Reader::RecordFile).message(), "invalid length 21, expected fewer elements in array");
  EXPECT_EQ(read(twenty_one, Reader::WholeStore)->closed_at, "c");
}

TEST(DecisionRegistry, Entries) {
  // A table without entries reads as an empty registry, and an empty registry writes an empty
  // table, so neither side needs the key.
  auto doc = toml_value::parse_document("[decisions]\nother = 1\n", toml_value::ParsedOrder::Document);
  auto reg = record_codec::from_store_document<DecisionRegistry>(*doc->find("decisions"));
  ASSERT_TRUE(reg.ok());
  EXPECT_TRUE(reg->entries.empty());
  EXPECT_TRUE(record_codec::to_toml_table(DecisionRegistry{})->empty());
  auto bad = record_codec::from_store_document<DecisionRegistry>(Value("x"));
  EXPECT_EQ(bad.message(), "invalid type: string \"x\", expected struct DecisionRegistry");
}

TEST(DecisionRecords, RoundTripThroughEveryWriterAndReader) {
  using record_codec::round_trip_test::make_case;
  record_codec::round_trip_test::run_all({
      make_case("decision, full", samples::full_decision()),
      make_case("decision, minimal", samples::minimal_decision()),
      make_case("decision registry", DecisionRegistry{{samples::full_decision(), samples::minimal_decision()}}),
      make_case("decision registry, empty", DecisionRegistry{}),
  });
  // The full sample leaves no optional field out, so it can also be written as a plain array in
  // declared order.
  EXPECT_TRUE(
      record_codec::round_trip_test::positional(samples::full_decision(), record_codec::KeyOrder::Declared)
          .has_value());
}

}  // namespace
}  // namespace olvet::model::project_store::decision_types
