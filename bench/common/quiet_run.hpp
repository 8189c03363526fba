#pragma once
// While alive: standard output and error on the null device (a command's report and
// warnings), and a PATH of one folder, so that only the helpers put there run (git
// alone keeps the embedding helper away).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace olvet_bench {

struct QuietRun {
  int saved_out = ::dup(1);
  int saved_err = ::dup(2);
  std::string saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";

  explicit QuietRun(const std::filesystem::path& bin) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(null);
    ::setenv("PATH", bin.c_str(), 1);
  }
  ~QuietRun() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    ::setenv("PATH", saved_path.c_str(), 1);
  }
  QuietRun(const QuietRun&) = delete;
  QuietRun& operator=(const QuietRun&) = delete;
};

}  // namespace olvet_bench
