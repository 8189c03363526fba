/*
 * Collects what is known about the open project from git, the store and the project registry into
 * one ShellStatusFacts, then derives the shell's texts from it. The gathering functions block on
 * files and git, while the functions that build the chip, the catch-up block and the switcher list
 * only read the values passed in. For conflicts, the gathering step first looks up the paths and
 * then describes both sides of each, in that order because the description reads the refs that the
 * lookup fetched. Resolving works separately and reports one line, and the facts show its effect
 * when they are next computed.
 */
#include "src/ui/home/status_facts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/src/datetime.hpp"
#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "base/src/enum_words.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/issue_types.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/workspace/single_record.hpp"
#include "src/model/workspace/workspace_store/issue_mapping.hpp"
#include "src/ui/app/modals.hpp"

namespace olvet::ui::home::status_facts {

namespace {

namespace fs = std::filesystem;
namespace hs = main_dispatch::handlers::handlers_status;

// Zero takes the plural: 0 gives "0 updates", 1 gives "1 update" and 3 gives "3 updates".
std::string count_text(std::uint32_t n, std::string_view one, std::string_view many) {
  return n == 1 ? fmt::format("1 {}", one) : fmt::format("{} {}", n, many);
}

// The tone is fixed to "attention", so this suits only states that need the user to act; BackedUp
// doesn't come through here.
DurabilityChip consequence_chip(DurabilityState state, std::string label) {
  return {std::move(label), model::durability_state::consequence(state, "origin"), "attention"};
}

}  // namespace

// Durability stays empty and the store label keeps its default "unverified", so the chip skips its
// durability step and can reach the label's own text.
ShellStatusFacts initial_status_facts() {
  ShellStatusFacts facts;
  facts.code_branch = hs::code_branch_report(std::nullopt);
  return facts;
}

// Only an unhealthy state can change, and only to Healthy. With no refs to judge by, the failure
// stands. For example, a Deferred health with two refs both at ahead 0 and present at the remote
// becomes Healthy, while one ref at ahead 2 keeps it Deferred.
PublishHealth settled_publish_health(PublishHealth health, const std::vector<model::publish_state::RefPublishState>& states) {
  if (std::holds_alternative<PublishHealth::Healthy>(health.value) || states.empty()) return health;
  const bool all_published = std::all_of(states.begin(), states.end(), [](const model::publish_state::RefPublishState& s) {
    // A count of 0 isn't enough by itself: when the remote copy is missing, the ref doesn't count
    // as published.
    return s.ahead == 0 && !s.remote_missing;
  });
  return all_published ? PublishHealth{PublishHealth::Healthy{}} : health;
}

ShellStatusFacts compute_shell_status_facts(const fs::path& workspace) {
  ShellStatusFacts facts;
  const std::vector<model::publish_state::RefPublishState> states = model::publish_state::publish_states(workspace);
  for (const auto& state : states) {
    // Other refs don't count towards the store's figure, which stays 0 when no ref is labelled
    // "store". The whole list is used again below to settle the publisher's health.
    if (state.label == "store") facts.store_unpublished = state.ahead;
  }
  facts.store_currency = model::publish_state::store_currency(
      workspace, model::publish_state::store_verify_fresh_minutes(), base::datetime::now_utc());
  // Unpublished work outranks the currency word: with 3 unpublished the label is "pending" even if
  // the store is also behind.
  facts.store_label = facts.store_unpublished != 0 ? std::string("pending")
                                                   : std::string(base::enum_words::word(facts.store_currency));
  auto root = model::git_remote::runtime::find_repo_root(workspace);
  facts.code_branch = hs::code_branch_report(root.ok() ? std::optional<fs::path>(*root) : std::nullopt);
  if (model::project_registry::data_dir()) {
    if (const auto file = model::project_registry::library_file()) {
      facts.projects = model::project_registry::ProjectRegistry::load(*file).list();
      // The size test matters because resize would otherwise pad a shorter list with blank
      // entries. The first six in the registry's order are kept.
      if (facts.projects.size() > kRecentProjects) facts.projects.resize(kRecentProjects);
    }
  }
  facts.publish_health = settled_publish_health(model::publisher::publish_health(workspace), states);
  // A failed root lookup is itself an answer, NoRepository, so the chip doesn't treat it as facts
  // that haven't been computed yet.
  facts.durability = root.ok() ? model::durability_state::durability_state_of(*root) : DurabilityState::NoRepository;
  // Only a store that holds what origin lacks, or whose backup failed, can be in conflict:
  // the lookup fetches.
  const bool unpublished = facts.store_unpublished != 0 ||
                           !std::holds_alternative<PublishHealth::Healthy>(facts.publish_health.value);
  if (root.ok() && unpublished) {
    // When the lookup fails, both conflict lists stay empty and the rest of the facts are still
    // returned.
    if (auto conflicts = model::git_remote::store::store_conflict_paths(workspace); conflicts.ok()) {
      facts.store_conflicts = std::move(*conflicts);
      // Reads the paths from facts, since the line above has moved them out of the lookup's
      // result.
      facts.conflict_details = conflict_details(*root, facts.store_conflicts);
    }
  }
  return facts;
}

// Drops the directories and the last extension only, so "a/b.c.rec" gives "b.c".
std::string conflict_record_name(std::string_view path) { return fs::path(path).stem().string(); }

namespace {

// git's standard output when it succeeded; nothing otherwise.
std::optional<std::string> git_out(const fs::path& root, std::vector<std::string> args) {
  const base::process::Outcome o = base::process::run(model::git_remote::runtime::plain_git(root, std::move(args)));
  // Outcome can hold something other than a finished process. That case and an unsuccessful exit
  // both give nothing, so callers have a single failure to handle.
  const auto* done = std::get_if<base::process::Finished>(&o);
  if (done == nullptr || !done->success()) return std::nullopt;
  return done->out;
}

// The side's last change of the path: author and time, and whether the path is gone there.
ConflictSide side_of(const fs::path& root, const std::string& tip, const std::string& path) {
  ConflictSide side;
  // The author and time are joined by the control byte 1f because a name may contain spaces or
  // punctuation. The literal prefix stops git from reading characters such as * or [ in the path
  // as a pattern.
  if (const auto log = git_out(root, {"log", "-1", "--format=%an%x1f%ad", "--date=format:%Y-%m-%d %H:%M", tip, "--",
                                       ":(literal)" + path})) {
    const std::string line = log->substr(0, log->find('\n'));
    const std::size_t cut = line.find('\x1f');
    // Without a separator, substr takes the whole line as the author and the time stays empty.
    // Empty output, when no commit touched the path, leaves both empty.
    side.who = line.substr(0, cut);
    if (cut != std::string::npos) side.when = line.substr(cut + 1);
  }
  // With -e git prints nothing for an object that exists, so the presence of a result is tested
  // and not its text.
  side.deleted = !git_out(root, {"cat-file", "-e", tip + ":" + path}).has_value();
  return side;
}

// The issue a side holds at the path, read from its record; nothing when it is gone or is
// no issue record.
std::optional<model::model_types::Issue> issue_at(const fs::path& root, const std::string& tip, const std::string& path,
                                                  const std::vector<model::project_store::types::DocumentEntry>& documents) {
  namespace shard = model::project_store::shard;
  // The record is read from the side's commit and not from the working copy, which could hold only
  // one version.
  const auto bytes = git_out(root, {"cat-file", "blob", tip + ":" + path});
  if (!bytes) return std::nullopt;
  auto record = shard::decode_shard<model::project_store::issue_types::IssueRecord>(root / path, *bytes);
  // A record of another kind, or one that can't be decoded, ends here. The conflict is still
  // listed, just without fields.
  if (!record.ok()) return std::nullopt;
  return model::workspace::workspace_store::issue_mapping::issue_record_to_model(std::move(*record), documents);
}

}  // namespace

std::vector<ConflictDetail> conflict_details(const fs::path& workspace, const std::vector<std::string>& paths) {
  namespace gs = model::git_remote::store;
  std::vector<ConflictDetail> out;
  const fs::path root = model::git_remote::runtime::canonical_workspace_root(workspace);
  // Both refs are resolved to commit ids once, so every path is compared between the same two
  // commits even if a ref moves during the loop.
  const auto mine = git_out(root, {"rev-parse", "--verify", "-q", std::string(gs::store_ref)});
  const auto theirs = git_out(root, {"rev-parse", "--verify", "-q", std::string(gs::sync_store_ref)});
  // Without both tips there is nothing to compare and the list is empty, so callers can't assume
  // one detail for each path.
  if (!mine || !theirs) return out;
  // git ends its output with a newline, which would spoil the "tip:path" names built from these
  // ids.
  const std::string l = base::unicode::trim(*mine);
  const std::string r = base::unicode::trim(*theirs);
  auto meta = model::project_store::container::load_meta(root);
  // The issue mapping needs the document entries. If the metadata can't be read, issues are mapped
  // with none, and the conflicts are still described.
  const std::vector<model::project_store::types::DocumentEntry> documents =
      meta.ok() ? meta->documents.entries : std::vector<model::project_store::types::DocumentEntry>{};
  for (const std::string& path : paths) {
    ConflictDetail d{path, conflict_record_name(path), side_of(root, l, path), side_of(root, r, path), {}};
    const auto here = issue_at(root, l, path, documents);
    const auto there = issue_at(root, r, path, documents);
    // Fields are compared only when both sides hold a readable issue. If one side deleted it, the
    // list stays empty and that side's deleted flag tells the story.
    if (here && there) {
      for (const std::string& field : model::workspace::single_record::changed_issue_fields(*here, *there)) {
        d.fields.push_back({field, app::modals::issue_field_display(*here, field),
                            app::modals::issue_field_display(*there, field)});
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

ConflictResolution resolve_conflicts(const fs::path& workspace, const ConflictChoice& choice) {
  auto report = model::git_remote::store::resolve_store_conflict(workspace, choice.side);
  // Returning false makes the shell keep its conflict list, so the user can choose again.
  if (!report.ok()) return {false, fmt::format("Could not resolve the conflict: {}", report.message())};
  std::vector<std::string> kept;
  for (const auto& c : report->resolved) kept.push_back(fmt::format("{} kept {}", conflict_record_name(c.path), c.kept));
  // With "keep-mine" the line starts "Store reconciled (keep-mine): " followed by the outcome's
  // text. The records and what was kept for each are added only when the report names some.
  std::string line = fmt::format("Store reconciled ({}): {}", choice.word,
                                 model::git_remote::store::store_sync_outcome_quoted_text(report->outcome));
  if (!kept.empty()) line += fmt::format(" \xe2\x80\x94 {}", fmt::join(kept, ", "));
  return {true, std::move(line)};
}

// The checks run from most to least pressing and the first match wins: store conflict, where the
// history is kept, code branch, publisher health, then store label. A LocalOnly project that is
// also 3 updates behind therefore shows "Not backed up". Moving a step changes which problem the
// user sees.
DurabilityChip durability_chip(const ShellStatusFacts& facts) {
  // A conflict waits for a choice whatever else holds; retrying alone never ends it.
  if (!facts.store_conflicts.empty()) {
    std::vector<std::string> names;
    for (const std::string& path : facts.store_conflicts) names.push_back(conflict_record_name(path));
    return {"Issues need help",
            fmt::format("Your issues changed in two places at the same time: {}. Choose which version to keep.",
                        fmt::join(names, ", ")),
            "attention"};
  }
  if (facts.durability) {
    switch (*facts.durability) {
      case DurabilityState::NoRepository:
        return consequence_chip(*facts.durability, "No history");
      case DurabilityState::LocalOnly:
        return consequence_chip(*facts.durability, "Not backed up");
      case DurabilityState::RemoteNotReached:
        return consequence_chip(*facts.durability, "Not backed up yet");
      case DurabilityState::BackupUnconfirmed:
        return consequence_chip(*facts.durability, "Backup unconfirmed");
      // Leaves only the switch: a backed-up history says nothing about the branch or the store, so
      // the later checks still run.
      case DurabilityState::BackedUp:
        break;
    }
  }
  const CodeBranchReport& branch = facts.code_branch;
  // An unknown or zero count skips the whole branch step, so local edits alone don't show in the
  // chip.
  if (branch.behind_by && *branch.behind_by > 0) {
    const std::string n = count_text(*branch.behind_by, "update", "updates");
    // Tested before the other two flags, as this is the case the user can settle with the button.
    // With behind_by 1 the label is "Catch up - 1 update".
    if (branch.fast_forward_possible) {
      return {fmt::format("Catch up - {}", n), fmt::format("This computer is missing {}. Catch up can bring it current.", n),
              "attention"};
    }
    if (branch.diverged) {
      return {"Agent needed", "This computer and another copy both changed. Your agent needs to combine them.",
              "attention"};
    }
    if (branch.dirty) {
      return {"Agent needed",
              fmt::format("This computer has local edits and is missing {}. Your agent needs to sort that out.", n),
              "attention"};
    }
    return {"Updates available", fmt::format("This computer is missing {}.", n), "attention"};
  }
  using Health = model::publisher::PublishHealth;
  // Reached only when no conflicting paths are listed, so the text can't name records and offers
  // no choice of version.
  if (std::holds_alternative<Health::Conflict>(facts.publish_health.value)) {
    return {"Issues need help", "Your issues changed in two places at the same time. Your agent needs to combine them.",
            "attention"};
  }
  if (const auto* deferred = std::get_if<Health::Deferred>(&facts.publish_health.value)) {
    const std::string sentence =
        fmt::format("Olvet tried to save this elsewhere but could not after {}. It will keep trying.",
                    count_text(deferred->consecutive_failures, "attempt", "attempts"));
    // Escalation changes the label and tone but not the sentence. One failure reads "after 1
    // attempt".
    if (deferred->escalated) return {"Backup stuck", sentence, "attention"};
    return {"Backup retrying", sentence, "pending"};
  }
  // A label that none of the tests below matches, such as "synced", ends at "Up to date". A new
  // currency word would need its own test here, or it would be shown as current.
  const std::string& label = facts.store_label;
  if (label == "local") {
    return {"Not backed up",
            "Your issues are only confirmed on this computer. They may not show up on another machine yet.",
            "attention"};
  }
  if (label == "behind") {
    return {"Issue updates available", "Another computer has newer issue updates. Update project to bring them here.",
            "attention"};
  }
  if (label == "pending") return {"Backing up", "Olvet is saving your issues so another computer can see them.", "pending"};
  if (label == "unverified") {
    return {"Checking backup", "Olvet has not recently checked whether your issues are saved elsewhere.", "pending"};
  }
  return {"Up to date", "This computer has the latest project files and issues.", "ok"};
}

CatchUpBlock catch_up_block(const CodeBranchReport& branch) {
  CatchUpBlock block;
  // Wins over the other flags: when a fast-forward is possible the button is offered and the block
  // carries no reason.
  if (branch.fast_forward_possible) {
    block.kind = CatchUpBlock::Kind::Button;
    return block;
  }
  // Nothing stands in the way and there is nothing to fast-forward, so the block keeps its default
  // kind, None.
  if (!branch.diverged && !branch.dirty) return block;
  block.kind = CatchUpBlock::Kind::Blocked;
  // When the branch has diverged and is dirty too, the divergence is the reason given.
  if (branch.diverged) {
    block.reason = "Can't catch up \xe2\x80\x94 the project changed here and on another computer.";
    block.instruction =
        "Olvet found project file changes in two places. An agent should combine them before anything is synced.";
  } else {
    block.reason = "Can't catch up \xe2\x80\x94 you have unsaved changes on this computer.";
    // The reason is the same either way, and newer updates are mentioned only when behind_by is
    // known and above 0.
    block.instruction = branch.behind_by && *branch.behind_by > 0
                            ? "Olvet found local project file changes and newer updates elsewhere. An agent should "
                              "review both before anything is synced."
                            : "Olvet found local project file changes. An agent should review them before anything is "
                              "synced.";
  }
  return block;
}

std::vector<ProjectEntry> switcher_projects(const std::vector<ProjectEntry>& projects, const fs::path& project_root) {
  std::vector<ProjectEntry> out;
  for (const ProjectEntry& entry : projects) {
    // The cap counts kept entries, not visited ones. Given six projects including the open one,
    // the other five are returned; if the open one isn't among them, the first five are.
    if (out.size() == kSwitcherProjects) break;
    // Paths are compared as written, without asking the file system, so project_root must be
    // spelled as the registry has it.
    if (entry.path == project_root) continue;
    out.push_back(entry);
  }
  return out;
}

}  // namespace olvet::ui::home::status_facts
