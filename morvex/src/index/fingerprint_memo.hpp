#pragma once
// The fingerprints a process already took, by file: a tool server checks the same files
// before every call, and hashing them all again is most of that check. Bounded in entries.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/src/file_stamp.hpp"

namespace morvex::index::freshness {

using base::file_stamp::FileStamp;

// At most `limit` fingerprints, each under its file's path and a rule byte. A full memo
// first drops the entries whose files no longer carry their stamp (at most once per
// `limit` new files, so the stat calls stay a constant per file), then refuses new ones:
// the files it holds keep hitting, and a tree larger than the limit is hashed only beyond
// it instead of all again on every pass. Not locked: its user holds the lock.
class FingerprintMemo {
 public:
  explicit FingerprintMemo(std::size_t limit) : limit_(limit), new_keys_(limit) {}
  // The fingerprint kept for the file, when it was kept under this stamp.
  std::optional<std::string> find(const std::filesystem::path& path, char rule, const FileStamp& stamp) const;
  void keep(const std::filesystem::path& path, char rule, const FileStamp& stamp, std::string fingerprint);
  std::size_t size() const { return by_key_.size(); }

 private:
  struct Remembered {
    FileStamp stamp;
    std::string fingerprint;
  };
  std::size_t limit_;
  std::size_t new_keys_;  // files asked to be kept since the last sweep
  std::unordered_map<std::string, Remembered> by_key_;
};

}  // namespace morvex::index::freshness
