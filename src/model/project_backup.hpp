#pragma once
// A whole project, code history and issue store together, in one git bundle file, and
// its restore into a new folder. git runs here as a plain child process without a time
// limit: a bundle of a large history may take long, and the user waits for it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::project_backup {

inline constexpr std::string_view kStoreRef = "refs/olvet/store";

// One git command: standard output then standard error (invalid UTF-8 replaced), and
// whether it exited with 0.
struct GitOut {
  std::string text;
  bool ok = false;
};

struct BackupReport {
  std::filesystem::path path;  // under the destination as the caller named it
  std::vector<std::string> refs;
  std::string verify_detail;
  std::uint64_t size = 0;
  bool includes_store = false;
  bool verified = false;
};

struct RestoreReport {
  std::filesystem::path into;  // as the caller named it
  std::optional<std::string> head;
  bool store_ref = false;
  bool store_readable = false;
  bool verified = false;
};

// `git -C dir args...`; an error only when git cannot be started.
base::Result<GitOut> git(const std::filesystem::path& dir, const std::vector<std::string>& args);

bool store_ref_exists(const std::filesystem::path& dir);

// `git bundle create path --all`, naming the store ref as well when `with_store`.
base::Status write_bundle(const std::filesystem::path& dir, const std::filesystem::path& path, bool with_store);

// The ref names of the bundle, in git's order.
base::Result<std::vector<std::string>> bundle_refs(const std::filesystem::path& dir,
                                                   const std::filesystem::path& path);

// Whether `git bundle verify` passed, and its trimmed output; never fails.
std::pair<bool, std::string> verify_bundle(const std::filesystem::path& dir, const std::filesystem::path& path);

// "{folder}-{date}.bundle", or with "-{n}" before ".bundle" when n is given; the folder
// is the root's last component ("project" when it has none).
std::string bundle_file_name(const std::filesystem::path& root, std::string_view date, std::optional<int> n);

// The current UTC date as YYYY-MM-DD, or "backup" when it cannot be formatted.
std::string bundle_date();

base::Result<BackupReport> back_up_project(const std::filesystem::path& folder,
                                           const std::filesystem::path& destination);

// Only into a folder that does not exist yet or is empty.
base::Result<RestoreReport> restore_project(const std::filesystem::path& bundle, const std::filesystem::path& target);

}  // namespace olvet::model::project_backup
