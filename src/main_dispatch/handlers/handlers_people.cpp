/*
 * Runs the commands on the people roster. The workspace is loaded once, then the command variant
 * is tested for one alternative after another, with merge as the one that remains. Adding and
 * choosing a person write to a string stream, which is printed together with the exit code.
 * Merging saves and publishes on its own and reports success only after both.
 */
#include <sstream>

#include <fmt/format.h>

#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/cli/people.hpp"
#include "src/model/current_person.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
namespace pe = main_cli::main_cli_people;
using entry::print_err;
using entry::print_out;

namespace {

// Prints what the operation wrote, then its refusal once: a refused change exits 1, so
// the dispatcher commits nothing.
HandlerExit finish(const std::ostringstream& out, const base::Status& status) {
  print_out(out.str());
  return status.ok() ? 0 : fail(status.error());
}

// The order matters: merge in memory, save, repoint the current person, publish, print. Each step
// returns on failure, and a failure after ws.save() does not undo the saved merge.
HandlerExit merge_people(const fs::path& root, model::workspace::Workspace& ws, const pe::Merge& args) {
  // Any preference other than Source counts as preferring the survivor's profile.
  const bool prefer_source = args.prefer == pe::PersonProfilePreferenceArg::Source;
  auto merged = ws.merge_people(args.source_id, args.survivor_id, prefer_source);
  if (!merged.ok()) return fail(merged.error());
  if (auto saved = ws.save(); !saved.ok()) return fail(saved.error());
  // If the person merged away was the current one, the survivor takes that place; otherwise the
  // setting would still name the merged id.
  if (merged->current_person_was_source) {
    if (auto current = model::current_person::set_current_person(ws, args.survivor_id); !current.ok()) {
      return fail(current.error());
    }
  }
  // Done before the text is printed, so "Merged" appears only for a published change.
  if (publish_change(root, kPersonMergeCommitMessage, 0) != 0) return 1;
  std::string text = fmt::format("Merged '{}' into '{}' (owner refs: {}, completed-by refs: {})\n", args.source_id,
                                 args.survivor_id, merged->owner_refs, merged->completed_by_refs);
  if (!merged->conflicts.empty()) {
    text += fmt::format("Resolved profile conflicts by --prefer: {}\n", fmt::join(merged->conflicts, ", "));
  }
  print_out(text);
  return 0;
}

}  // namespace

HandlerExit run_people(const fs::path& root, const pe::PeopleCommand& command) {
  auto ws = load_workspace(root);
  std::ostringstream out;
  if (const auto* add = std::get_if<pe::Add>(&command)) {
    const model::service_people::NewPerson person{add->user_id, add->name, add->avatar, add->title, add->bio};
    const auto added = model::cli::people::cli_people_add(ws, person, out);
    return finish(out, added);
  }
  if (std::holds_alternative<pe::List>(command)) {
    // The empty roster's one sentence ends its line like every listing.
    std::string listing = model::service_people::people_summary(ws);
    // An empty listing does not end in a newline either, so it becomes a single blank line.
    if (!listing.ends_with('\n')) listing += '\n';
    print_out(listing);
    return 0;
  }
  if (const auto* use = std::get_if<pe::Use>(&command)) {
    const auto used = model::cli::people::cli_people_use(ws, use->user_id, out);
    return finish(out, used);
  }
  if (std::holds_alternative<pe::Whoami>(command)) {
    model::cli::people::cli_people_whoami(ws, out);
    print_out(out.str());
    return 0;
  }
  // Relies on the branches above covering every other alternative: std::get throws
  // std::bad_variant_access if a new one is added without its own branch.
  return merge_people(root, ws, std::get<pe::Merge>(command));
}

}  // namespace olvet::main_dispatch::handlers
