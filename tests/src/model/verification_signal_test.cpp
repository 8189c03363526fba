// The kestrune record, its stored copy, and an outside verifier's tree record, from files.
#include "src/model/verification_signal.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/src/model/git_remote/git_fixture.hpp"

namespace fs = std::filesystem;
namespace vs = olvet::model::verification_signal;
using K = vs::KestruneVerification;
using git_test::git;

namespace {

// Pastes the count into the text unquoted, so a case can hold "-1", "1.5" or 18446744073709551616,
// none of which a std::uint64_t argument could carry. family("ran", "2") gives
// {"status":"ran","finding_count":2}.
std::string family(const char* status, const char* count) {
  return std::string(R"({"status":")") + status + R"(","finding_count":)" + count + "}";
}

// A complete v1 artifact with the given stamp and newly_dead count.
std::string artifact(const char* stamp = "findings", const char* count = "2", const std::string& extra = "") {
  // Only newly_dead takes the given count; the other four families are fixed at the statuses and
  // counts that recorded() expects. The extra text lands after the last family and before the
  // closing brace, so a non-empty one must begin with a comma.
  return std::string(R"({"schema_version":"kestrune.verification.v1","stamp":")") + stamp + R"(","newly_dead":)" +
         family("ran", count) + R"(,"blast_radius":)" + family("skipped", "0") + R"(,"contract_drift":)" +
         family("error", "0") + R"(,"surface_delta":)" + family("ran", "1") + R"(,"policy_ratchet":)" +
         family("ran", "0") + extra + "}";
}

// The value that artifact() with the same stamp and count has to parse to. The families are
// positional, in the order newly_dead, blast_radius, contract_drift, surface_delta,
// policy_ratchet, so a change to the fixed values in one helper needs the same change in the
// other.
K recorded(vs::KestruneStamp stamp, std::uint64_t newly_dead) {
  using S = vs::KestruneFamilyStatus;
  return K{K::Recorded{"kestrune.verification.v1", stamp,
                       {{S::Ran, newly_dead}, {S::Skipped, 0}, {S::Error, 0}, {S::Ran, 1}, {S::Ran, 0}}}};
}

// The detail text reaches both card_label() and recorded_json(), so its exact wording is part of
// what the tests below pin down.
K malformed(const char* detail) { return K{K::Malformed{detail}}; }

}  // namespace

// Missing is kept for a root that is not given, does not exist or holds no artifact. Once
// something stands under the artifact's name, a failure to use it is Malformed or
// UnsupportedVersion, so a broken artifact is not mistaken for one that was never made.
TEST(KestruneRead, OutcomesOfTheArtifact) {
  morvex_test::TempRepo dir;
  EXPECT_EQ(K::read(std::nullopt), K{K::Missing{}});
  // The directory exists here but is still empty, so this check has to come before the loop that
  // writes the artifact into it.
  EXPECT_EQ(K::read(dir.root), K{K::Missing{}});
  EXPECT_EQ(K::read(dir.root / "no-such-dir"), K{K::Missing{}});
  // The brackets balance, so the text is well-formed JSON 200 levels deep; its refusal comes from
  // a limit on nesting, reported with the same detail as a syntax error.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // The version is judged before the rest: v2 with no stamp or families is UnsupportedVersion,
  // while v1 without them is Malformed. It is compared exactly and kept as read, trailing space
  // included. Counts must be whole and fit 64 unsigned bits, so 18446744073709551615 passes and
  // one more fails. In the last case "cleared" comes first and the pasted "findings" second, so
  // the stamp is Findings and the count stays 7.
  struct Case {
    const char* name;
    std::string text;
    K outcome;
  } cases[] = {
      {"empty", "", malformed("artifact is not valid JSON")},
      {"not JSON", "{nope", malformed("artifact is not valid JSON")},
      {"nested too deep", deep, malformed("artifact is not valid JSON")},
      {"an array", "[1]", malformed("artifact has no string schema_version")},
      {"a number as version", R"({"schema_version":1})", malformed("artifact has no string schema_version")},
      {"a later version", R"({"schema_version":"kestrune.verification.v2"})", K{K::UnsupportedVersion{"kestrune.verification.v2"}}},
      {"a trailing space", R"({"schema_version":"kestrune.verification.v1 "})",
       K{K::UnsupportedVersion{"kestrune.verification.v1 "}}},
      {"upper case", R"({"schema_version":"KESTRUNE.VERIFICATION.V1"})", K{K::UnsupportedVersion{"KESTRUNE.VERIFICATION.V1"}}},
      {"empty version", R"({"schema_version":""})", K{K::UnsupportedVersion{""}}},
      {"version only", R"({"schema_version":"kestrune.verification.v1"})",
       malformed("artifact is missing required v1 stamp or family fields")},
      {"a negative count", artifact("findings", "-1"), malformed("artifact is missing required v1 stamp or family fields")},
      {"a fractional count", artifact("findings", "1.5"), malformed("artifact is missing required v1 stamp or family fields")},
      {"a count past 64 bits", artifact("findings", "18446744073709551616"),
       malformed("artifact is missing required v1 stamp or family fields")},
      {"a capital stamp", artifact("Findings"), malformed("artifact is missing required v1 stamp or family fields")},
      {"families nested in a member", R"({"schema_version":"kestrune.verification.v1","stamp":"cleared","families":{}})",
       malformed("artifact is missing required v1 stamp or family fields")},
      {"complete, extra members ignored", artifact("findings", "2", R"(,"tree":"abc","newly_dead_extra":1)"),
       recorded(vs::KestruneStamp::Findings, 2)},
      {"the largest count", artifact("not_run", "18446744073709551615"),
       recorded(vs::KestruneStamp::NotRun, 18446744073709551615ULL)},
      {"a repeated member keeps its last value", artifact("cleared", "7", R"(,"stamp":"findings")"),
       recorded(vs::KestruneStamp::Findings, 7)},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file. The write is asserted because a failed one would leave
    // the previous case's text to be read under this case's name.
    ASSERT_TRUE(base::atomic_file::write_file_atomic(dir.root / "kestrune-verification.json", c.text).ok());
    EXPECT_EQ(K::read(dir.root), c.outcome) << c.name;
  }
  // What cannot be read as text: bytes that are not UTF-8, a directory, a link to a device.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(dir.root / "kestrune-verification.json", "{\"a\":\"\xff\"}").ok());
  // The byte 0xff cannot occur in UTF-8, and the braces and quotes around it are otherwise good
  // JSON. The detail therefore differs from the one for a syntax error: the file fails as text
  // before it is parsed.
  EXPECT_EQ(K::read(dir.root), malformed("artifact could not be read"));
  fs::remove(dir.root / "kestrune-verification.json");
  // /dev/zero has no end of file, so a reader that followed the link and read until the end would
  // not return. The old file is removed first because create_symlink fails on a name already in
  // use.
  fs::create_symlink("/dev/zero", dir.root / "kestrune-verification.json");
  EXPECT_EQ(K::read(dir.root), malformed("artifact could not be read"));
  // Removes the link itself and leaves the device it points to alone, which frees the name for the
  // directory.
  fs::remove(dir.root / "kestrune-verification.json");
  fs::create_directory(dir.root / "kestrune-verification.json");
  EXPECT_EQ(K::read(dir.root), malformed("artifact could not be read"));
}

// The recorded label prints counts without statuses: in this fixture blast_radius was skipped and
// contract_drift ended in error, yet both show as 0. The other three outcomes say "advisory
// evidence gap" instead of giving counts.
TEST(KestruneLabel, OneLinePerOutcome) {
  EXPECT_EQ(recorded(vs::KestruneStamp::Findings, 2).card_label(),
            "kestrune findings: newly_dead=2 blast_radius=0 contract_drift=0 surface_delta=1 policy_ratchet=0 (advisory)");
  EXPECT_EQ(K{K::Missing{}}.card_label(), "kestrune missing: advisory evidence gap");
  EXPECT_EQ(malformed("artifact is not valid JSON").card_label(),
            "kestrune malformed: artifact is not valid JSON (advisory evidence gap)");
  // The version is printed as it was found, with no check of its form.
  EXPECT_EQ(K{K::UnsupportedVersion{"v9"}}.card_label(), "kestrune unsupported schema v9: advisory evidence gap");
}

// Uses one text per variant in both directions, so the writer and the reader of the stored copy
// cannot drift apart without a failure here.
TEST(KestruneCopy, RecordedFormRoundTrips) {
  const std::pair<K, std::string> cases[] = {
      {recorded(vs::KestruneStamp::Cleared, 3),
       R"({"state":"recorded","schema_version":"kestrune.verification.v1","stamp":"cleared","families":{"newly_dead":{"status":"ran","finding_count":3},"blast_radius":{"status":"skipped","finding_count":0},"contract_drift":{"status":"error","finding_count":0},"surface_delta":{"status":"ran","finding_count":1},"policy_ratchet":{"status":"ran","finding_count":0}}})"},
      {K{K::Missing{}}, R"({"state":"missing"})"},
      {malformed("a \"quoted\" detail"), R"({"state":"malformed","detail":"a \"quoted\" detail"})"},
      {K{K::UnsupportedVersion{""}}, R"({"state":"unsupported_version","schema_version":""})"},
  };
  for (const auto& [outcome, text] : cases) {
    // A comparison of strings, so the order of members and the lack of spaces are fixed too: state
    // comes first, then the variant's own members. A detail with quotes in it has to come out
    // escaped.
    EXPECT_EQ(outcome.recorded_json(), text);
    EXPECT_EQ(K::from_recorded_json(text), outcome) << text;
    // Embedded in a verdict: the same members, keys in order.
    base::json::Json j;
    // Unqualified on purpose of lookup: the function is found through the namespaces of its
    // arguments, since no using declaration names it.
    to_json(j, outcome);
    // The expected text is parsed first, so spacing plays no part here, unlike in the string
    // comparison above.
    EXPECT_EQ(j, nlohmann::json::parse(text));
  }
}

// The state decides which other members count. Those it needs must be there once and with the
// right type; the rest may be repeated or of another type. Unlike read(), which tells its failures
// apart, from_recorded_json gives one fixed detail for all the failures listed.
TEST(KestruneCopy, StrictOnStateAndItsMembersOnly) {
  const K bad = malformed("recorded completion evidence is malformed");
  // A repeated state is refused even when both values agree, and text after the closing brace
  // spoils a copy that is otherwise good. A recorded copy needs all five families, so one with
  // newly_dead alone is bad. In the accepted v0 case the {} families in the expected value stand
  // for ran with 0 findings, which is what the text holds.
  struct Case {
    const char* text;
    K outcome;
  } cases[] = {
      {"", bad},
      {"{}", bad},
      {R"({"detail":"x"})", bad},
      {R"({"state":"recorded","schema_version":"v","stamp":"cleared"})", bad},
      {R"({"state":"missing","state":"missing"})", bad},
      {R"({"state":"gone"})", bad},
      {R"({"state":1})", bad},
      {R"([{"state":"missing"}])", bad},
      {R"({"state":"missing"} x)", bad},
      {R"({"state":"malformed","detail":"a","detail":"b"})", bad},
      {R"({"state":"malformed"})", bad},
      {R"({"state":"malformed","detail":7})", bad},
      // Members of another variant are ignored, repeated or of any type.
      {R"({"detail":"a","state":"missing","detail":"b"})", K{K::Missing{}}},
      {R"({"stamp":5,"state":"malformed","extra":[1],"extra":2,"detail":"d"})", malformed("d")},
      {R"({"schema_version":"weird","state":"unsupported_version"})", K{K::UnsupportedVersion{"weird"}}},
      // The stored copy does not compare the version with the first one.
      {R"({"state":"recorded","schema_version":"v0","stamp":"findings","families":{"newly_dead":{"status":"ran","finding_count":1},"blast_radius":{"status":"ran","finding_count":0},"contract_drift":{"status":"ran","finding_count":0},"surface_delta":{"status":"ran","finding_count":0},"policy_ratchet":{"status":"ran","finding_count":0,"x":1}}})",
       K{K::Recorded{"v0", vs::KestruneStamp::Findings, {{vs::KestruneFamilyStatus::Ran, 1}, {}, {}, {}, {}}}}},
      {R"({"state":"recorded","schema_version":"v0","stamp":"findings","families":{"newly_dead":{"status":"ran","finding_count":1}}})",
       bad},
  };
  // The cases have no names, so the text itself identifies the one that failed.
  for (const auto& c : cases) EXPECT_EQ(K::from_recorded_json(c.text), c.outcome) << c.text;
}

// The lookup goes from HEAD to its tree hash, from the hash to a file name, and then checks that
// the record inside names the same hash. A failure at any of these steps gives nullopt, with no
// reason attached.
TEST(VerificationSignalFile, FoundOnlyForTheTreeOfHead) {
  // With no files given to the fixture, landing_tree_sha finds no tree, so there is no file name
  // to look up and no signal either.
  git_test::GitRepo empty(std::vector<std::pair<std::string, std::string>>{});
  EXPECT_EQ(vs::landing_tree_sha(empty.root), std::nullopt);
  EXPECT_EQ(vs::completion_signal(empty.root, empty.root), std::nullopt);

  git_test::GitRepo repo;
  const auto tree = vs::landing_tree_sha(repo.root);
  ASSERT_TRUE(tree);
  // Checked against git's own answer for the tree of HEAD, which is a different hash from that of
  // the commit.
  EXPECT_EQ(*tree, git(repo.root, {"rev-parse", "HEAD^{tree}"}));
  // Both roots are optional, and leaving out either one gives no signal.
  EXPECT_EQ(vs::completion_signal(repo.root, std::nullopt), std::nullopt);
  EXPECT_EQ(vs::completion_signal(std::nullopt, repo.root), std::nullopt);
  // Both roots are given, but no record has been written yet; an absent file is an ordinary empty
  // answer.
  EXPECT_EQ(vs::completion_signal(repo.root, repo.root), std::nullopt);

  // The parentheses are needed because / binds tighter than +: the extension has to join the hash
  // before the hash joins the path.
  const fs::path file = repo.root / ".olvet/verification" / (*tree + ".json");
  std::string upper = *tree;
  // The cast keeps the argument in the range toupper accepts; a negative char would be undefined
  // behaviour.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // tree_sha, verifier and verdict are required strings, and tree_sha must match letter for
  // letter, so the same hash in upper case is refused. recorded_at and detail are optional and
  // null reads as absent, but a number as detail rejects the whole record. The verdict is handed
  // on as written, and an unknown member such as score is ignored.
  struct Case {
    const char* name;
    std::string text;
    std::optional<vs::VerificationSignal> signal;
  } cases[] = {
      {"the three required members", R"({"verdict":"pass","tree_sha":")" + *tree + R"(","verifier":"ci"})",
       vs::VerificationSignal{*tree, "ci", "pass", std::nullopt, std::nullopt}},
      {"all five, nulls and an extra member",
       R"({"tree_sha":")" + *tree + R"(","verifier":"ci","verdict":"fail","recorded_at":null,"detail":"x","score":3})",
       vs::VerificationSignal{*tree, "ci", "fail", std::nullopt, "x"}},
      {"another tree's record", R"({"tree_sha":"0000","verifier":"ci","verdict":"pass"})", std::nullopt},
      {"upper-case hexadecimal", R"({"tree_sha":")" + upper + R"(","verifier":"ci","verdict":"pass"})", std::nullopt},
      {"no verdict", R"({"tree_sha":")" + *tree + R"(","verifier":"ci"})", std::nullopt},
      {"the verdict twice", R"({"tree_sha":")" + *tree + R"(","verifier":"ci","verdict":"a","verdict":"b"})", std::nullopt},
      {"a number as detail", R"({"tree_sha":")" + *tree + R"(","verifier":"ci","verdict":"a","detail":1})", std::nullopt},
      {"trailing text", R"({"tree_sha":")" + *tree + R"(","verifier":"ci","verdict":"a"} x)", std::nullopt},
  };
  fs::create_directories(file.parent_path());
  for (const auto& c : cases) {
    ASSERT_TRUE(base::atomic_file::write_file_atomic(file, c.text).ok());
    EXPECT_EQ(vs::completion_signal(repo.root, repo.root), c.signal) << c.name;
  }
  // A commit that changes only the message keeps the tree, and so the record.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(file, cases[0].text).ok());
  // The record was written but not added, so nothing is staged and git would refuse the commit
  // without --allow-empty. The commit hash changes while HEAD^{tree} stays the same.
  git(repo.root, {"commit", "-q", "--allow-empty", "-m", "message only"});
  EXPECT_EQ(vs::completion_signal(repo.root, repo.root), cases[0].signal);
  // A link to a device in the record's place is not read.
  fs::remove(file);
  // The link carries the right name, so only the kind of file can rule it out. The answer is plain
  // nullopt, where the kestrune reader reports Malformed for the same situation.
  fs::create_symlink("/dev/zero", file);
  EXPECT_EQ(vs::completion_signal(repo.root, repo.root), std::nullopt);
}
