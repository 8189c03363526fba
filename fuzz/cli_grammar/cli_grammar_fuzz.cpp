// Arbitrary argument lists (the input split at NUL bytes) against a root holding the five
// sub-command groups and both query groups. Every parse must either read back through the
// group's reading step without error, or end with help (0, standard output) or a usage error
// (2, standard error) whose text is valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/cli_args.hpp"
#include "base/src/unicode.hpp"
#include "src/main_cli/main_cli_charter.hpp"
#include "src/main_cli/main_cli_comment.hpp"
#include "src/main_cli/main_cli_decision.hpp"
#include "src/main_cli/main_cli_plan.hpp"
#include "src/main_cli/main_cli_query.hpp"
#include "src/main_cli/main_cli_verification.hpp"

namespace {

using namespace olvet::main_cli;
using base::cli_args::Arg;
using base::cli_args::Command;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

constexpr Arg kPathArgs[] = {{.id = "path"}};

Command host(std::string_view name) {
  Command command{.name = name, .about = "Host"};
  command.args.assign(std::begin(kPathArgs), std::end(kPathArgs));
  return command;
}

Command root() {
  Command root{.name = "olvet", .about = "Root"};
  root.subcommands.push_back(main_cli_decision::declare_decision_args(host("decision")));
  root.subcommands.push_back(main_cli_plan::declare_plan_args(host("plan")));
  root.subcommands.push_back(main_cli_verification::declare_verification_args(host("verification")));
  root.subcommands.push_back(main_cli_comment::declare_comment_args(host("comment")));
  root.subcommands.push_back(main_cli_charter::declare_charter_args(host("charter")));
  root.subcommands.push_back(main_cli_query::declare_issue_query_args(Command{.name = "list"}));
  root.subcommands.push_back(main_cli_query::declare_bulk_query_args(Command{.name = "move"}));
  return root;
}

template <class Result>
void must_read(const Result& result) {
  if (!result.ok()) finding("a parsed command line does not read back");
}

void read_back(base::cli_args::Matches& matches) {
  auto sub = matches.take_subcommand();
  if (!sub) return;
  base::cli_args::Matches& m = sub->matches;
  if (sub->name == "decision") return must_read(main_cli_decision::DecisionArgs::from_arg_matches_mut(m));
  if (sub->name == "plan") return must_read(main_cli_plan::PlanArgs::from_arg_matches_mut(m));
  if (sub->name == "verification") return must_read(main_cli_verification::VerificationArgs::from_arg_matches_mut(m));
  if (sub->name == "comment") return must_read(main_cli_comment::CommentArgs::from_arg_matches_mut(m));
  if (sub->name == "charter") return must_read(main_cli_charter::CharterArgs::from_arg_matches_mut(m));
  if (sub->name == "list") {
    (void)main_cli_query::build_issue_query(main_cli_query::read_issue_query_args(m));
    return;
  }
  if (sub->name == "move") {
    (void)main_cli_query::build_bulk_query(main_cli_query::read_bulk_query_args(m));
    return;
  }
  finding("a sub-command the root does not declare was matched");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Command grammar = root();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> argv;
  if (!input.empty()) {
    for (std::size_t start = 0;;) {
      const std::size_t nul = input.find('\0', start);
      argv.emplace_back(input.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
      if (nul == std::string_view::npos) break;
      start = nul + 1;
    }
  }
  auto result = base::cli_args::try_parse(grammar, argv);
  if (auto* matches = std::get_if<base::cli_args::Matches>(&result)) {
    read_back(*matches);
    return 0;
  }
  const auto& outcome = std::get<base::cli_args::Outcome>(result);
  const bool help = outcome.status == 0 && outcome.stream == base::cli_args::Stream::Stdout;
  const bool usage = outcome.status == 2 && outcome.stream == base::cli_args::Stream::Stderr;
  if (!help && !usage) finding("an outcome with another status or stream");
  if (outcome.text.empty()) finding("an outcome without a text");
  if (!base::unicode::is_valid_utf8(outcome.text)) finding("an outcome text that is not UTF-8");
  return 0;
}
