/*
 * Turns a submitted person form into a new list of people and saves that list. apply_person_submit
 * does the checking and merging in memory, so a bad submission is refused before anything is
 * queued. on_register_person then hands the list through three nested callbacks: begin supplies
 * the work, the work touches the store, and the work returns a closure that updates the signals.
 * The steps on disk run in a fixed order of load, save, select the person, publish, and the first
 * failure ends the chain.
 */
#include "src/ui/app/person_submit.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/current_person.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/id_collisions.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace.hpp"
#include "src/ui/app/utils.hpp"

namespace olvet::ui::app {

namespace {

using model::model_types::Person;
using model::workspace::Workspace;

// Blank or whitespace-only text becomes nullopt, so a cleared form field is held as absent rather
// than as an empty string.
std::optional<std::string> optional_text(std::string_view text) {
  std::string trimmed = base::unicode::trim(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}


}  // namespace

base::Result<std::pair<std::vector<Person>, std::string>> apply_person_submit(
    const std::filesystem::path& root, const std::vector<Person>& people, const home::people::V3PersonSubmit& submit) {
  std::string user_id = base::unicode::trim(submit.user_id);
  // Lowercases ASCII letters only and leaves other bytes alone: " Ana " is trimmed and becomes
  // "ana". The search below compares this form exactly with the stored ids.
  for (char& c : user_id) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string name = base::unicode::trim(submit.name);
  if (user_id.empty() || name.empty()) return base::error(std::string(kPersonIdAndNameRequired));
  std::vector<Person> copy = people;
  const auto existing = std::find_if(copy.begin(), copy.end(), [&](const Person& p) { return p.user_id == user_id; });
  if (existing != copy.end()) {
    // An edit replaces all four form fields, so one left blank erases its earlier value. The
    // person's remaining fields keep what they had.
    existing->name = name;
    existing->title = optional_text(submit.title);
    existing->bio = optional_text(submit.bio);
    existing->avatar = optional_text(submit.avatar);
    return std::make_pair(std::move(copy), std::move(user_id));
  }
  // build_person wants a workspace, so one is put together in memory around the current people,
  // with the other collections empty.
  const Workspace ws = Workspace::from_current_state(root, {}, {}, {}, std::nullopt, {}, {}, copy);
  model::service_people::NewPerson input;
  input.user_id = submit.user_id;
  input.name = submit.name;
  input.avatar = optional_text(submit.avatar);
  input.title = optional_text(submit.title);
  input.bio = optional_text(submit.bio);
  auto built = model::service_people::build_person(ws, input);
  if (!built.ok()) return base::error(built.message());
  copy.push_back(std::move(*built));
  // The id returned is the one normalised above, while build_person was given the raw text. The
  // two must agree, because the caller selects the new person by this id.
  return std::make_pair(std::move(copy), std::move(user_id));
}

namespace person_submit {

void on_register_person(const std::filesystem::path& root, const state::AppState& app,
                        const home::people::V3PersonSubmit& submit) {
  auto applied = apply_person_submit(root, app.people.peek(), submit);
  if (!applied.ok()) {
    utils::report_error(app, fmt::format("People register rejected: {}", applied.message()));
    return;
  }
  // The store's work waits its turn among the dashboard's saves, off the UI thread.
  utils::QueuedSave save;
  save.pending = fmt::format("Saving {}\xe2\x80\xa6", applied->second);
  save.begin = [root, app, people = std::move(applied->first),
                user = std::move(applied->second)]() -> std::optional<utils::SaveWork> {
    return utils::SaveWork([root, app, people, user]() -> utils::SaveEnd {
      // The wrote flag tells whether the store had already changed when the step failed. It is
      // false up to and including the save and true after it, so the write is still counted when
      // selecting the person or publishing fails.
      const auto failed = [&](std::string line, bool wrote) -> utils::SaveEnd {
        return [app, line = std::move(line), wrote] {
          if (wrote) utils::count_write(app.issues);
          utils::report_error(app, line);
        };
      };
      auto ws = Workspace::load(root);
      if (!ws.ok()) return failed(fmt::format("People save failed to load store: {}", ws.message()), false);
      // Only the people are replaced; everything else in the workspace is what the load above has
      // just read, so the save does not write back older issues held by the window.
      ws->people = people;
      if (const base::Status saved = ws->save(); !saved.ok()) {
        return failed(fmt::format("People save failed: {}", saved.message()), false);
      }
      // Comes after the save, so a save that fails leaves this machine's current person unchanged.
      if (auto set = model::current_person::set_current_person(*ws, user); !set.ok()) {
        return failed(fmt::format("People current-person save failed: {}", set.message()), true);
      }
      // Has to be read before publishing, as read_if_merged needs the earlier tip once the publish
      // is over.
      const std::optional<std::string> before = utils::store_tip_before_publish(root);
      const auto committed = model::id_collisions::publish_saved_change(root, utils::kUiCommitMessage);
      if (!committed.ok()) {
        return failed(fmt::format("People store commit failed: {}", committed.message()), true);
      }
      // The capture list is evaluated here, so read_if_merged runs as part of the work and the
      // closure only carries its result. It is mutable because that result is moved out when the
      // closure runs.
      return [app, people, merged = utils::read_if_merged(root, before, !committed->empty())]() mutable {
        utils::count_write(app.issues);
        app.people.set(people);
        utils::show_store_after_publish(app, std::move(merged));
      };
    });
  };
  utils::enqueue_save(app, std::move(save));
}

}  // namespace person_submit

}  // namespace olvet::ui::app
