// Shape facts read from tool arguments, written onto an issue, and shown in the issue
// projections of the reading tools.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/mcp/registry.hpp"

namespace {

namespace r = olvet::mcp::registry;
namespace it = olvet::model::project_store::issue_types;
using Json = nlohmann::json;

// Checks how shape facts travel: out of a tool's arguments, onto an issue, and into the JSON that
// the reading tools return. On an issue the facts live among the ordinary extra fields as pairs
// whose keys start with "olvet:shape:", so writing and projecting must pick those pairs out and
// leave the rest alone. The tests work on values in memory and need no store, so they can run in
// any order.
TEST(McpShapeFacts, ReadTrimmedWordsAndRefuseOthers) {
  struct Case {
    const char* args;
    const char* error;  // empty: read
    it::IssueShapeFacts facts;
  };
  // A value that is not a string, or is blank after trimming, counts as absent rather than wrong,
  // and so does an argument that is not an object. Words are matched case-sensitively after
  // trimming, so " mechanical " is read and "Mechanical" is refused. With both execution and risk
  // invalid, the error names execution.
  const Case cases[] = {
      {R"({"execution": " mechanical "})", "", {it::ExecutionShape::Mechanical, {}, {}, {}}},
      {R"({"scope": 5, "risk": null, "acceptance": "   "})", "", {}},
      {R"({"scope": "open", "acceptance": "review_needed", "risk": "protected", "execution": "reasoning"})",
       "",
       {it::ExecutionShape::Reasoning, it::ScopeShape::Open, it::AcceptanceShape::ReviewNeeded,
        it::RiskShape::Protected}},
      {R"({"execution": "Mechanical"})", "invalid execution shape fact 'Mechanical'; expected one of: mechanical, reasoning",
       {}},
      {R"({"execution": "fast", "risk": "high"})",
       "invalid execution shape fact 'fast'; expected one of: mechanical, reasoning", {}},
      {R"({"acceptance": " review-needed "})",
       "invalid acceptance shape fact 'review-needed'; expected one of: decisive, review_needed", {}},
      {R"(["execution"])", "", {}},
  };
  for (const Case& c : cases) {
    const auto got = r::issue_shape_facts(Json::parse(c.args));
    if (*c.error == '\0') {
      ASSERT_TRUE(got.ok()) << c.args << ": " << got.error().message;
      EXPECT_EQ(*got, c.facts) << c.args;
    } else {
      ASSERT_FALSE(got.ok()) << c.args;
      EXPECT_EQ(got.error().message, c.error);
      // A refusal carries its message alone, with no structured data beside it.
      EXPECT_EQ(got.error().data, nullptr);
    }
  }
}

TEST(McpShapeFacts, WritingReplacesTheShapePairsOnly) {
  olvet::model::model_types::Issue issue;
  // Two risk pairs surround the note, so the write has to remove each old shape pair, not just the
  // first match. Scope is unset in the new facts, so its pair goes too, and the single new risk
  // pair lands after the note.
  issue.extra_fields = {{"olvet:shape:risk", "protected"}, {"note", "x"}, {"olvet:shape:scope", "open"},
                        {"olvet:shape:risk", "ordinary"}};
  it::IssueShapeFacts facts;
  facts.risk = it::RiskShape::Ordinary;
  r::set_issue_shape_facts(issue, facts);
  EXPECT_EQ(issue.extra_fields, (std::vector<olvet::model::model_types::ExtraFieldPair>{
                                    {"note", "x"}, {"olvet:shape:risk", "ordinary"}}));
  // Writing empty facts clears the shape pairs and adds none.
  r::set_issue_shape_facts(issue, {});
  EXPECT_EQ(issue.extra_fields, (std::vector<olvet::model::model_types::ExtraFieldPair>{{"note", "x"}}));
}

TEST(McpIssueProjection, ShapeFactsOutOfExtraFieldsAndExportMetadata) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // Shape pairs move into shape_facts, replacing whatever that key held, and source_file becomes
  // the document in export_metadata. A blank, missing or non-string source_file falls back to
  // issues-active.md. A shape pair without a string value is dropped and yields no fact, while
  // other odd elements stay. An extra_fields array left empty is removed.
  const Case cases[] = {
      {"facts and another field",
       R"({"id": "A-1", "source_file": "issues-backlog.md",
           "extra_fields": [["olvet:shape:execution", "mechanical"], ["olvet:mcp:mutation_id", "k"]]})",
       R"({"id": "A-1", "extra_fields": [["olvet:mcp:mutation_id", "k"]], "shape_facts": {"execution": "mechanical"},
           "export_metadata": {"authoritative": false, "document": "issues-backlog.md",
                               "export_path": "docs/issues/issues-backlog.md", "freshness": "unknown"}})"},
      {"only facts; a later pair wins",
       R"({"extra_fields": [["olvet:shape:risk", "ordinary"], ["olvet:shape:risk", "protected"], ["olvet:shape:scope"]],
           "shape_facts": "old", "source_file": "  "})",
       R"({"shape_facts": {"risk": "protected"},
           "export_metadata": {"authoritative": false, "document": "issues-active.md",
                               "export_path": "docs/issues/issues-active.md", "freshness": "unknown"}})"},
      {"empty and odd elements",
       R"({"extra_fields": [[], [1, "x"], "loose", ["olvet:shape:acceptance", 3]]})",
       R"({"extra_fields": [[], [1, "x"], "loose"],
           "export_metadata": {"authoritative": false, "document": "issues-active.md",
                               "export_path": "docs/issues/issues-active.md", "freshness": "unknown"}})"},
      {"an empty array goes", R"({"extra_fields": [], "source_file": 4})",
       R"({"export_metadata": {"authoritative": false, "document": "issues-active.md",
                               "export_path": "docs/issues/issues-active.md", "freshness": "unknown"}})"},
      {"a string stays", R"({"extra_fields": "text"})",
       R"({"extra_fields": "text", "export_metadata": {"authoritative": false, "document": "issues-active.md",
                               "export_path": "docs/issues/issues-active.md", "freshness": "unknown"}})"},
      {"not an object", R"(["extra_fields"])", R"(["extra_fields"])"},
  };
  for (const Case& c : cases) {
    Json value = Json::parse(c.in);
    r::qualify_one_issue_projection(value);
    // The comparison is of parsed values, so key order and spacing in the case texts do not
    // matter.
    EXPECT_EQ(value, Json::parse(c.out)) << c.name;
  }
}

TEST(McpIssueProjection, IndependentReviewIsExactlyReviewNeededAcceptance) {
  using Pairs = std::vector<olvet::model::model_types::ExtraFieldPair>;
  // The near misses are no facts at all, a value differing in one capital letter, and a key that
  // is only a prefix of the real one.
  EXPECT_FALSE(r::issue_needs_independent_review({}));
  EXPECT_FALSE(r::issue_needs_independent_review(Pairs{{"olvet:shape:acceptance", "Review_needed"}}));
  EXPECT_FALSE(r::issue_needs_independent_review(Pairs{{"olvet:shape:accept", "review_needed"}}));
  // The matching pair comes second, so the search must go past unrelated fields.
  EXPECT_TRUE(r::issue_needs_independent_review(Pairs{{"x", "y"}, {"olvet:shape:acceptance", "review_needed"}}));
}

}  // namespace
