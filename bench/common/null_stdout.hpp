#pragma once
// Standard output on the null device while it lives, for benchmarks of commands that
// print their reports.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace olvet_bench {

struct NullStdout {
  int saved = -1;
  NullStdout() {
    std::fflush(stdout);
    saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, 1);
    ::close(null);
  }
  ~NullStdout() {
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
  }
  NullStdout(const NullStdout&) = delete;
  NullStdout& operator=(const NullStdout&) = delete;
};

}  // namespace olvet_bench
