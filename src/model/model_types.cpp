/*
 * Turns the model's enums and records into words and JSON, reads typed words back, and guards the
 * ways an issue is retired. Typed input is first trimmed and lower-cased, then goes through the
 * same exact word lookup that stored text uses; issue statuses are the exception and are matched
 * by fragments. The JSON overloads build on one another, since writing an issue calls those for
 * its status, comments and version impact. The retiring methods check all their input before the
 * first write, which is what keeps a refused issue unchanged.
 */
#include "src/model/model_types.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"

namespace olvet::model::model_types {

namespace {

using base::json::Json;
using base::enum_words::from_word;
using base::enum_words::label;
using base::enum_words::word;

// Typed words: trimmed of White_Space, ASCII capitals made small, nothing else changed.
std::string typed_word(std::string_view text) { return base::unicode::ascii_lower(base::unicode::trim_view(text)); }

// Compared exactly with an issue's labels, so "Shelved" does not count.
constexpr std::string_view kShelvedLabel = "shelved";

}  // namespace

// ---- Version impact -------------------------------------------------------------------

std::string_view version_impact_word(VersionImpact impact) { return word(impact); }

std::optional<VersionImpact> version_impact_from_word(std::string_view text) { return from_word<VersionImpact>(text); }

// For example, " Minor " with the facts " adds a flag " and "  " gives Minor with the single fact
// "adds a flag". With only the blank fact it is refused, while "none" passes with no facts at all.
base::Result<VersionImpactAssessment> build_version_impact(std::string_view impact, std::vector<std::string> facts) {
  std::string word = typed_word(impact);
  auto parsed = version_impact_from_word(word);
  if (!parsed) {
    // The message shows the cleaned word, not the raw input: " Huge " is reported as 'huge'.
    return base::error(fmt::format("invalid version impact '{}': expected one of none, patch, minor, major", word));
  }
  std::vector<std::string> cleaned;
  cleaned.reserve(facts.size());
  for (auto& fact : facts) {
    auto trimmed = base::unicode::trim_view(fact);
    if (trimmed.empty()) continue;
    cleaned.emplace_back(trimmed);
  }
  // Tested after the cleaning, so that blank facts cannot stand in as a justification.
  if (*parsed != VersionImpact::None && cleaned.empty()) {
    return base::error(fmt::format("a {} version impact requires at least one hard fact justifying it", word));
  }
  return VersionImpactAssessment{*parsed, std::move(cleaned)};
}

void to_json(Json& out, VersionImpact impact) { out = std::string(version_impact_word(impact)); }

void to_json(Json& out, const VersionImpactAssessment& assessment) {
  out = Json::object();
  out["impact"] = std::string(version_impact_word(assessment.impact));
  if (!assessment.facts.empty()) out["facts"] = assessment.facts;
}

// ---- Issue ----------------------------------------------------------------------------

std::string_view status_word(Status status) { return word(status); }

// Looks for fragments in the upper-cased text, so "descoped" and "Declined by owner" are both
// understood. The first match wins, which makes the order of the tests matter: "done, was backlog"
// gives Done. Text without a known fragment, empty text included, gives Active.
Status status_from_str(std::string_view text) {
  std::string upper = base::unicode::to_upper(base::unicode::trim_view(text));
  auto has = [&](std::string_view needle) { return upper.find(needle) != std::string::npos; };
  if (has("DONE")) return Status::Done;
  if (has("DESCOP")) return Status::Done;
  if (has("DECLIN")) return Status::Declined;
  if (has("SUPERSED")) return Status::Declined;
  if (has("BACKLOG")) return Status::Backlog;
  return Status::Active;
}

// The key "commit" is kept under "olvet:land:commit". Stopping at the first match pairs with
// land_fact, which also reads the first match, so a value just written is the one read back even
// if the name occurs twice.
void Issue::set_land_fact(std::string_view key, std::string_view value) {
  std::string name = std::string(kLandFactPrefix) + std::string(key);
  for (auto& field : extra_fields) {
    if (field.first == name) {
      field.second = std::string(value);
      return;
    }
  }
  extra_fields.emplace_back(std::move(name), std::string(value));
}

// The result is a copy, so it stays valid when the extra fields change later. An absent fact gives
// nothing, whereas a recorded empty value gives an empty text.
std::optional<std::string> Issue::land_fact(std::string_view key) const {
  std::string name = std::string(kLandFactPrefix) + std::string(key);
  for (const auto& field : extra_fields) {
    if (field.first == name) return field.second;
  }
  return std::nullopt;
}

// Sets the status and reason only; the close time is left to sync_issue_timestamps, which fills it
// for a Declined issue.
base::Status Issue::decline(std::string_view reason) {
  auto trimmed = base::unicode::trim_view(reason);
  if (trimmed.empty()) return base::error("declining an issue requires a non-empty reason");
  status = Status::Declined;
  retire_reason = std::string(trimmed);
  // An earlier supersede may have left a replacement id, which would contradict a plain decline.
  superseded_by.reset();
  return base::ok();
}

// Ends in the same state as decline. The label demanded beforehand is what still tells a shelved
// issue from a declined one, as the status does not.
base::Status Issue::shelve(std::string_view reason) {
  auto trimmed = base::unicode::trim_view(reason);
  if (trimmed.empty()) return base::error("shelving an issue requires a non-empty reason");
  bool labelled = false;
  for (const auto& label : labels) {
    if (label == kShelvedLabel) {
      labelled = true;
      break;
    }
  }
  if (!labelled) {
    return base::error(fmt::format(
        "shelve requires the '{0}' label on {1} — add it (olvet edit {1} --labels {0}) or use decline to retire a "
        "non-shelved issue",
        kShelvedLabel, id));
  }
  status = Status::Declined;
  retire_reason = std::string(trimmed);
  superseded_by.reset();
  return base::ok();
}

// The replacement id is trimmed but not looked up, so a caller that needs it to exist, or to
// differ from this issue, has to check that first.
base::Status Issue::supersede(std::string_view replacement, std::string_view reason) {
  auto by = base::unicode::trim_view(replacement);
  auto why = base::unicode::trim_view(reason);
  if (by.empty()) return base::error("superseding an issue requires a replacement issue id");
  if (why.empty()) return base::error("superseding an issue requires a non-empty reason");
  status = Status::Declined;
  superseded_by = std::string(by);
  retire_reason = std::string(why);
  return base::ok();
}

void to_json(Json& out, Status status) { out = std::string(status_word(status)); }

void to_json(Json& out, const Comment& comment) {
  out = Json::object();
  out["author"] = comment.author;
  out["at"] = comment.at;
  out["text"] = comment.text;
}

void to_json(Json& out, const Stats& stats) {
  out = Json::object();
  out["active"] = stats.active;
  out["backlog"] = stats.backlog;
  out["done"] = stats.done;
  out["declined"] = stats.declined;
  out["total"] = stats.total;
}

// Absent values are written in two ways that readers can tell apart: recorded_at and closed_at
// always appear, as null when unset, while the other optional fields lose their key. Lists differ
// too: files, labels, links, depends_on and decision_refs appear even when empty, the rest only
// when filled.
void to_json(Json& out, const Issue& issue) {
  out = Json::object();
  auto put_optional = [&](const char* name, const std::optional<std::string>& value) {
    if (value) out[name] = *value;
  };
  auto nullable = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };

