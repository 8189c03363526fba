// Verification requirements, results, waivers and candidates kept as gate facts.
#include <gtest/gtest.h>

#include "src/model/gates.hpp"
#include "src/model/workspace.hpp"

namespace g = olvet::model::gates;
using olvet::model::model_types::Issue;
using olvet::model::workspace::Workspace;

namespace {

// Candidate that configured() freezes on the issue. Results and waivers naming it pass the
// commit/tree check; rows that need a mismatch change one of its two fields, such as {"c1", "t2"}.
const g::VerificationCandidate kCand{"c1", "t1"};

// The pairs become the issue's extra_fields in the order given, duplicates and malformed text
// included. A test can thus plant a fact that the operations would refuse to write. The workspace
// holds one issue, so an id other than ISS-1 is not found.
Workspace with_issue(std::vector<std::pair<std::string, std::string>> extra = {}) {
  Workspace ws;
  Issue issue;
  issue.id = "ISS-1";
  issue.extra_fields = std::move(extra);
  ws.issues.push_back(issue);
  return ws;
}

// Gives a reference into ws.issues, not a copy: edits through it change the workspace, and it
// dangles once that vector reallocates. The workspace must hold an issue, because front() on an
// empty vector is undefined.
Issue& issue_of(Workspace& ws) { return ws.issues.front(); }

// Folds success and refusal into one string, so that a table can carry both in a single expected
// column, with "ok" for success.
std::string message(const base::Status& s) { return s.ok() ? std::string("ok") : s.message(); }

// A workspace whose issue has the candidate and requirements a (required), inv (invariant), adv (advisory).
Workspace configured() {
  Workspace ws = with_issue();
  g::set_verification_candidate(issue_of(ws), kCand);
  // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which does not compile
  // in a function that returns a Workspace.
  EXPECT_TRUE(g::configure_verification_requirements(ws, "ISS-1",
                                                     {{"a", g::VerificationClass::Required},
                                                      {"inv", g::VerificationClass::Invariant},
                                                      {"adv", g::VerificationClass::Advisory}})
                  .ok());
  return ws;
}

}  // namespace

// Compares whole stored strings, so key order, the lack of spaces and the list order all belong to
// the stored format. Changing one of them breaks these checks even if the readers still cope.
TEST(VerificationFacts, StoredCompactInFieldOrder) {
  Workspace ws = configured();
  // The evidence goes in as "  exit 1\n" and is stored as "exit 1". The waiver below has to quote
  // the trimmed form.
  ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"a", false, kCand, "  exit 1\n"}).ok());
  // Refers to the issue inside ws, so the checks after the waiver see the changed facts without
  // fetching it again.
  const Issue& issue = issue_of(ws);
  EXPECT_EQ(g::issue_fact(issue, g::kVerificationCandidateFact), R"({"commit":"c1","tree":"t1"})");
  EXPECT_EQ(g::issue_fact(issue, g::kVerificationRequirementsFact),
            R"([{"name":"a","class":"required"},{"name":"inv","class":"invariant"},{"name":"adv","class":"advisory"}])");
  EXPECT_EQ(g::issue_fact(issue, g::kVerificationResultsFact),
            R"([{"name":"a","passed":false,"candidate":{"commit":"c1","tree":"t1"},"evidence":"exit 1"}])");
  // Unlike a result's evidence, the explanation keeps its outer spaces: " why " is stored and read
  // back as it was given.
  ASSERT_TRUE(g::approve_verification_waiver(ws, "ISS-1", {"a", kCand, "exit 1", " why ", "Ann"}).ok());
  EXPECT_EQ(g::issue_fact(issue, g::kVerificationWaiversFact),
            R"([{"name":"a","candidate":{"commit":"c1","tree":"t1"},"failed_evidence":"exit 1","explanation":" why ",)"
            R"("approved_by":"Ann"}])");
  // Every record reads back from its stored text.
  EXPECT_EQ(g::verification_waivers(issue).at(0).explanation, " why ");
  EXPECT_EQ(g::verification_requirements(issue).size(), 3u);
}

