#include "src/main_dispatch/main_dispatch.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/src/owned_fd.hpp"
#include "src/main_dispatch/agent_brief.hpp"
#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/handlers/handlers_admin.hpp"
#include "src/main_dispatch/handlers/handlers_agent.hpp"
#include "src/main_dispatch/handlers/handlers_charter.hpp"
#include "src/main_dispatch/handlers/handlers_decisions.hpp"
#include "src/main_dispatch/handlers/handlers_lifecycle.hpp"
#include "src/main_dispatch/handlers/handlers_linked.hpp"
#include "src/main_dispatch/handlers/handlers_preflight.hpp"
#include "src/main_dispatch/handlers/handlers_release.hpp"
#include "src/main_dispatch/handlers/handlers_new.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/mcp/mod.hpp"
#include "src/mcp/probe.hpp"
#include "src/mcp/setup.hpp"
#include "src/model/cli/input_replay.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_ids.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/service/renumber.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/rewound_origin.hpp"
#include "src/model/workspace/store_adoption.hpp"
#include "src/model/write_turn.hpp"
#include "src/model/store_owner_embed.hpp"
#include "src/ui/dashboard.hpp"

namespace olvet::main_dispatch {

namespace fs = std::filesystem;
namespace c = main_cli::commands;
namespace query = main_cli::main_cli_query;
using entry::print_err;
using entry::print_out;
using handlers::HandlerExit;
namespace service_ids = model::service::renumber;

namespace {

int not_available(std::string_view name) {
  print_err(not_available_line(name));
  return 2;
}

template <class Command>
int not_available() {
  return not_available(Command::word);
}

HandlerExit run_help(const main_cli::HelpArgs& args) {
  auto text = args.all ? main_cli::render_all_help() : main_cli::render_help(args.command, args.subcommands);
  if (!text) {
    print_err("Error: " + text.message() + "\n");
    return 1;
  }
  print_out(*text);
  return 0;
}

// The workspace root for the `--path` value. Parents are taken from the path's text, so a
// relative start such as "." has none: when nothing holds a store there, the search runs
// again from the absolute start, which finds the store of an enclosing folder.
fs::path discover(const fs::path& start) {
  fs::path root = model::model_paths::discover_root(start);
  if (model::model_paths::store_present(root) || start.is_absolute()) return root;
  std::error_code ec;
  const fs::path absolute = fs::absolute(start, ec);
  if (ec) return root;
  fs::path found = model::model_paths::discover_root(absolute);
  return model::model_paths::store_present(found) ? found : root;
}

// Stage 1: the commands served before root discovery; nothing for every other command.
std::optional<int> run_early(const main_cli::Cli& cli) {
  const auto& command = *cli.command;
  if (std::holds_alternative<c::Init>(command)) return handlers::run_init(cli).code;
  if (const auto* reinstall = std::get_if<c::Reinstall>(&command)) return handlers::run_reinstall(reinstall->path).code;
  if (const auto* guard = std::get_if<c::AgentGuard>(&command)) return handlers::run_agent_guard(*guard).code;
  if (const auto* enable = std::get_if<c::Enable>(&command)) return handlers::run_enable(cli.path, *enable).code;
  if (const auto* help = std::get_if<c::Help>(&command)) return run_help(help->args).code;
  if (std::holds_alternative<c::Brief>(command)) {
    const model::workspace::store_adoption::Adopted adopted(cli.path);
    print_out(agent_brief(discover(cli.path)));
    return 0;
  }
  return std::nullopt;
}

// Stage 3: the tool-server modes, after discovery and never committed.
std::optional<int> run_server_mode(const fs::path& root, const main_cli::Commands& command) {
  if (const auto* mcp = std::get_if<c::Mcp>(&command)) return mcp->hub ? mcp::run_hub_stdio(root) : mcp::run_server(root);
  if (const auto* serve = std::get_if<c::Serve>(&command)) {
    if (serve->check) return mcp::probe::run_check_command(serve->port);
    if (serve->install_service || serve->uninstall_service) {
      return mcp::run_service_command(root, serve->port, serve->install_service);
    }
    return mcp::run_http_server(root, serve->port);
  }
  if (const auto* setup = std::get_if<c::Setup>(&command)) {
    if (setup->user) return mcp::setup::run_setup_command(root);
    print_err(kSetupNeedsUser);
    return 2;
  }
  if (std::holds_alternative<c::McpOwner>(command)) return mcp::run_owner_server(root);
  return std::nullopt;
}

template <class... Yes, class Variant>
bool one_of(const Variant& value) {
  return (std::holds_alternative<Yes>(value) || ...);
}

// One case per command: a command added to the grammar does not compile without its row.
struct MutatingRow {
  bool operator()(const c::Init&) const { return false; }
  bool operator()(const c::Reinstall&) const { return false; }
  bool operator()(const c::AgentGuard&) const { return false; }
  bool operator()(const c::Enable&) const { return false; }
  bool operator()(const c::List&) const { return false; }
  bool operator()(const c::Labels&) const { return false; }
  bool operator()(const c::Files&) const { return false; }
  bool operator()(const c::Refs&) const { return false; }
  bool operator()(const c::Show&) const { return false; }
  bool operator()(const c::Decline&) const { return true; }
  bool operator()(const c::Supersede&) const { return true; }
  bool operator()(const c::Shelve&) const { return true; }
  bool operator()(const c::New&) const { return true; }
  bool operator()(const c::Decompose&) const { return true; }
  bool operator()(const c::Edit&) const { return true; }
  bool operator()(const c::Move&) const { return true; }
  bool operator()(const c::Plan& plan) const {
    namespace p = main_cli::main_cli_plan;
    // `milestone` saves the plans too, so it is committed like the others.
    return one_of<p::Add, p::Move, p::Remove, p::Set, p::Clear, p::Populate, p::NewPlan, p::Use, p::Deactivate,
                  p::Rename, p::Archive, p::Delete, p::DropPlan, p::Milestone>(plan.args.command);
  }
  bool operator()(const c::Apply& apply) const { return !apply.dry_run; }
  bool operator()(const c::Batch& batch) const { return !batch.dry_run; }
  bool operator()(const c::Lint&) const { return false; }
  bool operator()(const c::Link&) const { return true; }
  bool operator()(const c::Relink&) const { return true; }
  bool operator()(const c::Set&) const { return true; }
  bool operator()(const c::RenameId&) const { return true; }
  bool operator()(const c::Help&) const { return false; }
  bool operator()(const c::Delete&) const { return true; }
  bool operator()(const c::Split&) const { return true; }
  bool operator()(const c::Archive&) const { return true; }
  bool operator()(const c::Start&) const { return true; }
  bool operator()(const c::Finish&) const { return true; }
  bool operator()(const c::Handoff&) const { return true; }
  bool operator()(const c::Done&) const { return true; }
  bool operator()(const c::Hotfix&) const { return false; }  // commits by itself
  bool operator()(const c::Land&) const { return true; }
  bool operator()(const c::Restore&) const { return true; }
  bool operator()(const c::Takeover&) const { return true; }
  bool operator()(const c::Gc&) const { return false; }
  bool operator()(const c::MigrateStores&) const { return false; }
  bool operator()(const c::Heatmap&) const { return false; }
  bool operator()(const c::Dash&) const { return false; }
  bool operator()(const c::Decision& decision) const {
    namespace d = main_cli::main_cli_decision;
    return one_of<d::New, d::Accept, d::Supersede, d::Set, d::Delete, d::Edit>(decision.args.command);
  }
  bool operator()(const c::Milestone& milestone) const {
    namespace m = main_cli::main_cli_milestone;
    return one_of<m::New, m::Close, m::Link>(milestone.args.command);
  }
  bool operator()(const c::Version& version) const {
    namespace v = main_cli::main_cli_version;
    if (const auto* bump = std::get_if<v::Bump>(&version.args.command)) return !bump->dry_run;
    return one_of<v::SetSource, v::Assess>(version.args.command);
  }
  bool operator()(const c::Verification&) const { return true; }
  bool operator()(const c::Backup&) const { return false; }
  bool operator()(const c::Charter& charter) const {
    namespace ch = main_cli::main_cli_charter;
    return one_of<ch::Set, ch::Edit>(charter.args.command);
  }
  bool operator()(const c::Epic& epic) const {
    return one_of<main_cli::main_cli_epic::New>(epic.args.command);
  }
  bool operator()(const c::Roadmap& roadmap) const {
    return one_of<main_cli::main_cli_roadmap::Set>(roadmap.args.command);
  }
  bool operator()(const c::People& people) const {
    namespace pe = main_cli::main_cli_people;
    // `merge` commits by itself.
    return one_of<pe::Add, pe::Use>(people.args.command);
  }
  bool operator()(const c::Comment& comment) const {
    namespace co = main_cli::main_cli_comment;
    return one_of<co::Add, co::Edit, co::Remove>(comment.args.command);
  }
  bool operator()(const c::Status&) const { return false; }
  bool operator()(const c::Preflight&) const { return false; }
  bool operator()(const c::ExportArchitecture&) const { return false; }
  bool operator()(const c::SearchIssues&) const { return false; }
  bool operator()(const c::Candidates&) const { return false; }
  bool operator()(const c::Doctor&) const { return false; }
  bool operator()(const c::ResolveStore&) const { return false; }
  bool operator()(const c::Brief&) const { return false; }
  bool operator()(const c::Mcp&) const { return false; }
  bool operator()(const c::Serve&) const { return false; }
  bool operator()(const c::Setup&) const { return false; }
  bool operator()(const c::McpOwner&) const { return false; }
};

// One case per command. The early and server commands never reach it; their rows answer
// as the earlier stages do.
struct Route {
  const fs::path& root;

