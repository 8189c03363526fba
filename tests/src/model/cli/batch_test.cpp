// The batch file reader, comma lists, batch keys, symbolic refs, the small parsers and
// the preview lines.
#include "src/model/cli/batch.hpp"

#include <gtest/gtest.h>

#include "src/model/cli/support.hpp"

namespace {

namespace batch = olvet::model::cli::batch;
using batch::BatchCommandEntry;
using batch::parse_csv;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;
using List = std::vector<std::string>;

// The rows pin down parse_csv: split at commas, trim each piece, drop pieces that end up empty,
// keep order and duplicates. So " , urgent , " splits into blank, "urgent" and blank and gives one
// element, while the space inside "two words" survives and "b,a,b" stays three long.
TEST(BatchCsv, CommaListRule) {
  const std::pair<const char*, List> cases[] = {
      {"", {}},
      {"   ", {}},
      {" , ,, ", {}},
      {"a", {"a"}},
      {" , urgent , ", {"urgent"}},
      {"@key , ISS-1,,", {"@key", "ISS-1"}},
      {"b,a,b", {"b", "a", "b"}},
      {"two words, x", {"two words", "x"}},
  };
  // The quotes around the text make a blank input visible in a failure message.
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_csv(text), expected) << '"' << text << '"';
}

// Only op is set here, so the other fields keep their defaults. The reader test compares whole
// entries, which means a field that a document leaves out must come back with exactly its default.
BatchCommandEntry entry(std::string op) {
  BatchCommandEntry e;
  e.op = std::move(op);
  return e;
}

// The same entries must come out of [[command]] tables, inline tables and positional arrays. The
// rows also show that unknown keys (extra, colour) are ignored and that a document with a version
// alone gives an empty command list.
TEST(BatchReader, ReadsTablesInlineTablesAndThePositionalForm) {
  // The sixteen values all differ, so a positional reader that swapped two columns would fail the
  // comparison. The assignments follow the column order that the array form in the last row uses.
  BatchCommandEntry full = entry("new");
  full.id = "i";
  full.key = "k";
  full.title = "t";
  full.category = "fix";
  full.status = "s";
  full.labels = "l";
  full.description = "d";
  full.resolution = "r";
  full.files = "f";
  full.depends_on = "dep";
  full.links = "lnk";
  full.decisions = "dec";
  full.refs = "refs";
  full.file = "doc";
  full.owner = "o";
  // A positional array may stop early: ["edit", "", "k"] fills op, id and key, and the remaining
  // columns stay at their defaults. The empty second element must arrive as an empty id.
  BatchCommandEntry partial = entry("edit");
  partial.id = "";
  partial.key = "k";
  const std::pair<const char*, std::vector<BatchCommandEntry>> cases[] = {
      {"version = 1\n", {}},
      {"version = 1\nextra = 5\n[[command]]\nop = \"set\"\ncolour = [1]\n", {entry("set")}},
      {"version = 1\ncommand = [{op = \"plan_clear\"}, {op = \" New\", category = \"\"}]\n",
       {entry("plan_clear"), [] {
          // The reader hands words on as written: op keeps its leading space and capital letter,
          // and an explicitly empty category is not replaced by the default.
          auto e = entry(" New");
          e.category = "";
          return e;
        }()}},
      {"version = 1\n[[command]]\nop = \"new\"\nid = \"i\"\nkey = \"k\"\ntitle = \"t\"\ncategory = \"fix\"\n"
       "status = \"s\"\nlabels = \"l\"\ndescription = \"d\"\nresolution = \"r\"\nfiles = \"f\"\ndepends_on = \"dep\"\n"
       "links = \"lnk\"\ndecisions = \"dec\"\nrefs = \"refs\"\nfile = \"doc\"\nowner = \"o\"\n",
       {full}},
      {"version = 1\ncommand = [[\"new\", \"i\", \"k\", \"t\", \"fix\", \"s\", \"l\", \"d\", \"r\", \"f\", \"dep\", "
       "\"lnk\", \"dec\", \"refs\", \"doc\", \"o\"], [\"edit\", \"\", \"k\"]]\n",
       {full, partial}},
  };
  for (const auto& [text, commands] : cases) {
    auto file = batch::read_batch_text(text);
    // This must be an ASSERT, because the next lines look inside the result. It leaves the whole
    // test on failure, so the rows after a failing one do not run.
    ASSERT_TRUE(file.ok()) << text << file.message();
    EXPECT_EQ(file->version, 1U);
    EXPECT_EQ(file->command, commands) << text;
  }
  EXPECT_EQ(batch::default_category(), "iss");
  // Ties the default inside a fresh entry to default_category(), so that the two cannot drift
  // apart while the literal above still passes.
  EXPECT_EQ(entry("new").category, batch::default_category());
}

