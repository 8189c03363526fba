#pragma once
// Two clones that file a record (an issue, a decision, a milestone) before either has
// seen the other's give both the same id. Such records are two different ones, never one
// record in two versions: the clone whose record is not yet on origin gives its own the
// next id free on both sides, with every reference to it, and says so. An id on origin
// is never given up.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/model_types.hpp"
#include "src/model/service/renumber.hpp"
#include "src/model/workspace/single_record.hpp"

namespace olvet::model::id_collisions {

using service::renumber::IdKind;

// "issue", "decision" or "milestone".
std::string_view kind_word(IdKind kind);

struct Renumbered {
  std::string from;
  std::string to;
  IdKind kind = IdKind::Issue;
};

// Gives each local record stored in one of these record files (issues, decisions and
// milestones) the next id of its kind and category that neither this store nor
// origin's tip holds, in every field of the project that holds the id and in the texts
// of the records this clone has not published yet; saves once.
base::Result<std::vector<Renumbered>> renumber_local_records(const std::filesystem::path& root,
                                                             const std::vector<std::string>& record_paths);

// "Note: ISS-02 was filed on origin by another clone meanwhile (a different issue); this
// clone's ISS-02 is now ISS-03."
std::string renumbered_line(const Renumbered& renumbered);

// A record of another clone renumbered here: origin's store had been rewound and held this
// clone's record under the id before. "Note: ISS-03 was on origin with this clone's issue
// before origin's store was rewound; the issue another clone filed there since as ISS-03
// is now ISS-04."
std::string origin_renumbered_line(const Renumbered& renumbered);

struct Published {
  git_remote::store::StoreSyncOutcome outcome;
  // Each record renumbered, from the id it had before the call to the id it has after.
  std::vector<Renumbered> renumbered;
  // Records another clone filed on a rewound origin under ids this clone had published
  // there, renumbered (`origin_renumbered_line`); this clone's ids stay.
  std::vector<Renumbered> origin_renumbered;
};

// `publish_store_mutation`; while origin holds another record under an id that this
// store also filed, this clone's is renumbered and the store published again, and a
// push turned down because origin moved on is made again, until the change lands or
// half a minute has passed.
base::Result<Published> publish_keeping_both(const std::filesystem::path& root, std::string_view message);
// The same, the first commit taking what the command opened (`OpenedForCommit`).
base::Result<Published> publish_keeping_both(const std::filesystem::path& root, std::string_view message,
                                             const git_remote::store::OpenedForCommit* opened);

// A change saved through a door that tells only whether it was saved (the dashboard),
// published in the repository's writer turn as `publish_keeping_both` does: the records
// it renumbered; a failure of kind `conflict` (`not_merged`) when records changed here
// and on origin keep it from landing. A push that did not happen is no failure: the
// change is committed here and the next publish takes it.
base::Result<std::vector<Renumbered>> publish_saved_change(const std::filesystem::path& root, std::string_view message);

// The change committed here at once and published (`publish_keeping_both`, in the
// repository's writer turn) on a thread of its own, again after a while when origin
// cannot be reached, until it lands or about a minute has passed: `Queued`; or what the
// commit gave when nothing is to be published, or when records changed here and on
// origin (not two records under one id) keep it from landing (`Conflict`).
// A commit refused by the store ref's lock file (a git stopped while it updated the ref,
// or one doing so now) queues the publish too: it waits, trying again, until the file is
// gone; the failure is returned.
base::Result<git_remote::store::StoreSyncOutcome> queue_publish(const std::filesystem::path& root, std::string message);

// The store ref's lock file, `.git/refs/olvet/store.lock`, when it is there. Git writes no
// holder into it, so only a person can tell that no git runs and remove it.
std::optional<std::filesystem::path> store_ref_lock(const std::filesystem::path& root);

// What the queued publishes of the repository did that no answer has told yet: the
// records they renumbered, and why the last one did not land. Taken once.
struct QueuedReport {
  std::vector<Renumbered> renumbered;
  std::vector<Renumbered> origin_renumbered;
  std::optional<base::Result<git_remote::store::StoreSyncOutcome>> not_landed;  // Deferred, Conflict or an error
};
std::optional<QueuedReport> take_queued_report(const std::filesystem::path& root);

// Whether a queued publish of the repository runs, and what `take_queued_report` would
// give; left as it is. Nothing when none was queued in this process.
struct QueuedState {
  bool running = false;
  std::optional<QueuedReport> report;
  // Set while the change cannot even be committed here because the store ref's lock file
  // is there (`store_ref_lock`): why, in the commit's words. The publish tries again every
  // few seconds until the file is gone and the change lands.
  std::optional<std::string> local_only;
};
std::optional<QueuedState> queued_state(const std::filesystem::path& root);

struct Resolved {
  git_remote::store::StoreResolveReport report;
  std::vector<Renumbered> renumbered;
  std::vector<Renumbered> origin_renumbered;  // as `Published::origin_renumbered`
};

// `resolve_store_conflict` after the renumbering of every record that shares its id with
// another one on origin: whatever the side, both records stay. Stores started apart are
// joined instead (`store_join`).
base::Result<Resolved> resolve_keeping_both(const std::filesystem::path& root,
                                            git_remote::store::StoreConflictSide side);

struct Filed {
  std::string id;  // the id origin keeps
  workspace::single_record::IssuesWithPlans saved;
  Published published;
};

// One issue built from what the dashboard last read, filed in the repository's writer
// turn: origin's store fetched first, the next free id taken when origin's store brought
// in another issue under its id (one this store held already is refused), the issue saved with its place in the active plan and published
// keeping both issues of an id filed elsewhere meanwhile.
base::Result<Filed> file_issue(const std::filesystem::path& root, model_types::Issue issue, std::string_view message);

}  // namespace olvet::model::id_collisions
