// Work a test starts in the background (the embedding tasks of its saves, the pushes of
// its store commits) ends before the test's repositories are removed, and before the
// next test starts: such work would find its repository gone half-way, would read the
// environment while the next test changes it, and would use what the exit destroys.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "src/model/git_remote/store.hpp"
#include "src/model/store_owner_embed.hpp"
#include "morvex/src/temp_repo.hpp"

namespace {

using namespace std::chrono_literals;

// Empty when everything ended, else what still runs.
const char* settle() {
  // Embedding starts no push, so this order leaves nothing behind.
  if (!olvet::model::store_owner::wait_for_embed_tasks(120s)) return "embedding tasks";
  if (!olvet::model::git_remote::store::wait_for_background_pushes(120s)) return "a background push";
  return nullptr;
}

struct SettleBackgroundWork : testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override {
    if (const char* running = settle()) {
      std::fprintf(stderr, "%s.%s left %s running after 120 s\n", test.test_suite_name(), test.name(), running);
    }
  }
  // A worker still waiting at the exit keeps its thread's data, which a leak check counts.
  void OnTestProgramEnd(const testing::UnitTest&) override { olvet::model::store_owner::end_embed_workers(); }
};

[[maybe_unused]] const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SettleBackgroundWork);
  morvex_test::before_removal = [] {
    if (const char* running = settle()) std::fprintf(stderr, "a test folder is removed with %s running\n", running);
  };
  return true;
}();

}  // namespace
