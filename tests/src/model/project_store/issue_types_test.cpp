/*
 * Checks how issue records and their nested parts are written to TOML and read back, down to the
 * exact text of the error messages. Most tests parse a small TOML text through one of two readers,
 * RecordFile and WholeStore, and compare the result or the message. The readers accept mostly the
 * same input, so many cases run through both and state where they part: date-times, arrays that
 * are too long, and which of two bad keys is reported first. On the writing side, one path keeps a
 * declared key order and another renders a sorted tree. Sample records come from shared helpers,
 * and a closing set of round trips ties writers and readers together.
 */
#include "src/model/project_store/issue_types.hpp"

#include <gtest/gtest.h>

#include "base/src/toml/record_round_trip.hpp"
#include "src/model/project_store/record_samples.hpp"
#include "src/model/project_store/record_text.hpp"

namespace olvet::model::project_store::issue_types {
namespace {

namespace record_codec = base::toml::record_codec;
namespace toml_render = base::toml::toml_render;
namespace toml_value = base::toml::toml_value;

using record_codec::Reader;
using toml_value::Value;
using namespace samples;
using record_text::layout;
using record_text::read_text;

// Holds the five keys a record can't be read without. It ends in a newline and has no table
// header, so a test can append further top-level keys or tables directly; repeating one of these
// five would define a key twice, which TOML forbids.
constexpr const char* kBase = "issue_id = 'ISS-1'\ntitle = 't'\nstatus = 'backlog'\ndocument_id = 'd'\nsort_order = 0\n";

// Compares the order of top-level names from both writers for a record with its fields filled. A
// new field of the record has to be added to both lists, at its place in each order.
TEST(IssueRecord, KeyOrderOfEachWriter) {
  auto text2 = record_codec::to_toml_text(full_issue());
  ASSERT_TRUE(text2.ok());
  // Plain values come before tables here even where the record declares them later: document_id is
  // written ahead of links. TOML needs this, because a key that follows a table header belongs to
  // that table.
  EXPECT_EQ(layout(*text2),
            (std::vector<std::string>{"issue_id", "title", "status", "description_md", "resolution_md", "label_keys",
                                      "file_paths", "decision_refs", "document_id", "sort_order", "recorded_at",
                                      "closed_at", "milestone_id", "owner_id", "ownership_epoch", "completed_by",
                                      "base_commit", "retire_reason", "started_at", "links", "depends_on",
                                      "decomposed_from", "decomposed_into", "shape_facts", "extra_fields",
                                      "ownership_history", "superseded_by", "comments", "version_impact"}));

  auto tree = record_codec::to_toml_value(full_issue());
  ASSERT_TRUE(tree.ok());
  // The tree is rendered with sorted keys, so this order doesn't depend on the order in which the
  // record declares its fields.
  auto text3 = toml_render::render_document(*tree, toml_render::KeyOrder::Sorted, toml_render::Form::Compact);
  // The names run through the alphabet three times: plain values and arrays from base_commit to
  // title, then arrays of tables from comments to ownership_history, then single tables from
  // decomposed_from to version_impact.
  EXPECT_EQ(layout(*text3),
            (std::vector<std::string>{"base_commit", "closed_at", "completed_by", "decision_refs", "description_md",
                                      "document_id", "file_paths", "issue_id", "label_keys", "milestone_id",
                                      "owner_id", "ownership_epoch", "recorded_at", "resolution_md", "retire_reason",
                                      "sort_order", "started_at", "status", "title", "comments", "decomposed_into",
                                      "depends_on", "extra_fields", "links", "ownership_history", "decomposed_from",
                                      "shape_facts", "superseded_by", "version_impact"}));
  // Every table of the tree is in byte order, nested ones included.
  EXPECT_TRUE(tree->is_byte_sorted());
  EXPECT_TRUE(tree->find("shape_facts")->table()->is_byte_sorted());
  // The same four facts show the difference inside a nested table: sorted, they run acceptance,
  // execution, risk, scope, while the declared order checked next starts with execution and scope.
  EXPECT_NE(text3->find("[shape_facts]\nacceptance = \"review_needed\"\nexecution = \"mechanical\"\nrisk = "
                        "\"protected\"\nscope = \"open\"\n"),
            std::string::npos);
  EXPECT_NE(text2->find("[shape_facts]\nexecution = \"mechanical\"\nscope = \"open\"\nacceptance = "
                        "\"review_needed\"\nrisk = \"protected\"\n"),
            std::string::npos);
  // An empty project_id is still written as an empty string, so the reference keeps the key that a
  // project reference can't be read without.
  EXPECT_NE(text3->find("[[links]]\nissue_id = \"ISS-02\"\nkind = \"project\"\nproject_id = \"\"\nproject_key = "
                        "\"web\"\n"),
            std::string::npos);
  EXPECT_NE(text3->find("[[comments]]\nat = \"2026-01-02T03:04:05Z\"\nauthor = \"ann\"\n"), std::string::npos);
  EXPECT_NE(text3->find("[version_impact]\nfacts = [\"adds --json flag\", \"new endpoint /x\"]\nimpact = \"minor\"\n"),
            std::string::npos);
}

// Separates three states of a field: unset and left out, empty but still written, and set to an
// empty value.
TEST(IssueRecord, SparseRecordsAreWrittenSparsely) {
  auto text = record_codec::to_toml_text(minimal_issue());
  // The two markdown fields are written even when empty, whereas an unset closed_at or
  // version_impact leaves no trace.
  EXPECT_EQ(*text,
            "issue_id = \"ISS-1\"\ntitle = \"t\"\nstatus = \"backlog\"\ndescription_md = \"\"\nresolution_md = \"\"\n"
            "document_id = \"d\"\nsort_order = 0\n");
  // The input lacks description_md and resolution_md, yet the result equals the minimal record: a
  // missing text field of this kind reads as an empty string.
  auto read = read_text<IssueRecord>(kBase, Reader::RecordFile);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, minimal_issue());

