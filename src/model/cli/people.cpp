/*
 * Registers people in the workspace and reads or sets the current person, which is kept per
 * machine and not among the workspace's records.
 */
#include "src/model/cli/people.hpp"

#include <ostream>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "src/model/current_person.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::cli::people {

base::Status cli_people_add(workspace::Workspace& ws, const service_people::NewPerson& person, std::ostream& out) {
  auto built = service_people::build_person(ws, person);
  if (!built.ok()) return built.error();
  // Taken from the built record, whose id may differ from the typed one, and copied before the
  // move below empties it.
  const std::string user_id = built->user_id;
  ws.people.push_back(std::move(*built));
  if (auto saved = ws.save(); !saved) return saved;
  out << fmt::format("Added person '{}'\n", user_id);
  return base::ok();
}

// The workspace is const here: choosing a person saves nothing in the project.
base::Status cli_people_use(const workspace::Workspace& ws, std::string_view user_id, std::ostream& out) {
  auto set = current_person::set_current_person(ws, user_id);
  if (!set.ok()) return set.error();
  out << fmt::format("Current person set to '{}' (machine-local)\n", *set);
  return base::ok();
}

void cli_people_whoami(const workspace::Workspace& ws, std::ostream& out) {
  const auto current = current_person::load_current_person(ws.root);
  if (!current) {
    out << "No current person set. Use `olvet people use <user_id>`.\n";
    return;
  }
  const auto label = service_people::owner_display_label(ws.people, current);
  // Falls back to the stored id when the people list yields no label for it.
  out << fmt::format("Current person: {}\n", label.value_or(*current));
}

}  // namespace olvet::model::cli::people
