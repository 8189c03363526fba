#pragma once
// What the record layer's files share: the five record kinds as types, and the small
// helpers of the load and the save. Inside the record layer only.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/project_store/shard.hpp"

namespace olvet::model::project_store::shard::detail {

using types::ProjectStore;

template <class R>
struct KindOf;
template <>
struct KindOf<issue_types::IssueRecord> {
  static constexpr RecordKind kind = RecordKind::Issue;
  static constexpr std::string_view id_field = "issue_id";
  static const std::string& id(const issue_types::IssueRecord& r) { return r.issue_id; }
  static std::vector<issue_types::IssueRecord>& list(ProjectStore& s) { return s.issues.entries; }
  static const std::vector<issue_types::IssueRecord>& list(const ProjectStore& s) { return s.issues.entries; }
};
template <>
struct KindOf<decision_types::DecisionRecord> {
  static constexpr RecordKind kind = RecordKind::Decision;
  static constexpr std::string_view id_field = "decision_id";
  static const std::string& id(const decision_types::DecisionRecord& r) { return r.decision_id; }
  static std::vector<decision_types::DecisionRecord>& list(ProjectStore& s) { return s.decisions.entries; }
  static const std::vector<decision_types::DecisionRecord>& list(const ProjectStore& s) {
    return s.decisions.entries;
  }
};
template <>
struct KindOf<milestone_types::MilestoneRecord> {
  static constexpr RecordKind kind = RecordKind::Milestone;
  static constexpr std::string_view id_field = "milestone_id";
  static const std::string& id(const milestone_types::MilestoneRecord& r) { return r.milestone_id; }
  static std::vector<milestone_types::MilestoneRecord>& list(ProjectStore& s) { return s.milestones.entries; }
  static const std::vector<milestone_types::MilestoneRecord>& list(const ProjectStore& s) {
    return s.milestones.entries;
  }
};
template <>
struct KindOf<milestone_types::EpicRecord> {
  static constexpr RecordKind kind = RecordKind::Epic;
  static constexpr std::string_view id_field = "prefix";
  static const std::string& id(const milestone_types::EpicRecord& r) { return r.prefix; }
  static std::vector<milestone_types::EpicRecord>& list(ProjectStore& s) { return s.epics.entries; }
  static const std::vector<milestone_types::EpicRecord>& list(const ProjectStore& s) { return s.epics.entries; }
};
template <>
struct KindOf<people_types::PersonRecord> {
  static constexpr RecordKind kind = RecordKind::Person;
  static constexpr std::string_view id_field = "user_id";
  static const std::string& id(const people_types::PersonRecord& r) { return r.user_id; }
  static std::vector<people_types::PersonRecord>& list(ProjectStore& s) { return s.people.entries; }
  static const std::vector<people_types::PersonRecord>& list(const ProjectStore& s) { return s.people.entries; }
};

// Calls `f` with a default-made record of each kind, in kind order, until it fails.
template <class F>
base::Status for_each_kind(F&& f) {
  if (auto s = f(issue_types::IssueRecord{}); !s) return s;
  if (auto s = f(decision_types::DecisionRecord{}); !s) return s;
  if (auto s = f(milestone_types::MilestoneRecord{}); !s) return s;
  if (auto s = f(milestone_types::EpicRecord{}); !s) return s;
  return f(people_types::PersonRecord{});
}

std::string errno_text(int err);

// The path below the store directory, its components joined by '/', each made valid
// UTF-8.
std::string relative_text(const std::filesystem::path& store_dir, const std::filesystem::path& path);

bool has_rec_extension(const std::filesystem::path& name);

// Creates the parent folders of a file about to be written.
base::Status create_parent(const std::filesystem::path& path);

// Whether an error of read_shard says that the file was not there (deleted by a
// concurrent save between the listing and the read).
bool file_gone(const std::filesystem::path& path);

}  // namespace olvet::model::project_store::shard::detail

namespace olvet::model::project_store::shard {

using detail::create_parent;
using detail::errno_text;
using detail::file_gone;
using detail::for_each_kind;
using detail::has_rec_extension;
using detail::KindOf;
using detail::relative_text;

}  // namespace olvet::model::project_store::shard
