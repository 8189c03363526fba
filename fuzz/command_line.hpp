// What the command-line fuzz targets share: the argument list, the input split at NUL
// bytes, and the check of a parse that ended in an outcome.

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/cli_args.hpp"
#include "base/src/unicode.hpp"

namespace fuzz_input {

// Appends the pieces of `bytes` between NUL bytes to `words`, in order, empty pieces
// included; an empty input appends nothing.
inline void append_nul_separated(std::string_view bytes, std::vector<std::string>& words) {
  if (bytes.empty()) return;
  for (std::size_t start = 0;;) {
    const std::size_t nul = bytes.find('\0', start);
    words.emplace_back(bytes.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) return;
    start = nul + 1;
  }
}

// Why a parser outcome is wrong, or null: help or the version (0, standard output) and a
// usage error or a bare group's help (2, standard error), each a whole UTF-8 text.
inline const char* outcome_fault(const base::cli_args::Outcome& outcome) {
  const bool shown = outcome.status == 0 && outcome.stream == base::cli_args::Stream::Stdout;
  const bool refused = outcome.status == 2 && outcome.stream == base::cli_args::Stream::Stderr;
  if (!shown && !refused) return "an outcome with another status or stream";
  if (outcome.text.empty() || outcome.text.back() != '\n') return "an outcome without a whole text";
  if (!base::unicode::is_valid_utf8(outcome.text)) return "an outcome text that is not UTF-8";
  return nullptr;
}

}  // namespace fuzz_input
