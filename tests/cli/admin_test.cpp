// The store administration commands through the built program, on a repository with a
// bare origin: doctor on healthy, emptied and lost records, resolve-store between two
// clones, migrate-stores over the project library, gc, and a backup and its restore.
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// These pieces are joined in the order doctor prints them: the fault heading, the fault lines,
// then the hint for a plain run or the heal heading for `--fix`. They are compared exactly, so a
// change of wording in the program has to be made here too.
constexpr const char* kFaults = "doctor: found store durability faults:\n";
constexpr const char* kDrift =
    "  store drift: working .olvet holds un-snapshotted/diverged content not in refs/olvet/store — `--fix` snapshots "
    "it to the ref\n";
constexpr const char* kFixHint =
    "\nRun `olvet doctor --fix` to untrack legacy paths, reconcile/re-snapshot the store, and publish.\n";
constexpr const char* kHealHeader = "\ndoctor --fix: applying bounded heal…\n";

// Adds a second checkout of the same origin, and separate repositories with their own origins, to
// what the base fixture provides.
class CliAdminLongTest : public CliTest {
 protected:
  // A plain git clone brings branches and tags but not refs/olvet/store, so the new checkout has
  // its issues only after an olvet command has run in it.
  fs::path clone(const std::string& name) {
    const fs::path dir = tmp / name;
    git(tmp, {"clone", "-q", origin.string(), dir.string()});
    return dir;
  }

