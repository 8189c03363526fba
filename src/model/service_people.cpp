/*
 * Checks and describes the people registered in a workspace, assigns them as issue owners and
 * works out who is acting on this machine. User ids tie these parts together: build_person brings
 * them to small ASCII letters, and later lookups compare them exactly. When nobody is registered,
 * resolve_owner_person turns the git user name into an identity, passes it through build_person
 * like a typed person and adds the result to the in-memory workspace. The two merge helpers stand
 * apart: they touch no workspace and report differences through a list the caller supplies.
 */
#include "src/model/service_people.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "src/model/current_person.hpp"
#include "src/model/model_time.hpp"
#include "src/model/ownership.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::service_people {

namespace unicode = base::unicode;
using model_types::Person;

namespace {

// Plain range tests do not depend on the locale and refuse the bytes of non-ASCII letters, so
// "josé" fails.
bool is_user_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The pointer leads into the given vector and goes stale once that vector grows; null means no
// match. Case matters, so "Ann" does not find "ann".
const Person* find_person(const std::vector<Person>& people, std::string_view user_id) {
  const auto found = std::find_if(people.begin(), people.end(), [&](const Person& p) { return p.user_id == user_id; });
  return found == people.end() ? nullptr : &*found;
}

// Turns a blank text into an absent one, so build_person never stores an avatar, title or bio made
// only of white space.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = unicode::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// An empty string counts as absent too, since a Person in the workspace need not have come from
// build_person.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// Recording who works on this machine is a convenience: a failure leaves the answer intact.
void remember_current_person(workspace::Workspace& ws, const std::string& user_id) {
  (void)current_person::set_current_person(ws, user_id);
}

}  // namespace

base::Result<Person> build_person(const workspace::Workspace& ws, const NewPerson& input) {
  std::string user_id = unicode::trim(input.user_id);
  // This check has to come before the character test: all_of is true for an empty range, so an
  // empty id would pass it.
  if (user_id.empty()) return base::error("Person user_id must not be empty");
  user_id = unicode::ascii_lower(user_id);
  if (!std::all_of(user_id.begin(), user_id.end(), is_user_id_char)) {
    return base::error("Person user_id may only contain letters, digits, hyphens, or underscores");
  }
  std::string name = unicode::trim(input.name);
  if (name.empty()) return base::error("Person name must not be empty");
  // Looked up only after trimming and lowering, so " Ann " is refused when "ann" is registered.
  if (find_person(ws.people, user_id) != nullptr) {
    return base::error(fmt::format("Person '{}' already exists", user_id));
  }
  return Person{std::move(user_id), std::move(name), trimmed_or_none(input.avatar), trimmed_or_none(input.title),
                trimmed_or_none(input.bio)};
}

std::string people_summary(const workspace::Workspace& ws) {
  if (ws.people.empty()) return "No people registered. Use `olvet people add <user_id> \"<name>\"`";
  std::string out;
  for (const auto& person : ws.people) {
    if (present(person.avatar)) {
      out += fmt::format("  {} — {} ({})\n", person.user_id, person.name, *person.avatar);
    } else {
      out += fmt::format("  {} — {}\n", person.user_id, person.name);
    }
    if (present(person.title)) out += fmt::format("      {}\n", *person.title);
    if (present(person.bio)) out += fmt::format("      {}\n", *person.bio);
  }
  return out;
}

std::optional<std::string> owner_display_label(const std::vector<Person>& people,
                                               const std::optional<std::string>& owner_id) {
  if (!owner_id) return std::nullopt;
  const std::string id = unicode::trim(*owner_id);
  if (id.empty()) return std::nullopt;
  const Person* person = find_person(people, id);
  // An owner missing from the list is still shown, so the issue does not look as if it had no
  // owner.
  if (person == nullptr) return fmt::format("{} (unregistered)", id);
  const std::string name = unicode::trim(person->name);
  // A name that adds nothing to the id is left out: "ann" named "ann" gives "ann", while "ann"
  // named "Ann" gives "Ann (ann)".
  if (name.empty() || name == id) return id;
  return fmt::format("{} ({})", name, id);
}

