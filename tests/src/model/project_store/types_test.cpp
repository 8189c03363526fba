/*
 * Pins how the project store's records become TOML and are read back, and the rules of the values
 * built around them. Most tests are tables of rows: a record is written through the text writer
 * and the value writer, or a text is read through both readers, and the outcome is compared with
 * exact text, key order or error message. The later tests cover a newly created store, the label
 * registry and the charter, where trimming, limits and the order of checks matter. Exact strings
 * are the contract here, so a changed key order or error wording shows up as a failure.
 */
#include "src/model/project_store/types.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include <nlohmann/json.hpp>

#include "base/src/toml/record_round_trip.hpp"
#include "src/model/project_store/record_samples.hpp"
#include "src/model/project_store/record_text.hpp"

namespace olvet::model::project_store::types {
namespace {

namespace record_codec = base::toml::record_codec;
namespace toml_render = base::toml::toml_render;
namespace toml_value = base::toml::toml_value;

using milestone_types::EpicRecord;
using milestone_types::MilestoneRecord;
using milestone_types::MilestoneStatus;
using people_types::PersonRecord;
using people_types::SharedLinkedProject;
using record_codec::Reader;
using record_text::read_text;
using record_text::top_level_keys;
using Keys = std::vector<std::string>;
using namespace samples;

// Leaves out migration_history and wire_format_version, which a schema table may lack. The same is
// not true of the positional form, where all seven elements are required.
constexpr const char* kSchema =
    "[schema]\nstore_kind = 'project.olvet'\nschema_version = 1\nmin_supported_reader_version = 1\n"
    "created_by = 'olvet'\n";
// Carries the six keys an identity needs. Dropping the last one, default_issue_category, gives the
// missing-field error listed in the reader table.
constexpr const char* kProject =
    "[project]\nproject_id = 'p'\nkey = 'k'\ntitle = 'T'\ncreated_at = 't'\nupdated_at = 't'\n"
    "default_issue_category = 'ISS'\n";
// The entries key has to be present even when the list is empty: a bare documents header is
// refused with "missing field `entries`".
constexpr const char* kDocuments = "[documents]\nentries = []\n";

// The smallest text that reads as a whole store. It ends inside the documents table, so tests add
// further sections after it, but a root key such as work_style must go in front of it, or it would
// belong to that last table.
std::string minimal_store_text() { return std::string(kSchema) + kProject + kDocuments; }

// Pairs full records with minimal or empty ones, because optional and defaulted keys are left out
// on writing and the reader has to restore the same value from their absence.
TEST(StoreRecords, RoundTripThroughEveryWriterAndReader) {
  using record_codec::round_trip_test::make_case;
  using namespace milestone_types;
  ProjectStore created = ProjectStore::create("Demo", "Demo");
  ProjectStore with_work_style = created;
  with_work_style.work_style = scope_check::WorkStyle::Tight;
  // A cleared registry must stay empty after the round trip. That works only if the writer leaves
  // a trace of it, since a store text with no labels table reads back as the full default
  // catalogue.
  with_work_style.labels.entries.clear();
  record_codec::round_trip_test::run_all({
      make_case("milestone, full", full_milestone()),
      make_case("milestone, open", MilestoneRecord{"MS-1", "", MilestoneStatus::Open, std::nullopt, "", std::nullopt}),
      make_case("epic", EpicRecord{"ISS", "Issues", "d", "MS-1"}),
      make_case("epic, minimal", EpicRecord{"ISS", "Issues", std::nullopt, std::nullopt}),
      make_case("milestones", full_store().milestones),
      make_case("epics", full_store().epics),
      make_case("roadmap", full_store().roadmap),
      make_case("roadmap, empty", RoadmapStore{}),
      make_case("version config", *full_store().version_config),
      make_case("version history", full_store().version_history),
      make_case("version history, empty", VersionHistoryStore{}),
      make_case("person, full", full_person()),
      make_case("person, minimal", PersonRecord{"u", "n", std::nullopt, std::nullopt, std::nullopt}),
      make_case("people", full_store().people),
      make_case("signal", signal("op")),
      make_case("signals", full_store().home_hero_activity),
      make_case("shared links", full_store().linked_projects),
      make_case("schema", full_store().schema),
      make_case("schema, new", created.schema),
      make_case("identity", created.project),
      make_case("charter", *full_store().charter),
      make_case("labels", full_store().labels),
      make_case("labels, catalogue", LabelRegistry::default_value()),
      make_case("labels, empty", LabelRegistry{}),
      make_case("documents", DocumentRegistry::default_value()),
      make_case("documents, empty", DocumentRegistry{}),
      make_case("metadata", full_store().metadata),
      make_case("metadata, default", StoreMetadata{}),
      make_case("store, full", full_store()),
      make_case("store, new", created),
      make_case("store, work style, no labels", with_work_style),
  });
  // People and signals really take the positional form.
  EXPECT_TRUE(record_codec::round_trip_test::positional(full_person(), record_codec::KeyOrder::Declared));
  EXPECT_TRUE(record_codec::round_trip_test::positional(signal("op"), record_codec::KeyOrder::Sorted));
}

// The text writer's exact text and the value writer's key order of one record.
struct WriterRow {
  std::string name;
  // The two closures hide the record's type, so one array can hold rows for many different record
  // types.
  std::function<std::string()> text;
  std::function<Keys()> value_keys;
  // Compared byte for byte, so it fixes key order, quoting and which keys are left out.
  std::string expected_text;
  // Key names only, in sorted order; the values are covered by the exact text above.
  Keys expected_value_keys;
};

// Builds a row from any record the codec can write. The record is taken by value and copied into
// both closures, so a row may be made from a temporary and still run later in the loop.
template <class R>
WriterRow row(std::string name, R record, std::string text, Keys value_keys) {
  return WriterRow{std::move(name),
                   [record] { return record_codec::to_toml_text(record).value_or("<unwritable>"); },
                   [record] {
                     // Goes the other way round from the text writer: record to value tree, tree
                     // to sorted compact text, and then only the top-level keys of that text.
                     auto tree = record_codec::to_toml_value(record);
                     // A record that can't be written yields a marker in place of its keys, so the
                     // row fails on comparison and still prints its name.
                     if (!tree) return Keys{"<unwritable>"};
                     return top_level_keys(*toml_render::render_document(*tree, toml_render::KeyOrder::Sorted,
                                                                         toml_render::Form::Compact));
                   },
                   std::move(text), std::move(value_keys)};
}

// Fixes which values are written and which are left out. An absent optional is skipped, while an
// avatar set to the empty string is written as avatar = "". An empty charter audience is skipped,
// yet archived = false is written. A generation of 0 leaves no key, and 7 gives "generation = 7".
// An empty document registry still writes "entries = []", because its reader requires that key,
// whereas empty labels write nothing.
TEST(StoreRecords, WriterTable) {
  using namespace milestone_types;
  // Differs from the schema of a newly created store only in its last element, 3 instead of 2. The
  // two schema rows together show that wire format 2 is left implicit and 3 is written out.
  StoreSchema v3{"project.olvet", 1, 1, "olvet", std::nullopt, {}, 3};
  const WriterRow rows[] = {
      row("milestone, 4 keys", MilestoneRecord{"MS-1", "Ship", MilestoneStatus::Open, std::nullopt, "t0", std::nullopt},
          "milestone_id = \"MS-1\"\ntitle = \"Ship\"\nstatus = \"open\"\nrecorded_at = \"t0\"\n",
          {"milestone_id", "recorded_at", "status", "title"}),
      row("milestone, 6 keys", full_milestone(),
          "milestone_id = \"MS-2\"\ntitle = \"Ship \\\"v2\\\"\"\nstatus = \"closed\"\ntarget_version = \"2.0.0\"\n"
          "recorded_at = \"2026-01-01T00:00:00Z\"\nclosed_at = \"2026-02-01T00:00:00Z\"\n",
          {"closed_at", "milestone_id", "recorded_at", "status", "target_version", "title"}),
      row("epic, minimal", EpicRecord{"ISS", "Issues", std::nullopt, std::nullopt},
          "prefix = \"ISS\"\nname = \"Issues\"\n", {"name", "prefix"}),
      row("person, minimal", PersonRecord{"ann", "Ann", std::nullopt, std::nullopt, std::nullopt},
          "user_id = \"ann\"\nname = \"Ann\"\n", {"name", "user_id"}),
      row("person, empty avatar", PersonRecord{"ann", "Ann", "", std::nullopt, std::nullopt},
          "user_id = \"ann\"\nname = \"Ann\"\navatar = \"\"\n", {"avatar", "name", "user_id"}),
      row("signal", signal("op-1"),
          "operation_id = \"op-1\"\nkind = \"waiting_on_tool\"\nsource = \"claude\"\n"
          "recorded_at = \"2026-01-01T00:00:00Z\"\nexpires_at = \"2026-01-01T00:05:00Z\"\n",
          {"expires_at", "kind", "operation_id", "recorded_at", "source"}),
      row("shared link, 3 keys", SharedLinkedProject{"p-1", "web", "Web", std::nullopt, std::nullopt, std::nullopt},
          "project_id = \"p-1\"\nkey = \"web\"\nlabel = \"Web\"\n", {"key", "label", "project_id"}),
      row("schema, wire format 2", ProjectStore::create("k", "t").schema,
          "store_kind = \"project.olvet\"\nschema_version = 1\nmin_supported_reader_version = 1\n"
          "created_by = \"olvet\"\n",
          {"created_by", "min_supported_reader_version", "schema_version", "store_kind"}),
      row("schema, wire format 3", v3,
          "store_kind = \"project.olvet\"\nschema_version = 1\nmin_supported_reader_version = 1\n"
          "created_by = \"olvet\"\nwire_format_version = 3\n",
          {"created_by", "min_supported_reader_version", "schema_version", "store_kind", "wire_format_version"}),
      row("migration without notes", MigrationRecord{0, 1, "t", "0.8.0", std::nullopt},
          "from_version = 0\nto_version = 1\napplied_at = \"t\"\ntool_version = \"0.8.0\"\n",
          {"applied_at", "from_version", "to_version", "tool_version"}),
      row("charter, empty audience", *full_store().charter,
          "purpose = \"Track work\"\nsuccess = \"Shipped\"\nnon_goals = \"No SaaS\"\n"
          "created_at = \"2026-01-01T00:00:00Z\"\nupdated_at = \"2026-01-03T00:00:00Z\"\n",
          {"created_at", "non_goals", "purpose", "success", "updated_at"}),
      row("label, archived false", LabelEntry{"fix", "Bug fix", false},
          "key = \"fix\"\ndisplay_name = \"Bug fix\"\narchived = false\n", {"archived", "display_name", "key"}),
      row("labels, empty", LabelRegistry{}, "", {}),
      row("documents, empty", DocumentRegistry{}, "entries = []\n", {"entries"}),
      row("document entry", DocumentRegistry::default_value().entries[1],
          "document_id = \"doc-1\"\nkey = \"issues-backlog\"\nexport_path = \"docs/issues/issues-backlog.md\"\n"
          "title = \"Backlog\"\nsort_order = 1\nstatus_hint = \"backlog\"\n",
          {"document_id", "export_path", "key", "sort_order", "status_hint", "title"}),
      row("metadata, default", StoreMetadata{}, "", {}),
      row("metadata, generation 7", StoreMetadata{7, {}, {}, {}, {}, {}}, "generation = 7\n", {"generation"}),
      row("roadmap, empty", RoadmapStore{}, "", {}),
      row("version config", *full_store().version_config,
          "source_file = \"Cargo.toml\"\nsource_kind = \"plain_text\"\n", {"source_file", "source_kind"}),
  };
  // Both writers are run for each row, and the row's name is attached to a failure because the
  // loop hides which record was at fault.
  for (const WriterRow& r : rows) {
    EXPECT_EQ(r.text(), r.expected_text) << r.name;
    EXPECT_EQ(r.value_keys(), r.expected_value_keys) << r.name;
  }
}

// Fixes which sections a store writes and in what order. Some sections, such as issues and plan,
// appear even when empty, while others, such as epics and people, are absent from a new store. In
// both orders the plain values work_style and scope_enforcement lead, because in TOML a bare key
// after a table header would belong to that table. Sorting therefore applies within the plain
// values and within the tables separately: work_style comes before documents.
TEST(ProjectStore, WhichSectionsAreWritten) {
  ProjectStore created = ProjectStore::create("Demo", "Demo");
  ProjectStore work_style = created;
  work_style.work_style = scope_check::WorkStyle::Tight;
  ProjectStore active_only = created;
  // An active id with no plan entries is enough for the named_plans section to be written;
  // otherwise the id would be lost on saving.
  active_only.named_plans.active_plan_id = "plan-1";
  ProjectStore quarantined = created;
  // Records set aside with a reason are kept in memory only. The expected sections for this store
  // are the same as for the untouched new one.
  quarantined.quarantined_records = {{"people", "a.rec", "bad"}, {"epics", "b.rec", "worse"}, {"issues", "c", ""}};
  struct Case {
    const char* name;
    ProjectStore store;
    // The order the text writer uses, which follows the record's declaration.
    Keys declared;
    // The order after the value tree is rendered with sorted keys.
    Keys sorted;
  } cases[] = {
      {"new store", created,
       {"schema", "project", "labels", "documents", "issues", "linked_projects", "plan", "metadata"},
       {"documents", "issues", "labels", "linked_projects", "metadata", "plan", "project", "schema"}},
      {"work style only", work_style,
       {"work_style", "schema", "project", "labels", "documents", "issues", "linked_projects", "plan", "metadata"},
       {"work_style", "documents", "issues", "labels", "linked_projects", "metadata", "plan", "project", "schema"}},
      {"named plans with only an active id", active_only,
       {"schema", "project", "labels", "documents", "issues", "linked_projects", "plan", "metadata", "named_plans"},
       {"documents", "issues", "labels", "linked_projects", "metadata", "named_plans", "plan", "project", "schema"}},
      {"quarantine never written", quarantined,
       {"schema", "project", "labels", "documents", "issues", "linked_projects", "plan", "metadata"},
       {"documents", "issues", "labels", "linked_projects", "metadata", "plan", "project", "schema"}},
      {"every section", full_store(),
       {"work_style", "scope_enforcement", "schema", "project", "labels", "documents", "issues", "linked_projects",
        "plan", "decisions", "milestones", "version_config", "version_history", "epics", "roadmap", "people",
        "home_hero_activity", "metadata", "named_plans", "charter"},
       {"scope_enforcement", "work_style", "charter", "decisions", "documents", "epics", "home_hero_activity",
        "issues", "labels", "linked_projects", "metadata", "milestones", "named_plans", "people", "plan", "project",
        "roadmap", "schema", "version_config", "version_history"}},
  };
  // Each store goes through the text writer and the value writer. The last check writes a copy of
  // the store again, so the output can't depend on anything but the value.
  for (const Case& c : cases) {
    auto text = record_codec::to_toml_text(c.store);
    ASSERT_TRUE(text.ok()) << c.name;
    EXPECT_EQ(top_level_keys(*text), c.declared) << c.name;
    auto tree = record_codec::to_toml_value(c.store);
    auto sorted = toml_render::render_document(*tree, toml_render::KeyOrder::Sorted, toml_render::Form::Compact);
    EXPECT_EQ(top_level_keys(*sorted), c.sorted) << c.name;
    // The whole-store text is the same for the same value.
    EXPECT_EQ(*record_codec::to_toml_text(ProjectStore(c.store)), *text) << c.name;
  }
  // The plain values come before the first header, and the empty sections are headers.
  auto text = *record_codec::to_toml_text(work_style);
  // A search backwards from position 0 can only match at the very start, so this is a prefix test:
  // work_style must be the first line, followed by a blank line and the schema header.
  EXPECT_EQ(text.rfind("work_style = \"tight\"\n\n[schema]\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n[issues]\n\n[linked_projects]\n\n[plan]\n\n[metadata]\n"), std::string::npos) << text;
  EXPECT_EQ(quarantined.quarantined_records.size(), 3u);
  ProjectStore copy = quarantined;
  // Though never written, the quarantined records do travel with a copy of the store in memory.
  EXPECT_EQ(copy.quarantined_records, quarantined.quarantined_records);
}

// Covers how absence is read. A section left out gets its start value, which for labels is the
// catalogue and for the optional sections is no value at all. A section that is present but bare
// is taken at its word.
TEST(ProjectStore, ReadingTheWholeStoreDocument) {
  // Only the three required sections: everything else at its start value.
  auto minimal = read_text<ProjectStore>(minimal_store_text(), Reader::WholeStore);
  ASSERT_TRUE(minimal.ok()) << minimal.message();
  // No labels table means the default catalogue, in contrast to the bare header tried below.
  EXPECT_EQ(minimal->labels, LabelRegistry::default_value());
  EXPECT_EQ(minimal->metadata, StoreMetadata{});
  EXPECT_FALSE(minimal->version_config || minimal->work_style || minimal->scope_enforcement || minimal->charter);
  EXPECT_EQ(minimal->named_plans, plan_types::NamedPlansStore{});
  EXPECT_TRUE(minimal->issues.entries.empty() && minimal->people.entries.empty() && minimal->roadmap.sequence.empty());
  EXPECT_TRUE(minimal->quarantined_records.empty());

  // A present labels table without entries is an empty registry, not the catalogue.
  auto no_labels = read_text<ProjectStore>(minimal_store_text() + "[labels]\n", Reader::WholeStore);
  ASSERT_TRUE(no_labels.ok()) << no_labels.message();
  EXPECT_TRUE(no_labels->labels.entries.empty());

  // "agenda" is read as the plan and written back as "plan"; an unknown key is dropped.
  const std::string agenda = minimal_store_text() + "notes = 'x'\n[agenda]\n[[agenda.entries]]\nproject_id = ''\n"
                                                    "project_key = 'local'\nissue_id = 'ISS-1'\nsort_order = 0\n";
  // Both readers must accept the old section name, and writing must use the new one whichever
  // reader was used.
  for (Reader reader : {Reader::WholeStore, Reader::RecordFile}) {
    auto with_agenda = read_text<ProjectStore>(agenda, reader);
    ASSERT_TRUE(with_agenda.ok()) << with_agenda.message();
    ASSERT_EQ(with_agenda->plan.entries.size(), 1u);
    auto text = *record_codec::to_toml_text(*with_agenda);
    EXPECT_EQ(text.find("agenda"), std::string::npos);
    EXPECT_NE(text.find("[[plan.entries]]\n"), std::string::npos);
    EXPECT_EQ(text.find("notes"), std::string::npos);
  }
}

// One bad or borderline input with the outcome expected from each of the two readers. The text is
// the same for both, so a difference between the columns is a difference between the readers.
struct ErrorRow {
  std::string name;
  std::function<std::string(const std::string&, Reader)> read;  // "" when it reads
  std::string text;
  // The exact message, or the empty string when the text must be accepted.
  std::string record_file;
  std::string whole_store;  // "=" when the same as record_file
};

// Makes a closure that reads a text as T and gives back only the error message, so rows for
// different record types fit in one array. The record is looked up under the key v by default, as
// in "v = { ... }"; the store rows pass an empty key because there the document itself is the
// record.
template <class T>
std::function<std::string(const std::string&, Reader)> reads(std::string key = "v") {
  // The key is captured by copy, since the closure runs after this function has returned.
  return [key](const std::string& text, Reader reader) {
    auto r = read_text<T>(text, reader, key);
    return r ? std::string() : r.message();
  };
}

// Fixes the wording of read errors and where the two readers part ways. They agree except on
// date-times: for a text field the record-file reader accepts a bare 2026-01-01, while the
// whole-store reader reports a map where a string was expected. Ranges are tested at the edge:
// 4294967295 fits a u32 and 4294967296 doesn't. Errors inside a section name the full path, as in
// schema.migration_history[0].from_version.
TEST(StoreRecords, ReaderErrors) {
  using namespace milestone_types;
  using hero_activity_types::HomeHeroActivitySignalRecord;
  // The tail shared by the unknown-variant messages for a signal's kind. It lists the accepted
  // words in a fixed order, so a new or reordered kind changes it.
  const std::string kinds =
      "expected one of `working`, `running_checks`, `preparing_resolution`, `waiting_on_tool`, `handoff_ready`";
  // The other four keys of a signal. The kind is left out so that a row can put its own in front,
  // and the error can then only come from that word.
  const std::string signal_keys = "operation_id = 'o', source = 's', recorded_at = 'r', expires_at = 'e'";
  const ErrorRow rows[] = {
      // The first missing key in key order.
      {"milestone", reads<MilestoneRecord>(), "v = { status = 'open' }", "missing field `milestone_id`", "="},
      {"milestone time", reads<MilestoneRecord>(), "v = { milestone_id = 'M', title = 't' }",
       "missing field `recorded_at`", "="},
      {"epic", reads<EpicRecord>(), "v = { prefix = 'P' }", "missing field `name`", "="},
      {"person", reads<PersonRecord>(), "v = { avatar = '' }", "missing field `user_id`", "="},
      {"person name type", reads<PersonRecord>(), "v = { user_id = 'u', name = 1 }",
       "invalid type: integer `1`, expected a string for key `name`", "="},
      {"signal", reads<HomeHeroActivitySignalRecord>(),
       "v = { operation_id = 'o', kind = 'working', source = 's', recorded_at = 'r' }", "missing field `expires_at`",
       "="},
      {"signal positional", reads<HomeHeroActivitySignalRecord>(), "v = ['o', 'working', 's', 'r']",
       "invalid length 4, expected struct HomeHeroActivitySignalRecord with 5 elements", "="},
      {"version config", reads<VersionConfig>(), "v = { source_file = 'f' }", "missing field `source_kind`", "="},
      {"version entry", reads<VersionHistoryEntry>(),
       "v = { version = '1', subject_kind = 'k', subject_id = 'i', subject_name = '' }", "missing field `recorded_at`",
       "="},
      {"shared link", reads<SharedLinkedProject>(), "v = { project_id = 'p', key = 'k' }", "missing field `label`",
       "="},
      {"schema", reads<StoreSchema>(),
       "v = { store_kind = 'k', schema_version = 1, min_supported_reader_version = 1 }",
       "missing field `created_by`", "="},
      {"identity", reads<ProjectIdentity>(),
       "v = { project_id = 'p', key = 'k', title = 't', created_at = 'c', updated_at = 'u' }",
       "missing field `default_issue_category`", "="},
      {"migration", reads<MigrationRecord>(), "v = { from_version = 0, to_version = 1, applied_at = 'a' }",
       "missing field `tool_version`", "="},
      {"charter", reads<Charter>(), "v = { purpose = 'p', updated_at = 'u' }", "missing field `created_at`", "="},
      // Positional forms: every element is required, defaulted or not in the table form.
      {"schema positional", reads<StoreSchema>(), "v = ['k', 1, 1, 'olvet']",
       "invalid length 4, expected struct StoreSchema with 7 elements", "="},
      {"schema positional without its wire format", reads<StoreSchema>(), "v = ['k', 1, 1, 'olvet', 'old', []]",
       "invalid length 6, expected struct StoreSchema with 7 elements", "="},
      {"migration positional", reads<MigrationRecord>(), "v = [0, 1, 'a', 't']",
       "invalid length 4, expected struct MigrationRecord with 5 elements", "="},
      {"metadata positional", reads<StoreMetadata>(), "v = [1, 'h']",
       "invalid length 2, expected struct StoreMetadata with 6 elements", "="},
      {"label", reads<LabelEntry>(), "v = { key = 'k', archived = true }", "missing field `display_name`", "="},
      {"label archived type", reads<LabelEntry>(), "v = { key = 'k', display_name = 'd', archived = 'no' }",
       "invalid type: string \"no\", expected a boolean for key `archived`", "="},
      {"document", reads<DocumentEntry>(), "v = { document_id = 'd', export_path = 'e', sort_order = 0 }",
       "missing field `key`", "="},
      {"documents without entries", reads<DocumentRegistry>(), "[v]\n", "missing field `entries`", "="},
      {"store without schema and documents", reads<ProjectStore>(""), kProject, "missing field `schema`", "="},
      {"store without documents", reads<ProjectStore>(""), std::string(kSchema) + kProject,
       "missing field `documents`", "="},
      {"store without project", reads<ProjectStore>(""), std::string(kSchema) + kDocuments,
       "missing field `project`", "="},
      // Stored words are exact.
      {"Closed", reads<MilestoneRecord>(), "v = { milestone_id = 'M', title = 't', recorded_at = 'r', status = 'Closed' }",
       "unknown variant `Closed`, expected `open` or `closed` for key `status`", "="},
      {"plaintext", reads<VersionConfig>(), "v = { source_file = 'f', source_kind = 'plaintext' }",
       "unknown variant `plaintext`, expected one of `cargo`, `npm`, `plain_text` for key `source_kind`", "="},
      {" working", reads<HomeHeroActivitySignalRecord>(), "v = { kind = ' working', " + signal_keys + " }",
       "unknown variant ` working`, " + kinds + " for key `kind`", "="},
      {"Working", reads<HomeHeroActivitySignalRecord>(), "v = { kind = 'Working', " + signal_keys + " }",
       "unknown variant `Working`, " + kinds + " for key `kind`", "="},
      {"work style", reads<ProjectStore>(""), "work_style = 'loose'\n" + minimal_store_text(),
       "unknown variant `loose`, expected one of `tight`, `balanced`, `generous` for key `work_style`", "="},
      {"scope enforcement type", reads<ProjectStore>(""), "scope_enforcement = 1\n" + minimal_store_text(),
       "invalid type: integer `1`, expected enum ScopeEnforcement for key `scope_enforcement`", "="},
      // A date-time where text is expected.
      {"date-time", reads<VersionHistoryEntry>(),
       "v = { version = '1', subject_kind = 'k', subject_id = 'i', subject_name = 'n', "
       "recorded_at = 2026-01-01T00:00:00Z }",
       "", "invalid type: map, expected a string for key `recorded_at`"},
      {"date-time in the store", reads<ProjectStore>(""),
       minimal_store_text() + "[metadata]\nnotes = 2026-01-01\n", "",
       "invalid type: map, expected a string for key `metadata.notes`"},
      {"date-time kind", reads<HomeHeroActivitySignalRecord>(), "v = { kind = 2026-01-01, " + signal_keys + " }",
       "unknown variant `2026-01-01`, " + kinds + " for key `kind`",
       "invalid type: map, expected enum HomeHeroActivitySignalKind for key `kind`"},
      // Number ranges.
      {"u32 below", reads<StoreSchema>(),
       "v = { store_kind = 'k', schema_version = -1, min_supported_reader_version = 1, created_by = 'o' }",
       "invalid value: integer `-1`, expected u32 for key `schema_version`", "="},
      {"u32 above", reads<StoreSchema>(),
       "v = { store_kind = 'k', schema_version = 4294967296, min_supported_reader_version = 1, created_by = 'o' }",
       "invalid value: integer `4294967296`, expected u32 for key `schema_version`", "="},
      {"u32 top", reads<StoreSchema>(),
       "v = { store_kind = 'k', schema_version = 4294967295, min_supported_reader_version = 1, created_by = 'o' }",
       "", "="},
      {"wire format above", reads<StoreSchema>(),
       "v = { store_kind = 'k', schema_version = 1, min_supported_reader_version = 1, created_by = 'o', "
       "wire_format_version = 4294967296 }",
       "invalid value: integer `4294967296`, expected u32 for key `wire_format_version`", "="},
      {"negative sort order", reads<DocumentEntry>(),
       "v = { document_id = 'd', key = 'k', export_path = 'e', title = 't', sort_order = -1 }",
       "invalid value: integer `-1`, expected u32 for key `sort_order`", "="},
      {"negative generation", reads<StoreMetadata>(), "v = { generation = -1 }",
       "invalid value: integer `-1`, expected u64 for key `generation`", "="},
      {"string generation", reads<StoreMetadata>(), "v = { generation = '7' }",
       "invalid type: string \"7\", expected u64 for key `generation`", "="},
      {"migration in the store", reads<ProjectStore>(""),
       minimal_store_text() + "[[schema.migration_history]]\nfrom_version = -1\n",
       "invalid value: integer `-1`, expected u32 for key `schema.migration_history[0].from_version`", "="},
      // The plan under both of its names.
      {"agenda with plan", reads<ProjectStore>(""), minimal_store_text() + "[plan]\n[agenda]\n",
       "duplicate field `plan`", "="},
      {"unknown key dropped", reads<ProjectStore>(""), "notes = [1, { a = 2 }]\n" + minimal_store_text(), "", "="},
      {"unknown key in a section", reads<ProjectStore>(""), minimal_store_text() + "[roadmap]\nextra = 1\n", "", "="},
  };
  for (const ErrorRow& r : rows) {
    EXPECT_EQ(r.read(r.text, Reader::RecordFile), r.record_file) << r.name;
    // The equals sign stands for "same as the other reader". An empty string couldn't do that job,
    // because it already means that the text is accepted.
    EXPECT_EQ(r.read(r.text, Reader::WholeStore), r.whole_store == "=" ? r.record_file : r.whole_store) << r.name;
  }
}

// Checks what a new store derives from its two arguments and that the remaining sections are at
// their start values.
TEST(ProjectStore, Create) {
  // The key is turned into a slug, lowercased with the space as a dash and the punctuation
  // dropped, while the title is only trimmed and keeps its capitals and exclamation mark.
  ProjectStore s = ProjectStore::create("  My Project!  ", " \tMy Project!\n");
  EXPECT_EQ(s.project.key, "my-project");
  EXPECT_EQ(s.project.title, "My Project!");
  // Both times must be equal in a new store, so that it doesn't look edited since it was made.
  EXPECT_EQ(s.project.created_at, s.project.updated_at);
  // Rebuilds the last part of the project id from the creation time by keeping letters and digits
  // and lowercasing them. A time written as 2026-01-01T00:00:00Z would become 20260101t000000z.
  std::string cleaned;
  for (char c : s.project.created_at) {
    // The cast matters because isalnum is undefined for negative values other than EOF, which a
    // plain char can hold.
    if (std::isalnum(static_cast<unsigned char>(c))) cleaned += static_cast<char>(std::tolower(c));
  }
  EXPECT_EQ(s.project.project_id, "project-my-project-" + cleaned);
  EXPECT_EQ(s.project.default_issue_category, "ISS");
  EXPECT_EQ(s.schema, (StoreSchema{"project.olvet", 1, 1, "olvet", std::nullopt, {}, 2}));
  EXPECT_EQ(s.labels, LabelRegistry::default_value());
  EXPECT_EQ(s.documents, DocumentRegistry::default_value());
  EXPECT_EQ(s.metadata, StoreMetadata{});
  // Every other section empty or absent: the same as a store read from the three sections.
  ProjectStore expected;
  expected.schema = s.schema;
  expected.project = s.project;
  expected.documents = s.documents;
  EXPECT_EQ(s, expected);

  // A key of dashes alone leaves an empty slug, so the two separators around it meet and the id
  // starts with "project--".
  EXPECT_EQ(ProjectStore::create("---", "t").project.project_id.rfind("project--", 0), 0u);
}

// The default documents are numbered from zero, with the id, the sort order and the position in
// the list in step.
TEST(ProjectStore, DefaultDocumentsAndQuarantineJson) {
  const DocumentRegistry docs = DocumentRegistry::default_value();
  ASSERT_EQ(docs.entries.size(), 3u);
  EXPECT_EQ(docs.entries[0], (DocumentEntry{"doc-0", "issues-active", "docs/issues/issues-active.md", "Active", 0,
                                            "active"}));
  EXPECT_EQ(docs.entries[1], (DocumentEntry{"doc-1", "issues-backlog", "docs/issues/issues-backlog.md", "Backlog", 1,
                                            "backlog"}));
  EXPECT_EQ(docs.entries[2], (DocumentEntry{"doc-2", "issues-done", "docs/issues/issues-done.md", "Done", 2, "done"}));

  // The JSON keys come out sorted, error first, although the record is built as kind, path, error.
  // The quotes inside the message must be escaped.
  EXPECT_EQ(base::json::dump_compact(to_json(QuarantinedRecord{"people", ".olvet/records/people/a.rec", "bad \"x\""})),
            "{\"error\":\"bad \\\"x\\\"\",\"kind\":\"people\",\"path\":\".olvet/records/people/a.rec\"}");
}

// ----- labels ----------------------------------------------------------------------

using Labels = std::vector<std::string>;

// Gives a fresh catalogue in which the named keys are archived but still present. A key the
// catalogue lacks is ignored without notice, so a typing mistake here would leave the registry
// unchanged.
LabelRegistry catalogue_with(std::initializer_list<std::string_view> archived) {
  LabelRegistry r = LabelRegistry::default_value();
  for (auto& e : r.entries) {
    for (auto key : archived) {
      if (e.key == key) e.archived = true;
    }
  }
  return r;
}

// Labels are split into those kept and those stripped, each list in input order with duplicates
// left in. The limit of five counts labels as given, before any filtering, so six copies of one
// label or six empty strings are refused. Matching is by exact bytes: "Fix" and "fix " are both
// stripped where "fix" is kept.
TEST(Labels, FilterNewLabels) {
  const LabelRegistry empty;
  // Has an entry, but no active one. It must not behave like the empty registry, which lets
  // everything through: here both x and fix are stripped.
  const LabelRegistry one_archived{{LabelEntry{"x", "X", true}}};
  struct Case {
    const char* name;
    // A reference, so the registries have to outlive the table. The ones it names are declared
    // before it in this test.
    const LabelRegistry& registry;
    Labels labels;
    // The kept labels come first and the stripped ones second.
    FilteredLabels expected;
    // Empty means the call must succeed; the expected lists are then compared, and otherwise they
    // are ignored.
    std::string error;
  };
  const LabelRegistry catalogue = LabelRegistry::default_value();
  const LabelRegistry perf_archived = catalogue_with({"perf"});
  const Case cases[] = {
      {"five pass", catalogue, {"a", "b", "c", "d", "e"}, {{}, {"a", "b", "c", "d", "e"}}, ""},
      {"six fail", catalogue, Labels(6, "fix"), {}, "too many labels: 6 given, max is 5"},
      {"six fail when empty", empty, {"", "", "", "", "", ""}, {}, "too many labels: 6 given, max is 5"},
      {"empty keeps all", empty, {"Anything", "fix ", ""}, {{"Anything", "fix ", ""}, {}}, ""},
      {"exact bytes", catalogue, {"fix", "Fix", "fix "}, {{"fix"}, {"Fix", "fix "}}, ""},
      {"archived stripped, duplicates kept", perf_archived, {"perf", "feat", "feat"}, {{"feat", "feat"}, {"perf"}},
       ""},
      {"only entry archived", one_archived, {"x", "fix"}, {{}, {"x", "fix"}}, ""},
      {"order kept", catalogue, {"zzz", "ux", "", "api"}, {{"ux", "api"}, {"zzz", ""}}, ""},
  };
  for (const Case& c : cases) {
    auto r = c.registry.filter_new_labels(c.labels);
    if (!c.error.empty()) {
      EXPECT_EQ(r.ok() ? "" : r.message(), c.error) << c.name;
    } else {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.message();
      EXPECT_EQ(*r, c.expected) << c.name;
    }
  }
}

TEST(Labels, DecisionLabelsAndUrgency) {
  // Decision labels have a fixed vocabulary of their own, with the same exact matching and the
  // same treatment of repeats: git stays twice and GIT is stripped.
  auto kept = filter_decision_labels({"git", "GIT", "ui", "git"});
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(*kept, (FilteredLabels{{"git", "ui", "git"}, {"GIT"}}));
  EXPECT_EQ(filter_decision_labels(Labels(6, "git")).message(), "too many decision labels: 6 given, max is 5");
  EXPECT_EQ(decision_label_key_list(),
            "agent-surface, durability, git, land-gate, people, plan, product, safety, scope, store, tooling, ui, "
            "workflow");

  // One tier label anywhere in the list is enough, as in docs followed by later. Case and trailing
  // spaces count, so "Urgent" and "urgent " are not tiers, and an empty list has none.
  const std::pair<Labels, bool> urgency[] = {
      {{"mid"}, true}, {{"docs", "later"}, true}, {{"shelved"}, true}, {{"Urgent"}, false}, {{"urgent "}, false},
      {{}, false},
  };
  for (const auto& [labels, expected] : urgency) EXPECT_EQ(has_urgency_tier(labels), expected) << labels.size();
}

// Positions are checked as well as contents, because the catalogue's order decides where
// reconciling puts the entries it adds.
TEST(Labels, CatalogueKeyListAndReconcile) {
  const auto entries = LabelRegistry::canonical_entries();
  ASSERT_EQ(entries.size(), 28u);
  EXPECT_EQ(entries[0], (LabelEntry{"feat", "New capability or user-visible behavior", false}));
  EXPECT_EQ(entries[21].key, "routine");
  // The three escaped bytes are the UTF-8 form of an em dash, spelled out so that the test doesn't
  // depend on the encoding of the source.
  EXPECT_EQ(entries[23].display_name, "Interrupt work \xe2\x80\x94 selected first, across plans (DEC-90)");
  EXPECT_EQ(entries[26].display_name, "Deferred \xe2\x80\x94 selected after unlabeled work (DEC-90)");
  EXPECT_EQ(entries[27].display_name,
            "Retained knowledge \xe2\x80\x94 excluded from next work, closable without done gates (DEC-90)");
  EXPECT_EQ(LabelRegistry::default_value().entries, entries);

  // Sorted by key, unlike the catalogue itself, which starts with feat.
  const std::string all =
      "agent, api, breaking, chore, cleanup, config, decision, docs, dx, enforcement, feat, fix, generated-draft, "
      "important, later, lint, mid, model, multi-agent, naming, perf, refactor, routine, safety, shelved, test, "
      "urgent, ux";
  EXPECT_EQ(LabelRegistry::default_value().canonical_key_list(), all);
  std::string without_urgent = all;
  // Eight is the length of "urgent, " with its comma and space, so the rest of the list stays well
  // formed. Archiving a key must take it out of the list in just this way.
  without_urgent.erase(without_urgent.find("urgent, "), 8);
  EXPECT_EQ(catalogue_with({"urgent"}).canonical_key_list(), without_urgent);
  EXPECT_EQ(LabelRegistry{}.canonical_key_list(), "");
  // The sort is by byte, which puts B before a, and repeated keys are listed as often as they
  // occur.
  EXPECT_EQ((LabelRegistry{{{"b", "", false}, {"B", "", false}, {"a", "", false}, {"b", "", false}}}
                 .canonical_key_list()),
            "B, a, b, b");

  // One entry the catalogue doesn't know and one whose key it shares, with its own text and
  // archived flag. Reconciling must leave both untouched.
  LabelRegistry own{{LabelEntry{"own", "Ours", false}, LabelEntry{"fix", "Our fix text", true}}};
  own.reconcile_canonical();
  // The two entries already there plus 27 of the 28 catalogue entries, since fix is present and is
  // not added again.
  ASSERT_EQ(own.entries.size(), 29u);
  EXPECT_EQ(own.entries[0], (LabelEntry{"own", "Ours", false}));
  EXPECT_EQ(own.entries[1], (LabelEntry{"fix", "Our fix text", true}));
  EXPECT_EQ(own.entries[2], entries[0]);
  // The entry after feat in the catalogue is fix, which was skipped, so the third catalogue entry
  // lands here.
  EXPECT_EQ(own.entries[3], entries[2]);
  EXPECT_EQ(own.entries.back(), entries.back());
  const LabelRegistry once = own;
  // A second run must change nothing; otherwise repeated reconciling would go on adding entries.
  own.reconcile_canonical();
  EXPECT_EQ(own, once);
}

// ----- charter ---------------------------------------------------------------------

TEST(Charter, BuildAndValidate) {
  // Exactly at the limit, so that one more letter tips it over.
  const std::string k1000(1000, 'a');
  // Both strings below have 1000 characters but 2000 and 4000 bytes. They must pass, which shows
  // that the limit counts code points and not bytes.
  std::string two_byte;
  std::string astral;
  for (int i = 0; i < 1000; ++i) {
    two_byte += "\xc3\xa9";
    astral += "\xf0\x9f\x98\x80";
  }
  const std::string too_long = "charter {} is too long: {} characters, max is 1000 (keep the charter to a page)";
  // Fills the two placeholders from left to right. The field has to go in first, because each
  // search finds the first placeholder still left.
  auto long_message = [&](const char* field, int count) {
    std::string m = too_long;
    m.replace(m.find("{}"), 2, field);
    m.replace(m.find("{}"), 2, std::to_string(count));
    return m;
  };
  const std::string required = "charter purpose is required (it is the one field a charter cannot omit)";
  struct Case {
    const char* name;
    // The fields are checked in this order and the first failure is reported: an empty purpose
    // wins over an overlong audience, and an overlong audience over an overlong success.
    std::string purpose, audience, success, non_goals;
    std::string error;
  } cases[] = {
      {"1000 characters", k1000, "", "", "", ""},
      {"1000 after trimming", " \n\t" + k1000 + "\r\n\u3000", "", "", "", ""},
      {"1000 two-byte", two_byte, "", "", "", ""},
      {"1000 astral", astral, "", "", "", ""},
      {"1001", k1000 + "a", "", "", "", long_message("purpose", 1001)},
      {"blank purpose", " \n ", "", "", "", required},
      {"empty purpose before long audience", "", k1000 + "b", "", "", required},
      {"audience before success", "p", k1000 + "b", k1000 + "c", "", long_message("audience", 1001)},
      {"success", "p", "", k1000 + "cc", "", long_message("success", 1002)},
      {"non-goals", "p", "", "", k1000 + "d", long_message("non-goals", 1001)},
  };
  // Length is measured after trimming, and trimming covers Unicode space too: 1000 letters between
  // a newline and an ideographic space still pass. A purpose of blanks alone counts as missing.
  for (const Case& c : cases) {
    auto r = build_charter(c.purpose, c.audience, c.success, c.non_goals, "2026-01-01T00:00:00Z");
    EXPECT_EQ(r.ok() ? "" : r.message(), c.error) << c.name;
  }
  // The time is stored as given, without a check of its form, and fills both the created and the
  // updated field. An audience, success or non-goals that is blank becomes the empty string and is
  // no error.
  auto built = build_charter("  Track work \n", "\tpeople", "", " ", "not checked");
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(*built, (Charter{"Track work", "people", "", "", "not checked", "not checked"}));
  // Only the ends are trimmed; the double space inside stays.
  EXPECT_EQ(*Charter::validate_field("x", " a  b \n"), "a  b");

  // A stored charter is taken as stored.
  auto stored = read_text<Charter>("[v]\npurpose = ''\ncreated_at = 'c'\nupdated_at = 'u'\n", Reader::WholeStore, "v");
  // The rules apply when a charter is built, not when it is read: an empty purpose loads here, and
  // one of 1001 characters loads below. A store written under other limits can therefore still be
  // opened.
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, (Charter{"", "", "", "", "c", "u"}));
  EXPECT_TRUE(read_text<Charter>("[v]\npurpose = '" + k1000 + "a'\ncreated_at = 'c'\nupdated_at = 'u'\n",
                                 Reader::RecordFile, "v")
                  .ok());
}

}  // namespace
}  // namespace olvet::model::project_store::types
