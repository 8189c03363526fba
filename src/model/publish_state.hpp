#pragma once
// The per-machine memory of remote contact: what this computer last pushed of the
// integration branch and the store ref to `origin`, and what it last fetched of
// origin's store ref, in `.olvet/publish-watermark.local.toml` (never shared).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/datetime.hpp"
#include "base/src/enum_words.hpp"
#include "base/src/result.hpp"

struct git_repository;  // libgit2's repository handle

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
  // What this clone last saw of origin's store ref (fetched or pushed) when a later fetch
  // found it moved back to a commit without it: what origin held before it was rewound.
  std::optional<RefWatermark> store_rewound_from;

  friend bool operator==(const PublishWatermarks&, const PublishWatermarks&) = default;
};

// The watermarks under the root; all absent when the file is missing or any part of
// it does not read.
PublishWatermarks load_watermarks(const std::filesystem::path& root);

// `git rev-parse --verify --quiet ref` exits with 0. Started directly, no time limit.
bool ref_exists(const std::filesystem::path& root, std::string_view ref);

// `git rev-list --count base..tip` as a number; nothing when git fails or prints no
// unsigned 32-bit decimal.
std::optional<std::uint32_t> ahead_count(const std::filesystem::path& root, std::string_view base,
                                         std::string_view tip);

// Replaces the file with the watermarks, creating `.olvet` when missing.
base::Status write_watermarks(const std::filesystem::path& root, const PublishWatermarks& watermarks);

// After a successful push of `refspecs` ("src:dst"): each source that resolves here
// and is the main branch or the store ref gets a watermark of its commit, `at` and
// origin's push address. Failures are dropped.
void record_published(const std::filesystem::path& root, const std::vector<std::string>& refspecs,
                      std::string_view at);
// The same with the repository of `root` already open.
void record_published(git_repository& repo, const std::filesystem::path& root,
                      const std::vector<std::string>& refspecs, std::string_view at);

// After a fetch that reached origin: the store-fetch watermark of the main
// repository root becomes that tip (empty when origin has no store ref), the current
// time and origin's fetch address; when the tip lacks what this clone last fetched or
// pushed of it, that becomes `store_rewound_from`. Failures are dropped.
void record_store_fetch(const std::filesystem::path& root, std::string_view fetched_tip);

// How a local ref stands to what `origin` had of it at the last fetch or push.
struct RefPublishState {
  std::string label;                          // "main" or "store"
  std::optional<std::string> last_pushed_at;  // the watermark's `at`, matching or not
  std::uint32_t ahead = 0;
  bool remote_missing = false;  // no remote-tracking ref
  bool matches_watermark = false;
  std::uint32_t behind = 0;  // commits of the remote-tracking ref that the local ref lacks
  // The store only: the last look at origin found no store ref there (none pushed since).
  bool origin_has_none = false;
  // The store only: the local and remote-tracking tips share no history (stores started apart).
  bool started_apart = false;

  friend bool operator==(const RefPublishState&, const RefPublishState&) = default;
};

// Whether the last fetch of origin's store ref found none there, and no push of it
// came after: origin has lost (or never had) the store this clone holds.
bool origin_lost_store(const PublishWatermarks& watermarks);

// "main" (refs/heads/main) then "store" (refs/olvet/store), each only when the local
// ref resolves; at the canonical root.
std::vector<RefPublishState> publish_states(const std::filesystem::path& root);

enum class StoreCurrency { Local, Synced, Behind, Unverified };

// How current the local store ref is against the last fetch from `origin`: a fetch older
// than `fresh_minutes` whole minutes (an age equal to the window is fresh), or none, is
// Unverified.
StoreCurrency store_currency(const std::filesystem::path& root, std::uint64_t fresh_minutes,
                             const base::datetime::DateTime& now);

enum class StoreRemoteEvidence { Confirmed, Unconfirmed, Absent };

// What the watermarks prove about a copy of the store at origin's present address.
StoreRemoteEvidence store_remote_evidence(const std::filesystem::path& root);

inline constexpr std::string_view stale_minutes_variable = "OLVET_STORE_STALE_MINUTES";
inline constexpr std::string_view verify_fresh_minutes_variable = "OLVET_STORE_VERIFY_FRESH_MINUTES";

// Whole minutes from the environment (an optional '+' and digits, not 0), else 10.
std::uint64_t store_stale_after_minutes();
// The same, else 30.
std::uint64_t store_verify_fresh_minutes();

// "just now", "{}m ago", "{}h ago" or "{}d ago" for the age of an RFC 3339 time;
// nothing when it is absent or does not parse.
std::optional<std::string> last_pushed_label(const std::optional<std::string>& at, const base::datetime::DateTime& now);
std::optional<std::string> last_pushed_label(const std::optional<std::string>& at);

}  // namespace olvet::model::publish_state

namespace base::enum_words {

template <>
struct EnumWords<olvet::model::publish_state::StoreCurrency> {
  static constexpr std::string_view name = "StoreCurrency";
  static constexpr std::array<std::string_view, 4> words{"local", "synced", "behind", "unverified"};
};

}  // namespace base::enum_words