  // The first line of `show` in a clone.
  std::string title_in(const fs::path& dir, const std::string& id) {
    const RunResult r = olvet({"show", id}, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // If the output has no newline, `find` gives npos and the whole text is returned.
    return r.out.substr(0, r.out.find('\n'));
  }

  // A repository with a bare origin of its own in tmp/<name>, and a first commit.
  fs::path other_repository(const std::string& name) {
    const fs::path dir = tmp / name;
    const fs::path bare = tmp / (name + "-origin.git");
    git(tmp, {"init", "-q", "--bare", "-b", "main", bare.string()});
    git(tmp, {"init", "-q", "-b", "main", dir.string()});
    // The empty commit gives main something to point at; without it the push below would have no
    // branch to send.
    git(dir, {"commit", "-q", "--allow-empty", "-m", "first"});
    git(dir, {"remote", "add", "origin", bare.string()});
    git(dir, {"push", "-q", "origin", "main"});
    return dir;
  }
};

TEST_F(CliAdminLongTest, DoctorHealsWhatItCanAndNamesWhatItCannot) {
  init_with_two_planned_issues();
  const std::string healthy =
      "doctor: store healthy — no tracked .olvet paths, no dangling plan refs, nothing unpublished.\n";
  // With nothing to heal, `--fix` prints the same line as the plain check and also exits with 0.
  const std::vector<Case> healthy_cases = {
      {"healthy", {"doctor"}, "", 0, healthy, "", false},
      {"healthy, nothing to heal", {"doctor", "--fix"}, "", 0, healthy, "", false},
  };
  for (const Case& c : healthy_cases) expect_case(c);

  // An emptied record is never snapshotted over the one it replaced.
  ASSERT_EQ(olvet({"decision", "new", "Keep records whole", "--decision", "d", "--problem", "p", "--scope", "s",
                   "--rule", "r", "--consequences", "c"})
                .status,
            0);
  const fs::path record = repo / ".olvet" / "records" / "decisions" / "DEC-01.rec";
  // Kept to prove later that the restored file is identical byte for byte.
  const std::string bytes = read(record);
  ASSERT_FALSE(bytes.empty());
  write(record, "");
  // Taken after the damage and before the heal, so that a commit made by the heal would show as a
  // moved tip.
  const std::string tip = store_tip(repo);
  // The unreadable record is named as quarantined, not left to the drift line alone.
  const std::string quarantined =
      "  quarantined record: .olvet/records/decisions/DEC-01.rec cannot be read (Failed to decompress record " +
      fs::canonical(record).string() +
      ": empty input: no zstd frame) — `--fix` restores its last good copy from refs/olvet/store and keeps the "
      "unreadable file under .olvet/quarantine/\n"
      "  store drift: working .olvet differs from refs/olvet/store — `--fix` restores the quarantined records first "
      "and never snapshots unreadable bytes\n";
  // A plain check reports the fault through exit code 1 and changes nothing; the same text has to
  // open the `--fix` run that follows.
  expect_case({"an emptied record", {"doctor"}, "", 1, std::string(kFaults) + quarantined + kFixHint, "", false});
  // It is restored from the store's history like a damaged one, the empty file set aside.
  const RunResult restored = olvet({"doctor", "--fix"});
  EXPECT_EQ(restored.status, 0) << restored.err;
  // The closing star stands for what differs from run to run, here the suffix of the set-aside
  // file. It also swallows the rest of the output, which is why the last line is checked
  // separately.
  expect_text(restored.out, std::string(kFaults) + quarantined + kHealHeader +
                                "  restored .olvet/records/decisions/DEC-01.rec from its last good copy on "
                                "refs/olvet/store (the unreadable file is now .olvet/quarantine/records/decisions/"
                                "DEC-01.rec.*");
  EXPECT_TRUE(restored.out.ends_with("doctor: heal complete.\n")) << restored.out;
  // The good copy comes out of the ref, so the working file changes and the ref stays where it
  // was.
  EXPECT_EQ(store_tip(repo), tip);
  EXPECT_EQ(read(record), bytes);
  EXPECT_EQ(git(repo, {"ls-tree", "-r", "--name-only", "refs/olvet/store", "--", ".olvet/quarantine"}), "")
      << "the set-aside file stays local";
  // Clears the set-aside copy, so that the checks from here on start from a store with nothing
  // left over from the first fault.
  fs::remove_all(repo / ".olvet" / "quarantine");
  expect_case({"the record back", {"doctor"}, "", 0, healthy, "", false});

  // A lost record leaves its plan entry dangling: the heal never publishes the loss; it
  // names the record and how to restore it from the ref, and heals once it is back.
  git(repo, {"commit", "-q", "--allow-empty", "-m", "not pushed"});
  // The store tip on origin before the loss. The refused heal and the later successful one are
  // both measured against it.
  const std::string published = store_tip(origin);
  // Deleted directly, not through a command, which is the difference the refusal below depends on.
  fs::remove(repo / ".olvet" / "records" / "issues" / "ISS-02.rec");
  // Three faults at once: the plan still lists ISS-02, the empty commit puts main one ahead of
  // origin, and the working store no longer matches the ref.
  const std::string lost_faults = std::string(kFaults) +
                                  "  dangling plan ref: plan 'P' lists 'ISS-02' but no record exists\n"
                                  "  unpublished: refs/heads/main is AHEAD of refs/remotes/origin/main by 1 commit(s)\n" +
                                  kDrift;
  expect_case({"a lost record", {"doctor"}, "", 1, lost_faults + kFixHint, "", false});
  const RunResult refused = olvet({"doctor", "--fix"});
  EXPECT_EQ(refused.status, 1);
  // The faults and the heal heading are already on standard output when the heal stops; the reason
  // for stopping goes to standard error.
  expect_text(refused.out, lost_faults + kHealHeader);
  expect_text(refused.err, "Error: heal failed: Refusing to commit the store: 1 record file(s) on refs/olvet/store are "
                           "missing from the working .olvet/ and no command removed them: "
                           ".olvet/records/issues/ISS-02.rec. Nothing was committed or pushed. Restore them from the "
                           "ref with `git -C *");
  // Both tips are checked because a loss committed locally would reach origin with the next
  // publish.
  EXPECT_EQ(store_tip(repo), published);
  EXPECT_EQ(store_tip(origin), published);
  // `--worktree` writes the file alone and leaves the index untouched, so the record does not
  // become a tracked path, which doctor would report in its turn.
  git(repo, {"restore", "--source=refs/olvet/store", "--worktree", "--", ".olvet/records/issues/ISS-02.rec"});
  const RunResult fixed = olvet({"doctor", "--fix"});
  EXPECT_EQ(fixed.status, 0) << fixed.out << fixed.err;
  // The restored record equals the one in the ref, so there is nothing to snapshot and the tip
  // stays. What this heal does publish is the waiting commit on main.
  EXPECT_EQ(store_tip(repo), published);
  EXPECT_EQ(store_tip(origin), published);
  EXPECT_EQ(git(repo, {"rev-parse", "main"}), git(origin, {"rev-parse", "main"}));
  EXPECT_EQ(working_store_files(), committed_store_files(repo));
}

// A publish that cannot finish: origin's pushes hang (an ssh whose git-receive-pack never
// answers) while its reads answer. The advice follows what origin holds.
TEST_F(CliAdminLongTest, AnUnfinishedPublishAdvisesARebaseOnlyWhenOriginHasSomethingNew) {
  init_with_two_planned_issues();
  // Git passes the remote command as the last argument. A push names git-receive-pack and sleeps
  // for 60 seconds; for anything else the script drops all arguments but the last and runs that
  // locally. With a host and a command, `shift 1` leaves the command.
  write(tmp / "ssh",
        "#!/bin/sh\ncase \"$*\" in *git-receive-pack*) exec sleep 60;; esac\nshift $(($# - 1))\nexec sh -c \"$1\"\n");
  // Git executes the script by its path, so it needs the execute bit.
  fs::permissions(tmp / "ssh", fs::perms::owner_all, fs::perm_options::add);
  // Only the push address changes, so fetches still read the bare repository directly. The host
  // need not exist, because the script ignores it.
  git(repo, {"remote", "set-url", "--push", "origin", "stalled.invalid:" + origin.string()});
  env.push_back({"GIT_SSH_COMMAND", (tmp / "ssh").string()});
  // 300 ms against a sleep of 60 seconds makes the limit certain to be reached, while keeping the
  // test short.
  env.push_back({"OLVET_STORE_PUSH_TIMEOUT_MS", "300"});
  env.push_back({"OLVET_STORE_SYNC_RETRIES", "1"});
  // The edit succeeds although its push stalls: the change is stored locally first, which leaves
  // this store ahead of origin.
  const RunResult edited = olvet({"edit", "ISS-01", "--title", "Edited while pushes stall"});
  ASSERT_EQ(edited.status, 0) << edited.err;
  ASSERT_NE(store_tip(repo), store_tip(origin));

  // Origin holds nothing this clone lacks: no rebase is advised, the time limit is named.
  const RunResult stalled = olvet({"doctor", "--fix"});
  EXPECT_EQ(stalled.status, 1) << stalled.out;
  EXPECT_TRUE(contains(stalled.out, "OLVET_STORE_PUSH_TIMEOUT_MS")) << stalled.out;
  EXPECT_TRUE(contains(stalled.out, "doctor: heal incomplete")) << stalled.out;
  // A rebase would bring in nothing here, so advising one would send the user the wrong way.
  EXPECT_FALSE(contains(stalled.out, "git pull --rebase")) << stalled.out;
  EXPECT_TRUE(contains(stalled.out, "origin holds nothing this clone lacks")) << stalled.out;

  // Origin's main moved on meanwhile: now the rebase is what brings it in.
  const fs::path b = clone("b");
  // Commits to main alone, leaving the store on origin as it was. The advice must therefore speak
  // of main and not of store changes to merge.
  git(b, {"commit", "-q", "--allow-empty", "-m", "on origin only"});
  git(b, {"push", "-q", "origin", "main"});
  const RunResult behind = olvet({"doctor", "--fix"});
  EXPECT_EQ(behind.status, 1) << behind.out;
  EXPECT_TRUE(contains(behind.out, "`git pull --rebase` brings origin's new commits onto this clone's main"))
      << behind.out;
  EXPECT_FALSE(contains(behind.out, "merges origin's new store changes")) << behind.out;

  // Pushes reach origin again: the store is published and a fresh clone lists the edit.
  git(repo, {"remote", "set-url", "--push", "origin", origin.string()});
  // Follows the advice given above: main has to contain origin's new commit before the heal can
  // push it.
  git(repo, {"pull", "-q", "--rebase", "origin", "main"});
  const RunResult healed = olvet({"doctor", "--fix"});
  EXPECT_EQ(healed.status, 0) << healed.out << healed.err;
  EXPECT_EQ(store_tip(repo), store_tip(origin));
  EXPECT_EQ(git(repo, {"rev-parse", "main"}), git(origin, {"rev-parse", "main"}));
  // A fresh clone can know the edit only from origin, which proves that it was published and not
  // just recorded locally.
  const fs::path fresh = clone("fresh");
  EXPECT_TRUE(contains(olvet({"list"}, "", fresh).out, "Edited while pushes stall"));
}

TEST_F(CliAdminLongTest, ResolveStoreListsTheConflictsAndKeepsTheChosenSide) {
  init_with_two_planned_issues();
  const fs::path b = clone("b");
  // Brings the store into B before A changes anything, so that both sides later edit from the same
  // starting version.
  ASSERT_EQ(olvet({"list"}, "", b).status, 0);
  expect_case({"no conflicts", {"resolve-store"}, "", 0, "No same-record store conflicts to resolve.\n", "", false});

  // The same field of one issue changed in both clones, A first.
  auto clash = [&](const std::string& in_a, const std::string& in_b) {
    // A's edit is published first. B still builds on the older version, so its own edit of the
    // same field is refused with 1, but B's title stays in its store as one side of the conflict.
    ASSERT_EQ(olvet({"edit", "ISS-01", "--title", in_a}).status, 0);
    const RunResult refused = olvet({"edit", "ISS-01", "--title", in_b}, "", b);
    ASSERT_EQ(refused.status, 1) << refused.err;
  };
  clash("Title from A", "Title from B");
  // Without a side the command just lists: it exits with 0 and leaves the conflict for the next
  // calls.
  const RunResult listed = olvet({"resolve-store"}, "", b);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out,
            "Same-record store conflicts (1):\n  .olvet/records/issues/ISS-01.rec (both changed title)\n\nResolve with:\n"
            "  olvet resolve-store keep-mine    # keep this checkout's version of each\n"
            "  olvet resolve-store take-remote  # take origin's version of each\n\n"
            "Inspect a record manually (opaque store blobs):\n"
            "  git show refs/olvet/store:<path>                      # mine\n"
            "  git show refs/olvet/remotes/sync/store:<path>    # remote (after a fetch)\n");

