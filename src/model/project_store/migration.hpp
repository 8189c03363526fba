#pragma once
// The older single-file store, `.olvet/project.olvet`: one zstd frame of a TOML
// document holding a header and the whole store as `snapshot`. It is only read:
// the loads migrate it into record files once and move it aside as
// `project.olvet.bak`; the read-only load reads it in place.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/src/result.hpp"
#include "base/src/toml/record_codec.hpp"
#include "src/model/project_store/types.hpp"

namespace olvet::model::project_store::migration {

inline constexpr std::string_view store_file_magic = "olvet-project-store";
inline constexpr std::uint32_t max_container_format = 1;
// The file holds a whole store; beyond this it is not one.
inline constexpr std::size_t max_store_file_bytes = std::size_t{1} << 30;

struct StoreFileHeader {
  std::string magic;
  std::uint32_t format_version = 0;
  std::uint32_t schema_version = 0;
  std::string snapshot_checksum;

  friend bool operator==(const StoreFileHeader&, const StoreFileHeader&) = default;
};

struct ProjectStoreFile {
  StoreFileHeader header;
  types::ProjectStore snapshot;
};

// <canonical root>/.olvet/project.olvet
std::filesystem::path project_store_path(const std::filesystem::path& repo);

// " (backup: B; copy it over P to recover)" when project.olvet.bak exists beside P,
// else " (no backup available; the store cannot be recovered automatically)".
std::string recovery_hint(const std::filesystem::path& path);

// The version gates and the one schema bootstrap (schema version 0 to 1), in memory.
base::Result<ProjectStoreFile> migrate_store_file(ProjectStoreFile file, const std::filesystem::path& path);

// Reads, verifies and bootstraps the legacy file; never writes.
base::Result<types::ProjectStore> load_project_store_from_path(const std::filesystem::path& path,
                                                               std::size_t max_bytes = max_store_file_bytes);

// The same over bytes already read; `path` names them in messages.
base::Result<types::ProjectStore> decode_project_store_file(const std::filesystem::path& path, std::string_view bytes,
                                                            std::size_t max_bytes = max_store_file_bytes);

// Migrates <store_dir>/project.olvet into record files and moves it to
// project.olvet.bak; false when there is none.
base::Result<bool> migrate_blob_to_shards(const std::filesystem::path& store_dir);

}  // namespace olvet::model::project_store::migration

namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::model::project_store::migration::StoreFileHeader> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::project_store::migration::ProjectStoreFile> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec
