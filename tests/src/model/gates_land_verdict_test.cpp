// The land verdict's JSON per outcome, the reinstall fact of a landing in the program's own
// source repository, and the check of a landed issue's recorded identity.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "src/model/gates.hpp"
#include "tests/src/model/gates_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace g = olvet::model::gates;
using base::json::Json;

// Returns the object's keys in iteration order, which the test compares position by position with
// a sorted list.
std::vector<std::string> keys(const Json& j) {
  std::vector<std::string> out;
  for (const auto& [key, value] : j.items()) out.push_back(key);
  return out;
}

// Fixes which JSON keys appear for each outcome. The whole key list is compared, so an extra key
// fails the test just as a missing one does.
TEST(LandVerdictJson, PresenceRulesPerOutcome) {
  const g::ScopeView scope{"PASS", 1, 1, {"src/a.rs"}, {"root"}};
  const g::VerificationCandidate candidate{"c0ffee", "7ree"};
  const g::ReinstallFact reinstall{true, "this land changed source in the repository that built the running binary",
                                   "olvet reinstall"};
  struct Case {
    const char* outcome;
    g::LandVerdict verdict;
    std::vector<std::string> keys;
  };
  // These ten keys are expected in every outcome. An unset scope or correctness_gate therefore
  // keeps its key and is written as null, while the optional parts below lose their key
  // altogether.
  const std::vector<std::string> always = {"blocked",  "correctness_gate", "dirty_tree", "kestrune_verification",
                                           "lifecycle", "reasons",         "resolution_contract",
                                           "scope",    "scope_contract",   "status"};
  // Sorting is needed because the vectors are compared by position: "reinstall", for example, has
  // to land between "reasons" and "resolution_contract".
  const auto with = [&](std::vector<std::string> extra) {
    extra.insert(extra.end(), always.begin(), always.end());
    std::sort(extra.begin(), extra.end());
    return extra;
  };
  // blocked is computed before status is moved into the verdict; after the move the comparison
  // would read a moved-from string.
  const auto verdict = [](std::string status, std::vector<std::string> reasons, std::vector<std::string> deferred) {
    g::LandVerdict v;
    v.blocked = status == "BLOCKED";
    v.status = std::move(status);
    v.reasons = std::move(reasons);
    v.not_evaluated = std::move(deferred);
    v.lifecycle = {"ACTIVE", "absent", std::nullopt, std::nullopt};
    return v;
  };
  // An empty deferred list must drop not_evaluated, as the direct landing and the failed
  // integration show. A blocked status alone therefore does not bring that key in.
  Case cases[] = {
      {"gates blocked", verdict("BLOCKED", {"r"}, g::gates_deferred_before_commit()), with({"not_evaluated"})},
      {"direct landing", verdict("LANDED", {}, {}), with({"reinstall"})},
      {"new candidate", verdict("PENDING_VERIFICATION", {}, g::gates_deferred_before_integration()),
       with({"not_evaluated", "verification_candidate"})},
      {"verification unmet", verdict("BLOCKED", {"u"}, g::gates_deferred_before_integration()),
       with({"not_evaluated", "verification_candidate", "advisories"})},
      {"integration failed", verdict("BLOCKED", {"i"}, {}), with({"verification_candidate"})},
      {"landed from worktree", verdict("LANDED", {}, {}), with({"integration"})},
  };
  // The remaining fields are filled in by position, so adding or reordering a case above means
  // renumbering these assignments. reinstall, verification_candidate, advisories and integration
  // each match an extra key named in that case's with() call.
  cases[0].verdict.scope = scope;
  cases[1].verdict.correctness_gate = "no legacy";
  cases[1].verdict.reinstall = reinstall;
  cases[2].verdict.verification_candidate = candidate;
  cases[2].verdict.scope = scope;
  cases[3].verdict.verification_candidate = candidate;
  cases[3].verdict.advisories = {"advisory (FIX-201): 1"};
  cases[4].verdict.verification_candidate = candidate;
  cases[5].verdict.integration = "candidate already integrated";
  cases[5].verdict.scope = scope;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    Json j;
    to_json(j, c.verdict);
    EXPECT_EQ(keys(j), c.keys) << j.dump();
    EXPECT_EQ(j["scope"].is_null(), !c.verdict.scope);
    EXPECT_EQ(j["correctness_gate"].is_null(), !c.verdict.correctness_gate);
    EXPECT_EQ(j["blocked"], c.verdict.status == "BLOCKED");
  }
  Json j;
  to_json(j, cases[1].verdict);
  EXPECT_EQ(j["reinstall"].dump(),
            R"({"reason":"this land changed source in the repository that built the running binary",)"
            R"("remedy":"olvet reinstall","required":true})");
  // This verdict never set its verification or scope contract, so these two checks fix the JSON of
  // the default values: state "missing", and a complete contract with nothing missing.
  EXPECT_EQ(j["kestrune_verification"].dump(), R"({"state":"missing"})");
  EXPECT_EQ(j["scope_contract"].dump(), R"({"complete":true,"missing":[]})");
  to_json(j, cases[2].verdict);
  EXPECT_EQ(j["verification_candidate"].dump(), R"({"commit":"c0ffee","tree":"7ree"})");
}

