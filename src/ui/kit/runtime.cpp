/*
 * Turns signal writes into committed HTML and brings page messages back to handlers. A write
 * reaches the runtime through the cell's weak scheduler; the posted render walks the scopes,
 * sweeps those not visited, serializes the tree, commits it and then runs due effects.
 * Dependencies are lists of cells with the version seen, so asking what changed is a comparison of
 * numbers. Scopes own the state, and timers, effects and posted work hold weak pointers to it, so
 * they do nothing once it is gone.
 */
#include "src/ui/kit/runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "src/ui/kit/bridge_message.hpp"

namespace olvet::ui {

namespace detail {

namespace {

// Null while nothing collects reads; a read then leaves no trace.
thread_local std::vector<Dep>* g_tracker = nullptr;

// The separator keeps pairs apart that would join to the same text: "ab" with "c" and "a" with
// "bc" give different keys.
std::string child_key(std::string_view name, std::string_view key) {
  std::string k;
  k.reserve(name.size() + key.size() + 1);
  k += name;
  k += '\x1f';
  k += key;
  return k;
}

}  // namespace

// Reading A, B, A gives three entries, which costs a comparison but changes no result. When a cell
// is written between two reads in a row, the first version stays, so the reader counts as changed.
void track(std::shared_ptr<const CellCore> cell) {
  if (g_tracker == nullptr) return;
  // Reads in a loop are of one signal mostly: the last entry suffices to drop repeats.
  if (!g_tracker->empty() && g_tracker->back().cell == cell) return;
  // Taken first, because the next line moves the pointer away.
  const std::uint64_t version = cell->version;
  g_tracker->push_back(Dep{std::move(cell), version});
}

// The lock gives null for a signal made without a runtime, and the runtime pointer is null once
// the runtime is being destroyed; both writes change the value and ask for no render.
void written(CellCore& cell) {
  if (auto request = cell.scheduler.lock(); request && request->runtime != nullptr) {
    request->runtime->request_render();
  }
}

// An empty list is never changed, so an effect that read nothing runs once.
bool changed(const std::vector<Dep>& deps) {
  for (const Dep& d : deps) {
    if (d.cell->version != d.version) return true;
  }
  return false;
}

// Trackers nest as a stack: an inner one takes the reads for itself, and the outer one does not
// see them. They must end in the reverse order of their start.
TrackScope::TrackScope(std::vector<Dep>* deps) : previous(g_tracker) { g_tracker = deps; }
TrackScope::~TrackScope() { g_tracker = previous; }

EffectSlot::~EffectSlot() {
  if (cleanup) {
    auto run = std::move(cleanup);
    run();
  }
}

TimersSlot::~TimersSlot() {
  if (runtime == nullptr) return;
  for (const auto& [ours, theirs] : live) runtime->platform().executor.cancel(theirs);
}

// Looks below the scope too, since a kept output contains the output of its descendants: a change
// deep down makes it stale though the component's own reads stand.
bool subtree_changed(const Scope& scope) {
  if (changed(scope.reads)) return true;
  for (const auto& [name, child] : scope.children) {
    if (subtree_changed(*child)) return true;
  }
  return false;
}

}  // namespace detail

Clock system_clock() {
  Clock c;
  c.wall_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  c.monotonic_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  return c;
}

// Children go first, while the state of their ancestors still exists. Slots then go from last to
// first, so the cleanup of a later hook can still use what an earlier hook made.
Scope::~Scope() {
  children.clear();
  while (!slots.empty()) slots.pop_back();
}

std::string Scope::path() const {
  std::string own = key.empty() ? name : name + "#" + key;
  return parent == nullptr ? own : parent->path() + "/" + own;
}

// ----- Cx ---------------------------------------------------------------------------

Node Cx::scope_of(std::string_view name, std::string_view key, const std::function<Node(Cx&)>& body) {
  // The body runs at every call, and its reads count for the enclosing tracker. Entering the same
  // name and key twice under one parent gives the same scope, so siblings need different keys.
  Scope& s = runtime->enter(*scope, name, key);
  s.next_slot = 0;
  Cx child{runtime, &s};
  return body(child);
}

void Cx::effect(std::function<void()> fn) {
  detail::Slot& slot = runtime->slot(*scope, detail::type_tag<detail::EffectSlot>());
  if (!slot.value) {
    auto e = std::make_shared<detail::EffectSlot>();
    slot.value = e;
    runtime->add_effect(e);
  }
  auto e = std::static_pointer_cast<detail::EffectSlot>(slot.value);
  // Replaced at each render so that the next run sees the latest captures; replacing it does not
  // by itself make the effect due.
  e->fn = [fn = std::move(fn)]() -> std::function<void()> {
    fn();
    return {};
  };
}

// The function of the first render is kept; those passed by later renders are dropped.
void Cx::on_mount(std::function<std::function<void()>()> fn) {
  detail::Slot& slot = runtime->slot(*scope, detail::type_tag<detail::EffectSlot>());
  if (!slot.value) {
    auto e = std::make_shared<detail::EffectSlot>();
    e->once = true;
    e->fn = std::move(fn);
    slot.value = e;
    runtime->add_effect(e);
  }
}

Timers Cx::timers() {
  detail::Slot& slot = runtime->slot(*scope, detail::type_tag<detail::TimersSlot>());
  if (!slot.value) {
    auto t = std::make_shared<detail::TimersSlot>();
    t->runtime = runtime;
    slot.value = t;
  }
  Timers out;
  out.slot = std::static_pointer_cast<detail::TimersSlot>(slot.value);
  return out;
}

namespace {

// The latest function of a timer hook, which each render replaces.
struct TimerHook {
  // Shared with the armed timer, which calls whatever function is stored here when it fires.
  std::shared_ptr<std::function<void()>> fn = std::make_shared<std::function<void()>>();
  bool started = false;
};

}  // namespace

// Takes two slots, one for the timers and one for the hook. A delay that differs in a later render
// has no effect, as the timer is armed once.
void Cx::timeout(std::chrono::milliseconds delay, std::function<void()> fn) {
  Timers t = timers();
  auto hook = ref<TimerHook>({});
  *hook->fn = std::move(fn);
  if (!hook->started) {
    hook->started = true;
    t.after(delay, [f = hook->fn] { (*f)(); });
  }
}

void Cx::interval(std::chrono::milliseconds period, std::function<void()> fn) {
  Timers t = timers();
  auto hook = ref<TimerHook>({});
  *hook->fn = std::move(fn);
  if (!hook->started) {
    hook->started = true;
    t.every(period, [f = hook->fn] { (*f)(); });
  }
}

const Clock& Cx::clock() const { return runtime->platform().clock; }

const Window& Cx::window() const {
  if (const Window* w = use_context<Window>()) return *w;
  return runtime->platform().window;
}

const Dialogs& Cx::dialogs() const {
  if (const Dialogs* d = use_context<Dialogs>()) return *d;
  return runtime->platform().dialogs;
}

// ----- Timers -----------------------------------------------------------------------

namespace {

// A repeating timer is a chain of single ones. The next is armed before the function runs, so the
// function can cancel its own timer by the same id; each period counts from the moment the last
// one fired.
void schedule(const std::shared_ptr<detail::TimersSlot>& s, std::uint64_t ours, std::chrono::milliseconds delay,
              std::shared_ptr<std::function<void()>> fn, bool repeat) {
  std::weak_ptr<detail::TimersSlot> weak = s;
  s->live[ours] = s->runtime->platform().executor.after(delay, [weak, ours, delay, fn, repeat] {
    auto slot = weak.lock();
    if (!slot || slot->live.count(ours) == 0) return;
    if (repeat) {
      schedule(slot, ours, delay, fn, true);
    } else {
      slot->live.erase(ours);
    }
    (*fn)();
  });
}

}  // namespace

// Ids start at 1, so 0 means that the scope was gone and nothing was armed.
std::uint64_t Timers::after(std::chrono::milliseconds delay, std::function<void()> fn) const {
  auto s = slot.lock();
  if (!s) return 0;
  const std::uint64_t id = ++s->next;
  schedule(s, id, delay, std::make_shared<std::function<void()>>(std::move(fn)), false);
  return id;
}

std::uint64_t Timers::every(std::chrono::milliseconds period, std::function<void()> fn) const {
  auto s = slot.lock();
  if (!s) return 0;
  const std::uint64_t id = ++s->next;
  schedule(s, id, period, std::make_shared<std::function<void()>>(std::move(fn)), true);
  return id;
}

void Timers::cancel(std::uint64_t id) const {
  auto s = slot.lock();
  if (!s) return;
  auto it = s->live.find(id);
  if (it == s->live.end()) return;
  s->runtime->platform().executor.cancel(it->second);
  s->live.erase(it);
}

// ----- Runtime ----------------------------------------------------------------------

Runtime::Runtime(Platform platform, RootComponent root)
    : platform_(std::move(platform)),
      root_(std::move(root)),
      request_(std::make_shared<detail::RenderRequest>(detail::RenderRequest{this})),
      root_scope_(std::make_unique<Scope>()) {
  root_scope_->name = "root";
}

Runtime::~Runtime() {
  // Cleared before the scopes go, so that a cleanup which writes a signal asks for no render. The
  // scopes go next, while the executor their timers are cancelled on is still there.
  request_->runtime = nullptr;
  root_scope_.reset();
}

// Three writes in one handler post one render. A request made during a render is remembered and
// posted after its effects. The posted function checks the pending flag again, because a direct
// render in between has already done the work.
void Runtime::request_render() {
  if (rendering_) {
    again_ = true;
    return;
  }
  if (pending_) return;
  pending_ = true;
  std::weak_ptr<detail::RenderRequest> weak = request_;
  platform_.executor.post([weak] {
    if (auto r = weak.lock(); r && r->runtime != nullptr && r->runtime->pending_) r->runtime->render_now();
  });
}

Scope& Runtime::enter(Scope& parent, std::string_view name, std::string_view key) {
  std::string k = detail::child_key(name, key);
  auto it = parent.children.find(k);
  if (it == parent.children.end()) {
    auto s = std::make_unique<Scope>();
    s->name = std::string(name);
    s->key = std::string(key);
    s->parent = &parent;
    it = parent.children.emplace(std::move(k), std::move(s)).first;
  }
  it->second->visited = epoch_;
  return *it->second;
}

// The reference holds until the scope's next new slot, which may move the vector.
detail::Slot& Runtime::slot(Scope& scope, const void* type) {
  if (scope.next_slot == scope.slots.size()) scope.slots.push_back(detail::Slot{type, nullptr});
  detail::Slot& s = scope.slots[scope.next_slot++];
  if (s.type != type) {
    // A hook called in another order than at the first render: a fault of the component.
    std::fprintf(stderr, "olvet: the dashboard's component %s changed the order of its state; a conditional part "
                         "needs a scope of its own\n", scope.path().c_str());
    std::terminate();
  }
  return s;
}

void Runtime::add_effect(const std::shared_ptr<detail::EffectSlot>& effect) { effects_.push_back(effect); }

// A component whose output is reused does not enter its children; without this stamp the sweep
// would destroy their state.
void Runtime::mark_visited(Scope& scope) {
  scope.visited = epoch_;
  for (auto& [name, child] : scope.children) mark_visited(*child);
}

void Runtime::sweep(Scope& scope) {
  for (auto it = scope.children.begin(); it != scope.children.end();) {
    if (it->second->visited != epoch_) {
      it = scope.children.erase(it);
    } else {
      sweep(*it->second);
      ++it;
    }
  }
}

void Runtime::render_now() {
  pending_ = false;
  rendering_ = true;
  ++epoch_;
  root_scope_->visited = epoch_;
  root_scope_->next_slot = 0;
  Node tree;
  try {
    Cx cx{this, root_scope_.get()};
    cx.provide<Window>(platform_.window);
    tree = root_(cx);
  } catch (const std::exception& ex) {
    // The page keeps the last tree; nothing of this render is committed.
    std::fprintf(stderr, "olvet: the dashboard could not be drawn: %s\n", ex.what());
    rendering_ = false;
    return;
  }
  // Done only after a render that succeeded: one that threw may have missed scopes that are still
  // wanted.
  sweep(*root_scope_);
  Generation next;
  next.number = current_.number + 1;
  next.tree = std::make_unique<Node>(std::move(tree));
  // One buffer for every render: its capacity stays, so a render of the same size
  // allocates nothing for its text.
  html_.clear();
  serialize_into(html_, *next.tree, next.handlers);
  shown_.push_back(std::move(current_));
  current_ = std::move(next);
  trim_shown();
  rendering_ = false;
  if (platform_.commit) platform_.commit(current_.number, html_);
  run_effects();
  if (again_) {
    again_ = false;
    request_render();
  }
}

void Runtime::run_effects() {
  // Effects made while these run wait for the next commit.
  const std::size_t count = effects_.size();
  for (std::size_t i = 0; i < count && i < effects_.size(); ++i) {
    auto e = effects_[i].lock();
    if (!e) continue;
    if (e->ran && (e->once || !detail::changed(e->deps))) continue;
    e->ran = true;
    std::vector<detail::Dep> deps;
    std::function<void()> cleanup;
    try {
      detail::TrackScope track(&deps);
      cleanup = e->fn();
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "olvet: a dashboard effect failed: %s\n", ex.what());
    }
    // Versions are those at the time of reading. An effect that reads a signal at version 3 and
    // then sets it is due again after the next commit, so such a write needs a condition that ends
    // it. After a failure the reads made before the throw stand.
    e->deps = std::move(deps);
    if (cleanup) e->cleanup = std::move(cleanup);
  }
  std::erase_if(effects_, [](const std::weak_ptr<detail::EffectSlot>& w) { return w.expired(); });
}

