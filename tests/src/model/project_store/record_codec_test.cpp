/*
 * Takes sample records of many kinds through writing and reading and expects an equal record at
 * the end. `round_trip` writes a record in both key orders, then reads it back from the value tree
 * and from rendered text, with both readers and both text forms. `Case` hides the record type
 * behind a callable so that one loop can run them all. The other tests pin the positional helper,
 * the key path in a nested error and the refusal of an integer too large for TOML.
 */
#include "src/model/project_store/record_codec.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "src/model/project_store/record_samples.hpp"

namespace olvet::model::project_store::record_codec {
namespace {

using toml_render::Form;
using toml_value::ParsedOrder;
using namespace samples;

// The positional form of a record: its values in declared key order, nested values as
// tables. Nothing when the record cannot be written that way (an absent optional value
// before a key that is set).
template <StructRecord R>
std::optional<Value> positional(const R& r, KeyOrder order) {
  const StructDesc& d = RecordSpec<R>::desc();
  Array items;
  std::size_t stop = d.fields.size();
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    Value v;
    WriteContext w;
    // A false return means the field gave no value. The array has to end there, because position
    // alone ties a value to its field and a gap would shift the later ones.
    if (!d.fields[i].write(&r, v, order, w)) {
      stop = i;
      break;
    }
    items.push_back(std::move(v));
  }
  // Every field from the stop onwards must be one that may be omitted and is omitted now. With
  // fields a, b, c and nothing written for b, `stop` is 1: if c is set the result is nothing, and
  // if b and c are both omitted the array holds just a. When all fields were written, `stop`
  // equals the field count and this loop does not run.
  for (std::size_t j = stop; j < d.fields.size(); ++j) {
    if (d.fields[j].omitted == nullptr || !d.fields[j].omitted(&r)) return std::nullopt;
  }
  return Value(std::move(items));
}

// Reads the value tree without any text in between, so a failure here points to the record codec
// and not to rendering or parsing.
template <class T>
void expect_reads_back(const T& original, const Value& stored, const std::string& what) {
  for (Reader reader : {Reader::RecordFile, Reader::WholeStore}) {
    auto back = read_value<T>(stored, reader);
    // ASSERT guards the dereference below. On failure it leaves this helper only, and the caller
    // carries on with its next check.
    ASSERT_TRUE(back.ok()) << what << ": " << back.message();
    EXPECT_TRUE(*back == original) << what << (reader == Reader::RecordFile ? " (record file)" : " (whole store)");
  }
}

// Renders `doc`, parses it again in the order each reader gets, and reads `pick(doc)`.
template <class T>
void expect_text_reads_back(const T& original, const Table& doc, KeyOrder order,
                            const std::function<Value(const Table&)>& pick, const std::string& what) {
  for (Form form : {Form::Compact, Form::Pretty}) {
    auto text = toml_render::render_document(doc, order, form);
    ASSERT_TRUE(text.ok()) << what << ": " << text.message();
    // Each reader is paired with the parse order it is used with, which makes four passes per
    // call: two forms times two readers.
    for (auto [reader, parsed_order] : {std::pair{Reader::RecordFile, ParsedOrder::Bytes},
                                        std::pair{Reader::WholeStore, ParsedOrder::Document}}) {
      auto parsed = toml_value::parse_document(*text, parsed_order);
      ASSERT_TRUE(parsed.ok()) << what << ": " << parsed.message() << "\n" << *text;
      Value stored = pick(*parsed);
      auto back = read_value<T>(stored, reader);
      ASSERT_TRUE(back.ok()) << what << ": " << back.message() << "\n" << *text;
      EXPECT_TRUE(*back == original) << what << "\n" << *text;
    }
  }
}

template <class T>
void round_trip(const T& original) {
  for (KeyOrder order : {KeyOrder::Declared, KeyOrder::Sorted}) {
    const std::string writer = order == KeyOrder::Declared ? "text writer" : "value writer";
    auto value = write_value(original, order);
    ASSERT_TRUE(value.ok()) << value.message();
    expect_reads_back(original, *value, writer + ", tree");

    // As a key of a larger document, and as the elements of an array.
    Table doc;
    doc.push_back("v", *value);
    // The test picks the second of two equal elements, so the first one's nested tables must end
    // properly in the text for the second to be found intact.
    doc.push_back("list", Array{*value, *value});
    expect_text_reads_back<T>(original, doc, order, [](const Table& t) { return *t.find("v"); }, writer + ", key");
    expect_text_reads_back<T>(
        original, doc, order, [](const Table& t) { return (*t.find("list")->array())[1]; },
        writer + ", array element");

    // `positional` accepts only types that meet `StructRecord`, so for other types this block must
    // not be compiled at all.
    if constexpr (StructRecord<T>) {
      // Alone as a document (the checksum text) and as the `record` table of a file.
      auto table = write_table(original, order);
      ASSERT_TRUE(table.ok());
      expect_text_reads_back<T>(original, *table, order, [](const Table& t) { return Value(t); },
                                writer + ", document");
      Table file;
      file.push_back("record", Value(*table));
      expect_text_reads_back<T>(original, file, order, [](const Table& t) { return *t.find("record"); },
                                writer + ", record table");

      // A record without a positional form is skipped silently. FullRecordsHaveAPositionalForm
      // keeps this branch from going unused for the full records.
      if (auto pos = positional(original, order)) {
        expect_reads_back(original, *pos, writer + ", positional");
        Table pdoc;
        pdoc.push_back("v", *pos);
        expect_text_reads_back<T>(original, pdoc, order, [](const Table& t) { return *t.find("v"); },
                                  writer + ", positional text");
      }
    }
  }
}

struct Case {
  std::string name;
  std::function<void()> run;
};

// The lambda captures the record by copy, so the case stays valid after the argument is gone and
// `run` can be called later.
template <class T>
Case make_case(std::string name, T value) {
  return Case{std::move(name), [value] { round_trip(value); }};
}

TEST(RecordCodec, EveryRecordKindRoundTripsThroughEveryWriterAndReader) {
  // Starts from the minimal issue and sets a few optional fields, giving a mix of set and unset
  // ones between the full and minimal samples.
  IssueRecord sparse = minimal_issue();
  sparse.closed_at = "";
  sparse.shape_facts.risk = RiskShape::Ordinary;
  sparse.version_impact = model_types::VersionImpactAssessment{};
  IssueRecord positional_full = full_issue();

  plan_types::NamedPlanRecord bare_plan{"plan-a-1", "A", {}, false, std::nullopt};

  // Empty and minimal records matter as much as full ones: a key left out by the writer must come
  // back as the same default or absent value. A new record kind needs its own line here to be
  // covered.
  const std::vector<Case> cases = {
      make_case("comment", CommentRecord{"ann", "2026-01-01T00:00:00Z", "hi\nthere"}),
      make_case("empty comment", CommentRecord{}),
      make_case("extra field", ExtraField{"olvet:land:tree", "{\"a\":[1,2]}"}),
      make_case("extra field, empty value", ExtraField{"n", ""}),
      make_case("local ref", local_ref("ISS-01")),
      make_case("project ref", project_ref("", "web", "ISS-02")),
      make_case("shape facts, all", full_issue().shape_facts),
      make_case("shape facts, none", IssueShapeFacts{}),
      make_case("shape facts, one", IssueShapeFacts{std::nullopt, ScopeShape::Closed, std::nullopt, std::nullopt}),
      make_case("impact none", model_types::VersionImpactAssessment{}),
      make_case("impact with facts", *full_issue().version_impact),
      make_case("audit, full", full_audit()),
      make_case("audit, minimal",
                ownership::OwnershipAudit{ownership::OwnershipTransitionKind::Start, "a", std::nullopt, std::nullopt,
                                          0, "", std::nullopt}),
      make_case("issue, full", positional_full),
      make_case("issue, minimal", minimal_issue()),
      make_case("issue, sparse", sparse),
      make_case("issue registry, empty", IssueRegistry{}),
      make_case("issue registry", IssueRegistry{{full_issue(), minimal_issue()}}),
      make_case("decision, full", full_decision()),
      make_case("decision, minimal", minimal_decision()),
      make_case("decision registry", decision_types::DecisionRegistry{{full_decision(), minimal_decision()}}),
      make_case("decision registry, empty", decision_types::DecisionRegistry{}),
      make_case("plan entry", plan_types::PlanEntryStore{"", "web", "ISS-1", 7}),
      make_case("default plan, empty", plan_types::PlanStore{}),
      make_case("default plan", plan_types::PlanStore{full_named_plans().plans[0].entries}),
      make_case("named plan, bare", bare_plan),
      make_case("named plan, full", full_named_plans().plans[0]),
      make_case("named plans, empty", plan_types::NamedPlansStore{}),
      make_case("named plans", full_named_plans()),
  };
  for (const Case& c : cases) {
    // The messages built in `round_trip` name the writer and the layout but not the record, so the
    // trace adds which case failed.
    SCOPED_TRACE(c.name);
    c.run();
  }
}

// The helper above must really produce the positional form for the full records.
TEST(RecordCodec, FullRecordsHaveAPositionalForm) {
  EXPECT_TRUE(positional(full_issue(), KeyOrder::Declared).has_value());
  EXPECT_TRUE(positional(full_decision(), KeyOrder::Declared).has_value());
  EXPECT_TRUE(positional(full_named_plans().plans[0], KeyOrder::Declared).has_value());
  // Here some field at or after the first unwritten one is not omitted, so `positional` has to
  // give nothing instead of an array with shifted values.
  EXPECT_FALSE(positional(minimal_issue(), KeyOrder::Declared).has_value());
}

TEST(RecordCodec, ErrorsCarryTheKeyPath) {
  // The first comment is valid with `text` alone, so the error must come from the second. Indexes
  // in the path count from zero, which gives `comments[1]`, followed by the field name.
  auto doc = toml_value::parse_document(
      "issue_id = 'I'\ntitle = 't'\nstatus = 'done'\ndocument_id = 'd'\nsort_order = 1\n"
      "[[comments]]\ntext = 'ok'\n[[comments]]\ntext = 5\n");
  ASSERT_TRUE(doc.ok());
  auto r = from_record_file<IssueRecord>(Value(*doc));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "invalid type: integer `5`, expected a string for key `comments[1].text`");
}

TEST(RecordCodec, WriterRefusesAnEpochBeyondTheTomlIntegerRange) {
  IssueRecord r = minimal_issue();
  // This is 2 to the power 63, one above the largest signed 64-bit integer, 9223372036854775807.
  // It fits the unsigned field but not a TOML integer.
  r.ownership_epoch = 9223372036854775808ULL;
  auto t = to_toml_table(r);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.message(),
            "integer `9223372036854775808` is beyond the signed 64-bit range of a TOML integer for key "
            "`ownership_epoch`");
  // The value and text writers must refuse it as well; a plain conversion to signed would store a
  // negative epoch.
  EXPECT_FALSE(to_toml_value(r).ok());
  EXPECT_FALSE(to_toml_text(r).ok());
}

}  // namespace
}  // namespace olvet::model::project_store::record_codec
