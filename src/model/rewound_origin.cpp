#include "src/model/rewound_origin.hpp"

#include <fstream>
#include <optional>
#include <system_error>

#include <unistd.h>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store_drift.hpp"
#include "src/model/git_remote/store_ids.hpp"
#include "src/model/git_remote/store_sync.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/publish_state.hpp"

namespace olvet::model::rewound_origin {

namespace fs = std::filesystem;
namespace store = git_remote::store;
namespace runtime = git_remote::runtime;

namespace {

constexpr std::string_view kRenumberMessage =
    "chore(olvet): renumber records filed on a rewound origin under ids it had held";
// One line per record in that commit's message: "Renumbered-record: issue ISS-03 ISS-04
// .olvet/records/issues/ISS-03.rec", read by the clone that filed it.
constexpr std::string_view kTrailer = "Renumbered-record: ";

std::optional<id_collisions::IdKind> kind_of_word(std::string_view word) {
  using id_collisions::IdKind;
  for (const auto kind : {IdKind::Issue, IdKind::Decision, IdKind::Milestone}) {
    if (id_collisions::kind_word(kind) == word) return kind;
  }
  return std::nullopt;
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
  auto common = git_remote::git_library::common_dir(root);
  if (!common.ok()) return common.error();
  // One per process: two commands of this clone may heal at once.
  const fs::path dir = *common / fmt::format("olvet-rewound-origin.{}", ::getpid());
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
  auto tips = git_remote::store_ids::store_tips(root);
  if (!tips.ok()) return tips.error();
  if (!*tips) return kept;
  const auto& t = **tips;
  // Stores started apart are joined with origin's ids kept, not healed.
  if (!t.base) return kept;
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
  auto tips = git_remote::store_ids::store_tips(root);
  if (!tips.ok()) return tips.error();
  if (!*tips) return base::error("no local and remote store tips to renumber origin's records between");
  const auto t = **tips;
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
  std::string message = std::string(kRenumberMessage) + "\n\n";
  for (const auto& r : healed.renumbered) {
    for (const std::string& path : paths) {
      const fs::path p(path);
      if (p.filename() != project_store::shard::safe_filename(r.from) + ".rec") continue;
      message += fmt::format("{}{} {} {} {}\n", kTrailer, id_collisions::kind_word(r.kind), r.from, r.to, path);
      break;
    }
  }
  auto renumbered_tip = store::commit_working_store_aside(scratch.dir, message);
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

base::Result<std::vector<id_collisions::Renumbered>> renumbered_by_another_clone(const fs::path& root,
                                                                                 std::string_view before) {
  std::vector<id_collisions::Renumbered> moved;
  // One open for the in-process reads; git's own log runs after them.
  auto repo = git_remote::git_library::discover_repository(root);
  auto tip = repo.ok() ? store::read_optional_rev(**repo, store::store_ref, "read store ref")
                       : store::read_optional_rev(root, store::store_ref, "read store ref");
  if (!tip.ok()) return tip.error();
  if (before.empty() || !*tip || **tip == before) return moved;
  // The command's own commit alone (counted in process) brought in nothing of another clone.
  auto count = repo.ok() ? git_remote::git_library::count_commits(**repo, before, **tip)
                         : git_remote::git_library::count_commits(root, before, **tip);
  if (count.ok() && *count <= 1) return moved;
  auto log = runtime::git_capture(root, {"log", "--format=%x1e%P%n%B", "--fixed-strings", "--grep",
                                         std::string(kTrailer), fmt::format("{}..{}", before, **tip), "--"});
  if (!log.ok()) return log.error();
  std::string_view rest = *log;
  while (!rest.empty()) {
    const std::size_t start = rest.find('\x1e');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start + 1);
    const std::string_view entry = rest.substr(0, rest.find('\x1e'));
    const auto parents = base::unicode::split_white_space(entry.substr(0, entry.find('\n')));
    const std::string parent = parents.empty() ? std::string() : std::string(parents.front());
    for (std::size_t at = 0; at < entry.size();) {
      const std::size_t end = std::min(entry.find('\n', at), entry.size());
      const std::string_view line = entry.substr(at, end - at);
      at = end + 1;
      if (!line.starts_with(kTrailer) || parent.empty()) continue;
      const auto words = base::unicode::split_white_space(line.substr(kTrailer.size()));
      if (words.size() != 4) continue;
      const auto kind = kind_of_word(words[0]);
      if (!kind) continue;
      // This clone's record is the one renumbered when it held it as the renumbered side did.
      auto mine = store::blob_at(root, before, words[3]);
      if (!mine.ok()) return mine.error();
      auto theirs = store::blob_at(root, parent, words[3]);
      if (!theirs.ok()) return theirs.error();
      if (*mine && *theirs && **mine == **theirs) {
        moved.push_back(id_collisions::Renumbered{std::string(words[1]), std::string(words[2]), *kind});
      }
    }
  }
  return moved;
}

std::string renumbered_here_line(const id_collisions::Renumbered& renumbered) {
  return fmt::format(
      "Note: {0}, the {2} filed on origin after its store was rewound, is now {1}: another clone had published a "
      "different {2} as {0} there before the rewind.",
      renumbered.from, renumbered.to, id_collisions::kind_word(renumbered.kind));
}

}  // namespace olvet::model::rewound_origin
