/*
 * Loads a project store kept as one file and can split it into record files. Loading is a chain
 * that stops at the first failure: bytes are read, decompressed, checked as UTF-8, parsed as TOML
 * and decoded into header and snapshot, then magic, schema versions and checksum are compared, the
 * schema is bootstrapped and the invariants are checked. The comparisons come before the bootstrap
 * because it alters both header and snapshot. The split reuses the same load and renames the old
 * file last.
 */
#include "src/model/project_store/migration.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "base/src/toml/toml_render.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/model_time.hpp"
#include "src/model/project_store/shard.hpp"

namespace olvet::model::project_store::migration {

namespace fs = std::filesystem;
namespace toml_value = base::toml::toml_value;
namespace record_codec = base::toml::record_codec;
using types::ProjectStore;

namespace {

// A failed stat of whatever cause counts as absent. It follows symbolic links and accepts
// directories, so true says only that something is there.
bool metadata_readable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

fs::path backup_path(const fs::path& path) {
  fs::path backup = path;
  // Appends to the file name itself: project.olvet becomes project.olvet.bak, where
  // replace_extension would give project.bak.
  backup += ".bak";
  return backup;
}

// The snapshot's text with the plan section under its older name.
std::string agenda_text(std::string text) {
  auto replace_all = [&text](std::string_view from, std::string_view to) {
    // The search resumes behind the inserted word, so replaced text is not scanned again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  };
  replace_all("[plan]", "[agenda]");
  // Also matches inside "[[plan.", so headers of arrays of tables are renamed along with plain
  // subtables.
  replace_all("[plan.", "[agenda.");
  return text;
}

}  // namespace

fs::path project_store_path(const fs::path& repo) {
  return git_remote::runtime::canonical_workspace_root(repo) / ".olvet" / "project.olvet";
}

std::string recovery_hint(const fs::path& path) {
  const fs::path backup = backup_path(path);
  if (metadata_readable(backup)) return fmt::format(" (backup: {}; copy it over {} to recover)", backup.string(), path.string());
  return " (no backup available; the store cannot be recovered automatically)";
}

base::Result<ProjectStoreFile> migrate_store_file(ProjectStoreFile file, const fs::path& path) {
  const std::uint32_t f = file.header.format_version;
  types::StoreSchema& schema = file.snapshot.schema;
  // The gates run before anything is changed. With max_container_format at 1, format 2 is refused
  // here as too new and 0 below as too old, so only 1 goes on.
  if (f > max_container_format) {
    return base::error(fmt::format(
        "Project store {} uses format version {}, but this Olvet only supports up to {}. Upgrade Olvet to read this "
        "store.",
        path.string(), f, max_container_format));
  }
  if (f == 0) {
    return base::error(fmt::format(
        "Project store {} uses older format version {}. Run a store migration before loading it with this Olvet.",
        path.string(), f));
  }
  // The store names the oldest reader that may open it, so it can be refused even when its schema
  // version is within range.
  if (schema.min_supported_reader_version > shard::supported_reader_version) {
    return base::error(fmt::format(
        "Project store {} requires reader schema version {}, but this Olvet supports {}. Upgrade Olvet to read this "
        "store.",
        path.string(), schema.min_supported_reader_version, shard::supported_reader_version));
  }
  if (schema.schema_version > shard::supported_schema_version) {
    return base::error(fmt::format(
        "Project store {} uses schema version {}, but this Olvet supports up to {}. Upgrade Olvet or run a "
        "compatible migration tool.",
        path.string(), schema.schema_version, shard::supported_schema_version));
  }
  if (schema.schema_version == 0) {
    // An origin that is already recorded is kept.
    if (!schema.migrated_from) schema.migrated_from = "schema-v0";
    schema.schema_version = 1;
    schema.min_supported_reader_version = 1;
    schema.migration_history.push_back(types::MigrationRecord{
        0, 1, model_time::current_recorded_at(), "0.8.0", "Bootstrap migration into explicit reader-versioned schema."});
    // Keeps header and snapshot on the same version, the equality decode_project_store_file
    // demands before it calls this.
    file.header.schema_version = 1;
  }
  return file;
}

base::Result<ProjectStore> load_project_store_from_path(const fs::path& path, std::size_t max_bytes) {
  auto bytes = base::atomic_file::read_regular_file(path, max_bytes);
  if (!bytes) return base::reworded(bytes.error(), fmt::format("Failed to read project store {}: {}", path.string(), bytes.message()));
  return decode_project_store_file(path, *bytes, max_bytes);
}

base::Result<ProjectStore> decode_project_store_file(const fs::path& path, std::string_view bytes,
                                                     std::size_t max_bytes) {
  const std::string shown = path.string();
  // The limit on the bytes read from disk is passed on to bound the decompressed text too.
  auto text = shard::decompress(bytes, max_bytes);
  if (!text) {
    return base::error(
        fmt::format("Failed to decompress project store {}: {}{}", shown, text.message(), recovery_hint(path)));
  }
  if (!base::unicode::is_valid_utf8(*text)) {
    return base::error(fmt::format("Decompressed store is not valid UTF-8 {}: invalid UTF-8 sequence", shown));
  }
  auto doc = toml_value::parse_document(*text, toml_value::ParsedOrder::Document);
  if (!doc) return base::reworded(doc.error(), fmt::format("Malformed project store {}: {}", shown, doc.message()));
  std::vector<toml_value::KeyStep> failed_at;
  // The parsed tree is moved into the decoder, but the text must stay alive: a failed read needs
  // it to turn the key steps in failed_at into a line and column.
  auto file = record_codec::from_store_document<ProjectStoreFile>(toml_value::Value(std::move(*doc)), &failed_at);
  if (!file) {
    // The value tree keeps no places; only a failed read looks its place up in the text.
    if (auto at = toml_value::position_of(*text, failed_at)) {
      return base::reworded(file.error(), fmt::format("Malformed project store {}: {} at line {}, column {}", shown, file.message(),
                                     at->line, at->column));
    }
    return base::reworded(file.error(), fmt::format("Malformed project store {}: {}", shown, file.message()));
  }
  if (file->header.magic != store_file_magic) {
    return base::error(fmt::format("Malformed project store {}: invalid magic '{}'{}", shown, file->header.magic,
                                   recovery_hint(path)));
  }
  // Must precede the migration: a header at 1 over a snapshot at 0 is refused here, whereas the
  // bootstrap would set both to 1 and hide the difference.
  if (file->header.schema_version != file->snapshot.schema.schema_version) {
    return base::error(
        fmt::format("Malformed project store {}: header/schema version mismatch{}", shown, recovery_hint(path)));
  }
  // The checksum covers the decoded snapshot rendered again, not the text as read. Changing key
  // order or omission rules in a record spec under the snapshot therefore changes this text and
  // can make existing files fail.
  auto snapshot_text = record_codec::to_toml_text(file->snapshot);
  if (!snapshot_text) {
    return base::reworded(snapshot_text.error(), fmt::format("Failed to verify snapshot checksum for {}: {}", shown, snapshot_text.message()));
  }
  namespace toml_render = base::toml::toml_render;
  // Either section name is accepted; the renamed text is built only when the first checksum
  // differs.
  if (toml_render::checksum_of_text(*snapshot_text) != file->header.snapshot_checksum &&
      toml_render::checksum_of_text(agenda_text(*snapshot_text)) != file->header.snapshot_checksum) {
    return base::error(
        fmt::format("Malformed project store {}: snapshot checksum mismatch{}", shown, recovery_hint(path)));
  }
  auto migrated = migrate_store_file(std::move(*file), path);
  if (!migrated) return migrated.error();
  // Checked on the bootstrapped snapshot, the form that callers receive.
  if (auto s = shard::validate_store_invariants(migrated->snapshot, path); !s) return s.error();
  return std::move(migrated->snapshot);
}

base::Result<bool> migrate_blob_to_shards(const fs::path& store_dir) {
  const fs::path legacy = store_dir / "project.olvet";
  if (!metadata_readable(legacy)) return false;
  auto store = load_project_store_from_path(legacy);
  if (!store) return store.error();
  // The blob keeps its name until the record files are written, so a failed load or write leaves
  // it in place for another attempt.
  if (auto s = shard::explode_to_shards(store_dir, *store); !s) return s.error();
  const fs::path backup = backup_path(legacy);
  // On POSIX this replaces a backup that is already there.
  if (std::rename(legacy.c_str(), backup.c_str()) != 0) {
    return base::error(fmt::format("Failed to retire blob {} -> {}: {}", legacy.string(), backup.string(),
                                   std::strerror(errno)));
  }
  return true;
}

}  // namespace olvet::model::project_store::migration

namespace base::toml::record_codec {

namespace migration = olvet::model::project_store::migration;

const StructDesc& RecordSpec<migration::StoreFileHeader>::desc() {
  using R = migration::StoreFileHeader;
  // Built once on the first call and never destroyed, so the reference stays valid even while
  // other statics are torn down at exit.
  static const StructDesc& d = *new StructDesc("StoreFileHeader",
                            {
                                field<&R::magic>("magic", Need::Required, Omit::Never),
                                field<&R::format_version>("format_version", Need::Required, Omit::Never),
                                field<&R::schema_version>("schema_version", Need::Required, Omit::Never),
                                field<&R::snapshot_checksum>("snapshot_checksum", Need::Required, Omit::Never),
                            });
  return d;
}

const StructDesc& RecordSpec<migration::ProjectStoreFile>::desc() {
  using R = migration::ProjectStoreFile;
  static const StructDesc& d = *new StructDesc("ProjectStoreFile", {
                                                    field<&R::header>("header", Need::Required, Omit::Never),
                                                    field<&R::snapshot>("snapshot", Need::Required, Omit::Never),
                                                });
  return d;
}

}  // namespace base::toml::record_codec
