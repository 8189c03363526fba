#pragma once
// The `comment` sub-commands: append to, list, edit and remove from an issue's thread. Only
// the index is checked here, as a number; the rest is the comment handler's.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "base/src/cli_args.hpp"

namespace olvet::main_cli::main_cli_comment {

struct Add {
  std::string id{};
  std::optional<std::string> text{};
  std::optional<std::string> text_file{};  // text: the handler reads the file
  std::optional<std::string> author{};

  friend bool operator==(const Add&, const Add&) = default;
};

struct List {
  std::string id{};

  friend bool operator==(const List&, const List&) = default;
};

struct Edit {
  std::string id{};
  std::size_t index = 0;  // from 0, oldest first
  std::optional<std::string> text{};
  std::optional<std::string> text_file{};

  friend bool operator==(const Edit&, const Edit&) = default;
};

struct Remove {
  std::string id{};
  std::size_t index = 0;

  friend bool operator==(const Remove&, const Remove&) = default;
};

using CommentCommand = std::variant<Add, List, Edit, Remove>;

struct CommentArgs {
  CommentCommand command{};

  // Reads the chosen sub-command from the host's parse result.
  static base::cli_args::ReadResult<CommentArgs> from_arg_matches_mut(base::cli_args::Matches& matches);

  friend bool operator==(const CommentArgs&, const CommentArgs&) = default;
};

// Adds the four sub-commands to the host and makes it require one (bare: its help).
base::cli_args::Command declare_comment_args(base::cli_args::Command host);


}  // namespace olvet::main_cli::main_cli_comment
