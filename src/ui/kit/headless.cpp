/*
 * Stands in for the platform around a runtime: posted work, pool jobs and timers land in queues
 * here and run only when a test calls for them. `settle` drains posted work, `run_jobs` runs the
 * waiting jobs, and `advance` moves both clocks and fires timers; the last two settle afterwards.
 * The mutex guards the queues and is released before queued work runs, so that work may queue
 * more. `fire` builds the page's JSON messages from the current tree and sends them through the
 * runtime's dispatch.
 */
#include "src/ui/kit/headless.hpp"

#include "base/src/json/writer.hpp"

namespace olvet::ui {

namespace {

// Visits a node before its children, which gives document order. With `first_only`, the test at
// the top also stops the siblings still to come in each caller's loop.
void collect(const Node& n, const std::function<bool(const Node&)>& match, std::vector<const Node*>& out,
             bool first_only) {
  if (first_only && !out.empty()) return;
  if (n.kind == Node::Kind::Element && match(n)) {
    out.push_back(&n);
    if (first_only) return;
  }
  for (const Node& c : n.children) collect(c, match, out, first_only);
}

// Own text: the text children of the element, or of fragments directly in it.
void own_text(const Node& n, std::string& out) {
  for (const Node& c : n.children) {
    if (c.kind == Node::Kind::Text) out += c.text;
    if (c.kind == Node::Kind::Fragment) own_text(c, out);
  }
}

// Compares addresses, not content, so a copy of a node is not found. On success `path` runs from
// the root to the target; a branch without it takes its node off again.
bool path_to(const Node& at, const Node* target, std::vector<const Node*>& path) {
  path.push_back(&at);
  if (&at == target) return true;
  for (const Node& c : at.children) {
    if (path_to(c, target, path)) return true;
  }
  path.pop_back();
  return false;
}

// The keys must stay in step with those `read_root` accepts. Deltas and time go out for a wheel
// event only.
std::string message(std::uint64_t generation, std::size_t id, std::string_view type, const Event& payload) {
  base::json::writer::Writer w;
  w.begin_object();
  w.key("g");
  w.u64(generation);
  w.key("h");
  w.u64(id);
  w.key("t");
  w.string(type);
  w.key("value");
  w.string(payload.value);
  w.key("checked");
  w.boolean(payload.checked);
  w.key("key");
  w.string(payload.key);
  w.key("target");
  w.string(payload.target);
  if (type == "wheel") {
    w.key("dx");
    w.f64(payload.delta_x);
    w.key("dy");
    w.f64(payload.delta_y);
    if (payload.page_ms) {
      w.key("at");
      w.f64(*payload.page_ms);
    }
  }
  w.end_object();
  return std::move(w).text();
}

}  // namespace

HeadlessRuntime::HeadlessRuntime(RootComponent root, Window window, Dialogs dialogs, bool page_says_shown) {
  Platform p;
  p.executor.post = [this](std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
  };
  p.executor.after = [this](std::chrono::milliseconds delay, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = ++next_timer_;
    timers_[id] = Timer{monotonic_ms + delay.count(), std::move(fn)};
    return id;
  };
  p.executor.cancel = [this](std::uint64_t id) {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
  };
  p.clock.wall_ms = [this] { return wall_ms; };
  p.clock.monotonic_ms = [this] { return monotonic_ms; };
  p.submit = [this](std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  };
  p.window = std::move(window);
  p.dialogs = std::move(dialogs);
  p.commit = [this](std::uint64_t, const std::string&) { ++renders_; };
  p.page_says_shown = page_says_shown;
  runtime_ = std::make_unique<Runtime>(std::move(p), std::move(root));
  runtime_->render_now();
  settle();
}

HeadlessRuntime::~HeadlessRuntime() {
  // The runtime goes first, while the queues its callbacks use still exist, and before the lock is
  // taken: the mutex is not recursive, so a post or cancel during teardown would otherwise block.
  runtime_.reset();
  std::lock_guard lock(mutex_);
  posted_.clear();
  jobs_.clear();
  timers_.clear();
}

void HeadlessRuntime::settle() {
  // The limit ends the loop when work keeps posting itself; what is left then stays queued.
  for (int round = 0; round < 10'000; ++round) {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      // Work posted by this batch goes into the emptied queue and runs in the next round.
      batch.swap(posted_);
    }
    if (batch.empty()) return;
    for (auto& fn : batch) fn();
  }
}

