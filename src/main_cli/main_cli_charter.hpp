#pragma once
// The `charter` sub-commands. Each field may come inline or from a file; choosing between
// the two and requiring a purpose belong to the charter handler.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "base/src/cli_args.hpp"

namespace olvet::main_cli::main_cli_charter {

// The eight fields of `Set` and `Edit`, each given inline or as a file.
#define OLVET_CHARTER_FIELDS                                          \
  std::optional<std::string> purpose{};                               \
  std::optional<std::filesystem::path> purpose_file{};                \
  std::optional<std::string> audience{};                              \
  std::optional<std::filesystem::path> audience_file{};               \
  std::optional<std::string> success{};                               \
  std::optional<std::filesystem::path> success_file{};                \
  std::optional<std::string> non_goals{};                             \
  std::optional<std::filesystem::path> non_goals_file{};

struct Set {
  OLVET_CHARTER_FIELDS

  friend bool operator==(const Set&, const Set&) = default;
};

struct Show {
  friend bool operator==(const Show&, const Show&) = default;
};

// The same eight fields as `Set`: only the given ones change.
struct Edit {
  OLVET_CHARTER_FIELDS

  friend bool operator==(const Edit&, const Edit&) = default;
};

#undef OLVET_CHARTER_FIELDS

using CharterCommand = std::variant<Set, Show, Edit>;

struct CharterArgs {
  CharterCommand command{};

  // Reads the chosen sub-command from the host's parse result.
  static base::cli_args::ReadResult<CharterArgs> from_arg_matches_mut(base::cli_args::Matches& matches);

  friend bool operator==(const CharterArgs&, const CharterArgs&) = default;
};

// Adds the three sub-commands to the host and makes it require one (bare: its help).
base::cli_args::Command declare_charter_args(base::cli_args::Command host);


}  // namespace olvet::main_cli::main_cli_charter
