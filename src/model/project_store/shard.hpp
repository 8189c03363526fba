#pragma once
// The store on disk: `store.meta` plus one record file per issue, decision,
// milestone, epic and person under `records/`, one directory per kind.
//
// Every file is one zstd frame of a TOML document with a `header` (magic, format
// version, checksum) and the `record`. Format 2 checksums the record as its type
// writes it again; format 3 the record tree exactly as read. Files are replaced
// through a temporary file beside them, so a reader sees the old or the new file,
// never part of one.
//
// A whole-store load sets unreadable record files aside as quarantined; a store
// that carries any cannot be written. A save writes only what differs from the
// store as loaded, under the snapshot lock, after checking that no file it touches
// changed on disk since that load.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/result.hpp"
#include "base/src/toml/record_codec.hpp"
#include "src/model/project_store/types.hpp"

namespace olvet::model::project_store::shard {

// ----- record paths -------------------------------------------------------------------

// The five kinds of record file, in their fixed order.
enum class RecordKind { Issue, Decision, Milestone, Epic, Person };

inline constexpr std::array<RecordKind, 5> all_record_kinds = {
    RecordKind::Issue, RecordKind::Decision, RecordKind::Milestone, RecordKind::Epic, RecordKind::Person};

// The kind's directory under `records/`: "issues", "decisions", "milestones", "epics", "people".
std::string_view record_kind_dir(RecordKind kind);

// The file name stem for an id: the id itself when it is not empty and made only of
// ASCII letters, digits, '-', '.' and '_'; otherwise every other character becomes
// one '_', followed by '-' and the FNV-1a 64 hash of the id's bytes in hexadecimal.
std::string safe_filename(std::string_view id);

// <store_dir>/records/<kind dir>/<safe_filename(id)>.rec
std::filesystem::path record_path(const std::filesystem::path& store_dir, RecordKind kind, std::string_view id);

// ----- store.meta ---------------------------------------------------------------------

// A section nothing fills any more; carried so that files holding it still verify.
struct RetiredModelTierMap {
  std::vector<std::string> frontier;
  std::vector<std::string> standard;
  std::vector<std::string> cheap;

  friend bool operator==(const RetiredModelTierMap&, const RetiredModelTierMap&) = default;
};

// Every section of a store but its five record lists.
struct StoreMeta {
  types::StoreSchema schema;
  types::ProjectIdentity project;
  types::LabelRegistry labels;
  types::DocumentRegistry documents;
  people_types::LinkedProjectRegistryStore linked_projects;
  plan_types::PlanStore plan;
  std::optional<milestone_types::VersionConfig> version_config;
  milestone_types::VersionHistoryStore version_history;
  milestone_types::RoadmapStore roadmap;
  hero_activity_types::HomeHeroActivityRegistry home_hero_activity;
  RetiredModelTierMap model_tier_map;
  std::optional<scope_check::WorkStyle> work_style;
  std::optional<scope_check::ScopeEnforcement> scope_enforcement;
  types::StoreMetadata metadata;
  plan_types::NamedPlansStore named_plans;
  std::optional<types::Charter> charter;

  // Copies of the fifteen shared sections; the retired section empty.
  static StoreMeta from_store(const types::ProjectStore& store);
  // Moves the sections into a store with no records; the retired section is dropped.
  types::ProjectStore into_store() &&;

  friend bool operator==(const StoreMeta&, const StoreMeta&) = default;
};

// ----- the envelope -------------------------------------------------------------------

inline constexpr std::string_view record_magic = "olvet-record";
inline constexpr std::uint32_t min_format_version = 2;
inline constexpr std::uint32_t max_format_version = 3;
// Record files come from other clones: a few KB must not decompress to gigabytes.
inline constexpr std::size_t max_record_bytes = std::size_t{64} << 20;

struct ShardHeader {
  std::string magic;
  std::uint32_t format_version = 0;
  std::string checksum;

