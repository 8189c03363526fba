/*
 * Builds the values a new project store starts with, checks labels and charter texts on their way
 * in, and describes the store's records to the TOML record codec. Fixed tables of labels feed both
 * the filters and the key lists, so what is accepted and what is listed come from the same source.
 * ProjectStore::create puts the schema, identity, label registry and document registry together.
 * The descriptors in the second half name each stored field and say whether a reader needs it and
 * when a writer may leave it out.
 */
#include "src/model/project_store/types.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/model/model_time.hpp"
#include "src/model/project_store/identity.hpp"

namespace olvet::model::project_store::types {

namespace {

// The views point at string literals, which live as long as the program; canonical_entries copies
// them into owned strings.
struct CatalogueLabel {
  std::string_view key;
  std::string_view description;
};

// The dashes in the urgency tiers' texts are em dashes (U+2014).
constexpr std::array<CatalogueLabel, 28> kCatalogue = {{
    {"feat", "New capability or user-visible behavior"},
    {"fix", "Bug fix"},
    {"refactor", "Code restructuring without behavior change"},
    {"perf", "Performance improvement"},
    {"cleanup", "Dead code, dead files, or obsolete patterns"},
    {"docs", "Documentation"},
    {"test", "Tests"},
    {"chore", "Build, config, CI, or tooling"},
    {"ux", "User-facing experience"},
    {"safety", "Correctness, atomicity, or data integrity"},
    {"breaking", "Breaks existing behavior or API"},
    {"dx", "Developer or agent experience"},
    {"agent", "Behavior visible to or used by AI agents"},
    {"enforcement", "Gates, validation rules, or checks"},
    {"multi-agent", "Multi-agent coordination"},
    {"naming", "Renaming or terminology changes"},
    {"api", "Public API surface changes"},
    {"model", "Data model or store schema"},
    {"config", "Configuration and settings"},
    {"lint", "Static analysis or code quality"},
    {"decision", "Implements or relates to an ADR"},
    {"routine",
     "Prescriptive and weak-model-executable: files named, mechanism fully specified, runnable proof-of-done through "
     "the real surface, no ACCEPTED-ADR semantics in play"},
    {"generated-draft", "System-generated issue from a decision draft"},
    {"urgent", "Interrupt work \u2014 selected first, across plans (DEC-90)"},
    {"important", "High priority within the active plan (DEC-90)"},
    {"mid", "Normal priority within the active plan (DEC-90)"},
    {"later", "Deferred \u2014 selected after unlabeled work (DEC-90)"},
    {"shelved", "Retained knowledge \u2014 excluded from next work, closable without done gates (DEC-90)"},
}};

// These repeat the keys of the catalogue's last five rows and must be changed together with them,
// or has_urgency_tier misses a tier that the registry accepts.
constexpr std::array<std::string_view, 5> kUrgencyTiers = {"urgent", "important", "mid", "later", "shelved"};

// A vocabulary apart from the catalogue, with only "safety" in both. The array size must match the
// list: a larger one leaves empty strings at the end, and the empty label would then be accepted.
constexpr std::array<std::string_view, 13> kDecisionLabels = {
    "store", "durability", "git", "land-gate", "scope", "plan", "workflow",
    "agent-surface", "ui", "product", "safety", "people", "tooling"};

using KeySet = std::unordered_set<std::string_view>;

// The order-keeping split: a label in `keys` is kept, any other stripped.
FilteredLabels split_labels(std::vector<std::string> labels, const KeySet& keys) {
  // Duplicates stay as given, and each label is moved into exactly one of the two lists, so the
  // caller can report what was stripped.
  FilteredLabels out;
  for (std::string& label : labels) {
    (keys.contains(label) ? out.kept : out.stripped).push_back(std::move(label));
  }
  return out;
}

// Takes the list by value because it sorts it. The order is by character value, so the decision
// labels begin "agent-surface, durability, git"; an empty list gives an empty text.
std::string joined_sorted(std::vector<std::string_view> keys) {
  std::sort(keys.begin(), keys.end());
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ", ";
    out += keys[i];
  }
  return out;
}

}  // namespace

