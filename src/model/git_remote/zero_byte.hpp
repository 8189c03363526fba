#pragma once
// The zero-byte guard of the store's diagnosis and repair: an empty record file in
// the working `.olvet/records/` over a non-empty one on refs/olvet/store would
// publish the loss of that record, so the doctor's store commit refuses while any
// exists.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::git_remote::zero_byte {

struct ZeroByteStoreRegression {
  std::string path;  // relative to the repository root, with "/"
  std::string predecessor_commit;
  std::string predecessor_blob;
  std::uint64_t predecessor_bytes = 0;  // above 0
  friend bool operator==(const ZeroByteStoreRegression&, const ZeroByteStoreRegression&) = default;
};

// Appends every empty regular ".rec" file below the directory (links not followed);
// a missing directory holds none.
base::Status collect_zero_byte_record_paths(const std::filesystem::path& dir, std::vector<std::filesystem::path>& out);

// The empty record files of the main worktree's store whose path holds a non-empty
// blob on the tip of refs/olvet/store, in path order.
base::Result<std::vector<ZeroByteStoreRegression>> zero_byte_store_regressions(const std::filesystem::path& path);

// "DOCTOR_ZERO_BYTE_REGRESSION: refusing to snapshot ..." naming each regression.
std::string zero_byte_regression_error(const std::vector<ZeroByteStoreRegression>& regressions);

// The store commit with a synchronous push, refused while any regression exists.
base::Status commit_doctor_store_mutation(const std::filesystem::path& path, std::string_view message);

}  // namespace olvet::model::git_remote::zero_byte
