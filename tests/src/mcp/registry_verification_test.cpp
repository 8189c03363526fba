// The verification tool on an issue's frozen candidate, and the restore tool on landed
// issues made from real commits: refusals, a restore that reopens what it undoes, a stale
// head, and refusals that write nothing.
#include "src/mcp/family_fixture.hpp"
#include "src/mcp/registry_family.hpp"
#include <chrono>

#include "src/model/gates.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/plan.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/git_remote/origin_fixture.hpp"

namespace {

using family_test::Family;
using family_test::Json;
using olvet::model::workspace::Workspace;
using git_test::git;
namespace fs = std::filesystem;
namespace gates = olvet::model::gates;

// Drives two tools through their whole cycle on real projects. Verification configures
// requirements for an issue's candidate, records results against that candidate and waives a
// failed one; restore previews and applies a return to the commit where an issue landed. Each
// fixture prepares its issues in creation order, and the tests rely on that order when they read
// issue 0 or 1 back. Within a test the calls share one store, so later expectations depend on
// earlier calls. Refusals are followed by state comparisons where nothing may have been written.
struct VerificationToolTest : ::testing::Test {
  Family f;
  std::string frozen, loose;

  void SetUp() override {
    ASSERT_TRUE(olvet::model::plan::AllPlans::new_plan(f.root(), "Home").ok());
    frozen = f.new_issue("Frozen", "Home");
    loose = f.new_issue("Loose", "Home");
    // The workspace is loaded after both issues exist, so that saving it keeps them. Issue 0 is
    // the frozen one, and the loose one stays without a candidate on purpose.
    auto ws = Workspace::load(f.root());
    ASSERT_TRUE(ws.ok());
    // "c1" and "t1" are not real git objects. The verification calls compare them as text with
    // what the caller sends, so no commit is needed in this fixture.
    ws->issues.at(0).extra_fields.push_back({std::string(gates::kVerificationCandidateFact),
                                             R"({"commit":"c1","tree":"t1"})"});
    ASSERT_TRUE(ws->save().ok());
  }
  Json verification(Json args) const { return f.value("olvet_verification", std::move(args)); }
  std::string verification_error(Json args) const { return f.error("olvet_verification", std::move(args)); }
  Json configure(Json requirements) const {
    return Json{{"op", "configure"}, {"id", frozen}, {"requirements", std::move(requirements)}};
  }
  // The passed argument is JSON rather than a bool so that a test can send a wrong type. The
  // default evidence is padded to show that the reply echoes it as sent.
  Json record(const std::string& name, Json passed, const std::string& tree = "t1",
              const std::string& evidence = " ran it ") const {
    return Json{{"op", "record"}, {"id", frozen}, {"name", name}, {"passed", std::move(passed)},
                {"commit", "c1"}, {"tree", tree}, {"evidence", evidence}};
  }
  // Reads the first issue's extra fields from disk in their stored order, which makes two
  // snapshots comparable with one equality.
  std::vector<std::string> fields() const {
    auto ws = Workspace::load(f.root());
    std::vector<std::string> out;
    for (const auto& [k, v] : ws->issues.at(0).extra_fields) out.push_back(k + "=" + v);
    return out;
  }
};

TEST_F(VerificationToolTest, ConfigureRecordAndWaiveWithTheirRefusals) {
  EXPECT_EQ(verification_error({{"op", "configure"}, {"id", frozen}}),
            "missing required field 'requirements' (received keys: id)");
  const auto before = fields();
  // Class words are case-sensitive, so "Required" is refused. Names must be unique even when the
  // classes differ. The last case has both a repeated name and a blank one and is refused for the
  // blank, so emptiness is reported before duplicates.
  const std::vector<std::pair<Json, std::string>> refusals = {
      {Json::array({"lint"}), "each requirement needs string 'name'"},
      {Json::array({{{"name", "lint"}}}), "each requirement needs string 'class'"},
      {Json::array({{{"name", "lint"}, {"class", "Required"}}}),
       "verification class must be invariant, required, or advisory; got 'Required'"},
      {Json::array({{{"name", "lint"}, {"class", "required"}}, {{"name", "lint"}, {"class", "advisory"}}}),
       "verification requirement names must be unique"},
      {Json::array({{{"name", "a"}, {"class", "advisory"}}, {{"name", "a"}, {"class", "advisory"}},
                    {{"name", "  "}, {"class", "advisory"}}}),
       "verification requirement names must be non-empty"},
  };
  for (const auto& [requirements, message] : refusals) {
    EXPECT_EQ(verification_error(configure(requirements)), message) << requirements;
  }
  // Not one of the refused configurations may have touched the issue's stored facts.
  EXPECT_EQ(fields(), before);

  // An empty list is a valid configuration, and recording afterwards meets the same refusal as if
  // nothing had been configured.
  EXPECT_EQ(verification(configure(Json::array())), (Json{{"id", frozen}, {"requirements", Json::array()}}));
  EXPECT_EQ(verification_error(record("x", false)),
            "'x' is not a configured verification requirement; no verification requirements are configured; call "
            "olvet_verification with op='configure' before recording a result");
  // The class is trimmed but the name is not: " required " is stored as "required", while "unit"
  // and " unit" remain two separate requirements.
  EXPECT_EQ(verification(configure(Json::array({{{"name", "unit"}, {"class", " required "}},
                                                 {{"name", "e2e"}, {"class", "advisory"}},
                                                 {{"name", " unit"}, {"class", "invariant"}}}))),
            Json::parse(R"({"id":")" + frozen + R"(","requirements":[{"class":"required","name":"unit"},)"
                        R"({"class":"advisory","name":"e2e"},{"class":"invariant","name":" unit"}]})"));
  // The accepted names appear in sorted order, not in the order of configuration. The double space
  // after the colon is the leading space of " unit", which sorts first.
  EXPECT_EQ(verification_error(record("lint", true)),
            "'lint' is not a configured verification requirement; accepted requirement names:  unit, e2e, unit");
  EXPECT_EQ(verification_error(record("unit", "yes")),
            "field 'passed' must be a boolean, not string; send true or false without quotes");
  // The commit matches and only the tree differs, which is enough to refuse the result.
  EXPECT_EQ(verification_error(record("unit", true, "t2")),
            "verification result does not match the current candidate commit/tree: it names commit=c1 tree=t2, but "
            "the candidate of " + frozen + " is commit=c1 tree=t1; record the result against that candidate");
  // The loose issue has no requirements either, so this message shows that the candidate is
  // checked first.
  Json no_candidate = record("unit", true);
  no_candidate["id"] = loose;
  EXPECT_EQ(verification_error(no_candidate), loose + " has no frozen verification candidate");

  EXPECT_EQ(verification(record("unit", false)),
            Json::parse(R"({"id":")" + frozen + R"(","result":{"candidate":{"commit":"c1","tree":"t1"},)"
                        R"("evidence":" ran it ","name":"unit","passed":false}})"));
  // Recording the same name again for the same candidate replaces the earlier result, so one
  // result is left, now with the newer evidence.
  ASSERT_TRUE(verification(record("unit", false, "t1", " failed twice ")).is_object());
  ASSERT_EQ(gates::verification_results(Workspace::load(f.root())->issues.at(0)).size(), 1u);

  // Builds a waiver that is valid except for the name and the evidence, the two parts that the
  // cases vary.
  auto waive = [&](const std::string& name, const std::string& failed) {
    return Json{{"op", "waive"}, {"id", frozen}, {"name", name}, {"commit", "c1"}, {"tree", "t1"},
                {"failed_evidence", failed}, {"explanation", "flaky runner"}, {"approved_by", "Ada"}};
  };
  // The evidence must match the recorded text in its trimmed form. The padded text is refused even
  // though it was sent that way when recording, and "failed twice" is accepted below.
  EXPECT_EQ(verification_error(waive("unit", " failed twice ")),
            "waiver must bind the exact recorded failed required-check evidence");
  // "e2e" is advisory and " unit" is an invariant, and only a requirement of class required can be
  // waived.
  EXPECT_EQ(verification_error(waive("e2e", "failed twice")), "only a named required check can receive a waiver");
  EXPECT_EQ(verification_error(waive(" unit", "failed twice")), "only a named required check can receive a waiver");
  const Json waived = verification(waive("unit", "failed twice"));
  EXPECT_EQ(waived.at("waiver").at("approved_by"), "Ada");
  EXPECT_EQ(waived.at("waiver").at("candidate"), (Json{{"commit", "c1"}, {"tree", "t1"}}));
  ASSERT_EQ(gates::verification_waivers(Workspace::load(f.root())->issues.at(0)).size(), 1u);

  // Configuring again drops every result and waiver.
  ASSERT_TRUE(verification(configure(Json::array({{{"name", "unit"}, {"class", "required"}}}))).is_object());
  // The issue is copied out, because the loaded workspace is a temporary that ends with this
  // statement.
  const auto issue = Workspace::load(f.root())->issues.at(0);
  EXPECT_TRUE(gates::verification_results(issue).empty());
  EXPECT_TRUE(gates::verification_waivers(issue).empty());
  // An op that the tool does not know is still classed as mutating, so it is not mistaken for a
  // read.
  EXPECT_TRUE(mcp_test::Json(family_test::mutates("olvet_verification", Json{{"op", "nope"}})).get<bool>());
}

// A repository without a remote where ISS-A landed at one commit and ISS-B at the next.
struct RestoreToolTest : ::testing::Test {
  Family f;
  std::string landed, later, target, head;

