#pragma once
// The record files that saves wrote or removed since the store base (the commit the
// working store was last made from or committed as), as paths below the store directory
// ("records/issues/ISS-02.rec"), and the record folders as those writers left them.
// Kept in `cache/store-changes`, so that the commit of every process builds its tree from
// the base's with only these paths replaced; a commit takes a record off the store ref
// only when it is listed here. A writer notes its paths before it writes them and seals
// the folders after; a folder that differs from its seal (someone else wrote there), or
// another base, makes the next commit look at every record again. Callers hold the
// snapshot lock.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::project_store::store_changes {

struct Changes {
  std::vector<std::string> paths;  // sorted, once each
  // Whether every record folder is as the last writer sealed it: only then do the paths
  // account for every record that differs from the store base.
  bool sealed = false;
};

// What is noted against the store base `base`; nothing noted and not sealed when the
// file is absent or damaged, and not sealed for another base.
Changes read_changes(const std::filesystem::path& store_dir, std::string_view base);

// Adds the paths before they are written; whether the folders were sealed then. A
// failure says that nothing was written.
base::Result<bool> note_changes(const std::filesystem::path& store_dir, const std::vector<std::string>& relative);

// After this process's writes: the record folders sealed as they are now, when they were
// sealed before the writes (`was_sealed`); otherwise they stay unsealed until the next
// commit has looked at every record. Failures are ignored.
void reseal_folders(const std::filesystem::path& store_dir, bool was_sealed);

// After a commit of the working store as `base`: nothing noted, the folders sealed as
// they are.
void forget_changes(const std::filesystem::path& store_dir, std::string_view base);

// After the working store was brought from its base up to `base` (every path not noted
// written as `base` holds it): the noted paths kept against the new base and the
// folders sealed, when they were sealed before (`was_sealed`).
void rebase_changes(const std::filesystem::path& store_dir, bool was_sealed, std::string_view base);

// The record folders (as in `record_folders`) that differ from their seal: written by
// someone since the last writer sealed them, or never sealed. Every folder when nothing
// is sealed.
std::vector<std::string> folders_changed_since_sealed(const std::filesystem::path& store_dir);

// Makes the next commit (and comparison) look at every record file, the noted paths kept.
void unseal(const std::filesystem::path& store_dir);

// The record folders of the store, below the store directory, in the order they are sealed.
const std::vector<std::string>& record_folders();

}  // namespace olvet::model::project_store::store_changes