// Trims first and counts afterwards, so surrounding blanks do not use up the limit. The count is
// in code points rather than bytes, so an accented letter stored as one code point counts once,
// and a text of exactly kCharterFieldMax characters passes. An empty text passes too: whether a
// field may be empty is for the caller to decide.
base::Result<std::string> Charter::validate_field(std::string_view field, std::string_view value) {
  const std::string_view trimmed = base::unicode::trim_view(value);
  const std::size_t count = base::unicode::code_point_count(trimmed);
  if (count > kCharterFieldMax) {
    return base::error(fmt::format("charter {} is too long: {} characters, max is {} (keep the charter to a page)",
                                   field, count, kCharterFieldMax));
  }
  return std::string(trimmed);
}

// The fields are checked in order and the first failure is returned, so a caller sees one error at
// a time. The timestamp is taken as given, without a check.
base::Result<Charter> build_charter(std::string_view purpose, std::string_view audience, std::string_view success,
                                    std::string_view non_goals, std::string_view timestamp) {
  auto p = Charter::validate_field("purpose", purpose);
  if (!p) return p.error();
  // This looks at the trimmed text, so a purpose of blanks alone is refused as well. The other
  // three fields may be empty.
  if (p->empty()) return base::error("charter purpose is required (it is the one field a charter cannot omit)");
  auto a = Charter::validate_field("audience", audience);
  if (!a) return a.error();
  auto s = Charter::validate_field("success", success);
  if (!s) return s.error();
  auto n = Charter::validate_field("non-goals", non_goals);
  if (!n) return n.error();
  // The members are filled by position and all are strings, so a swapped pair would still compile.
  // A new charter has the same creation and update time.
  return Charter{std::move(*p), std::move(*a), std::move(*s), std::move(*n), std::string(timestamp),
                 std::string(timestamp)};
}

// Gives the catalogue in table order, with no entry archived.
std::vector<LabelEntry> LabelRegistry::canonical_entries() {
  std::vector<LabelEntry> out;
  out.reserve(kCatalogue.size());
  for (const auto& c : kCatalogue) out.push_back(LabelEntry{std::string(c.key), std::string(c.description), false});
  return out;
}

LabelRegistry LabelRegistry::default_value() { return LabelRegistry{canonical_entries()}; }

// Splits the labels by the registry's active keys. Unknown labels are not an error: they come back
// in the stripped list. Only too many labels make it fail.
base::Result<FilteredLabels> LabelRegistry::filter_new_labels(std::vector<std::string> labels) const {
  // The limit applies to the labels as given, before the split, so unknown and repeated ones count
  // towards it.
  if (labels.size() > kMaxLabels) {
    return base::error(fmt::format("too many labels: {} given, max is {}", labels.size(), kMaxLabels));
  }
  // A registry without entries sets no vocabulary and keeps every label. That differs from one
  // whose entries are all archived: there the known set is empty and every label is stripped.
  if (entries.empty()) return FilteredLabels{std::move(labels), {}};
  // The set holds views into the keys of this registry's entries, so it must not outlive this call
  // or a change to the entries.
  KeySet known;
  for (const LabelEntry& e : entries) {
    if (!e.archived) known.insert(e.key);
  }
  return split_labels(std::move(labels), known);
}

// Lists the keys that filter_new_labels accepts, which includes any the project added beside the
// catalogue. It is empty for a registry without entries, although the filter then accepts
// everything.
std::string LabelRegistry::canonical_key_list() const {
  std::vector<std::string_view> keys;
  for (const LabelEntry& e : entries) {
    if (!e.archived) keys.push_back(e.key);
  }
  return joined_sorted(std::move(keys));
}

// Adds the catalogue labels the registry lacks, at its end and in table order. Entries already
// held keep their place and text, and a second run adds nothing. A registry without entries gets
// the whole catalogue, after which filter_new_labels starts to strip unknown labels.
void LabelRegistry::reconcile_canonical() {
  // Owned strings, not views: the push_back below may move the entries to new storage, which would
  // leave views into short keys dangling.
  std::unordered_set<std::string> held;
  // Archived entries count as held; otherwise a label the project archived would come back as a
  // second, active entry.
  for (const LabelEntry& e : entries) held.insert(e.key);
  for (const auto& c : kCatalogue) {
    if (!held.contains(std::string(c.key))) {
      entries.push_back(LabelEntry{std::string(c.key), std::string(c.description), false});
    }
  }
}

