#pragma once
// The issue rows: the dashboard's view of the project's issues, one row per issue in
// display order (newest first), with owner initials, ownership as the current person
// sees it, plan memberships, lineage, comments and landing; shared with an index by
// identifier, and turned into an inspector record when an issue is selected.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/model/display.hpp"
#include "src/model/model_types.hpp"
#include "src/model/plan.hpp"
#include "src/ui/home/inspector.hpp"
#include "src/ui/kit/shared_iterator.hpp"

namespace olvet::ui::home::issue_projection {

using inspector::V3Comment;
using inspector::V3Inspector;
using inspector::V3IssuePlan;
using inspector::V3LineageChild;
using model::cli::render::OwnershipPresentation;

struct V3IssueRow {
  std::string id;
  std::string title;
  std::string category;     // the id before its first "-", Unicode upper case
  std::string search_text;  // the display issue's searchable text, Unicode lower case
  std::string recorded_date;
  std::string description;
  std::string resolution;
  std::vector<std::string> files;
  std::vector<std::string> depends_on;
  std::vector<std::string> links;
  std::vector<std::string> labels;
  std::vector<std::string> decision_refs;
  std::vector<V3IssuePlan> plans;
  std::vector<V3Comment> comments;
  std::vector<V3LineageChild> lineage;
  OwnershipPresentation ownership;
  std::string retire_reason;
  std::optional<std::string> decomposed_from;
  std::optional<std::string> owner_initials;
  std::optional<std::string> superseded_by;
  std::optional<std::pair<std::string, std::string>> landing;  // (commit, tree), both recorded
  std::string_view status_key;  // "active", "backlog", "done" or "declined"

  // The inspector record of the row, with the issue body.
  V3Inspector target() const;

  friend bool operator==(const V3IssueRow&, const V3IssueRow&) = default;
};

// The lower-case status word: "active", "backlog", "done" or "declined".
std::string_view status_key(model::model_types::Status status);

// One row per display issue, newest `recorded_at` first (compared as bytes), issues without
// one last, equal keys in input order.
std::vector<V3IssueRow> build_issue_rows(const std::vector<model::display::DisplayIssue>& issues,
                                         const std::vector<model::model_types::Person>& people,
                                         const std::optional<std::string>& current_person,
                                         const model::plan::AllPlans& plans);
// The same from the issues themselves, each in the display section its status (or with
// `by_document`, its document) gives it.
std::vector<V3IssueRow> build_issue_rows(const std::vector<model::model_types::Issue>& issues, bool by_document,
                                         const std::vector<model::model_types::Person>& people,
                                         const std::optional<std::string>& current_person,
                                         const model::plan::AllPlans& plans);
// Only the rows of the issues `wanted` takes (all without it), each as the rows of them all
// show it, in the same order: what a screen that can open a few of them needs.
std::vector<V3IssueRow> build_issue_rows_of(const std::vector<model::model_types::Issue>& issues,
                                            const std::function<bool(const model::model_types::Issue&)>& wanted,
                                            bool by_document, const std::vector<model::model_types::Person>& people,
                                            const std::optional<std::string>& current_person,
                                            const model::plan::AllPlans& plans);

// One or two characters: the first of each of the first two words of the owner's name
// (the trimmed id when no person has it), ASCII letters upper-cased; nothing when blank.
std::optional<std::string> person_initials(const std::optional<std::string>& owner_id,
                                           const std::vector<model::model_types::Person>& people);

// The rows with their index by identifier, shared by reference counting: a copy shares
// both, and a rebuild after a change shares the rows it did not build again. Equal only
// when both share one list, so every rebuild counts as a change.
class IssueRows {
 public:
  using Row = std::shared_ptr<const V3IssueRow>;

  // The rows in order, read like a vector of rows.
  class View {
   public:
    using const_iterator = SharedIterator<V3IssueRow>;
    explicit View(const std::vector<Row>& rows) : rows_(&rows) {}
    std::size_t size() const { return rows_->size(); }
    bool empty() const { return rows_->empty(); }
    const V3IssueRow& operator[](std::size_t i) const { return *(*rows_)[i]; }
    const_iterator begin() const { return const_iterator(rows_->begin()); }
    const_iterator end() const { return const_iterator(rows_->end()); }

   private:
    const std::vector<Row>* rows_;
  };

  IssueRows() = default;
  explicit IssueRows(std::vector<V3IssueRow> rows);
  explicit IssueRows(std::vector<Row> rows);

  // The row with exactly this id (the last of several), valid while a copy of these rows
  // lives; nothing when no row has it.
  const V3IssueRow* get(std::string_view id) const;
  View rows() const;
  const std::vector<Row>& shared_rows() const;

  friend bool operator==(const IssueRows& a, const IssueRows& b) { return a.shared_ == b.shared_; }

 private:
  struct Shared {
    std::vector<Row> rows;
    // Open addressing over a power-of-two table: each slot a hash and 1 + a row's position
    // (0 for empty), so a lookup reads one small array and then only the row it returns.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> index;
  };
  std::shared_ptr<const Shared> shared_;
};

// The rows of `after` (as `build_issue_rows` of it would make them, each issue in the
// section its status or document gives it), made from `previous`, the rows of `before`
// with the same people, current person and plans: only the rows of issues that are not
// the same shared issue, and of those whose split children changed status, are built
// again. A list with two issues of one id, or one changed in many issues, is built anew.
IssueRows update_issue_rows(const IssueRows& previous,
                            const std::vector<std::shared_ptr<const model::model_types::Issue>>& before,
                            const std::vector<std::shared_ptr<const model::model_types::Issue>>& after,
                            bool by_document, const std::vector<model::model_types::Person>& people,
                            const std::optional<std::string>& current_person, const model::plan::AllPlans& plans);

}  // namespace olvet::ui::home::issue_projection
