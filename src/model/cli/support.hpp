#pragma once
// Small parsers of command-line values that the command line, the batch files and the
// tools share.

#include <string_view>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::cli {

// The issue list's grouping: by document, or the default (by status).
struct SectionMode {
  enum Value { Default, Document };
  Value value = Default;

  // Document for the word "document" (trimmed, ASCII case ignored); Default otherwise.
  static SectionMode from_str(std::string_view text);
  friend bool operator==(const SectionMode&, const SectionMode&) = default;
};

}  // namespace olvet::model::cli

namespace olvet::model::cli::support {

// "active", "backlog" or "done", trimmed, ASCII case ignored; the error shows the text as passed.
base::Result<model_types::Status> parse_cli_status(std::string_view text);

}  // namespace olvet::model::cli::support
