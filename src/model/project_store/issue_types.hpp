#pragma once
// The stored issue record and the values it nests: references, comments, extra fields
// and shape facts, with their record forms. The version impact and the ownership
// audit that the record holds have theirs beside their own types.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/model/ownership.hpp"
#include "base/src/enum_words.hpp"
#include "base/src/toml/record_codec.hpp"

namespace olvet::model::project_store::issue_types {

// The stored status word of an issue.
enum class IssueStatus { Active, Backlog, Done, Declined };

// A reference to an issue of this project (Local) or of a linked project (Project).
struct IssueRef {
  struct Local {
    std::string issue_id;
    friend bool operator==(const Local&, const Local&) = default;
  };
  struct Project {
    std::string project_id;
    std::string project_key;
    std::string issue_id;
    friend bool operator==(const Project&, const Project&) = default;
  };

  std::variant<Local, Project> value;

  friend bool operator==(const IssueRef&, const IssueRef&) = default;
};

struct CommentRecord {
  std::string author;
  std::string at;
  std::string text;

  friend bool operator==(const CommentRecord&, const CommentRecord&) = default;
};

struct ExtraField {
  std::string name;
  std::string value;

  friend bool operator==(const ExtraField&, const ExtraField&) = default;
};

enum class ExecutionShape { Mechanical, Reasoning };
enum class ScopeShape { Closed, Open };
enum class AcceptanceShape { Decisive, ReviewNeeded };
enum class RiskShape { Ordinary, Protected };

std::string_view shape_word(ExecutionShape v);
std::string_view shape_word(ScopeShape v);
std::string_view shape_word(AcceptanceShape v);
std::string_view shape_word(RiskShape v);

struct IssueShapeFacts {
  std::optional<ExecutionShape> execution;
  std::optional<ScopeShape> scope;
  std::optional<AcceptanceShape> acceptance;
  std::optional<RiskShape> risk;

  // True only when all four facts hold their first (routine) word.
  bool is_routine() const;
  // Compact JSON with one member per set fact, in key order execution, scope,
  // acceptance, risk: "{}" when none is set.
  std::string to_json_text() const;

  friend bool operator==(const IssueShapeFacts&, const IssueShapeFacts&) = default;
};

struct IssueRecord {
  std::string issue_id;
  std::string title;
  IssueStatus status = IssueStatus::Active;
  std::string description_md;
  std::string resolution_md;
  std::vector<std::string> label_keys;
  std::vector<std::string> file_paths;
  std::vector<IssueRef> links;
  std::vector<IssueRef> depends_on;
  std::optional<IssueRef> decomposed_from;
  std::vector<IssueRef> decomposed_into;
  std::vector<std::string> decision_refs;
  IssueShapeFacts shape_facts;
  std::string document_id;
  std::uint32_t sort_order = 0;
  std::optional<std::string> recorded_at;
  std::optional<std::string> closed_at;
  std::vector<ExtraField> extra_fields;
  std::optional<std::string> milestone_id;
  std::optional<std::string> owner_id;
  std::uint64_t ownership_epoch = 0;
  std::vector<ownership::OwnershipAudit> ownership_history;
  std::optional<std::string> completed_by;
  std::optional<std::string> base_commit;
  std::string retire_reason;
  std::optional<IssueRef> superseded_by;
  std::optional<std::string> started_at;
  std::vector<CommentRecord> comments;
  std::optional<model_types::VersionImpactAssessment> version_impact;

  friend bool operator==(const IssueRecord&, const IssueRecord&) = default;
};

// The `issues` table of the whole-store document.
struct IssueRegistry {
  std::vector<IssueRecord> entries;

  friend bool operator==(const IssueRegistry&, const IssueRegistry&) = default;
};

}  // namespace olvet::model::project_store::issue_types

namespace base::enum_words {

template <>
struct EnumWords<olvet::model::project_store::issue_types::IssueStatus> {
  static constexpr std::string_view name = "IssueStatus";
  static constexpr std::array<std::string_view, 4> words = {"active", "backlog", "done", "declined"};
};
template <>
struct EnumWords<olvet::model::project_store::issue_types::ExecutionShape> {
  static constexpr std::string_view name = "ExecutionShape";
  static constexpr std::array<std::string_view, 2> words = {"mechanical", "reasoning"};
};
template <>
struct EnumWords<olvet::model::project_store::issue_types::ScopeShape> {
  static constexpr std::string_view name = "ScopeShape";
  static constexpr std::array<std::string_view, 2> words = {"closed", "open"};
};
template <>
struct EnumWords<olvet::model::project_store::issue_types::AcceptanceShape> {
  static constexpr std::string_view name = "AcceptanceShape";
  static constexpr std::array<std::string_view, 2> words = {"decisive", "review_needed"};
};
template <>
struct EnumWords<olvet::model::project_store::issue_types::RiskShape> {
  static constexpr std::string_view name = "RiskShape";
  static constexpr std::array<std::string_view, 2> words = {"ordinary", "protected"};
};

}  // namespace base::enum_words

namespace base::toml::record_codec {

// An internally tagged variant: "kind" holds "local" or "project".
template <>
struct Codec<olvet::model::project_store::issue_types::IssueRef> {
  static bool read(olvet::model::project_store::issue_types::IssueRef& out, const Value& v, ReadContext& c);
  static bool write(const olvet::model::project_store::issue_types::IssueRef& in, Value& out, KeyOrder order,
                    WriteContext& w);
};

template <>
struct RecordSpec<olvet::model::project_store::issue_types::CommentRecord> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::issue_types::ExtraField> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::issue_types::IssueShapeFacts> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::issue_types::IssueRecord> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::issue_types::IssueRegistry> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
