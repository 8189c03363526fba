#pragma once
// A function record with only the fields the line-based passes read, as the function
// extractor fills them.

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::test {

struct FunctionRecord {
  std::string name;
  std::optional<std::string> scope;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::uint64_t body_token_count = 0;
};

}  // namespace tarnwick::test
