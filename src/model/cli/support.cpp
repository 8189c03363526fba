/*
 * Turns typed words into enum values by trimming them and comparing without regard to ASCII case;
 * an unknown section word falls back to the default, while an unknown status word is an error.
 */
#include "src/model/cli/support.hpp"

#include <fmt/format.h>

#include "base/src/unicode.hpp"

namespace olvet::model::cli {

SectionMode SectionMode::from_str(std::string_view text) {
  const std::string_view word = base::unicode::trim_view(text);
  if (base::unicode::ascii_iequals(word, "document")) return SectionMode{Document};
  return SectionMode{Default};
}

}  // namespace olvet::model::cli

namespace olvet::model::cli::support {

base::Result<model_types::Status> parse_cli_status(std::string_view text) {
  const std::string word = base::unicode::ascii_lower(base::unicode::trim_view(text));
  if (word == "active") return model_types::Status::Active;
  if (word == "backlog") return model_types::Status::Backlog;
  if (word == "done") return model_types::Status::Done;
  // The untrimmed input is quoted, so " Open " appears with its spaces and capital.
  return base::error(fmt::format("Invalid status '{}': expected active, backlog, or done", text));
}

}  // namespace olvet::model::cli::support