  friend bool operator==(const ShardHeader&, const ShardHeader&) = default;
};

struct ShardEnvelope {
  ShardHeader header;
  base::toml::toml_value::Value record;
};

// The stored types: the five record kinds and StoreMeta.
template <class T>
concept StoredType = std::same_as<T, issue_types::IssueRecord> || std::same_as<T, decision_types::DecisionRecord> ||
                     std::same_as<T, milestone_types::MilestoneRecord> ||
                     std::same_as<T, milestone_types::EpicRecord> || std::same_as<T, people_types::PersonRecord> ||
                     std::same_as<T, StoreMeta>;

// The checksum of a value's canonical record text: a stored type or the whole store by
// its declared key order, a value tree by byte order.
template <class T>
base::Result<std::string> checksum_for_value(const T& value);
base::Result<std::string> checksum_for_value(const base::toml::toml_value::Table& tree);

// One zstd frame at level 3.
base::Result<std::string> compress(std::string_view bytes);
// The whole content of one or more frames, with or without a content size; more than
// `max_bytes` of output is an error.
base::Result<std::string> decompress(std::string_view bytes, std::size_t max_bytes);

// The complete bytes of a store file for `value`; `path` names it in messages.
// A `wire_format_version` of 2 or less writes format 2, 3 or more format 3.
template <StoredType T>
base::Result<std::string> encode_shard(const std::filesystem::path& path, const T& value,
                                       std::uint32_t wire_format_version);

// Encodes, creates the parent directories, then replaces the file under its write lock.
template <StoredType T>
base::Status write_shard(const std::filesystem::path& path, const T& value, std::uint32_t wire_format_version);

// Reads and verifies one store file. Takes no lock.
template <StoredType T>
base::Result<T> read_shard(const std::filesystem::path& path, std::size_t max_bytes = max_record_bytes);

// Reads and verifies store-file bytes already in memory; `path` names them in messages.
template <StoredType T>
base::Result<T> decode_shard(const std::filesystem::path& path, std::string_view bytes,
                             std::size_t max_bytes = max_record_bytes);

template <StoredType T>
struct Decoded {
  T value;
  std::uint32_t format_version = 0;  // of the envelope: 2 or 3
};

// The same, with the format version the bytes were written in.
template <StoredType T>
base::Result<Decoded<T>> decode_shard_with_format(const std::filesystem::path& path, std::string_view bytes);

// Replaces the file through a temporary file beside it, flushed before the rename.
// Takes no lock; a failed write leaves the file as it was and no temporary file.
base::Status atomic_write(const std::filesystem::path& path, std::string_view bytes);

// ----- whole-store load ---------------------------------------------------------------

inline constexpr std::uint32_t supported_reader_version = 1;
inline constexpr std::uint32_t supported_schema_version = 1;

// True when <store_dir>/store.meta exists, whatever it is.
bool shards_present(const std::filesystem::path& store_dir);

// The whole store: store.meta, then every record file; unreadable record files are
// listed in `quarantined_records`, in kind order and then by path.
base::Result<types::ProjectStore> load_from_shards(const std::filesystem::path& store_dir);

// The store's sections from store.meta alone, with no records.
base::Result<types::ProjectStore> load_meta_only(const std::filesystem::path& store_dir);

template <class R>
struct KindRecords {
  std::vector<R> records;
  std::vector<types::QuarantinedRecord> quarantined;
};

// The given record files of one kind, in the order given, read as a whole-store load
// reads them: a file that is gone is left out, an unreadable one is quarantined.
template <class R>
KindRecords<R> read_record_files(const std::filesystem::path& store_dir, RecordKind kind,
                                 const std::vector<std::filesystem::path>& files);

// The record files that do not read, as a whole-store load would quarantine them, or
// the load's failure when two issue files hold one id; with `issues_known` (the issue
// index's), the issue files are not read again.
base::Result<std::vector<types::QuarantinedRecord>> unreadable_records(
    const std::filesystem::path& store_dir, const std::vector<types::QuarantinedRecord>* issues_known = nullptr);

// Every record file of one kind, in byte order of the file names.
template <class R>
base::Result<KindRecords<R>> read_all_records(const std::filesystem::path& store_dir, RecordKind kind);

// The STORE_QUARANTINED refusal, naming every record set aside by the load.
base::Status refuse_quarantined_write(const types::ProjectStore& store);

// The loaded store's invariant: no issue id twice. `path` names the store.
base::Status validate_store_invariants(const types::ProjectStore& store, const std::filesystem::path& path);

// What a write also needs: no id twice in any kind, since one record's file would
// overwrite the other's.
base::Status validate_write_invariants(const types::ProjectStore& store, const std::filesystem::path& path);

// ----- whole-store write --------------------------------------------------------------

// The largest generation a TOML integer holds.
inline constexpr std::uint64_t max_generation = 9223372036854775807ULL;

// Re-reads store.meta under its write lock and writes `next` with the generation on
// disk plus one; a generation that moved since `loaded` is merged when only plans
// changed, and refused otherwise.
base::Status write_meta_guarded(const std::filesystem::path& store_dir, const std::optional<StoreMeta>& loaded,
                                StoreMeta next);

// The refusal of a store.meta write whose generation moved since the load (kind `stale`).
base::Error stale_generation_error(std::uint64_t loaded, std::uint64_t on_disk);


// Writes `current` against the store as loaded (`baseline`), or whole without one.
// The caller holds the snapshot lock.
base::Status write_sharded_store_unlocked(const std::filesystem::path& store_dir,
                                          const types::ProjectStore* baseline, const types::ProjectStore& current);
// No record is written through a link: `.olvet`, `records` and each kind folder must
// be real folders where they exist.
base::Status check_store_folders(const std::filesystem::path& store_dir);

// The same under the snapshot lock, after `check_store_folders`.
base::Status write_sharded_store(const std::filesystem::path& store_dir, const types::ProjectStore* baseline,
                                 const types::ProjectStore& current);

// Writes store.meta and every record as they stand; compares, checks and deletes
// nothing. The caller holds the snapshot lock.
base::Status explode_to_shards_unlocked(const std::filesystem::path& store_dir, const types::ProjectStore& store);
base::Status explode_to_shards(const std::filesystem::path& store_dir, const types::ProjectStore& store);

}  // namespace olvet::model::project_store::shard

namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::model::project_store::shard::RetiredModelTierMap> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::shard::StoreMeta> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::shard::ShardHeader> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
