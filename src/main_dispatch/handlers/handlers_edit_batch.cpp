/*
 * Runs a single-issue edit or a batch against the project at the given root and reports failures
 * as an "Error:" line with exit value 1. The edit opens the store itself, loads through it and
 * hands it back inside the exit value, while the batch works on a normally loaded workspace.
 */
#include <fmt/format.h>

#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/cli/editing.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
using entry::print_err;
using entry::print_out;

namespace {

// An absent path stays absent instead of turning into an empty string.
std::optional<std::string> path_text(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  return path->string();
}

}  // namespace

HandlerExit run_edit(const fs::path& root, const main_cli::commands::Edit& args) {
  HandlerExit done;
  // The shared pointer in `done` owns the store and `store` merely refers to it. Returning `done`
  // on success lets the store outlive this function; the error path returns a plain 1 and drops
  // that hold.
  done.store = std::make_shared<model::opened_store::OpenedStore>(open_store(root));
  auto& store = *done.store;
  auto ws = load_issues(store, {args.id});
  // Values are matched by position, and several neighbours share a type, so swapping two of them
  // could compile and still write to the wrong field.
  const model::cli::EditArgs edit{args.title,       path_text(args.title_file),
                                  args.status,      args.labels,
                                  args.files,       args.links,
                                  args.depends_on,  args.decisions,
                                  args.description, path_text(args.description_file),
                                  args.resolution,  path_text(args.resolution_file),
                                  args.file,        args.owner};
  auto edited = model::cli::editing::cli_edit(ws, args.id, edit);
  if (!edited.ok()) {
    print_err(fmt::format("Error: {}\n", edited.message()));
    return 1;
  }
  print_out(fmt::format("Edited [{}]\n", edited->id));
  // Warnings leave the exit value alone: the edit has already succeeded by this point.
  for (const auto& warning : edited->warnings) print_err(fmt::format("Warning: {}\n", warning));
  return done;
}

HandlerExit run_batch(const fs::path& root, const std::optional<fs::path>& file, bool dry_run) {
  auto ws = load_workspace(root);
  if (auto ran = model::cli::batch::cli_batch(ws, file, dry_run); !ran.ok()) {
    print_err(fmt::format("Error: {}\n", ran.message()));
    return 1;
  }
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
