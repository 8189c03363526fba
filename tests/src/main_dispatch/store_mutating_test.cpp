/*
 * Checks the answer store_mutating gives for the commands and subcommands of the command line. One
 * table pairs a sample of each command with the expected answer, and both tests walk it: the first
 * compares the answers, and the second compares the variant alternatives seen in the table with
 * the number each variant type declares. The second test gives the first its worth, because a
 * command added without a row would otherwise go unnoticed. The table is rebuilt on each call, so
 * the tests share no state.
 */
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "src/main_dispatch/main_dispatch.hpp"

namespace {

namespace c = olvet::main_cli::commands;
namespace p = olvet::main_cli::main_cli_plan;
namespace d = olvet::main_cli::main_cli_decision;
namespace m = olvet::main_cli::main_cli_milestone;
namespace v = olvet::main_cli::main_cli_version;
namespace ch = olvet::main_cli::main_cli_charter;
namespace e = olvet::main_cli::main_cli_epic;
namespace r = olvet::main_cli::main_cli_roadmap;
namespace pe = olvet::main_cli::main_cli_people;
namespace co = olvet::main_cli::main_cli_comment;
namespace ve = olvet::main_cli::main_cli_verification;
namespace bk = olvet::main_cli::main_cli_backup;
using olvet::main_cli::Commands;
using olvet::main_dispatch::store_mutating;

// name is used only in failure messages; the coverage test identifies a row by the variant index
// of its command, so a wrong name does not affect coverage. commits is the expected result of
// store_mutating.
struct Row {
  const char* name;
  Commands command;
  bool commits;
};

// These helpers wrap a subcommand into its top-level command. A call such as plan(p::Show{}) first
// converts the argument to the subcommand variant, then the outer braces build the command and the
// inner ones its args, whose command member receives the moved value.
c::Plan plan(p::PlanCommand command) { return c::Plan{{std::move(command)}}; }
c::Decision decision(d::DecisionCommand command) { return c::Decision{{std::move(command)}}; }
c::Milestone milestone(m::MilestoneCommand command) { return c::Milestone{{std::move(command)}}; }
c::Version version(v::VersionCommand command) { return c::Version{{std::move(command)}}; }
c::Charter charter(ch::CharterCommand command) { return c::Charter{{std::move(command)}}; }
c::People people(pe::PeopleCommand command) { return c::People{{std::move(command)}}; }
c::Comment comment(co::CommentCommand command) { return c::Comment{{std::move(command)}}; }

// Builds the table from default-constructed commands, so the expected answers rest on the type of
// the command and, for three of them, on the dry_run flag. Row order has no effect on either test.
std::vector<Row> rows() {
  // A dry run turns the answer from true to false for apply, batch and version bump. Each has a
  // plain row and a dry-run row, so both sides of the flag are checked.
  c::Apply apply_dry;
  apply_dry.dry_run = true;
  c::Batch batch_dry;
  batch_dry.dry_run = true;
  v::Bump bump_dry;
  bump_dry.dry_run = true;
  // The vector copies its elements out of the initializer list, so the command types must stay
  // copyable. A new command or subcommand needs at least one row here, and a second one if a flag
  // changes its answer.
  return {
      {"init", c::Init{}, false},
      {"reinstall", c::Reinstall{}, false},
      {"agent-guard", c::AgentGuard{}, false},
      {"enable", c::Enable{}, false},
      {"list", c::List{}, false},
      {"labels", c::Labels{}, false},
      {"files", c::Files{}, false},
      {"refs", c::Refs{}, false},
      {"show", c::Show{}, false},
      {"decline", c::Decline{}, true},
      {"supersede", c::Supersede{}, true},
      {"shelve", c::Shelve{}, true},
      {"new", c::New{}, true},
      {"decompose", c::Decompose{}, true},
      {"edit", c::Edit{}, true},
      {"move", c::Move{}, true},
      {"plan show", plan(p::Show{}), false},
      {"plan add", plan(p::Add{}), true},
      {"plan move", plan(p::Move{}), true},
      {"plan remove", plan(p::Remove{}), true},
      {"plan set", plan(p::Set{}), true},
      {"plan clear", plan(p::Clear{}), true},
      {"plan next", plan(p::Next{}), false},
      {"plan populate", plan(p::Populate{}), true},
      {"plan generate", plan(p::Generate{}), false},
      {"plan new-plan", plan(p::NewPlan{}), true},
      {"plan list-plans", plan(p::ListPlans{}), false},
      {"plan use", plan(p::Use{}), true},
      {"plan deactivate", plan(p::Deactivate{}), true},
      {"plan rename", plan(p::Rename{}), true},
      {"plan archive", plan(p::Archive{}), true},
      {"plan delete", plan(p::Delete{}), true},
      {"plan drop-plan", plan(p::DropPlan{}), true},
      // It saves the plans, so its change is committed like the other saving ones.
      {"plan milestone", plan(p::Milestone{}), true},
      {"plan rebalance", plan(p::Rebalance{}), false},
      {"apply", c::Apply{}, true},
      {"apply --dry-run", apply_dry, false},
      {"batch", c::Batch{}, true},
      {"batch --dry-run", batch_dry, false},
      {"lint", c::Lint{}, false},
      {"link", c::Link{}, true},
      {"relink", c::Relink{}, true},
      {"set", c::Set{}, true},
      {"rename-id", c::RenameId{}, true},
      {"help", c::Help{}, false},
      {"delete", c::Delete{}, true},
      {"split", c::Split{}, true},
      {"archive", c::Archive{}, true},
      {"start", c::Start{}, true},
      {"finish", c::Finish{}, true},
      {"handoff", c::Handoff{}, true},
      {"done", c::Done{}, true},
      {"hotfix", c::Hotfix{}, false},
      {"land", c::Land{}, true},
      {"restore", c::Restore{}, true},
      {"takeover", c::Takeover{}, true},
      {"gc", c::Gc{}, false},
      {"migrate-stores", c::MigrateStores{}, false},
      {"heatmap", c::Heatmap{}, false},
      {"dash", c::Dash{}, false},
      {"decision new", decision(d::New{}), true},
      {"decision list", decision(d::List{}), false},
      {"decision show", decision(d::Show{}), false},
      {"decision accept", decision(d::Accept{}), true},
      {"decision supersede", decision(d::Supersede{}), true},
      {"decision set", decision(d::Set{}), true},
      {"decision adr", decision(d::Adr{}), false},
      {"decision draft-issues", decision(d::DraftIssues{}), false},
      {"decision delete", decision(d::Delete{}), true},
      {"decision edit", decision(d::Edit{}), true},
      {"milestone new", milestone(m::New{}), true},
      {"milestone list", milestone(m::List{}), false},
      {"milestone show", milestone(m::Show{}), false},
      {"milestone close", milestone(m::Close{}), true},
      {"milestone link", milestone(m::Link{}), true},
      {"milestone check", milestone(m::Check{}), false},
      {"version get", version(v::Get{}), false},
      {"version bump", version(v::Bump{}), true},
      {"version bump --dry-run", version(bump_dry), false},
      {"version set-source", version(v::SetSource{}), true},
      {"version assess", version(v::Assess{}), true},
      {"verification configure", c::Verification{{ve::Configure{}}}, true},
      {"verification record", c::Verification{{ve::Record{}}}, true},
      {"verification waive", c::Verification{{ve::Waive{}}}, true},
      {"backup create", c::Backup{{bk::Create{}}}, false},
      {"backup restore", c::Backup{{bk::Restore{}}}, false},
      {"charter set", charter(ch::Set{}), true},
      {"charter show", charter(ch::Show{}), false},
      {"charter edit", charter(ch::Edit{}), true},
      {"epic new", c::Epic{{e::New{}}}, true},
      {"epic list", c::Epic{{e::List{}}}, false},
      {"epic show", c::Epic{{e::Show{}}}, false},
      {"roadmap show", c::Roadmap{{r::Show{}}}, false},
      // Always refused, so nothing follows it in practice.
      {"roadmap set", c::Roadmap{{r::Set{}}}, true},
      {"people add", people(pe::Add{}), true},
      {"people list", people(pe::List{}), false},
      {"people use", people(pe::Use{}), true},
      {"people whoami", people(pe::Whoami{}), false},
      // It commits by itself.
      {"people merge", people(pe::Merge{}), false},
      {"comment add", comment(co::Add{}), true},
      {"comment list", comment(co::List{}), false},
      {"comment edit", comment(co::Edit{}), true},
      {"comment remove", comment(co::Remove{}), true},
      {"status", c::Status{}, false},
      {"preflight", c::Preflight{}, false},
      {"export-architecture", c::ExportArchitecture{}, false},
      {"search-issues", c::SearchIssues{}, false},
      {"candidates", c::Candidates{}, false},
      {"doctor", c::Doctor{}, false},
      {"resolve-store", c::ResolveStore{}, false},
      {"brief", c::Brief{}, false},
      {"mcp", c::Mcp{}, false},
      {"serve", c::Serve{}, false},
      {"setup", c::Setup{}, false},
      {"mcp-owner", c::McpOwner{}, false},
  };
}

// EXPECT lets the loop run on after a mismatch, so one run lists each wrong answer, with the row
// name to tell them apart.
TEST(StoreMutatingTest, EveryCommandAndSubCommandHasItsAnswer) {
  for (const Row& row : rows()) EXPECT_EQ(store_mutating(row.command), row.commits) << row.name;
}

// Takes the expected count from the variant type at compile time. Adding an alternative raises the
// count by itself, and the coverage test then fails until the table has a row for it.
template <class Variant>
std::size_t alternatives() {
  return std::variant_size_v<Variant>;
}

// Gathers the distinct variant indexes found in the table. An index is always below the number of
// alternatives, so a set as large as that number must contain each of them.
TEST(StoreMutatingTest, TheTableCoversEveryCommandAndSubCommand) {
  // A set, because some alternatives have more than one row: apply and apply --dry-run share an
  // index and count once. Likewise the five version rows give four distinct subcommand indexes.
  std::set<std::size_t> commands;
  // Subcommand indexes are grouped by the word of their parent command, since index 0 of one
  // subcommand variant has nothing to do with index 0 of another.
  std::map<std::string, std::set<std::size_t>> subs;
  for (const Row& row : rows()) {
    commands.insert(row.command.index());
    std::visit(
        [&](const auto& cmd) {
          using T = std::decay_t<decltype(cmd)>;
          // The requires test picks out commands that have a subcommand variant in args.command.
          // For the others the branch is discarded at compile time, so they need neither that
          // member nor word. decay_t is needed because cmd is a const reference, and T::word must
          // name the plain type.
          if constexpr (requires { cmd.args.command.index(); }) subs[std::string(T::word)].insert(cmd.args.command.index());
        },
        row.command);
  }
  EXPECT_EQ(commands.size(), alternatives<Commands>());
  // Each key must equal the word of its command. Looking up an unknown key creates an empty set of
  // size 0, so a renamed word fails here instead of being skipped. A new command with subcommands
  // needs its own line in this list, because the loop above collects its indexes but compares
  // nothing.
  EXPECT_EQ(subs["plan"].size(), alternatives<p::PlanCommand>());
  EXPECT_EQ(subs["decision"].size(), alternatives<d::DecisionCommand>());
  EXPECT_EQ(subs["milestone"].size(), alternatives<m::MilestoneCommand>());
  EXPECT_EQ(subs["version"].size(), alternatives<v::VersionCommand>());
  EXPECT_EQ(subs["verification"].size(), alternatives<ve::VerificationCommand>());
  EXPECT_EQ(subs["backup"].size(), alternatives<bk::BackupCommand>());
  EXPECT_EQ(subs["charter"].size(), alternatives<ch::CharterCommand>());
  EXPECT_EQ(subs["epic"].size(), alternatives<e::EpicCommand>());
  EXPECT_EQ(subs["roadmap"].size(), alternatives<r::RoadmapCommand>());
  EXPECT_EQ(subs["people"].size(), alternatives<pe::PeopleCommand>());
  EXPECT_EQ(subs["comment"].size(), alternatives<co::CommentCommand>());
}

}  // namespace