  // The sides are exact: the command line refuses any other word before the handler runs.
  for (const char* side : {"Newest", "mine", ""}) {
    const RunResult refused = olvet({"resolve-store", side}, "", b);
    // Exit code 2 marks a wrong command line, apart from the 1 of a refused operation.
    EXPECT_EQ(refused.status, 2) << side;
    expect_text(refused.err, std::string("error: invalid value '") + side +
                                 "' for '<SIDE>'\n  [possible values: keep-mine, take-remote, newest]\n*");
    EXPECT_EQ(refused.out, "");
  }

  const RunResult taken = olvet({"resolve-store", "take-remote"}, "", b);
  EXPECT_EQ(taken.status, 0) << taken.err;
  expect_text(taken.out, "Store reconciled (take-remote): *");
  EXPECT_TRUE(contains(taken.out, "  conflict .olvet/records/issues/ISS-01.rec -> kept ")) << taken.out;
  // The reconcile names a backup ref, so the side that was not chosen can still be reached.
  EXPECT_TRUE(contains(taken.out, "  backup: refs/olvet/backup/")) << taken.out;
  EXPECT_EQ(title_in(b, "ISS-01"), "[ISS-01] Title from A");
  // Taking a side settles the conflict for good, and that lets the next clash start from matching
  // stores.
  EXPECT_EQ(olvet({"resolve-store"}, "", b).out, "No same-record store conflicts to resolve.\n");

