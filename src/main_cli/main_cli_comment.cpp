/*
 * Declares the four `comment` sub-commands and turns a parsed one into a CommentCommand. The
 * tables fix the order of the positionals, and read_command fetches the values by id, so an id
 * must be spelled alike in both. Issues and comments are not looked up.
 */
#include "src/main_cli/main_cli_comment.hpp"

#include <cstdint>
#include <string_view>
#include <utility>

#include "src/main_cli/main_cli_groups.hpp"

namespace olvet::main_cli::main_cli_comment {

namespace {

using base::cli_args::Arg;
using base::cli_args::ArgKind;
using base::cli_args::Command;
using base::cli_args::Reader;
using base::cli_args::ValueType;
using main_cli_groups::positional;
using main_cli_groups::sub_command;

// On a target with a 32-bit std::size_t the build stops here, so a large index cannot be cut short
// on its way into the struct.
static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "an index is read as a 64-bit count");

constexpr std::string_view kIdHelp = "Issue id (e.g. FEAT-05)";
// Shared by `edit` and `remove`, so that both count alike: 0 is the oldest comment. Whether a
// comment exists at that index is not known at this stage.
constexpr Arg kIndex{.id = "index",
                     .kind = ArgKind::Positional,
                     .type = ValueType::Size,
                     .required = true,
                     .help = "Zero-based comment index, oldest first (from `comment list`)"};

constexpr Arg kAddArgs[] = {
    positional("id", kIdHelp),
    {.id = "text", .kind = ArgKind::Positional, .help = "Comment text. Omit when using --text-file"},
    {.id = "text_file", .help = "Read comment text from a file instead of the positional argument"},
    {.id = "author", .help = "Author person user_id. Defaults to the issue owner"},
};
constexpr Arg kListArgs[] = {positional("id", kIdHelp)};
// Positionals are matched in table order, as in `comment edit FEAT-05 0 "New text"`. The text may
// be left out, so it has to stay behind the two required ones.
constexpr Arg kEditArgs[] = {
    positional("id", kIdHelp),
    kIndex,
    {.id = "text", .kind = ArgKind::Positional, .help = "New comment text. Omit when using --text-file"},
    {.id = "text_file", .help = "Read new comment text from a file instead of the positional argument"},
};
constexpr Arg kRemoveArgs[] = {positional("id", kIdHelp), kIndex};

std::optional<CommentCommand> read_command(std::string_view name, Reader& r) {
  if (name == "add") {
    // Text and text file are both optional and do not exclude each other, so the handler may get
    // both, one or neither.
    return Add{r.text("id"), r.optional_text("text"), r.optional_text("text_file"), r.optional_text("author")};
  }
  if (name == "list") return List{r.text("id")};
  if (name == "edit") {
    return Edit{r.text("id"), r.size("index"), r.optional_text("text"), r.optional_text("text_file")};
  }
  if (name == "remove") return Remove{r.text("id"), r.size("index")};
  return std::nullopt;
}

}  // namespace

Command declare_comment_args(Command host) {
  return main_cli_groups::host_group(
      std::move(host), "CommentArgs", sub_command("add", "Add", "Append a comment/note to an issue", kAddArgs),
      sub_command("list", "List", "List the comment thread on an issue", kListArgs),
      sub_command("edit", "Edit", "Edit a comment by its index (see `comment list`)", kEditArgs),
      sub_command("remove", "Remove", "Remove a comment by its index (see `comment list`)", kRemoveArgs));
}

base::cli_args::ReadResult<CommentArgs> CommentArgs::from_arg_matches_mut(base::cli_args::Matches& matches) {
  return main_cli_groups::read_group<CommentArgs>(matches, read_command);
}

}  // namespace olvet::main_cli::main_cli_comment
