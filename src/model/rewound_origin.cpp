#include "src/model/rewound_origin.hpp"

#include <fstream>
#include <optional>
#include <system_error>

#include <unistd.h>

#include <fmt/format.h>

#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/publish_state.hpp"

namespace olvet::model::rewound_origin {

namespace fs = std::filesystem;
namespace store = git_remote::store;
namespace runtime = git_remote::runtime;

namespace {

constexpr std::string_view kRenumberMessage =
    "chore(olvet): renumber records filed on a rewound origin under ids it had held";

struct Tips {
  std::string local;
  std::string remote;
};

base::Result<std::optional<Tips>> tips_of(const fs::path& root) {
  auto local = store::read_optional_rev(root, store::store_ref, "read store ref");
  if (!local.ok()) return local.error();
  auto remote = store::read_optional_rev(root, store::remote_tracking_store_ref, "read tracked remote store ref");
  if (!remote.ok()) return remote.error();
  if (!*local || !*remote) return std::optional<Tips>();
  return std::optional<Tips>(Tips{**local, **remote});
}

// A repository of its own below this one's git folder, reading this one's objects: its
// store ref is origin's tip and its "origin" this clone's, so renumbering its records as
// a clone's own gives origin's records ids free on both sides.
struct Scratch {
  fs::path dir;
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

base::Result<fs::path> scratch_dir(const fs::path& root) {
  auto common = runtime::git_capture(root, {"rev-parse", "--path-format=absolute", "--git-common-dir"});
  if (!common.ok()) return common.error();
  // One per process: two commands of this clone may heal at once.
  const fs::path dir = fs::path(*common) / fmt::format("olvet-rewound-origin.{}", ::getpid());
  std::error_code ec;
  fs::remove_all(dir, ec);  // left by an interrupted run of an earlier process: nothing of it was used
  if (ec) return base::error(fmt::format("Could not clear {}: {}", dir.string(), ec.message()));
  return dir;
}

}  // namespace

base::Result<std::vector<std::string>> published_here_before_rewind(const fs::path& root,
                                                                   const std::vector<std::string>& colliding) {
  std::vector<std::string> kept;
  if (colliding.empty()) return kept;
  auto tips = tips_of(root);
  if (!tips.ok()) return tips.error();
  if (!*tips) return kept;
  const Tips& t = **tips;
  // Stores started apart are joined with origin's ids kept, not healed.
  auto shared = store::share_history(root, t.local, t.remote);
  if (!shared.ok()) return shared.error();
  if (!*shared) return kept;
  // What this clone pushed or saw of origin that is in its own history and no longer in origin's.
  const auto marks = publish_state::load_watermarks(root);
  std::vector<std::string> lost;
  for (const auto* mark : {&marks.store, &marks.store_rewound_from}) {
    if (*mark && !(*mark)->sha.empty() && runtime::is_ancestor(root, (*mark)->sha, t.local) &&
        !runtime::is_ancestor(root, (*mark)->sha, t.remote)) {
      lost.push_back((*mark)->sha);
    }
  }
  for (const std::string& path : colliding) {
    for (const std::string& commit : lost) {
      auto held = store::blob_at(root, commit, path);
      if (!held.ok()) return held.error();
      if (held->has_value()) {
        kept.push_back(path);
        break;
      }
    }
  }
  return kept;
}

base::Result<Healed> renumber_origin_records(const fs::path& root, const std::vector<std::string>& paths) {
  auto tips = tips_of(root);
  if (!tips.ok()) return tips.error();
  if (!*tips) return base::error("no local and remote store tips to renumber origin's records between");
  const Tips t = **tips;
  auto dir = scratch_dir(root);
  if (!dir.ok()) return dir.error();
  Scratch scratch{*dir};
  std::error_code ec;
  fs::create_directories(scratch.dir, ec);
  if (ec) return base::error(fmt::format("Could not create {}: {}", scratch.dir.string(), ec.message()));
  if (auto made = runtime::run_git(scratch.dir, {"init", "-q"}); !made.ok()) return made.error();
  // Its commit is this clone's: the identity this repository's own configuration may hold.
  for (const char* key : {"user.name", "user.email"}) {
    auto value = runtime::git_capture(root, {"config", key});
    if (value.ok() && !value->empty()) {
      if (auto set = runtime::run_git(scratch.dir, {"config", key, *value}); !set.ok()) return set.error();
    }
  }
  auto objects = runtime::git_capture(root, {"rev-parse", "--path-format=absolute", "--git-path", "objects"});
  if (!objects.ok()) return objects.error();
  {
    std::ofstream alternates(scratch.dir / ".git/objects/info/alternates", std::ios::binary | std::ios::trunc);
    alternates << *objects << "\n";
    if (!alternates) return base::error(fmt::format("Could not write the alternates of {}", scratch.dir.string()));
  }
  if (auto set = runtime::update_store_ref(scratch.dir, t.remote, ""); !set.ok()) return set.error();
  if (auto set = runtime::run_git(scratch.dir, {"update-ref", std::string(store::remote_tracking_store_ref), t.local});
      !set.ok()) {
    return set.error();
  }
  if (auto out = git_remote::store_drift::materialize_store_from_ref(scratch.dir); !out.ok()) return out.error();
  auto renumbered = id_collisions::renumber_local_records(scratch.dir, paths);
  if (!renumbered.ok()) return renumbered.error();
  Healed healed{store::StoreSyncOutcome{store::StoreSyncOutcome::UpToDate{}}, std::move(*renumbered)};
  if (healed.renumbered.empty()) return healed;
  auto renumbered_tip = store::commit_working_store_aside(scratch.dir, kRenumberMessage);
  if (!renumbered_tip.ok()) return renumbered_tip.error();
  if (auto set = runtime::update_store_ref(scratch.dir, *renumbered_tip, t.remote); !set.ok()) return set.error();
  // Its new objects into this repository, then the merge with this clone's tip.
  if (auto fetched = runtime::run_git(root, {"fetch", "-q", "--no-tags", "--no-write-fetch-head", scratch.dir.string(),
                                             std::string(store::store_ref)});
      !fetched.ok()) {
    return fetched.error();
  }
  auto merged = git_remote::store_sync::merge_and_push_store_ref(root, t.local, *renumbered_tip);
  if (!merged.ok()) return merged.error();
  healed.outcome = std::move(*merged);
  // Records changed on both sides keep the merge from being made: nothing was renumbered.
  if (std::holds_alternative<store::StoreSyncOutcome::Conflict>(healed.outcome.value)) healed.renumbered.clear();
  (void)git_remote::store_sync::reconcile_store_if_behind(root);
  return healed;
}

}  // namespace olvet::model::rewound_origin
