/*
 * Works on the raw text, not a parsed document, so a file nested too deep can be refused, with its
 * line, before any recursive parsing.
 */
#include "morvex/src/config/toml_guard.hpp"

#include <fmt/format.h>

#include "base/src/toml_guard.hpp"

namespace morvex::config::toml_guard {

base::Status check_key_depth(std::string_view text, std::string_view file) {
  if (auto line = base::toml_guard::first_too_deep(text, kMaxKeyDepth)) {
    return base::error(fmt::format("{}:{}: keys nested more than {} levels deep; the file is not read", file, *line,
                                   kMaxKeyDepth));
  }
  return base::ok();
}

}  // namespace morvex::config::toml_guard