  out["id"] = issue.id;
  out["title"] = issue.title;
  // Goes through the Status overload above and so gives a word such as "Active"; without that
  // overload the JSON library would write the enum's number.
  out["status"] = issue.status;
  out["files"] = issue.files;
  out["labels"] = issue.labels;
  out["links"] = issue.links;
  out["description"] = issue.description;
  out["resolution"] = issue.resolution;
  out["section"] = issue.section;
  out["depends_on"] = issue.depends_on;
  put_optional("decomposed_from", issue.decomposed_from);
  if (!issue.decomposed_into.empty()) out["decomposed_into"] = issue.decomposed_into;
  out["decision_refs"] = issue.decision_refs;
  out["source_file"] = issue.source_file;
  out["recorded_at"] = nullable(issue.recorded_at);
  put_optional("started_at", issue.started_at);
  out["closed_at"] = nullable(issue.closed_at);
  if (!issue.extra_fields.empty()) {
    Json fields = Json::array();
    // Each field becomes a [name, value] pair inside an array, which keeps the order and any
    // repeated names; an object keyed by name would lose duplicates.
    for (const auto& [name, value] : issue.extra_fields) fields.push_back(Json::array({name, value}));
    out["extra_fields"] = std::move(fields);
  }
  put_optional("milestone", issue.milestone);
  put_optional("owner_id", issue.owner_id);
  out["ownership_epoch"] = issue.ownership_epoch;
  if (!issue.ownership_history.empty()) out["ownership_history"] = issue.ownership_history;
  put_optional("completed_by", issue.completed_by);
  put_optional("base_commit", issue.base_commit);
  if (!issue.retire_reason.empty()) out["retire_reason"] = issue.retire_reason;
  put_optional("superseded_by", issue.superseded_by);
  if (!issue.comments.empty()) out["comments"] = issue.comments;
  if (issue.version_impact) out["version_impact"] = *issue.version_impact;
}

// ---- Decision -------------------------------------------------------------------------

std::string_view decision_status_word(DecisionStatus status) { return word(status); }

std::string_view decision_status_label(DecisionStatus status) { return label(status); }

std::optional<DecisionStatus> decision_status_from_word(std::string_view text) {
  return from_word<DecisionStatus>(text);
}

// Cleans the text before the exact lookup, so " Accepted " is understood here but not by
// decision_status_from_word.
base::Result<DecisionStatus> decision_status_from_str(std::string_view text) {
  std::string word = typed_word(text);
  if (auto status = decision_status_from_word(word)) return *status;
  return base::error(fmt::format("Unknown decision status '{}'; expected: proposed, accepted, superseded", word));
}

// ---- Milestones and version sources --------------------------------------------------

std::string_view milestone_status_label(MilestoneStatus status) { return label(status); }

std::string_view milestone_status_word(MilestoneStatus status) { return word(status); }

std::optional<MilestoneStatus> milestone_status_from_word(std::string_view text) {
  return from_word<MilestoneStatus>(text);
}

std::string_view version_source_kind_label(VersionSourceKind kind) { return label(kind); }

std::string_view version_source_kind_word(VersionSourceKind kind) { return word(kind); }

std::optional<VersionSourceKind> version_source_kind_from_word(std::string_view text) {
  return from_word<VersionSourceKind>(text);
}

}  // namespace olvet::model::model_types

namespace base::toml::record_codec {

const StructDesc& RecordSpec<olvet::model::model_types::VersionImpactAssessment>::desc() {
  using R = olvet::model::model_types::VersionImpactAssessment;
  // Built once on first use and deliberately not freed, so the reference stays valid even while
  // other static objects are being destroyed at exit.
  static const StructDesc& d = *new StructDesc("VersionImpactAssessment",
                            {
                                field<&R::impact>("impact", Need::Required, Omit::Never),
                                field<&R::facts>("facts", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

}  // namespace base::toml::record_codec
