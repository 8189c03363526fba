#pragma once
// What a command-line operation printed, for olvet's command tests (the helper lives with
// the base tests, so that every layer's tests can use it).

#include "tests/base/src/printed.hpp"

namespace cli_test {
using base_test::Printed;
using base_test::printed;
}  // namespace cli_test