// The texts are planted straight into extra_fields, past the setters, so the readers alone decide
// what counts as a record.
TEST(VerificationFacts, ReadersRefuseWhatIsNotTheirRecord) {
  const char* unreadable[] = {
      R"({"commit":"c","tree":"t"} x)",             // trailing text
      R"({"commit":"c","commit":"d","tree":"t"})",  // a key twice
      R"({"commit":"c"})",                          // a key missing
      R"({"commit":1,"tree":"t"})",                 // a wrong type
      R"({"commit":"c","tree":"t")",                // cut short
      "",
      "\xff",
  };
  for (const char* text : unreadable) {
    Workspace ws = with_issue({{std::string(g::kVerificationCandidateFact), text}});
    // An unreadable candidate reads as nullopt, the same as having none; the reader gives no error
    // that a caller could tell apart.
    EXPECT_EQ(g::verification_candidate(issue_of(ws)), std::nullopt) << text;
  }
  // White space around the value and unknown keys are fine.
  Workspace ws = with_issue({{std::string(g::kVerificationCandidateFact), " {\"x\":[1],\"tree\":\"t\",\"commit\":\"c\"}\n"}});
  // The tree stands before the commit in this text, so the match shows that fields are found by
  // key and not by position.
  EXPECT_EQ(g::verification_candidate(issue_of(ws)), (g::VerificationCandidate{"c", "t"}));
  // Class words: exactly the three, as a string.
  for (const char* text : {R"([{"name":"a","class":"Required"}])", R"([{"name":"a","class":{"required":null}}])",
                           R"([{"name":"a","class":"gate"}])"}) {
    Workspace bad = with_issue({{std::string(g::kVerificationRequirementsFact), text}});
    // A list reader answers unreadable text with an empty list. verification_evaluation then sees
    // no requirements and reports nothing, as the end of FreezingAndEvaluation checks.
    EXPECT_TRUE(g::verification_requirements(issue_of(bad)).empty()) << text;
  }
}

// extra_fields is a list of pairs, so one key can occur twice. Reading stops at the first entry
// with the key, while clearing has to remove the later ones too, or an old result would surface
// once the first is gone.
TEST(VerificationFacts, FirstEntryIsReadAndSetEveryEntryCleared) {
  const std::string results = std::string(g::kVerificationResultsFact);
  // The second results entry is well formed. A reader that fell through the broken first one would
  // return one result instead of none.
  Workspace ws = with_issue({{"other", "1"},
                             {results, "not json"},
                             {"between", "2"},
                             {results, R"([{"name":"a","passed":true,"candidate":{"commit":"c1","tree":"t1"},"evidence":"e"}])"}});
  Issue& issue = issue_of(ws);
  // The first entry is unreadable, and the later one is never consulted.
  EXPECT_TRUE(g::verification_results(issue).empty());
  // The issue has no candidate yet, so this freeze counts as a change and drops the recorded
  // results.
  g::set_verification_candidate(issue, kCand);
  // Freezing cleared both results entries; the candidate was appended.
  ASSERT_EQ(issue.extra_fields.size(), 3u);
  // Four entries less two results plus one candidate makes three. The unrelated entries keep their
  // order.
  EXPECT_EQ(issue.extra_fields[0].first, "other");
  EXPECT_EQ(issue.extra_fields[1].first, "between");
  EXPECT_EQ(issue.extra_fields[2].first, g::kVerificationCandidateFact);
  // An unreadable candidate is overwritten in place.
  issue.extra_fields[2].second = "{";
  // An entry behind the candidate tells overwriting in place from erasing and appending: the
  // latter would put the candidate last, after "last".
  issue.extra_fields.emplace_back("last", "3");
  g::set_verification_candidate(issue, kCand);
  EXPECT_EQ(issue.extra_fields[2].second, R"({"commit":"c1","tree":"t1"})");
  EXPECT_EQ(issue.extra_fields.back().first, "last");
}

