/*
 * Writes the given bytes by length, adding no line feed, and flushes the stream before returning.
 */
#include "src/model/cli/console.hpp"

#include <cstdio>

namespace olvet::model::cli::console {

void print_out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void print_err(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace olvet::model::cli::console
