#pragma once
// The `plan` sub-commands: the active plan's entries, named plans and the bulk-change plan
// generator. Values stay as typed; the work-plan operations decide what they mean.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/src/cli_args.hpp"

namespace olvet::main_cli::main_cli_plan {

struct Show {
  friend bool operator==(const Show&, const Show&) = default;
};

struct Add {
  std::string id{};
  std::optional<std::string> after{};
  std::optional<std::string> before{};

  friend bool operator==(const Add&, const Add&) = default;
};

struct Move {
  std::string id{};
  std::optional<std::string> after{};
  std::optional<std::string> before{};

  friend bool operator==(const Move&, const Move&) = default;
};

struct Remove {
  std::string id{};

  friend bool operator==(const Remove&, const Remove&) = default;
};

struct Set {
  std::vector<std::string> ids{};

  friend bool operator==(const Set&, const Set&) = default;
};

struct Clear {
  friend bool operator==(const Clear&, const Clear&) = default;
};

struct Next {
  friend bool operator==(const Next&, const Next&) = default;
};

struct Populate {
  std::optional<std::string> labels{};

  friend bool operator==(const Populate&, const Populate&) = default;
};

struct Generate {
  std::string kind{};

  friend bool operator==(const Generate&, const Generate&) = default;
};

struct NewPlan {
  std::string name{};

  friend bool operator==(const NewPlan&, const NewPlan&) = default;
};

struct ListPlans {
  bool all = false;

  friend bool operator==(const ListPlans&, const ListPlans&) = default;
};

struct Use {
  std::string name{};

  friend bool operator==(const Use&, const Use&) = default;
};

struct Deactivate {
  friend bool operator==(const Deactivate&, const Deactivate&) = default;
};

struct Rename {
  std::string name{};

  friend bool operator==(const Rename&, const Rename&) = default;
};

struct Archive {
  std::string name{};

  friend bool operator==(const Archive&, const Archive&) = default;
};

struct Delete {
  std::string name{};

  friend bool operator==(const Delete&, const Delete&) = default;
};

struct DropPlan {
  std::string name{};

  friend bool operator==(const DropPlan&, const DropPlan&) = default;
};

struct Milestone {
  std::string plan{};
  std::optional<std::string> milestone{};  // absent clears the link

  friend bool operator==(const Milestone&, const Milestone&) = default;
};

// Hidden: `generate` with the kind "rebalance".
struct Rebalance {
  friend bool operator==(const Rebalance&, const Rebalance&) = default;
};

using PlanCommand = std::variant<Show, Add, Move, Remove, Set, Clear, Next, Populate, Generate, NewPlan, ListPlans,
                                 Use, Deactivate, Rename, Archive, Delete, DropPlan, Milestone, Rebalance>;

struct PlanArgs {
  PlanCommand command{};

  // Reads the chosen sub-command from the host's parse result.
  static base::cli_args::ReadResult<PlanArgs> from_arg_matches_mut(base::cli_args::Matches& matches);

  friend bool operator==(const PlanArgs&, const PlanArgs&) = default;
};

// Adds the nineteen sub-commands to the host and makes it require one (bare: its help).
base::cli_args::Command declare_plan_args(base::cli_args::Command host);


}  // namespace olvet::main_cli::main_cli_plan
