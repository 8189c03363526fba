#pragma once
// Help pages and usage lines of declared commands: plain text laid out for 100 columns,
// hidden entries left out, declared texts never re-wrapped.

#include <string>
#include <string_view>

#include "base/src/cli_args.hpp"

namespace base::cli_help {

enum class Form {
  Short,  // `-h`: the about text
  Long,   // `--help`: the long help, or the about text where there is none
};

// The help page of `command`; `path` names it from the program on ("olvet decision new").
// No blank line starts it and exactly one line feed ends it.
std::string render_help(const cli_args::Command& command, std::string_view path, Form form);

// "olvet plan add [OPTIONS] <ID>"
std::string usage_line(const cli_args::Command& command, std::string_view path);

}  // namespace base::cli_help
