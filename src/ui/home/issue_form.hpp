#pragma once
// The issue form's records: the person offered as a choice (also the inspector's
// hand-off choice).

#include <string>

namespace olvet::ui::home::issue_form {

// One person offered as a choice: `id` is the user identifier the choice sets, `name`
// what it shows.
struct V3PersonOption {
  std::string id;
  std::string name;

  friend bool operator==(const V3PersonOption&, const V3PersonOption&) = default;
};

}  // namespace olvet::ui::home::issue_form