// Labels are compared exactly, so "Urgent" is not a tier. An empty list has none.
bool has_urgency_tier(const std::vector<std::string>& labels) {
  return std::any_of(labels.begin(), labels.end(), [](const std::string& label) {
    return std::find(kUrgencyTiers.begin(), kUrgencyTiers.end(), label) != kUrgencyTiers.end();
  });
}

// Works like the issue label filter with the same limit, but against the fixed decision list, so
// neither a project's registry nor archiving has an effect here.
base::Result<FilteredLabels> filter_decision_labels(std::vector<std::string> labels) {
  if (labels.size() > kMaxLabels) {
    return base::error(fmt::format("too many decision labels: {} given, max is {}", labels.size(), kMaxLabels));
  }
  const KeySet keys(kDecisionLabels.begin(), kDecisionLabels.end());
  return split_labels(std::move(labels), keys);
}

// Reads the same array as filter_decision_labels, so a message that lists the keys matches what
// the filter keeps.
std::string decision_label_key_list() {
  return joined_sorted(std::vector<std::string_view>(kDecisionLabels.begin(), kDecisionLabels.end()));
}

// The identifier and sort order come from the row's position, so a row inserted in the middle
// renumbers those after it; a new one belongs at the end. The second row gives "doc-1", key
// "issues-backlog", path "docs/issues/issues-backlog.md" and sort order 1, with "backlog" as the
// last member.
DocumentRegistry DocumentRegistry::default_value() {
  constexpr std::pair<std::string_view, std::string_view> kDefaults[] = {
      {"issues-active.md", "Active"}, {"issues-backlog.md", "Backlog"}, {"issues-done.md", "Done"}};
  DocumentRegistry out;
  std::uint32_t index = 0;
  for (const auto& [file, title] : kDefaults) {
    std::string_view key = file;
    // Cuts the last three characters without looking at them, so every file name in the table has
    // to end in ".md".
    key.remove_suffix(std::string_view(".md").size());
    out.entries.push_back(DocumentEntry{fmt::format("doc-{}", index), std::string(key),
                                        fmt::format("docs/issues/{}", file), std::string(title), index,
                                        base::unicode::ascii_lower(title)});
    ++index;
  }
  return out;
}

base::json::Json to_json(const QuarantinedRecord& record) {
  base::json::Json out = base::json::Json::object();
  out["kind"] = record.kind;
  out["path"] = record.path;
  out["error"] = record.error;
  return out;
}

// Cannot report a failure, and does not check for an empty key or title. What is not set here,
// such as issues and plans, keeps its default.
ProjectStore ProjectStore::create(std::string_view key, std::string_view title) {
  // Read once, so that the project's identifier, creation time and update time all come from the
  // same instant.
  const std::string now = model_time::current_recorded_at();
  ProjectStore store;
  // Filled by position: the two ones sit side by side and the last number is the wire format, so a
  // member added in the middle of the struct would shift the values after it.
  store.schema = StoreSchema{"project.olvet", 1, 1, "olvet", std::nullopt, {}, 2};
  // The identifier is generated from the key as given, while the stored key is the normalized one.
  store.project = ProjectIdentity{identity::generate_project_id(now, key),
                                  identity::normalize_project_key(key),
                                  base::unicode::trim(title),
                                  now,
                                  now,
                                  "ISS"};
  // The registry is filled from the start, so a new store already strips labels outside the
  // catalogue.
  store.labels = LabelRegistry::default_value();
  store.documents = DocumentRegistry::default_value();
  return store;
}

}  // namespace olvet::model::project_store::types

