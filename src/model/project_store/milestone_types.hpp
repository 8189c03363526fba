#pragma once
// The stored milestones, epics and roadmap sequence, and the project's version source
// and release history.

#include <optional>
#include <string>
#include <vector>

#include "base/src/toml/record_codec.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::project_store::milestone_types {

// The stored status word of a milestone; "open" when the key is absent. The
// in-memory milestone's own status: one type, one word table.
using MilestoneStatus = model_types::MilestoneStatus;

struct MilestoneRecord {
  std::string milestone_id;
  std::string title;
  MilestoneStatus status = MilestoneStatus::Open;
  std::optional<std::string> target_version;
  std::string recorded_at;
  std::optional<std::string> closed_at;

  friend bool operator==(const MilestoneRecord&, const MilestoneRecord&) = default;
};

struct EpicRecord {
  std::string prefix;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> milestone_id;

  friend bool operator==(const EpicRecord&, const EpicRecord&) = default;
};

// The `milestones` table of the whole-store document.
struct MilestoneRegistry {
  std::vector<MilestoneRecord> entries;

  friend bool operator==(const MilestoneRegistry&, const MilestoneRegistry&) = default;
};

// The `epics` table of the whole-store document.
struct EpicRegistry {
  std::vector<EpicRecord> entries;

  friend bool operator==(const EpicRegistry&, const EpicRegistry&) = default;
};

// Epic prefixes in roadmap order, repeats and unknown prefixes kept as stored.
struct RoadmapStore {
  std::vector<std::string> sequence;

  friend bool operator==(const RoadmapStore&, const RoadmapStore&) = default;
};

// How the file that carries the project's version is laid out; the in-memory kind.
using VersionSourceKind = model_types::VersionSourceKind;

struct VersionConfig {
  std::string source_file;  // as the user gave it: relative to the workspace root, or absolute
  VersionSourceKind source_kind = VersionSourceKind::Cargo;

  friend bool operator==(const VersionConfig&, const VersionConfig&) = default;
};

// One released version: the in-memory entry is stored as it is.
using VersionHistoryEntry = model_types::VersionHistoryEntry;

struct VersionHistoryStore {
  std::vector<VersionHistoryEntry> entries;

  friend bool operator==(const VersionHistoryStore&, const VersionHistoryStore&) = default;
};

}  // namespace olvet::model::project_store::milestone_types

namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::model::project_store::milestone_types::MilestoneRecord> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::milestone_types::EpicRecord> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::milestone_types::MilestoneRegistry> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::milestone_types::EpicRegistry> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::milestone_types::RoadmapStore> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::milestone_types::VersionConfig> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::milestone_types::VersionHistoryEntry> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::milestone_types::VersionHistoryStore> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
