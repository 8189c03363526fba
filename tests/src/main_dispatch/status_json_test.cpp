/*
 * Pins down the exact JSON text that hs::to_json produces for a status report. Two golden tests
 * compare the pretty-printed form of the full and the minimal fixture reports character by
 * character, and then replay the compact form through a SAX handler to check the key order at each
 * nesting level. The remaining tests take one of those reports, or a single member type, change a
 * few fields and check one rule at a time: omitted against null members, state words, number
 * limits and invalid UTF-8. Each test builds its own report, so no state passes between them and
 * they can run in any order.
 */
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/src/json.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "tests/src/main_dispatch/status_report_fixture.hpp"

namespace {

namespace hs = olvet::main_dispatch::handlers::handlers_status;
using olvet::model::publisher::PublishHealth;
using status_fixture::full_report;
using status_fixture::minimal_report;

std::string pretty(const hs::StatusReport& r) { return base::json::dump_pretty(hs::to_json(r)); }

// The keys of every object of the written text, in the order written. Read through the
// parser's event interface: a second, key-ordered JSON type would cost this unit seconds
// of compile time.
struct WrittenKeys {
  // One entry per object, with index 0 for the root because it opens first. Entries stay after
  // their object closes, so the whole text can be checked once parsing ends.
  std::vector<std::vector<std::string>> objects;  // in the order the objects open
  // A stack of indexes into objects, innermost last. Indexes are kept rather than pointers because
  // objects grows while outer objects are still open, and growth may move its elements.
  std::vector<std::size_t> open;                  // the objects not yet closed

  bool start_object(std::size_t) {
    // The index is taken before the new entry is added, so it is the one that entry will get. In
    // the minimal report the root gets 0 and binary_currency gets 1. Swapping the two steps would
    // make key() write past the end.
    open.push_back(objects.size());
    objects.emplace_back();
    return true;
  }
  bool key(std::string& k) {
    // A key belongs to the innermost open object. Once binary_currency closes, the stack is back
    // to index 0, so "blocked" is credited to the root again.
    objects[open.back()].push_back(k);
    return true;
  }
  bool end_object() {
    open.pop_back();
    return true;
  }
  // Arrays need no stack entry because they have no keys of their own. An object inside an array
  // still opens its own entry, and a key after the array goes to the object that holds it. These
  // handlers return true because false would stop the parse.
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(std::int64_t) { return true; }
  bool number_unsigned(std::uint64_t) { return true; }
  bool number_float(double, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(std::vector<std::uint8_t>&) { return true; }
  // Returning false makes sax_parse return false, which as_written reports as a failed
  // expectation.
  bool parse_error(std::size_t, const std::string&, const std::exception&) { return false; }
};

// Parses the compact dump of the report and returns the keys found. It uses EXPECT rather than
// ASSERT because gtest's fatal assertions only work in functions returning void, so after a parse
// failure the caller still receives whatever keys were collected.
WrittenKeys as_written(const hs::StatusReport& r) {
  WrittenKeys keys;
  EXPECT_TRUE(base::json::Json::sax_parse(base::json::dump_compact(hs::to_json(r)), &keys));
  return keys;
}

// Every object of the text, read in the order written, lists its keys in ascending byte order.
void expect_sorted_keys(const WrittenKeys& written) {
  // The comparison is strict, so a duplicate key fails as well as a misplaced one. Objects with no
  // key or one key pass without a comparison. The index in the message counts objects in opening
  // order, with the root as 0.
  for (std::size_t o = 0; o < written.objects.size(); ++o) {
    const std::vector<std::string>& keys = written.objects[o];
    for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1], keys[i]) << "object " << o << " as written";
  }
}