// The checks run in a fixed order: blank names over the whole list, then duplicates, then the
// issue lookup. In the second row the repeated "a" comes before " ", yet the blank name is
// reported; in the third the duplicate wins over the unknown issue. Names compare exactly, so "a",
// "A" and " a" are three names and that row gets as far as the lookup. Ids are case-sensitive as
// well.
TEST(VerificationOperations, ConfigureChecksNamesBeforeTheIssue) {
  using C = g::VerificationClass;
  struct Case {
    std::vector<g::VerificationRequirement> list;
    const char* id;
    const char* expected;
  } cases[] = {
      {{{"a", C::Required}, {"a", C::Advisory}}, "ISS-1", "verification requirement names must be unique"},
      {{{"a", C::Required}, {"a", C::Required}, {" ", C::Required}}, "ISS-1",
       "verification requirement names must be non-empty"},
      {{{"a", C::Required}, {"a", C::Required}}, "NOPE-1", "verification requirement names must be unique"},
      {{{"a", C::Required}, {"A", C::Required}, {" a", C::Required}}, "NOPE-1", "issue 'NOPE-1' not found"},
      {{{"a", C::Required}}, "iss-1", "issue 'iss-1' not found"},
  };
  for (const auto& c : cases) {
    Workspace ws = with_issue();
    // A full copy taken before the call, so the comparison after it catches even a partial write
    // by a refused configure.
    const Issue before = issue_of(ws);
    EXPECT_EQ(message(g::configure_verification_requirements(ws, c.id, c.list)), c.expected) << c.id;
    EXPECT_EQ(issue_of(ws), before);
  }

  // Configure replaces the list, clears results and waivers, keeps the candidate.
  Workspace ws = configured();
  // The failed result has to come first, because a waiver must quote a recorded failure.
  ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"a", false, kCand, "boom"}).ok());
  ASSERT_TRUE(g::approve_verification_waiver(ws, "ISS-1", {"a", kCand, "boom", "x", "Ann"}).ok());
  ASSERT_TRUE(g::configure_verification_requirements(ws, "ISS-1", {}).ok());
  // An empty list is accepted and stored as "[]", whereas the results and waivers facts are
  // removed outright and read as nullopt.
  EXPECT_EQ(g::issue_fact(issue_of(ws), g::kVerificationRequirementsFact), "[]");
  EXPECT_EQ(g::issue_fact(issue_of(ws), g::kVerificationResultsFact), std::nullopt);
  EXPECT_EQ(g::issue_fact(issue_of(ws), g::kVerificationWaiversFact), std::nullopt);
  EXPECT_EQ(g::verification_candidate(issue_of(ws)), kCand);
  // With no requirements there are no accepted names to list, so the message points to the
  // configure step instead.
  EXPECT_EQ(message(g::record_verification_result(ws, "ISS-1", {"a", true, kCand, "ok"})),
            "'a' is not a configured verification requirement; no verification requirements are configured; call "
            "olvet_verification with op='configure' before recording a result");
}

TEST(VerificationOperations, RecordRefusals) {
  Workspace ws = configured();
  // Replaces the three requirements from configured(). They are given as zeta, alpha so that the
  // refusal text "alpha, zeta" shows that it sorts the names.
  ASSERT_TRUE(g::configure_verification_requirements(
                  ws, "ISS-1", {{"zeta", g::VerificationClass::Required}, {"alpha", g::VerificationClass::Advisory}})
                  .ok());
  // Has neither a candidate nor requirements. Its row reports the missing candidate, so that check
  // comes before the one on the name.
  Workspace bare = with_issue();
  struct Case {
    // Lets a row pick one of the two workspaces above. It does not own it; both outlive the table.
    Workspace* ws;
    g::VerificationResult result;
    const char* expected;
  } cases[] = {
      {&ws, {" ", true, kCand, "e"}, "verification result needs a non-empty name and evidence"},
      {&ws, {"zeta", true, kCand, "\t"}, "verification result needs a non-empty name and evidence"},
      {&bare, {"zeta", true, kCand, "e"}, "ISS-1 has no frozen verification candidate"},
      {&ws, {"zeta", true, {"c1", "t2"}, "e"},
       "verification result does not match the current candidate commit/tree: it names commit=c1 tree=t2, but the "
       "candidate of ISS-1 is commit=c1 tree=t1; record the result against that candidate"},
      {&ws, {"c1x", true, {"c1", "t1"}, "e"},
       "'c1x' is not a configured verification requirement; accepted requirement names: alpha, zeta"},
  };
  for (auto& c : cases) {
    // Taken again for each row, since the rows share the two workspaces; a refusal that wrote
    // something would show up in its own row.
    const Issue before = issue_of(*c.ws);
    EXPECT_EQ(message(g::record_verification_result(*c.ws, "ISS-1", c.result)), c.expected);
    EXPECT_EQ(issue_of(*c.ws), before);
  }
  // One result per name: the newer replaces the older and moves to the end; evidence is trimmed.
  ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"zeta", false, kCand, "  first  "}).ok());
  ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"alpha", true, kCand, "a"}).ok());
  ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"zeta", true, kCand, "  ok  "}).ok());
  // The three calls give [zeta], then [zeta, alpha], then [alpha, zeta], with the second zeta's
  // passed flag and its evidence trimmed to "ok".
  const auto results = g::verification_results(issue_of(ws));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].name, "alpha");
  EXPECT_EQ(results[1], (g::VerificationResult{"zeta", true, kCand, "ok"}));
  EXPECT_EQ(g::issue_fact(issue_of(ws), g::kVerificationResultsFact), g::verification_json(results));
  // An unreadable results fact is replaced by the new one-element list.
  g::set_issue_fact(issue_of(ws), g::kVerificationResultsFact, "[oops");
  // "[oops" reads as an empty list, so the two earlier results are lost and one remains after this
  // call.
  ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"alpha", true, kCand, "b"}).ok());
  EXPECT_EQ(g::verification_results(issue_of(ws)).size(), 1u);
}