  HandlerExit operator()(const c::Init&) const { return not_available<c::Init>(); }
  HandlerExit operator()(const c::Reinstall& args) const { return handlers::run_reinstall(args.path); }
  HandlerExit operator()(const c::AgentGuard& args) const { return handlers::run_agent_guard(args); }
  HandlerExit operator()(const c::Enable& args) const { return handlers::run_enable(root, args); }
  HandlerExit operator()(const c::List& args) const {
    return handlers::run_list(root, args.group_by, args.compact, args.linked, query::build_issue_query(args.query));
  }
  HandlerExit operator()(const c::Labels&) const { return handlers::run_labels(root); }
  HandlerExit operator()(const c::Files&) const { return handlers::run_files(root); }
  HandlerExit operator()(const c::Refs& args) const { return handlers::run_refs(root, args.kind); }
  HandlerExit operator()(const c::Show& args) const { return handlers::run_show(root, args.id); }
  HandlerExit operator()(const c::Decline& args) const { return handlers::run_decline(root, args.id, args.reason); }
  HandlerExit operator()(const c::Supersede& args) const {
    return handlers::run_supersede(root, args.id, args.replacement, args.reason);
  }
  HandlerExit operator()(const c::Shelve& args) const { return handlers::run_shelve(root, args.id, args.reason); }
  HandlerExit operator()(const c::New& args) const { return handlers::handlers_new::run_new(root, args); }
  HandlerExit operator()(const c::Decompose& args) const { return handlers::handlers_new::run_decompose(root, args); }
  HandlerExit operator()(const c::Edit& args) const { return handlers::run_edit(root, args); }
  HandlerExit operator()(const c::Move& args) const {
    return handlers::run_move(root, args.ids, args.to, query::build_bulk_query(args.query));
  }
  HandlerExit operator()(const c::Plan& args) const { return handlers::run_plan(root, args.args.command); }
  HandlerExit operator()(const c::Apply& args) const { return handlers::run_apply(root, args.plan, args.dry_run); }
  HandlerExit operator()(const c::Batch& args) const { return handlers::run_batch(root, args.file, args.dry_run); }
  HandlerExit operator()(const c::Lint& args) const { return handlers::run_lint(root, args.strict); }
  HandlerExit operator()(const c::Link& args) const { return handlers::handlers_linked::run_link(root, args); }
  HandlerExit operator()(const c::Relink& args) const {
    return handlers::handlers_linked::run_relink(root, args.key, args.new_path);
  }
  HandlerExit operator()(const c::Set& args) const { return handlers::run_set(root, args.id, args.status); }
  HandlerExit operator()(const c::RenameId& args) const { return handlers::run_rename_id(root, args.old, args.new_); }
  HandlerExit operator()(const c::Help& args) const { return run_help(args.args); }
  HandlerExit operator()(const c::Delete& args) const { return handlers::run_delete(root, args.id, args.force); }
  HandlerExit operator()(const c::Split& args) const {
    return handlers::run_split_or_archive(root, {}, args.to, query::build_bulk_query(args.query), false);
  }
  HandlerExit operator()(const c::Archive& args) const {
    return handlers::run_split_or_archive(root, {}, args.to, query::build_bulk_query(args.query), true);
  }
  HandlerExit operator()(const c::Start& args) const { return handlers::run_start(root, args.id); }
  HandlerExit operator()(const c::Finish& args) const { return handlers::run_finish(root, args.id); }
  HandlerExit operator()(const c::Handoff& args) const { return handlers::run_handoff(root, args.id, args.to); }
  HandlerExit operator()(const c::Done& args) const { return handlers::run_completion(root, args.id, false); }
  HandlerExit operator()(const c::Hotfix& args) const {
    return handlers::run_hotfix(root, {args.title, args.what_changed, args.why, args.verification, args.handoff,
                                       args.files, args.impact, args.impact_facts});
  }
  HandlerExit operator()(const c::Land& args) const { return handlers::run_completion(root, args.id, true); }
  HandlerExit operator()(const c::Restore& args) const { return handlers::run_restore(root, args.target); }
  HandlerExit operator()(const c::Takeover& args) const { return handlers::run_takeover(root, args.id); }
  HandlerExit operator()(const c::Gc&) const { return handlers::run_gc(root); }
  HandlerExit operator()(const c::MigrateStores& args) const {
    return handlers::run_migrate_stores(root, args.all, args.yes);
  }
  HandlerExit operator()(const c::Heatmap&) const { return handlers::run_heatmap(root); }
  HandlerExit operator()(const c::Dash&) const {
    (void)ui::REQUESTED_DASHBOARD.set(root);
    return 0;
  }
  HandlerExit operator()(const c::Decision& args) const {
    return handlers::handlers_decisions::run_decision(root, args.args.command);
  }
  HandlerExit operator()(const c::Milestone& args) const {
    return handlers::handlers_release::run_milestone(root, args.args.command);
  }
  HandlerExit operator()(const c::Version& args) const {
    return handlers::handlers_release::run_version(root, args.args.command);
  }
  HandlerExit operator()(const c::Verification& args) const {
    return handlers::run_verification(root, args.args.command);
  }
  HandlerExit operator()(const c::Backup& args) const { return handlers::run_backup(root, args.args.command); }
  HandlerExit operator()(const c::Charter& args) const {
    return handlers::handlers_charter::run_charter(root, args.args.command);
  }
  HandlerExit operator()(const c::Epic& args) const { return handlers::run_epic(root, args.args.command); }
  HandlerExit operator()(const c::Roadmap& args) const { return handlers::run_roadmap(root, args.args.command); }
  HandlerExit operator()(const c::People& args) const { return handlers::run_people(root, args.args.command); }
  HandlerExit operator()(const c::Comment& args) const { return handlers::run_comment(root, args.args.command); }
  HandlerExit operator()(const c::Status&) const { return handlers::handlers_status::run_status(root); }
  HandlerExit operator()(const c::Preflight& args) const {
    return handlers::handlers_preflight::run_preflight(root, args.id);
  }
  HandlerExit operator()(const c::ExportArchitecture& args) const {
    return handlers::run_export_architecture(root, args.morvex_bundle, args.out_dir);
  }
  HandlerExit operator()(const c::SearchIssues& args) const {
    return handlers::run_search_issues(root, args.query, args.top);
  }
  HandlerExit operator()(const c::Candidates& args) const { return handlers::run_candidates(root, args.lens, args.top); }
  HandlerExit operator()(const c::Doctor& args) const { return handlers::run_doctor(root, args.fix); }
  HandlerExit operator()(const c::ResolveStore& args) const { return handlers::run_resolve_store(root, args.side); }
  HandlerExit operator()(const c::Brief&) const {
    print_out(agent_brief(root));
    return 0;
  }
  HandlerExit operator()(const c::Mcp& args) const { return *run_server_mode(root, main_cli::Commands(args)); }
  HandlerExit operator()(const c::Serve& args) const { return *run_server_mode(root, main_cli::Commands(args)); }
  HandlerExit operator()(const c::Setup& args) const { return *run_server_mode(root, main_cli::Commands(args)); }
  HandlerExit operator()(const c::McpOwner& args) const { return *run_server_mode(root, main_cli::Commands(args)); }
};

}  // namespace

std::string not_available_line(std::string_view name) {
  return "Error: `olvet " + std::string(name) + "` is not available yet in this build.\n";
}

bool store_mutating(const main_cli::Commands& command) { return std::visit(MutatingRow{}, command); }

namespace {

// Standard output and error of one run of a handler, held back until it is known
// whether the run stands: a run refused as stale is run again and says nothing. Child
// processes write into the same hold.
class HeldOutput {
 public:
  HeldOutput() {
    flush_all();
    out_ = hold(STDOUT_FILENO);
    err_ = hold(STDERR_FILENO);
  }
  ~HeldOutput() { end(true); }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  void release() { end(true); }
  void discard() { end(false); }
  // Replays what was held with each id of the map, as a whole word, written as its new id.
  void release_renaming(const service_ids::IdMap& ids) {
    ids_ = &ids;
    end(true);
  }