// The arguments are the directory of the landing, the source checkout and whether anything
// changed. A fact comes back when the first two belong to the same repository and the change flag
// is true.
TEST(ReinstallFact, OnlyForAChangedOwnSourceRepository) {
  git_test::GitRepo source;  // stands for the checkout the program was built from
  git_test::GitRepo other;
  morvex_test::TempRepo links;
  fs::create_directory_symlink(source.root, links.root / "via-link");
  fs::create_directories(source.root / "src/deep");
  // The path differs from source.root twice over, going through a symlink and two directories
  // down, so comparing the path text alone would miss the match.
  const auto fact = g::reinstall_fact_for_landed_change(links.root / "via-link" / "src/deep", source.root, true);
  ASSERT_TRUE(fact);
  EXPECT_EQ(*fact, (g::ReinstallFact{true, "this land changed source in the repository that built the running binary",
                                     "olvet reinstall"}));
  EXPECT_FALSE(g::reinstall_fact_for_landed_change(source.root, source.root, false)) << "nothing changed";
  EXPECT_FALSE(g::reinstall_fact_for_landed_change(other.root, source.root, true));
  EXPECT_FALSE(g::reinstall_fact_for_landed_change(links.root, source.root, true)) << "no repository there";
  // "gone" is never created, so a source checkout that no longer exists yields no fact instead of
  // an error.
  EXPECT_FALSE(g::reinstall_fact_for_landed_change(source.root, links.root / "gone", true));
}

// The recorded commit must resolve, carry the recorded tree and be HEAD or an ancestor of it. The
// cases below break these conditions in turn.
TEST(LandingIdentity, VerifiedOnlyWhileItHoldsOnThisBranch) {
  git_test::GitRepo repo;
  const std::string landed = git_test::git(repo.root, {"rev-parse", "HEAD"});
  const std::string tree = git_test::git(repo.root, {"rev-parse", "HEAD^{tree}"});
  EXPECT_TRUE(g::landing_identity_verified(repo.root, landed, tree)) << "HEAD itself";
  git_test::OriginFixture::commit_file(repo.root, "b.txt", "b\n", "later");
  EXPECT_TRUE(g::landing_identity_verified(repo.root, landed, tree)) << "an ancestor of HEAD";
  // The commit is still an ancestor here, but the tree is that of the later commit, which added
  // b.txt, so the pair no longer matches.
  EXPECT_FALSE(g::landing_identity_verified(repo.root, landed, git_test::git(repo.root, {"rev-parse", "HEAD^{tree}"})));
  // Branching from landed gives a commit that exists in this repository with a matching tree but
  // is not reachable from main. Ancestry is then the one condition that fails.
  git_test::git(repo.root, {"switch", "-q", "-c", "side", landed});
  const std::string side = git_test::OriginFixture::commit_file(repo.root, "c.txt", "c\n", "side");
  git_test::git(repo.root, {"switch", "-q", "main"});
  EXPECT_FALSE(g::landing_identity_verified(repo.root, side, git_test::git(repo.root, {"rev-parse", "side^{tree}"})))
      << "not on this branch's history";
  EXPECT_FALSE(g::landing_identity_verified(repo.root, std::string(40, 'e'), tree)) << "does not resolve";
  // Git would take this text as an option and write its output to a file named x, so the test
  // checks both the refusal and that no such file appears.
  EXPECT_FALSE(g::landing_identity_verified(repo.root, "--output=x", tree));
  EXPECT_FALSE(fs::exists(repo.root / "x")) << "a hand-edited fact is never an option";
  morvex_test::TempRepo nowhere;
  // The ids are real but belong to another repository; a directory without them gives false as
  // well.
  EXPECT_FALSE(g::landing_identity_verified(nowhere.root, landed, tree));
}

}  // namespace
