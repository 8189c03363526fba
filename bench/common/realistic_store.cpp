/*
 * Builds the store on first use and keeps its folder for the process, then reads back the issue
 * records of that layout, aborting on a failed write, read or decompression.
 */
#include "bench/common/realistic_store.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/src/atomic_file.hpp"
#include "bench/common/realistic_issue.hpp"
#include "src/model/project_store/shard.hpp"

namespace bench_common {

namespace fs = std::filesystem;

const fs::path& realistic_store_repo(int count) {
  static const fs::path root = [count] {
    fs::path dir = fs::temp_directory_path() / ("olvet-store-bench-" + std::to_string(::getpid()));
    // The process id keeps parallel runs apart; this clears what an earlier process with the same
    // id left.
    fs::remove_all(dir);
    if (!write_realistic_store(dir, count)) std::abort();
    std::atexit([] { fs::remove_all(realistic_store_repo(0)); });  // already written: the count is unused
    return dir;
  }();
  return root;
}

std::size_t read_and_decompress_issue_records(const fs::path& repo) {
  namespace shard = olvet::model::project_store::shard;
  std::size_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(repo / ".olvet" / "records" / "issues")) {
    auto packed = base::atomic_file::read_file(entry.path());
    if (!packed || !shard::decompress(*packed, shard::max_record_bytes)) std::abort();
    // Adds the compressed size; the decompressed bytes are dropped after the check.
    bytes += packed->size();
  }
  return bytes;
}

}  // namespace bench_common