 private:
  struct Held {
    int fd = -1;
    base::owned_fd::OwnedFd memory;  // where the writes go meanwhile
    base::owned_fd::OwnedFd saved;   // the stream itself
  };

  static void flush_all() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
  }

  // Nothing is held when the stream cannot be redirected: its writes then go out as made.
  static Held hold(int fd) {
    Held h{fd, base::owned_fd::OwnedFd(::memfd_create("olvet-held-output", MFD_CLOEXEC)), {}};
    if (!h.memory) return Held{};
    h.saved.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!h.saved || ::dup2(h.memory.get(), fd) < 0) return Held{};
    return h;
  }

  static void write_all(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
      const ssize_t w = ::write(fd, data + done, size - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
  }

  static void restore(Held& h, bool replay, const service_ids::IdMap* ids) {
    if (!h.memory) return;
    (void)::dup2(h.saved.get(), h.fd);
    h.saved.reset();
    std::string held;
    if (replay) {
      char buffer[65536];
      for (off_t at = 0;;) {
        const ssize_t n = ::pread(h.memory.get(), buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
        if (ids != nullptr) {
          held.append(buffer, static_cast<std::size_t>(n));
        } else {
          write_all(h.fd, buffer, static_cast<std::size_t>(n));
        }
      }
    }
    if (ids != nullptr) {
      held = service_ids::with_ids_replaced(held, *ids);
      write_all(h.fd, held.data(), held.size());
    }
    h = Held{};
  }

  void end(bool replay) {
    if (ended_) return;
    ended_ = true;
    flush_all();
    restore(out_, replay, ids_);
    restore(err_, replay, ids_);
  }

  Held out_;
  Held err_;
  bool ended_ = false;
  const service_ids::IdMap* ids_ = nullptr;
};

constexpr int kStaleAttempts = 12;

// The commands that only edit the store: run again, they do nothing twice outside it.
bool repeatable_command(const main_cli::Commands& command) {
  return one_of<c::New, c::Decompose, c::Edit, c::Set, c::Move, c::Decline, c::Supersede, c::Shelve, c::Link,
                c::Relink, c::Comment, c::Plan, c::Epic, c::Roadmap, c::People, c::Apply, c::Batch>(command);
}

// Runs the command's handler. A run refused as stale that saved nothing and read no
// input it cannot read again runs again on a fresh load, after a short random pause,
// a bounded number of times; the last run's output and exit stand.
HandlerExit run_handler(const fs::path& root, const main_cli::Commands& command) {
  namespace replay = model::cli::input_replay;
  if (!repeatable_command(command)) return std::visit(Route{root}, command);
  model::write_turn::Rerun rerun(kStaleAttempts);
  for (;;) {
    rerun.begin();
    replay::reset();
    HeldOutput held;
    std::optional<entry::ExitRequest> exit_request;
    HandlerExit exit;
    try {
      exit = std::visit(Route{root}, command);
    } catch (const entry::ExitRequest& request) {
      exit_request = request;
      exit = HandlerExit(request.code);
    }
    // A run refused as stale that saved nothing and read no input it cannot read again.
    const bool repeatable = exit.code != 0 && !exit_request && replay::input_repeatable();
    if (!rerun.again(repeatable ? std::optional<base::ErrorKind>(exit.kind) : std::nullopt,
                     exit.commit_despite_failure)) {
      held.release();
      if (exit_request) throw *exit_request;
      return exit;
    }
    held.discard();
    rerun.pause();
  }
}

// Whether the command asks its user something on the terminal before it changes anything.
bool asks_first(const main_cli::Commands& command) {
  const auto* deletion = std::get_if<c::Delete>(&command);
  return deletion != nullptr && !deletion->force;
}

// `publish_change`; what the command printed, held until now, is let out naming each
// record renumbered by the publish by the id it keeps.
int publish_held_change(const fs::path& root, std::string_view message, int code, HeldOutput* held,
                        const model::opened_store::OpenedStore* opened = nullptr) {
  using Outcome = model::git_remote::store::StoreSyncOutcome;
  const auto handed = opened != nullptr ? std::optional(opened->for_commit()) : std::nullopt;
  auto kept = model::id_collisions::publish_keeping_both(root, message, handed ? &*handed : nullptr);
  if (!kept.ok()) {
    if (held != nullptr) held->release();
    print_err("Error: " + kept.message() + "\n");
    print_err(kCommitFailedNote);
    return 1;
  }
  if (held != nullptr) {
    service_ids::IdMap ids;
    for (const auto& renumbered : kept->renumbered) ids[renumbered.from] = renumbered.to;
    held->release_renaming(ids);
  }
  for (const auto& renumbered : kept->renumbered) print_err(model::id_collisions::renumbered_line(renumbered) + "\n");
  for (const auto& renumbered : kept->origin_renumbered) {
    print_err(model::id_collisions::origin_renumbered_line(renumbered) + "\n");
  }
  const auto* published = &kept->outcome;
  if (const auto* conflict = std::get_if<Outcome::Conflict>(&published->value)) {
    const std::string paths = model::git_remote::store::conflict_list_text(conflict->paths, conflict->fields);
    print_err(std::string(kStoreConflictPrefix) + paths + std::string(kStoreConflictKept));
    return 1;
  }
  if (const auto* deferred = std::get_if<Outcome::Deferred>(&published->value)) {
    std::string why = deferred->message;
    std::replace(why.begin(), why.end(), '\n', ' ');
    print_err(std::string(kNotPublishedPrefix) + why + "\n");
  }
  return code;
}

// What a command waits on from its user is taken before it waits its turn: a description
// typed or piped in keeps no other writer waiting, and a rerun reads the same text.
std::optional<HandlerExit> before_turn(const fs::path& root, const main_cli::Commands& command) {
  namespace replay = model::cli::input_replay;
  if (const auto* filing = std::get_if<c::New>(&command)) return handlers::handlers_new::before_new_turn(root, *filing);
  // A file given beside its inline text is refused by the handler, unread.
  const auto ahead = [](const std::optional<std::string>& text, const std::optional<fs::path>& file) {
    if (file && !text) replay::read_ahead(*file);
  };
  if (const auto* child = std::get_if<c::Decompose>(&command)) ahead(child->description, child->description_file);
  if (const auto* edit = std::get_if<c::Edit>(&command)) {
    ahead(edit->title, edit->title_file);
    ahead(edit->description, edit->description_file);
    ahead(edit->resolution, edit->resolution_file);
  }
  return std::nullopt;
}

}  // namespace

int publish_change(const fs::path& root, std::string_view message, int code) {
  return publish_held_change(root, message, code, nullptr);
}

int dispatch_command(const fs::path& root, const main_cli::Commands& command) {
  const bool mutating = store_mutating(command);
  if (!mutating) return std::visit(Route{root}, command).code;
  // This clone's records that another clone renumbered meanwhile are named once the
  // command has brought in origin's store.
  namespace store = model::git_remote::store;
  const auto before = store::read_optional_rev(root, store::store_ref, "read store ref");
  const auto tell_renumbered_here = [&](int code) {
    if (!before.ok() || !*before) return code;
    auto moved = model::rewound_origin::renumbered_by_another_clone(root, **before);
    if (!moved.ok()) return code;
    for (const auto& r : *moved) print_err(model::rewound_origin::renumbered_here_line(r) + "\n");
    return code;
  };
  // A new id counts what origin holds now, not what this clone fetched last.
  if (one_of<c::New, c::Decompose, c::Batch, c::Apply, c::Hotfix, c::Decision, c::Milestone>(command)) {
    model::git_remote::store_ids::catch_up_with_origin(root);
  }
  if (const auto refused = before_turn(root, command)) return refused->code;
  // The commands of this clone wait their turn, so that none loads while another saves
  // and publishes; a turn not given in time and the writers that take none (the
  // dashboard's saves) are met by the reruns of `run_handler`.
  const auto turn = repeatable_command(command) ? model::write_turn::take(root, model::write_turn::kCommandAttempts)
                                                : std::nullopt;
  // What the command prints names records by the ids they keep once published: held
  // until the publish has said which moved.
  std::optional<HeldOutput> held;
  if (!asks_first(command)) held.emplace();
  const HandlerExit exit = run_handler(root, command);
  if (exit.code != 0 && !exit.commit_despite_failure) return tell_renumbered_here(exit.code);
  return tell_renumbered_here(
      publish_held_change(root, kStoreCommitMessage, exit.code, held ? &*held : nullptr, exit.store.get()));
}

void exit_with_load_error(const std::string& message) {
  print_err("Error: " + message + "\n");
  entry::exit_now(1);
}

model::workspace::Workspace load_workspace(const fs::path& root) {
  auto loaded = model::workspace::Workspace::load_with_recorded_timestamps(root);
  if (!loaded.ok()) exit_with_load_error(loaded.message());
  return std::move(*loaded);
}

model::workspace::Workspace load_workspace_to_read(const fs::path& root) {
  auto loaded = model::workspace::Workspace::load_to_read(root);
  if (!loaded.ok()) exit_with_load_error(loaded.message());
  return std::move(*loaded);
}

void keep_until_exit(model::workspace::Workspace ws) {
  // Never destroyed: the process ends with `_exit`.
  static auto* kept = new std::optional<model::workspace::Workspace>;
  *kept = std::move(ws);
}

model::opened_store::OpenedStore open_store(const fs::path& root) {
  auto opened = model::opened_store::open_store(root);
  if (!opened.ok()) exit_with_load_error(opened.message());
  return std::move(*opened);
}

model::workspace::Workspace load_issues(model::opened_store::OpenedStore& store, const std::vector<std::string>& ids) {
  auto loaded = model::workspace::Workspace::load_issues(store, ids);
  if (!loaded.ok()) exit_with_load_error(loaded.message());
  return std::move(*loaded);
}

int run(main_cli::Cli cli) {
  // A command's process ends right after it: embedding work would only race the store
  // commit and be cut off at exit. The tool servers, which stay, embed; so does any later
  // session with a resident owner, for whatever is missing.
  const bool serves = cli.command && (std::holds_alternative<c::Mcp>(*cli.command) ||
                                      std::holds_alternative<c::Serve>(*cli.command) ||
                                      std::holds_alternative<c::McpOwner>(*cli.command) ||
                                      std::holds_alternative<c::Setup>(*cli.command));
  if (!serves) model::store_owner::drop_embed_tasks_in_this_process();
  if (cli.command) {
    if (auto early = run_early(cli)) return *early;
  }
  // What the command reads is origin's store, in a fresh clone too. The tool servers take
  // the step per call and the dashboard at each load, since they outlive it.
  std::optional<model::workspace::store_adoption::Adopted> adopted;
  if (!serves && cli.command && !std::holds_alternative<c::Dash>(*cli.command)) adopted.emplace(cli.path);
  const fs::path root = discover(cli.path);
  // Only a root holding a store gets the store's ignore lines: a failing command in a
  // repository without one leaves its tracked files alone.
  if (model::model_paths::store_present(root)) (void)model::model_paths::ensure_olvet_gitignore(root);
  if (cli.command) {
    if (auto served = run_server_mode(root, *cli.command)) return *served;
  }
  if (!cli.command) return dispatch_command(root, main_cli::Commands(c::Dash{}));
  return dispatch_command(root, *cli.command);
}

}  // namespace olvet::main_dispatch
