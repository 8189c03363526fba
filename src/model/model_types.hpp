#pragma once
// The in-memory values of a project: issues, decisions, people, milestones, epics and
// versions. Plain data: each value owns its texts and lists and compares field by field.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/enum_words.hpp"
#include "base/src/json.hpp"
#include "base/src/result.hpp"
#include "base/src/toml/record_codec.hpp"
#include "src/model/ownership.hpp"

namespace olvet::model::model_types {

// ---- Version impact -------------------------------------------------------------------

enum class VersionImpact { None, Patch, Minor, Major };

// "none", "patch", "minor" or "major".
std::string_view version_impact_word(VersionImpact impact);
// Exact match of the word, as stored (no trimming, no case folding).
std::optional<VersionImpact> version_impact_from_word(std::string_view word);

struct VersionImpactAssessment {
  VersionImpact impact = VersionImpact::None;
  std::vector<std::string> facts;

  friend bool operator==(const VersionImpactAssessment&, const VersionImpactAssessment&) = default;
};

// Builds an assessment from typed input: the word is trimmed and ASCII-lower-cased, the facts
// are trimmed and blank ones dropped, and any impact but none needs at least one fact.
base::Result<VersionImpactAssessment> build_version_impact(std::string_view impact,
                                                           std::vector<std::string> facts);

void to_json(base::json::Json& out, VersionImpact impact);
// {"facts": [...], "impact": "..."}, "facts" left out when empty.
void to_json(base::json::Json& out, const VersionImpactAssessment& assessment);

// ---- Issue ----------------------------------------------------------------------------

enum class Status { Active, Backlog, Done, Declined };

// "Active", "Backlog", "Done" or "Declined".
std::string_view status_word(Status status);
// The lenient parser for typed status words; every text gives a status.
Status status_from_str(std::string_view text);

struct Comment {
  std::string author;
  std::string at;
  std::string text;

  friend bool operator==(const Comment&, const Comment&) = default;
};

struct Stats {
  std::uint64_t active = 0;
  std::uint64_t backlog = 0;
  std::uint64_t done = 0;
  std::uint64_t declined = 0;
  std::uint64_t total = 0;

  friend bool operator==(const Stats&, const Stats&) = default;
};

// A named free-form fact of an issue: (name, value).
using ExtraFieldPair = std::pair<std::string, std::string>;

// Prefix of the extra fields that record landing facts.
inline constexpr std::string_view kLandFactPrefix = "olvet:land:";

struct Issue {
  std::string id;
  std::string title;
  Status status = Status::Active;
  std::vector<std::string> files;
  std::vector<std::string> labels;
  std::vector<std::string> links;
  std::string description;
  std::string resolution;
  std::string section;
  std::vector<std::string> depends_on;
  std::optional<std::string> decomposed_from;
  std::vector<std::string> decomposed_into;
  std::vector<std::string> decision_refs;
  std::string source_file;
  std::optional<std::string> recorded_at;
  std::optional<std::string> started_at;
  std::optional<std::string> closed_at;
  std::vector<ExtraFieldPair> extra_fields;
  std::optional<std::string> milestone;
  std::optional<std::string> owner_id;
  std::uint64_t ownership_epoch = 0;
  std::vector<ownership::OwnershipAudit> ownership_history;
  std::optional<std::string> completed_by;
  std::optional<std::string> base_commit;
  std::string retire_reason;
  std::optional<std::string> superseded_by;
  std::vector<Comment> comments;
  std::optional<VersionImpactAssessment> version_impact;

  // Records the land fact `key` as the extra field "olvet:land:<key>", replacing the value of
  // the first field of that name in place, or appending one.
  void set_land_fact(std::string_view key, std::string_view value);
  std::optional<std::string> land_fact(std::string_view key) const;

  // Retiring moves the issue to Declined. A failure leaves the issue unchanged.
  base::Status decline(std::string_view reason);
  base::Status shelve(std::string_view reason);
  base::Status supersede(std::string_view replacement, std::string_view reason);

  friend bool operator==(const Issue&, const Issue&) = default;
};

void to_json(base::json::Json& out, Status status);
void to_json(base::json::Json& out, const Comment& comment);
void to_json(base::json::Json& out, const Stats& stats);
void to_json(base::json::Json& out, const Issue& issue);

// ---- Decision -------------------------------------------------------------------------

// Also the stored status word of a decision record (project_store::decision_types).
enum class DecisionStatus { Proposed, Accepted, Superseded };

// "proposed", "accepted" or "superseded": the typed and stored word.
std::string_view decision_status_word(DecisionStatus status);
// "PROPOSED", "ACCEPTED" or "SUPERSEDED": what people and agents see.
std::string_view decision_status_label(DecisionStatus status);
// Exact match of the stored word (no trimming, no case folding).
std::optional<DecisionStatus> decision_status_from_word(std::string_view word);
// Parses a typed word: trimmed, ASCII capitals made small, then one of the three words.
base::Result<DecisionStatus> decision_status_from_str(std::string_view text);

struct Decision {
  std::string id;
  std::string title;
  DecisionStatus status = DecisionStatus::Proposed;
  std::string decision;
  std::string problem;
  std::string scope;
  std::string rule;
  std::string consequences;
  std::string alternatives_rejected;
  std::string operational_impact;
  std::string supporting_note;
  std::vector<std::string> related_issues;
  std::vector<std::string> related_files;
  std::optional<std::string> supersedes;
  std::optional<std::string> superseded_by;
  std::vector<std::string> tags;
  std::string recorded_at;
  std::optional<std::string> closed_at;