  clash("Second from A", "Second from B");
  const RunResult kept = olvet({"resolve-store", "keep-mine"}, "", b);
  EXPECT_EQ(kept.status, 0) << kept.err;
  expect_text(kept.out, "Store reconciled (keep-mine): *");
  // Keeping B's version also publishes it, so origin moves to B's tip and not the other way round.
  EXPECT_EQ(store_tip(b), store_tip(origin));
  git(repo, {"fetch", "-q", "origin"});
  EXPECT_EQ(title_in(b, "ISS-01"), "[ISS-01] Second from B");
  // A is behind origin here, but it edits a different record, so there is no conflict. The edit
  // pulls in the published store, and A's ISS-01 then shows the title chosen in B.
  const RunResult edited = olvet({"edit", "ISS-02", "--title", "After the choice"});
  EXPECT_EQ(edited.status, 0) << edited.err;
  EXPECT_EQ(title_in(repo, "ISS-01"), "[ISS-01] Second from B");
}

TEST_F(CliAdminLongTest, MigrateStoresPreviewsThenConvertsEveryLibraryProjectEvenWhenOneFails) {
  init_store();
  const fs::path second = other_repository("second");
  ASSERT_EQ(olvet({"init"}, "", second).status, 0);
  // Never created, so this library entry is sure to fail.
  const fs::path missing = tmp / "gone";
  // The program prints resolved paths, so a temporary folder reached through a symbolic link would
  // not match as written.
  const std::string root = fs::canonical(repo).string();
  const std::string warning =
      "\nThis is a ONE-WAY flip. Once a store is v3, an OLDER Olvet binary will refuse to\n"
      "read it — so upgrade Olvet on EVERY machine that shares these stores first.\n"
      "\nNothing was changed. Re-run with `--yes` to perform the conversion.\n";

  expect_case({"an empty library", {"migrate-stores", "--all"}, "", 0, "migrate-stores: no projects to migrate.\n", "",
               false});
  expect_case({"this project",
               {"migrate-stores"},
               "",
               0,
               "migrate-stores: PREVIEW — 1 project(s) would be converted to the v3 format:\n  - " + root + "\n" + warning,
               "",
               false});

  // Listed most recently opened first.
  write(tmp / "data" / "projects.toml", "[[projects]]\npath = \"" + missing.string() +
                                            "\"\nname = \"gone\"\nlast_opened = 300\n\n[[projects]]\npath = \"" + root +
                                            "\"\nname = \"repo\"\nlast_opened = 100\n\n[[projects]]\npath = \"" +
                                            second.string() + "\"\nname = \"second\"\nlast_opened = 200\n");
  // Read before the preview and compared after it, then again after the conversion: the preview
  // must leave it alone and `--yes` must change it.
  const std::string store_meta = read(repo / ".olvet" / "store.meta");
  // The order follows last_opened and not the file: the file has gone, repo, second, with 300, 100
  // and 200, and the list shows gone, second, repo.
  expect_case({"the library",
               {"migrate-stores", "--all"},
               "",
               0,
               "migrate-stores: PREVIEW — 3 project(s) would be converted to the v3 format:\n  - " + missing.string() +
                   "\n  - " + second.string() + "\n  - " + root + "\n" + warning,
               "",
               false});
  EXPECT_EQ(read(repo / ".olvet" / "store.meta"), store_meta);

  // The failing project comes first in the list, so the two conversions after it show that the run
  // goes on. A single failure still makes the exit code 1.
  const RunResult converted = olvet({"migrate-stores", "--all", "--yes"});
  EXPECT_EQ(converted.status, 1);
  // Successes and the summary go to standard output, the failure to standard error.
  EXPECT_EQ(converted.out, "  migrated → v3: " + second.string() + "\n  migrated → v3: " + root +
                               "\n\nmigrate-stores: 2 migrated, 0 already v3, 1 failed.\n");
  expect_text(converted.err, "  FAILED:        " + missing.string() + " — *");
  EXPECT_NE(read(repo / ".olvet" / "store.meta"), store_meta);

  fs::remove(tmp / "data" / "projects.toml");
  // Converting twice is harmless: the second run counts the project as already v3 and exits with
  // 0.
  expect_case({"converted already",
               {"migrate-stores", "--yes"},
               "",
               0,
               "  already v3:    " + root + "\n\nmigrate-stores: 0 migrated, 1 already v3, 0 failed.\n",
               "",
               false});
  // Both converted stores have to remain readable by ordinary commands.
  EXPECT_EQ(olvet({"list"}).status, 0);
  EXPECT_EQ(olvet({"list"}, "", second).status, 0);
}

