#pragma once
// The inspector: the record the side panel shows for a selected issue or decision, the
// small records issue rows and feed events share with it, the pure helpers the panel
// works out on each render (children with their status words, an issue text split into
// labelled fields, the people a hand-off may go to), and the panel itself with its
// ownership actions and the issue's comment thread.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "src/model/cli/render.hpp"
#include "src/ui/home/issue_form.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::inspector {

using issue_form::V3PersonOption;
using model::cli::render::OwnershipPresentation;
using ui::Callback;
using ui::Cx;
using ui::Node;

// One comment as shown: `date` is the date part of its time.
struct V3Comment {
  std::string author;
  std::string date;
  std::string text;

  friend bool operator==(const V3Comment&, const V3Comment&) = default;
};

// One plan that holds an issue; the default plan has an empty id and the name "Default".
struct V3IssuePlan {
  std::string id;
  std::string name;
  bool archived = false;

  friend bool operator==(const V3IssuePlan&, const V3IssuePlan&) = default;
};

// One decomposed child with its lower-case status word.
struct V3LineageChild {
  std::string id;
  std::string status;

  friend bool operator==(const V3LineageChild&, const V3LineageChild&) = default;
};

struct V3InspectorBody {
  struct Issue {
    std::string description;
    std::string resolution;
    std::vector<std::string> files;
    std::vector<std::string> depends_on;
    std::vector<std::string> links;
    std::vector<std::string> labels;
    std::vector<std::string> decision_refs;
    std::vector<V3IssuePlan> plans;
    std::vector<V3Comment> comments;  // stored order
    std::optional<std::string> decomposed_from;
    std::vector<V3LineageChild> lineage;
    std::string retire_reason;
    std::optional<std::string> superseded_by;

    friend bool operator==(const Issue&, const Issue&) = default;
  };
  struct Decision {
    std::string decision;
    std::string problem;
    std::string scope;
    std::string rule;
    std::string consequences;
    std::string alternatives_rejected;
    std::string operational_impact;
    std::vector<std::string> related_issues;
    std::vector<std::string> related_files;

    friend bool operator==(const Decision&, const Decision&) = default;
  };
  std::variant<Issue, Decision> value;

  friend bool operator==(const V3InspectorBody&, const V3InspectorBody&) = default;
};

struct V3Inspector {
  std::string id;
  std::string title;
  std::string status_label;  // badge text, upper case
  std::string status_key;    // lower-case status word
  std::string recorded_date;
  std::optional<std::string> linked_project;  // key of the linked project of a read-only issue
  std::optional<std::string> owner_initials;
  std::optional<OwnershipPresentation> ownership;  // absent for decisions and linked issues
  V3InspectorBody body;

  friend bool operator==(const V3Inspector&, const V3Inspector&) = default;
};

// The text before the first "T", or the whole text: a time's date, never parsed.
std::string date_part(std::string_view time);

// One child per identifier, in order, with the status word the lookup gives for it
// (`std::optional` of something convertible to a text), "backlog" when it gives nothing.
template <class Lookup>
std::vector<V3LineageChild> lineage_children(const std::vector<std::string>& children, Lookup&& lookup) {
  std::vector<V3LineageChild> out;
  out.reserve(children.size());
  for (const std::string& id : children) {
    auto status = lookup(id);
    out.push_back({id, status ? std::string(*status) : std::string("backlog")});
  }
  return out;
}

// The labels of the scope contract in an issue's description, and of its resolution.
inline constexpr std::array<std::string_view, 4> kScopeLabels = {"Concrete change", "Main surface", "Proof of done",
                                                                 "Out of scope"};
inline constexpr std::array<std::string_view, 5> kResolutionLabels = {"What changed", "Why", "Verification", "Review",
                                                                      "Handoff"};

using SplitField = std::pair<std::string, std::string>;  // (label, value)

struct SplitFields {
  std::string leading;              // the text before the first found marker, trimmed
  std::vector<SplitField> fields;  // in the order of the text

  friend bool operator==(const SplitFields&, const SplitFields&) = default;
};

// Splits at the markers "**<label>:**" (the first occurrence of each, exact bytes); each
// value runs to the next found marker or the end, trimmed of Unicode white space. A marker
// that starts inside the one before it leaves that one an empty value.
SplitFields split_fields(std::string_view text, std::span<const std::string_view> labels);

// Where the comment opened in an editor at `position` stands in a new list: the same
// position while the comment there still equals the opened copy, else the position of
// the one comment that equals it; nothing (the editor closes) when none or several do.
std::optional<std::size_t> follow_comment(const std::vector<V3Comment>& comments, std::size_t position,
                                          const V3Comment& opened);

// The options a hand-off may go to: every option but the owner's, in the given order.
std::vector<V3PersonOption> handoff_people(const std::vector<V3PersonOption>& people,
                                           const std::optional<std::string>& owner);

// ---- The inspector panel -------------------------------------------------------------

// The recorded landing commit of a shown done issue that can be restored.
struct V3RestoreHandoff {
  std::string commit;

  friend bool operator==(const V3RestoreHandoff&, const V3RestoreHandoff&) = default;
};

// An ownership request for the shown issue.
struct V3OwnershipRequest {
  struct Start {
    std::string id;
    friend bool operator==(const Start&, const Start&) = default;
  };
  struct Stop {
    std::string id;
    friend bool operator==(const Stop&, const Stop&) = default;
  };
  struct Handoff {
    std::string id;
    std::string to;
    friend bool operator==(const Handoff&, const Handoff&) = default;
  };
  struct Takeover {
    std::string id;
    friend bool operator==(const Takeover&, const Takeover&) = default;
  };
  std::variant<Start, Stop, Handoff, Takeover> value;

  friend bool operator==(const V3OwnershipRequest&, const V3OwnershipRequest&) = default;
};

// The panel's inputs; callbacks compare by identity.
struct InspectorProps {
  V3Inspector target;
  std::vector<V3PersonOption> people;
  std::optional<V3RestoreHandoff> restore;
  Callback<> on_exit;
  Callback<std::string> on_ref;
  Callback<std::string> on_plan;
  Callback<std::string> on_edit;
  Callback<V3OwnershipRequest> on_ownership;
  Callback<std::string, std::string> on_comment;
  Callback<std::string, std::size_t, std::string> on_comment_edit;
  Callback<std::string, std::size_t> on_comment_delete;
  // While true the project is still being read: the issue is shown in brief, its texts
  // and comments said to be coming, and nothing is posted.
  ui::Signal<bool> loading;

  friend bool operator==(const InspectorProps&, const InspectorProps&) = default;
};

// The side panel of one issue or decision, with the issue's comments aside.
Node Inspector(Cx& cx, const InspectorProps& props);

}  // namespace olvet::ui::home::inspector