// Absent optionals leave no key: the store row of publish has no last_pushed_at, and the Codex
// entry has neither primary_action nor an adapter detail. Only keys are sorted, while list
// elements keep the order of the report, which is why ISS-10 stays last in top_ready although it
// sorts before ISS-3 by bytes.
TEST(StatusJsonTest, FullReportGolden) {
  EXPECT_EQ(pretty(full_report()), R"({
  "active_plan": "sprint",
  "binary_currency": {
    "behind_by": 2,
    "binary_path": "/home/u/.local/bin/olvet",
    "build_commit": "abc123",
    "remedy": "olvet reinstall",
    "source_tip": "def456",
    "state": "behind"
  },
  "blocked": {
    "commands": [
      "olvet land ISS-1"
    ],
    "reason": "scope contract incomplete: missing Main surface, Out of scope"
  },
  "code_branch": {
    "agent_action": "ask_human",
    "ahead_by": 1,
    "behind_by": 2,
    "branch": "feature",
    "clean": false,
    "decision": {
      "options": [
        {
          "consequence": "Merged.",
          "git_steps": [
            "git stash push -u",
            "git merge @{u}",
            "git stash pop"
          ],
          "id": "stash_then_combine",
          "label": "Combine"
        },
        {
          "consequence": "Nothing changes.",
          "git_steps": [],
          "id": "leave_as_is",
          "label": "Do nothing for now"
        }
      ],
      "question": "Q?",
      "recommended": "leave_as_is"
    },
    "dirty": true,
    "diverged": true,
    "fast_forward_possible": false,
    "upstream": "origin/feature"
  },
  "durability": {
    "on": true,
    "remote": "origin",
    "state": "backed_up",
    "summary": "History is saved on this computer and copied to origin."
  },
  "focus": {
    "id": "ISS-1",
    "resolution": {
      "complete": false,
      "missing": [
        "What changed",
        "Why",
        "Verification",
        "Handoff"
      ]
    },
    "scope": {
      "complete": false,
      "missing": [
        "Main surface",
        "Out of scope"
      ]
    },
    "status_label": "ACTIVE",
    "title": "Make it work",
    "umbrella_ready": true,
    "worktree": {
      "kind": "present",
      "path": "/repo/.olvet/worktrees/ISS-1"
    }
  },
  "governing_decisions": [
    {
      "decision_id": "DEC-2",
      "headline": "Use the lifecycle"
    },
    {
      "decision_id": "DEC-5",
      "headline": "Keep the store small"
    }
  ],
  "host_readiness": [
    {
      "configured": true,
      "connectivity": "unchecked",
      "effective_source": "user",
      "host": "Claude Code",
      "primary_action": "nothing to do",
      "repository_adapter": {
        "detail": "no file",
        "path": "/repo/.mcp.json",
        "state": "absent"
      },
      "result": "configured_globally",
      "user_registration": {
        "path": "/home/u/.claude.json",
        "state": "current"
      }
    },
    {
      "configured": false,
      "connectivity": "unchecked",
      "effective_source": "none",
      "host": "Codex",
      "repository_adapter": {
        "path": "/repo/.codex/config.toml",
        "state": "absent"
      },
      "result": "setup_required",
      "user_registration": {
        "path": "/home/u/.codex/config.toml",
        "state": "absent"
      }
    }
  ],
  "leaked_worktrees": [
    "ISS-7",
    "ISS-8"
  ],
  "lifecycle_alert": {
    "detail": "ISS-1 is the ACTIVE focus.",
    "issue_id": "ISS-1",
    "recovery": "olvet start ISS-1",
    "state": "unstarted_focus"
  },
  "nag": [
    "CONSECUTIVE",
    "FREQUENCY"
  ],
  "owner": {
    "completed_mutations": 3,
    "full_loads": 1,
    "started_at_unix_secs": 1700000000,
    "state": "running",
    "workspace_root": "/repo"
  },
  "publish": [
    {
      "ahead_by": 0,
      "behind_by": 0,
      "label": "main",
      "last_pushed_at": "2999-01-01T00:00:00Z",
      "origin_has_none": false,
      "remote_unknown": false,
      "started_apart": false,
      "watermark_matches_tip": true
    },
    {
      "ahead_by": 3,
      "behind_by": 0,
      "label": "store",
      "origin_has_none": false,
      "remote_unknown": false,
      "started_apart": false,
      "watermark_matches_tip": false
    }
  ],
  "publish_health": {
    "consecutive_failures": 4,
    "escalated": true,
    "reason": "push rejected",
    "state": "deferred"
  },
  "quarantined_records": [
    {
      "error": "checksum mismatch",
      "kind": "issues",
      "path": ".olvet/records/issues/ISS-9.toml.zst"
    }
  ],
  "recommended_next": "olvet edit ISS-1 --description-file <file>",
  "root": "/repo",
  "store_ok": true,
  "store_sync": {
    "ahead_by": 3,
    "attention": "not_syncing",
    "currency": "verified",
    "last_pushed_at": "2026-01-01T00:00:00Z",
    "minutes_stale": 12,
    "remote_unknown": false,
    "state": "retry_publish",
    "store_ref": "refs/olvet/store",
    "system_action": "background_retry"
  },
  "urgent_review": {
    "blocked_count": 2,
    "guidance": "Review urgent work first.",
    "ready_count": 7,
    "top_ready": [
      "ISS-3",
      "ISS-4",
      "ISS-5",
      "ISS-6",
      "ISS-10"
    ]
  }
})");
  expect_sorted_keys(as_written(full_report()));
}

