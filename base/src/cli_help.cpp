/*
 * Lays out the help page and usage line of a declared command as plain text. The page is built top
 * to bottom in one string: the intro text, the usage line, then the Commands, Arguments and
 * Options sections. Each section collects its rows first, because the column width depends on the
 * longest name, and is then measured and written in one go. The text of an argument's help cell is
 * assembled beforehand, so its default and possible values count towards the layout. White space
 * at both ends is trimmed only once everything is in place.
 */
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

// The views point into `text`, which must outlive them. Empty text gives no lines at all, while a
// final line feed gives a last empty one: "a\n" becomes "a" and "".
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

// The help text, the default and the possible values; the long form lists each value with
// its own help where one has any.
std::string arg_help(const Arg& arg, Form form) {
  std::string help(arg.help);
  auto append = [&](std::string_view part) {
    if (!help.empty()) help += ' ';
    help += part;
  };
  if (arg.default_value) append("[default: " + std::string(*arg.default_value) + "]");
  if (arg.possible_values.empty()) return help;
  const bool described = std::any_of(arg.possible_values.begin(), arg.possible_values.end(),
                                     [](const cli_args::PossibleValue& possible) { return !possible.help.empty(); });
  if (form == Form::Short || !described) {
    std::string names;
    for (const auto& possible : arg.possible_values) names += (names.empty() ? "" : ", ") + std::string(possible.value);
    append("[possible values: " + names + "]");
    return help;
  }
  // Pads after the colon so the value helps line up. With "strict" (6) as the longest value, "no"
  // (2) gets 6 - 2 + 1 = 5 spaces and "strict" gets one.
  std::size_t width = 0;
  for (const auto& possible : arg.possible_values) width = std::max(width, possible.value.size());
  if (!help.empty()) help += '\n';
  help += "Possible values:";
  for (const auto& possible : arg.possible_values) {
    help += "\n- " + std::string(possible.value) + ":";
    if (!possible.help.empty()) help += std::string(width - possible.value.size() + 1, ' ') + std::string(possible.help);
  }
  return help;
}

enum class Wide { NextLine, Overflow };

// Two columns. When a help line would run past the width, every help of the section moves to
// its own lines below the names, or (for command lists) the line runs on. Texts keep their
// own line breaks and are never re-wrapped.
void append_section(std::string& out, std::string_view heading, const std::vector<Row>& rows,
                    Wide wide = Wide::NextLine) {
  if (rows.empty()) return;
  std::size_t width = 0;
  for (const Row& row : rows) width = std::max(width, row.left.size());
  // One long line switches the whole section, so its rows stay uniform. With names up to 20 wide,
  // help starts after 2 + 20 + 2 = 24 columns; a line of 76 code points still fits and one of 77
  // does not.
  bool next_line = false;
  for (const Row& row : rows) {
    for (std::string_view line : lines_of(row.help)) {
      if (wide == Wide::NextLine && 2 + width + 2 + unicode::code_point_count(line) > kWidth) next_line = true;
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
      for (std::string_view line : lines) {
        if (!line.empty()) out += kNextLineIndent;
        out += std::string(line) + "\n";
      }
      // Blank lines only separate entries; the gap after the last one comes from the next
      // section's own leading line feed.
      if (r + 1 < rows.size()) out += '\n';
      continue;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The first line only fills up the name column, later ones start from the left edge. For
      // width 20 and a name of 6, the pads are 16 and 24, and both texts begin at column 24.
      const std::size_t pad = i == 0 ? width - row.left.size() + 2 : 2 + width + 2;
      if (i > 0) out += '\n';
      // Empty help lines get no padding, so they leave no trailing spaces.
      if (!lines[i].empty()) out += std::string(pad, ' ');
      out += lines[i];
    }
    out += '\n';
  }
}

}  // namespace

std::string usage_line(const Command& command, std::string_view path) {
  std::string out(path);
  out += " [OPTIONS]";
  // Only required options are spelled out; "[OPTIONS]" stands for the rest. Two passes put options
  // before positional words whatever their declaration order.
  for (const Arg& arg : command.args) {
    if (cli_args::is_option(arg) && arg.required && !arg.hidden) out += " " + cli_args::display_name(arg);
  }
  for (const Arg& arg : command.args) {
    if (!cli_args::is_positional(arg) || arg.hidden) continue;
    const std::string name = cli_args::value_name(arg);
    const std::string many = arg.kind == ArgKind::Positionals ? "..." : "";
    // A required `Positionals` argument named ID reads "<ID>...", an optional one "[ID]...".
    out += arg.required ? " <" + name + ">" + many : " [" + name + "]" + many;
  }
  if (!command.subcommands.empty() || command.help_subcommand) {
    out += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
  }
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
  if (command.help_subcommand) rows.push_back({"help", std::string(cli_args::kHelpSubcommandAbout)});
  // A long about text runs past the width here, so the command list keeps one row per command
  // unless a text has its own line breaks.
  append_section(out, "Commands", rows, Wide::Overflow);

  rows.clear();
  for (const Arg& arg : command.args) {
    if (cli_args::is_positional(arg) && !arg.hidden) rows.push_back({cli_args::display_name(arg), arg_help(arg, form)});
  }
  append_section(out, "Arguments", rows);

  rows.clear();
  for (const Arg& arg : command.args) {
    if (!cli_args::is_option(arg) || arg.hidden) continue;
    // The braces matter: they build the two characters "-x", where parentheses would read '-' as a
    // repeat count. Four spaces replace "-x, " when there is no short name, which keeps the long
    // names aligned.
    std::string left = arg.short_name != 0 ? std::string{'-', arg.short_name} + ", " : std::string("    ");
    rows.push_back({left + cli_args::display_name(arg), arg_help(arg, form)});
  }
  // These rows are not declared arguments, so they are added by hand after them; the Options
  // section is therefore never empty.
  rows.push_back({"-h, --help", "Print help"});
  if (!command.version.empty()) rows.push_back({"-V, --version", "Print version"});
  append_section(out, "Options", rows);

  // No blank line first, no white space last, one line feed at the end.
  std::string_view trimmed = unicode::trim_end_view(out);
  // Removes whole blank lines only, so the indent of the first line with text survives. `trimmed`
  // is a view of `out`, which must stay unchanged until the copy below.
  while (!trimmed.empty()) {
    const std::size_t end = trimmed.find('\n');
    if (end == std::string_view::npos || !unicode::is_blank(trimmed.substr(0, end))) break;
    trimmed.remove_prefix(end + 1);
  }
  return std::string(trimmed) + "\n";
}

}  // namespace base::cli_help