std::size_t HeadlessRuntime::run_jobs() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Jobs submitted while these run wait for the next call and are not in the count.
    batch.swap(jobs_);
  }
  for (auto& job : batch) job();
  settle();
  return batch.size();
}

std::size_t HeadlessRuntime::run_jobs_dying() {
  // The flag is global, so it is put back on both ways out; left set, it would make later jobs die
  // too.
  detail::jobs_die = true;
  std::size_t ran = 0;
  try {
    ran = run_jobs();
  } catch (...) {
    detail::jobs_die = false;
    throw;
  }
  detail::jobs_die = false;
  return ran;
}

std::size_t HeadlessRuntime::pending_jobs() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

// The clock stops at each due time, so a callback reads its own moment. From 1000, advancing by
// 500 gives an end of 1500: a timer due at 1200 runs, and if it sets one for 100 ms later, that
// runs at 1300 in the same call. The last step adds the remaining 200.
void HeadlessRuntime::advance(std::chrono::milliseconds by) {
  const std::int64_t end = monotonic_ms + by.count();
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        // The strict comparison lets the lowest id win among equal due times, so timers due
        // together run in the order they were set.
        if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
      }
      if (next == timers_.end()) break;
      // The wall clock must move first, as the step is measured from the old monotonic time.
      wall_ms += next->second.due - monotonic_ms;
      monotonic_ms = next->second.due;
      fn = std::move(next->second.fn);
      timers_.erase(next);
    }
    fn();
    settle();
  }
  wall_ms += end - monotonic_ms;
  monotonic_ms = end;
  settle();
}

const Node& HeadlessRuntime::tree() const {
  // Static, so the returned reference stays valid when there is no tree yet.
  static const Node empty;
  const Node* t = runtime_->tree();
  return t == nullptr ? empty : *t;
}

std::string HeadlessRuntime::html() const {
  Node copy = tree();
  HandlerTable table;
  return serialize(copy, table);
}

const Node* HeadlessRuntime::find_class(std::string_view word) const {
  std::vector<const Node*> out;
  collect(tree(), [&](const Node& n) { return n.has_class(word); }, out, true);
  return out.empty() ? nullptr : out.front();
}

std::vector<const Node*> HeadlessRuntime::find_all_class(std::string_view word) const {
  std::vector<const Node*> out;
  collect(tree(), [&](const Node& n) { return n.has_class(word); }, out, false);
  return out;
}

const Node* HeadlessRuntime::find_text(std::string_view text) const {
  std::vector<const Node*> out;
  collect(
      tree(),
      [&](const Node& n) {
        std::string own;
        own_text(n, own);
        return own == text;
      },
      out, true);
  return out.empty() ? nullptr : out.front();
}

std::size_t HeadlessRuntime::fire(const Node& target, std::string_view event, Event payload) {
  std::vector<const Node*> path;
  if (!path_to(tree(), &target, path)) return 0;
  for (const Node* n : path) {
    // The attribute's presence counts, whatever its value.
    if (n->kind == Node::Kind::Element && n->find_attr("disabled") != nullptr) return 0;
  }
  payload.type = std::string(event);
  // As the page reports it: the element the event began at.
  if (payload.target.empty() && target.kind == Node::Kind::Element) payload.target = std::string(target.tag);
  const bool bubbles = event != "mouseenter" && event != "mouseleave" && event != "scroll";
  const std::uint64_t generation = runtime_->generation();
  // All messages are written before the first is sent, so the nodes and path are not read again
  // once handlers run and may bring a new tree.
  std::vector<std::string> messages;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const Node& n = **it;
    if (n.kind != Node::Kind::Element) continue;
    bool stopped = false;
    for (const Handler& h : n.handlers) {
      if (h.event != event) continue;
      if (h.fn) messages.push_back(message(generation, h.id, event, payload));
      // A stop holds even without a function: such an element sends nothing, yet its ancestors do
      // not hear the event.
      stopped = h.stop;
    }
    if (stopped || !bubbles) break;
  }
  std::size_t ran = 0;
  for (const std::string& m : messages) ran += runtime_->dispatch(m) ? 1 : 0;
  settle();
  return ran;
}

}  // namespace olvet::ui
