// The library's test program. Clients start the resident owner as their own
// executable ("--path ROOT mcp-owner"), so this program is also the fixture's owner.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--path") == 0 && std::strcmp(argv[3], "mcp-owner") == 0) return 1;
  // Writes to a child that has gone fail instead of ending the test program.
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
