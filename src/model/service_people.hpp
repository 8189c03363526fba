#pragma once
// The people of a project: new members checked, listed, shown as issue owners, assigned as
// owners, the person acting on this machine, and the field rules of merging two people.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::service_people {

// A person as typed; texts are trimmed by build_person.
struct NewPerson {
  std::string user_id{};
  std::string name{};
  std::optional<std::string> avatar{};
  std::optional<std::string> title{};
  std::optional<std::string> bio{};
};

// The person to add (not added), with the user id trimmed and its ASCII letters made small.
base::Result<model_types::Person> build_person(const workspace::Workspace& ws, const NewPerson& input);

// One or more lines per person, or how to add the first one.
std::string people_summary(const workspace::Workspace& ws);

// "name (id)", the bare id, "id (unregistered)", or nothing without an owner.
std::optional<std::string> owner_display_label(const std::vector<model_types::Person>& people,
                                               const std::optional<std::string>& owner_id);

// Assigns (or, with no owner, clears) the issue's owner, recording the change; the owner
// must be a registered person.
base::Status set_issue_owner(workspace::Workspace& ws, std::string_view issue_id,
                             const std::optional<std::string>& owner_id);

// The git user name's local identity: (user id, name); "You" when git gives no name.
struct LocalIdentity {
  std::string user_id;
  std::string name;

  friend bool operator==(const LocalIdentity&, const LocalIdentity&) = default;
};
LocalIdentity default_local_identity();
// The user id a name gives: ASCII letters made small, every other character but a digit
// turned into "-", "-" trimmed from both ends; "you" when nothing is left.
std::string local_user_id_from_name(std::string_view name);

// The user id of the person acting on this machine; registers one from the git user name
// when the project has nobody. The caller saves the workspace.
base::Result<std::string> resolve_owner_person(workspace::Workspace& ws);

// The merged value of a field both people have; a difference is recorded as a conflict.
std::string merge_required_profile_field(std::string_view field, const std::string& first, const std::string& second,
                                         bool keep_first, std::vector<std::string>& conflicts);
// As above for an optional field: one present value wins without a conflict.
std::optional<std::string> merge_optional_profile_field(std::string_view field, const std::optional<std::string>& first,
                                                        const std::optional<std::string>& second, bool keep_first,
                                                        std::vector<std::string>& conflicts);

}  // namespace olvet::model::service_people
