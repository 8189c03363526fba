#pragma once
// What the command-line operations print: whole texts, flushed at once, so lines of
// standard output and standard error keep their order when both go to one terminal.

#include <string_view>

namespace olvet::model::cli::console {

void print_out(std::string_view text);
void print_err(std::string_view text);

}  // namespace olvet::model::cli::console
