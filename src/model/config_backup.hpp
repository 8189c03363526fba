#pragma once
// Copies of the user's own configuration files taken just before the program writes
// over them, one dated folder per run with a MANIFEST.txt, never restored
// automatically. The copies can hold bearer tokens: the folders are private to the
// user (0700) and so are the copies and the manifest (0600).

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::config_backup {

inline constexpr std::string_view kManifestName = "MANIFEST.txt";
inline constexpr std::string_view kManifestHeader =
    "Olvet saved these files before writing to them.\n"
    "They are never restored automatically. To undo a change, copy a file\n"
    "back over its original by hand.\n\n";

struct BackupOutcome {
  struct Saved {
    std::filesystem::path copy;
    friend bool operator==(const Saved&, const Saved&) = default;
  };
  struct Missing {
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct Failed {
    std::string reason;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Saved, Missing, Failed> value;
  friend bool operator==(const BackupOutcome&, const BackupOutcome&) = default;
};

struct BackupRecord {
  std::filesystem::path source;  // as the caller named it
  BackupOutcome outcome;
  friend bool operator==(const BackupRecord&, const BackupRecord&) = default;
};

struct BackupRun {
  std::filesystem::path folder;  // exists only once a copy was attempted
  std::vector<BackupRecord> records;

  // "{source}: {reason}" per failed record, in record order.
  std::vector<std::string> failures() const;
  std::vector<BackupRecord> saved() const;
};

// The current UTC time in RFC 3339 with every colon turned into a hyphen;
// "unknown-time" when it cannot be formatted.
std::string backup_stamp();

// "{parent}__{file}", the file name alone without a parent name, "unnamed" without a
// file name; invalid UTF-8 replaced.
std::string copy_base_name(const std::filesystem::path& source);

// Never fails as a whole: each file's problem is in its record.
BackupRun backup_files(const std::filesystem::path& backup_root, const std::vector<std::filesystem::path>& files);

// `.olvet/backups` in the user's home directory.
base::Result<std::filesystem::path> default_backup_root();

}  // namespace olvet::model::config_backup
