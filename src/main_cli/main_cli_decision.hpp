#pragma once
// The `decision` sub-commands: their declaration on the host command and the reading of a
// parsed invocation into one `DecisionCommand`. Values stay as typed; the handler checks them.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "base/src/cli_args.hpp"

namespace olvet::main_cli::main_cli_decision {

using OptionalPath = std::optional<std::filesystem::path>;

// Each section as text or as the path of a file holding it; the handler refuses a section given both ways.
#define OLVET_DECISION_SECTIONS                                                       \
  std::optional<std::string> decision{};                                              \
  OptionalPath decision_file{};                                                       \
  std::optional<std::string> problem{};                                               \
  OptionalPath problem_file{};                                                        \
  std::optional<std::string> scope{};                                                 \
  OptionalPath scope_file{};                                                          \
  std::optional<std::string> rule{};                                                  \
  OptionalPath rule_file{};                                                           \
  std::optional<std::string> consequences{};                                          \
  OptionalPath consequences_file{};                                                   \
  std::optional<std::string> alternatives_rejected{};                                 \
  OptionalPath alternatives_rejected_file{};                                          \
  std::optional<std::string> operational_impact{};                                    \
  OptionalPath operational_impact_file{};                                             \
  std::optional<std::string> supporting_note{};                                       \
  OptionalPath supporting_note_file{};

struct New {
  std::string title{};
  OLVET_DECISION_SECTIONS
  std::optional<std::string> issues{};
  std::optional<std::string> files{};
  std::optional<std::string> tags{};
  std::string status{};

  friend bool operator==(const New&, const New&) = default;
};

struct List {
  std::optional<std::string> label{};
  std::optional<std::string> text{};

  friend bool operator==(const List&, const List&) = default;
};

struct Show {
  std::string id{};

  friend bool operator==(const Show&, const Show&) = default;
};

struct Accept {
  std::string id{};

  friend bool operator==(const Accept&, const Accept&) = default;
};

struct Supersede {
  std::string superseded{};
  std::string new_{};  // the argument `new`
  std::string reason{};

  friend bool operator==(const Supersede&, const Supersede&) = default;
};

struct Set {
  std::string id{};
  std::string status{};

  friend bool operator==(const Set&, const Set&) = default;
};

struct Adr {
  std::string id{};

  friend bool operator==(const Adr&, const Adr&) = default;
};

struct DraftIssues {
  std::string id{};
  std::string category{};
  std::string document{};
  bool allow_non_accepted = false;

  friend bool operator==(const DraftIssues&, const DraftIssues&) = default;
};

struct Delete {
  std::string id{};
  bool confirm = false;

  friend bool operator==(const Delete&, const Delete&) = default;
};

struct Edit {
  std::string id{};
  std::optional<std::string> title{};
  OLVET_DECISION_SECTIONS
  std::optional<std::string> tags{};
  std::optional<std::string> issues{};
  std::optional<std::string> files{};

  friend bool operator==(const Edit&, const Edit&) = default;
};

#undef OLVET_DECISION_SECTIONS

using DecisionCommand = std::variant<New, List, Show, Accept, Supersede, Set, Adr, DraftIssues, Delete, Edit>;

struct DecisionArgs {
  DecisionCommand command{};

  // Reads the chosen sub-command from the host's parse result.
  static base::cli_args::ReadResult<DecisionArgs> from_arg_matches_mut(base::cli_args::Matches& matches);

  friend bool operator==(const DecisionArgs&, const DecisionArgs&) = default;
};

// Adds the ten sub-commands to the host and makes it require one (bare: its help).
base::cli_args::Command declare_decision_args(base::cli_args::Command host);


}  // namespace olvet::main_cli::main_cli_decision