base::Status set_issue_owner(workspace::Workspace& ws, std::string_view issue_id,
                             const std::optional<std::string>& owner_id) {
  std::string owner;
  // Only an absent owner_id clears the owner; a blank one is refused like an unknown person.
  if (owner_id) {
    owner = unicode::trim(*owner_id);
    if (owner.empty() || find_person(ws.people, owner) == nullptr) {
      return base::error(fmt::format("Person '{}' not found — register with `olvet people add` first", owner));
    }
  }
  // With nobody selected on this machine, an assignment is recorded as made by the new owner.
  const std::string actor = current_person::load_current_person(ws.root).value_or(owner);
  const std::string now = model_time::current_recorded_at();
  const auto issue =
      std::find_if(ws.issues.begin(), ws.issues.end(), [&](const auto& candidate) { return candidate.id == issue_id; });
  // Nothing has been changed up to here, so an unknown person or issue leaves the workspace as it
  // was.
  if (issue == ws.issues.end()) return base::error(fmt::format("Issue '{}' not found", issue_id));
  ownership::assign_owner(*issue, owner_id, actor, now);
  return base::ok();
}

std::string local_user_id_from_name(std::string_view name) {
  std::string id;
  std::size_t pos = 0;
  while (pos < name.size()) {
    // decode_utf8 moves pos past the whole character, which ends the loop in time and makes an
    // accented letter one "-" instead of one per byte.
    const char32_t c = unicode::decode_utf8(name, pos);
    if (c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      id += static_cast<char>(c);
    } else if (c >= 'A' && c <= 'Z') {
      id += static_cast<char>(c - 'A' + 'a');
    } else {
      id += '-';
    }
  }
  // Only the ends are trimmed and inner runs stay: "José Ruiz" gives "jos--ruiz", and "!Ann!"
  // becomes "-ann-" and then "ann".
  const std::size_t first = id.find_first_not_of('-');
  if (first == std::string::npos) return "you";
  return id.substr(first, id.find_last_not_of('-') - first + 1);
}

LocalIdentity default_local_identity() {
  std::string name = "You";
  // A direct child in the working directory: the user's own git identity, not the store's runner.
  const auto outcome = base::process::run(base::process::git_command({"config", "user.name"}));
  // A git that could not be run, a failing exit (as when user.name is unset) or a blank answer
  // keeps "You", whose id is "you".
  if (const auto* finished = std::get_if<base::process::Finished>(&outcome); finished && finished->success()) {
    std::string trimmed = unicode::trim(unicode::to_valid_utf8(finished->out));
    if (!trimmed.empty()) name = std::move(trimmed);
  }
  return LocalIdentity{local_user_id_from_name(name), name};
}

base::Result<std::string> resolve_owner_person(workspace::Workspace& ws) {
  // A selection stored on this machine counts only while that person is registered; otherwise the
  // number of people decides below.
  if (auto current = current_person::load_current_person(ws.root); current && find_person(ws.people, *current)) {
    return *current;
  }
  if (ws.people.size() == 1) {
    const std::string user_id = ws.people.front().user_id;
    remember_current_person(ws, user_id);
    return user_id;
  }
  if (ws.people.size() > 1) {
    std::vector<std::string_view> ids;
    for (const auto& person : ws.people) ids.push_back(person.user_id);
    return base::error(fmt::format(
        "several people are registered and none is selected on this machine — choose who you are first: `olvet people "
        "use <user_id>` (registered: {})",
        fmt::join(ids, ", ")));
  }
  // Reached only with an empty people list, so the id cannot be a duplicate, and
  // local_user_id_from_name yields only characters that build_person accepts.
  const LocalIdentity identity = default_local_identity();
  auto person = build_person(ws, NewPerson{identity.user_id, identity.name, {}, {}, {}});
  if (!person.ok()) return person.error();
  ws.people.push_back(std::move(*person));
  // Read back from the list because person has just been moved from.
  const std::string user_id = ws.people.back().user_id;
  remember_current_person(ws, user_id);
  return user_id;
}

std::string merge_required_profile_field(std::string_view field, const std::string& first, const std::string& second,
                                         bool keep_first, std::vector<std::string>& conflicts) {
  if (first == second) return first;
  // Recorded whichever side wins, so the list shows that a differing value was dropped.
  conflicts.emplace_back(field);
  return keep_first ? first : second;
}

std::optional<std::string> merge_optional_profile_field(std::string_view field, const std::optional<std::string>& first,
                                                        const std::optional<std::string>& second, bool keep_first,
                                                        std::vector<std::string>& conflicts) {
  // Also covers both being absent: second is then empty as well.
  if (!first) return second;
  if (!second) return first;
  return merge_required_profile_field(field, *first, *second, keep_first, conflicts);
}

}  // namespace olvet::model::service_people
