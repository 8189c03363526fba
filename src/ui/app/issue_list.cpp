/*
 * Keeps the issue list as one immutable vector of shared pointers, so copies are cheap and holders
 * of an older copy never see a later change. Each mutating method builds a new pointer vector,
 * swaps it into `items_` and drops `whole_`, which would otherwise still show the old issues.
 * Lookups are linear scans, and `share_unchanged` carries pointers over from one list to the next
 * so that the comparison can mostly stop at pointer equality.
 */
#include "src/ui/app/issue_list.hpp"

#include <algorithm>
#include <unordered_map>

namespace olvet::ui::app {

namespace {

using model::model_types::Issue;

// One static empty vector serves every default-made list, so `items_` is never null and two such
// lists compare equal by pointer alone.
const std::shared_ptr<const std::vector<IssueList::Ptr>>& no_items() {
  static const auto none = std::make_shared<const std::vector<IssueList::Ptr>>();
  return none;
}

}  // namespace

IssueList::IssueList() : items_(no_items()) {}

IssueList::IssueList(std::vector<Issue> issues)
    : items_(std::make_shared<const std::vector<Ptr>>(shared_each(std::move(issues)))) {}

IssueList::IssueList(std::initializer_list<Issue> issues) : IssueList(std::vector<Issue>(issues)) {}

IssueList::IssueList(std::vector<Ptr> issues) : items_(std::make_shared<const std::vector<Ptr>>(std::move(issues))) {}

IssueList IssueList::over(std::shared_ptr<const std::vector<Issue>> issues) {
  std::vector<Ptr> items;
  items.reserve(issues->size());
  // The aliasing constructor of `shared_ptr` points at one element but counts references on the
  // whole vector, so any single pointer keeps all the issues alive.
  for (const Issue& issue : *issues) items.emplace_back(issues, &issue);
  IssueList list(std::move(items));
  list.whole_ = std::move(issues);
  return list;
}

const Issue* IssueList::find(std::string_view id) const {
  const std::size_t at = index_of(id);
  return at == size() ? nullptr : (*items_)[at].get();
}

std::size_t IssueList::index_of(std::string_view id) const {
  const auto& items = *items_;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i]->id == id) return i;
  }
  return items.size();
}

std::vector<Issue> IssueList::to_vector() const {
  std::vector<Issue> out;
  out.reserve(size());
  for (const Ptr& issue : *items_) out.push_back(*issue);
  return out;
}

std::vector<Issue> IssueList::id_stubs() const {
  std::vector<Issue> out(size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i].id = (*items_)[i]->id;
  return out;
}

void IssueList::replace(std::size_t index, Issue issue) {
  // Copies the pointers, not the issues. The index must be below `size()`, as it isn't checked
  // here.
  auto items = std::make_shared<std::vector<Ptr>>(*items_);
  (*items)[index] = std::make_shared<const Issue>(std::move(issue));
  items_ = std::move(items);
  whole_.reset();
}

void IssueList::push_back(Issue issue) {
  auto items = std::make_shared<std::vector<Ptr>>();
  items->reserve(items_->size() + 1);
  *items = *items_;
  items->push_back(std::make_shared<const Issue>(std::move(issue)));
  items_ = std::move(items);
  whole_.reset();
}

bool IssueList::erase_id(std::string_view id) {
  // A missing id returns before anything is rebuilt, so the list keeps its identity and its
  // `whole()`.
  if (index_of(id) == size()) return false;
  auto items = std::make_shared<std::vector<Ptr>>();
  items->reserve(items_->size());
  for (const Ptr& issue : *items_) {
    if (issue->id != id) items->push_back(issue);
  }
  items_ = std::move(items);
  whole_.reset();
  return true;
}

bool operator==(const IssueList& a, const IssueList& b) {
  if (a.items_ == b.items_) return true;
  const auto& x = *a.items_;
  const auto& y = *b.items_;
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Issues are compared field by field only where the pointers differ.
    if (x[i] != y[i] && !(*x[i] == *y[i])) return false;
  }
  return true;
}

IssueList share_unchanged(std::vector<Issue> fresh, const IssueList& shown) {
  std::unordered_map<std::string_view, const IssueList::Ptr*> by_id;
  by_id.reserve(shown.size());
  // The keys are views into the ids held by `shown`, which outlives the map; on a duplicate id the
  // first issue wins.
  for (const IssueList::Ptr& issue : shown.shared()) by_id.try_emplace(issue->id, &issue);
  std::vector<IssueList::Ptr> out;
  out.reserve(fresh.size());
  for (Issue& issue : fresh) {
    const auto found = by_id.find(issue.id);
    // An id match alone isn't enough: an issue with an edited title, say, fails the comparison and
    // gets a new pointer.
    if (found != by_id.end() && **found->second == issue) {
      out.push_back(*found->second);
    } else {
      out.push_back(std::make_shared<const Issue>(std::move(issue)));
    }
  }
  return IssueList(std::move(out));
}

}  // namespace olvet::ui::app
