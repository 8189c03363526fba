#pragma once
// The two issue-query option groups: the full read-query set of `list` and the narrower
// bulk set of `move`, `split` and `archive`. Values are collected as typed (never split,
// trimmed or case-folded) and turned into an `IssueQuery`.

#include <optional>
#include <string>
#include <vector>

#include "base/src/cli_args.hpp"
#include "src/model/cli/query.hpp"

namespace olvet::main_cli::main_cli_query {

struct IssueQueryArgs {
  std::optional<std::string> filter{};
  std::vector<std::string> label{};
  std::vector<std::string> any_label{};
  std::vector<std::string> touches_file{};
  std::vector<std::string> links_to{};
  std::vector<std::string> depends_on{};
  std::optional<std::string> recorded_after{};
  std::optional<std::string> recorded_before{};
  std::optional<std::string> closed_after{};
  std::optional<std::string> closed_before{};
  std::vector<std::string> status{};
  std::optional<std::string> file{};  // `--document`, or its hidden alias `--file`
  std::vector<std::string> category{};

  friend bool operator==(const IssueQueryArgs&, const IssueQueryArgs&) = default;
};

struct BulkQueryArgs {
  std::optional<std::string> filter{};
  std::vector<std::string> label{};
  std::vector<std::string> any_label{};
  std::vector<std::string> status{};
  std::optional<std::string> file{};

  friend bool operator==(const BulkQueryArgs&, const BulkQueryArgs&) = default;
};

// Adds the thirteen options after the host's own; sets the group's about text and clears the
// long help, so a host that wants its own sets them afterwards.
base::cli_args::Command declare_issue_query_args(base::cli_args::Command host);
IssueQueryArgs read_issue_query_args(base::cli_args::Matches& matches);
model::cli::query::IssueQuery build_issue_query(const IssueQueryArgs& args);

// Adds the five options after the host's own; sets the group's about text and clears the
// long help, as for the read-query group.
base::cli_args::Command declare_bulk_query_args(base::cli_args::Command host);
BulkQueryArgs read_bulk_query_args(base::cli_args::Matches& matches);
// Only text, labels, statuses and document; the other criteria stay empty.
model::cli::query::IssueQuery build_bulk_query(const BulkQueryArgs& args);

}  // namespace olvet::main_cli::main_cli_query
