#pragma once
// The runtime without a web view, for component tests: renders to the node tree, finds
// nodes by class or text, fires events through the same handler tables and messages as
// the page, and runs pool jobs and timers by hand on a clock that moves only when told.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/kit/runtime.hpp"

namespace olvet::ui {

// The props of the first component of the name under the scope, depth first, or null.
template <class P>
const P* find_props(const Scope& scope, std::string_view component) {
  if (scope.name == component && scope.props_type == detail::type_tag<P>()) {
    return static_cast<const P*>(scope.props.get());
  }
  for (const auto& [key, child] : scope.children) {
    if (const P* found = find_props<P>(*child, component)) return found;
  }
  return nullptr;
}

struct HeadlessRuntime {
  // The first render happens at once. With `page_says_shown` the runtime waits for the
  // test's word (`page_applied`) where a page would say what it shows.
  explicit HeadlessRuntime(RootComponent root, Window window = {}, Dialogs dialogs = {}, bool page_says_shown = false);
  ~HeadlessRuntime();
  HeadlessRuntime(const HeadlessRuntime&) = delete;
  HeadlessRuntime& operator=(const HeadlessRuntime&) = delete;

  // Runs posted work (renders, continuations) until none is left.
  void settle();
  // Runs the pool jobs waiting now, then settles; the number run.
  std::size_t run_jobs();
  // The same, each task's job failing as a worker that dies (its task sees no value).
  std::size_t run_jobs_dying();
  std::size_t pending_jobs() const;
  // Moves the clock on, running the timers that fall due in order, then settles.
  void advance(std::chrono::milliseconds by);

  const Node& tree() const;
  std::string html() const;
  std::uint64_t renders() const { return renders_; }

  // In document order: the first element with the class word, every such element, the
  // first element whose own text children read `text`.
  const Node* find_class(std::string_view word) const;
  std::vector<const Node*> find_all_class(std::string_view word) const;
  const Node* find_text(std::string_view text) const;

  // The event at the node as the page's bridge sends it: up through the ancestors until
  // one stops it (mouseenter and mouseleave stay at the node), nothing at or under a
  // disabled element (a scroll too stays at its element); then settles. The number of handlers run.
  std::size_t fire(const Node& target, std::string_view event, Event payload = {});

  Runtime& runtime() { return *runtime_; }

  // The props of the first mounted component of the name, depth first: what the parent
  // handed it, callbacks included.
  template <class P>
  const P* props_of(std::string_view component) const {
    return ui::find_props<P>(runtime_->root_scope(), component);
  }
  // A context value the first scope of the name provides.
  template <class T>
  const T* context_in(std::string_view scope) const {
    return find_context<T>(runtime_->root_scope(), scope);
  }

  std::int64_t wall_ms = 1'700'000'000'000;
  std::int64_t monotonic_ms = 1'000;

 private:
  template <class T>
  static const T* find_context(const Scope& scope, std::string_view name) {
    if (scope.name == name) {
      for (const detail::ContextEntry& e : scope.contexts) {
        if (e.type == detail::type_tag<T>()) return &static_cast<const detail::Cell<T>*>(e.cell.get())->value;
      }
    }
    for (const auto& [key, child] : scope.children) {
      if (const T* found = find_context<T>(*child, name)) return found;
    }
    return nullptr;
  }

  struct Timer {
    std::int64_t due = 0;
    std::function<void()> fn;
  };

  mutable std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::function<void()>> jobs_;
  std::map<std::uint64_t, Timer> timers_;
  std::uint64_t next_timer_ = 0;
  std::uint64_t renders_ = 0;
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace olvet::ui
