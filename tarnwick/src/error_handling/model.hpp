#pragma once
// A place where code deals with a failure, and how it deals with it.

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::error_handling::model {

enum class ErrorHandlingCategory : std::uint8_t {
  Panic = 0,
  Swallowed = 1,
  Propagated = 2,
  Rethrown = 3,
  Continued = 4,
  Optional = 5,
};

struct ErrorHandlingSite {
  ErrorHandlingCategory category = ErrorHandlingCategory::Panic;
  std::string pattern;  // "rust.unwrap", "go.if_err_return", ...
  std::optional<std::string> function_name;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::uint64_t start_byte = 0;
  std::uint64_t end_byte = 0;

  friend bool operator==(const ErrorHandlingSite&, const ErrorHandlingSite&) = default;
};

}  // namespace tarnwick::error_handling::model
