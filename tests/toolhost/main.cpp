// The library's test program. Clients start the resident owner as their own
// executable ("--path ROOT mcp-owner"), so this program is also the fixture's owner.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "tests/toolhost/fixture_server/fixture_config.hpp"

int main(int argc, char** argv) {
  // Started as an owner with other arguments, it must not run the tests: each would
  // start owners of its own.
  toolhost_fixture::run_owner_if_asked(argc, argv);
  // Owners the tests start and do not stop end on their own soon.
  ::setenv("FIXTURE_OWNER_IDLE_TIMEOUT_MS", "20000", 0);
  // Writes to a child that has gone fail instead of ending the test program.
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
