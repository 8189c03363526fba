#pragma once
// The error of the map parser and validator, with its display texts: an I/O failure, a
// parse failure at a line, or the validator's list of findings.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/enum_words.hpp"

namespace morvex::error {

enum class Severity { Error, Warning };

// One finding of the map validator; the validate report shows all but the layer.
struct ValidationIssue {
  Severity severity = Severity::Error;
  std::string message;
  std::optional<std::string> file;
  std::optional<std::uint32_t> line;
  std::optional<std::uint8_t> layer;

  friend bool operator==(const ValidationIssue&, const ValidationIssue&) = default;
};

// An I/O failure, with the system's own text.
struct Io {
  std::string message;
  friend bool operator==(const Io&, const Io&) = default;
};

struct Parse {
  std::uint32_t line = 0;
  std::string message;
  friend bool operator==(const Parse&, const Parse&) = default;
};

struct Validation {
  std::vector<ValidationIssue> issues;
  friend bool operator==(const Validation&, const Validation&) = default;
};

using MorvexError = std::variant<Io, Parse, Validation>;

// "IO error: {}"; "Parse error at line {}: {}"; "Validation failed with {} issues:" and a
// line feed, then "  {severity}: {message}" and a line feed per issue.
std::string display(const MorvexError& error);

}  // namespace morvex::error

namespace base::enum_words {

template <>
struct EnumWords<morvex::error::Severity> {
  static constexpr std::string_view name = "Severity";
  static constexpr std::array<std::string_view, 2> words = {"Error", "Warning"};
};

}  // namespace base::enum_words