// Recording trims evidence but a waiver's quote is compared as given. " boom " is stored as "boom"
// and the quote "boom" matches it, while the quote "boom " does not. A waiver also needs a failed
// result, a requirement of class required and the frozen candidate.
TEST(VerificationOperations, WaiverBindsTheExactFailedEvidence) {
  struct Case {
    const char* name;
    g::VerificationResult recorded;
    g::VerificationWaiver waiver;
    const char* expected;
  } cases[] = {
      {"exact", {"a", false, kCand, " boom "}, {"a", kCand, "boom", "x", "Ann"}, "ok"},
      {"evidence quoted untrimmed", {"a", false, kCand, "boom"}, {"a", kCand, "boom ", "x", "Ann"},
       "waiver must bind the exact recorded failed required-check evidence"},
      {"the result passed", {"a", true, kCand, "boom"}, {"a", kCand, "boom", "x", "Ann"},
       "waiver must bind the exact recorded failed required-check evidence"},
      {"other evidence", {"a", false, kCand, "bang"}, {"a", kCand, "boom", "x", "Ann"},
       "waiver must bind the exact recorded failed required-check evidence"},
      {"an invariant", {"inv", false, kCand, "boom"}, {"inv", kCand, "boom", "x", "Ann"},
       "only a named required check can receive a waiver"},
      {"an advisory", {"adv", false, kCand, "boom"}, {"adv", kCand, "boom", "x", "Ann"},
       "only a named required check can receive a waiver"},
      {"no approver", {"a", false, kCand, "boom"}, {"a", kCand, "boom", "x", "  "},
       "waiver needs a name, failed evidence, explanation, and human approver"},
      {"another candidate", {"a", false, kCand, "boom"}, {"a", {"c2", "t1"}, "boom", "x", "Ann"},
       "waiver does not match the current candidate commit/tree: it names commit=c2 tree=t1, but the candidate of "
       "ISS-1 is commit=c1 tree=t1"},
  };
  for (const auto& c : cases) {
    // A new workspace for each row, so a result or waiver from an earlier row cannot decide a
    // later one.
    Workspace ws = configured();
    ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", c.recorded).ok()) << c.name;
    // Copied after the result is recorded, so the comparison below covers the waiver call alone.
    const Issue before = issue_of(ws);
    const auto status = g::approve_verification_waiver(ws, "ISS-1", c.waiver);
    EXPECT_EQ(message(status), c.expected) << c.name;
    // An accepted waiver changes the issue by design, so the unchanged check applies to refusals.
    if (!status.ok()) {
      EXPECT_EQ(issue_of(ws), before) << c.name;
    }
  }
}

