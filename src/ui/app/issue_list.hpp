#pragma once
// The open project's issues as the dashboard holds them: a list of shared, never-changed
// issues. A copy shares every issue, so handing the list to the pool, keeping it as a
// save's baseline or putting a freshly read list beside it costs pointers, not issues; a
// change replaces the one issue it changes. Read like a vector of issues.

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/ui/kit/shared_iterator.hpp"

namespace olvet::ui::app {

class IssueList {
 public:
  using Issue = model::model_types::Issue;
  using Ptr = std::shared_ptr<const Issue>;

  using const_iterator = SharedIterator<Issue>;
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using value_type = Issue;
  using size_type = std::size_t;

  IssueList();
  IssueList(std::vector<Issue> issues);  // implicit: a list read or built is one
  IssueList(std::initializer_list<Issue> issues);
  explicit IssueList(std::vector<Ptr> issues);
  // A list over these issues whose pointers all share the one vector: nothing is copied,
  // and `whole()` hands that vector to what reads one until the list changes.
  static IssueList over(std::shared_ptr<const std::vector<Issue>> issues);

  std::size_t size() const { return items_->size(); }
  bool empty() const { return items_->empty(); }
  const Issue& operator[](std::size_t i) const { return *(*items_)[i]; }
  const Issue& front() const { return *items_->front(); }
  const Issue& back() const { return *items_->back(); }
  const_iterator begin() const { return const_iterator(items_->begin()); }
  const_iterator end() const { return const_iterator(items_->end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  const std::vector<Ptr>& shared() const { return *items_; }
  // Tells lists apart cheaply: two lists of one identity hold the same issues.
  const void* identity() const { return items_.get(); }
  // The vector of a list made `over` one and not changed since; null otherwise.
  const std::shared_ptr<const std::vector<Issue>>& whole() const { return whole_; }

  // The first issue of the id, or null; its position, or `size()`.
  const Issue* find(std::string_view id) const;
  std::size_t index_of(std::string_view id) const;
  // A copy of every issue, for what takes a vector of them.
  std::vector<Issue> to_vector() const;
  // Issues holding their ids alone, in order: what the numbering of a new id reads of a
  // project, without copying the rest.
  std::vector<Issue> id_stubs() const;

  // Changes make a new list of pointers; the issues not changed stay shared.
  void replace(std::size_t index, Issue issue);
  void push_back(Issue issue);
  // Every issue of the id; whether there was one.
  bool erase_id(std::string_view id);

  // The same issues in the same order: shared ones are not looked into.
  friend bool operator==(const IssueList& a, const IssueList& b);

 private:
  std::shared_ptr<const std::vector<Ptr>> items_;
  std::shared_ptr<const std::vector<Issue>> whole_;
};

// The list `fresh` with each issue equal to the one of its id in `shown` taken from
// `shown`, so that comparing the two, or with what shares them, looks only at what differs.
// Made where `fresh` was read (the pool), as `shown` never changes.
IssueList share_unchanged(std::vector<model::model_types::Issue> fresh, const IssueList& shown);

}  // namespace olvet::ui::app
