#pragma once
// The per-machine memory of remote contact: what this computer last pushed of the
// integration branch and the store ref to `origin`, and what it last fetched of
// origin's store ref, in `.olvet/publish-watermark.local.toml` (never shared).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::publish_state {

inline constexpr std::string_view watermark_file = ".olvet/publish-watermark.local.toml";

// What was last seen of one ref at the remote.
struct RefWatermark {
  std::string sha;  // empty for a fetch that found no store ref at origin
  std::string at;   // RFC 3339 in UTC
  std::optional<std::string> url;  // origin's address then; absent when it could not be read

  friend bool operator==(const RefWatermark&, const RefWatermark&) = default;
};

struct PublishWatermarks {
  std::optional<RefWatermark> main;         // the integration branch as last pushed
  std::optional<RefWatermark> store;        // refs/olvet/store as last pushed
  std::optional<RefWatermark> store_fetch;  // origin's store ref as last fetched

  friend bool operator==(const PublishWatermarks&, const PublishWatermarks&) = default;
};

// The watermarks under the root; all absent when the file is missing or any part of
// it does not read.
PublishWatermarks load_watermarks(const std::filesystem::path& root);

// Replaces the file with the watermarks, creating `.olvet` when missing.
base::Status write_watermarks(const std::filesystem::path& root, const PublishWatermarks& watermarks);

// After a successful push of `refspecs` ("src:dst"): each source that resolves here
// and is the main branch or the store ref gets a watermark of its commit, `at` and
// origin's push address. Failures are dropped.
void record_published(const std::filesystem::path& root, const std::vector<std::string>& refspecs,
                      std::string_view at);

// After a fetch that reached origin: the store-fetch watermark of the main
// repository root becomes that tip (empty when origin has no store ref), the current
// time and origin's fetch address. Failures are dropped.
void record_store_fetch(const std::filesystem::path& root, std::string_view fetched_tip);

// What the watermarks prove about a copy of the store at origin.
enum class StoreRemoteEvidence {
  Confirmed,    // a store tip was recorded at origin's present address
  Unconfirmed,  // a store tip was recorded without an address
  Absent,       // no usable evidence, or origin was reached and held no store
};

// Of the canonical root of `root`; meant for a repository that has `origin`.
StoreRemoteEvidence store_remote_evidence(const std::filesystem::path& root);

}  // namespace olvet::model::publish_state
