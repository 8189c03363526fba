#pragma once
// How many texts this test program has handed to a tree-sitter parser (memo hits do not
// reach it): lets a test prove that a pipeline parses each file once. The program is
// linked with the parser's entry wrapped (CMakeLists.txt), and the wrapper counts.

#include <cstdint>

namespace morvex_test {

std::uint64_t parse_count();

}  // namespace morvex_test