// Much of this text comes from members that minimal_report leaves alone, such as the code_branch
// values and the "healthy" publish state, so changing a default in the report types shows up here.
// Zero counts in owner, store_sync and urgent_review are still written, unlike absent optionals.
TEST(StatusJsonTest, MinimalReportGolden) {
  EXPECT_EQ(pretty(minimal_report()), R"({
  "active_plan": "Backlog",
  "binary_currency": {
    "build_commit": "unknown",
    "reason": "the source commit was not available when this binary was built",
    "state": "unknown"
  },
  "blocked": null,
  "code_branch": {
    "agent_action": "none",
    "clean": true,
    "dirty": false,
    "diverged": false,
    "fast_forward_possible": false
  },
  "durability": {
    "on": false,
    "state": "no_repository",
    "summary": "No history here."
  },
  "focus": null,
  "governing_decisions": [],
  "host_readiness": [],
  "owner": {
    "completed_mutations": 0,
    "error": "owner failed",
    "full_loads": 0,
    "state": "unavailable",
    "workspace_root": "/tmp/proj"
  },
  "publish": [],
  "publish_health": {
    "state": "healthy"
  },
  "recommended_next": "olvet plan next",
  "root": "/tmp/proj",
  "store_ok": true,
  "store_sync": {
    "ahead_by": 0,
    "attention": "synced",
    "currency": "local_only",
    "remote_unknown": true,
    "state": "no_remote",
    "store_ref": "refs/olvet/store",
    "system_action": "none"
  },
  "urgent_review": {
    "blocked_count": 0,
    "ready_count": 0,
    "top_ready": []
  }
})");
  expect_sorted_keys(as_written(minimal_report()));
}

TEST(StatusJsonTest, ReportKeysBeginInByteOrder) {
  const WrittenKeys written = as_written(full_report());
  // Fatal, because front() on an empty vector is undefined. The size check below protects
  // keys.begin() + 4 in the same way.
  ASSERT_FALSE(written.objects.empty());
  const std::vector<std::string>& keys = written.objects.front();
  ASSERT_GE(keys.size(), 4u);
  // The expected list is wrapped in parentheses because the preprocessor would otherwise split the
  // macro arguments at the commas inside the braces.
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
            (std::vector<std::string>{"active_plan", "binary_currency", "blocked", "code_branch"}));
  // A new top-level member changes this count. The minimal report has 16 keys, since the four
  // members checked in OmitAndNullRules are left out there.
  EXPECT_EQ(keys.size(), 20u);  // every member present in the full report
}

