// The test programs' main. Store owners leave detached threads behind (the embedding
// worker, background pushes) that may still load or save a project when the last test
// returns; destroying the statics they read under them made a test program fail or
// hang at exit now and then. A test program ends the way `olvet` does, with _exit,
// after the sanitizers' leak check that exit would have run.

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define OLVET_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OLVET_LEAK_CHECK 1
#endif
#endif

#ifdef OLVET_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
#ifdef OLVET_LEAK_CHECK
  // Ends the process with the sanitizer's exit code when it finds a leak.
  __lsan_do_leak_check();
#endif
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(status);
}