TEST_F(CliAdminLongTest, GcWithoutOrphansHasNothingToCleanUp) {
  init_with_two_planned_issues();
  expect_case({"no orphans", {"gc"}, "", 0, "Nothing to clean up.\n", "", false});
}

TEST_F(CliAdminLongTest, ABackupRestoresIntoANewFolderWithItsIssues) {
  init_with_two_planned_issues();
  const RunResult created = olvet({"backup", "create", "--to", (tmp / "backups").string()});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.err, "");
  expect_text(created.out, "Backed up to " + (tmp / "backups").string() + "/*");
  EXPECT_TRUE(contains(created.out, "\n  issues: included (the issue store is in this file)\n  verify: passed\n\n"
                                    "Keep this file anywhere you like, including a cloud folder — it is inert.\n"))
      << created.out;
  // The name of the backup file is not known in advance, so it is taken from the first line of the
  // output.
  const std::string first = created.out.substr(0, created.out.find('\n'));
  const std::string bundle = first.substr(std::string("Backed up to ").size());
  EXPECT_TRUE(contains(created.out, "Restore it with: olvet backup restore \"" + bundle + "\" --into <new folder>\n"));
  ASSERT_TRUE(fs::is_regular_file(bundle)) << bundle;

  const fs::path restored = tmp / "restored";
  // Run from outside the repository, so the restore has to work from the backup file alone.
  const RunResult back = olvet({"backup", "restore", bundle, "--into", restored.string()}, "", tmp);
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, "Restored " + restored.string() + "\n  code:   at " + git(repo, {"rev-parse", "HEAD"}) +
                          "\n  issues: restored and readable\n");
  const RunResult listed = olvet({"list"}, "", restored);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_TRUE(contains(listed.out, "[ISS-01] First thing to build")) << listed.out;
  EXPECT_TRUE(contains(listed.out, "[ISS-02] Second thing to build")) << listed.out;

  // A repository without an issue store backs up its code only, and says so.
  const fs::path plain = other_repository("plain");
  // The file is written and passes its check, yet the exit code is 1, so a script cannot take a
  // backup without issues for a complete one.
  const RunResult code_only = olvet({"backup", "create", "--to", (tmp / "plain-backups").string()}, "", plain);
  EXPECT_EQ(code_only.status, 1);
  EXPECT_TRUE(contains(code_only.out, "\n  issues: NOT INCLUDED\n  verify: passed\n")) << code_only.out;
  expect_text(code_only.err, "\nThis file is not a complete backup of the project. *");
  // 13 is the length of "Backed up to ", so the newline's position less 13 is the length of the
  // path. In "Backed up to /b/x" the newline is at 17, which leaves 4 characters.
  const std::string plain_bundle =
      code_only.out.substr(std::string("Backed up to ").size(), code_only.out.find('\n') - 13);
  // The code is restored all the same; the 1 and the last line say that the issues are not there.
  const RunResult no_store = olvet({"backup", "restore", plain_bundle, "--into", (tmp / "plain-restored").string()},
                                   "", tmp);
  EXPECT_EQ(no_store.status, 1);
  expect_text(no_store.out, "Restored " + (tmp / "plain-restored").string() + "\n*");
  EXPECT_TRUE(no_store.out.ends_with("\n  issues: NOT in this backup\n")) << no_store.out;
}

}  // namespace
}  // namespace cli_test