  IssueRecord r = minimal_issue();
  // An optional text set to an empty string differs from an unset one and has to appear in the
  // output. Likewise a default version_impact gets its own table with the impact none, and its
  // empty facts list is left out.
  r.closed_at = "";
  r.version_impact = model_types::VersionImpactAssessment{};
  EXPECT_EQ(*record_codec::to_toml_text(r),
            "issue_id = \"ISS-1\"\ntitle = \"t\"\nstatus = \"backlog\"\ndescription_md = \"\"\nresolution_md = \"\"\n"
            "document_id = \"d\"\nsort_order = 0\nclosed_at = \"\"\n\n[version_impact]\nimpact = \"none\"\n");
}

TEST(IssueRecord, LenientReading) {
  // Keys in any order, unknown keys of any type, an empty shape_facts table.
  auto r = read_text<IssueRecord>(
      "zzz = [1, {a = 2}]\nsort_order = 4294967295\nstatus = 'declined'\ndocument_id = 'd'\ntitle = 't'\n"
      "issue_id = 'I'\nunknown = 1979-05-27\n[shape_facts]\n[other]\nx = 1\n",
      Reader::WholeStore);
  ASSERT_TRUE(r.ok()) << r.message();
  // 4294967295 is the largest 32-bit unsigned value and must read unchanged; one more is refused,
  // as the error table further down shows.
  EXPECT_EQ(r->sort_order, 4294967295U);
  EXPECT_EQ(r->shape_facts, IssueShapeFacts{});
  EXPECT_EQ(r->status, IssueStatus::Declined);
  auto text = record_codec::to_toml_text(*r);
  // Reading and writing again isn't lossless for foreign input: unknown keys are dropped, and a
  // shape_facts table without facts disappears because it equals the default.
  EXPECT_EQ(text->find("shape_facts"), std::string::npos);
  EXPECT_EQ(text->find("zzz"), std::string::npos);

  // Shape facts with an unknown key, and facts as one-key tables.
  auto s = read_text<IssueRecord>(std::string(kBase) +
                                      "[shape_facts]\nrisk = 'protected'\nnote = 'x'\nexecution = { reasoning = {} }\n"
                                      "scope = { closed = [] }\n",
                                  Reader::RecordFile);
  ASSERT_TRUE(s.ok()) << s.message();
  // Each fact may be a plain word or a table with that word as its one key, whose value is an
  // empty table or an empty array. The unknown note is skipped, and acceptance, which the text
  // doesn't give, stays unset.
  EXPECT_EQ(s->shape_facts,
            (IssueShapeFacts{ExecutionShape::Reasoning, ScopeShape::Closed, std::nullopt, RiskShape::Protected}));

  // The whole-store document takes inline tables.
  auto reg = read_text<IssueRegistry>(
      "[issues]\nentries = [{ issue_id = 'A', title = 't', status = 'done', document_id = 'd', sort_order = 1 }]\n",
      Reader::WholeStore, "issues");
  ASSERT_TRUE(reg.ok()) << reg.message();
  ASSERT_EQ(reg->entries.size(), 1u);
  EXPECT_EQ(reg->entries[0].issue_id, "A");
  // An empty registry is written as no text at all, while the reader also accepts an entries key
  // with an empty array.
  EXPECT_EQ(*record_codec::to_toml_text(IssueRegistry{}), "");
  EXPECT_EQ(read_text<IssueRegistry>("[issues]\nentries = []\n", Reader::WholeStore, "issues")->entries.size(), 0u);
}

// Both title and issue_id have the wrong type, so the message reveals which key a reader visits
// first. RecordFile reports issue_id, the first declared field; WholeStore reports title, the
// first key in the text.
TEST(IssueRecord, EachReaderVisitsKeysInItsOwnOrder) {
  const std::string text = "title = 1\nissue_id = 2\nstatus = 'done'\ndocument_id = 'd'\nsort_order = 0\n";
  EXPECT_EQ(read_text<IssueRecord>(text, Reader::RecordFile).message(),
            "invalid type: integer `2`, expected a string for key `issue_id`");
  EXPECT_EQ(read_text<IssueRecord>(text, Reader::WholeStore).message(),
            "invalid type: integer `1`, expected a string for key `title`");
}

// A TOML date-time reaches the two readers in different shapes: RecordFile treats it as its text,
// WholeStore as a map. The differences below follow from that.
TEST(IssueRecord, DateTimesWhereTextIsExpected) {
  const std::string text = std::string(kBase) + "recorded_at = 2026-01-02T03:04:05Z\n[[comments]]\nat = 2026-01-02\n";
  auto file = read_text<IssueRecord>(text, Reader::RecordFile);
  ASSERT_TRUE(file.ok()) << file.message();
  EXPECT_EQ(file->recorded_at, "2026-01-02T03:04:05Z");
  // A bare date without a time is kept as written, with no time or zone added.
  EXPECT_EQ(file->comments[0].at, "2026-01-02");
  auto store = read_text<IssueRecord>(text, Reader::WholeStore);
  ASSERT_FALSE(store.ok());
  // The same text fails here at recorded_at, a string field that finds a map.
  EXPECT_EQ(store.message(), "invalid type: map, expected a string for key `recorded_at`");

  // A date-time where a whole nested record is expected.
  const std::string dt = "1979-05-27T07:32:00Z";
  auto comment_file = read_text<IssueRecord>(std::string(kBase) + "comments = [" + dt + "]\n", Reader::RecordFile);
  EXPECT_EQ(comment_file.message(),
            "invalid type: string \"1979-05-27T07:32:00Z\", expected struct CommentRecord for key `comments[0]`");
  // Seen as a map, the date-time brings no key that CommentRecord knows. Every field of a comment
  // has a default, so the result is an empty comment rather than an error.
  auto comment_store = read_text<IssueRecord>(std::string(kBase) + "comments = [" + dt + "]\n", Reader::WholeStore);
  ASSERT_TRUE(comment_store.ok());
  EXPECT_EQ(comment_store->comments, std::vector<CommentRecord>{CommentRecord{}});
  auto extra_store = read_text<IssueRecord>(std::string(kBase) + "extra_fields = [" + dt + "]\n", Reader::WholeStore);
  // An extra field has required keys, so the same map fails here on the missing name; a reference
  // fails below on its missing kind for the same reason.
  EXPECT_EQ(extra_store.message(), "missing field `name` for key `extra_fields[0]`");
  auto ref_file = read_text<IssueRecord>(std::string(kBase) + "links = [" + dt + "]\n", Reader::RecordFile);
  EXPECT_EQ(ref_file.message(),
            "invalid type: string \"1979-05-27T07:32:00Z\", expected internally tagged enum IssueRef for key "
            "`links[0]`");
  auto ref_store = read_text<IssueRecord>(std::string(kBase) + "links = [" + dt + "]\n", Reader::WholeStore);
  EXPECT_EQ(ref_store.message(), "missing field `kind` for key `links[0]`");
  auto kind_file = read_text<IssueRecord>(std::string(kBase) + "links = [{ kind = " + dt + " }]\n", Reader::RecordFile);
  // The date-time counts as text for this reader, so the complaint is about an unknown variant and
  // not about a wrong type.
  EXPECT_EQ(kind_file.message(),
            "unknown variant `1979-05-27T07:32:00Z`, expected `local` or `project` for key `links[0].kind`");
}

// One bad input with the message expected from each reader. The record-file reader has to refuse
// each row; the whole-store reader may give the same message, a different one, or read the text.
struct ErrorCase {
  // Names the row in failure output, since many rows share similar texts.
  const char* what;
  std::string extra;  // appended to the five required keys
  std::string record_file;
  std::string whole_store;  // "=" when equal to record_file, "" when it reads
};

// The five required keys with `extra` after them; a key that `extra` sets itself is
// left out of the five.
std::string with(const std::string& extra) {
  // Builds a text with a single definition of each required key, so that the error comes from the
  // value under test and not from a duplicate key.
  std::string out;
  for (const char* line : {"issue_id = 'ISS-1'", "title = 't'", "status = 'backlog'", "document_id = 'd'",
                           "sort_order = 0"}) {
    // Cuts the line after its equals sign: for the status line the space is at index 6, so 8
    // characters remain, "status =". Including the sign keeps a longer key with the same beginning
    // from matching.
    std::string key = std::string(line).substr(0, std::string(line).find(' ') + 2);
    // The match is made at the very start of extra, so a case that replaces a required key has to
    // put that key first. "status = 'Active'" drops the default status line; the other four stay.
    if (extra.rfind(key, 0) != 0) out += std::string(line) + "\n";
  }
  // The extra text goes last because it may open a table, and required keys placed after a table
  // header would land inside that table.
  return out + extra + "\n";
}

TEST(IssueRecord, ReaderErrors) {
  // Some rows depend on fine distinctions. Variant words are matched exactly, including case and
  // trailing spaces. A positional reference doesn't count its tag: ['local'] has length 0, and
  // ['project', 'p', 'k'] has length 2 where 3 are needed. Surplus elements in a struct's array
  // stop the record-file reader but not the whole-store one, while a local reference with a
  // surplus element is refused by both.
  const ErrorCase cases[] = {
      {"status case", "status = 'Active'",
       "unknown variant `Active`, expected one of `active`, `backlog`, `done`, `declined` for key `status`", "="},
      {"status word", "status = 'shelved'",
       "unknown variant `shelved`, expected one of `active`, `backlog`, `done`, `declined` for key `status`", "="},
      {"status type", "status = 1", "invalid type: integer `1`, expected enum IssueStatus for key `status`", "="},
      {"sort below", "sort_order = -1", "invalid value: integer `-1`, expected u32 for key `sort_order`", "="},
      {"sort above", "sort_order = 4294967296", "invalid value: integer `4294967296`, expected u32 for key `sort_order`",
       "="},
      {"sort type", "sort_order = '1'", "invalid type: string \"1\", expected u32 for key `sort_order`", "="},
      {"epoch", "ownership_epoch = -1", "invalid value: integer `-1`, expected u64 for key `ownership_epoch`", "="},
      {"title type", "title = 1.5", "invalid type: floating point `1.5`, expected a string for key `title`", "="},
      {"list type", "label_keys = 'bug'", "invalid type: string \"bug\", expected a sequence for key `label_keys`",
       "="},
      {"list element", "file_paths = ['a', true]",
       "invalid type: boolean `true`, expected a string for key `file_paths[1]`", "="},
      {"comment type", "comments = [1]", "invalid type: integer `1`, expected struct CommentRecord for key `comments[0]`",
       "="},
      {"comment long", "comments = [['a', 'b', 'c', 'd']]",
       "invalid length 4, expected fewer elements in array for key `comments[0]`", ""},
      {"extra value missing", "extra_fields = [{ name = 'n' }]", "missing field `value` for key `extra_fields[0]`", "="},
      {"extra value number", "extra_fields = [{ name = 'n', value = 5 }]",
       "invalid type: integer `5`, expected a string for key `extra_fields[0].value`", "="},
      {"extra value bool", "extra_fields = [{ name = 'n', value = false }]",
       "invalid type: boolean `false`, expected a string for key `extra_fields[0].value`", "="},
      {"extra short", "extra_fields = [['n']]",
       "invalid length 1, expected struct ExtraField with 2 elements for key `extra_fields[0]`", "="},
      {"extra long", "extra_fields = [['n', 'v', 'w']]",
       "invalid length 3, expected fewer elements in array for key `extra_fields[0]`", ""},
      {"extra type", "extra_fields = ['n']",
       "invalid type: string \"n\", expected struct ExtraField for key `extra_fields[0]`", "="},
      {"ref bare string", "links = ['ISS-2']",
       "invalid type: string \"ISS-2\", expected internally tagged enum IssueRef for key `links[0]`", "="},
      {"ref no kind", "links = [{ issue_id = 'x' }]", "missing field `kind` for key `links[0]`", "="},
      {"ref kind case", "depends_on = [{ kind = 'Local', issue_id = 'x' }]",
       "unknown variant `Local`, expected `local` or `project` for key `depends_on[0].kind`", "="},
      {"ref kind type", "depends_on = [{ kind = 1, issue_id = 'x' }]",
       "invalid type: integer `1`, expected variant identifier for key `depends_on[0].kind`", "="},
      {"ref project id", "[superseded_by]\nkind = 'project'\nproject_key = 'k'\nissue_id = 'x'",
       "missing field `project_id` for key `superseded_by`", "="},
      {"ref field type", "[decomposed_from]\nkind = 'local'\nissue_id = 3",
       "invalid type: integer `3`, expected a string for key `decomposed_from.issue_id`", "="},
      {"ref empty array", "decomposed_into = [[]]", "missing field `kind` for key `decomposed_into[0]`", "="},
      {"ref short", "decomposed_into = [['local']]",
       "invalid length 0, expected struct variant IssueRef::Local with 1 element for key `decomposed_into[0]`", "="},
      {"ref short project", "decomposed_into = [['project', 'p', 'k']]",
       "invalid length 2, expected struct variant IssueRef::Project with 3 elements for key `decomposed_into[0]`",
       "="},
      {"ref long", "decomposed_into = [['local', 'a', 'b']]",
       "invalid length 2, expected 1 element in sequence for key `decomposed_into[0]`", "="},
      {"shape word case", "[shape_facts]\nexecution = 'Mechanical'",
       "unknown variant `Mechanical`, expected `mechanical` or `reasoning` for key `shape_facts.execution`", "="},
      {"shape word space", "[shape_facts]\nexecution = 'mechanical '",
       "unknown variant `mechanical `, expected `mechanical` or `reasoning` for key `shape_facts.execution`", "="},
      {"shape type", "shape_facts = 5", "invalid type: integer `5`, expected struct IssueShapeFacts for key `shape_facts`",
       "="},
      {"shape long", "shape_facts = ['reasoning', 'open', 'decisive', 'ordinary', 'x']",
       "invalid length 5, expected fewer elements in array for key `shape_facts`", ""},
      {"shape empty table", "[shape_facts]\nrisk = {}",
       "wanted exactly 1 element, found 0 elements for key `shape_facts.risk`", "="},
      {"shape two entries", "[shape_facts]\nrisk = { ordinary = {}, protected = {} }",
       "wanted exactly 1 element, found 2 elements for key `shape_facts.risk`", "="},
      {"shape entry value", "[shape_facts]\nrisk = { ordinary = 1 }",
       "invalid type: integer `1`, expected an empty table or an empty array for a unit variant for key "
       "`shape_facts.risk.ordinary`",
       "="},
      {"impact case", "[version_impact]\nimpact = 'Patch'",
       "unknown variant `Patch`, expected one of `none`, `patch`, `minor`, `major` for key `version_impact.impact`",
       "="},
      {"impact missing", "[version_impact]\nfacts = ['a']", "missing field `impact` for key `version_impact`", "="},
      {"impact type", "version_impact = 'minor'",
       "invalid type: string \"minor\", expected struct VersionImpactAssessment for key `version_impact`", "="},
      {"impact date-time", "version_impact = 1979-05-27",
       "invalid type: string \"1979-05-27\", expected struct VersionImpactAssessment for key `version_impact`",
       "invalid type: map, expected struct VersionImpactAssessment for key `version_impact`"},
      {"shape date-time", "shape_facts = 1979-05-27",
       "invalid type: string \"1979-05-27\", expected struct IssueShapeFacts for key `shape_facts`",
       "invalid type: map, expected struct IssueShapeFacts for key `shape_facts`"},
      {"shape word date-time", "[shape_facts]\nscope = 1979-05-27",
       "unknown variant `1979-05-27`, expected `closed` or `open` for key `shape_facts.scope`",
       "invalid type: map, expected enum ScopeShape for key `shape_facts.scope`"},
      {"impact empty", "version_impact = []",
       "invalid length 0, expected struct VersionImpactAssessment with 2 elements for key `version_impact`", "="},
      {"impact long", "version_impact = ['minor', ['f'], 'x']",
       "invalid length 3, expected fewer elements in array for key `version_impact`", ""},
      {"impact facts", "version_impact = { impact = 'patch', facts = [1] }",
       "invalid type: integer `1`, expected a string for key `version_impact.facts[0]`", "="},
      {"audit kind", "[[ownership_history]]\nkind = 'Start'\nactor_id = 'a'\nownership_epoch = 1\nrecorded_at = 't'",
       "unknown variant `Start`, expected one of `start`, `stop`, `handoff`, `takeover`, `done` for key "
       "`ownership_history[0].kind`",
       "="},
      {"audit missing", "[[ownership_history]]\nkind = 'stop'\nactor_id = 'a'\nownership_epoch = 1",
       "missing field `recorded_at` for key `ownership_history[0]`", "="},
      {"audit epoch", "[[ownership_history]]\nkind = 'stop'\nactor_id = 'a'\nownership_epoch = -2\nrecorded_at = 't'",
       "invalid value: integer `-2`, expected u64 for key `ownership_history[0].ownership_epoch`", "="},
  };
  for (const auto& c : cases) {
    const std::string text = with(c.extra);
    auto file = read_text<IssueRecord>(text, Reader::RecordFile);
    // Stops the test on an unexpected success, because the next line asks for an error message.
    ASSERT_FALSE(file.ok()) << c.what;
    EXPECT_EQ(file.message(), c.record_file) << c.what;
    auto store = read_text<IssueRecord>(text, Reader::WholeStore);
    // An empty expectation means this reader accepts the text; the read values themselves aren't
    // compared here.
    if (c.whole_store.empty()) {
      EXPECT_TRUE(store.ok()) << c.what << ": " << store.message();
    } else {
      ASSERT_FALSE(store.ok()) << c.what;
      // Resolves the "=" shorthand to the record-file message, so shared wording is kept in one
      // place.
      EXPECT_EQ(store.message(), c.whole_store == "=" ? c.record_file : c.whole_store) << c.what;
    }
  }
}

// Covers the case where the record itself, stored under the key v, has the wrong shape. These
// messages carry no key path, because the path starts inside the value being read.
TEST(IssueRecord, WholeRecordShapeErrors) {
  struct Case {
    std::string text;
    std::string record_file;
    std::string whole_store;  // "" when it reads
  };
  // Sixteen positional values in declared order, which mixes tables with plain values, unlike the
  // written text. The tenth is decomposed_from, and the last three are document_id, sort_order and
  // recorded_at. Inserting a field into the record shifts these places.
  const std::string first16 = "'I', 't', 'done', '', '', [], [], [], [], {kind = 'local', issue_id = 'F'}, [], [], {}, "
                              "'d', 3, 'r'";
  // The array of sixteen is one short of readable: both readers refuse it and name the full count
  // of 29, although a seventeenth value is enough, as shown further down.
  const Case cases[] = {
      {"v = 'x'", "invalid type: string \"x\", expected struct IssueRecord", "invalid type: string \"x\", expected struct IssueRecord"},
      {"v = 1979-05-27", "invalid type: string \"1979-05-27\", expected struct IssueRecord",
       "invalid type: map, expected struct IssueRecord"},
      {"v = { issue_id = 'I', status = 'done', document_id = 'd' }", "missing field `title`", "missing field `title`"},
      {"v = [" + first16 + "]", "invalid length 16, expected struct IssueRecord with 29 elements",
       "invalid length 16, expected struct IssueRecord with 29 elements"},
  };
  for (const auto& c : cases) {
    auto file = read_text<IssueRecord>(c.text + "\n", Reader::RecordFile, "v");
    auto store = read_text<IssueRecord>(c.text + "\n", Reader::WholeStore, "v");
    if (c.record_file.empty()) {
      EXPECT_TRUE(file.ok()) << c.text << ": " << file.message();
    } else {
      // An unexpected success is compared as an empty string, which can't equal the expected
      // message, so the row fails without asking a good result for its error.
      EXPECT_EQ(file.ok() ? "" : file.message(), c.record_file) << c.text;
    }
    if (c.whole_store.empty()) {
      EXPECT_TRUE(store.ok()) << c.text << ": " << store.message();
    } else {
      EXPECT_EQ(store.ok() ? "" : store.message(), c.whole_store) << c.text;
    }
  }

  // 17 values read with every later key at its default; 30 values only in the whole-store document.
  auto seventeen = read_text<IssueRecord>("v = [" + first16 + ", 'c']\n", Reader::RecordFile, "v");
  ASSERT_TRUE(seventeen.ok()) << seventeen.message();
  // The seventeenth place is closed_at, so its value and the neighbouring recorded_at show that
  // nothing has slipped by a position.
  EXPECT_EQ(seventeen->closed_at, "c");
  EXPECT_EQ(seventeen->recorded_at, "r");
  EXPECT_EQ(seventeen->decomposed_from, local_ref("F"));
  EXPECT_TRUE(seventeen->comments.empty());
  // Adds fourteen values to the sixteen. Places 17 to 29 fill the remaining fields, ending with
  // version_impact as ['none'], and 'extra' is the thirtieth, one beyond the record.
  std::string thirty = "v = [" + first16 + ", 'c', [], 'm', 'o', 0, [], 'cb', 'bc', 'rr', "
                       "{kind = 'local', issue_id = 'S'}, 's', [], ['none'], 'extra']\n";
  EXPECT_EQ(read_text<IssueRecord>(thirty, Reader::RecordFile, "v").message(),
            "invalid length 30, expected fewer elements in array");
  auto ignored = read_text<IssueRecord>(thirty, Reader::WholeStore, "v");
  ASSERT_TRUE(ignored.ok()) << ignored.message();
  // The 29th value gives just the impact word, so the facts list takes its default. Together with
  // superseded_by from place 26, this shows that the surplus value was ignored without disturbing
  // the others.
  EXPECT_EQ(ignored->version_impact, model_types::VersionImpactAssessment{});
  EXPECT_EQ(ignored->superseded_by, local_ref("S"));
}

// A reference may be an array whose first element is the kind, followed by the fields of that
// kind.
TEST(IssueRef, PositionalAndLenientForms) {
  // The value is built in memory rather than parsed, so the positional form is checked without
  // TOML text in between.
  auto local = record_codec::read_value<IssueRef>(
      Value(toml_value::Array{Value("local"), Value("ISS-3")}), Reader::RecordFile);
  ASSERT_TRUE(local.ok());
  EXPECT_EQ(*local, local_ref("ISS-3"));
  auto project = read_text<IssueRef>("v = ['project', '', 'web', 'ISS-4']\n", Reader::WholeStore, "v");
  ASSERT_TRUE(project.ok());
  // After the kind come project_id, project_key and issue_id in that order; an empty project_id is
  // accepted.
  EXPECT_EQ(*project, project_ref("", "web", "ISS-4"));
  // A local reference carrying the fields of a project reference drops them.
  auto extra = read_text<IssueRef>("[v]\nproject_key = 'k'\nissue_id = 'x'\nproject_id = 'p'\nkind = 'local'\n",
                                   Reader::RecordFile, "v");
  ASSERT_TRUE(extra.ok());
  // The kind stands last in this table and still decides which fields count, so the reader can't
  // rely on meeting it first.
  EXPECT_EQ(*extra, local_ref("x"));
  // Both references have the same issue_id, so it must be the kind that keeps them unequal.
  EXPECT_FALSE(local_ref("a") == project_ref("", "", "a"));
}

// An issue is routine when four facts hold together: mechanical, closed, decisive and ordinary.
// Any other value or an unset fact rules it out.
TEST(IssueShapeFacts, RoutineRuleAndJson) {
  IssueShapeFacts none;
  EXPECT_FALSE(none.is_routine());
  EXPECT_EQ(none.to_json_text(), "{}");
  IssueShapeFacts routine{ExecutionShape::Mechanical, ScopeShape::Closed, AcceptanceShape::Decisive,
                          RiskShape::Ordinary};
  EXPECT_TRUE(routine.is_routine());
  EXPECT_EQ(routine.to_json_text(),
            "{\"execution\":\"mechanical\",\"scope\":\"closed\",\"acceptance\":\"decisive\",\"risk\":\"ordinary\"}");
  IssueShapeFacts no_risk = routine;
  // Three matching facts and one unset: a missing fact doesn't count as its harmless value.
  no_risk.risk.reset();
  EXPECT_FALSE(no_risk.is_routine());
  // Changes one fact per pass, starting from the routine set each time, so each of the four is
  // shown to be enough on its own to end the routine state.
  for (int i = 0; i < 4; ++i) {
    IssueShapeFacts f = routine;
    if (i == 0) f.execution = ExecutionShape::Reasoning;
    if (i == 1) f.scope = ScopeShape::Open;
    if (i == 2) f.acceptance = AcceptanceShape::ReviewNeeded;
    if (i == 3) f.risk = RiskShape::Protected;
    EXPECT_FALSE(f.is_routine()) << i;
  }
  IssueShapeFacts only_scope{std::nullopt, ScopeShape::Open, std::nullopt, std::nullopt};
  // Unset facts are left out of the JSON instead of being written as null, which is also why a
  // record without facts gives an empty object.
  EXPECT_EQ(only_scope.to_json_text(), "{\"scope\":\"open\"}");
  EXPECT_FALSE(only_scope == none);

  auto positional = read_text<IssueShapeFacts>("v = ['reasoning', 'open']\n", Reader::RecordFile, "v");
  ASSERT_TRUE(positional.ok());
  // Two values fill execution and scope, the first two declared facts; the array may stop there,
  // since each fact is optional.
  EXPECT_EQ(*positional, (IssueShapeFacts{ExecutionShape::Reasoning, ScopeShape::Open, std::nullopt, std::nullopt}));
}

// Sends samples of each record type through the shared round-trip helper, among them full, minimal
// and empty ones, since an unset field and an empty one must not turn into each other.
TEST(IssueRecords, RoundTripThroughEveryWriterAndReader) {
  using record_codec::round_trip_test::make_case;
  // This sample sits between the minimal and the full issue: an empty but present closed_at, a
  // single shape fact, and a version impact at its default.
  IssueRecord sparse = minimal_issue();
  sparse.closed_at = "";
  sparse.shape_facts.risk = RiskShape::Ordinary;
  sparse.version_impact = model_types::VersionImpactAssessment{};
  record_codec::round_trip_test::run_all({
      make_case("comment", CommentRecord{"ann", "2026-01-01T00:00:00Z", "hi\nthere"}),
      make_case("empty comment", CommentRecord{}),
      make_case("extra field", ExtraField{"olvet:land:tree", "{\"a\":[1,2]}"}),
      make_case("extra field, empty value", ExtraField{"n", ""}),
      make_case("local ref", local_ref("ISS-01")),
      make_case("project ref", project_ref("", "web", "ISS-02")),
      make_case("shape facts, all", full_issue().shape_facts),
      make_case("shape facts, none", IssueShapeFacts{}),
      make_case("shape facts, one", IssueShapeFacts{std::nullopt, ScopeShape::Closed, std::nullopt, std::nullopt}),
      make_case("issue, full", full_issue()),
      make_case("issue, minimal", minimal_issue()),
      make_case("issue, sparse", sparse),
      make_case("issue registry, empty", IssueRegistry{}),
      make_case("issue registry", IssueRegistry{{full_issue(), minimal_issue()}}),
  });
  // The round trip must really take the positional form of the full record.
  EXPECT_TRUE(record_codec::round_trip_test::positional(full_issue(), record_codec::KeyOrder::Declared).has_value());
  // The minimal record, with its optional fields unset, is expected to have no positional form.
  // Its round trip therefore can't stand in for the check on the full record above.
  EXPECT_FALSE(
      record_codec::round_trip_test::positional(minimal_issue(), record_codec::KeyOrder::Declared).has_value());
}

// The path in a message counts list elements from zero, so the second comment is comments[1]. The
// first comment has nothing but a text and still reads, which lets the reader reach the faulty
// one.
TEST(IssueRecord, ErrorsCarryTheKeyPath) {
  auto doc = toml_value::parse_document(
      "issue_id = 'I'\ntitle = 't'\nstatus = 'done'\ndocument_id = 'd'\nsort_order = 1\n"
      "[[comments]]\ntext = 'ok'\n[[comments]]\ntext = 5\n");
  ASSERT_TRUE(doc.ok());
  // Calls the record-file entry point on an already parsed document, without the text helper used
  // elsewhere.
  auto r = record_codec::from_record_file<IssueRecord>(Value(*doc));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "invalid type: integer `5`, expected a string for key `comments[1].text`");
}

TEST(IssueRecord, WriterRefusesAnEpochBeyondTheTomlIntegerRange) {
  IssueRecord r = minimal_issue();
  // This is 2 to the power of 63, one more than the largest signed 64-bit integer,
  // 9223372036854775807. The field is unsigned and can hold it, but a TOML integer can't.
  r.ownership_epoch = 9223372036854775808ULL;
  auto t = record_codec::to_toml_table(r);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.message(),
            "integer `9223372036854775808` is beyond the signed 64-bit range of a TOML integer for key "
            "`ownership_epoch`");
  // The other two writers must refuse the value as well; a wrapped number would come out negative,
  // and the readers reject a negative epoch.
  EXPECT_FALSE(record_codec::to_toml_value(r).ok());
  EXPECT_FALSE(record_codec::to_toml_text(r).ok());
}

}  // namespace
}  // namespace olvet::model::project_store::issue_types
