/*
 * Checks how issue text is read as labelled contract fields and which size limits and path rules
 * apply to it. Field tests go from a single label, through the reason a near miss is refused, to
 * the report over a whole contract. Budget tests then measure titles, whole contracts and single
 * field values, and look at both the message and the JSON of a violation. The tests share no
 * state: they pass text in and compare exact wording, so changing a message means changing it here
 * too.
 */
#include "src/model/service/contract_validation.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/model/service/validation.hpp"

namespace {

namespace cv = olvet::model::service::contract_validation;
namespace validation = olvet::model::service::validation;

constexpr std::string_view kChange = "Concrete change";

// Checks presence, and for absent fields also the explanation. No explanation means the text holds
// nothing close enough to the label to be worth a hint.
TEST(ContractFields, PresenceAndNearMisses) {
  struct Case {
    const char* text;
    bool present;
    std::optional<std::string> reason;
  };
  const std::string empty_reason = "`Concrete change` is present but its value is empty";
  // Labels match without regard to case, with the colon inside or outside the bold marks, and with
  // a note in brackets before it. The value may start on the next line, but a line that is itself
  // a field header ends it, so `**Main surface:** cli` leaves the field empty. A plural label is a
  // different label and gets no hint.
  const Case cases[] = {
      {"**Concrete change:**\n- add the flag", true, std::nullopt},
      {"**Concrete change:**\n**Main surface:** cli", false, empty_reason},
      {"**Concrete change:**", false, empty_reason},
      {"**Concrete change:**\n\n   \n", false, empty_reason},
      {"## Concrete change\nadd it", false,
       "`Concrete change` appears as a Markdown heading; write it as a `**Concrete change:** value` field"},
      {"Concrete change - add it", false, "`Concrete change` is present but missing the `:` after the label"},
      {"**Concrete changes:** add it", false, std::nullopt},
      {"concrete CHANGE: add it", true, std::nullopt},
      {"**Concrete change**: add it", true, std::nullopt},
      {"Concrete change (short): add it\r", true, std::nullopt},
      {"Concrete change:\r\nNote: not a value", false, empty_reason},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cv::field_present(c.text, kChange), c.present) << c.text;
    if (!c.present) {
      EXPECT_EQ(cv::near_miss_reason(c.text, kChange), c.reason) << c.text;
    }
  }
  // A missing field is listed with its near-miss reason after a dash where there is one, and by
  // its bare name otherwise.
  EXPECT_EQ(cv::missing_fields_report("**Concrete change:**\n**Main surface:** cli", {"Concrete change", "Why"}),
            "  - Concrete change — " + empty_reason + "\n  - Why");
  EXPECT_EQ(cv::missing_fields_report("**Concrete changes:** x", {"Concrete change"}), "  - Concrete change");

  const auto check = cv::validate_scope_contract("**Concrete change:** a\n**Proof of done:** b");
  EXPECT_FALSE(check.complete);
  // Missing fields come in the contract's own order, the one contract_example prints below,
  // whatever the order in the text.
  EXPECT_EQ(check.missing, (std::vector<std::string>{"Main surface", "Out of scope"}));
  EXPECT_TRUE(cv::validate_resolution_contract("What changed: a\nWhy: b\nVerification: c\nHandoff: d").complete);
  EXPECT_EQ(cv::contract_example(cv::SCOPE_CONTRACT_FIELDS),
            "**Concrete change:** <...>\n**Main surface:** <...>\n**Proof of done:** <...>\n**Out of scope:** <...>");
}

TEST(ContractFields, FieldHeaders) {
  // A header needs a short label that starts with a letter, and letters outside ASCII count.
  // Bullets, leading digits, an empty label and sentence punctuation before the colon all rule a
  // line out. This matters because a header ends the value of the field above it.
  const std::pair<const char*, bool> cases[] = {
      {"Note: text", true},         {"**Why:** because", true}, {"- Note: item", false},
      {"* Note: item", false},      {"e.g. this: that", false}, {"1st: item", false},
      {":x", false},                {"Über: ja", true},         {"A very long header that goes on: x", false},
      {"Done! Then: x", false},     {"  Handoff: x  ", true},   {"no colon here", false},
  };
  for (const auto& [line, header] : cases) EXPECT_EQ(cv::looks_like_field_header(line), header) << line;
}