// Each document must be refused with a message that contains the given part. An empty part is
// found in any message, so those rows check the refusal alone. The version must fit an unsigned
// 32-bit number: 4294967296 is 2^32, one past the largest.
TEST(BatchReader, RefusesWrongShapes) {
  // (document, a part of the reader's message)
  std::vector<std::pair<std::string, std::string>> cases = {
      {"", "version"},
      {"version = \"1\"\n", "version"},
      {"version = -1\n", "version"},
      {"version = 4294967296\n", "version"},
      {"version = 1\nversion = 1\n", ""},
      {"version = 1\ncommand = 5\n", "command"},
      {"version = 1\ncommand = [5]\n", "struct BatchCommandEntry"},
      {"version = 1\n[[command]]\ntitle = \"no op\"\n", "op"},
      {"version = 1\n[[command]]\nop = \"new\"\n[[command]]\nop = \"new\"\nop = \"edit\"\n", ""},
      {"version = 1\n[[command]]\nop = \"new\"\ntitle = 1979-05-27T07:32:00Z\n", "title"},
      {"version = 1\n[[command]]\nop = \"new\"\ntitle = 1979-05-27\n", "title"},
      {"version = 1\n[[command]]\nop = \"new\"\ntitle = \"unterminated\n", ""},
      {"version = 1\ncommand = [[]]\n", ""},
  };
  // Sixteen keys times four wrongly typed values add 64 documents. The array value shows that
  // list-like keys such as labels take one comma-separated string and not a TOML array.
  for (const char* key : {"op", "id", "key", "title", "category", "status", "labels", "description", "resolution",
                          "files", "depends_on", "links", "decisions", "refs", "file", "owner"}) {
    for (const char* value : {"7", "[\"a\"]", "{ a = \"b\" }", "true"}) {
      cases.emplace_back(std::string("version = 1\n[[command]]\nop = \"new\"\n") +
                             (std::string(key) == "op" ? "" : std::string(key) + " = " + value + "\n"),
                         std::string(key) == "op" ? "" : key);
      // The common document already holds op = "new", and a second op line would be refused as a
      // duplicate key before its type mattered. For this key the row just added is therefore
      // rewritten with the bad value as the only op.
      if (std::string(key) == "op") {
        cases.back().first = std::string("version = 1\n[[command]]\nop = ") + value + "\n";
        cases.back().second = "op";
      }
    }
  }
  for (const auto& [text, part] : cases) {
    auto file = batch::read_batch_text(text);
    ASSERT_FALSE(file.ok()) << text;
    EXPECT_NE(file.message().find(part), std::string::npos) << text << "\n" << file.message();
  }
}

