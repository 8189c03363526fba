#pragma once
// A stand-in root holding the five sub-command groups and both query groups, with the
// helpers that parse a command line against it and read a group back.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/cli_args.hpp"
#include "src/main_cli/main_cli_charter.hpp"
#include "src/main_cli/main_cli_comment.hpp"
#include "src/main_cli/main_cli_decision.hpp"
#include "src/main_cli/main_cli_plan.hpp"
#include "src/main_cli/main_cli_query.hpp"
#include "src/main_cli/main_cli_verification.hpp"

namespace grammar_fixture {

using base::cli_args::Arg;
using base::cli_args::Command;
using base::cli_args::Matches;
using base::cli_args::Outcome;
using base::cli_args::ReadError;
using base::cli_args::Stream;

// The real global option comes with the top-level grammar; a plain one reaches the case
// "arguments but no sub-command".
inline constexpr Arg kPathArgs[] = {{.id = "path"}};

inline Command host(std::string_view name, std::string_view about) {
  Command command{.name = name, .about = about};
  command.args.assign(std::begin(kPathArgs), std::end(kPathArgs));
  return command;
}

inline constexpr Arg kListArgs[] = {{.id = "compact", .kind = base::cli_args::ArgKind::Flag}};

inline Command root() {
  using namespace olvet::main_cli;
  Command root{.name = "olvet", .about = "Stand-in root"};
  root.subcommands.push_back(main_cli_decision::declare_decision_args(host("decision", "Stand-in decision")));
  root.subcommands.push_back(main_cli_plan::declare_plan_args(host("plan", "Stand-in plan")));
  root.subcommands.push_back(
      main_cli_verification::declare_verification_args(host("verification", "Stand-in verification")));
  root.subcommands.push_back(main_cli_comment::declare_comment_args(host("comment", "Stand-in comment")));
  root.subcommands.push_back(main_cli_charter::declare_charter_args(host("charter", "Stand-in charter")));
  Command list{.name = "list"};
  list.args.assign(std::begin(kListArgs), std::end(kListArgs));
  list = main_cli_query::declare_issue_query_args(std::move(list));
  list.about = "Stand-in list";
  root.subcommands.push_back(std::move(list));
  Command move = main_cli_query::declare_bulk_query_args(Command{.name = "move"});
  move.about = "Stand-in move";
  root.subcommands.push_back(std::move(move));
  root.subcommands.push_back(main_cli_query::declare_bulk_query_args(Command{.name = "split"}));
  return root;
}

// The expected end of a parse that gives no value.
struct Usage {
  int status = 2;
  Stream stream = Stream::Stderr;
  std::string fragment{};  // a part of the printed text
};
inline Usage usage_error(std::string fragment) { return {2, Stream::Stderr, std::move(fragment)}; }
inline Usage help(std::string fragment) { return {0, Stream::Stdout, std::move(fragment)}; }

inline base::cli_args::ParseResult parse(std::string_view host, const std::vector<std::string>& words) {
  std::vector<std::string> argv{"olvet", std::string(host)};
  argv.insert(argv.end(), words.begin(), words.end());
  return base::cli_args::try_parse(root(), argv);
}

// Parses `host words...` and reads the host's group back with `read`.
template <class Args, class Read>
std::variant<Args, Outcome, ReadError> run(std::string_view host, const std::vector<std::string>& words, Read read) {
  auto result = parse(host, words);
  if (auto* outcome = std::get_if<Outcome>(&result)) return *outcome;
  auto sub = std::get<Matches>(result).take_subcommand();
  if (!sub) return base::cli_args::missing_subcommand();
  auto args = read(sub->matches);
  if (!args) return args.error();
  return std::move(*args);
}

inline std::string trace_of(std::string_view host, const std::vector<std::string>& words) {
  std::string out(host);
  for (const auto& w : words) out += " '" + w + "'";
  return out;
}

// One table row: the words after the host and either the command read or how the parse ends.
template <class Command>
struct Row {
  std::vector<std::string> words;
  std::variant<Command, Usage> expected;
};

template <class Args, class Command, class Read>
void check_rows(std::string_view host, const std::vector<Row<Command>>& rows, Read read) {
  for (const auto& row : rows) {
    SCOPED_TRACE(trace_of(host, row.words));
    auto got = run<Args>(host, row.words, read);
    ASSERT_FALSE(std::holds_alternative<ReadError>(got)) << std::get<ReadError>(got).message;
    if (auto* command = std::get_if<Command>(&row.expected)) {
      ASSERT_TRUE(std::holds_alternative<Args>(got)) << std::get<Outcome>(got).text;
      EXPECT_TRUE(std::get<Args>(got).command == *command) << "variant " << std::get<Args>(got).command.index();
      continue;
    }
    const Usage& want = std::get<Usage>(row.expected);
    ASSERT_TRUE(std::holds_alternative<Outcome>(got)) << "parsed where an outcome was expected";
    const Outcome& outcome = std::get<Outcome>(got);
    EXPECT_EQ(outcome.status, want.status);
    EXPECT_EQ(outcome.stream, want.stream);
    EXPECT_NE(outcome.text.find(want.fragment), std::string::npos) << outcome.text;
  }
}

// The help page of `host words... --help`, or of a bare host.
inline std::string help_text(std::string_view host, const std::vector<std::string>& words) {
  auto result = parse(host, words);
  if (!std::holds_alternative<Outcome>(result)) return {};
  return std::get<Outcome>(result).text;
}

// True when every fragment occurs in `text`, each after the one before.
inline ::testing::AssertionResult in_order(const std::string& text, const std::vector<std::string>& fragments) {
  std::size_t at = 0;
  for (const auto& fragment : fragments) {
    const std::size_t found = text.find(fragment, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing in order: " << fragment << "\n" << text;
    at = found + fragment.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace grammar_fixture
