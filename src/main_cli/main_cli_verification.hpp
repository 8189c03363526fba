#pragma once
// The `verification` sub-commands: the checks of an issue, one external result, and a
// waiver of one failed required check. Every text is passed on as typed.

#include <string>
#include <variant>
#include <vector>

#include "base/src/cli_args.hpp"

namespace olvet::main_cli::main_cli_verification {

struct Configure {
  std::string id{};
  std::vector<std::string> requirements{};  // "name:class" each, unsplit

  friend bool operator==(const Configure&, const Configure&) = default;
};

struct Record {
  std::string id{};
  std::string name{};
  bool passed = false;
  std::string commit{};
  std::string tree{};
  std::string evidence{};

  friend bool operator==(const Record&, const Record&) = default;
};

struct Waive {
  std::string id{};
  std::string name{};
  std::string commit{};
  std::string tree{};
  std::string failed_evidence{};
  std::string explanation{};
  std::string approved_by{};

  friend bool operator==(const Waive&, const Waive&) = default;
};

using VerificationCommand = std::variant<Configure, Record, Waive>;

struct VerificationArgs {
  VerificationCommand command{};

  // Reads the chosen sub-command from the host's parse result.
  static base::cli_args::ReadResult<VerificationArgs> from_arg_matches_mut(base::cli_args::Matches& matches);

  friend bool operator==(const VerificationArgs&, const VerificationArgs&) = default;
};

// Adds the three sub-commands to the host and makes it require one (bare: its help).
base::cli_args::Command declare_verification_args(base::cli_args::Command host);


}  // namespace olvet::main_cli::main_cli_verification
