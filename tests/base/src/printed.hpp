#pragma once
// What a command-line operation printed on standard output and standard error, and the
// failure it returned, for tests that compare exact bytes.

#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "base/src/result.hpp"

namespace base_test {

struct Printed {
  std::string out;
  std::string err;
  std::string error;  // empty on success
};

template <class F>
Printed printed(F&& run) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::string error;
  if constexpr (std::is_void_v<decltype(run())>) {
    run();
  } else {
    const auto status = run();
    if (!status.ok()) error = status.message();
  }
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  return Printed{std::move(out), std::move(err), std::move(error)};
}

}  // namespace base_test