  friend bool operator==(const Decision&, const Decision&) = default;
};

// ---- Lint ------------------------------------------------------------------------------

// One lint finding: where it belongs, its whole wording, the issue it is charged to (none
// for a prompt that never blocks an issue) and its line.
struct LintFinding {
  std::string file;
  std::string message;
  std::optional<std::string> issue_id;
  std::uint64_t line = 0;

  friend bool operator==(const LintFinding&, const LintFinding&) = default;
};

// ---- People, milestones, epics, versions ---------------------------------------------

struct Person {
  std::string user_id;
  std::string name;
  std::optional<std::string> avatar;
  std::optional<std::string> title;
  std::optional<std::string> bio;

  friend bool operator==(const Person&, const Person&) = default;
};

// Also the stored status of a milestone record (project_store::milestone_types).
enum class MilestoneStatus { Open = 0, Closed = 1 };

// "Open" or "Closed": the display word.
std::string_view milestone_status_label(MilestoneStatus status);
// "open" or "closed": the stored word.
std::string_view milestone_status_word(MilestoneStatus status);
std::optional<MilestoneStatus> milestone_status_from_word(std::string_view word);

struct Milestone {
  std::string milestone_id;
  std::string title;
  MilestoneStatus status = MilestoneStatus::Open;
  std::optional<std::string> target_version;
  std::string recorded_at;
  std::optional<std::string> closed_at;

  friend bool operator==(const Milestone&, const Milestone&) = default;
};

struct Epic {
  std::string prefix;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> milestone_id;

  friend bool operator==(const Epic&, const Epic&) = default;
};

// Also the stored entry of the release history (project_store::milestone_types).
struct VersionHistoryEntry {
  std::string version;
  std::string subject_kind;
  std::string subject_id;
  std::string subject_name;
  std::string recorded_at;

  friend bool operator==(const VersionHistoryEntry&, const VersionHistoryEntry&) = default;
};

// Also the stored kind of the version source (project_store::milestone_types).
enum class VersionSourceKind { Cargo = 0, Npm = 1, PlainText = 2 };

// "Cargo", "Npm" or "PlainText": the display word.
std::string_view version_source_kind_label(VersionSourceKind kind);
// "cargo", "npm" or "plain_text": the stored word.
std::string_view version_source_kind_word(VersionSourceKind kind);
std::optional<VersionSourceKind> version_source_kind_from_word(std::string_view word);

}  // namespace olvet::model::model_types

namespace base::enum_words {

template <>
struct EnumWords<olvet::model::model_types::VersionImpact> {
  static constexpr std::string_view name = "VersionImpact";
  static constexpr std::array<std::string_view, 4> words = {"none", "patch", "minor", "major"};
};
// The JSON word, and the section label of the dashboard.
template <>
struct EnumWords<olvet::model::model_types::Status> {
  static constexpr std::string_view name = "Status";
  static constexpr std::array<std::string_view, 4> words = {"Active", "Backlog", "Done", "Declined"};
  static constexpr std::array<std::string_view, 4> labels = {"ACTIVE", "BACKLOG", "DONE", "DECLINED"};
};
template <>
struct EnumWords<olvet::model::model_types::DecisionStatus> {
  static constexpr std::string_view name = "DecisionStatus";
  static constexpr std::array<std::string_view, 3> words = {"proposed", "accepted", "superseded"};
  static constexpr std::array<std::string_view, 3> labels = {"PROPOSED", "ACCEPTED", "SUPERSEDED"};
};
template <>
struct EnumWords<olvet::model::model_types::MilestoneStatus> {
  static constexpr std::string_view name = "MilestoneStatus";
  static constexpr std::array<std::string_view, 2> words = {"open", "closed"};
  static constexpr std::array<std::string_view, 2> labels = {"Open", "Closed"};
};
template <>
struct EnumWords<olvet::model::model_types::VersionSourceKind> {
  static constexpr std::string_view name = "VersionSourceKind";
  static constexpr std::array<std::string_view, 3> words = {"cargo", "npm", "plain_text"};
  static constexpr std::array<std::string_view, 3> labels = {"Cargo", "Npm", "PlainText"};
};

}  // namespace base::enum_words

namespace base::toml::record_codec {

// {impact, facts}: the stored version impact of an issue.
template <>
struct RecordSpec<olvet::model::model_types::VersionImpactAssessment> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
