#pragma once
// A store of realistic issues written once per benchmark run into a temporary folder, and
// the floor of loading it: every issue record file read and decompressed, nothing parsed.
// Shared by the store benchmark and the list benchmark.

#include <cstddef>
#include <filesystem>

namespace bench_common {

// The repository folder holding a store of `count` realistic issues, written on the first
// call and removed at exit. Aborts when the store cannot be written. Every call must pass
// the same count.
const std::filesystem::path& realistic_store_repo(int count);

// Reads and decompresses every issue record file of the store in `repo`, as a load must
// at least; gives the number of bytes read. Aborts when a file does not read.
std::size_t read_and_decompress_issue_records(const std::filesystem::path& repo);

}  // namespace bench_common