TEST(Budgets, TitlesCountCodePoints) {
  EXPECT_TRUE(cv::title_budget_violations(std::string(300, 'a')).empty());
  std::string wide;
  // Each of these letters takes two bytes in UTF-8, so 600 bytes must still count as 300. The
  // spaces added below are trimmed before counting.
  for (int i = 0; i < 300; ++i) wide += "é";
  EXPECT_TRUE(cv::check_title_budget("  " + wide + "  ").ok());
  EXPECT_EQ(cv::check_title_budget(std::string(301, 'a')).message(),
            "validation failed with 1 violation(s):\n- title is 301 chars; limit is 300 (over by 1). Trim it and retry.");
  EXPECT_EQ(validation::validate_title("  ").message(), "Issue title cannot be empty");
  // Validation returns the trimmed title, and callers should keep that value instead of their
  // input.
  EXPECT_EQ(validation::validate_title("  Fix it \n").value(), "Fix it");
  EXPECT_FALSE(validation::validate_title(std::string(301, 'a')).ok());
}

TEST(Budgets, ContractsAndFieldsInOrder) {
  const std::string at_limit = "**Concrete change:**" + std::string(4000 - 3, 'x');  // "** " plus the rest
  EXPECT_TRUE(cv::contract_field_budget_violations(at_limit, cv::SCOPE_CONTRACT_FIELDS).empty());
  // Exactly 20000 is still within the limit for the whole contract, and text without any label has
  // no field to measure.
  EXPECT_TRUE(cv::contract_field_budget_violations(std::string(20000, 'x'), cv::SCOPE_CONTRACT_FIELDS).empty());

  const std::string big(4500, 'y');
  // The four long runs alone add up to 20000, so the labels push the whole contract over its
  // limit. The `Note:` line closes the first value, which keeps the 6000 z's out of every field.
  const std::string text = "**Concrete change:** " + big + "\nNote: ends the value\n" + std::string(6000, 'z') +
                           "\n**Out of scope:** " + big + "\n1. not a header\n" + std::string(5000, 'w');
  const auto violations = cv::contract_field_budget_violations(text, cv::SCOPE_CONTRACT_FIELDS);
  ASSERT_EQ(violations.size(), 3u);
  // The whole contract is reported first, then the fields in contract order.
  EXPECT_EQ(violations[0].field, "contract");
  EXPECT_EQ(violations[1].field, "concrete_change");
  // The value is measured from just after the colon, so the closing `**` and the space count: 3 +
  // 4500 = 4503.
  EXPECT_EQ(violations[1].actual, 4503u);
  EXPECT_EQ(violations[2].field, "out_of_scope");
  // A line starting with a digit is no header, so the value runs on to the end: closing marks,
  // y's, newline, the 15 characters of "1. not a header", newline and w's make 9520.
  EXPECT_EQ(violations[2].actual, 3u + 4500 + 1 + 15 + 1 + 5000);
  EXPECT_EQ(violations[1].message, "contract field 'Concrete change' is 4503 chars; limit is 4000 (over by 503). Trim "
                                   "it and retry.");
  EXPECT_TRUE(cv::check_contract_field_budgets(text, cv::SCOPE_CONTRACT_FIELDS)
                  .message()
                  .starts_with("validation failed with 3 violation(s):\n- contract is "));

  // ordered_json keeps insertion order, so the dump pins the order of the keys as well as their
  // values.
  nlohmann::ordered_json json = violations[1];
  EXPECT_EQ(json.dump(), R"({"field":"concrete_change","message":")" + violations[1].message +
                             R"(","actual":4503,"limit":4000,"overage":503})");
  // A violation built from a message alone has no measurements, and its JSON leaves those keys out
  // instead of writing null.
  json = cv::ValidationViolation::from_message("title", "bad");
  EXPECT_EQ(json.dump(), R"({"field":"title","message":"bad"})");
}

TEST(DocumentTargets, NormalisedOrRefused) {
  // Backslashes become slashes and `.md` is added when it is absent.
  EXPECT_EQ(validation::validate_document_target("team\\notes").value(), "team/notes.md");
  // A `.` segment is refused only at the start, as in './x' below. Inside a path it is accepted
  // and kept as written.
  EXPECT_EQ(validation::validate_document_target("a/./b.md").value(), "a/./b.md");
  EXPECT_EQ(validation::validate_document_target(" ").message(), "Document target cannot be empty");
  EXPECT_EQ(validation::validate_document_target("./x").message(),
            "Illegal document target './x': current-directory segments are not allowed");
  EXPECT_EQ(validation::validate_document_target("a/../b").message(),
            "Illegal document target 'a/../b': parent-directory segments are not allowed");
  // The leading space does not hide the absolute path, yet the message quotes the target exactly
  // as it was given.
  EXPECT_EQ(validation::validate_document_target(" /etc/x").message(),
            "Illegal document target ' /etc/x': absolute paths are not allowed");
}

}  // namespace
