#pragma once
// The `people` sub-commands: the shared people registry and the machine-local current person.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/src/cli_args.hpp"
#include "base/src/enum_words.hpp"

namespace olvet::main_cli::main_cli_people {

// Which record's profile values win a merge where both carry different non-empty ones.
enum class PersonProfilePreferenceArg { Source, Survivor };

struct Add {
  std::string user_id{};
  std::string name{};
  std::optional<std::string> avatar{};
  std::optional<std::string> title{};
  std::optional<std::string> bio{};

  friend bool operator==(const Add&, const Add&) = default;
};

struct List {
  friend bool operator==(const List&, const List&) = default;
};

struct Use {
  std::string user_id{};

  friend bool operator==(const Use&, const Use&) = default;
};

struct Whoami {
  friend bool operator==(const Whoami&, const Whoami&) = default;
};

struct Merge {
  std::string source_id{};
  std::string survivor_id{};
  PersonProfilePreferenceArg prefer = PersonProfilePreferenceArg::Source;

  friend bool operator==(const Merge&, const Merge&) = default;
};

using PeopleCommand = std::variant<Add, List, Use, Whoami, Merge>;

struct PeopleArgs {
  PeopleCommand command{};

  // Reads the chosen sub-command from the host's parse result.
  static base::cli_args::ReadResult<PeopleArgs> from_arg_matches_mut(base::cli_args::Matches& matches);

  friend bool operator==(const PeopleArgs&, const PeopleArgs&) = default;
};

// Adds the five sub-commands to the host and makes it require one (bare: its help).
base::cli_args::Command declare_people_args(base::cli_args::Command host);

}  // namespace olvet::main_cli::main_cli_people

namespace base::enum_words {

template <>
struct EnumWords<olvet::main_cli::main_cli_people::PersonProfilePreferenceArg> {
  static constexpr std::string_view name = "PersonProfilePreferenceArg";
  static constexpr std::array<std::string_view, 2> words = {"source", "survivor"};
};

}  // namespace base::enum_words