void Runtime::trim_shown() {
  // A bound past which the page is not catching up but stuck: the renders it never
  // showed go, never the one it said it shows.
  constexpr std::size_t kMaxShown = 16;
  // Every message after the page's word that it shows a generation comes from that one or
  // a later one: those before it are done with.
  while (!shown_.empty() && shown_.front().number < page_applied_) shown_.pop_front();
  // With the page at 5 and generations 5 to 21 kept, 17 in all, 6 goes and 5 stays.
  while (shown_.size() > kMaxShown) {
    if (shown_.front().number == page_applied_) {
      shown_.erase(shown_.begin() + 1);
    } else {
      shown_.pop_front();
    }
  }
}

void Runtime::page_applied(std::uint64_t generation) {
  // A late notice of an older generation does not move the mark back.
  page_applied_ = std::max(page_applied_, generation);
  trim_shown();
  // Collected first and run after, since a function may call when_shown and grow the list being
  // walked.
  std::vector<std::function<void()>> due;
  std::erase_if(when_shown_, [&](auto& waiting) {
    if (waiting.first > page_applied_) return false;
    due.push_back(std::move(waiting.second));
    return true;
  });
  for (auto& fn : due) fn();
}

void Runtime::when_shown(std::function<void()> fn) {
  if (!platform_.page_says_shown) return fn();
  // With generation 7 current this waits for 8, and a notice of 9 serves as well. It does not ask
  // for a render itself.
  when_shown_.emplace_back(current_.number + 1, std::move(fn));
}

bool Runtime::dispatch(std::string_view message) {
  if (const std::optional<std::uint64_t> shown = read_applied_notice(message)) {
    page_applied(*shown);
    return true;
  }
  // Newest first: with 9 current and 7 and 8 kept, the order is 9, 8, 7.
  std::vector<GenerationHandlers> generations;
  generations.reserve(shown_.size() + 1);
  generations.push_back({current_.number, &current_.handlers});
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) generations.push_back({it->number, &it->handlers});
  return dispatch_message(message, generations, [this] { request_render(); });
}

}  // namespace olvet::ui