namespace base::toml::record_codec {

namespace types = olvet::model::project_store::types;

// The name of each field is a string of its own, apart from the C++ member, so renaming the member
// leaves stored records readable while changing the string does not.
const StructDesc& RecordSpec<types::MigrationRecord>::desc() {
  using R = types::MigrationRecord;
  // Built on the first call, which C++ guarantees to happen once even with several threads. The
  // object is never deleted, so the reference stays valid while other static objects are destroyed
  // at exit. The descriptors below do the same.
  static const StructDesc& d = *new StructDesc("MigrationRecord",
                            {
                                field<&R::from_version>("from_version", Need::Required, Omit::Never),
                                field<&R::to_version>("to_version", Need::Required, Omit::Never),
                                field<&R::applied_at>("applied_at", Need::Required, Omit::Never),
                                field<&R::tool_version>("tool_version", Need::Required, Omit::Never),
                                field<&R::notes>("notes", Need::RequiredPositional, Omit::WhenDefault),
                            });
  return d;
}

// The kind, the two versions and the creator are written in every record. The wire format version
// is the one field here with the WhenInitial rule, so its omission is not decided as for the
// migration fields above it.
const StructDesc& RecordSpec<types::StoreSchema>::desc() {
  using R = types::StoreSchema;
  static const StructDesc& d = *new StructDesc(
      "StoreSchema",
      {
          field<&R::store_kind>("store_kind", Need::Required, Omit::Never),
          field<&R::schema_version>("schema_version", Need::Required, Omit::Never),
          field<&R::min_supported_reader_version>("min_supported_reader_version", Need::Required, Omit::Never),
          field<&R::created_by>("created_by", Need::Required, Omit::Never),
          field<&R::migrated_from>("migrated_from", Need::RequiredPositional, Omit::WhenDefault),
          field<&R::migration_history>("migration_history", Need::RequiredPositional, Omit::WhenDefault),
          field<&R::wire_format_version>("wire_format_version", Need::RequiredPositional, Omit::WhenInitial),
      });
  return d;
}

// Every field is required and always written, and ProjectStore::create fills all six. A field
// added later as Required would be missing from the records already stored.
const StructDesc& RecordSpec<types::ProjectIdentity>::desc() {
  using R = types::ProjectIdentity;
  static const StructDesc& d = *new StructDesc(
      "ProjectIdentity",
      {
          field<&R::project_id>("project_id", Need::Required, Omit::Never),
          field<&R::key>("key", Need::Required, Omit::Never),
          field<&R::title>("title", Need::Required, Omit::Never),
          field<&R::created_at>("created_at", Need::Required, Omit::Never),
          field<&R::updated_at>("updated_at", Need::Required, Omit::Never),
          field<&R::default_issue_category>("default_issue_category", Need::Required, Omit::Never),
      });
  return d;
}

// Matches build_charter: purpose and the two times are required, while the three texts that may be
// empty have defaults and are left out when empty.
const StructDesc& RecordSpec<types::Charter>::desc() {
  using R = types::Charter;
  static const StructDesc& d = *new StructDesc("Charter", {
                                           field<&R::purpose>("purpose", Need::Required, Omit::Never),
                                           field<&R::audience>("audience", Need::Defaulted, Omit::WhenDefault),
                                           field<&R::success>("success", Need::Defaulted, Omit::WhenDefault),
                                           field<&R::non_goals>("non_goals", Need::Defaulted, Omit::WhenDefault),
                                           field<&R::created_at>("created_at", Need::Required, Omit::Never),
                                           field<&R::updated_at>("updated_at", Need::Required, Omit::Never),
                                       });
  return d;
}

// A record without the archived flag still reads, but the flag is always written, even when false.
const StructDesc& RecordSpec<types::LabelEntry>::desc() {
  using R = types::LabelEntry;
  static const StructDesc& d = *new StructDesc("LabelEntry", {
                                              field<&R::key>("key", Need::Required, Omit::Never),
                                              field<&R::display_name>("display_name", Need::Required, Omit::Never),
                                              field<&R::archived>("archived", Need::Defaulted, Omit::Never),
                                          });
  return d;
}

// The entries may be absent, which reads as an empty registry, the state in which
// filter_new_labels keeps every label.
const StructDesc& RecordSpec<types::LabelRegistry>::desc() {
  using R = types::LabelRegistry;
  static const StructDesc& d = *new StructDesc("LabelRegistry", {
                                                 field<&R::entries>("entries", Need::Defaulted, Omit::WhenDefault),
                                             });
  return d;
}

// Only the status hint may be missing; it is left out when it has its default value.
const StructDesc& RecordSpec<types::DocumentEntry>::desc() {
  using R = types::DocumentEntry;
  static const StructDesc& d = *new StructDesc("DocumentEntry",
                            {
                                field<&R::document_id>("document_id", Need::Required, Omit::Never),
                                field<&R::key>("key", Need::Required, Omit::Never),
                                field<&R::export_path>("export_path", Need::Required, Omit::Never),
                                field<&R::title>("title", Need::Required, Omit::Never),
                                field<&R::sort_order>("sort_order", Need::Required, Omit::Never),
                                field<&R::status_hint>("status_hint", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

// Unlike the label registry, this one must have its entries in the record, and writes the list
// even when it is empty.
const StructDesc& RecordSpec<types::DocumentRegistry>::desc() {
  using R = types::DocumentRegistry;
  static const StructDesc& d = *new StructDesc("DocumentRegistry", {
                                                    field<&R::entries>("entries", Need::Required, Omit::Never),
                                                });
  return d;
}

// All six fields share one rule and are left out at their defaults, so metadata nobody has touched
// adds no fields of its own.
const StructDesc& RecordSpec<types::StoreMetadata>::desc() {
  using R = types::StoreMetadata;
  static const StructDesc& d = *new StructDesc(
      "StoreMetadata",
      {
          field<&R::generation>("generation", Need::RequiredPositional, Omit::WhenDefault),
          field<&R::content_hash>("content_hash", Need::RequiredPositional, Omit::WhenDefault),
          field<&R::last_export_at>("last_export_at", Need::RequiredPositional, Omit::WhenDefault),
          field<&R::last_export_hash>("last_export_hash", Need::RequiredPositional, Omit::WhenDefault),
          field<&R::current_focus_issue_id>("current_focus_issue_id", Need::RequiredPositional, Omit::WhenDefault),
          field<&R::notes>("notes", Need::RequiredPositional, Omit::WhenDefault),
      });
  return d;
}

// Only schema, project and documents must be present; the other parts fall back to their defaults.
// The parts marked WhenDefault, from decisions to scope_enforcement and then named_plans and
// charter, are not written until they hold something. The plan is also read under the name
// "agenda"; without that, records that use this name would lose their plan or fail to read.
const StructDesc& RecordSpec<types::ProjectStore>::desc() {
  using R = types::ProjectStore;
  static const StructDesc& d = *new StructDesc(
      "ProjectStore",
      {
          field<&R::schema>("schema", Need::Required, Omit::Never),
          field<&R::project>("project", Need::Required, Omit::Never),
          field<&R::labels>("labels", Need::Defaulted, Omit::Never),
          field<&R::documents>("documents", Need::Required, Omit::Never),
          field<&R::issues>("issues", Need::Defaulted, Omit::Never),
          field<&R::linked_projects>("linked_projects", Need::Defaulted, Omit::Never),
          field<&R::plan>("plan", Need::Defaulted, Omit::Never).read_also_as("agenda"),
          field<&R::decisions>("decisions", Need::Defaulted, Omit::WhenDefault),
          field<&R::milestones>("milestones", Need::Defaulted, Omit::WhenDefault),
          field<&R::version_config>("version_config", Need::Defaulted, Omit::WhenDefault),
          field<&R::version_history>("version_history", Need::Defaulted, Omit::WhenDefault),
          field<&R::epics>("epics", Need::Defaulted, Omit::WhenDefault),
          field<&R::roadmap>("roadmap", Need::Defaulted, Omit::WhenDefault),
          field<&R::people>("people", Need::Defaulted, Omit::WhenDefault),
          field<&R::home_hero_activity>("home_hero_activity", Need::Defaulted, Omit::WhenDefault),
          field<&R::work_style>("work_style", Need::Defaulted, Omit::WhenDefault),
          field<&R::scope_enforcement>("scope_enforcement", Need::Defaulted, Omit::WhenDefault),
          field<&R::metadata>("metadata", Need::Defaulted, Omit::Never),
          field<&R::named_plans>("named_plans", Need::Defaulted, Omit::WhenDefault),
          field<&R::charter>("charter", Need::Defaulted, Omit::WhenDefault),
      });
  return d;
}

}  // namespace base::toml::record_codec