  void SetUp() override {
    ASSERT_TRUE(olvet::model::plan::AllPlans::new_plan(f.root(), "Home").ok());
    landed = f.new_issue("Landed", "Home");
    later = f.new_issue("Later", "Home");
    // The two landings are separate commits that each add one file. Going back to the first
    // therefore changes exactly b.txt.
    git_test::OriginFixture::commit_file(f.root(), "landed.txt", "landed\n", "land A\n\nIssue: " + landed);
    target = git(f.root(), {"rev-parse", "HEAD"});
    git_test::OriginFixture::commit_file(f.root(), "b.txt", "b\n", "land B\n\nIssue: " + later);
    head = git(f.root(), {"rev-parse", "HEAD"});
    auto ws = Workspace::load(f.root());
    ASSERT_TRUE(ws.ok());
    // The landings are simulated: each issue is marked done and given the commit it landed at,
    // together with that commit's tree as git resolves it.
    for (auto& issue : ws->issues) {
      issue.status = olvet::model::model_types::Status::Done;
      const std::string commit = issue.id == landed ? target : head;
      issue.set_land_fact(gates::kLandCommitFact, commit);
      issue.set_land_fact(gates::kLandTreeFact, git(f.root(), {"rev-parse", commit + "^{tree}"}));
    }
    ASSERT_TRUE(ws->save().ok());
    // The loader fills the closed times of the issues just marked done; a preview would.
    ASSERT_TRUE(Workspace::load_with_recorded_timestamps(f.root()).ok());
    // Publishes the prepared store before a test begins. HEAD has to stay at the commit saved in
    // head, because the tests pass that value as the expected head.
    const auto published = olvet::model::git_remote::store::commit_store_mutation_inner_with_timeout(
        f.root(), "setup", false, std::chrono::seconds(30));
    ASSERT_TRUE(published.ok()) << published.message();
  }
  Json restore(Json args) const { return f.value("olvet_restore", std::move(args)); }
  // The branches, the working tree and the issues' statuses and comments.
  std::string state() const {
    std::string issues;
    const auto ws = Workspace::load(f.root());
    // A store that cannot be loaded gives a text of its own, so a comparison fails with a readable
    // reason instead of using a failed load.
    if (!ws.ok()) return "unloadable: " + ws.message();
    for (const auto& issue : ws->issues) {
      // A status change or an added comment on any issue alters this text, and so exposes a write
      // by a refused call.
      issues += issue.id + ":" + std::to_string(static_cast<int>(issue.status)) + ":" +
                std::to_string(issue.comments.size()) + "\n";
    }
    return git(f.root(), {"for-each-ref", "refs/heads"}) + git(f.root(), {"status", "--porcelain"}) +
           git(f.root(), {"rev-parse", "HEAD"}) + issues;
  }
};

TEST_F(RestoreToolTest, PreviewRefusalsAndAnApplyThatReopens) {
  EXPECT_EQ(f.error("olvet_restore", {{"op", "preview"}, {"id", "ISS-99"}}), "issue 'ISS-99' not found");
  EXPECT_EQ(f.error("olvet_restore", {{"op", "apply"}, {"id", landed}}),
            "missing required field 'expected_head' (received keys: id)");
  EXPECT_EQ(f.error("olvet_restore", {{"op", "apply"}, {"id", landed}, {"expected_head", " "}}),
            "field 'expected_head' must not be empty");

  // The later issue landed at the current HEAD, so there is nothing to undo. This is a verdict
  // inside a successful result, unlike the unknown id and the missing field above, which are
  // errors of the call.
  const Json nothing = restore({{"op", "preview"}, {"id", later}});
  EXPECT_EQ(nothing.at("status"), "REFUSED");
  EXPECT_EQ(nothing.at("refusals").dump(),
            R"([{"detail":"HEAD is already at the recorded landing commit","kind":"nothing_to_restore"}])");

  // A preview does not use the expected head it is given. It reports the real one, which is the
  // value an apply must then send.
  const Json preview = restore({{"op", "preview"}, {"id", landed}, {"expected_head", "ignored"}});
  EXPECT_EQ(preview.at("status"), "OK") << preview.dump();
  EXPECT_EQ(preview.at("expected_head"), head);
  EXPECT_EQ(preview.at("target_commit"), target);
  EXPECT_EQ(preview.at("changed_paths"), Json::array({"b.txt"}));
  // Only the issue that landed after the target is reopened; the one being restored to keeps its
  // landing.
  EXPECT_EQ(preview.at("reopen_issue_ids"), Json::array({later}));

  // A dirty tree and an abbreviated head are refused, and nothing changes.
  const std::string before = state();
  ASSERT_TRUE(base::atomic_file::write_file_atomic(f.root() / "a.txt", "dirty\n").ok());
  // The prefix belongs to the right commit but still counts as stale, because the full hash is
  // required. Both problems are reported at once, so the caller does not learn of them one call at
  // a time.
  const Json dirty = restore({{"op", "apply"}, {"id", landed}, {"expected_head", head.substr(0, 12)}});
  EXPECT_EQ(dirty.at("status"), "REFUSED");
  std::vector<std::string> kinds;
  for (const auto& r : dirty.at("refusals")) kinds.push_back(r.at("kind"));
  EXPECT_EQ(kinds, (std::vector<std::string>{"dirty_tree", "stale_expected_head"}));
  // Undoes the test's own edit, so that the comparison shows only what the refused apply did and
  // the next apply meets a clean tree.
  git(f.root(), {"checkout", "-q", "--", "a.txt"});
  EXPECT_EQ(state(), before);

  // Straight to the handler: through the server, its publish state takes the place of the
  // verdict's own publish text.
  auto direct = olvet::mcp::registry::handle_restore_apply(f.root(), Json{{"id", landed}, {"expected_head", head}});
  ASSERT_TRUE(direct.ok()) << direct.error().message;
  const Json applied = *direct;
  ASSERT_EQ(applied.at("status"), "RESTORED") << applied.dump();
  EXPECT_EQ(applied.at("previous_head"), head);
  EXPECT_EQ(applied.at("reopened"), Json::array({later}));
  EXPECT_EQ(applied.at("refusals"), Json::array());
  // This repeats the old head after the restore has moved HEAD. It is here only for the form of
  // the reply: through the server, publish is an object.
  const auto raw = f.call("olvet_restore", {{"op", "apply"}, {"id", landed}, {"expected_head", head}});
  ASSERT_TRUE(raw.value);
  EXPECT_TRUE(raw.value->at("publish").is_object());
  // The trees are compared, not the commits: the restored content must equal the target's, while
  // HEAD may be a different commit.
  EXPECT_EQ(git(f.root(), {"rev-parse", "HEAD^{tree}"}), git(f.root(), {"rev-parse", target + "^{tree}"}));
  auto ws = Workspace::load(f.root());
  // Issue 1 is the later one, created second in the setup.
  const auto& reopened = ws->issues.at(1);
  EXPECT_EQ(reopened.status, olvet::model::model_types::Status::Active);  // reopened as the gate does
  // Reopening must also clear the closing time that the setup had recorded.
  EXPECT_FALSE(reopened.closed_at.has_value());
  // Two applies have run by now, so a single comment also shows that the second one added nothing.
  ASSERT_EQ(reopened.comments.size(), 1u);
  EXPECT_EQ(reopened.comments.at(0).author, "");
  EXPECT_TRUE(reopened.comments.at(0).text.starts_with("Reopened by olvet restore: "));

  // The first apply moved HEAD, so the same request cannot succeed twice; a caller needs a new
  // preview to get the current head.
  const Json stale = restore({{"op", "apply"}, {"id", landed}, {"expected_head", head}});
  EXPECT_EQ(stale.at("status"), "REFUSED");
  EXPECT_NE(stale.at("refusals").dump().find("stale_expected_head"), std::string::npos);
}

TEST(McpRestoreTool, AnApplyWithOriginPublishesFastForward) {
  // The argument gives the project an origin repository, which the last check reads directly.
  Family f(true);
  const fs::path root = f.root();
  git(root, {"push", "-q", "-u", "origin", "main"});
  ASSERT_TRUE(olvet::model::plan::AllPlans::new_plan(root, "Home").ok());
  const std::string id = f.new_issue("Landed", "Home");
  // The target is taken before the next commit, so b.txt is the change that the restore has to
  // undo.
  const std::string target = git(root, {"rev-parse", "HEAD"});
  git_test::OriginFixture::commit_file(root, "b.txt", "b\n", "later");
  // Pushing the later commit brings origin level with the local branch, so the restore can be
  // published on top of it without a force-push.
  git(root, {"push", "-q", "origin", "main"});
  auto ws = Workspace::load(root);
  ASSERT_TRUE(ws.ok());
  // Status and land facts are set by hand, as no real landing takes place here. The recorded tree
  // must belong to the recorded commit, so it is resolved from the target.
  ws->issues.at(0).status = olvet::model::model_types::Status::Done;
  ws->issues.at(0).set_land_fact(gates::kLandCommitFact, target);
  ws->issues.at(0).set_land_fact(gates::kLandTreeFact, git(root, {"rev-parse", target + "^{tree}"}));
  ASSERT_TRUE(ws->save().ok());
  // The expected head is read at the moment of the call, after all setup commits, because an older
  // value would be refused as stale. Calling the handler directly keeps its own publish text
  // visible.
  auto direct = olvet::mcp::registry::handle_restore_apply(
      root, Json{{"id", id}, {"expected_head", git(root, {"rev-parse", "HEAD"})}});
  ASSERT_TRUE(direct.ok()) << direct.error().message;
  const Json applied = *direct;
  EXPECT_EQ(applied.at("status"), "RESTORED") << applied.dump();
  // The empty default turns a missing publish text into a failed comparison instead of an
  // exception.
  EXPECT_EQ(applied.value("publish", ""), "published (fast-forward only, no force-push)");
  // The reply alone is not enough: origin's main branch must really point at the restored local
  // HEAD.
  EXPECT_EQ(git(f.project.origin->root, {"rev-parse", "refs/heads/main"}), git(root, {"rev-parse", "HEAD"}));
}

}  // namespace
