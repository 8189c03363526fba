#pragma once
// The whole state of one project as one value, with the sections every store carries:
// schema and migration history, identity, labels, documents, metadata and charter.
// Its record form is the whole-store document of the older single-file store; the
// sections are also the sections of store.meta.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json.hpp"
#include "base/src/result.hpp"
#include "base/src/toml/record_codec.hpp"
#include "src/model/project_store/decision_types.hpp"
#include "src/model/project_store/hero_activity_types.hpp"
#include "src/model/project_store/issue_types.hpp"
#include "src/model/project_store/milestone_types.hpp"
#include "src/model/project_store/people_types.hpp"
#include "src/model/project_store/plan_types.hpp"
#include "src/model/scope_check.hpp"

namespace olvet::model::project_store::types {

// ----- schema, migrations, identity ------------------------------------------------

struct MigrationRecord {
  std::uint32_t from_version = 0;
  std::uint32_t to_version = 0;
  std::string applied_at;
  std::string tool_version;
  std::optional<std::string> notes;

  friend bool operator==(const MigrationRecord&, const MigrationRecord&) = default;
};

struct StoreSchema {
  std::string store_kind;
  std::uint32_t schema_version = 0;
  std::uint32_t min_supported_reader_version = 0;
  std::string created_by;
  std::optional<std::string> migrated_from;
  std::vector<MigrationRecord> migration_history;
  std::uint32_t wire_format_version = 2;  // what a missing key reads as; never written when 2

  friend bool operator==(const StoreSchema&, const StoreSchema&) = default;
};

struct ProjectIdentity {
  std::string project_id;
  std::string key;
  std::string title;
  std::string created_at;
  std::string updated_at;
  std::string default_issue_category;

  friend bool operator==(const ProjectIdentity&, const ProjectIdentity&) = default;
};

// ----- charter ---------------------------------------------------------------------

inline constexpr std::size_t kCharterFieldMax = 1000;

struct Charter {
  std::string purpose;
  std::string audience;  // empty: not given
  std::string success;
  std::string non_goals;
  std::string created_at;
  std::string updated_at;

  // The value without surrounding White_Space, refused when longer than 1000 code
  // points. `field` only names the field in the message.
  static base::Result<std::string> validate_field(std::string_view field, std::string_view value);

  friend bool operator==(const Charter&, const Charter&) = default;
};

// A charter from the four texts, each checked in turn; `timestamp` goes unchecked into
// both times.
base::Result<Charter> build_charter(std::string_view purpose, std::string_view audience, std::string_view success,
                                    std::string_view non_goals, std::string_view timestamp);

// ----- labels ----------------------------------------------------------------------

inline constexpr std::size_t kMaxLabels = 5;

struct LabelEntry {
  std::string key;
  std::string display_name;
  bool archived = false;

  friend bool operator==(const LabelEntry&, const LabelEntry&) = default;
};

// Labels split by a list of keys: both lists in the given order, duplicates kept.
struct FilteredLabels {
  std::vector<std::string> kept;
  std::vector<std::string> stripped;

  friend bool operator==(const FilteredLabels&, const FilteredLabels&) = default;
};

struct LabelRegistry {
  std::vector<LabelEntry> entries;

  // The 28 catalogue labels, in catalogue order, none archived.
  static std::vector<LabelEntry> canonical_entries();
  // The registry of a new store: the catalogue.
  static LabelRegistry default_value();

  // At most five labels; with entries, only those equal to a key that is not archived
  // are kept. Nothing is trimmed or case-folded.
  base::Result<FilteredLabels> filter_new_labels(std::vector<std::string> labels) const;
  // The keys that are not archived, sorted by bytes, joined with ", ".
  std::string canonical_key_list() const;
  // Appends each catalogue label whose key no entry holds; existing entries stay as they are.
  void reconcile_canonical();

  friend bool operator==(const LabelRegistry&, const LabelRegistry&) = default;
};

// True when a label is one of the five urgency tiers, exactly.
bool has_urgency_tier(const std::vector<std::string>& labels);

// At most five labels; those of the fixed decision label list are kept.
base::Result<FilteredLabels> filter_decision_labels(std::vector<std::string> labels);

// The decision label list sorted by bytes, joined with ", ".
std::string decision_label_key_list();

// ----- documents and metadata ------------------------------------------------------

struct DocumentEntry {
  std::string document_id;
  std::string key;
  std::string export_path;
  std::string title;
  std::uint32_t sort_order = 0;
  std::optional<std::string> status_hint;

  friend bool operator==(const DocumentEntry&, const DocumentEntry&) = default;
};

struct DocumentRegistry {
  std::vector<DocumentEntry> entries;

  // The registry of a new store: active, backlog and done, as doc-0 to doc-2.
  static DocumentRegistry default_value();

  friend bool operator==(const DocumentRegistry&, const DocumentRegistry&) = default;
};

struct StoreMetadata {
  std::uint64_t generation = 0;
  std::optional<std::string> content_hash;
  std::optional<std::string> last_export_at;
  std::optional<std::string> last_export_hash;
  std::optional<std::string> current_focus_issue_id;
  std::optional<std::string> notes;

  friend bool operator==(const StoreMetadata&, const StoreMetadata&) = default;
};

// ----- the whole store -------------------------------------------------------------

// A record file the loader could not read; held in memory only, never stored.
struct QuarantinedRecord {
  std::string kind;  // the kind's directory under records/
  std::string path;
  std::string error;

  friend bool operator==(const QuarantinedRecord&, const QuarantinedRecord&) = default;
};

// {"error", "kind", "path"}, each a string.
base::json::Json to_json(const QuarantinedRecord& record);

struct ProjectStore {
  StoreSchema schema;
  ProjectIdentity project;
  LabelRegistry labels = LabelRegistry::default_value();  // a missing "labels" key reads as the catalogue
  DocumentRegistry documents;
  issue_types::IssueRegistry issues;
  people_types::LinkedProjectRegistryStore linked_projects;
  plan_types::PlanStore plan;
  decision_types::DecisionRegistry decisions;
  milestone_types::MilestoneRegistry milestones;
  std::optional<milestone_types::VersionConfig> version_config;
  milestone_types::VersionHistoryStore version_history;
  milestone_types::EpicRegistry epics;
  milestone_types::RoadmapStore roadmap;
  people_types::PeopleRegistry people;
  hero_activity_types::HomeHeroActivityRegistry home_hero_activity;
  std::optional<scope_check::WorkStyle> work_style;
  std::optional<scope_check::ScopeEnforcement> scope_enforcement;
  StoreMetadata metadata;
  plan_types::NamedPlansStore named_plans;
  std::optional<Charter> charter;
  // Filled only by the loader of record files; no record form holds it.
  std::vector<QuarantinedRecord> quarantined_records;

  // The store of a new project: every section at its start value, one clock reading for
  // the identity's times and the project id.
  static ProjectStore create(std::string_view key, std::string_view title);

  friend bool operator==(const ProjectStore&, const ProjectStore&) = default;
};

}  // namespace olvet::model::project_store::types

namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::model::project_store::types::MigrationRecord> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::types::StoreSchema> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::types::ProjectIdentity> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::types::Charter> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::types::LabelEntry> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::types::LabelRegistry> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::types::DocumentEntry> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::types::DocumentRegistry> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::types::StoreMetadata> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::types::ProjectStore> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
