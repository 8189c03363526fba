#include "base/src/cli_help.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/src/unicode.hpp"

namespace base::cli_help {

namespace {

using cli_args::Arg;
using cli_args::ArgKind;
using cli_args::Command;

constexpr std::size_t kWidth = 100;
constexpr std::string_view kNextLineIndent = "          ";

struct Row {
  std::string left;
  std::string help;
};

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string arg_help(const Arg& arg) {
  std::string help(arg.help);
  if (arg.default_value) {
    if (!help.empty()) help += ' ';
    help += "[default: " + std::string(*arg.default_value) + "]";
  }
  return help;
}

// Two columns; when a help line would run past the width, every help of the section moves
// to its own lines below the names instead. Texts keep their own line breaks.
void append_section(std::string& out, std::string_view heading, const std::vector<Row>& rows) {
  if (rows.empty()) return;
  std::size_t width = 0;
  for (const Row& row : rows) width = std::max(width, row.left.size());
  bool next_line = false;
  for (const Row& row : rows) {
    for (std::string_view line : lines_of(row.help)) {
      if (2 + width + 2 + unicode::code_point_count(line) > kWidth) next_line = true;
    }
  }
  out += '\n';
  out += heading;
  out += ":\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    out += "  " + row.left;
    const auto lines = lines_of(row.help);
    if (next_line) {
      out += '\n';
      for (std::string_view line : lines) out += std::string(kNextLineIndent) + std::string(line) + "\n";
      if (r + 1 < rows.size()) out += '\n';
      continue;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::size_t pad = i == 0 ? width - row.left.size() + 2 : 2 + width + 2;
      if (i > 0) out += '\n';
      out += std::string(pad, ' ');
      out += lines[i];
    }
    out += '\n';
  }
}

}  // namespace

std::string usage_line(const Command& command, std::string_view path) {
  std::string out(path);
  out += " [OPTIONS]";
  for (const Arg& arg : command.args) {
    if (cli_args::is_option(arg) && arg.required) out += " " + cli_args::display_name(arg);
  }
  for (const Arg& arg : command.args) {
    if (cli_args::is_positional(arg)) out += " " + cli_args::display_name(arg);
  }
  if (!command.subcommands.empty()) out += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
  return out;
}

std::string render_help(const Command& command, std::string_view path, Form form) {
  std::string out;
  const std::string_view text = form == Form::Long && !command.long_help.empty() ? command.long_help : command.about;
  if (!text.empty()) {
    out += text;
    out += "\n\n";
  }
  out += "Usage: " + usage_line(command, path) + "\n";

  std::vector<Row> rows;
  for (const Command& sub : command.subcommands) {
    if (!sub.hidden) rows.push_back({std::string(sub.name), std::string(sub.about)});
  }
  append_section(out, "Commands", rows);

  rows.clear();
  for (const Arg& arg : command.args) {
    if (cli_args::is_positional(arg)) rows.push_back({cli_args::display_name(arg), arg_help(arg)});
  }
  append_section(out, "Arguments", rows);

  rows.clear();
  for (const Arg& arg : command.args) {
    if (!cli_args::is_option(arg)) continue;
    std::string left = arg.short_name != 0 ? std::string{'-', arg.short_name} + ", " : std::string("    ");
    rows.push_back({left + cli_args::display_name(arg), arg_help(arg)});
  }
  rows.push_back({"-h, --help", "Print help"});
  append_section(out, "Options", rows);

  // No blank line first, no white space last, one line feed at the end.
  const std::size_t first = out.find_first_not_of('\n');
  const std::size_t last = out.find_last_not_of(" \t\r\n");
  if (first == std::string::npos || last == std::string::npos) return "\n";
  return out.substr(first, last + 1 - first) + "\n";
}

}  // namespace base::cli_help