TEST(VerificationCandidates, FreezingAndEvaluation) {
  // Freezing the same candidate keeps the evidence; any other clears it.
  for (const auto& next : {g::VerificationCandidate{"c1", "t1"}, g::VerificationCandidate{"c1", "t2"},
                           g::VerificationCandidate{"c2", "t1"}}) {
    // configured() froze c1/t1. The first candidate equals it and keeps the one result; the other
    // two differ in the tree or the commit alone and leave none, so both fields take part in the
    // comparison.
    Workspace ws = configured();
    ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"a", true, kCand, "ok"}).ok());
    g::set_verification_candidate(issue_of(ws), next);
    EXPECT_EQ(g::verification_results(issue_of(ws)).size(), next == kCand ? 1u : 0u) << next.tree;
    // Requirements belong to the issue and not to a candidate, so they survive each of the three
    // freezes.
    EXPECT_EQ(g::verification_requirements(issue_of(ws)).size(), 3u);
  }

  Workspace ws = configured();
  Issue& issue = issue_of(ws);
  // Messages follow the order of the requirements. The advisory 'adv' has no result either but is
  // left out, because it does not block.
  EXPECT_EQ(g::verification_evaluation(issue, kCand),
            (std::vector<std::string>{
                "required check 'a' has no result for this candidate (commit=c1 tree=t1); record it with `olvet "
                "verification record ISS-1 --name a --commit c1 --tree t1 --evidence \"<what ran>\"` (add --passed "
                "when it passed)",
                "integrity invariant 'inv' has no result for this candidate (commit=c1 tree=t1); record it with `olvet "
                "verification record ISS-1 --name inv --commit c1 --tree t1 --evidence \"<what ran>\"` (add --passed "
                "when it passed)"}));
  ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"a", false, kCand, "old"}).ok());
  ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"inv", false, kCand, "old"}).ok());
  // A failed advisory check adds no message to the evaluations below.
  ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"adv", false, kCand, "x"}).ok());
  ASSERT_TRUE(g::approve_verification_waiver(ws, "ISS-1", {"a", kCand, "old", "fine", "Ann"}).ok());
  // A waiver never excuses an invariant, even one written by hand for it.
  auto waivers = g::verification_waivers(issue);
  // approve_verification_waiver refuses an invariant, so this one is added to the list and stored
  // directly with set_issue_fact.
  waivers.push_back({"inv", kCand, "old", "fine", "Ann"});
  EXPECT_EQ(g::verification_json(waivers),
            "[" + g::verification_json(waivers[0]) + "," + g::verification_json(waivers[1]) + "]");
  g::set_issue_fact(issue, g::kVerificationWaiversFact, g::verification_json(waivers));
  EXPECT_EQ(g::verification_evaluation(issue, kCand),
            (std::vector<std::string>{"integrity invariant 'inv' failed for this candidate"}));
  // Recorded again with other evidence: the waiver no longer binds; with the old evidence it does again.
  ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"a", false, kCand, "new"}).ok());
  // With the invariant passing, 'a' is the one message left. Its evidence is now "new" while the
  // stored waiver still quotes "old".
  ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"inv", true, kCand, "ok"}).ok());
  EXPECT_EQ(g::verification_evaluation(issue, kCand),
            (std::vector<std::string>{"required check 'a' failed without an exact human-approved waiver"}));
  ASSERT_TRUE(g::record_verification_result(ws, "ISS-1", {"a", false, kCand, "old"}).ok());
  // Recording a result leaves the waivers in place, so the one approved for "old" applies again
  // without a new approval.
  EXPECT_TRUE(g::verification_evaluation(issue, kCand).empty());
  // Evidence recorded for another candidate counts as none.
  EXPECT_EQ(g::verification_evaluation(issue, {"c9", "t9"}).size(), 2u);
  // No requirements, or an unreadable list: verified.
  g::set_issue_fact(issue, g::kVerificationRequirementsFact, "{]");
  // The unreadable list reads as empty, so no requirement is left to report on.
  EXPECT_TRUE(g::verification_evaluation(issue, kCand).empty());
}

TEST(VerificationClassWords, ParseTrimsButMatchesExactly) {
  // Dereferencing is fine here because the word is valid. Outer blanks are dropped but case
  // counts, and the refusal quotes the trimmed word: " Required " is reported as 'Required'.
  EXPECT_EQ(*g::parse_verification_class("  required "), g::VerificationClass::Required);
  EXPECT_EQ(*g::parse_verification_class("invariant"), g::VerificationClass::Invariant);
  EXPECT_EQ(g::parse_verification_class(" Required ").message(),
            "verification class must be invariant, required, or advisory; got 'Required'");
}
