/*
 * Checks how decisions become text: a whole Markdown document, a file with a slugged name in an
 * ADR folder, and short cards naming the live accepted decisions that govern an issue. Decisions
 * come from two builders, a bare one that tests fill in and a fixed set of four for the governing
 * tests. The export test carries one temporary folder and one decision through successive steps,
 * so later steps rely on files and titles left by earlier ones.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/temp_dir.hpp"
#include "src/model/service_decisions.hpp"

namespace olvet::model::service_decisions {
namespace {

namespace fs = std::filesystem;
using model_types::Decision;
using model_types::DecisionStatus;

// Status stays at its default, which the whole-document test sees rendered as PROPOSED, and the
// sections stay empty, so a test sets only what it is about.
Decision bare(std::string id, std::string title) {
  Decision d;
  d.id = std::move(id);
  d.title = std::move(title);
  d.recorded_at = "2025-03-04T10:20:30Z";
  return d;
}

TEST(AdrMarkdown, BareDecisionWholeDocument) {
  Decision d = bare("DEC-01", "Keep one ref");
  d.decision = "  One ref holds the store.  ";
  // Whitespace alone counts as no note: the expected document has no Supporting Note heading,
  // whereas the empty sections keep their heading and print "None.".
  d.supporting_note = "  \n ";
  EXPECT_EQ(adr_markdown(d),
            "## DEC-01: Keep one ref\n\n**Status:** PROPOSED\n**Date:** 2025-03-04\n"
            "\n### Decision\n\nOne ref holds the store.\n"
            "\n### Problem\n\nNone.\n\n### Scope\n\nNone.\n\n### Rule\n\nNone.\n"
            "\n### Consequences\n\nNone.\n\n### Alternatives Rejected\n\nNone.\n"
            "\n### Operational Impact\n\nNone.\n"
            "\n### Links\n\n- Related issues: None.\n- Related files: None.\n- Tags: None.\n"
            "- Supersedes: None.\n- Superseded by: None.\n");
}

TEST(AdrMarkdown, FilledLinksSupersessionAndNote) {
  Decision d = bare("DEC-05", "New");
  d.recorded_at = "2025-03";  // shorter than ten characters: all of it
  d.status = DecisionStatus::Superseded;
  d.supersedes = "DEC-02";
  d.superseded_by = "DEC-09";
  d.related_issues = {"ISS-01", "web:ISS-02"};
  d.related_files = {"src/a.cpp"};
  d.tags = {"store", "git"};
  // The note is printed with its outer spaces, unlike the decision text in the test above, which
  // is trimmed.
  d.supporting_note = " kept as stored ";
  const std::string md = adr_markdown(d);
  EXPECT_TRUE(md.starts_with("## DEC-05: New\n\n**Status:** SUPERSEDED\n**Date:** 2025-03\n"
                             "**Supersedes:** DEC-02\n**Superseded by:** DEC-09\n\n### Decision\n"))
      << md;
  EXPECT_TRUE(md.ends_with("\n### Links\n\n- Related issues: ISS-01, web:ISS-02\n- Related files: src/a.cpp\n"
                           "- Tags: store, git\n- Supersedes: DEC-02\n- Superseded by: DEC-09\n"
                           "\n### Supporting Note\n\n kept as stored \n"))
      << md;
}

TEST(AdrExport, SlugsAndFiles) {
  struct Case {
    std::string title;
    std::string slug;
  };
  // The slugs fit this rule: split at whitespace, lower-case, drop punctuation and non-ASCII
  // bytes, join the first six words with hyphens. A word left empty still takes its place, so "?!
  // ..." gives two empty words and the one hyphen between them, and a hyphen inside a word is
  // kept.
  for (const Case& c : std::vector<Case>{{"Use Zstd (level 3) for every store file!", "use-zstd-level-3-for-every"},
                                         {"?!.,;", ""},
                                         {"?! ...", "-"},
                                         {"  Two\tWords  ", "two-words"},
                                         {"Caf\xC3\xA9 au-lait", "caf-au-lait"},
                                         {"a b c d e f g h", "a-b-c-d-e-f"}}) {
    EXPECT_EQ(adr_slug(c.title), c.slug) << c.title;
  }
  base_test::TempDir dir;
  const fs::path adr = dir.path / "docs" / "adr";
  Decision d = bare("DEC-07", "Use Zstd (level 3) for every store file!");
  ASSERT_TRUE(export_decision_adr(d, adr).ok());
  auto text = base::atomic_file::read_file(adr / "DEC-07-use-zstd-level-3-for-every.md");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, adr_markdown(d));
  // The slug is now empty, but the hyphen after the id stays, hence the name DEC-07-.md.
  d.title = "?!";
  ASSERT_TRUE(export_decision_adr(d, adr).ok());
  EXPECT_TRUE(fs::exists(adr / "DEC-07-.md"));

  // Replaced, never written through: a symbolic link committed at the name becomes the
  // file, and what it pointed at keeps its bytes.
  const fs::path target = adr / "DEC-07-.md";
  ASSERT_TRUE(base::atomic_file::write_file_atomic(dir.path / "elsewhere", "not an ADR").ok());
  fs::remove(target);
  fs::create_symlink(dir.path / "elsewhere", target);
  d.decision = "changed";
  ASSERT_TRUE(export_decision_adr(d, adr).ok());
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(*base::atomic_file::read_file(target), adr_markdown(d));
  EXPECT_EQ(*base::atomic_file::read_file(dir.path / "elsewhere"), "not an ADR");

  // The third id needs the constructor with a length, because a plain literal would end at the
  // NUL. It is written as two literals so that the digit 1 is not read as part of the octal
  // escape.
  for (const std::string& id : {std::string("../DEC-01"), std::string("DEC\\01"), std::string("DEC\0" "1", 5)}) {
    Decision bad = bare(id, "Escape");
    auto st = export_decision_adr(bad, adr);
    ASSERT_FALSE(st.ok()) << id;
    EXPECT_NE(st.message().find("path separator or a NUL byte"), std::string::npos);
  }
  // Joined to the ADR folder, the first id would lead one level up into docs, so this is where its
  // file would have landed.
  EXPECT_FALSE(fs::exists(dir.path / "docs" / "DEC-01-escape.md"));

  // A file in the folder's place, then a folder in the file's place.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(dir.path / "plain", "x").ok());
  auto no_dir = export_decision_adr(d, dir.path / "plain" / "adr");
  EXPECT_TRUE(no_dir.message().starts_with("Failed to create ADR directory: ")) << no_dir.message();
  fs::create_directories(adr / "DEC-08-x.md");
  auto no_file = export_decision_adr(bare("DEC-08", "x"), adr);
  EXPECT_TRUE(no_file.message().starts_with("Failed to write DEC-08-x.md: ")) << no_file.message();
}

// Two of the four are live: DEC-02 keeps the default status, and DEC-03 is accepted but has a
// successor. Order matters, since the card test picks indexes 1 and 2 as the pair that is not
// live.
std::vector<Decision> governing_fixture() {
  Decision accepted = bare("DEC-01", "First title");
  accepted.status = DecisionStatus::Accepted;
  // Becomes the headline "Keep one ref.": the ends are trimmed and each inner run of whitespace
  // shrinks to one space.
  accepted.decision = "  Keep\n\tone   ref.  ";
  accepted.tags = {"Store"};
  Decision untitled = bare("DEC-04", "  Headline from title  ");
  untitled.status = DecisionStatus::Accepted;
  // With a blank decision text the headline falls back to the trimmed title.
  untitled.decision = "   ";
  Decision proposed = bare("DEC-02", "Proposed");
  proposed.decision = "not yet";
  Decision superseded = bare("DEC-03", "Gone");
  superseded.status = DecisionStatus::Accepted;
  superseded.superseded_by = "DEC-04";
  return {accepted, proposed, superseded, untitled};
}

TEST(GoverningDecisions, LiveRefsAndMatching) {
  const auto decisions = governing_fixture();
  using Refs = std::vector<GoverningDecisionRef>;
  const Refs all = {{"DEC-01", "Keep one ref."}, {"DEC-04", "Headline from title"}};
  EXPECT_EQ(governing_decision_refs(accepted_live_decisions(decisions)), all);

  struct Case {
    std::vector<std::string> refs;
    std::vector<std::string> labels;
    Refs expected;
  };
  // Refs are matched to ids and labels to tags, both ignoring case, and either match is enough.
  // When nothing matches, the whole live set is returned, as in rows three and four. In the last
  // row the full set is a union instead: DEC-04 matches by ref and DEC-01 by tag.
  for (const Case& c : std::vector<Case>{{{"dec-04"}, {}, {all[1]}},
                                         {{}, {"store"}, {all[0]}},
                                         {{}, {}, all},
                                         {{"DEC-02", "DEC-03"}, {}, all},  // not live: as if unnamed
                                         {{"DEC-04"}, {"STORE"}, all}}) {
    model_types::Issue issue;
    issue.decision_refs = c.refs;
    issue.labels = c.labels;
    EXPECT_EQ(governing_decisions_for_issue(decisions, issue), c.expected);
  }
  nlohmann::ordered_json j = all[0];
  EXPECT_EQ(j.dump(), R"({"decision_id":"DEC-01","headline":"Keep one ref."})");
}

TEST(GoverningDecisions, Cards) {
  // The card comparisons below reuse this constant and would not notice a change in its length, so
  // the length is pinned here.
  EXPECT_EQ(kGoverningCardHeading.size(), 129u);
  const auto decisions = governing_fixture();
  EXPECT_EQ(governing_decisions_card(decisions),
            std::string(kGoverningCardHeading) + "  [DEC-01] Keep one ref.\n  [DEC-04] Headline from title");
  model_types::Issue issue;
  issue.decision_refs = {"dec-01"};
  EXPECT_EQ(governing_decisions_card_for_issue(decisions, issue),
            std::string(kGoverningCardHeading) + "  [DEC-01] Keep one ref.");
  // With no live decision the fallback has nothing to offer either, and the result is nullopt
  // rather than a heading with no entries.
  std::vector<Decision> none = {decisions[1], decisions[2]};
  EXPECT_EQ(governing_decisions_card(none), std::nullopt);
  EXPECT_EQ(governing_decisions_card_for_issue(none, issue), std::nullopt);
  EXPECT_EQ(governing_decisions_card_from_refs({}), std::nullopt);
}

}  // namespace
}  // namespace olvet::model::service_decisions
