/*
 * Remembers fingerprints by path and rule byte, giving one back only while the caller's stamp
 * equals the stored one, and limits growth by sweeping outdated entries before refusing new ones.
 */
#include "morvex/src/index/fingerprint_memo.hpp"

#include <utility>

namespace morvex::index::freshness {

namespace fs = std::filesystem;
using base::file_stamp::stamp_of;

namespace {

// The rule is always the last byte, so the sweep in `keep` gets the path back by cutting one byte.
std::string key_of(const fs::path& path, char rule) {
  std::string key = path.native();
  key += rule;
  return key;
}

}  // namespace

std::optional<std::string> FingerprintMemo::find(const fs::path& path, char rule, const FileStamp& stamp) const {
  const auto it = by_key_.find(key_of(path, rule));
  if (it == by_key_.end() || !(it->second.stamp == stamp)) return std::nullopt;
  return it->second.fingerprint;
}

void FingerprintMemo::keep(const fs::path& path, char rule, const FileStamp& stamp, std::string fingerprint) {
  std::string key = key_of(path, rule);
  if (const auto it = by_key_.find(key); it != by_key_.end()) {
    it->second = Remembered{stamp, std::move(fingerprint)};
    return;
  }
  ++new_keys_;
  // The count starts at the limit, so the first overflow sweeps at once; with a limit of 3, the
  // next sweep waits for three more new keys.
  if (by_key_.size() >= limit_ && new_keys_ >= limit_) {
    new_keys_ = 0;
    std::erase_if(by_key_, [](const auto& entry) {
      const std::string& k = entry.first;
      return stamp_of(fs::path(k.substr(0, k.size() - 1))) != std::optional<FileStamp>(entry.second.stamp);
    });
  }
  if (by_key_.size() >= limit_) return;
  by_key_.emplace(std::move(key), Remembered{stamp, std::move(fingerprint)});
}

}  // namespace morvex::index::freshness