// An absent, empty or blank key is a success that holds no key, not an error. Trimming comes
// before the checks, so "  @base" still gets the message about the prefix, and the message for "
// café " quotes the trimmed word. Letters means ASCII letters, and case is kept.
TEST(BatchKeys, ParseBatchKey) {
  using Key = std::optional<std::string>;
  const std::pair<Key, base::Result<Key>> cases[] = {
      {std::nullopt, Key{}},
      {"", Key{}},
      {"  ", Key{}},
      {" base_1-x ", Key{"base_1-x"}},
      {"Base", Key{"Base"}},
      {"@base", base::error("batch key must be declared without the @ prefix")},
      {"  @base", base::error("batch key must be declared without the @ prefix")},
      {"two words", base::error("invalid batch key 'two words'; use letters, digits, hyphens, or underscores")},
      {" caf\u00e9 ", base::error("invalid batch key 'caf\u00e9'; use letters, digits, hyphens, or underscores")},
      {"a.b", base::error("invalid batch key 'a.b'; use letters, digits, hyphens, or underscores")},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(batch::parse_batch_key(key), expected) << key.value_or("-");
}

// A value that does not start with @ passes through untouched, even " @base", because nothing is
// trimmed. After the @ two errors are possible: a malformed key is invalid ("@", "@a.b", "@base
// "), and a well-formed key absent from the map is unknown. The match is case-sensitive, so
// "@Base" does not find "base".
TEST(BatchKeys, ResolveSymbolicRefs) {
  const batch::KeyMap keys = {{"base", "ISS-05"}, {"b-2", "FIX-01"}};
  // The label only ends up in the message, together with the command index: index 3 and "links"
  // give "command[3] links: ...".
  const std::tuple<const char*, const char*, base::Result<std::string>> one[] = {
      {"links", "", std::string("")},
      {"links", "ISS-01", std::string("ISS-01")},
      {"links", " @base", std::string(" @base")},
      {"links", "@base", std::string("ISS-05")},
      {"plan_add", "@b-2", std::string("FIX-01")},
      {"links", "@", base::error("command[3] links: invalid symbolic ref '@'")},
      {"depends_on", "@a.b", base::error("command[3] depends_on: invalid symbolic ref '@a.b'")},
      {"links", "@base ", base::error("command[3] links: invalid symbolic ref '@base '")},
      {"links", "@Base", base::error("command[3] links: unknown symbolic ref '@Base'")},
  };
  for (const auto& [label, value, expected] : one) {
    EXPECT_EQ(batch::resolve_symbolic_ref(keys, 3, label, value), expected) << value;
  }
  using Many = base::Result<List>;
  // A list resolves in order and stops at the first failure: with "@first" and "@nope" both
  // unknown, only "@first" is named. One bad element fails the whole list, even after "@base" was
  // resolved.
  const std::pair<List, Many> many[] = {
      {{}, List{}},
      {{"@base", "ISS-1", "@b-2"}, List{"ISS-05", "ISS-1", "FIX-01"}},
      {{"@base", "@nope"}, base::error("command[0] links: unknown symbolic ref '@nope'")},
      {{"@first", "@nope"}, base::error("command[0] links: unknown symbolic ref '@first'")},
  };
  for (const auto& [values, expected] : many) EXPECT_EQ(batch::resolve_symbolic_refs(keys, 0, "links", values), expected);

  // Only the second and third lists are resolved. The first and fourth also contain "@base" and
  // must come back with that text unchanged.
  batch::NewIssueMetadata meta{{"@base"}, {"@base", "X-1"}, {"@b-2"}, {"@base"}, "alice"};
  auto resolved = batch::resolve_new_metadata(keys, 1, meta);
  ASSERT_TRUE(resolved.ok());
  EXPECT_EQ(*resolved, (batch::NewIssueMetadata{{"@base"}, {"ISS-05", "X-1"}, {"FIX-01"}, {"@base"}, "alice"}));
  // With both lists bad, links is reported first. Emptying links then brings the depends_on error
  // to light, which proves that it is checked too.
  meta.links = {"@x"};
  meta.depends_on = {"@y"};
  EXPECT_EQ(batch::resolve_new_metadata(keys, 1, meta).message(), "command[1] links: unknown symbolic ref '@x'");
  meta.links = {};
  EXPECT_EQ(batch::resolve_new_metadata(keys, 1, meta).message(), "command[1] depends_on: unknown symbolic ref '@y'");
}

// The word none stands for an empty list only when it is the entire value, trimmed and in any
// case. Within a longer list it is an ordinary element: "none, ISS-1" gives two.
TEST(BatchKeys, NoneSentinel) {
  using Value = std::optional<std::string>;
  const std::pair<Value, List> cases[] = {
      {std::nullopt, {}}, {"none", {}}, {" NoNe ", {}}, {"none, ISS-1", {"none", "ISS-1"}}, {"", {}},
      {"nones", {"nones"}}, {"ISS-1,, ISS-2 ", {"ISS-1", "ISS-2"}},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(batch::op_new::parse_refs_with_none_sentinel(value), expected) << value.value_or("-");
  }
}

TEST(BatchSupport, StatusWordsAndSectionMode) {
  using olvet::model::cli::SectionMode;
  using olvet::model::cli::support::parse_cli_status;
  // Matching trims and ignores case, but the error quotes the text as given, spaces included.
  // "declined" is refused here although Status has a Declined value, which the preview test below
  // uses.
  const std::pair<const char*, base::Result<Status>> statuses[] = {
      {"active", Status::Active},
      {" DONE ", Status::Done},
      {"Backlog", Status::Backlog},
      {"\tbacklog\n", Status::Backlog},
      {"declined", base::error("Invalid status 'declined': expected active, backlog, or done")},
      {" act ive ", base::error("Invalid status ' act ive ': expected active, backlog, or done")},
      {"", base::error("Invalid status '': expected active, backlog, or done")},
      {"\u00c4ctive", base::error("Invalid status '\u00c4ctive': expected active, backlog, or done")},
  };
  for (const auto& [text, expected] : statuses) EXPECT_EQ(parse_cli_status(text), expected) << text;
  // Unlike the status words, an unrecognised section mode is no error: anything other than
  // "document", trimmed and in any case, falls back to Default.
  const std::pair<const char*, SectionMode::Value> modes[] = {
      {"document", SectionMode::Document}, {"  DOCUMENT ", SectionMode::Document}, {"Document", SectionMode::Document},
      {"documents", SectionMode::Default}, {"", SectionMode::Default},            {"status", SectionMode::Default},
      {"doc ument", SectionMode::Default},
  };
  for (const auto& [text, expected] : modes) EXPECT_EQ(SectionMode::from_str(text).value, expected) << text;
}

// Compares complete preview lines. Empty lists and a missing owner print as "-", status words are
// upper case, and quotes within a title are printed as they are.
TEST(BatchFormat, PreviewLines) {
  namespace v = batch::validated;
  Issue plain;
  plain.id = "ISS-05";
  plain.title = "Say \"hi\"";
  plain.status = Status::Declined;
  plain.source_file = "issues-active.md";
  Issue full = plain;
  full.status = Status::Active;
  full.labels = {"fix", "ux"};
  full.files = {"a.cpp"};
  full.links = {"ISS-01", "web:ISS-2"};
  full.depends_on = {"ISS-02"};
  full.decision_refs = {"DEC-01"};
  full.owner_id = "alice";
  // An edit preview shows the decisions but not the title, so this patch prints just the id.
  olvet::model::service::IssuePatch title_only;
  title_only.title = "x";
  olvet::model::service::IssuePatch cleared;
  // A list that is set but empty differs from one that is not set: it prints "decisions=-",
  // whereas title_only prints no decisions part.
  cleared.decision_refs = List{};
  olvet::model::service::IssuePatch two;
  two.decision_refs = List{"DEC-01", "DEC-03"};
  // The key is appended to a new command's line only when there is one, as in " key=k-1". Plan
  // refs print as both parts joined by a slash, so {"local", "ISS-1"} becomes local/ISS-1.
  const std::pair<batch::ValidatedCommand, const char*> cases[] = {
      {v::New{plain, {}, std::nullopt},
       "op=new \u2192 ISS-05 title=\"Say \"hi\"\" status=DECLINED document=issues-active.md labels=- files=- links=- "
       "depends_on=- decisions=- owner=-"},
      {v::New{full, {}, "k-1"},
       "op=new \u2192 ISS-05 title=\"Say \"hi\"\" status=ACTIVE document=issues-active.md labels=fix,ux files=a.cpp "
       "links=ISS-01,web:ISS-2 depends_on=ISS-02 decisions=DEC-01 owner=alice key=k-1"},
      {v::Edit{"ISS-01", title_only}, "op=edit id=ISS-01"},
      {v::Edit{"ISS-01", cleared}, "op=edit id=ISS-01 decisions=-"},
      {v::Edit{"ISS-01", two}, "op=edit id=ISS-01 decisions=DEC-01,DEC-03"},
      {v::Set{"ISS-02", Status::Backlog}, "op=set id=ISS-02 status=BACKLOG"},
      {v::PlanClear{}, "op=plan_clear"},
      {v::PlanSet{{}}, "op=plan_set refs=-"},
      {v::PlanAdd{{{"local", "ISS-1"}, {"local", "ISS-2"}}}, "op=plan_add refs=local/ISS-1,local/ISS-2"},
      {v::PlanRemove{{{"local", "ISS-1"}}}, "op=plan_remove refs=local/ISS-1"},
  };
  for (const auto& [command, line] : cases) EXPECT_EQ(batch::format::format_validated_preview(command), line);
}

}  // namespace