// Three ways of showing "nothing" are kept apart: some members vanish, focus and blocked are
// written as null, and some lists are written as []. A reader of the JSON can tell these apart, so
// moving a member from one group to another changes the format.
TEST(StatusJsonTest, OmitAndNullRules) {
  const base::json::Json minimal = hs::to_json(minimal_report());
  for (const char* omitted : {"quarantined_records", "leaked_worktrees", "lifecycle_alert", "nag"}) {
    EXPECT_FALSE(minimal.contains(omitted)) << omitted;
  }
  for (const char* null_member : {"focus", "blocked"}) {
    // Must be fatal: operator[] on a const nlohmann object requires the key to exist. contains()
    // is also true for a key whose value is null, so the null check is a separate step.
    ASSERT_TRUE(minimal.contains(null_member)) << null_member;
    EXPECT_TRUE(minimal[null_member].is_null()) << null_member;
  }
  for (const char* empty_list : {"publish", "host_readiness", "governing_decisions"}) {
    ASSERT_TRUE(minimal.contains(empty_list)) << empty_list;
    EXPECT_EQ(minimal[empty_list], base::json::Json::array()) << empty_list;
  }
  EXPECT_EQ(minimal["store_ok"], true);
}

TEST(StatusJsonTest, WorktreeStates) {
  struct Case {
    hs::WorktreeState state;
    const char* expected;
  };
  // The inner braces fill the variant held by WorktreeState. Only Present carries a path; the
  // other two states are written with kind alone.
  const std::vector<Case> cases = {
      {{hs::WorktreeState::NotGitRepo{}}, R"({"kind":"not_git_repo"})"},
      {{hs::WorktreeState::None{}}, R"({"kind":"none"})"},
      {{hs::WorktreeState::Present{"/r/.olvet/worktrees/ISS-1"}}, R"({"kind":"present","path":"/r/.olvet/worktrees/ISS-1"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(base::json::dump_compact(hs::to_json(c.state)), c.expected);
}

TEST(StatusJsonTest, PublishHealthStatesAreReSorted) {
  struct Case {
    PublishHealth health;
    const char* expected;
  };
  // The empty and zero cases show that a state's own members are always written: Deferred keeps a
  // count of 0 and Conflict keeps an empty paths list. In the first Conflict case "b.toml" stays
  // ahead of "a.toml", so sorting applies to keys and not to the paths.
  const std::vector<Case> cases = {
      {{PublishHealth::Healthy{}}, R"({"state":"healthy"})"},
      {{PublishHealth::Deferred{0u, false, "later"}},
       R"({"consecutive_failures":0,"escalated":false,"reason":"later","state":"deferred"})"},
      {{PublishHealth::Conflict{{"b.toml", "a.toml"}}}, R"({"paths":["b.toml","a.toml"],"state":"conflict"})"},
      {{PublishHealth::Conflict{{}}}, R"({"paths":[],"state":"conflict"})"},
  };
  for (const Case& c : cases) {
    hs::StatusReport r = minimal_report();
    r.publish_health = c.health;
    EXPECT_EQ(base::json::dump_compact(hs::to_json(r)["publish_health"]), c.expected);
  }
}

TEST(StatusJsonTest, NagIsAListOfWordsInListOrder) {
  hs::StatusReport r = minimal_report();
  // A single entry must still be written as a one-element array and not as a bare string. The list
  // has to be non-empty here, because an empty nag is omitted from the object altogether.
  r.nag = {olvet::model::gates::HotfixNag::Frequency};
  EXPECT_EQ(base::json::dump_compact(hs::to_json(r)["nag"]), R"(["FREQUENCY"])");
  r.nag = {olvet::model::gates::HotfixNag::Consecutive, olvet::model::gates::HotfixNag::Frequency};
  EXPECT_EQ(base::json::dump_compact(hs::to_json(r)["nag"]), R"(["CONSECUTIVE","FREQUENCY"])");
}

TEST(StatusJsonTest, DurabilityStatesAsWords) {
  using status_fixture::DurabilityState;
  const std::vector<std::pair<DurabilityState, const char*>> cases = {
      {DurabilityState::NoRepository, "no_repository"},
      {DurabilityState::LocalOnly, "local_only"},
      {DurabilityState::RemoteNotReached, "remote_not_reached"},
      {DurabilityState::BackupUnconfirmed, "backup_unconfirmed"},
      {DurabilityState::BackedUp, "backed_up"},
  };
  for (const auto& [state, word] : cases) {
    // The summary, flag and remote are the same for each case, even for BackedUp, so the word can
    // depend only on the state. Comparing a JSON value with a C string compares the text, not the
    // pointer.
    EXPECT_EQ(hs::to_json(hs::DurabilityReport{state, "s", false, std::nullopt})["state"], word);
  }
}

// Checks the digits in the dumped text, since a count that passed through a signed type or a
// double would show there: the 64-bit maximum would become -1 or lose its last digits.
TEST(StatusJsonTest, CountsAreUnsignedNumbersAtTheirLimits) {
  hs::StatusReport r = full_report();
  r.owner.started_at_unix_secs = std::numeric_limits<std::uint64_t>::max();
  // The expected digits below assume a 64-bit std::size_t.
  r.owner.completed_mutations = std::numeric_limits<std::size_t>::max();
  r.store_sync.ahead_by = std::numeric_limits<std::uint32_t>::max();
  r.store_sync.minutes_stale = std::numeric_limits<std::uint64_t>::max();
  r.binary_currency.behind_by = std::numeric_limits<std::uint32_t>::max();
  r.urgent_review.ready_count = 0u;
  const std::string text = base::json::dump_compact(hs::to_json(r));
  EXPECT_NE(text.find(R"("started_at_unix_secs":18446744073709551615)"), std::string::npos);
  EXPECT_NE(text.find(R"("completed_mutations":18446744073709551615)"), std::string::npos);
  // Several objects have an ahead_by member, so the following "attention" key ties the match to
  // store_sync. The behind_by search needs no such anchor, because the other behind_by values in
  // the full report are 2 and 0.
  EXPECT_NE(text.find(R"("ahead_by":4294967295,"attention")"), std::string::npos);
  EXPECT_NE(text.find(R"("minutes_stale":18446744073709551615)"), std::string::npos);
  EXPECT_NE(text.find(R"("behind_by":4294967295)"), std::string::npos);
  // A zero looks the same in text whether it is signed or unsigned, so the stored number type is
  // checked instead.
  EXPECT_TRUE(hs::to_json(r)["urgent_review"]["ready_count"].is_number_unsigned());
}

TEST(StatusJsonTest, InvalidUtf8NeverThrows) {
  // The full report is needed because the lines below index element 0 of three lists that are
  // empty in the minimal one.
  hs::StatusReport r = full_report();
  // The bytes 0xff and 0xfe never occur in valid UTF-8. nlohmann's default strict dump throws on
  // such input.
  const std::string bad = "bad\xff\xfe";
  r.quarantined_records[0].path = bad;
  r.publish_health.value = PublishHealth::Deferred{1u, false, bad};
  r.governing_decisions[0].headline = bad;
  r.host_readiness[0].repository_adapter.detail = bad;
  std::string text;
  // Fatal, because after a throw the text would stay empty and the search for 0xff below would
  // pass without proving anything.
  ASSERT_NO_THROW(text = base::json::dump_compact(hs::to_json(r)));
  EXPECT_EQ(text.find('\xff'), std::string::npos);
  // The bytes ef bf bd are U+FFFD, the replacement character, so the readable part of the value
  // survives and the bad byte is visibly replaced.
  EXPECT_NE(text.find("bad\xef\xbf\xbd"), std::string::npos);
}

}  // namespace
