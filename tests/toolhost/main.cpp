// The library's test program. Clients start the resident owner as their own
// executable ("--path ROOT mcp-owner"), so this program is also the fixture's owner.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/toolhost/fixture_server/fixture_config.hpp"

int main(int argc, char** argv) {
  // Started as an owner with other arguments, it must not run the tests: each would
  // start owners of its own.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "mcp-owner") != 0) continue;
    int code = 2;
    if (argc == 4 && i == 3 && std::strcmp(argv[1], "--path") == 0) code = toolhost_fixture::run_owner(argv[2]);
    std::fflush(nullptr);
    ::_exit(code);
  }
  // Owners the tests start and do not stop end on their own soon.
  ::setenv("FIXTURE_OWNER_IDLE_TIMEOUT_MS", "20000", 0);
  // Writes to a child that has gone fail instead of ending the test program.
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
