// The pure pieces of `done` and `land`: the untracked-file filter, the test-file rule of the
// "files" fact, and the blocked texts, also of the kinds the gates do not produce yet.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/main_dispatch/handlers/handlers_lifecycle.hpp"

namespace {

namespace handlers = olvet::main_dispatch::handlers;
namespace gates = olvet::model::gates;
using handlers::CompletionBlockKind;

// Traces one listing through the filter. `notes.txt`, `README` and the blank line are dropped, and
// the spaces and carriage return around `src/b.rs` are trimmed. The invalid byte 0xFF becomes the
// three-byte replacement character U+FFFD, so that name survives in readable form. The remaining
// names keep their input order.
TEST(CompletionPieces, UntrackedSourceFilesAreDecodedTrimmedAndFiltered) {
  EXPECT_EQ(handlers::untracked_source_files("notes.txt\n  src/b.rs  \r\nsrc/a.py\n\n\xff.rs\nREADME\n"),
            (std::vector<std::string>{"src/b.rs", "src/a.py", "\xEF\xBF\xBD.rs"}));
  EXPECT_TRUE(handlers::untracked_source_files("").empty());
}

// The near misses mark the limits of the rule. `tests/y.rs` counts as source because its directory
// stands at the very start of the path, while `lib/core/tests/x.rs` is a test. `contest_x.rs`
// contains `test_` but not at the start of the file name, and `attest.rs` has no underscore before
// `test`. Backslashes separate directories as well.
TEST(CompletionPieces, TheFilesFactLeavesTestFilesOut) {
  struct Case {
    std::string path;
    bool test;
  };
  const std::vector<Case> cases = {
      {"src/a.rs", false},           {"src/a_test.rs", true},         {"lib/core/tests/x.rs", true},
      {"web/b.spec.ts", true},       {"tests/y.rs", false},           {"src\\test\\z.rs", true},
      {"pkg/test_z.py", true},       {"src/x_tests.rs", true},        {"web/a.test.js", true},
      {"web/a.spec.js", true},       {"web/a.test.ts", true},         {"src/contest_x.rs", false},
      {"test_root.py", true},        {"src/attest.rs", false},
  };
  for (const auto& c : cases) {
    // With a single path the count is 0 for a test file and 1 for any other, so it serves as a
    // yes-or-no answer.
    EXPECT_EQ(handlers::non_test_file_count({c.path}), c.test ? 0u : 1u) << c.path;
  }
  // Of the four paths, `src/a.rs` alone is left to count.
  EXPECT_EQ(handlers::non_test_file_count({"src/a.rs", "src/a_test.rs", "lib/core/tests/x.rs", "web/b.spec.ts"}), 1u);
}

TEST(CompletionPieces, TheGatesBlocksMapToTheirKinds) {
  const gates::ScopeView scope{"BLOCK", 9, 6, {"a/x.rs"}, {"a"}};
  // The boolean in Reasons selects the kind: false gives the numbered blockers, true the scope
  // limit. The lists and the scope view must be carried over unchanged.
  gates::CompletionBlock listing{gates::CompletionBlock::Reasons{false}, {"one", "two"}, {"later"}, scope,
                                 std::nullopt, false};
  auto view = handlers::completion_block_view(listing);
  EXPECT_EQ(view.kind, CompletionBlockKind::Blockers);
  EXPECT_EQ(view.blockers, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(view.not_evaluated, (std::vector<std::string>{"later"}));
  EXPECT_EQ(view.scope, scope);

  listing.kind = gates::CompletionBlock::Reasons{true};
  EXPECT_EQ(handlers::completion_block_view(listing).kind, CompletionBlockKind::ScopeLimit);

  // A failure has a message instead of reasons, and the message has to arrive in the view's
  // `error`.
  listing.kind = gates::CompletionBlock::Failure{"disk full"};
  view = handlers::completion_block_view(listing);
  EXPECT_EQ(view.kind, CompletionBlockKind::DoneCommit);
  EXPECT_EQ(view.error, "disk full");
}

// Expected text is a head that depends on the kind, followed by a tail shared by all of them.
TEST(CompletionPieces, EachKindPrintsItsTextBeforeTheCommonTail) {
  const olvet::model::scope_check::ScopeLimits limits{3, 5, 5, 8};
  const std::string tail = "\nNot yet evaluated (they run after the above clears):\n  - a check\n[X-7] kestrune card\n";
  // Fills the same fields for every kind, so the comparison also shows what a kind leaves out: the
  // done-commit text, for example, must ignore the blockers and the verification.
  const auto block = [](CompletionBlockKind kind) {
    handlers::CompletionBlockView view;
    view.kind = kind;
    view.error = "it broke";
    view.blockers = {"first", "second"};
    view.not_evaluated = {"a check"};
    view.verification = "external verifier 'v': pass (tree abc)";
    return view;
  };
  // Expected before the last three kinds in the table, whose messages speak of a verified commit
  // or of integration. The earlier kinds must not print it although the view holds it.
  const std::string verification = "[X-7] verification: external verifier 'v': pass (tree abc)\n";
  struct Case {
    CompletionBlockKind kind;
    std::string head;
  };
  const std::vector<Case> cases = {
      {CompletionBlockKind::Blockers,
       "Blocked [X-7]: 2 thing(s) stand between this and landing:\n  1. first\n  2. second\n"},
      {CompletionBlockKind::ScopeLimit, ""},
      {CompletionBlockKind::DoneCommit,
       "Blocked [X-7]: could not create the done-commit from the validated staged tree: it broke\nThe issue stays ACTIVE "
       "and its worktree is preserved.\n"},
      {CompletionBlockKind::OwnershipChanged,
       verification +
           "Blocked [X-7]: durable ownership changed before completion: it broke\nThe verified commit stays on the "
           "execution branch; the default branch is unchanged, and nothing was marked done or torn down.\n"},
      {CompletionBlockKind::BranchAdvanced,
       verification +
           "Blocked [X-7]: the default branch advanced past this issue's base, so a clean fast-forward is impossible. "
           "The verified commit is on olvet/X-7; rebase it onto the default branch and land again.\nThe issue stays "
           "ACTIVE and its worktree is preserved — nothing was marked done or torn down.\n"},
      {CompletionBlockKind::IntegrationFailed,
       verification +
           "Blocked [X-7]: could not integrate into the default branch: it broke\nThe issue stays ACTIVE and its "
           "worktree/commit are preserved — fix the cause and land again. Nothing was marked done or torn down.\n"},
  };
  for (const auto& c : cases) {
    // The whole text is compared, so a stray line between head and tail fails too. The kind is
    // streamed as a number to identify the failing row.
    EXPECT_EQ(handlers::completion_block_text(block(c.kind), "X-7", "land", limits, "kestrune card"), c.head + tail)
        << static_cast<int>(c.kind);
  }

  // Without a scope view the scope kind has only the tail; without checks there is no list.
  auto bare = block(CompletionBlockKind::ScopeLimit);
  // With the list empty, its heading and the blank line before it must vanish as well, leaving
  // just the card line.
  bare.not_evaluated.clear();
  EXPECT_EQ(handlers::completion_block_text(bare, "X-7", "done", limits, "kestrune card"), "[X-7] kestrune card\n");
  // The category of an id without a hyphen is the whole id.
  bare.scope = gates::ScopeView{"BLOCK", 9, 2, {"a.rs"}, {"root"}};
  // `LOOSE` has no hyphen to cut at, so it is used whole as the category.
  const std::string text = handlers::completion_block_text(bare, "LOOSE", "done", limits, "card");
  EXPECT_NE(text.find("--category LOOSE --description-file"), std::string::npos) << text;
  // The limits come from the `limits` argument, whose last value is 8, and not from the scope
  // view.
  EXPECT_NE(text.find("(limit: 5 subsystems or 8 files)"), std::string::npos) << text;
  // The figures in parentheses come from the view's own counts, not from the list lengths: 9 files
  // are reported although one name is listed.
  EXPECT_NE(text.find("olvet done <NEW-ID>\n\nSubsystems touched (2): root\nFiles changed (9): a.rs\n"),
            std::string::npos)
      << text;
}

}  // namespace
