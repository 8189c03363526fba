/*
 * Keeps a small local record of what was last pushed and fetched for main and the store ref, and
 * answers from it, together with the clone's own refs, how the clone stands against origin. Pushes
 * and store fetches each load the whole record, replace their part and write it back. The status
 * questions only read it, and they treat an empty sha in the fetch mark as a look that found no
 * store at origin. The two kinds of mark are ordered by their times, so a later push can overrule
 * such a look.
 */
#include "src/model/publish_state.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/src/datetime.hpp"
#include "base/src/env_setting.hpp"
#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/linked_projects.hpp"

// The file's tables, read and written by the shared TOML record layer.
namespace base::toml::record_codec {

// Both specialisations are declared before the first load or save of the record, since the
// language forbids specialising a template after it has been implicitly instantiated. Their
// definitions stand at the end.
template <>
struct RecordSpec<olvet::model::publish_state::RefWatermark> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::publish_state::PublishWatermarks> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec

namespace olvet::model::publish_state {

namespace fs = std::filesystem;
namespace local_file = linked_projects::local_file;

namespace {

fs::path file_of(const fs::path& root) { return root / watermark_file; }

// The current UTC time in whole seconds and the shortest fraction; empty when it
// cannot be formatted.
std::string now_text() {
  // An empty text is stored as it is; seconds_of then finds no time in it, and store_currency
  // answers Unverified.
  const auto now = base::datetime::now_utc();
  auto text = base::datetime::format_utc(now.unix_seconds, now.nanos);
  return text.ok() ? *text : std::string();
}

// Fractions of a second are dropped, so two times within one second compare as equal.
std::optional<std::int64_t> seconds_of(std::string_view at) {
  const auto parsed = base::datetime::parse_rfc3339(base::unicode::trim_view(at));
  if (!parsed) return std::nullopt;
  return parsed->unix_seconds;
}

// Zero counts as not set, so a limit of 0 minutes cannot be chosen through the environment.
std::uint64_t minutes_setting(std::string_view variable, std::uint64_t fallback) {
  const auto value = base::env_setting::unsigned_setting(variable);
  return value && *value != 0 ? *value : fallback;
}

}  // namespace

bool ref_exists(const fs::path& root, std::string_view ref) {
  // A verified ref always prints its commit id, so the same query answers.
  return git_remote::integration::rev_parse(root, ref).has_value();
}

std::optional<std::uint32_t> ahead_count(const fs::path& root, std::string_view base, std::string_view tip) {
  const auto value = git_remote::git_library::count_commits(root, base, tip);
  // A count beyond 32 bits is reported like a failed one rather than being cut down to a wrong
  // small number.
  if (!value.ok() || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

PublishWatermarks load_watermarks(const fs::path& root) { return local_file::load<PublishWatermarks>(file_of(root)); }

base::Status write_watermarks(const fs::path& root, const PublishWatermarks& watermarks) {
  return local_file::save(file_of(root), watermarks, "publish watermarks");
}

void record_published(const fs::path& root, const std::vector<std::string>& refspecs, std::string_view at) {
  auto repo = git_remote::git_library::discover_repository(root);
  if (repo.ok()) return record_published(**repo, root, refspecs, at);
  (void)write_watermarks(root, load_watermarks(root));  // nothing resolves without a repository
}

// Marks the refs just pushed, skipping sources that do not resolve and refs other than main and
// the store. A failed write is ignored, so the caller never learns of it from here.
void record_published(git_repository& repo, const fs::path& root, const std::vector<std::string>& refspecs,
                      std::string_view at) {
  PublishWatermarks watermarks = load_watermarks(root);
  std::optional<std::optional<std::string>> push_url;  // read once, when first needed
  for (const std::string& refspec : refspecs) {
    // "refs/olvet/store:refs/olvet/store" gives the part before the colon; without a colon, find
    // returns npos and the whole text is the source.
    const std::string source = refspec.substr(0, refspec.find(':'));
    // The sha is what the local ref holds now, not what the push reported, so the call belongs
    // after the push and before the ref moves again.
    const auto sha = git_remote::integration::rev_parse(repo, source);
    if (!sha) continue;
    // The outer optional says whether the url was asked for, the inner one whether there is one,
    // so an absent url is not looked up again for the next refspec.
    if (!push_url) push_url = git_remote::claims_worktree::remote_get_url(repo, true);
    RefWatermark mark{*sha, std::string(at), *push_url};
    if (source.find("heads/main") != std::string::npos || source == "main") {
      watermarks.main = std::move(mark);
    } else if (source == "refs/olvet/store") {
      watermarks.store = std::move(mark);
    }
  }
  (void)write_watermarks(root, watermarks);
}

// Notes what a fetch found at origin; an empty tip means that origin has no store. The old marks
// are compared with the new tip before the fetch mark is replaced.
void record_store_fetch(const fs::path& root, std::string_view fetched_tip) {
  const fs::path canonical = git_remote::runtime::canonical_workspace_root(root);
  PublishWatermarks watermarks = load_watermarks(canonical);
  // The newer of what was last fetched and last pushed, when origin's tip no longer holds it.
  const std::optional<RefWatermark>* seen = &watermarks.store_fetch;
  const auto& fetched = watermarks.store_fetch;
  // The push is the newer mark when no tip was fetched before or when the pushed commit builds on
  // the fetched one. With A fetched and then its child B pushed, B is what origin should still
  // hold.
  if (watermarks.store && (!fetched || fetched->sha.empty() ||
                           git_remote::runtime::is_ancestor(canonical, fetched->sha, watermarks.store->sha))) {
    seen = &watermarks.store;
  }
  // If origin now shows A after B was pushed, B is not an ancestor of A, and B is kept as the
  // point origin was rewound from. An empty tip is not a rewind; origin_lost_store deals with that
  // case.
  if (!fetched_tip.empty() && *seen && !(*seen)->sha.empty() && (*seen)->sha != fetched_tip &&
      !git_remote::runtime::is_ancestor(canonical, (*seen)->sha, fetched_tip)) {
    watermarks.store_rewound_from = **seen;
  }
  // This must come last, because seen may point at the very mark being overwritten. An earlier
  // rewind mark stays in place.
  watermarks.store_fetch =
      RefWatermark{std::string(fetched_tip), now_text(), git_remote::claims_worktree::remote_get_url(canonical, false)};
  (void)write_watermarks(canonical, watermarks);
}

// True when the last look at origin found no store and no push is known to be later. Without any
// recorded fetch nothing is claimed, and a time that cannot be read also gives false.
bool origin_lost_store(const PublishWatermarks& watermarks) {
  const auto& fetch = watermarks.store_fetch;
  if (!fetch || !fetch->sha.empty()) return false;
  const auto& push = watermarks.store;
  if (!push || push->sha.empty()) return true;
  const auto fetched = seconds_of(fetch->at);
  const auto pushed = seconds_of(push->at);
  // Within one second the push is taken as the later: a sync fetches, then pushes.
  return fetched && pushed && *fetched > *pushed;
}

std::vector<RefPublishState> publish_states(const fs::path& root) {
  const fs::path canonical = git_remote::runtime::canonical_workspace_root(root);
  const PublishWatermarks watermarks = load_watermarks(canonical);
  struct Ref {
    const char* label;
    const char* local;
    const char* tracking;
    // Refers into the loaded watermarks, which therefore have to outlive the table.
    const std::optional<RefWatermark>& watermark;
  } refs[] = {{"main", "refs/heads/main", "refs/remotes/origin/main", watermarks.main},
              {"store", "refs/olvet/store", "refs/olvet/remotes/origin/store", watermarks.store}};
  std::vector<RefPublishState> out;
  for (const Ref& ref : refs) {
    const auto tip = git_remote::integration::rev_parse(canonical, ref.local);
    if (!tip) continue;
    RefPublishState state{ref.label, std::nullopt, 0, false, false, 0};
    const bool tracked = ref_exists(canonical, ref.tracking);
    // A tip equal to the last pushed one counts as published even if the tracking ref lags behind,
    // so ahead stays 0 here.
    if (ref.watermark && ref.watermark->sha == *tip) {
      state.matches_watermark = true;
      state.remote_missing = !tracked;
    } else if (tracked) {
      // A count that fails reads as 0.
      state.ahead = ahead_count(canonical, ref.tracking, ref.local).value_or(0);
    } else {
      state.remote_missing = true;
    }
    // A fetch may have brought commits that this clone lacks, pushed or not.
    if (tracked) state.behind = ahead_count(canonical, ref.local, ref.tracking).value_or(0);
    if (ref.watermark) state.last_pushed_at = ref.watermark->at;
    if (std::string_view(ref.label) == "store") {
      state.origin_has_none = origin_lost_store(watermarks);
      // A remote tip this clone lacks: it may hold none of this clone's history either.
      if (tracked && state.behind > 0) {
        const auto tracking_tip = git_remote::integration::rev_parse(canonical, ref.tracking);
        auto shared = tracking_tip ? git_remote::store::share_history(canonical, *tip, *tracking_tip)
                                   : base::Result<bool>(true);
        // Only a definite answer that no history is shared sets this; a failed query or an
        // unresolved tracking tip leaves it false.
        state.started_apart = shared.ok() && !*shared;
      }
    }
    out.push_back(std::move(state));
  }
  return out;
}

// Judges from the last recorded fetch without contacting origin, so a fetch older than the limit
// gives Unverified whatever the refs say.
StoreCurrency store_currency(const fs::path& root, std::uint64_t fresh_minutes, const base::datetime::DateTime& now) {
  const fs::path canonical = git_remote::runtime::canonical_workspace_root(root);
  if (!git_remote::claims_worktree::has_coordination_remote(canonical)) return StoreCurrency::Local;
  const PublishWatermarks watermarks = load_watermarks(canonical);
  if (!watermarks.store_fetch) return StoreCurrency::Unverified;
  const auto fetched = seconds_of(watermarks.store_fetch->at);
  if (!fetched) return StoreCurrency::Unverified;
  // A fetch time ahead of the clock counts as age 0; a negative age would turn into a huge number
  // in the unsigned comparison below.
  const std::int64_t age_seconds = std::max<std::int64_t>(0, now.unix_seconds - *fetched);
  // Minutes are rounded down: with a limit of 30, an age of 1859 seconds gives 30 and passes,
  // while 1860 gives 31 and does not.
  if (static_cast<std::uint64_t>(age_seconds / 60) > fresh_minutes) return StoreCurrency::Unverified;
  const std::string& remote_tip = watermarks.store_fetch->sha;
  const auto local_tip = git_remote::integration::rev_parse(canonical, "refs/olvet/store");
  // Origin without a store is in step only with a clone that has none either.
  if (remote_tip.empty()) return local_tip && origin_lost_store(watermarks) ? StoreCurrency::Unverified : StoreCurrency::Synced;
  if (!local_tip) return StoreCurrency::Unverified;
  if (*local_tip == remote_tip) return StoreCurrency::Synced;
  // Only commits missing here matter, so a clone holding origin's tip plus unpushed work of its
  // own is still Synced.
  const auto missing = ahead_count(canonical, *local_tip, remote_tip);
  return missing && *missing > 0 ? StoreCurrency::Behind : StoreCurrency::Synced;
}

StoreRemoteEvidence store_remote_evidence(const fs::path& root) {
  const fs::path canonical = git_remote::runtime::canonical_workspace_root(root);
  const PublishWatermarks watermarks = load_watermarks(canonical);
  // A push proves nothing once a later look found origin without the store.
  if (origin_lost_store(watermarks)) return StoreRemoteEvidence::Absent;
  const auto push_url = git_remote::claims_worktree::remote_get_url(canonical, true);
  const auto& store = watermarks.store;
  // A push counts only for the address it went to; once the push url changes, the old mark no
  // longer confirms anything.
  if (store && store->url && push_url && *push_url == *store->url && !store->sha.empty()) {
    return StoreRemoteEvidence::Confirmed;
  }
  const auto fetch_url = git_remote::claims_worktree::remote_get_url(canonical, false);
  const auto& fetch = watermarks.store_fetch;
  if (fetch && fetch->url && fetch_url && *fetch_url == *fetch->url) {
    // An empty sha can still arrive here when a later push, which kept origin_lost_store false,
    // went to another url.
    return fetch->sha.empty() ? StoreRemoteEvidence::Absent : StoreRemoteEvidence::Confirmed;
  }
  // Marks without a url cannot be tied to the present remote, so they give the weaker answer. A
  // mark whose url is known but differs gives none.
  const auto unaddressed = [](const std::optional<RefWatermark>& mark) {
    return mark && !mark->url && !mark->sha.empty();
  };
  if (unaddressed(store) || unaddressed(fetch)) return StoreRemoteEvidence::Unconfirmed;
  return StoreRemoteEvidence::Absent;
}

std::uint64_t store_stale_after_minutes() { return minutes_setting(stale_minutes_variable, 10); }

std::uint64_t store_verify_fresh_minutes() { return minutes_setting(verify_fresh_minutes_variable, 30); }

std::optional<std::string> last_pushed_label(const std::optional<std::string>& at, const base::datetime::DateTime& now) {
  if (!at) return std::nullopt;
  const auto then = seconds_of(*at);
  if (!then) return std::nullopt;
  // A push time ahead of the clock makes the age negative and reads as "just now". The divisions
  // round down, so 7199 seconds is "1h ago".
  const std::int64_t age = now.unix_seconds - *then;
  if (age < 60) return std::string("just now");
  if (age < 3600) return fmt::format("{}m ago", age / 60);
  if (age < 86400) return fmt::format("{}h ago", age / 3600);
  return fmt::format("{}d ago", age / 86400);
}

std::optional<std::string> last_pushed_label(const std::optional<std::string>& at) {
  return last_pushed_label(at, base::datetime::now_utc());
}

}  // namespace olvet::model::publish_state

namespace base::toml::record_codec {

namespace publish_state = olvet::model::publish_state;

const StructDesc& RecordSpec<publish_state::RefWatermark>::desc() {
  using R = publish_state::RefWatermark;
  // Allocated once and never freed, so the reference stays valid even while static objects are
  // being destroyed at exit.
  static const StructDesc& d = *new StructDesc("RefWatermark", {
                                                field<&R::sha>("sha", Need::Required, Omit::Never),
                                                field<&R::at>("at", Need::Required, Omit::Never),
                                                field<&R::url>("url", Need::Defaulted, Omit::WhenDefault),
                                            });
  return d;
}

const StructDesc& RecordSpec<publish_state::PublishWatermarks>::desc() {
  using R = publish_state::PublishWatermarks;
  // Each mark may be missing, so a record that has seen only a push, or nothing yet, still reads,
  // with the other marks empty.
  static const StructDesc& d = *new StructDesc("PublishWatermarks",
                            {
                                field<&R::main>("main", Need::Defaulted, Omit::WhenDefault),
                                field<&R::store>("store", Need::Defaulted, Omit::WhenDefault),
                                field<&R::store_fetch>("store_fetch", Need::Defaulted, Omit::WhenDefault),
                                field<&R::store_rewound_from>("store_rewound_from", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

}  // namespace base::toml::record_codec
