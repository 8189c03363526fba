// The argument readers every tool handler reads through, their exact error texts, the
// near-miss hint of a missing field, and the small text rules the issue tools share.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/mcp/registry.hpp"

namespace {

namespace r = olvet::mcp::registry;
using Json = nlohmann::json;
namespace it = olvet::model::project_store::issue_types;

Json parse(const char* text) { return Json::parse(text); }

// Turns a success into a fixed text, so an input that was wrongly accepted shows up as an unequal
// string and error() is not called on a success.
std::string error_of(const r::ToolResult<std::string>& result) { return result.ok() ? "<ok>" : result.error().message; }

// A required text must be present, a string and not blank, but it is handed on untrimmed: "  ISS-1
// " keeps its spaces. Blank includes Unicode spaces such as U+2003. A null value counts as missing
// although its key is listed, and arguments that are not an object count as having no keys.
TEST(McpRequiredStr, PassesValuesAsSentAndNamesWhatIsMissing) {
  struct Case {
    const char* args;
    const char* field;
    const char* expected;  // the value, or the error message
    bool ok;
  };
  // The rows show where the hint stops. One affix before the field name is accepted after an
  // underscore, dot, slash or colon, whatever the case; new_issue_title has two and gets no hint.
  // A swap of two letters costs two edits, which is within the limit for the six letters of labels
  // but not for the five of title; the two-letter aa allows one. On a tie the first key in sorted
  // order wins: ab before ac, a/plan before x.plan.
  const Case cases[] = {
      {R"({"id": "  ISS-1 "})", "id", "  ISS-1 ", true},
      {R"({"id": " \t\u2003"})", "id", "field 'id' must not be empty", false},
      // Present with the wrong type: the type is what is wrong.
      {R"({"id": 5})", "id", "field 'id' must be a string, not number; send it as text in quotes", false},
      {R"({"id": ["ISS-1"]})", "id", "field 'id' must be a string, not array; send it as text in quotes",
       false},
      {R"({"id": null})", "id", "missing required field 'id' (received keys: id)", false},
      {R"({"ID": "x"})", "id", "missing required field 'id' (received keys: ID); did you mean 'ID'?", false},
      {"null", "id", "missing required field 'id' (received keys: none)", false},
      {"[1, 2]", "id", "missing required field 'id' (received keys: none)", false},
      {R"("id")", "id", "missing required field 'id' (received keys: none)", false},
      {"{}", "id", "missing required field 'id' (received keys: none)", false},
      // The hint: affix forms, then the edit distance within its limit.
      {R"({"issue_title": "x"})", "title",
       "missing required field 'title' (received keys: issue_title); did you mean 'issue_title'?", false},
      {R"({"new_issue_title": "x"})", "title",
       "missing required field 'title' (received keys: new_issue_title)", false},
      {R"({"titel": "x"})", "title", "missing required field 'title' (received keys: titel)", false},
      {R"({"lables": "x"})", "labels", "missing required field 'labels' (received keys: lables); did you mean 'lables'?",
       false},
      {R"({"ab": 1, "ac": 2})", "aa", "missing required field 'aa' (received keys: ab, ac); did you mean 'ab'?", false},
      {R"({"OLVET_Plan": 1})", "plan", "missing required field 'plan' (received keys: OLVET_Plan); did you mean 'OLVET_Plan'?",
       false},
      {R"({"x.plan": 1, "a/plan": 2})", "plan",
       "missing required field 'plan' (received keys: a/plan, x.plan); did you mean 'a/plan'?", false},
      {R"({"ns:plan": 1})", "plan", "missing required field 'plan' (received keys: ns:plan); did you mean 'ns:plan'?",
       false},
      {R"({"_plan": 1})", "plan", "missing required field 'plan' (received keys: _plan); did you mean '_plan'?", false},
      // Distances count Unicode scalars: "pl\u00e4n" is one substitution away.
      {R"({"pl\u00e4n": 1})", "plan", "missing required field 'plan' (received keys: pl\u00e4n); did you mean 'pl\u00e4n'?",
       false},
  };
  for (const Case& c : cases) {
    const auto got = r::required_str(parse(c.args), c.field);
    EXPECT_EQ(got.ok(), c.ok) << c.args;
    EXPECT_EQ(c.ok ? *got : error_of(got), c.expected) << c.args;
    // Every refusal in the table carries JSON-RPC's invalid params code and no extra data; only
    // the message differs.
    if (!got.ok()) {
      EXPECT_EQ(got.error().code, -32602);
      EXPECT_EQ(got.error().data, nullptr);
    }
  }
}

TEST(McpOptionalReaders, AbsorbWhatIsNotUsable) {
  const Json args = parse(R"({"s": "  x  ", "blank": "  ", "n": 3, "nul": null, "arr": ["a", 1, "", "a"], "str": "a"})");
  // Optional text is trimmed, unlike required text, and a value that is blank, of the wrong type
  // or absent yields no value instead of an error.
  EXPECT_EQ(r::optional_str(args, "s"), "x");
  EXPECT_EQ(r::optional_str(args, "blank"), std::nullopt);
  EXPECT_EQ(r::optional_str(args, "n"), std::nullopt);
  EXPECT_EQ(r::optional_str(args, "missing"), std::nullopt);
  // The array holds the text s, but only an object has fields, so nothing is found.
  EXPECT_EQ(r::optional_str(parse("[\"s\"]"), "s"), std::nullopt);
  // Elements that are not strings are dropped in silence, while empty texts and duplicates stay:
  // a, 1, empty, a becomes a, empty, a.
  EXPECT_EQ(r::opt_str_array(args, "arr"), (std::vector<std::string>{"a", "", "a"}));
  // A lone string is not wrapped into a list of one.
  EXPECT_EQ(r::opt_str_array(args, "str"), std::nullopt);
  EXPECT_EQ(r::opt_str_array(args, "nul"), std::nullopt);
}

TEST(McpOptionalU64, AcceptsOnlyNonNegativeIntegers) {
  // The result has two layers: the outer one tells whether the value was acceptable, the inner one
  // whether there was any. An absent field is a success with nothing inside.
  EXPECT_EQ(*r::optional_u64(parse("{}"), "n"), std::nullopt);
  EXPECT_EQ(*r::optional_u64(parse(R"({"n": 0})"), "n"), 0u);
  // 2^64 - 1, the largest value that fits.
  EXPECT_EQ(*r::optional_u64(parse(R"({"n": 18446744073709551615})"), "n"), 18446744073709551615u);
  // Built in C++ from an int, this value is stored as signed, while the parser stores non-negative
  // numbers as unsigned. Both kinds must be accepted.
  EXPECT_EQ(*r::optional_u64(Json{{"n", 7}}, "n"), 7u);  // a signed integer value
  // 1.0 and 1e3 are whole in value but parse as floating point, and so does 2^64, which no longer
  // fits an integer; all three are refused. An explicit null is refused too, unlike an absent
  // field.
  for (const char* bad : {R"({"n": 1.0})", R"({"n": -1})", R"({"n": "1"})", R"({"n": null})", R"({"n": true})",
                          R"({"n": 1e3})", R"({"n": 18446744073709551616})", R"({"n": [1]})"}) {
    const auto got = r::optional_u64(parse(bad), "n");
    ASSERT_FALSE(got.ok()) << bad;
    // Only the start and the end are compared, because the middle of the message depends on what
    // was sent.
    EXPECT_TRUE(got.error().message.starts_with("field 'n' must be a non-negative integer, not ")) << bad;
    EXPECT_TRUE(got.error().message.ends_with("; send a whole number without quotes")) << bad;
  }
}

TEST(McpRequiredStrArray, SaysWhatIsWrongWithTheList) {
  auto message = [](const char* args) {
    auto got = r::required_str_array(Json::parse(args), "files");
    return got.ok() ? std::string("<ok>") : got.error().message;
  };
  // An absent list and an empty one mean different things here: the message asks for [] to state
  // that there are none, and [] is accepted further down.
  EXPECT_EQ(message("{}"), "missing required field 'files' (use [] to assert none) (received keys: none)");
  EXPECT_EQ(message(R"({"file": []})"),
            "missing required field 'files' (use [] to assert none) (received keys: file); did you mean 'file'?");
  // Null is reported as a wrong type here, whereas the reader for a required text treats it as
  // missing.
  EXPECT_EQ(message(R"({"files": null})"),
            "field 'files' must be an array of strings, not null; send a JSON list of texts such as [\"a\"]");
  EXPECT_EQ(message(R"({"files": "a"})"),
            "field 'files' must be an array of strings, not string; send a JSON list of texts such as [\"a\"]");
  // One bad element fails the whole list and is named by its zero-based index, where the optional
  // reader would drop it.
  EXPECT_EQ(message(R"({"files": ["a", 1]})"),
            "field 'files[1]' must be a string, not number; send it as text in quotes");
  EXPECT_EQ(*r::required_str_array(parse(R"({"files": []})"), "files"), std::vector<std::string>());
  // Elements are kept as sent, with leading blanks and duplicates.
  EXPECT_EQ(*r::required_str_array(parse(R"({"files": [" a", " a"]})"), "files"),
            (std::vector<std::string>{" a", " a"}));
}

TEST(McpRejectUnknownKeys, ListsTheOthersSorted) {
  // The list of allowed keys for the calls below. Despite its name it holds one entry, zz.
  const std::string_view none[] = {"zz"};
  // An empty allowed list permits no key at all, so only an object without keys passes.
  EXPECT_FALSE(r::reject_unknown_keys(parse("{}"), {}).has_value());
  EXPECT_EQ(r::reject_unknown_keys(parse(R"({"b": 1, "a": 2})"), {})->message, "unsupported field(s): a, b");
  EXPECT_EQ(r::reject_unknown_keys(parse(R"({"zz": 1, "b": 1})"), none)->message, "unsupported field(s): b");
  EXPECT_FALSE(r::reject_unknown_keys(parse(R"({"zz": 1})"), none).has_value());
  // Arguments of another type are refused before any key is looked at, even an empty array or
  // null.
  EXPECT_EQ(r::reject_unknown_keys(parse("[]"), none)->message, "arguments must be an object");
  EXPECT_EQ(r::reject_unknown_keys(parse("null"), none)->message, "arguments must be an object");
}

TEST(McpTextRules, NoneSentinelScopeFieldAndRoutineLabel) {
  using L = std::vector<std::string>;
  // The word none, in any case, stands for an empty list only when it is the sole element. Next to
  // ux it is an ordinary entry, and with a leading blank it is not recognised, as nothing is
  // trimmed.
  EXPECT_EQ(r::normalize_none_sentinel({"NONE"}), L());
  EXPECT_EQ(r::normalize_none_sentinel({"none", "ux"}), (L{"none", "ux"}));
  EXPECT_EQ(r::normalize_none_sentinel({" none"}), L{" none"});
  EXPECT_EQ(r::normalize_none_sentinel({}), L());

  const std::string contract = "**Out of scope:** docs\n**Proof of done:** tests pass";
  EXPECT_EQ(r::extract_scope_field(contract, "Out of scope"), "docs");
  EXPECT_EQ(r::extract_scope_field(contract, "Proof of done"), "tests pass");
  // A heading that is not in the contract gives an empty text, not an error.
  EXPECT_EQ(r::extract_scope_field(contract, "Main surface"), "");

  it::IssueShapeFacts routine{it::ExecutionShape::Mechanical, it::ScopeShape::Closed, it::AcceptanceShape::Decisive,
                              it::RiskShape::Ordinary};
  // Differs from the routine facts in its scope alone, which is enough to lose the label.
  it::IssueShapeFacts open = routine;
  open.scope = it::ScopeShape::Open;
  L labels{"routine", "ui"};
  L unregistered;
  // The label is taken out of labels and recorded in unregistered. Calling again with the same
  // lists must change nothing, so the step can be repeated.
  EXPECT_TRUE(r::derive_routine_label(labels, unregistered, open, true));
  EXPECT_EQ(labels, L{"ui"});
  EXPECT_EQ(unregistered, L{"routine"});
  EXPECT_TRUE(r::derive_routine_label(labels, unregistered, open, true));
  EXPECT_EQ(unregistered, L{"routine"});  // once

  // The match is by exact case: Routine with a capital stays as it is and does not keep the
  // lowercase label from being added.
  labels = {"ui", "Routine"};
  unregistered = {};
  EXPECT_FALSE(r::derive_routine_label(labels, unregistered, routine, false));
  EXPECT_EQ(labels, (L{"ui", "Routine", "routine"}));
  EXPECT_EQ(unregistered, L());
}

TEST(McpToolError, AValidationCarriesEveryViolation) {
  using olvet::model::service::contract_validation::ValidationViolation;
  // The last three numbers are the actual length, the limit and the excess: 301 - 300 = 1.
  ValidationViolation counted{"title", "title is 301 chars; limit is 300 (over by 1). Trim it and retry.", 301, 300, 1};
  // A violation made from a message alone has no counts, so its JSON entry below has only field
  // and message, without null placeholders.
  const auto e = r::ToolError::validation({counted, ValidationViolation::from_message("plan", "Error: no plan")});
  EXPECT_EQ(e.code, -32602);
  EXPECT_EQ(e.message,
            "validation failed with 2 violation(s):\n- title is 301 chars; limit is 300 (over by 1). Trim it and "
            "retry.\n- Error: no plan");
  // ASSERT, because the next check dereferences the pointer.
  ASSERT_NE(e.data, nullptr);
  EXPECT_EQ(*e.data, parse(R"({"kind": "validation_failed", "violations": [
      {"field": "title", "message": "title is 301 chars; limit is 300 (over by 1). Trim it and retry.",
       "actual": 301, "limit": 300, "overage": 1},
      {"field": "plan", "message": "Error: no plan"}]})"));
}

}  // namespace
